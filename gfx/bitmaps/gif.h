// GIF images through giflib: the first image of a file, read into a
// pixelFormat888 bitmap of the logical screen's size. Saving is not supported.
#pragma once

#include "gfx/bitmaps/imageFile.h"

namespace ovrin::gfx::bitmaps {

OVRIN_DECLARE_BITMAP_FORMAT(GIF)

}  // namespace ovrin::gfx::bitmaps

