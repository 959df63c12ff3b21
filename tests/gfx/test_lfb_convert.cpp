// The software driver's pixel-format conversion: every route of the
// conversion table, transparency keys kept apart from opaque black, and
// bitmaps left intact by conversions that do not exist.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/drivers/LFBConverters.h"
#include "tests/support/test_lfb_fixture.h"

using namespace ovrin;
using namespace ovrin::gfx;
using namespace ovrin::gfx::drivers;
using ovrin::test::TestBitmap;

namespace {

using Row = std::vector<uint>;

// Converts small bitmaps in place through the LFB driver's ConvertBitmap entry and compares the
// stored pixel values with tables or with the colour types' own results. A test builds a
// TestBitmap on the fixture's driver, fills it with raw values, converts it and reads it back with
// Row or At. The transparent flag has to be set before the conversion, since it decides whether a
// stored zero is a key or plain black. Unless a test passes a palette or a display system, 8-bit
// results are matched against the default palette.
class LFBConvertTest : public ovrin::test::LFBFixture {
 protected:
  bool Convert(Bitmap* bitmap, PixelFormat format, const ColorAlpha* palette = nullptr,
               DisplaySystem* system = nullptr) {
    return displayDriver_ConvertBitmap.OfClass(lfb, system, bitmap, format, palette);
  }
  static void FillRow(TestBitmap& b, const Row& values) {
    for (size_t x = 0; x < values.size(); x++) b.Set(int(x), 0, values[x]);
  }
};

const ColorAlpha* palette = GetDefaultPalette();

// Takes the expected index from BestColorMatch over the same default palette, so the table need
// not spell out index numbers. Alpha is masked off because only the colour takes part in the
// match.
uint Nearest(uint color) { return uint(BestColorMatch(palette, 256, Color{color & 0xFFFFFF})); }

TEST_F(LFBConvertTest, EachRouteConvertsThroughTheColourItStores) {
  struct Case {
    PixelFormat from, to;
    bool transparent;
    Row source, expected;
  };
  // Values pass through eight bits a channel with the low bits zero: 0xF84 in 444 becomes F0, 80,
  // 40, and 565 then keeps F0 >> 3 = 0x1E, 80 >> 2 = 0x20 and 40 >> 3 = 8. When a visible pixel of
  // a transparent bitmap would come out as 0 in a 16-bit format, one step is set in every channel
  // instead: 0x821 in 565, 0x421 in 555, 0x111 in 444. Thus 565 green 0x0020 widens to 4, falls to
  // 0 in 555 and is stored as 0x421.
  const Case cases[] = {
      {pixelFormat555, pixelFormat888, false, {0x7FFF, 0}, {0xFFF8F8F8, 0xFF000000}},
      {pixelFormat555, pixelFormat888, true, {0x7FFF, 0}, {0xFFF8F8F8, 0}},
      // Index 16 is black: opaque, it must not become the key.
      {pixelFormat8, pixelFormat565, true, {0, 16, 15}, {0, 0x821, 0xFFFF}},
      {pixelFormat8, pixelFormat565, false, {0, 16, 15}, {0, 0, 0xFFFF}},
      {pixelFormat8, pixelFormat444, true, {16}, {0x111}},
      {pixelFormat8, pixelFormat555, true, {16}, {0x421}},
      {pixelFormat8, pixelFormat888, true, {0, 12}, {0, palette[12].value}},
      {pixelFormat8, pixelFormatRGBA, false, {12}, {SwapRedAndBlue(palette[12].value)}},
      // 888 keys ignore alpha; a colour too dark for 565 stays apart from the key.
      {pixelFormat888, pixelFormat565, true, {0xFF000000, 0x00000001, 0xFFFFFFFF},
       {0, 0x821, 0xFFFF}},
      {pixelFormat888, pixelFormat444, false, {0x12F08040}, {0xF84}},
      {pixelFormat888, pixelFormatRGBA, true, {0x80112233, 0}, {0x80332211, 0}},
      {pixelFormat565, pixelFormat555, true, {0x0020, 0xF800}, {0x421, 0x7C00}},
      {pixelFormat565, pixelFormat444, false, {0xFFFF}, {0xFFF}},
      {pixelFormat444, pixelFormat565, false, {0xF84}, {(0x1E << 11) | (0x20 << 5) | 0x08}},
      {pixelFormat444, pixelFormat888, true, {0, 0xFFF}, {0, 0xFFF0F0F0}},
      {pixelFormatRGBA, pixelFormat888, true, {0x80332211, 0}, {0x80112233, 0}},
      {pixelFormatRGBA, pixelFormat565, true, {0x00000000, 0xFF0000FF}, {0, 0xF800}},
      {pixelFormat565, pixelFormat8, false, {0xFFFF, 0}, {Nearest(0xF8FCF8), Nearest(0)}},
      {pixelFormatRGBA, pixelFormat8, true, {0x00FFFFFF, 0xFFFFFFFF}, {0, Nearest(0xFFFFFF)}},
      {pixelFormat888, pixelFormat8, true, {0x00000000}, {Nearest(0)}},
  };
  for (const Case& c : cases) {
    TestBitmap bitmap(lfb, int(c.source.size()), 1, c.from);
    FillRow(bitmap, c.source);
    bitmap->transparent = c.transparent;
    ASSERT_TRUE(Convert(bitmap.get(), c.to)) << c.from << " -> " << c.to;
    EXPECT_EQ(bitmap->pixelFormat, c.to);
    EXPECT_EQ(bitmap.Row(0), c.expected)
        << c.from << " -> " << c.to << (c.transparent ? " transparent" : "");
    EXPECT_EQ(bool(bitmap->transparent), c.transparent);
  }
}

// Whole rows go eight pixels at a time; the colour types' own conversions
// are the reference for every pixel, the row's tail included.
TEST_F(LFBConvertTest, WideRowsWidenLikeTheColourTypes) {
  struct Case {
    PixelFormat from;
    Color (*widen)(uint16);
  };
  const Case cases[] = {
      {pixelFormat444, [](uint16 v) { return ColorFromColor444({v}); }},
      {pixelFormat555, [](uint16 v) { return ColorFromColor555({v}); }},
      {pixelFormat565, [](uint16 v) { return ColorFromColor565({v}); }},
  };
  for (const Case& c : cases) {
    for (bool transparent : {false, true}) {
      TestBitmap bitmap(lfb, 19, 2, c.from);
      Row source;
      // Nineteen columns make two groups of eight and a tail of three. Zeros at columns 0, 5, 10
      // and 15 put keys inside both groups; the multiplier is odd, so the other columns stay
      // non-zero, even after the 444 mask.
      for (uint i = 0; i < 19; i++) source.push_back(i % 5 == 0 ? 0 : (i * 0x9E37u) & 0xFFFF);
      if (c.from == pixelFormat444)
        for (uint& v : source) v &= 0xFFF;
      FillRow(bitmap, source);
      bitmap->transparent = transparent;
      ASSERT_TRUE(Convert(bitmap.get(), pixelFormat888));
      Row expected;
      for (uint v : source)
        expected.push_back(transparent && v == 0 ? 0 : 0xFF000000 | c.widen(uint16(v)).value);
      EXPECT_EQ(bitmap.Row(0), expected) << c.from << (transparent ? " transparent" : "");
    }
  }
}

// Uncovered pixels become 0x00FFFFFF, not 0, so the colour stays white and alpha alone carries the
// shape.
TEST_F(LFBConvertTest, GlyphMasksBecomeWhiteWithTheirCoverageAsAlpha) {
  TestBitmap mask(lfb, 3, 2, pixelFormatAlpha);
  mask->picture[0] = 0x80;
  mask->picture[2] = 0xFF;
  mask->picture[mask->stride + 1] = 0x01;
  ASSERT_TRUE(Convert(mask.get(), pixelFormat888));
  EXPECT_EQ(mask.Row(0), (Row{0x80FFFFFF, 0x00FFFFFF, 0xFFFFFFFF}));
  EXPECT_EQ(mask.Row(1), (Row{0x00FFFFFF, 0x01FFFFFF, 0x00FFFFFF}));
}

TEST_F(LFBConvertTest, RowsTakeTheStrideOfTheNewFormat) {
  TestBitmap bitmap(lfb, 5, 3, pixelFormat8, 0, true);
  EXPECT_EQ(bitmap->stride, 8);
  // The last column of the last row comes out right only if the source is read with its stride of
  // 8 and the result written with 5. Strides count pixels, so 3 rows of 5 take 60 bytes at four
  // bytes each.
  bitmap.Set(4, 2, 15);
  ASSERT_TRUE(Convert(bitmap.get(), pixelFormat888));
  EXPECT_EQ(bitmap->stride, 5);
  EXPECT_EQ(bitmap->size, 15);
  EXPECT_EQ(bitmap->sizeBytes, 3 * 20);
  EXPECT_EQ(bitmap.At(4, 2), 0xFFFFFFFFu);
  // The palette the bitmap owned went with its pixels.
  EXPECT_FALSE(bitmap->allocatePalette);
  EXPECT_EQ(bitmap->palette, GetDefaultPalette());
}

TEST_F(LFBConvertTest, ConversionsThatDoNotExistLeaveTheBitmapIntact) {
  struct Case {
    PixelFormat from, to;
  };
  const Case cases[] = {
      {pixelFormat8, pixelFormatText}, {pixelFormat888, pixelFormat4},
      {pixelFormat565, pixelFormatAlpha}, {pixelFormat444, pixelFormatRGBA},
      {pixelFormatText, pixelFormat888}, {pixelFormat4, pixelFormat8},
      {pixelFormat888, PixelFormat(12)},
  };
  const uint before = BlocksInUse();
  for (const Case& c : cases) {
    TestBitmap bitmap(lfb, 3, 2, c.from);
    bitmap.Set(1, 1, 9);
    // The address is compared as well as the contents, so a refused conversion may not even swap
    // in an equal copy.
    byte* picture = bitmap->picture;
    EXPECT_FALSE(Convert(bitmap.get(), c.to)) << c.from << " -> " << c.to;
    EXPECT_EQ(bitmap->picture, picture);
    EXPECT_EQ(bitmap->pixelFormat, c.from);
    EXPECT_EQ(bitmap.At(1, 1), 9u);
  }
  EXPECT_EQ(BlocksInUse(), before);
  EXPECT_FALSE(Convert(nullptr, pixelFormat888));
}

TEST_F(LFBConvertTest, EightBitToEightBitRematchesOnlyAgainstAGivenPalette) {
  TestBitmap bitmap(lfb, 2, 1, pixelFormat8);
  FillRow(bitmap, {15, 4});
  byte* picture = bitmap->picture;
  EXPECT_TRUE(Convert(bitmap.get(), pixelFormat8));
  EXPECT_EQ(bitmap->picture, picture);

  ColorAlpha grays[256];
  for (int i = 0; i < 256; i++) grays[i] = {0xFF000000u | uint(i) * 0x010101};
  EXPECT_TRUE(Convert(bitmap.get(), pixelFormat8, grays));
  // The bitmap points at the caller's array and holds no copy, so the array must stay alive while
  // the palette is in use.
  EXPECT_EQ(bitmap->palette, grays);
  // White is entry 255; dark red (0xAA0000) is nearest the darkest grey
  // after entry 0, which only black may take.
  EXPECT_EQ(bitmap.Row(0), (Row{255, 1}));
}

TEST_F(LFBConvertTest, TheSystemPaletteConvertsThroughItsLookup) {
  LFBSystem sys{};
  sys.palette = const_cast<ColorAlpha*>(GetDefaultPalette());
  // In 555 terms 0xFFFF is 0x7FFF and finds 3. 0x1234 becomes 0x914, whose zeroed entry gives 0;
  // as that is the key, the entry of the near-black 0x421 is taken instead, giving 5.
  sys.rgbLookup[0x7FFF] = 3;
  sys.rgbLookup[0x421] = 5;
  DisplaySystem system{};
  system.driverData = &sys;
  TestBitmap bitmap(lfb, 3, 1, pixelFormat565);
  // The key, white, and a colour whose lookup gives index 0.
  FillRow(bitmap, {0, 0xFFFF, 0x1234});
  bitmap->transparent = true;
  ASSERT_TRUE(Convert(bitmap.get(), pixelFormat8, nullptr, &system));
  EXPECT_EQ(bitmap->palette, sys.palette);
  EXPECT_EQ(bitmap.Row(0), (Row{0, 3, 5}));
}

}  // namespace
