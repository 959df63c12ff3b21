// JPEG images through libjpeg: grey, colour and CMYK files read into
// pixelFormat888 bitmaps, and pixelFormat888 bitmaps written at quality 100.
#pragma once

#include "gfx/bitmaps/imageFile.h"

namespace ovrin::gfx::bitmaps {

OVRIN_DECLARE_BITMAP_FORMAT(JPG)

}  // namespace ovrin::gfx::bitmaps

