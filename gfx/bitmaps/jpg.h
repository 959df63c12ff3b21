// JPEG images through libjpeg: grey, colour and CMYK files read into
// pixelFormat888 bitmaps, and pixelFormat888 bitmaps written at quality 100.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "gfx/Color.h"
#include "gfx/forward.h"
#include "sys/forward.h"

namespace ovrin::gfx::bitmaps {

bool JPGLoad(Bitmap* bitmap, sys::File* file);
bool JPGSave(Bitmap* bitmap, const char* fileName, void* options);
ColorAlpha* JPGLoadPalette(const char* fileName, const char* type);

extern com::Class* class_JPGFormat;

}  // namespace ovrin::gfx::bitmaps

