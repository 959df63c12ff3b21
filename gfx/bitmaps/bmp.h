// Windows bitmap files: 8-bit palette images, uncompressed or RLE8, and
// 24-bit images, read into 8-bit or pixelFormat888 bitmaps and written from them.
#pragma once

#include <cstddef>

#include "gfx/bitmaps/imageFile.h"

namespace ovrin::gfx::bitmaps {

#pragma pack(push, 1)
struct BMPHead {
  uint16 type;  // "BM"
  uint size;
  uint16 reserved1;
  uint16 reserved2;
  uint offBits;  // where the pixel rows start
};

struct BMPInfo {
  uint size;
  uint width;
  uint height;  // rows are stored bottom-up
  uint16 planes;
  uint16 bitCount;
  uint compression;  // 0 none, 1 RLE8
  uint sizeImage;
  uint xPelsPerMeter;
  uint yPelsPerMeter;
  uint clrUsed;
  uint clrImportant;
};
#pragma pack(pop)

static_assert(sizeof(BMPHead) == 14 && offsetof(BMPHead, offBits) == 10,
              "BMPHead is the file's packed 14-byte head");
static_assert(sizeof(BMPInfo) == 40 && offsetof(BMPInfo, compression) == 16 &&
                  offsetof(BMPInfo, clrUsed) == 32,
              "BMPInfo is the file's 40-byte info block");

// Save's options, when not null, ask for RLE8 compression of an 8-bit bitmap.
OVRIN_DECLARE_BITMAP_FORMAT(BMP)

}  // namespace ovrin::gfx::bitmaps

