/*
 * Copies, stretches, filters and blends rectangles of pixels between bitmaps in memory. Shared
 * templates walk the source and target pixels and hand them to a small function that decides what
 * is stored. Unblended routines are reached through the constant tables at the end, which pick an
 * instance by properties such as pixel format, transparency and mirroring. Blended drawing goes
 * through three functions that choose the codecs from the two bitmaps' formats at the call.
 * Nothing here clips, so the caller must pass rectangles that lie inside both bitmaps.
 */
#include "gfx/drivers/LFBBlitters.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "com/runtimeFiles.h"
#include "gfx/drivers/LFBConverters.h"

namespace ovrin::gfx::drivers {

namespace {

// ---- Walking the rectangles ----

template <typename S, typename D, bool flip, typename Put>
inline void ForEachBlitPixel(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy,
                             int w, int h, Put put) {
  // Rows run from top to bottom, and each row's address is worked out afresh, so the two bitmaps
  // may have different strides.
  for (int j = 0; j < h; j++) {
    const S* in = PixelRow<S>(src, sy + j) + sx;
    D* out = PixelRow<D>(dst, dy + j) + dx;
    // Mirroring turns the target side round: with w = 4, source pixel 0 lands on target pixel 3.
    // flip is a template parameter, so the choice costs nothing per row.
    if (flip)
      for (int i = 0; i < w; i++) put(in[i], out[w - 1 - i]);
    else
      for (int i = 0; i < w; i++) put(in[i], out[i]);
  }
}

// Whether every target pixel of a stretch is written from the source alone,
// so that a source row emitted twice gives two equal target rows.
enum class Rows { drawnEach, copiedWhenRepeated };

// Nearest neighbour driven by the source, with integer error terms only:
// each source pixel is written about w/sw times, and a target row appears
// each time the accumulated h reaches sh. The sums give exactly w pixels a
// row and h rows.
template <typename S, typename D, bool flip, Rows rows = Rows::drawnEach, typename Put>
inline void ForEachStretchPixel(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy,
                                int w, int h, int sw, int sh, Put put) {
  // The row error carries over from one source row to the next, while the column error below
  // starts again in every row. With sw = 3 and w = 5 the column sums are 5, 7 and 6, so the three
  // source pixels are written 1, 2 and 2 times. When shrinking, a source pixel or row whose sum
  // stays below the limit is not written at all.
  uint ey = 0;
  int targetRow = dy;
  for (int j = 0; j < sh; j++) {
    const S* in = PixelRow<S>(src, sy + j) + sx;
    // Reset for each source row, because only target rows that come from the same source row are
    // equal.
    const D* first = nullptr;
    for (ey += uint(h); ey >= uint(sh); ey -= uint(sh)) {
      D* out = PixelRow<D>(dst, targetRow++) + dx;
      // Holds only if put writes every pixel. With a transparent source the first row still shows
      // old target pixels in its gaps, and copying it would carry those into the next row.
      if (rows == Rows::copiedWhenRepeated && first) {
        memcpy(out, first, size_t(w) * sizeof(D));
        continue;
      }
      // Set before drawing, since out moves along as the pixels are written.
      first = out;
      uint ex = 0;
      for (int i = 0; i < sw; i++) {
        // Here mirroring reads the source from its right end while the target is still written
        // from left to right, the opposite of the unstretched walk.
        const S value = in[flip ? sw - 1 - i : i];
        for (ex += uint(w); ex >= uint(sw); ex -= uint(sw)) put(value, *out++);
      }
    }
  }
}

// ---- Same format ----

// Four-byte pixels are keyed by their alpha, the others by a zero value.
template <typename T>
inline bool IsBlitKey(T value) {
  if constexpr (sizeof(T) == 4)
    return (value >> 24) == 0;
  else
    return value == 0;
}

// An opaque, unmirrored copy moves whole rows. memmove lets the two spans of a row overlap, as
// they do when a bitmap is shifted sideways within itself. The other cases go pixel by pixel,
// because key pixels must be left out or the order reversed.
template <typename T, bool transparent, bool flip>
void BlitSame(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h) {
  if constexpr (!transparent && !flip) {
    for (int j = 0; j < h; j++)
      memmove(PixelRow<T>(dst, dy + j) + dx, PixelRow<T>(src, sy + j) + sx, size_t(w) * sizeof(T));
  } else {
    ForEachBlitPixel<T, T, flip>(src, dst, dx, dy, sx, sy, w, h, [](T value, T& target) {
      if (!transparent || !IsBlitKey(value)) target = value;
    });
  }
}

// Only the opaque form may repeat a finished row by copying it; the transparent form draws each
// target row so that its gaps keep what that row held.
template <typename T, bool transparent, bool flip>
void StretchSame(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h,
                 int sw, int sh) {
  constexpr Rows rows = transparent ? Rows::drawnEach : Rows::copiedWhenRepeated;
  ForEachStretchPixel<T, T, flip, rows>(src, dst, dx, dy, sx, sy, w, h, sw, sh,
                                        [](T value, T& target) {
                                          if (!transparent || !IsBlitKey(value)) target = value;
                                        });
}

// ---- 888 and RGBA onto each other ----

template <bool transparent, bool flip>
void BlitSwap(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h) {
  // The key is tested on the source value as read, before red and blue change places.
  ForEachBlitPixel<uint, uint, flip>(src, dst, dx, dy, sx, sy, w, h, [](uint value, uint& target) {
    if (!transparent || !IsBlitKey(value)) target = SwapRedAndBlue(value);
  });
}

template <bool transparent, bool flip>
void StretchSwap(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h,
                 int sw, int sh) {
  constexpr Rows rows = transparent ? Rows::drawnEach : Rows::copiedWhenRepeated;
  ForEachStretchPixel<uint, uint, flip, rows>(
      src, dst, dx, dy, sx, sy, w, h, sw, sh, [](uint value, uint& target) {
        if (!transparent || !IsBlitKey(value)) target = SwapRedAndBlue(value);
      });
}

// ---- 8-bit sources through a table of 256 target values ----

// An 8-bit target keeps the index itself; the others store the entry's colour.
template <typename C>
typename C::Pixel PaletteValue(const ColorAlpha* palette, int index) {
  // For an 8-bit target neither palette is consulted, so the index keeps its number even if the
  // two bitmaps' palettes differ. For the other targets a source without a palette gives colour 0
  // for each index.
  if constexpr (std::is_same_v<C, Codec8>)
    return byte(index);
  else
    return C::Write(palette ? palette[index] : ColorAlpha{0});
}

// One target value for each possible source byte, built once per call so that a pixel costs a
// single lookup.
template <typename C>
struct TargetValues {
  typename C::Pixel of[256];
};

template <typename C>
TargetValues<C> PaletteValues(const Bitmap* src) {
  TargetValues<C> values;
  for (int i = 0; i < 256; i++) values.of[i] = PaletteValue<C>(src->palette, i);
  return values;
}

// Shaded stretches onto 32-bit targets make every pixel opaque.
template <typename C>
TargetValues<C> ShadedValues(const Bitmap* src, bool opaque) {
  TargetValues<C> values;
  for (int i = 0; i < 256; i++) {
    // The index is first reduced to a shade number, and the shade table then names the palette
    // entry to use. With a shadeShift of 4, indices 32 to 47 all take the entry in
    // paletteShades[2]. For an 8-bit target that entry's number is stored, not its colour.
    values.of[i] = PaletteValue<C>(src->palette, src->paletteShades[i >> src->shadeShift]);
    if constexpr (sizeof(typename C::Pixel) == 4)
      if (opaque) values.of[i] |= opaqueAlpha;
  }
  return values;
}

// Keeps a reference to the table, so the table must outlive the walk; the callers hold it in a
// local variable. Transparency is decided by the source index and not by the looked-up value, so a
// non-zero index whose colour is 0 is still written.
template <typename C, bool skipZero>
struct ThroughValues {
  const TargetValues<C>& values;
  void operator()(byte index, typename C::Pixel& target) const {
    if (!skipZero || index) target = values.of[index];
  }
};

// Filling the table costs 256 conversions however small the rectangle is.
template <typename C, bool transparent, bool flip>
void BlitPalette(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h) {
  const TargetValues<C> values = PaletteValues<C>(src);
  ForEachBlitPixel<byte, typename C::Pixel, flip>(src, dst, dx, dy, sx, sy, w, h,
                                                  ThroughValues<C, transparent>{values});
}

template <typename C, bool transparent, bool flip>
void StretchPalette(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h,
                    int sw, int sh) {
  const TargetValues<C> values = PaletteValues<C>(src);
  constexpr Rows rows = transparent ? Rows::drawnEach : Rows::copiedWhenRepeated;
  ForEachStretchPixel<byte, typename C::Pixel, flip, rows>(
      src, dst, dx, dy, sx, sy, w, h, sw, sh, ThroughValues<C, transparent>{values});
}

// Index 0 is left out in every shaded copy, which is why there is no transparent parameter. Unlike
// the stretch, this keeps the alpha that the conversion gave.
template <typename C, bool flip>
void BlitShaded(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h) {
  const TargetValues<C> values = ShadedValues<C>(src, false);
  ForEachBlitPixel<byte, typename C::Pixel, flip>(src, dst, dx, dy, sx, sy, w, h,
                                                  ThroughValues<C, true>{values});
}

// Uses the default of drawing each row, since index 0 leaves gaps that a copied row would fill
// with the wrong pixels.
template <typename C, bool flip>
void StretchShaded(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h,
                   int sw, int sh) {
  const TargetValues<C> values = ShadedValues<C>(src, true);
  ForEachStretchPixel<byte, typename C::Pixel, flip>(src, dst, dx, dy, sx, sy, w, h, sw, sh,
                                                     ThroughValues<C, true>{values});
}

// ---- Filtering ----

// The four bytes of a colour, low byte first, as the filters weigh them.
struct Channels {
  // v[3] is the alpha, which blended filtering uses as its weight.
  float v[4];

  static Channels Of(ColorAlpha color) {
    return {{float(color.value & 0xFF), float(color.value >> 8 & 0xFF),
             float(color.value >> 16 & 0xFF), float(color.value >> 24)}};
  }
  ColorAlpha Truncated() const {
    uint value = 0;
    // Clamping comes first because a float outside the target range has no defined conversion, and
    // a value above 255 would spill into the next channel. The fraction is cut off, so 191.25
    // becomes 191.
    for (int k = 0; k < 4; k++) value |= uint(std::clamp(v[k], 0.0f, 255.0f)) << (8 * k);
    return {value};
  }
  void Add(const Channels& other, float weight) {
    for (int k = 0; k < 4; k++) v[k] += other.v[k] * weight;
  }
};

// Codec8 alone needs something from the bitmap: its palette, together with the lookup table passed
// in. The other codecs are made without either.
template <typename C>
C CodecOf(const Bitmap*, const byte*) {
  return C{};
}
template <>
Codec8 CodecOf<Codec8>(const Bitmap* bitmap, const byte* rgbLookup) {
  return Codec8{bitmap->palette, rgbLookup};
}

// Where the box filter starts its 2 x 2 window: the filter routines at the
// target pixel's own position, blended filtering one pixel further on.
enum class BoxStart { atPixel, pastPixel };

// With 10 source and 4 target pixels the step is 2.5: index 1 starts at 2 for atPixel and at 5 for
// pastPixel. Index 3 with pastPixel would give 10, one past the end, so it is held at 9.
int BoxFirst(int index, int sourceSize, int targetSize, BoxStart start) {
  const int step = start == BoxStart::pastPixel ? index + 1 : index;
  return std::min(int(step * (float(sourceSize) / targetSize)), sourceSize - 1);
}

// The two neighbouring source positions for one target position along one axis, and how far the
// target lies towards the second.
struct BilinearAxis {
  int first;
  int second;
  float fraction;

  static BilinearAxis At(int index, int sourceSize, int targetSize) {
    // The 64-bit product keeps large bitmaps from overflowing. With 4 source and 8 target pixels,
    // index 3 gives first 1, second 2 and fraction 0.5; index 7 gives first 3, and second is held
    // at 3, so the last pixel is blended with itself.
    const int first = int(int64(index) * sourceSize / targetSize);
    return {first, std::min(first + 1, sourceSize - 1),
            index * (float(sourceSize) / targetSize) - first};
  }
};

// Filters the source rectangle onto the target one and hands each result to
// emit(channels, target pixel). Transparent sources (keyed by a zero value):
// bilinear samples that are transparent take the target pixel's colour, box
// samples are left out of the sums but still counted; a pixel whose samples
// are all transparent is left alone.
template <typename SC, typename TC, bool transparent, bool flip, typename Emit>
void FilterPixels(const SC& source, const TC& target, const Bitmap* src, Bitmap* dst, int dx,
                  int dy, int sx, int sy, int w, int h, int sw, int sh, BoxStart boxStart,
                  Emit emit) {
  using S = typename SC::Pixel;
  using D = typename TC::Pixel;
  // Bilinear needs both directions to grow. If either one shrinks or stays the same, the box
  // average is used for both.
  const bool bilinear = sw < w && sh < h;
  for (int j = 0; j < h; j++) {
    D* out = PixelRow<D>(dst, dy + j) + dx;
    const BilinearAxis row = BilinearAxis::At(j, sh, h);
    const int boxTop = BoxFirst(j, sh, h, boxStart);
    // At the last source row the window is cut to one row, and likewise at the last column, so a
    // box holds 4, 2 or 1 samples.
    const int boxBottom = std::min(boxTop + 1, sh - 1);
    for (int i = 0; i < w; i++) {
      // Only the target position is mirrored; the samples are still taken by the unmirrored i.
      D& pixel = out[flip ? w - 1 - i : i];
      Channels result{};
      if (bilinear) {
        const BilinearAxis column = BilinearAxis::At(i, sw, w);
        const S samples[4] = {PixelRow<S>(src, sy + row.first)[sx + column.first],
                              PixelRow<S>(src, sy + row.first)[sx + column.second],
                              PixelRow<S>(src, sy + row.second)[sx + column.first],
                              PixelRow<S>(src, sy + row.second)[sx + column.second]};
        // In the order of the samples above, adding up to 1. A column fraction of 0.5 and a row
        // fraction of 0.25 give 0.375, 0.375, 0.125 and 0.125.
        const float weights[4] = {(1 - column.fraction) * (1 - row.fraction),
                                  column.fraction * (1 - row.fraction),
                                  (1 - column.fraction) * row.fraction,
                                  column.fraction * row.fraction};
        int keyed = 0;
        for (int k = 0; k < 4; k++) {
          // The whole value must be 0 here, even for four-byte pixels. A pixel with alpha 0 but
          // some colour counts as a sample, although the plain blits would skip it.
          const bool isKey = transparent && samples[k] == 0;
          keyed += isKey;
          result.Add(Channels::Of(isKey ? target.Read(pixel) : source.Read(samples[k])),
                     weights[k]);
        }
        // Without this the pixel would be rebuilt from its own colour and could change through
        // rounding or conversion.
        if (keyed == 4) continue;
      } else {
        const int boxLeft = BoxFirst(i, sw, w, boxStart);
        const int boxRight = std::min(boxLeft + 1, sw - 1);
        int counted = 0;
        int kept = 0;
        for (int y = boxTop; y <= boxBottom; y++) {
          for (int x = boxLeft; x <= boxRight; x++) {
            const S sample = PixelRow<S>(src, sy + y)[sx + x];
            counted++;
            if (transparent && sample == 0) continue;
            kept++;
            result.Add(Channels::Of(source.Read(sample)), 1);
          }
        }
        if (kept == 0) continue;
        // Dividing by all samples, not just the kept ones, fades the result at transparent edges:
        // three samples of 255 and one key give 765 / 4 = 191.25.
        for (float& channel : result.v) channel /= float(counted);
      }
      emit(result, pixel);
    }
  }
}

// The unblended filter: each result is cut to bytes and replaces the target pixel, its alpha
// included.
template <typename SC, typename TC, bool transparent, bool flip>
void FilterRoutine(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h,
                   int sw, int sh) {
  const SC source = CodecOf<SC>(src, nullptr);
  const TC target = CodecOf<TC>(dst, nullptr);
  FilterPixels<SC, TC, transparent, flip>(
      source, target, src, dst, dx, dy, sx, sy, w, h, sw, sh, BoxStart::atPixel,
      [&target](const Channels& value, typename TC::Pixel& pixel) {
        pixel = target.Write(value.Truncated());
      });
}

// 32-bit filters weigh the four bytes as they are, alpha included.
template <bool transparent, bool flip>
constexpr StretchRoutine Filter32 = FilterRoutine<Codec888, Codec888, transparent, flip>;
// Reads the source as 888 and writes the target as RGBA, so the filter itself needs no step for
// exchanging channels.
template <bool transparent, bool flip>
constexpr StretchRoutine FilterSwap = FilterRoutine<Codec888, CodecRGBA, transparent, flip>;

// ---- Blending ----

byte Clamped(uint value) { return byte(std::min(value, 255u)); }

// k counts from the low byte, as in Channels, so 3 would be the alpha.
uint ChannelAt(ColorAlpha color, int k) { return color.value >> (8 * k) & 0xFF; }

// Every channel is held at 255 before it is shifted, so an excess cannot reach the neighbouring
// byte.
ColorAlpha FromChannels(const uint (&c)[3], uint alpha) {
  return {Clamped(c[0]) | uint(Clamped(c[1])) << 8 | uint(Clamped(c[2])) << 16 |
          uint(Clamped(alpha)) << 24};
}

// A glyph mask's coverage m times the foreground's alpha: a from 0 to 65025.
struct MaskMix {
  // 65025 is 255 * 255, full coverage with an opaque foreground. Mask 128 with alpha 255 gives
  // 32640; paint 200 over target 100 then becomes 9766500 / 65025 = 150.
  uint a;
  ColorAlpha paint;

  ColorAlpha Over(ColorAlpha target, AlphaWriteMode mode) const {
    uint c[3];
    for (int k = 0; k < 3; k++)
      c[k] = (a * ChannelAt(paint, k) + ChannelAt(target, k) * (65025 - a)) / 65025;
    // The target's alpha stays unless the mode asks for one of the two changes below. For a =
    // 32640 over a target alpha of 0, both blend and write give 128.
    uint alpha = target.a();
    if (mode == AlphaWriteMode::blend) alpha = (a * 255 + (65025 - a) * target.a()) / 65025;
    if (mode == AlphaWriteMode::write) alpha = a / 255;
    return FromChannels(c, alpha);
  }
};

// A source pixel over the target by its own alpha, a from 0 to 255.
struct SourceMix {
  ColorAlpha paint;

  ColorAlpha Over(ColorAlpha target, AlphaWriteMode mode) const {
    const uint a = paint.a();
    // The paint's colour is multiplied by its alpha here, so it must not have been multiplied
    // before. Each part is cut off separately, which can lose a level: 100 over 100 with a = 128
    // gives 50 + 49 = 99.
    uint c[3];
    for (int k = 0; k < 3; k++)
      c[k] = (ChannelAt(paint, k) * a) / 255 + (ChannelAt(target, k) * (255 - a)) / 255;
    uint alpha = target.a();
    if (mode == AlphaWriteMode::blend) alpha = a + ((255 - a) * target.a()) / 255;
    if (mode == AlphaWriteMode::write) alpha = a;
    return FromChannels(c, alpha);
  }
};

// Filtered channels over the target by their interpolated alpha.
struct FloatMix {
  // Refers to the caller's channels, so the mix must be used while they still exist, as MixInto
  // does within one call.
  const Channels& paint;

  ColorAlpha Over(ColorAlpha target, AlphaWriteMode mode) const {
    const float a = paint.v[3];
    // Works on the unrounded channels. Rounding can push a sum slightly below 0, and a negative
    // float has no defined conversion to an unsigned number, hence the lower bound; FromChannels
    // applies the upper one.
    uint c[3];
    for (int k = 0; k < 3; k++)
      c[k] = uint(std::max(0.0f, ChannelAt(target, k) * (255 - a) / 255 + paint.v[k] * a / 255));
    uint alpha = target.a();
    if (mode == AlphaWriteMode::blend) alpha = uint(std::max(0.0f, a + target.a() * (255 - a) / 255));
    if (mode == AlphaWriteMode::write) alpha = uint(a);
    return FromChannels(c, alpha);
  }
};

// Reads the target pixel, mixes and writes it back in its own format, so a target with few bits
// per channel rounds at every blend.
template <typename C, typename Mix>
inline void MixInto(const C& codec, typename C::Pixel& pixel, const Mix& mix,
                    AlphaWriteMode mode) {
  pixel = codec.Write(mix.Over(codec.Read(pixel), mode));
}

// 16-bit targets of a plain blended blit mix the source into the target's
// own channel range: the target channel counts (255 - a) / max of its bits.
// The round trip through that range loses a level of dark channels, so a
// source pixel without alpha leaves the target as it is.
template <int redShift, int greenBits>
uint16 MixInto16(uint16 pixel, ColorAlpha paint) {
  const uint a = paint.a();
  // Red level 1 shows the loss: 1 * 255 / 31 = 8, and 8 * 31 / 255 = 0, so drawing an invisible
  // pixel would darken the target.
  if (a == 0) return pixel;
  const uint greenMax = (1u << greenBits) - 1;
  const uint red5 = pixel >> redShift & 0x1F;
  const uint green = pixel >> 5 & greenMax;
  const uint blue5 = pixel & 0x1F;
  // Target red 31 under black paint with a = 128 gives 0 + 31 * 127 / 31 = 127, which is stored as
  // 127 * 31 / 255 = 15.
  const uint red = std::min(255u, (paint.color().r() * a) / 255 + (red5 * (255 - a)) / 31);
  const uint greenMixed =
      std::min(255u, (paint.color().g() * a) / 255 + (green * (255 - a)) / greenMax);
  const uint blue = std::min(255u, (paint.color().b() * a) / 255 + (blue5 * (255 - a)) / 31);
  return uint16(((red * 31) / 255) << redShift | ((greenMixed * greenMax) / 255) << 5 |
                (blue * 31) / 255);
}

// The alpha mode has no effect on 565 and 555 targets, whose pixels are mixed without it. 444
// takes the general path with the others.
template <typename C>
inline void MixSourceInto(const C& codec, typename C::Pixel& pixel, ColorAlpha paint,
                          AlphaWriteMode mode) {
  if constexpr (std::is_same_v<C, Codec565>)
    pixel = MixInto16<11, 6>(pixel, paint);
  else if constexpr (std::is_same_v<C, Codec555>)
    pixel = MixInto16<10, 5>(pixel, paint);
  else
    MixInto(codec, pixel, SourceMix{paint}, mode);
}

// Calls use(codec) with the codec of the bitmap's format; formats that store
// no colour (4-bit, Alpha, Text) call nothing.
template <typename Use>
void WithCodec(const Bitmap* bitmap, const byte* rgbLookup, Use use) {
  // The switch runs once per call, and use is compiled separately for each codec, so no format
  // test is left inside the pixel loops. Nesting two calls for source and target makes 36
  // combinations.
  switch (bitmap->pixelFormat) {
    case pixelFormat8:
      use(Codec8{bitmap->palette, rgbLookup});
      break;
    case pixelFormat444:
      use(Codec444{});
      break;
    case pixelFormat555:
      use(Codec555{});
      break;
    case pixelFormat565:
      use(Codec565{});
      break;
    case pixelFormat888:
      use(Codec888{});
      break;
    case pixelFormatRGBA:
      use(CodecRGBA{});
      break;
    default:
      break;
  }
}

// The source supplies only coverage, one byte per pixel; the colour comes from the foreground for
// the whole rectangle.
void BlendMask(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h,
               const BlendInputs& inputs) {
  const uint foregroundAlpha = inputs.foreground.a();
  // In write mode a pixel without coverage must still be visited, because its alpha has to become
  // 0.
  const bool coverageOnly = inputs.alphaWrite != AlphaWriteMode::write;
  WithCodec(dst, inputs.rgbLookup, [&](auto target) {
    using D = typename decltype(target)::Pixel;
    for (int j = 0; j < h; j++) {
      // The product of row and stride is taken at pointer width, so a large bitmap does not
      // overflow an int.
      const byte* mask = src->picture + ptrdiff_t(sy + j) * src->stride + sx;
      D* out = PixelRow<D>(dst, dy + j) + dx;
      for (int i = 0; i < w; i++) {
        const uint a = mask[i] * foregroundAlpha;
        // Without coverage the target keeps its colour; only writing alpha changes it.
        if (a == 0 && coverageOnly) continue;
        MixInto(target, out[i], MaskMix{a, inputs.foreground}, inputs.alphaWrite);
      }
    }
  });
}

}  // namespace

// A mask has no codec and would draw nothing below, so it is handled first. For other sources no
// key value is tested; the pixel's own alpha decides what shows.
void BlendBlit(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h,
               const BlendInputs& inputs) {
  if (src->pixelFormat == pixelFormatAlpha) {
    BlendMask(src, dst, dx, dy, sx, sy, w, h, inputs);
    return;
  }
  // The source codec gets no lookup table, as it is only read from; the target codec needs one for
  // writing 8-bit pixels.
  WithCodec(src, nullptr, [&](auto source) {
    WithCodec(dst, inputs.rgbLookup, [&](auto target) {
      using S = typename decltype(source)::Pixel;
      using D = typename decltype(target)::Pixel;
      ForEachBlitPixel<S, D, false>(src, dst, dx, dy, sx, sy, w, h, [&](S value, D& pixel) {
        MixSourceInto(target, pixel, source.Read(value), inputs.alphaWrite);
      });
    });
  });
}

// There is no path for masks here: an Alpha source matches no codec and the target stays as it
// was.
void BlendStretch(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h,
                  int sw, int sh, const BlendInputs& inputs) {
  WithCodec(src, nullptr, [&](auto source) {
    WithCodec(dst, inputs.rgbLookup, [&](auto target) {
      using S = typename decltype(source)::Pixel;
      using D = typename decltype(target)::Pixel;
      ForEachStretchPixel<S, D, false>(src, dst, dx, dy, sx, sy, w, h, sw, sh,
                                       [&](S value, D& pixel) {
                                         // Uses the general mix for every target, so a 565 or 555
                                         // pixel can come out slightly different from the same
                                         // blend done by BlendBlit. Each row is drawn, since the
                                         // result depends on what the target held.
                                         MixInto(target, pixel, SourceMix{source.Read(value)},
                                                 inputs.alphaWrite);
                                       });
    });
  });
}

// Filters without a key, as transparency comes from the interpolated alpha. When the box average
// is used, its window starts one target step later than in the unblended filters.
void BlendFilter(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h,
                 int sw, int sh, const BlendInputs& inputs) {
  WithCodec(src, nullptr, [&](auto source) {
    WithCodec(dst, inputs.rgbLookup, [&](auto target) {
      using SC = decltype(source);
      using TC = decltype(target);
      FilterPixels<SC, TC, false, false>(
          source, target, src, dst, dx, dy, sx, sy, w, h, sw, sh, BoxStart::pastPixel,
          [&](const Channels& value, typename TC::Pixel& pixel) {
            // The channels go into the mix as floats, so they are cut to bytes only once, after
            // blending.
            MixInto(target, pixel, FloatMix{value}, inputs.alphaWrite);
          });
    });
  });
}

// ---- The tables ----

namespace {

// The first index is transparent and the second is flip, in this and the following row templates.
// Only the pixel's size matters for a same-format copy, so 444, 555 and 565 share one instance.
template <typename T>
struct SameRow {
  static constexpr BlitRoutine blit[2][2] = {{BlitSame<T, false, false>, BlitSame<T, false, true>},
                                             {BlitSame<T, true, false>, BlitSame<T, true, true>}};
  static constexpr StretchRoutine stretch[2][2] = {
      {StretchSame<T, false, false>, StretchSame<T, false, true>},
      {StretchSame<T, true, false>, StretchSame<T, true, true>}};
};

// C is the target's format; the source is always 8-bit. The shaded members have just the flip
// index, because index 0 is skipped in all of them.
template <typename C>
struct PaletteRow {
  static constexpr BlitRoutine blit[2][2] = {
      {BlitPalette<C, false, false>, BlitPalette<C, false, true>},
      {BlitPalette<C, true, false>, BlitPalette<C, true, true>}};
  static constexpr StretchRoutine stretch[2][2] = {
      {StretchPalette<C, false, false>, StretchPalette<C, false, true>},
      {StretchPalette<C, true, false>, StretchPalette<C, true, true>}};
  static constexpr BlitRoutine blitShaded[2] = {BlitShaded<C, false>, BlitShaded<C, true>};
  static constexpr StretchRoutine stretchShaded[2] = {StretchShaded<C, false>,
                                                      StretchShaded<C, true>};
};

// Source and target share one codec here; the exchange between 888 and RGBA has its own table.
template <typename C>
struct FilterRow {
  static constexpr StretchRoutine filter[2][2] = {
      {FilterRoutine<C, C, false, false>, FilterRoutine<C, C, false, true>},
      {FilterRoutine<C, C, true, false>, FilterRoutine<C, C, true, true>}};
};

// Spells out the four entries because an array cannot be initialised from another array.
#define OVRIN_TABLE_ROW(row, member)                                        \
  {                                                                         \
    {row::member[0][0], row::member[0][1]}, { row::member[1][0], row::member[1][1] } \
  }
#define OVRIN_SHADED_ROW(row, member) \
  { row::member[0], row::member[1] }

using Same1 = SameRow<byte>;
using Same2 = SameRow<uint16>;
using Same4 = SameRow<uint>;
using To8 = PaletteRow<Codec8>;
using To444 = PaletteRow<Codec444>;
using To555 = PaletteRow<Codec555>;
using To565 = PaletteRow<Codec565>;
using To888 = PaletteRow<Codec888>;
using ToRGBA = PaletteRow<CodecRGBA>;

}  // namespace

// Rows in PixelFormat order: 4, 8, 444, 555, 565, 888, Alpha, Text, RGBA.
const BlitRoutine blitTable[pixelFormatCount][2][2] = {
    OVRIN_TABLE_ROW(Same1, blit), OVRIN_TABLE_ROW(Same1, blit), OVRIN_TABLE_ROW(Same2, blit),
    OVRIN_TABLE_ROW(Same2, blit), OVRIN_TABLE_ROW(Same2, blit), OVRIN_TABLE_ROW(Same4, blit),
    OVRIN_TABLE_ROW(Same2, blit), OVRIN_TABLE_ROW(Same2, blit), OVRIN_TABLE_ROW(Same4, blit),
};

// In the same format order as blitTable, so one index serves both.
const StretchRoutine stretchTable[pixelFormatCount][2][2] = {
    OVRIN_TABLE_ROW(Same1, stretch), OVRIN_TABLE_ROW(Same1, stretch),
    OVRIN_TABLE_ROW(Same2, stretch), OVRIN_TABLE_ROW(Same2, stretch),
    OVRIN_TABLE_ROW(Same2, stretch), OVRIN_TABLE_ROW(Same4, stretch),
    OVRIN_TABLE_ROW(Same2, stretch), OVRIN_TABLE_ROW(Same2, stretch),
    OVRIN_TABLE_ROW(Same4, stretch),
};

// Formats with empty braces hold null pointers, so a caller must not call through the rows for 4,
// Alpha and Text. 888 and RGBA share the same routines, since the filter treats all four bytes
// alike and does not care which one is red.
const StretchRoutine filterTable[pixelFormatCount][2][2] = {
    {},
    OVRIN_TABLE_ROW(FilterRow<Codec8>, filter),
    OVRIN_TABLE_ROW(FilterRow<Codec444>, filter),
    OVRIN_TABLE_ROW(FilterRow<Codec555>, filter),
    OVRIN_TABLE_ROW(FilterRow<Codec565>, filter),
    {{Filter32<false, false>, Filter32<false, true>}, {Filter32<true, false>, Filter32<true, true>}},
    {},
    {},
    {{Filter32<false, false>, Filter32<false, true>}, {Filter32<true, false>, Filter32<true, true>}},
};

// The row is the target's format. Rows 4, Alpha and Text are null.
const BlitRoutine blitPaletteTable[pixelFormatCount][2][2] = {
    {},
    OVRIN_TABLE_ROW(To8, blit),
    OVRIN_TABLE_ROW(To444, blit),
    OVRIN_TABLE_ROW(To555, blit),
    OVRIN_TABLE_ROW(To565, blit),
    OVRIN_TABLE_ROW(To888, blit),
    {},
    {},
    OVRIN_TABLE_ROW(ToRGBA, blit),
};

// Has the same empty rows as blitPaletteTable, so a target format has either both routines or
// neither.
const StretchRoutine stretchPaletteTable[pixelFormatCount][2][2] = {
    {},
    OVRIN_TABLE_ROW(To8, stretch),
    OVRIN_TABLE_ROW(To444, stretch),
    OVRIN_TABLE_ROW(To555, stretch),
    OVRIN_TABLE_ROW(To565, stretch),
    OVRIN_TABLE_ROW(To888, stretch),
    {},
    {},
    OVRIN_TABLE_ROW(ToRGBA, stretch),
};

// Indexed by target format and flip only.
const BlitRoutine blitShadedTable[pixelFormatCount][2] = {
    {},
    OVRIN_SHADED_ROW(To8, blitShaded),
    OVRIN_SHADED_ROW(To444, blitShaded),
    OVRIN_SHADED_ROW(To555, blitShaded),
    OVRIN_SHADED_ROW(To565, blitShaded),
    OVRIN_SHADED_ROW(To888, blitShaded),
    {},
    {},
    OVRIN_SHADED_ROW(ToRGBA, blitShaded),
};

// Same layout as blitShadedTable, though on 32-bit targets these routines also set the alpha to
// opaque.
const StretchRoutine stretchShadedTable[pixelFormatCount][2] = {
    {},
    OVRIN_SHADED_ROW(To8, stretchShaded),
    OVRIN_SHADED_ROW(To444, stretchShaded),
    OVRIN_SHADED_ROW(To555, stretchShaded),
    OVRIN_SHADED_ROW(To565, stretchShaded),
    OVRIN_SHADED_ROW(To888, stretchShaded),
    {},
    {},
    OVRIN_SHADED_ROW(ToRGBA, stretchShaded),
};

#undef OVRIN_TABLE_ROW
#undef OVRIN_SHADED_ROW

// No format index is needed: exchanging red and blue undoes itself, so the same routines serve
// both directions.
const BlitRoutine blitSwapTable[2][2] = {{BlitSwap<false, false>, BlitSwap<false, true>},
                                         {BlitSwap<true, false>, BlitSwap<true, true>}};
const StretchRoutine stretchSwapTable[2][2] = {
    {StretchSwap<false, false>, StretchSwap<false, true>},
    {StretchSwap<true, false>, StretchSwap<true, true>}};
// Indexed like the two tables above, by transparency and then flip, but its key is a value of 0
// and not an alpha of 0.
const StretchRoutine filterSwapTable[2][2] = {{FilterSwap<false, false>, FilterSwap<false, true>},
                                              {FilterSwap<true, false>, FilterSwap<true, true>}};

}  // namespace ovrin::gfx::drivers

// Nothing to set up, as the tables are constants and the routines keep no state between calls.
void RegisterModule_LFBBlitters(ovrin::com::Module*) {}

void UnregisterModule_LFBBlitters(ovrin::com::Module*) {}
