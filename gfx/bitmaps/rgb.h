// Raw palette files: 256 triples of 6-bit red, green and blue. Images are
// neither read nor written.
#pragma once

#include "gfx/bitmaps/imageFile.h"

namespace ovrin::gfx::bitmaps {

OVRIN_DECLARE_BITMAP_FORMAT(RGB)

}  // namespace ovrin::gfx::bitmaps

