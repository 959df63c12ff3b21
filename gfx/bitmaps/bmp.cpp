/*
 * Loads and saves BMP images, with 8-bit palette pixels, plain or run-length coded, and 24-bit
 * colour. Loading reads the two header records, checks sizes, allocates the bitmap, then fills it
 * from the bottom row up, the order in which the file stores rows. Saving writes headers, palette
 * and rows in sequence and then goes back to fill in the sizes known only at the end. The
 * functions reach the rest of the program through the format class registered at the bottom.
 */
#include "gfx/bitmaps/bmp.h"

#include <cstring>

#include "com/instance.h"
#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/bitmaps/imageFile.h"
#include "sys/File.h"

namespace ovrin::gfx::bitmaps {

com::Class* class_BMPFormat;

namespace {

// The null entry ends the list.
const char* const bmpExtensions[] = {"bmp", nullptr};

// In a little-endian file 0x4D42 is stored as 0x42 and 0x4D, the letters B and M.
constexpr uint16 bmpType = 19778;  // "BM"
constexpr uint compressionRLE8 = 1;
constexpr uint paletteEntries = 256;
// The packed records take 14 and 40 bytes, so this is 54.
constexpr uint headSize = sizeof(BMPHead) + sizeof(BMPInfo);

// Rows in the file fill whole groups of 4 bytes: 5 bytes need 3 more, and 8 need none thanks to
// the outer mask.
uint RowPadding(uint rowBytes) { return (4 - (rowBytes & 3)) & 3; }

bool ReadHeader(sys::File* file, BMPHead* head, BMPInfo* info) {
  // Later versions of the info block are longer but begin with the same fields, so a larger size
  // is accepted and a smaller one refused.
  return file->Read(head, sizeof *head, 1) == 1 && file->Read(info, sizeof *info, 1) == 1 &&
         info->size >= sizeof(BMPInfo);
}

// The palette follows the info block, whatever version of it the file has.
// Entries the file does not give stay black; all are opaque.
bool ReadPalette(sys::File* file, const BMPInfo& info, ColorAlpha* palette) {
  // A count of 0 stands for the full 256. More than that is refused before reading, as the palette
  // has no room for it.
  uint count = info.clrUsed ? info.clrUsed : paletteEntries;
  if (count > paletteEntries) return false;
  memset(palette, 0, paletteEntries * sizeof(ColorAlpha));
  if (!file->Seek(static_cast<int>(sizeof(BMPHead) + info.size), sys::start)) return false;
  if (file->Read(palette, sizeof(ColorAlpha), count) != static_cast<int>(count)) return false;
  // The fourth byte of a file entry carries no alpha, so it is set here.
  for (uint i = 0; i < paletteEntries; i++) palette[i].value |= 0xFF000000;
  return true;
}

// Refuses rows the file cannot hold before any pixel memory is taken.
bool RowsFit(sys::File* file, const BMPHead& head, uint rowBytes, uint height) {
  uint fileSize = file->GetSize();
  // The offset is compared first so that the subtraction cannot wrap below zero, and the product
  // is taken in 64 bits so that it cannot overflow.
  return head.offBits <= fileSize &&
         static_cast<uint64>(rowBytes) * height <= fileSize - head.offBits;
}

byte* PixelRow(Bitmap* bitmap, int y) {
  // Stride counts pixels, and the shift turns pixels into bytes: with 4-byte pixels, row 3 of a
  // bitmap with stride 100 begins 1200 bytes in.
  return bitmap->picture +
         (static_cast<size_t>(y) * bitmap->stride << GetColorDepthShifts(bitmap->pixelFormat));
}

bool ReadRowsBottomUp(sys::File* file, Bitmap* bitmap, uint rowBytes,
                      void (*store)(const byte* row, Bitmap* bitmap, int y)) {
  // Holds one file row with its padding, which the store functions then leave behind. It is freed
  // after a short read too; rows stored before that remain until BMPLoad frees the bitmap.
  byte* row = static_cast<byte*>(com::oSystem_New(rowBytes));
  if (!row) return false;
  bool complete = true;
  for (int y = bitmap->height - 1; y >= 0 && complete; y--) {
    complete = file->Read(row, 1, rowBytes) == static_cast<int>(rowBytes);
    if (complete) store(row, bitmap, y);
  }
  com::oSystem_Delete(row);
  return complete;
}

void StoreRow24(const byte* row, Bitmap* bitmap, int y) {
  // The file keeps blue, green, red: bytes 0x10 0x20 0x30 become 0xFF302010.
  uint* out = reinterpret_cast<uint*>(PixelRow(bitmap, y));
  for (int x = 0; x < bitmap->width; x++, row += 3)
    out[x] = 0xFF000000 | uint(row[2]) << 16 | uint(row[1]) << 8 | row[0];
}

void StoreRow8(const byte* row, Bitmap* bitmap, int y) {
  memcpy(PixelRow(bitmap, y), row, static_cast<size_t>(bitmap->width));
}

bool Load24(sys::File* file, const BMPHead& head, const BMPInfo& info, Bitmap* bitmap) {
  // The product may wrap for a huge width, but it is not used until ImageSizeAllowed has accepted
  // the size.
  uint rowBytes = info.width * 3;
  rowBytes += RowPadding(rowBytes);
  if (info.compression || !ImageSizeAllowed(info.width, info.height) ||
      !RowsFit(file, head, rowBytes, info.height))
    return false;
  if (!AllocateImage(bitmap, info.width, info.height, static_cast<int>(info.width),
                     pixelFormat888, false))
    return false;
  // Pixels are found through offBits, as other data may lie between the headers and them.
  return file->Seek(static_cast<int>(head.offBits), sys::start) &&
         ReadRowsBottomUp(file, bitmap, rowBytes, StoreRow24);
}

// Runs, deltas and absolute runs that leave the image are cut at its edges;
// moving above the top row ends the image.
bool DecodeRLE8(sys::File* file, Bitmap* bitmap) {
  FileReader reader(file);
  int width = bitmap->width;
  int x = 0;
  int y = bitmap->height - 1;
  auto put = [&](byte value) {
    // A full row swallows further pixels, and x stays at the width until a line end or a delta.
    if (x < width) PixelRow(bitmap, y)[x++] = value;
  };
  for (;;) {
    byte count, value;
    // Data that stops before an end mark is a failure, and BMPLoad then frees the image.
    if (!reader.Byte(&count) || !reader.Byte(&value)) return false;
    // A count above 0 repeats the value, so 3 and 7 mean three pixels of 7. A count of 0 makes the
    // second byte a code.
    if (count) {
      for (int i = 0; i < count && x < width; i++) put(value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        // Going past the top row completes the image even without an end mark.
        if (--y < 0) return true;
        break;
      case 1:  // end of bitmap
        return true;
      case 2: {  // delta
        byte dx, dy;
        if (!reader.Byte(&dx) || !reader.Byte(&dy)) return false;
        x = x + dx < width ? x + dx : width;
        // Rows are decoded upwards, so a delta's vertical part lowers y.
        y -= dy;
        if (y < 0) return true;
        break;
      }
      default: {  // absolute run, padded to an even length
        // Literals are read even when put drops them, so that the next pair starts at the right
        // byte. A run of 3 is followed by one padding byte.
        for (int i = 0; i < value; i++) {
          byte literal;
          if (!reader.Byte(&literal)) return false;
          put(literal);
        }
        byte pad;
        if ((value & 1) && !reader.Byte(&pad)) return false;
      }
    }
  }
}

bool Load8(sys::File* file, const BMPHead& head, const BMPInfo& info, Bitmap* bitmap) {
  if (info.compression > compressionRLE8 || !ImageSizeAllowed(info.width, info.height))
    return false;
  uint rowBytes = info.width + RowPadding(info.width);
  // Coded rows have no fixed length to test beforehand; DecodeRLE8 notices the end of the file
  // while reading.
  if (info.compression != compressionRLE8 && !RowsFit(file, head, rowBytes, info.height))
    return false;
  if (!AllocateImage(bitmap, info.width, info.height, static_cast<int>(info.width), pixelFormat8,
                     true))
    return false;
  // The palette goes straight into the one allocated with the image, and the seek to the pixels
  // must follow, since reading it moves the file position.
  if (!ReadPalette(file, info, bitmap->palette)) return false;
  if (!file->Seek(static_cast<int>(head.offBits), sys::start)) return false;
  if (info.compression == compressionRLE8) return DecodeRLE8(file, bitmap);
  return ReadRowsBottomUp(file, bitmap, rowBytes, StoreRow8);
}

bool WriteAll(sys::File* file, const void* data, uint size) {
  // No bytes to write counts as success, which suits rows without padding.
  return !size || file->Write(data, 1, size) == static_cast<int>(size);
}

bool WriteHeader(sys::File* file, const Bitmap* bitmap, bool rle) {
  bool indexed = bitmap->pixelFormat == pixelFormat8;
  BMPHead head{};
  head.type = bmpType;
  // 54 + 1024 = 1078 with a palette, otherwise 54. This must match what BMPSave writes before the
  // pixels. The size fields stay 0 until WriteFileSize and WriteRLE8 fill them.
  head.offBits = indexed ? headSize + paletteEntries * 4 : headSize;
  BMPInfo info{};
  info.size = sizeof(BMPInfo);
  info.width = static_cast<uint>(bitmap->width);
  info.height = static_cast<uint>(bitmap->height);
  info.planes = 1;
  info.bitCount = indexed ? 8 : 24;
  info.compression = rle ? compressionRLE8 : 0;
  return WriteAll(file, &head, sizeof head) && WriteAll(file, &info, sizeof info);
}

// Also makes every pixel of the bitmap opaque, as the file keeps no alpha.
bool Write24(sys::File* file, Bitmap* bitmap) {
  uint rowBytes = static_cast<uint>(bitmap->width) * 3;
  uint padded = rowBytes + RowPadding(rowBytes);
  // Zeroed memory gives the padding its value; the loop writes just the colour bytes, 15 of 16 for
  // a width of 5.
  byte* row = static_cast<byte*>(com::oSystem_New0(padded));
  if (!row) return false;
  bool written = true;
  for (int y = bitmap->height - 1; y >= 0 && written; y--) {
    uint* pixels = reinterpret_cast<uint*>(PixelRow(bitmap, y));
    for (int x = 0; x < bitmap->width; x++) {
      row[x * 3] = byte(pixels[x]);
      row[x * 3 + 1] = byte(pixels[x] >> 8);
      row[x * 3 + 2] = byte(pixels[x] >> 16);
      pixels[x] |= 0xFF000000;
    }
    written = WriteAll(file, row, padded);
  }
  com::oSystem_Delete(row);
  return written;
}

bool Write8(sys::File* file, const Bitmap* bitmap) {
  const byte zeros[4] = {};
  uint padding = RowPadding(static_cast<uint>(bitmap->width));
  for (int y = bitmap->height - 1; y >= 0; y--) {
    // PixelRow takes a bitmap it may change, hence the cast; the row is only read here.
    if (!WriteAll(file, PixelRow(const_cast<Bitmap*>(bitmap), y),
                  static_cast<uint>(bitmap->width)) ||
        !WriteAll(file, zeros, padding))
      return false;
  }
  return true;
}

// Runs of equal bytes within each row, no absolute runs; the byte count of
// the pixel data goes into sizeImage.
bool WriteRLE8(sys::File* file, const Bitmap* bitmap) {
  uint byteCount = 0;
  auto pair = [&](byte first, byte second) {
    byte data[2] = {first, second};
    byteCount += 2;
    return WriteAll(file, data, 2);
  };
  for (int y = bitmap->height - 1; y >= 0; y--) {
    const byte* row = PixelRow(const_cast<Bitmap*>(bitmap), y);
    for (int x = 0; x < bitmap->width;) {
      // The count must fit a byte, so 300 equal pixels become runs of 255 and 45.
      int run = 1;
      while (x + run < bitmap->width && run < 255 && row[x + run] == row[x]) run++;
      if (!pair(static_cast<byte>(run), row[x])) return false;
      x += run;
    }
    // Line ends go between rows; after the top row the end mark follows instead.
    if (y > 0 && !pair(0, 0)) return false;
  }
  if (!pair(0, 1)) return false;
  const byte zeros[2] = {};
  // Pixels start at 1078, two past a multiple of 4, so a count divisible by 4 needs two more bytes
  // to end the file on one: 1078 + 8 + 2 = 1088. They are not counted in sizeImage.
  if (byteCount % 4 == 0 && !WriteAll(file, zeros, 2)) return false;
  uint end = file->Tell();
  // 34 is the place of sizeImage, 14 for the head plus 20. The position then returns to the end,
  // which WriteFileSize takes as the file's length.
  return file->Seek(34, sys::start) && WriteAll(file, &byteCount, 4) &&
         file->Seek(static_cast<int>(end), sys::start);
}

// Readers check the head's size against the file's, so the head is given
// the length written.
bool WriteFileSize(sys::File* file) {
  // Has to be called with the position at the end of the file, and last, as it leaves the position
  // inside the head.
  uint size = file->Tell();
  return file->Seek(offsetof(BMPHead, size), sys::start) && WriteAll(file, &size, 4);
}

bool WritePalette(sys::File* file, const Bitmap* bitmap) {
  // A bitmap without its own palette is saved with the default one.
  const ColorAlpha* palette = bitmap->palette ? bitmap->palette : GetDefaultPalette();
  return WriteAll(file, palette, paletteEntries * sizeof(ColorAlpha));
}

}  // namespace

bool BMPLoad(Bitmap* bitmap, sys::File* file) {
  BMPHead head;
  BMPInfo info;
  if (!ReadHeader(file, &head, &info)) return false;
  bool loaded = false;
  if (info.bitCount == 8)
    loaded = Load8(file, head, info, bitmap);
  else if (info.bitCount == 24)
    loaded = Load24(file, head, info, bitmap);
  // Other bit depths also arrive here unloaded. Freeing removes whatever a failed load had
  // allocated or partly filled.
  if (!loaded) bitmap->Free();
  return loaded;
}

bool BMPSave(Bitmap* bitmap, const char* fileName, void* options) {
  // Checked before the file is opened, so an unsuitable bitmap leaves an existing file alone.
  if (!bitmap || (bitmap->pixelFormat != pixelFormat8 && bitmap->pixelFormat != pixelFormat888))
    return false;
  sys::File* file = sys::FileOpen(fileName, sys::FileOpenMode::write);
  if (!file) return false;
  bool indexed = bitmap->pixelFormat == pixelFormat8;
  // options serves as a flag: not null asks for run-length coding, and has no effect on 24-bit
  // images.
  bool rle = indexed && options;
  bool written = WriteHeader(file, bitmap, rle);
  if (written && indexed) written = WritePalette(file, bitmap);
  if (written) {
    if (!indexed)
      written = Write24(file, bitmap);
    else
      written = rle ? WriteRLE8(file, bitmap) : Write8(file, bitmap);
  }
  if (written) written = WriteFileSize(file);
  oInstance_DecRef(file);
  return written;
}

ColorAlpha* BMPLoadPalette(const char* fileName, const char*) {
  return ReadPaletteFile(fileName, [](sys::File* file, ColorAlpha* palette) {
    BMPHead head;
    BMPInfo info;
    // Files of other depths are refused. The palette must have room for 256 entries, since
    // ReadPalette clears them all.
    return ReadHeader(file, &head, &info) && info.bitCount == 8 && ReadPalette(file, info, palette);
  });
}

}  // namespace ovrin::gfx::bitmaps

using namespace ovrin::com;
using namespace ovrin::gfx::bitmaps;

namespace {

// The file's packed records are registered field by field at their offsets.
template <typename Record>
DataMemberDecl PackedField(const char* name, const char* type, int size, int offset) {
  // The offsets are given by hand and have to follow the packed layout, where a 4-byte field may
  // start at 2.
  return {name, type, size, 1, publicAccess, offset, static_cast<int>(sizeof(Record))};
}

}  // namespace

void RegisterModule_bmp(Module* module) {
  ClassRegistration head =
      DeclareRecord<BMPHead>(structClass, "ovrin::gfx::bitmaps::BMPHead", module);
  AddDataMembers(head.cls, {
                               PackedField<BMPHead>("type", "uint16", 2, 0),
                               PackedField<BMPHead>("size", "uint32", 4, 2),
                               PackedField<BMPHead>("reserved1", "uint16", 2, 6),
                               PackedField<BMPHead>("reserved2", "uint16", 2, 8),
                               PackedField<BMPHead>("offBits", "uint32", 4, 10),
                           });
  ClassRegistration info =
      DeclareRecord<BMPInfo>(structClass, "ovrin::gfx::bitmaps::BMPInfo", module);
  AddDataMembers(info.cls, {
                               PackedField<BMPInfo>("size", "uint32", 4, 0),
                               PackedField<BMPInfo>("width", "uint32", 4, 4),
                               PackedField<BMPInfo>("height", "uint32", 4, 8),
                               PackedField<BMPInfo>("planes", "uint16", 2, 12),
                               PackedField<BMPInfo>("bitCount", "uint16", 2, 14),
                               PackedField<BMPInfo>("compression", "uint32", 4, 16),
                               PackedField<BMPInfo>("sizeImage", "uint32", 4, 20),
                               PackedField<BMPInfo>("xPelsPerMeter", "uint32", 4, 24),
                               PackedField<BMPInfo>("yPelsPerMeter", "uint32", 4, 28),
                               PackedField<BMPInfo>("clrUsed", "uint32", 4, 32),
                               PackedField<BMPInfo>("clrImportant", "uint32", 4, 36),
                           });
  // Ties the extension list and the load, save and palette functions to the format class.
  DeclareBitmapFormat(&class_BMPFormat, "ovrin::gfx::bitmaps::BMPFormat", bmpExtensions,
                      {BMPLoad, BMPSave, BMPLoadPalette}, module, publicAccess);
}

void UnregisterModule_bmp(Module* module) {
  if (BelongsToProgram(module)) class_BMPFormat = nullptr;
}
