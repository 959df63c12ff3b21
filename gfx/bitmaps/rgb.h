// Raw palette files: 256 triples of 6-bit red, green and blue. Images are
// neither read nor written.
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

bool RGBLoad(Bitmap* bitmap, sys::File* file);
bool RGBSave(Bitmap* bitmap, const char* fileName, void* options);
ColorAlpha* RGBLoadPalette(const char* fileName, const char* type);

extern com::Class* class_RGBFormat;

}  // namespace ovrin::gfx::bitmaps

void RegisterModule_rgb(ovrin::com::Module* module);
void UnregisterModule_rgb(ovrin::com::Module* module);
