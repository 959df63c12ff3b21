// ZSoft PCX files, run-length encoded: 8-bit palette images and 24-bit images
// in three planes, read into 8-bit or pixelFormat888 bitmaps and written from them.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "gfx/Color.h"
#include "gfx/forward.h"
#include "sys/forward.h"

namespace ovrin::gfx::bitmaps {

// The bodies of PCXFormat's slots; Save takes no options.
bool PCXLoad(Bitmap* bitmap, sys::File* file);
bool PCXSave(Bitmap* bitmap, const char* fileName, void* options);
ColorAlpha* PCXLoadPalette(const char* fileName, const char* type);

extern com::Class* class_PCXFormat;

}  // namespace ovrin::gfx::bitmaps

