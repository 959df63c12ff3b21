// How the software driver stores a colour in each pixel format, and the
// in-place conversion of a bitmap from one format to another.
//
// A codec reads a stored pixel as a ColorAlpha and writes a ColorAlpha back
// in its format, the same rules as the colour types (widening leaves the low
// bits zero, narrowing keeps the top bits), written inline because they run
// once per pixel in every blit, blend and conversion.
#pragma once

#include "com/ovrin.h"
#include "gfx/Bitmap.h"
#include "gfx/Color.h"
#include "gfx/Display.h"
#include "gfx/drivers/LFBDisplayDriver.h"

namespace ovrin::gfx::drivers {

constexpr uint opaqueAlpha = 0xFF000000;

constexpr uint SwapRedAndBlue(uint value) {
  return (value & 0xFF00FF00) | (value >> 16 & 0xFF) | (value & 0xFF) << 16;
}

// The 15-bit index of rgbLookup tables.
constexpr uint16 Index555(ColorAlpha color) {
  return uint16((color.value >> 9 & 0x7C00) | (color.value >> 6 & 0x3E0) |
                (color.value >> 3 & 0x1F));
}

struct Codec444 {
  using Pixel = uint16;
  static constexpr ColorAlpha Read(Pixel v) {
    return {opaqueAlpha | uint(v >> 8 & 0xF) << 20 | uint(v >> 4 & 0xF) << 12 | uint(v & 0xF) << 4};
  }
  static constexpr Pixel Write(ColorAlpha c) {
    return Pixel((c.value >> 12 & 0xF00) | (c.value >> 8 & 0xF0) | (c.value >> 4 & 0xF));
  }
};

struct Codec555 {
  using Pixel = uint16;
  static constexpr ColorAlpha Read(Pixel v) {
    return {opaqueAlpha | uint(v >> 10 & 0x1F) << 19 | uint(v >> 5 & 0x1F) << 11 |
            uint(v & 0x1F) << 3};
  }
  static constexpr Pixel Write(ColorAlpha c) { return Index555(c); }
};

struct Codec565 {
  using Pixel = uint16;
  static constexpr ColorAlpha Read(Pixel v) {
    return {opaqueAlpha | uint(v >> 11 & 0x1F) << 19 | uint(v >> 5 & 0x3F) << 10 |
            uint(v & 0x1F) << 3};
  }
  static constexpr Pixel Write(ColorAlpha c) {
    return Pixel((c.value >> 8 & 0xF800) | (c.value >> 5 & 0x7E0) | (c.value >> 3 & 0x1F));
  }
};

struct Codec888 {
  using Pixel = uint;
  static constexpr ColorAlpha Read(Pixel v) { return {v}; }
  static constexpr Pixel Write(ColorAlpha c) { return c.value; }
};

struct CodecRGBA {
  using Pixel = uint;
  static constexpr ColorAlpha Read(Pixel v) { return {SwapRedAndBlue(v)}; }
  static constexpr Pixel Write(ColorAlpha c) { return SwapRedAndBlue(c.value); }
};

// Palette pixels read through the bitmap's palette and are written as the
// nearest entry: through a 555 lookup table when one is given (one read per
// pixel), else by matching against the palette.
struct Codec8 {
  using Pixel = byte;
  const ColorAlpha* palette;
  const byte* rgbLookup;

  ColorAlpha Read(Pixel v) const { return palette ? palette[v] : ColorAlpha{0}; }
  Pixel Write(ColorAlpha c) const {
    return rgbLookup ? rgbLookup[Index555(c)] : Pixel(BestColorMatch(palette, 256, c.color()));
  }
};

// The rows of a bitmap as pixels of type T.
template <typename T>
T* PixelRow(const Bitmap* bitmap, int y) {
  return reinterpret_cast<T*>(bitmap->picture) + ptrdiff_t(y) * bitmap->stride;
}

// A converter reads width x height pixels of src and writes them to dst, a
// bitmap of the target format and the same size; sys is the display
// system's record or null.
using Converter = void (*)(const LFBSystem* sys, const Bitmap* src, Bitmap* dst);

// [source format][target format]; null where the conversion is not supported.
extern const Converter conversionTable[pixelFormatCount][pixelFormatCount];

// The software driver's ConvertBitmap: the pixels of the bitmap replaced in
// place by their conversion to `format`, matched to `palette` (else the
// system's, else the bitmap's own) for 8-bit targets. False, with the bitmap
// unchanged, when the conversion is not supported or memory runs out.
bool ConvertBitmapPixels(DisplaySystem* displaySystem, Bitmap* bitmap, PixelFormat format,
                         const ColorAlpha* palette);

}  // namespace ovrin::gfx::drivers

