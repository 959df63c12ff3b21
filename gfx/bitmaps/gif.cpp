#include "gfx/bitmaps/gif.h"

#include <gif_lib.h>

#include <cstring>

#include "com/instance.h"
#include "com/memory.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/bitmaps/imageFile.h"
#include "sys/File.h"

namespace ovrin::gfx::bitmaps {

com::Class* class_GIFFormat;

namespace {

const char* const gifExtensions[] = {"gif", nullptr};

constexpr int noTransparency = -1;

int ReadGIFData(GifFileType* gif, GifByteType* buffer, int count) {
  int read = static_cast<sys::File*>(gif->UserData)->Read(buffer, 1, static_cast<uint>(count));
  return read > 0 ? read : 0;
}

// A graphic control extension with its transparency flag set names the
// transparent index in its fourth byte.
int TransparentIndexOf(const GifByteType* block, int transparent) {
  if (block[0] >= 4 && (block[1] & 1)) return block[4];
  return transparent;
}

// The extensions before the first image: the last graphic control
// extension with a transparency flag wins.
bool SkipExtension(GifFileType* gif, int* transparent) {
  int code;
  GifByteType* block;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  if (code == GRAPHICS_EXT_FUNC_CODE && block)
    *transparent = TransparentIndexOf(block, *transparent);
  while (block)
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

// Rows of an interlaced image arrive in four passes: every eighth row from
// 0, every eighth from 4, every fourth from 2, every second from 1.
int InterlacedRow(int index, int height) {
  static const int starts[] = {0, 4, 2, 1};
  static const int steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; pass++) {
    int rows = starts[pass] < height ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
    if (index < rows) return starts[pass] + index * steps[pass];
    index -= rows;
  }
  return height;
}

uint ColorOf(const ColorMapObject* map, int index, int transparent) {
  if (index == transparent || index >= map->ColorCount) return 0;
  const GifColorType& color = map->Colors[index];
  return 0xFF000000 | uint(color.Red) << 16 | uint(color.Green) << 8 | color.Blue;
}

// The image is read with its own size and placed at its position on the
// screen; what it leaves uncovered is transparent black. Pixels are taken
// row by row, so memory stays at one row of the image however large its
// descriptor claims it is.
bool ReadFirstImage(GifFileType* gif, Bitmap* bitmap, int transparent) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
  const GifImageDesc& image = gif->Image;
  const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif->SColorMap;
  if (!map || image.Width <= 0 || image.Height <= 0) return false;
  if (image.Left != 0 || image.Top != 0 || image.Width < bitmap->width ||
      image.Height < bitmap->height || transparent != noTransparency)
    bitmap->transparent = true;
  GifPixelType* line = static_cast<GifPixelType*>(com::oSystem_New(static_cast<uint>(image.Width)));
  if (!line) return false;
  bool read = true;
  for (int index = 0; read && index < image.Height; index++) {
    read = DGifGetLine(gif, line, image.Width) != GIF_ERROR;
    int row = image.Top + (image.Interlace ? InterlacedRow(index, image.Height) : index);
    if (!read || row >= bitmap->height) continue;
    uint* pixels = reinterpret_cast<uint*>(bitmap->picture) + row * bitmap->stride;
    for (int x = 0; x < image.Width && image.Left + x < bitmap->width; x++)
      pixels[image.Left + x] = ColorOf(map, line[x], transparent);
  }
  com::oSystem_Delete(line);
  return read;
}

bool ReadImage(GifFileType* gif, Bitmap* bitmap) {
  if (!AllocateImage(bitmap, static_cast<uint>(gif->SWidth), static_cast<uint>(gif->SHeight), 0,
                     pixelFormat888, false))
    return false;
  int transparent = noTransparency;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) return ReadFirstImage(gif, bitmap, transparent);
    if (type != EXTENSION_RECORD_TYPE || !SkipExtension(gif, &transparent)) return false;
  }
}

}  // namespace

bool GIFLoad(Bitmap* bitmap, sys::File* file) {
  int error = 0;
  GifFileType* gif = DGifOpen(file, ReadGIFData, &error);
  if (!gif) return false;
  bool loaded = ReadImage(gif, bitmap);
  DGifCloseFile(gif, &error);
  if (!loaded) bitmap->Free();
  return loaded;
}

bool GIFSave(Bitmap*, const char*, void*) { return false; }

ColorAlpha* GIFLoadPalette(const char*, const char*) { return nullptr; }

}  // namespace ovrin::gfx::bitmaps

using namespace ovrin::com;
using namespace ovrin::gfx::bitmaps;

void RegisterModule_gif(Module* module) {
  DeclareBitmapFormat(&class_GIFFormat, "ovrin::gfx::bitmaps::GIFFormat", gifExtensions,
                      {GIFLoad, GIFSave, GIFLoadPalette}, module, privateAccess);
}

void UnregisterModule_gif(Module* module) {
  if (BelongsToProgram(module)) class_GIFFormat = nullptr;
}
