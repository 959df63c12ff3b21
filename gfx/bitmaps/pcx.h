// ZSoft PCX files, run-length encoded: 8-bit palette images and 24-bit images
// in three planes, read into 8-bit or pixelFormat888 bitmaps and written from them.
// Save takes no options.
#pragma once

#include "gfx/bitmaps/imageFile.h"

namespace ovrin::gfx::bitmaps {

OVRIN_DECLARE_BITMAP_FORMAT(PCX)

}  // namespace ovrin::gfx::bitmaps

