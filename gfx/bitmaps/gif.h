// GIF images through giflib: the first image of a file, read into a
// pixelFormat888 bitmap of the logical screen's size. Saving is not supported.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "gfx/Color.h"
#include "gfx/forward.h"
#include "sys/forward.h"

namespace ovrin::gfx::bitmaps {

bool GIFLoad(Bitmap* bitmap, sys::File* file);
bool GIFSave(Bitmap* bitmap, const char* fileName, void* options);
ColorAlpha* GIFLoadPalette(const char* fileName, const char* type);

extern com::Class* class_GIFFormat;

}  // namespace ovrin::gfx::bitmaps

