// PNG images through libpng: RGB and RGBA files of 8 and 16 bits, plain or
// interlaced, read into pixelFormatRGBA bitmaps; any bitmap written as 8-bit RGBA.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "gfx/Color.h"
#include "gfx/forward.h"
#include "sys/forward.h"

namespace ovrin::gfx::bitmaps {

bool PNGLoad(Bitmap* bitmap, sys::File* file);
bool PNGSave(Bitmap* bitmap, const char* fileName, void* options);
ColorAlpha* PNGLoadPalette(const char* fileName, const char* type);

extern com::Class* class_PNGFormat;

}  // namespace ovrin::gfx::bitmaps

