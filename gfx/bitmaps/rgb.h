// Raw palette files: 256 triples of 6-bit red, green and blue. Images are
// neither read nor written.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "gfx/Color.h"
#include "gfx/forward.h"
#include "sys/forward.h"

namespace ovrin::gfx::bitmaps {

bool RGBLoad(Bitmap* bitmap, sys::File* file);
bool RGBSave(Bitmap* bitmap, const char* fileName, void* options);
ColorAlpha* RGBLoadPalette(const char* fileName, const char* type);

extern com::Class* class_RGBFormat;

}  // namespace ovrin::gfx::bitmaps

