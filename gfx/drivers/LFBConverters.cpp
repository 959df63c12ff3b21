/*
 * Converts a whole bitmap from one pixel format to another. ConvertBitmapPixels looks up a routine
 * by source and target format, lets it fill a freshly allocated temporary bitmap, and then moves
 * the new storage into the caller's bitmap, so a refusal or failed allocation leaves the original
 * as it was. The routines are templates over the codecs: Convert serves targets that store colours
 * and ConvertTo8 serves palette targets, where each colour must be matched to an entry. For 8-bit
 * results the target palette has to be chosen before the routine runs, because the routine matches
 * against it.
 */
#include "gfx/drivers/LFBConverters.h"

#include <emmintrin.h>

#include <type_traits>

#include "com/memory.h"
#include "com/runtimeFiles.h"
#include "gfx/DisplaySystem.h"

namespace ovrin::gfx::drivers {

namespace {

// The codecs without state ignore the bitmap; only the 8-bit one needs something from it.
template <typename C>
C CodecOf(const Bitmap*) {
  return C{};
}
// The lookup table is null because this codec is only read through here: 8-bit targets are written
// by ConvertTo8 instead.
template <>
Codec8 CodecOf<Codec8>(const Bitmap* bitmap) {
  return Codec8{bitmap->palette, nullptr};
}

// The pixels a transparent source leaves out, as each converter sees them.
template <typename C>
bool IsConverterKey(typename C::Pixel v) {
  // Holds for palette index 0 and for a 16-bit colour of 0; the two 32-bit formats have their own
  // tests below.
  return v == 0;
}
template <>
bool IsConverterKey<Codec888>(uint v) {
  return (v & 0xFFFFFF) == 0;  // alpha plays no part
}
// A pixel with zero alpha is left out whatever its colour. Alpha is the top byte in this format
// too, since SwapRedAndBlue leaves it in place.
template <>
bool IsConverterKey<CodecRGBA>(uint v) {
  return (v >> 24) == 0;
}

// One unit in every channel: what an opaque pixel becomes instead of the
// transparency key.
template <typename C>
constexpr typename C::Pixel smallestNonBlack = 0;
// A 1 in each 4-bit channel. The general value above stays 0 because keepKeyApart is used only
// with 16-bit targets.
template <>
constexpr uint16 smallestNonBlack<Codec444> = 0x111;
// Three 5-bit channels: 1 << 10 | 1 << 5 | 1.
template <>
constexpr uint16 smallestNonBlack<Codec555> = 0x421;
// Green has six bits here, so the lowest red bit is bit 11: 1 << 11 | 1 << 5 | 1.
template <>
constexpr uint16 smallestNonBlack<Codec565> = 0x821;

// The rules of a conversion's transparent source.
enum KeyRule {
  ignoreKey,     // every pixel converted
  keyToZero,     // key pixels become 0
  keepKeyApart,  // key pixels become 0 and opaque pixels never do
};

// Widening a 16-bit colour to 888 only moves bits: each channel is the
// source shifted left and masked (the low bits stay zero), so eight pixels
// go at once where the processor has SSE2.
template <typename S>
struct Widening;
// Red moves from bits 8-11 to bits 20-23, a shift of 12, and the others follow: 0xABC becomes
// 0xA0B0C0 before alpha is added.
template <>
struct Widening<Codec444> {
  static constexpr int r = 12, g = 8, b = 4;
  static constexpr uint rMask = 0xF00000, gMask = 0xF000, bMask = 0xF0;
};
template <>
struct Widening<Codec555> {
  static constexpr int r = 9, g = 6, b = 3;
  static constexpr uint rMask = 0xF80000, gMask = 0xF800, bMask = 0xF8;
};
// Green keeps six bits, so its mask is 0xFC00 where the 555 one is 0xF800.
template <>
struct Widening<Codec565> {
  static constexpr int r = 8, g = 5, b = 3;
  static constexpr uint rMask = 0xF80000, gMask = 0xFC00, bMask = 0xF8;
};

// The processor is asked once, on the first call; later calls read the stored answer. The comma
// expression sets up the compiler's processor data before the query.
bool HasSSE2() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("sse2"));
  return has;
}

// Returns how many pixels of the row it converted: a multiple of eight.
template <typename S>
__attribute__((target("sse2"))) int WidenEight(const uint16* in, uint* out, int count,
                                               bool keyToZero) {
  using W = Widening<S>;
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha = _mm_set1_epi32(int(opaqueAlpha));
  const __m128i rMask = _mm_set1_epi32(int(W::rMask));
  const __m128i gMask = _mm_set1_epi32(int(W::gMask));
  const __m128i bMask = _mm_set1_epi32(int(W::bMask));
  int x = 0;
  // Stops when fewer than eight pixels remain, so nothing past the row is read or written. A row
  // of 21 returns 16 and leaves five to the plain loop in Convert.
  for (; x + 8 <= count; x += 8) {
    // Loads and stores are the unaligned kind, because a row need not start on a 16-byte boundary.
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    // Interleaving with zero widens the eight 16-bit pixels to two groups of four 32-bit ones, low
    // group first, so pixel order is kept.
    const __m128i halves[2] = {_mm_unpacklo_epi16(pixels, zero),
                               _mm_unpackhi_epi16(pixels, zero)};
    for (int k = 0; k < 2; k++) {
      const __m128i v = halves[k];
      __m128i color = _mm_or_si128(
          _mm_or_si128(_mm_and_si128(_mm_slli_epi32(v, W::r), rMask),
                       _mm_and_si128(_mm_slli_epi32(v, W::g), gMask)),
          _mm_or_si128(_mm_and_si128(_mm_slli_epi32(v, W::b), bMask), alpha));
      // The comparison gives all ones where the source pixel is 0, and the and-not then clears
      // colour and alpha together, giving 0 as the plain loop does.
      if (keyToZero) color = _mm_andnot_si128(_mm_cmpeq_epi32(v, zero), color);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4 * k), color);
    }
  }
  return x;
}

template <typename S, typename T>
constexpr bool widensTo888 = sizeof(typename S::Pixel) == 2 && std::is_same_v<T, Codec888>;

// The rule is fixed when the template is compiled, but keys matter only if the source bitmap is
// also marked transparent. The size comes from src, so dst must be at least as large.
template <typename S, typename T, KeyRule rule>
void Convert(const LFBSystem*, const Bitmap* src, Bitmap* dst) {
  const S source = CodecOf<S>(src);
  const T target = CodecOf<T>(dst);
  const bool keyed = rule != ignoreKey && src->transparent;
  for (int y = 0; y < src->height; y++) {
    const typename S::Pixel* in = PixelRow<typename S::Pixel>(src, y);
    typename T::Pixel* out = PixelRow<typename T::Pixel>(dst, y);
    int x = 0;
    // The constexpr test keeps WidenEight from being instantiated for formats that have no
    // Widening. The loops below go on from x, whether it is 0 or the count already converted.
    if constexpr (widensTo888<S, T> && rule == keyToZero)
      if (HasSSE2()) x = WidenEight<S>(in, out, src->width, keyed);
    if (!keyed) {
      for (; x < src->width; x++) out[x] = target.Write(source.Read(in[x]));
      continue;
    }
    for (; x < src->width; x++) {
      // The key is tested on the stored source value, before conversion can change it.
      if (IsConverterKey<S>(in[x])) {
        out[x] = 0;
        continue;
      }
      typename T::Pixel value = target.Write(source.Read(in[x]));
      // Narrowing can turn a dark opaque colour into 0. From 888 to 555, 0x070707 loses the low
      // three bits of each channel and would become 0, so 0x421 is stored instead.
      if (rule == keepKeyApart && value == 0) value = smallestNonBlack<T>;
      out[x] = value;
    }
  }
}

// Matching by palette costs a pass over 256 entries; runs of one colour,
// the common case in images, pay it once.
struct CachedMatch {
  const ColorAlpha* palette;
  // This starting value is also the colour black, so primed is needed: without it a first black
  // pixel would get index 0 without being matched.
  uint lastColor = 0;
  byte lastIndex = 0;
  bool primed = false;

  byte operator()(ColorAlpha color) {
    // Alpha is dropped first, so pixels that differ only in alpha share one match.
    uint rgb = color.value & 0xFFFFFF;
    if (!primed || rgb != lastColor) {
      lastIndex = byte(BestColorMatch(palette, 256, Color{rgb}));
      lastColor = rgb;
      primed = true;
    }
    return lastIndex;
  }
};

template <typename S>
void ConvertTo8(const LFBSystem* sys, const Bitmap* src, Bitmap* dst) {
  const S source = CodecOf<S>(src);
  const bool keyed = src->transparent;
  // The pointers are compared, not the entries, since the lookup belongs to that one palette.
  // TargetPalette hands out this pointer when the caller gives no palette.
  if (sys && sys->palette == dst->palette) {
    // The system palette has its 555 lookup ready: one table read a pixel.
    const byte* lookup = sys->rgbLookup;
    // The entry matched to one step above black in every channel. It stands in for opaque pixels
    // that matched index 0, the index written for left-out pixels.
    const byte nearestToBlack = lookup[0x421];
    for (int y = 0; y < src->height; y++) {
      const typename S::Pixel* in = PixelRow<typename S::Pixel>(src, y);
      byte* out = PixelRow<byte>(dst, y);
      for (int x = 0; x < src->width; x++) {
        if (keyed && IsConverterKey<S>(in[x])) {
          out[x] = 0;
          continue;
        }
        byte index = lookup[Index555(source.Read(in[x]))];
        out[x] = keyed && index == 0 ? nearestToBlack : index;
      }
    }
    return;
  }
  CachedMatch match{dst->palette};
  // An index has no room for alpha, so fully transparent RGBA pixels of a keyed source are written
  // as 0 without a match.
  const bool keepAlphaZero = keyed && std::is_same_v<S, CodecRGBA>;
  for (int y = 0; y < src->height; y++) {
    const typename S::Pixel* in = PixelRow<typename S::Pixel>(src, y);
    byte* out = PixelRow<byte>(dst, y);
    for (int x = 0; x < src->width; x++)
      out[x] = keepAlphaZero && IsConverterKey<S>(in[x]) ? 0 : match(source.Read(in[x]));
  }
}

// Glyph masks: one byte a pixel, rows `stride` bytes apart, whatever the
// format's two-byte storage says.
void ConvertAlphaTo888(const LFBSystem*, const Bitmap* src, Bitmap* dst) {
  // Coverage becomes the alpha of a white pixel: 0x80 gives 0x80FFFFFF. The row is found in bytes,
  // since PixelRow would step by the size of its pixel type.
  for (int y = 0; y < src->height; y++) {
    const byte* in = src->picture + ptrdiff_t(y) * src->stride;
    uint* out = PixelRow<uint>(dst, y);
    for (int x = 0; x < src->width; x++) out[x] = uint(in[x]) << 24 | 0xFFFFFF;
  }
}

using C8 = Codec8;
using C444 = Codec444;
using C555 = Codec555;
using C565 = Codec565;
using C888 = Codec888;
using CRGBA = CodecRGBA;

}  // namespace

// Null entries, including those left off the end of a row, mean the conversion is refused. A
// format has no entry for itself except 8-bit, where the conversion matches the pixels to another
// palette.
const Converter conversionTable[pixelFormatCount][pixelFormatCount] = {
    // pixelFormat4
    {},
    // pixelFormat8 -> 4, 8, 444, 555, 565, 888, Alpha, Text, RGBA
    {nullptr, ConvertTo8<C8>, Convert<C8, C444, keepKeyApart>, Convert<C8, C555, keepKeyApart>,
     Convert<C8, C565, keepKeyApart>, Convert<C8, C888, keyToZero>, nullptr, nullptr,
     Convert<C8, CRGBA, keyToZero>},
    // pixelFormat444
    {nullptr, ConvertTo8<C444>, nullptr, Convert<C444, C555, keepKeyApart>,
     Convert<C444, C565, keepKeyApart>, Convert<C444, C888, keyToZero>},
    // pixelFormat555
    {nullptr, ConvertTo8<C555>, Convert<C555, C444, keepKeyApart>, nullptr,
     Convert<C555, C565, keepKeyApart>, Convert<C555, C888, keyToZero>},
    // pixelFormat565
    {nullptr, ConvertTo8<C565>, Convert<C565, C444, keepKeyApart>,
     Convert<C565, C555, keepKeyApart>, nullptr, Convert<C565, C888, keyToZero>},
    // pixelFormat888
    {nullptr, ConvertTo8<C888>, Convert<C888, C444, keepKeyApart>,
     Convert<C888, C555, keepKeyApart>, Convert<C888, C565, keepKeyApart>, nullptr, nullptr,
     nullptr, Convert<C888, CRGBA, ignoreKey>},
    // pixelFormatAlpha
    {nullptr, nullptr, nullptr, nullptr, nullptr, ConvertAlphaTo888},
    // pixelFormatText
    {},
    // pixelFormatRGBA
    {nullptr, ConvertTo8<CRGBA>, nullptr, Convert<CRGBA, C555, ignoreKey>,
     Convert<CRGBA, C565, ignoreKey>, Convert<CRGBA, C888, ignoreKey>},
};

namespace {

bool IsPixelFormat(int format) { return format >= 0 && format < pixelFormatCount; }

// The palette an 8-bit result matches against, in order of preference.
const ColorAlpha* TargetPalette(const ColorAlpha* given, const LFBSystem* sys,
                                const Bitmap* bitmap, const ColorAlpha* fallback) {
  if (given) return given;
  if (sys && sys->palette) return sys->palette;
  if (bitmap->palette) return bitmap->palette;
  return fallback;
}

// Moves the storage of converted into bitmap, which keeps its own width, height and transparent
// flag. The old palette is freed only if the bitmap owned it and it is being replaced; the new one
// is borrowed, so the ownership flag is cleared with it.
void TakeOverPixels(Bitmap* bitmap, Bitmap* converted) {
  com::oSystem_Delete(bitmap->picture);
  if (bitmap->palette != converted->palette) {
    if (bitmap->allocatePalette) com::oSystem_Delete(bitmap->palette);
    bitmap->allocatePalette = false;
  }
  bitmap->picture = converted->picture;
  bitmap->palette = converted->palette;
  bitmap->stride = converted->stride;
  bitmap->size = converted->size;
  bitmap->sizeBytes = converted->sizeBytes;
  bitmap->pixelFormat = converted->pixelFormat;
  if (converted->pixelFormat == pixelFormat8) bitmap->alphaBlend = false;
  // Only bitmap refers to the pixels from here on, so the temporary no longer holds pointers it
  // does not own.
  converted->picture = nullptr;
  converted->palette = nullptr;
}

}  // namespace

bool ConvertBitmapPixels(DisplaySystem* displaySystem, Bitmap* bitmap, PixelFormat format,
                         const ColorAlpha* palette) {
  // Both formats index conversionTable, so they are checked before the lookup.
  if (!bitmap || !IsPixelFormat(format) || !IsPixelFormat(bitmap->pixelFormat)) return false;
  const LFBSystem* sys =
      displaySystem ? static_cast<const LFBSystem*>(displaySystem->driverData) : nullptr;
  // Nothing to do for an equal format, unless an 8-bit bitmap is to be matched to a given palette.
  if (bitmap->pixelFormat == format && (format != pixelFormat8 || !palette)) return true;
  Converter convert = conversionTable[bitmap->pixelFormat][format];
  if (!convert || !bitmap->picture) return false;
  Bitmap converted{};
  if (!AllocateBitmapPixels(&converted, bitmap->width, bitmap->height, 0, format, false))
    return false;
  // Must come between allocation, which sets the default palette, and the conversion, which
  // matches against this one.
  if (format == pixelFormat8)
    converted.palette =
        const_cast<ColorAlpha*>(TargetPalette(palette, sys, bitmap, converted.palette));
  convert(sys, bitmap, &converted);
  TakeOverPixels(bitmap, &converted);
  return true;
}

}  // namespace ovrin::gfx::drivers

void RegisterModule_LFBConverters(ovrin::com::Module*) {}

void UnregisterModule_LFBConverters(ovrin::com::Module*) {}
