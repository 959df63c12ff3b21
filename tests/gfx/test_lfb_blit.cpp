// The software driver's blits, stretches, filters and blends: clipping,
// mirroring, transparency, palette translation and shading, read back
// pixel by pixel, with guard pixels around every target.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "gfx/drivers/LFBConverters.h"
#include "tests/support/test_lfb_fixture.h"

using namespace ovrin;
using namespace ovrin::gfx;
using namespace ovrin::gfx::drivers;
using ovrin::test::colorFormats;
using ovrin::test::FormatCase;
using ovrin::test::TestBitmap;
using ovrin::test::TestSurface;

namespace {

using Row = std::vector<uint>;

// All four bytes are equal and nonzero, so the guard stays recognisable when a narrower format
// keeps just part of it.
constexpr uint guard = 0xA5A5A5A5;

// Gives the three drawing calls one argument order: target position, source position, target size
// and, for the scaling calls, source size. A negative width asks for mirroring while dx remains
// the left edge of the target.
class LFBBlitTest : public ovrin::test::LFBFixture {
 protected:
  void Blit(TestSurface& s, Bitmap* src, int dx, int dy, int sx, int sy, int w, int h) {
    displayDriver_Blit.OfClass(lfb, nullptr, s.get(), src, dx, dy, sx, sy, w, h);
  }
  void Stretch(TestSurface& s, Bitmap* src, int dx, int dy, int sx, int sy, int w, int h, int sw,
               int sh) {
    displayDriver_Stretch.OfClass(lfb, nullptr, s.get(), src, dx, dy, sx, sy, w, h, sw, sh);
  }
  void Filter(TestSurface& s, Bitmap* src, int dx, int dy, int sx, int sy, int w, int h, int sw,
              int sh) {
    displayDriver_Filter.OfClass(lfb, nullptr, s.get(), src, dx, dy, sx, sy, w, h, sw, sh);
  }
  // A one-row source whose pixels are the values given.
  static void FillRow(TestBitmap& b, const Row& values, int y = 0) {
    for (size_t x = 0; x < values.size(); x++) b.Set(int(x), y, values[x]);
  }
};

// A target whose drawable part is width x height at the top left of a
// bitmap with guard pixels after each row and one guard row below; the
// surface is clipped to the drawable part.
struct GuardedTarget {
  // The constructor's parameters share the names of the fields, and its initialisers read the
  // parameters, so bitmap can be built before width and height are set.
  TestBitmap bitmap;
  int width, height;

  GuardedTarget(com::Class* lfb, PixelFormat format, int width, int height, uint inside = 0)
      : bitmap(lfb, width, height + 1, format, width + 5), width(width), height(height) {
    // The guard goes over the whole buffer first and the drawable part is then overwritten. In the
    // other order the fill would wipe out the initial contents.
    bitmap.Fill(guard);
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) bitmap.Set(x, y, inside);
  }
  // Box edges are inclusive, hence the minus one.
  sys::Box Clip() const { return {0, 0, width - 1, height - 1}; }
  // Every guard pixel still holds the guard, at the format's own width.
  bool GuardsIntact() const {
    // The reference is read back from the bottom right corner, which gives the guard as this
    // format stores it. A stray write to the corner itself shows up as a mismatch with the other
    // guard pixels, and the nonzero test at the end rejects a buffer that is zero throughout.
    const uint expected = bitmap.At(bitmap.bitmap.stride - 1, height);
    for (int y = 0; y <= height; y++)
      for (int x = 0; x < bitmap.bitmap.stride; x++)
        if ((x >= width || y == height) && bitmap.At(x, y) != expected) return false;
    return expected != 0;
  }
};

// The target has one spare column on each side of the ten drawn. A mirrored blit must cover the
// same columns 1 to 10, so column x of one row equals column 11 - x of the other, and both spare
// columns stay zero.
TEST_F(LFBBlitTest, MirroredBlitsWriteTheSameColumnsReversed) {
  for (const FormatCase& f : colorFormats) {
    TestBitmap src(lfb, 10, 1, f.format);
    Row values;
    for (uint i = 1; i <= 10; i++) values.push_back(0x01000000 | i);
    FillRow(src, values);
    TestBitmap plain(lfb, 12, 1, f.format);
    TestBitmap mirrored(lfb, 12, 1, f.format);
    TestSurface plainSurface(lfb, plain.get());
    TestSurface mirroredSurface(lfb, mirrored.get());
    Blit(plainSurface, src.get(), 1, 0, 0, 0, 10, 1);
    Blit(mirroredSurface, src.get(), 1, 0, 0, 0, -10, 1);
    Row forward = plain.Row(0);
    Row backward = mirrored.Row(0);
    EXPECT_EQ(forward[0], 0u) << f.name;
    EXPECT_EQ(backward[11], 0u) << f.name;
    for (int x = 1; x <= 10; x++) EXPECT_EQ(forward[x], backward[11 - x]) << f.name << " " << x;
    EXPECT_EQ(forward[1], src.At(0, 0)) << f.name;
  }
}

TEST_F(LFBBlitTest, ClippingSkipsTheSourceColumnsTheBoxCutsOff) {
  struct Case {
    const char* what;
    int dx, w;
    Row expected;
  };
  // Source columns hold 1 to 10; the target is 8 wide.
  const Case cases[] = {
      {"left, unmirrored", -3, 10, {4, 5, 6, 7, 8, 9, 10, 0}},
      {"left, mirrored", -3, -10, {7, 6, 5, 4, 3, 2, 1, 0}},
      {"right, unmirrored", 5, 10, {0, 0, 0, 0, 0, 1, 2, 3}},
      {"right, mirrored", 5, -10, {0, 0, 0, 0, 0, 10, 9, 8}},
      {"both, unmirrored", -1, 10, {2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    TestBitmap src(lfb, 10, 1, pixelFormat8);
    FillRow(src, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    TestBitmap dst(lfb, 8, 1, pixelFormat8);
    TestSurface surface(lfb, dst.get());
    Blit(surface, src.get(), c.dx, 0, 0, 0, c.w, 1);
    EXPECT_EQ(dst.Row(0), c.expected) << c.what;
  }
  // Above and below: rows cut by the box are skipped in the source.
  TestBitmap tall(lfb, 1, 4, pixelFormat8);
  for (int y = 0; y < 4; y++) tall.Set(0, y, uint(y + 1));
  TestBitmap dst(lfb, 1, 2, pixelFormat8);
  TestSurface surface(lfb, dst.get());
  // The four source rows land on target rows -1 to 2, so the first and last are cut and the two
  // visible rows show source rows 1 and 2.
  Blit(surface, tall.get(), 0, -1, 0, 0, 1, 4);
  EXPECT_EQ(dst.At(0, 0), 2u);
  EXPECT_EQ(dst.At(0, 1), 3u);
}

// What counts as the key depends on the source format: the whole value for 8- and 16-bit pixels,
// the alpha byte for 32-bit ones. For palette sources the index is tested before translation, so
// the colour stored at entry 0 plays no part.
TEST_F(LFBBlitTest, TransparentSourcesKeepTheTargetWhereTheKeyIs) {
  struct Case {
    PixelFormat from, to;
    Row source;
    Row expected;  // over a target filled with 7
  };
  const Case cases[] = {
      {pixelFormat8, pixelFormat8, {0, 3}, {7, 3}},
      {pixelFormat565, pixelFormat565, {0, 0x1234}, {7, 0x1234}},
      // Four-byte pixels are keyed by alpha alone, whatever their colour.
      {pixelFormat888, pixelFormat888, {0x00FFFFFF, 0x01000000}, {7, 0x01000000}},
      {pixelFormatRGBA, pixelFormatRGBA, {0x00123456, 0xFF000000}, {7, 0xFF000000}},
      // An 8-bit source through its palette: index 0 leaves the target.
      {pixelFormat8, pixelFormat565, {0, 12}, {7, Codec565::Write(GetDefaultPalette()[12])}},
      {pixelFormat8, pixelFormat888, {0, 12}, {7, GetDefaultPalette()[12].value}},
  };
  for (const Case& c : cases) {
    TestBitmap src(lfb, 2, 1, c.from);
    FillRow(src, c.source);
    src->transparent = true;
    TestBitmap dst(lfb, 2, 1, c.to);
    dst.Fill(7);
    TestSurface surface(lfb, dst.get());
    Blit(surface, src.get(), 0, 0, 0, 0, 2, 1);
    EXPECT_EQ(dst.Row(0), c.expected) << c.from << " -> " << c.to << " blit";
    // The blit has already drawn here, so the background must be restored or the stretch would be
    // checked against leftovers.
    dst.Fill(7);
    // Equal source and target sizes make the stretch copy one to one, which lets it share the
    // blit's expected row.
    Stretch(surface, src.get(), 0, 0, 0, 0, 2, 1, 2, 1);
    EXPECT_EQ(dst.Row(0), c.expected) << c.from << " -> " << c.to << " stretch";
  }
}

TEST_F(LFBBlitTest, StretchingTwoPixelsOntoFiveGivesRunsOfTwoAndThree) {
  for (const FormatCase& f : colorFormats) {
    TestBitmap src(lfb, 2, 2, f.format);
    FillRow(src, {0x01000001, 0x01000002}, 0);
    FillRow(src, {0x01000003, 0x01000004}, 1);
    TestBitmap dst(lfb, 5, 5, f.format);
    TestSurface surface(lfb, dst.get());
    Stretch(surface, src.get(), 0, 0, 0, 0, 5, 5, 2, 2);
    const uint a = src.At(0, 0), b = src.At(1, 0), c = src.At(0, 1), d = src.At(1, 1);
    // Truncating x * 2 / 5 would give runs of three and two. The expected split agrees with
    // sampling at pixel centres: (x + 0.5) * 2 / 5 is 0.2, 0.6, 1.0, 1.4 and 1.8, so the second
    // source pixel starts at x = 2. Rows divide in the same way.
    EXPECT_EQ(dst.Row(0), (Row{a, a, b, b, b})) << f.name;
    EXPECT_EQ(dst.Row(1), (Row{a, a, b, b, b})) << f.name;
    for (int y = 2; y < 5; y++) EXPECT_EQ(dst.Row(y), (Row{c, c, d, d, d})) << f.name;
  }
  // Through the palette as well.
  TestBitmap src(lfb, 2, 1, pixelFormat8);
  FillRow(src, {9, 12});
  TestBitmap dst(lfb, 5, 1, pixelFormat565);
  TestSurface surface(lfb, dst.get());
  Stretch(surface, src.get(), 0, 0, 0, 0, 5, 1, 2, 1);
  const uint nine = Codec565::Write(GetDefaultPalette()[9]);
  const uint twelve = Codec565::Write(GetDefaultPalette()[12]);
  EXPECT_EQ(dst.Row(0), (Row{nine, nine, twelve, twelve, twelve}));
}

TEST_F(LFBBlitTest, StretchMirrorsWhenTheWidthsDisagreeInSign) {
  struct Case {
    int w, sw;
    Row expected;
  };
  // Halving eight columns picks the second of each pair: 2, 4, 6, 8. Mirrored, the pairs are taken
  // from the reversed source 8, 7, 6 and so on, which gives 7, 5, 3, 1 and not the plain result
  // backwards. The row is the same whichever of the two widths is negative.
  const Case cases[] = {
      {4, 8, {2, 4, 6, 8}},
      {4, -8, {7, 5, 3, 1}},
      {-4, 8, {7, 5, 3, 1}},
      {-4, -8, {0, 0, 0, 0}},  // both negative: no mirror, and an empty rectangle
      {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TestBitmap src(lfb, 8, 1, pixelFormat8);
    FillRow(src, {1, 2, 3, 4, 5, 6, 7, 8});
    TestBitmap dst(lfb, 4, 1, pixelFormat8);
    TestSurface surface(lfb, dst.get());
    Stretch(surface, src.get(), 0, 0, 0, 0, c.w, 1, c.sw, 1);
    EXPECT_EQ(dst.Row(0), c.expected) << c.w << " from " << c.sw;
  }
}

// A zero source size once divided by zero and looped forever.
TEST_F(LFBBlitTest, ZeroSizesDrawNothingAndReturn) {
  // Each entry is target width and height, then source width and height, with a zero in at least
  // one place.
  const int sizes[][4] = {{4, 1, 0, 1}, {4, 1, 2, 0}, {0, 1, 2, 1}, {4, 0, 2, 1}, {0, 0, 0, 0}};
  for (const auto& size : sizes) {
    TestBitmap src(lfb, 2, 1, pixelFormat888);
    src.Fill(0xFFFFFFFF);
    TestBitmap dst(lfb, 4, 1, pixelFormat888);
    TestSurface surface(lfb, dst.get());
    Stretch(surface, src.get(), 0, 0, 0, 0, size[0], size[1], size[2], size[3]);
    Filter(surface, src.get(), 0, 0, 0, 0, size[0], size[1], size[2], size[3]);
    // Turning on alpha blending sends the same sizes through the blending paths as well, which
    // must stop on zero too.
    src->alphaBlend = true;
    Stretch(surface, src.get(), 0, 0, 0, 0, size[0], size[1], size[2], size[3]);
    Filter(surface, src.get(), 0, 0, 0, 0, size[0], size[1], size[2], size[3]);
    EXPECT_EQ(dst.Row(0), (Row{0, 0, 0, 0})) << size[0] << "x" << size[1] << " from " << size[2]
                                             << "x" << size[3];
  }
}

TEST_F(LFBBlitTest, Only888AndRGBADrawOnEachOtherAcrossFormats) {
  struct Case {
    PixelFormat from, to;
    uint source, expected;
  };
  // Between the two 32-bit layouts red and blue change places and alpha is carried over, as
  // 0x80332211 to 0x80112233 shows. The last three pairs have no conversion, so the fresh target
  // stays zero.
  const Case cases[] = {
      {pixelFormat888, pixelFormatRGBA, 0xFF112233, 0xFF332211},
      {pixelFormatRGBA, pixelFormat888, 0x80332211, 0x80112233},
      {pixelFormat565, pixelFormat888, 0xFFFF, 0},
      {pixelFormat8, pixelFormatText, 5, 0},
      {pixelFormat888, pixelFormat565, 0xFFFFFFFF, 0},
  };
  for (const Case& c : cases) {
    TestBitmap src(lfb, 2, 2, c.from);
    src.Fill(c.source);
    TestBitmap dst(lfb, 2, 2, c.to);
    TestSurface surface(lfb, dst.get());
    // The three calls share out the 2 x 2 target: the blit takes the top left pixel, the stretch
    // the top right, the filter the bottom row. The source is one solid colour, so scaling cannot
    // alter the value and one expected number serves all four pixels.
    Blit(surface, src.get(), 0, 0, 0, 0, 1, 1);
    Stretch(surface, src.get(), 1, 0, 0, 0, 1, 1, 2, 2);
    Filter(surface, src.get(), 0, 1, 0, 0, 2, 1, 2, 2);
    for (int y = 0; y < 2; y++)
      EXPECT_EQ(dst.Row(y), (Row{c.expected, c.expected})) << c.from << " -> " << c.to;
  }
}

TEST_F(LFBBlitTest, ShadedSourcesDrawTheirShadeAndNeverIndexZero) {
  ColorAlpha palette[256];
  // The palette's alpha is 0x10, neither clear nor opaque, so the results show whether a path
  // passes it through, as the blit does, or replaces it with 0xFF, as the 32-bit stretch does.
  for (int i = 0; i < 256; i++) palette[i] = {0x10000000u | uint(i) * 0x010101};
  byte shades[128] = {};
  shades[0] = 3;  // indices 0 and 1 after the shift
  shades[1] = 40;
  shades[2] = 50;
  TestBitmap src(lfb, 3, 1, pixelFormat8);
  // The shift turns the indices 0, 2 and 5 into shade entries 0, 1 and 2. Index 0 is skipped
  // before the table is read, so the 3 in shades[0] must not appear, even though the source is not
  // marked transparent.
  FillRow(src, {0, 2, 5});
  src->palette = palette;
  // The bitmap borrows both arrays. They are declared before src and so outlive it.
  src->paletteShades = shades;
  src->shadeShift = 1;
  struct Case {
    PixelFormat to;
    bool stretch;
    Row expected;
  };
  const Case cases[] = {
      {pixelFormat8, false, {7, 40, 50}},
      {pixelFormat888, false, {7, palette[40].value, palette[50].value}},
      // Shaded stretches onto 32-bit targets are opaque.
      {pixelFormat888, true, {7, 0xFF282828, 0xFF323232}},
      {pixelFormatRGBA, true, {7, 0xFF282828, 0xFF323232}},
  };
  for (const Case& c : cases) {
    TestBitmap dst(lfb, 3, 1, c.to);
    dst.Fill(7);
    TestSurface surface(lfb, dst.get());
    if (c.stretch)
      Stretch(surface, src.get(), 0, 0, 0, 0, 3, 1, 3, 1);
    else
      Blit(surface, src.get(), 0, 0, 0, 0, 3, 1);
    EXPECT_EQ(dst.Row(0), c.expected) << c.to << (c.stretch ? " stretch" : " blit");
  }
}

TEST_F(LFBBlitTest, FiltersInterpolateWhenEnlargingAndAverageOtherwise) {
  TestBitmap src(lfb, 2, 1, pixelFormat888);
  FillRow(src, {0xFF000000, 0xFF0000C8});
  TestBitmap wide(lfb, 4, 2, pixelFormat888);
  TestSurface wideSurface(lfb, wide.get());
  Filter(wideSurface, src.get(), 0, 0, 0, 0, 4, 2, 2, 1);
  // Enlarging 2 to 4 steps by half a source pixel: positions 0, 0.5, 1 and 1.5. Halfway between 0
  // and 0xC8 is 0x64, and the last position has no right neighbour, so it repeats the edge pixel.
  EXPECT_EQ(wide.Row(0), (Row{0xFF000000, 0xFF000064, 0xFF0000C8, 0xFF0000C8}));
  EXPECT_EQ(wide.Row(1), wide.Row(0));

  TestBitmap four(lfb, 4, 1, pixelFormat565);
  // Reducing 4 to 2 averages pairs: 0x08 and 0x18 give 0x10, 0x28 and 0x38 give 0x30. Channels in
  // multiples of 8 survive the trip through 565 without rounding, so the comparison can be exact.
  FillRow(four, {Codec565::Write({0x080808}), Codec565::Write({0x181818}),
                 Codec565::Write({0x282828}), Codec565::Write({0x383838})});
  TestBitmap half(lfb, 2, 1, pixelFormat565);
  TestSurface halfSurface(lfb, half.get());
  Filter(halfSurface, four.get(), 0, 0, 0, 0, 2, 1, 4, 1);
  EXPECT_EQ(half.Row(0), (Row{Codec565::Write({0x101010}), Codec565::Write({0x303030})}));

  // Mirrored filters write the row from its right end.
  TestBitmap mirrored(lfb, 4, 2, pixelFormat888);
  TestSurface mirroredSurface(lfb, mirrored.get());
  Filter(mirroredSurface, src.get(), 0, 0, 0, 0, -4, 2, 2, 1);
  EXPECT_EQ(mirrored.Row(0), (Row{0xFF0000C8, 0xFF0000C8, 0xFF000064, 0xFF000000}));
}

TEST_F(LFBBlitTest, TransparentFiltersSkipOnlyWholeZeroPixels) {
  TestBitmap src(lfb, 2, 1, pixelFormat888);
  FillRow(src, {0, 0x00FFFFFF});
  src->transparent = true;
  TestBitmap dst(lfb, 2, 1, pixelFormat888);
  dst.Fill(0x11111111);
  TestSurface surface(lfb, dst.get());
  // Box filtering counts the key in the divisor but not in the sum.
  Filter(surface, src.get(), 0, 0, 0, 0, 2, 1, 2, 1);
  // At equal sizes the box for column 0 still takes in the neighbour on its right: (0 + 255) / 2
  // truncates to 0x7F. Column 1 has no such neighbour and keeps 0xFF. The second source pixel has
  // alpha 0 but a colour, so the filter treats it as a real pixel.
  EXPECT_EQ(dst.Row(0), (Row{0x007F7F7F, 0x00FFFFFF}));

  // A new bitmap is all zero, so each pixel is a key. With nothing but keys in the box, the target
  // is left as it was.
  TestBitmap keys(lfb, 2, 1, pixelFormat888);
  keys->transparent = true;
  dst.Fill(0x11111111);
  Filter(surface, keys.get(), 0, 0, 0, 0, 2, 1, 2, 1);
  EXPECT_EQ(dst.Row(0), (Row{0x11111111, 0x11111111}));
  // The same pixels blitted are both skipped: four-byte blits key on alpha.
  Blit(surface, src.get(), 0, 0, 0, 0, 2, 1);
  EXPECT_EQ(dst.Row(0), (Row{0x11111111, 0x11111111}));
}

// Glyph masks once addressed every target as 32-bit pixels, so text on
// 16- and 8-bit targets wrote past the end of each row.
TEST_F(LFBBlitTest, GlyphMasksBlendIntoEachFormatAtItsOwnPixelSize) {
  TestBitmap mask(lfb, 3, 2, pixelFormatAlpha);
  const byte coverage[2][3] = {{255, 128, 0}, {0, 255, 128}};
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) mask->picture[y * mask->stride + x] = coverage[y][x];
  mask->alphaBlend = true;
  const ColorAlpha gray128 = {0xFF808080};
  for (const FormatCase& f : colorFormats) {
    // Opaque black: what the 32-bit targets blend into keeps its alpha.
    const uint none = GetColorDepthShifts(f.format) == 2 ? 0xFF000000 : 0;
    GuardedTarget target(lfb, f.format, 3, 2, none);
    const sys::Box clip = target.Clip();
    TestSurface surface(lfb, target.bitmap.get(), 0, 0, &clip);
    surface.Foreground({0xFFFFFFFF});
    Blit(surface, mask.get(), 0, 0, 0, 0, 3, 2);
    EXPECT_TRUE(target.GuardsIntact()) << f.name;

    // Full coverage in an opaque colour is that colour exactly, half coverage
    // half of it, none leaves the target.
    TestBitmap reference(lfb, 3, 1, f.format);
    // The expected values come from PutPixel in the same format, which brings in that format's own
    // rounding or palette match. White at coverage 128 over black is 255 * 128 / 255 = 128 in each
    // channel, the grey 0x808080.
    TestSurface referenceSurface(lfb, reference.get());
    referenceSurface.Foreground({0xFFFFFFFF});
    displayDriver_PutPixel.OfClass(lfb, nullptr, referenceSurface.get(), 0, 0);
    referenceSurface.Foreground(gray128);
    displayDriver_PutPixel.OfClass(lfb, nullptr, referenceSurface.get(), 1, 0);
    const uint full = reference.At(0, 0);
    const uint half = reference.At(1, 0);
    EXPECT_EQ(target.bitmap.Row(0), (Row{full, half, none})) << f.name;
    EXPECT_EQ(target.bitmap.Row(1), (Row{none, full, half})) << f.name;
  }
}

TEST_F(LFBBlitTest, GlyphAlphaFollowsTheSurfacesAlphaWriteMode) {
  TestBitmap mask(lfb, 2, 1, pixelFormatAlpha);
  mask->picture[0] = 0;
  mask->picture[1] = 255;
  mask->alphaBlend = true;
  struct Case {
    AlphaWriteMode mode;
    Row expected;
  };
  // The two columns are coverage 0 and 255 over a target alpha of 0x40. blend leaves 0x40 where
  // nothing is covered, write stores the coverage result and so clears that alpha, and dontWrite
  // keeps 0x40 under both. The colour channels come out the same in all three modes.
  const Case cases[] = {
      {AlphaWriteMode::blend, {0x40102030, 0xFF0000FF}},
      {AlphaWriteMode::write, {0x00102030, 0xFF0000FF}},
      {AlphaWriteMode::dontWrite, {0x40102030, 0x400000FF}},
  };
  for (const Case& c : cases) {
    TestBitmap dst(lfb, 2, 1, pixelFormat888);
    dst.Fill(0x40102030);
    TestSurface surface(lfb, dst.get());
    surface.Foreground({0xFF0000FF});
    surface->alphaWrite = c.mode;
    Blit(surface, mask.get(), 0, 0, 0, 0, 2, 1);
    EXPECT_EQ(dst.Row(0), c.expected) << int(c.mode);
  }
}

TEST_F(LFBBlitTest, BlendedSourcesMixByTheirAlpha) {
  TestBitmap src(lfb, 2, 1, pixelFormat888);
  FillRow(src, {0x00FFFFFF, 0x80FF0000});
  src->alphaBlend = true;
  struct Case {
    PixelFormat to;
    AlphaWriteMode mode;
    uint target;
    Row expected;
  };
  // For 0x80FF0000 over 0x40102030, red is (255 * 128 + 16 * 127) / 255 = 135, or 0x87, and
  // blended alpha is 128 + 64 * 127 / 255 = 159, or 0x9F, both truncated. The 16-bit results agree
  // with mixing in 5-bit units: 31 * 128 / 255 gives 15 over black, and over a red of 1, (31 * 128
  // + 127) / 255 gives 16.
  const Case cases[] = {
      // Alpha 0 keeps the colour; writing alpha makes the target transparent.
      {pixelFormat888, AlphaWriteMode::blend, 0x40102030, {0x40102030, 0x9F870F17}},
      {pixelFormat888, AlphaWriteMode::write, 0x40102030, {0x00102030, 0x80870F17}},
      {pixelFormat565, AlphaWriteMode::blend, 0, {0, 15u << 11}},
      // A transparent pixel once darkened a dark target by the round trip.
      {pixelFormat565, AlphaWriteMode::blend, 0x0841, {0x0841, 16u << 11}},
      {pixelFormat555, AlphaWriteMode::blend, 0, {0, 15u << 10}},
      {pixelFormatRGBA, AlphaWriteMode::blend, 0xFF000000, {0xFF000000, 0xFF000080}},
  };
  for (const Case& c : cases) {
    GuardedTarget target(lfb, c.to, 2, 1, c.target);
    const sys::Box clip = target.Clip();
    TestSurface surface(lfb, target.bitmap.get(), 0, 0, &clip);
    surface->alphaWrite = c.mode;
    Blit(surface, src.get(), 0, 0, 0, 0, 2, 1);
    EXPECT_EQ(target.bitmap.Row(0), c.expected) << c.to << " mode " << int(c.mode);
    EXPECT_TRUE(target.GuardsIntact()) << c.to;
  }
  // With blending off the pixels are copied as they are.
  TestBitmap dst(lfb, 2, 1, pixelFormat888);
  TestSurface surface(lfb, dst.get());
  // The surface's blend switch overrides the bitmap's alphaBlend flag, so even the pixel with
  // alpha 0 is written.
  surface->blend = false;
  Blit(surface, src.get(), 0, 0, 0, 0, 2, 1);
  EXPECT_EQ(dst.Row(0), (Row{0x00FFFFFF, 0x80FF0000}));
}

// Blended stretches and filters also once took every target for 32 bits.
TEST_F(LFBBlitTest, BlendedStretchesAndFiltersStayInsideNarrowTargets) {
  TestBitmap src(lfb, 2, 2, pixelFormat888);
  src.Fill(0xFFFF0000);
  src->alphaBlend = true;
  for (const FormatCase& f : colorFormats) {
    for (bool filtered : {false, true}) {
      // The 6 x 5 result is larger than the 4 x 3 target, so clipping has to cut columns on the
      // right and rows below, where the guards lie.
      GuardedTarget target(lfb, f.format, 4, 3);
      const sys::Box clip = target.Clip();
      TestSurface surface(lfb, target.bitmap.get(), 0, 0, &clip);
      if (filtered)
        Filter(surface, src.get(), 0, 0, 0, 0, 6, 5, 2, 2);
      else
        Stretch(surface, src.get(), 0, 0, 0, 0, 6, 5, 2, 2);
      EXPECT_TRUE(target.GuardsIntact()) << f.name << (filtered ? " filter" : " stretch");
      // A solid opaque source must give that same red in each pixel, stretched or filtered.
      // PutPixel supplies the value as the format stores it.
      TestBitmap red(lfb, 1, 1, f.format);
      TestSurface redSurface(lfb, red.get());
      redSurface.Foreground({0xFFFF0000});
      displayDriver_PutPixel.OfClass(lfb, nullptr, redSurface.get(), 0, 0);
      for (int y = 0; y < 3; y++)
        EXPECT_EQ(target.bitmap.Row(y), Row(4, red.At(0, 0))) << f.name << " row " << y;
    }
  }
}

// Requests aimed far outside the target, with huge or negative sizes, write
// nothing outside it.
TEST_F(LFBBlitTest, BadRequestsWriteNothingOutsideTheTarget) {
  const int M = INT_MAX, m = INT_MIN;
  // The extremes are chosen to overflow simple sums. M + 10 passes INT_MAX, m + M is -1 and ends
  // just left of the target, and m cannot be negated in an int. The request at -100000 with width
  // 100010 does reach the target, but from deep inside the scaled source.
  const std::vector<std::vector<int>> requests = {
      // dx, dy, sx, sy, w, h, sw, sh
      {m, 0, 0, 0, M, 5, 4, 4},       {0, 0, m, m, M, M, M, M},   {M, M, 0, 0, 10, 10, 2, 2},
      {-100000, 0, 0, 0, 100010, 3, 2, 2}, {0, 0, 0, 0, M, M, 1, 1}, {0, 0, 0, 0, 10, 10, M, M},
      {0, 0, 0, 0, -M, 4, m, 4},      {3, 3, -3, -3, 8, 8, 8, 8}, {0, 0, 1, 1, -1, -1, -1, -1},
  };
  for (const FormatCase& f : colorFormats) {
    GuardedTarget target(lfb, f.format, 6, 6);
    const sys::Box clip = target.Clip();
    TestSurface surface(lfb, target.bitmap.get(), 0, 0, &clip);
    TestBitmap src(lfb, 4, 4, f.format);
    // This fill differs from the guard in each byte, so a stray pixel shows up in a narrow format
    // as well.
    src.Fill(0x01010101);
    for (bool blended : {false, true}) {
      src->alphaBlend = blended;
      for (const auto& r : requests) {
        // Blit takes the first six numbers and ignores the source size.
        Blit(surface, src.get(), r[0], r[1], r[2], r[3], r[4], r[5]);
        Stretch(surface, src.get(), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
        Filter(surface, src.get(), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
      }
    }
    // The guards are checked once after all requests, blended and not, so a failure names the
    // format but not the request. What was drawn inside the target is not compared.
    EXPECT_TRUE(target.GuardsIntact()) << f.name;
  }
}

}  // namespace
