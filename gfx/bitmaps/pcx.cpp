/*
 * Decodes and encodes PCX images and reads their palettes through three functions, which
 * RegisterModule_pcx hands over as a bitmap format. Loading checks the head, allocates the bitmap,
 * then passes the file's bytes through DecodeRuns into a ScanLineCursor, which tracks where the
 * next byte belongs in the picture; an indexed image takes its palette from the file's end last.
 * Saving goes the other way: the head, then rows laid out by ScanLine and packed by RunWriter,
 * then the palette. The helpers report failure as false, and PCXLoad then frees the half-filled
 * bitmap.
 */
#include "gfx/bitmaps/pcx.h"

#include <cstddef>
#include <cstring>

#include "com/instance.h"
#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/bitmaps/imageFile.h"
#include "sys/File.h"

namespace ovrin::gfx::bitmaps {

com::Class* class_PCXFormat;

namespace {

const char* const pcxExtensions[] = {"pcx", nullptr};

#pragma pack(push, 1)
// Read and written as one block, so the order and size of the fields are the file's layout.
// Loading goes by bitsPerPixel, the extent, colorPlanes and bytesPerLine.
struct PCXHead {
  byte manufacturer;
  byte version;
  byte encoding;
  byte bitsPerPixel;
  uint16 xMin;
  uint16 yMin;
  uint16 xMax;
  uint16 yMax;
  uint16 hRes;
  uint16 vRes;
  byte palette16[48];
  byte reserved;
  byte colorPlanes;
  uint16 bytesPerLine;
  uint16 paletteType;
  byte filler[58];
};
#pragma pack(pop)

static_assert(sizeof(PCXHead) == 128 && offsetof(PCXHead, palette16) == 16 &&
                  offsetof(PCXHead, colorPlanes) == 65 && offsetof(PCXHead, filler) == 70,
              "PCXHead is the file's 128-byte head");

// Blue comes first in memory, so on a little-endian machine the four bytes read as 0xAARRGGBB, the
// order the palette entries use too.
struct RGBA32 {
  byte b;
  byte g;
  byte r;
  byte a;
};

static_assert(sizeof(RGBA32) == 4, "RGBA32 is four bytes");

constexpr byte runFlag = 0xC0;
// The count shares its byte with the flag's two top bits; the six bits left hold 63 at most.
constexpr int maxRun = 63;
constexpr int paletteBytes = 768;
constexpr byte paletteMarker = 12;

// A scan line that cannot hold the image's width, an empty or reversed
// extent and bit depths this reader does not decode are refused.
bool ImageOfHead(const PCXHead& head, uint* width, uint* height) {
  if (head.bitsPerPixel != 8 || (head.colorPlanes != 1 && head.colorPlanes != 3)) return false;
  // Both ends belong to the image: xMin 0 and xMax 639 give a width of 640. A reversed extent
  // would wrap the unsigned difference round to a huge size.
  if (head.xMax < head.xMin || head.yMax < head.yMin) return false;
  *width = uint(head.xMax) - head.xMin + 1;
  *height = uint(head.yMax) - head.yMin + 1;
  return head.bytesPerLine >= *width && ImageSizeAllowed(*width, *height);
}

bool ReadHead(sys::File* file, PCXHead* head) { return file->Read(head, sizeof *head, 1) == 1; }

// The palette must have room for 256 entries; it is left untouched when the file is too short or
// cannot be read.
bool ReadPaletteAtEnd(sys::File* file, ColorAlpha* palette) {
  byte triples[paletteBytes];
  if (file->GetSize() < sizeof(PCXHead) + paletteBytes) return false;
  // Seeking from the end makes it irrelevant how far the decoding reader got in the file.
  if (!file->Seek(-paletteBytes, sys::end) || file->Read(triples, 1, paletteBytes) != paletteBytes)
    return false;
  // The triple 0x10, 0x20, 0x30 becomes the opaque entry 0xFF102030.
  for (int i = 0; i < 256; i++)
    palette[i].value = 0xFF000000 | uint(triples[i * 3]) << 16 | uint(triples[i * 3 + 1]) << 8 |
                       triples[i * 3 + 2];
  return true;
}

// Where decoded bytes go: scan lines of bytesPerLine bytes per plane, runs
// carrying on across lines and planes; columns past the width are dropped.
struct ScanLineCursor {
  Bitmap* bitmap;
  int planes;
  int bytesPerLine;
  int row = 0;
  int plane = 0;
  int column = 0;

  bool Done() const { return row >= bitmap->height; }

  // With a width of 5, bytesPerLine 6 and three planes, a row takes 18 bytes: six red, six green,
  // six blue, the sixth of each being dropped. The caller must stop once Done, as the row is not
  // checked here.
  void Put(byte value) {
    if (column < bitmap->width) {
      if (planes == 1) {
        bitmap->picture[row * bitmap->stride + column] = value;
      } else {
        // The stride counts pixels, not bytes, so it is added after the cast to a pixel pointer.
        RGBA32* pixel = reinterpret_cast<RGBA32*>(bitmap->picture) + row * bitmap->stride + column;
        if (plane == 0) {
          pixel->r = value;
          pixel->a = 255;
        } else if (plane == 1) {
          pixel->g = value;
        } else {
          pixel->b = value;
        }
      }
    }
    if (++column < bytesPerLine) return;
    column = 0;
    if (++plane < planes) return;
    plane = 0;
    row++;
  }
};

bool DecodeRuns(sys::File* file, ScanLineCursor* cursor) {
  FileReader reader(file);
  while (!cursor->Done()) {
    byte value;
    if (!reader.Byte(&value)) return false;
    int count = 1;
    // 0xC5 followed by 7 stands for five sevens. 0xC0 itself would be a run of none and is taken
    // as a plain byte.
    if (value > runFlag) {
      count = value - runFlag;
      if (!reader.Byte(&value)) return false;
    }
    // A last run longer than the picture is cut at its final row, so it cannot write past the
    // pixels.
    for (int i = 0; i < count && !cursor->Done(); i++) cursor->Put(value);
  }
  return true;
}

bool LoadImage(sys::File* file, Bitmap* bitmap) {
  PCXHead head;
  uint width, height;
  if (!ReadHead(file, &head) || !ImageOfHead(head, &width, &height)) return false;
  bool indexed = head.colorPlanes == 1;
  // An indexed file too short for its palette is refused before anything is allocated or decoded.
  if (indexed && file->GetSize() < sizeof(PCXHead) + paletteBytes) return false;
  if (!AllocateImage(bitmap, width, height, static_cast<int>(width),
                     indexed ? pixelFormat8 : pixelFormat888, indexed))
    return false;
  ScanLineCursor cursor{bitmap, head.colorPlanes, head.bytesPerLine};
  if (!file->Seek(sizeof(PCXHead), sys::start) || !DecodeRuns(file, &cursor)) return false;
  return !indexed || ReadPaletteAtEnd(file, bitmap->palette);
}

// Encodes one scan line's bytes as runs of at most 63; runs never leave the line.
struct RunWriter {
  sys::File* file;
  byte* buffer;
  int used = 0;

  // A single byte from 0xC0 up would be mistaken for a run's head, so it goes out as a run of one:
  // 0xC8 becomes 0xC1, 0xC8.
  void Emit(byte value, int count) {
    if (count == 1 && value < runFlag) {
      buffer[used++] = value;
      return;
    }
    buffer[used++] = static_cast<byte>(runFlag | count);
    buffer[used++] = value;
  }
  // A hundred fives become 0xFF, 5 for the first 63 and 0xE5, 5 for the other 37. For a colour
  // image the line is the three planes together, so a run may cross from one plane into the next,
  // which the cursor allows when loading.
  bool Line(const byte* bytes, int count) {
    used = 0;
    for (int i = 0; i < count;) {
      int run = 1;
      while (i + run < count && run < maxRun && bytes[i + run] == bytes[i]) run++;
      Emit(bytes[i], run);
      i += run;
    }
    return file->Write(buffer, 1, static_cast<uint>(used)) == used;
  }
};

bool WriteHead(sys::File* file, const Bitmap* bitmap, int bytesPerLine) {
  PCXHead head{};
  head.manufacturer = 10;
  head.version = 5;
  head.encoding = 1;
  head.bitsPerPixel = 8;
  // The extent is inclusive and starts at 0, so a width of 640 is stored as 639.
  head.xMax = static_cast<uint16>(bitmap->width - 1);
  head.yMax = static_cast<uint16>(bitmap->height - 1);
  head.hRes = head.vRes = 72;
  head.colorPlanes = bitmap->pixelFormat == pixelFormat8 ? 1 : 3;
  head.bytesPerLine = static_cast<uint16>(bytesPerLine);
  head.paletteType = 1;
  return file->Write(&head, sizeof head, 1) == 1;
}

// The pixel bytes of one row as the file lays them out: the indices (and
// the 0xFF pad of an odd width), or the red, green and blue planes.
void ScanLine(const Bitmap* bitmap, int y, int bytesPerLine, byte* line) {
  int width = bitmap->width;
  if (bitmap->pixelFormat == pixelFormat8) {
    memcpy(line, bitmap->picture + y * bitmap->stride, static_cast<size_t>(width));
    if (bytesPerLine > width) line[width] = 0xFF;
    return;
  }
  const RGBA32* pixels = reinterpret_cast<const RGBA32*>(bitmap->picture) + y * bitmap->stride;
  for (int x = 0; x < width; x++) {
    line[x] = pixels[x].r;
    line[bytesPerLine + x] = pixels[x].g;
    line[2 * bytesPerLine + x] = pixels[x].b;
  }
}

bool WritePaletteAtEnd(sys::File* file, const Bitmap* bitmap) {
  // An indexed bitmap without a palette of its own is saved with the default one, since the loader
  // expects 768 bytes at the file's end.
  const ColorAlpha* palette = bitmap->palette ? bitmap->palette : GetDefaultPalette();
  byte data[1 + paletteBytes];
  data[0] = paletteMarker;
  for (int i = 0; i < 256; i++) {
    data[1 + i * 3] = byte(palette[i].value >> 16);
    data[2 + i * 3] = byte(palette[i].value >> 8);
    data[3 + i * 3] = byte(palette[i].value);
  }
  return file->Write(data, 1, sizeof data) == static_cast<int>(sizeof data);
}

bool WriteImage(sys::File* file, const Bitmap* bitmap) {
  bool indexed = bitmap->pixelFormat == pixelFormat8;
  // Indexed lines are padded to an even length: a width of 5 gives 6 bytes. Loading drops the pad,
  // as it lies past the width.
  int bytesPerLine = bitmap->width + (indexed ? (bitmap->width & 1) : 0);
  int lineBytes = bytesPerLine * (indexed ? 1 : 3);
  if (!WriteHead(file, bitmap, bytesPerLine)) return false;
  byte* line = static_cast<byte*>(com::oSystem_New(static_cast<uint>(lineBytes)));
  // At worst no byte repeats and each needs a run of one, which doubles the line.
  byte* encoded = static_cast<byte*>(com::oSystem_New(static_cast<uint>(lineBytes) * 2));
  bool written = line && encoded;
  RunWriter writer{file, encoded};
  for (int y = 0; written && y < bitmap->height; y++) {
    ScanLine(bitmap, y, bytesPerLine, line);
    written = writer.Line(line, lineBytes);
  }
  com::oSystem_Delete(line);
  com::oSystem_Delete(encoded);
  return written && (!indexed || WritePaletteAtEnd(file, bitmap));
}

}  // namespace

bool PCXLoad(Bitmap* bitmap, sys::File* file) {
  if (LoadImage(file, bitmap)) return true;
  // Decoding may fail after the pixels were allocated, so a failed load gives them up here.
  bitmap->Free();
  return false;
}

bool PCXSave(Bitmap* bitmap, const char* fileName, void*) {
  if (!bitmap || (bitmap->pixelFormat != pixelFormat8 && bitmap->pixelFormat != pixelFormat888))
    return false;
  sys::File* file = sys::FileOpen(fileName, sys::FileOpenMode::write);
  if (!file) return false;
  bool written = WriteImage(file, bitmap);
  oInstance_DecRef(file);
  return written;
}

ColorAlpha* PCXLoadPalette(const char* fileName, const char*) {
  // Only the plane count is checked, so the palette can be read whatever the image's extent;
  // three-plane files have none.
  return ReadPaletteFile(fileName, [](sys::File* file, ColorAlpha* palette) {
    PCXHead head;
    return ReadHead(file, &head) && head.colorPlanes == 1 && ReadPaletteAtEnd(file, palette);
  });
}

}  // namespace ovrin::gfx::bitmaps

using namespace ovrin::com;
using namespace ovrin::gfx::bitmaps;

void RegisterModule_pcx(Module* module) {
  DeclareRecord<PCXHead>(structClass, "pcx_ovc}ovrin::gfx::bitmaps::PCXHead", module, "",
                         privateAccess);
  ClassRegistration rgba = DeclareRecord<RGBA32>(structClass, "pcx_ovc}ovrin::gfx::bitmaps::RGBA32",
                                                 module, "", privateAccess);
  AddDataMembers(rgba.cls, {
                               OVRIN_MEMBER(RGBA32, b, "byte"),
                               OVRIN_MEMBER(RGBA32, g, "byte"),
                               OVRIN_MEMBER(RGBA32, r, "byte"),
                               OVRIN_MEMBER(RGBA32, a, "byte"),
                           });
  DeclareBitmapFormat(&class_PCXFormat, "ovrin::gfx::bitmaps::PCXFormat", pcxExtensions,
                      {PCXLoad, PCXSave, PCXLoadPalette}, module, publicAccess);
}

void UnregisterModule_pcx(Module* module) {
  if (BelongsToProgram(module)) class_PCXFormat = nullptr;
}
