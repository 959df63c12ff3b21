#include "gfx/bitmaps/rgb.h"

#include "com/instance.h"
#include "com/memory.h"
#include "com/runtimeFiles.h"
#include "gfx/bitmaps/imageFile.h"
#include "sys/File.h"

namespace ovrin::gfx::bitmaps {

com::Class* class_RGBFormat;

namespace {

const char* const rgbExtensions[] = {"rgb", nullptr};

constexpr uint paletteFileSize = 768;

// Each 6-bit value goes to the top of its 8-bit channel; bits above the six
// are dropped so that a damaged file cannot spill into the next channel.
uint PaletteEntry(const byte* triple) {
  return 0xFF000000 | uint(triple[0] & 63) << 18 | uint(triple[1] & 63) << 10 |
         uint(triple[2] & 63) << 2;
}

}  // namespace

bool RGBLoad(Bitmap*, sys::File*) { return false; }

bool RGBSave(Bitmap*, const char*, void*) { return false; }

ColorAlpha* RGBLoadPalette(const char* fileName, const char*) {
  return ReadPaletteFile(fileName, [](sys::File* file, ColorAlpha* palette) {
    byte triples[paletteFileSize];
    if (file->Read(triples, paletteFileSize, 1) != 1) return false;
    for (int i = 0; i < 256; i++) palette[i].value = PaletteEntry(triples + i * 3);
    return true;
  });
}

}  // namespace ovrin::gfx::bitmaps

using namespace ovrin::com;
using namespace ovrin::gfx::bitmaps;

void RegisterModule_rgb(Module* module) {
  DeclareBitmapFormat(&class_RGBFormat, "ovrin::gfx::bitmaps::RGBFormat", rgbExtensions,
                      {RGBLoad, RGBSave, RGBLoadPalette}, module, privateAccess);
}

void UnregisterModule_rgb(Module* module) {
  if (BelongsToProgram(module)) class_RGBFormat = nullptr;
}
