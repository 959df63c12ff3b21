// JPEG images through libjpeg: grey, colour and CMYK files read into
// pixelFormat888 bitmaps, and pixelFormat888 bitmaps written at quality 100.
#pragma once

#include "com/ovrin.h"
#include "gfx/Color.h"

namespace ovrin::com {
struct Class;
struct Module;
}  // namespace ovrin::com

namespace ovrin::sys {
struct File;
}

namespace ovrin::gfx {
struct Bitmap;
}

namespace ovrin::gfx::bitmaps {

bool JPGLoad(Bitmap* bitmap, sys::File* file);
bool JPGSave(Bitmap* bitmap, const char* fileName, void* options);
ColorAlpha* JPGLoadPalette(const char* fileName, const char* type);

extern com::Class* class_JPGFormat;

}  // namespace ovrin::gfx::bitmaps

void RegisterModule_jpg(ovrin::com::Module* module);
void UnregisterModule_jpg(ovrin::com::Module* module);
