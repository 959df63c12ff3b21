// PNG images through libpng: RGB and RGBA files of 8 and 16 bits, plain or
// interlaced, read into pixelFormatRGBA bitmaps; any bitmap written as 8-bit RGBA.
#pragma once

#include "gfx/bitmaps/imageFile.h"

namespace ovrin::gfx::bitmaps {

OVRIN_DECLARE_BITMAP_FORMAT(PNG)

}  // namespace ovrin::gfx::bitmaps

