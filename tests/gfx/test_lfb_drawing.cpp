// The software driver's points, lines, rectangles, fills and text cells,
// read back pixel by pixel in every format.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>

#include "tests/support/test_lfb_fixture.h"

using namespace ovrin;
using namespace ovrin::gfx;
using namespace ovrin::gfx::drivers;
using ovrin::test::colorFormats;
using ovrin::test::FormatCase;
using ovrin::test::TestBitmap;
using ovrin::test::TestSurface;

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Calls the LFB driver's drawing entries on small bitmaps and compares the positions that became
// non-zero, or the stored values, with expected ones. A TestSurface lays an offset and a clip box
// over a TestBitmap; its colours and stipple are set first, then primitives are drawn, and Drawn
// scans the bitmap itself, so a write outside the box shows up too. Lines and points take the
// foreground, areas and clears the background. White serves for both because its stored value has
// to be non-zero in each colour format for Drawn to see it.
constexpr ColorAlpha white{0xFFFFFFFF};

class LFBDrawingTest : public ovrin::test::LFBFixture {
 protected:
  void Line(TestSurface& s, int x1, int y1, int x2, int y2) {
    displayDriver_DrawLine.OfClass(lfb, nullptr, s.get(), x1, y1, x2, y2);
  }
  void Area(TestSurface& s, int x1, int y1, int x2, int y2) {
    displayDriver_Area.OfClass(lfb, nullptr, s.get(), x1, y1, x2, y2);
  }
  void Stipple(TestSurface& s, uint pattern) {
    displayDriver_LineStipple.OfClass(lfb, nullptr, s.get(), pattern);
  }
  // The positions holding a non-zero pixel, in bitmap coordinates.
  static Pixels Drawn(const TestBitmap& b) {
    Pixels drawn;
    // Scans up to the stride, not the width, so a write into a row's padding counts as drawn.
    for (int y = 0; y < b.bitmap.height; y++)
      for (int x = 0; x < b.bitmap.stride; x++)
        if (b.At(x, y)) drawn.insert({x, y});
    return drawn;
  }
};

TEST_F(LFBDrawingTest, LinesStepWithoutAHalfStepBiasInEveryFormat) {
  struct Case {
    int x1, y1, x2, y2;
    Pixels expected;
  };
  // Each step along the longer axis moves the other by a truncated fraction, counted from the
  // first end given. From (0,0) to (2,6) the column is y / 3, so row 2 stays in column 0 where
  // rounding would give 1. The reversed line counts from (2,6) and so covers other pixels: row 2
  // is then in column 1.
  const Case cases[] = {
      {0, 0, 2, 6, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}}},
      {0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 2}}},
      {2, 6, 0, 0, {{2, 6}, {2, 5}, {2, 4}, {1, 3}, {1, 2}, {1, 1}, {0, 0}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {4, 4, 4, 4, {{4, 4}}},
      {10, 5, 3, 5, {{3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}, {10, 5}}},
      {1, 7, 1, 5, {{1, 5}, {1, 6}, {1, 7}}},
  };
  for (const FormatCase& f : colorFormats) {
    for (const Case& c : cases) {
      TestBitmap bitmap(lfb, 12, 8, f.format);
      TestSurface surface(lfb, bitmap.get());
      surface.Foreground(white);
      Line(surface, c.x1, c.y1, c.x2, c.y2);
      EXPECT_EQ(Drawn(bitmap), c.expected)
          << f.name << ": (" << c.x1 << "," << c.y1 << ")->(" << c.x2 << "," << c.y2 << ")";
    }
  }
}

TEST_F(LFBDrawingTest, StipplePatternsRotateTheWayTheLineWasGiven) {
  struct Case {
    uint pattern;
    int x1, y1, x2, y2;
    Pixels expected;
  };
  // A pixel is drawn when bit 15 is set, then the pattern turns by one: 0x9000 has bits 15 and 12,
  // so a slanted line shows steps 0 and 3. Vertical lines start at the top whichever end is given;
  // only the turning differs. Downwards, 0xC001 brings bit 0 to the top for row 1 and then bit 1,
  // which is clear. A pattern whose low 16 bits are zero draws a solid line.
  const Case cases[] = {
      // Both directions start at the left end.
      {0x8000, 3, 5, 10, 5, {{3, 5}}},
      {0x8000, 10, 5, 3, 5, {{3, 5}}},
      {0xAAAA, 0, 0, 6, 0, {{0, 0}, {2, 0}, {4, 0}, {6, 0}}},
      // Given downwards the pattern turns right, so bit 0 comes next;
      // given upwards it turns left, so bit 14 does.
      {0xC000, 0, 0, 0, 5, {{0, 0}}},
      {0xC001, 0, 0, 0, 5, {{0, 0}, {0, 1}}},
      {0xC000, 0, 5, 0, 0, {{0, 0}, {0, 1}}},
      // Slanted lines rotate left, from the first end given.
      {0x9000, 0, 0, 4, 4, {{0, 0}, {3, 3}}},
      {0x0000, 0, 1, 2, 1, {{0, 1}, {1, 1}, {2, 1}}},
      {0x10000, 0, 1, 2, 1, {{0, 1}, {1, 1}, {2, 1}}},  // only the low 16 bits count
  };
  for (const FormatCase& f : colorFormats) {
    for (const Case& c : cases) {
      TestBitmap bitmap(lfb, 12, 8, f.format);
      TestSurface surface(lfb, bitmap.get());
      surface.Foreground(white);
      Stipple(surface, c.pattern);
      Line(surface, c.x1, c.y1, c.x2, c.y2);
      EXPECT_EQ(Drawn(bitmap), c.expected) << f.name << " pattern " << std::hex << c.pattern;
    }
  }
}

// The surface sits at (2, 1) of a 10 x 8 bitmap with the clip box (0, 0)-(4, 3)
// in surface coordinates: bitmap columns 2 to 6 and rows 1 to 4.
TEST_F(LFBDrawingTest, ClippingHoldsEveryPrimitiveInsideTheBoxAtEachEdge) {
  struct Case {
    const char* what;
    int op;  // 0 line, 1 area, 2 pixel, 3 rectangle
    int x1, y1, x2, y2;
    Pixels expected;
  };
  // Expected positions are surface coordinates plus (2, 1). The line from (2,0) to (8,3) falls one
  // row every two columns; columns 2 to 4 lie in the box with rows 0, 0 and 1, giving (4,1), (5,1)
  // and (6,2). Clipping must therefore keep the slope of the whole line.
  const Case cases[] = {
      {"line through the left edge", 0, -3, 0, 1, 0, {{2, 1}, {3, 1}}},
      {"line through the right edge", 0, 3, 3, 9, 3, {{5, 4}, {6, 4}}},
      {"line through the top edge", 0, 0, -5, 0, 0, {{2, 1}}},
      {"line through the bottom edge", 0, 4, 2, 4, 9, {{6, 3}, {6, 4}}},
      {"slanted line from outside the corner", 0, -2, -2, 1, 1, {{2, 1}, {3, 2}}},
      {"slanted line leaving at the right", 0, 2, 0, 8, 3, {{4, 1}, {5, 1}, {6, 2}}},
      {"line wholly left", 0, -9, 0, -1, 2, {}},
      {"line wholly below", 0, 0, 4, 4, 8, {}},
      {"area over every edge", 1, -5, -5, 50, 50, {}},
      {"pixel left of the box", 2, -1, 0, 0, 0, {}},
      {"pixel at the bottom right corner", 2, 4, 3, 0, 0, {{6, 4}}},
      {"rectangle past the right and bottom", 3, 0, 0, 5, 4, {}},
  };
  for (const FormatCase& f : colorFormats) {
    for (const Case& c : cases) {
      TestBitmap bitmap(lfb, 10, 8, f.format);
      // Both corners belong to the box, so it spans five columns and four rows, and a rectangle
      // side at x = 5 or y = 4 is the first to vanish.
      const sys::Box clip{0, 0, 4, 3};
      TestSurface surface(lfb, bitmap.get(), 2, 1, &clip);
      surface.Foreground(white);
      surface.Background(white);
      // Copied because the table is reused for each format, while the area and rectangle cases
      // list nothing and build their pixels below.
      Pixels expected = c.expected;
      if (c.op == 0) Line(surface, c.x1, c.y1, c.x2, c.y2);
      if (c.op == 1) {
        Area(surface, c.x1, c.y1, c.x2, c.y2);
        for (int y = 1; y <= 4; y++)
          for (int x = 2; x <= 6; x++) expected.insert({x, y});
      }
      if (c.op == 2) displayDriver_PutPixel.OfClass(lfb, nullptr, surface.get(), c.x1, c.y1);
      if (c.op == 3) {
        displayDriver_Rectangle.OfClass(lfb, nullptr, surface.get(), c.x1, c.y1, c.x2, c.y2);
        // The right and bottom sides fall outside; the top and left remain.
        for (int x = 2; x <= 6; x++) expected.insert({x, 1});
        for (int y = 1; y <= 4; y++) expected.insert({2, y});
      }
      EXPECT_EQ(Drawn(bitmap), expected) << f.name << ": " << c.what;
    }
  }
}

TEST_F(LFBDrawingTest, ALineFromFarOutsideStartsOnTheBoxCorner) {
  TestBitmap bitmap(lfb, 100, 100, pixelFormat888);
  TestSurface surface(lfb, bitmap.get());
  surface.Foreground(white);
  Line(surface, -10, -10, 10, 10);
  Pixels drawn = Drawn(bitmap);
  EXPECT_EQ(drawn.size(), 11u);
  EXPECT_EQ(*drawn.begin(), std::make_pair(0, 0));
  EXPECT_EQ(*drawn.rbegin(), std::make_pair(10, 10));
}

TEST_F(LFBDrawingTest, AreaSwapsItsColumnsButNotItsRows) {
  TestBitmap bitmap(lfb, 6, 6, pixelFormat565);
  TestSurface surface(lfb, bitmap.get());
  surface.Background(white);
  // The rows run from 4 back to 2, so nothing is drawn, although the columns 3 to 1 alone would be
  // swapped.
  Area(surface, 3, 4, 1, 2);
  EXPECT_TRUE(Drawn(bitmap).empty());
  Area(surface, 3, 1, 1, 1);
  EXPECT_EQ(Drawn(bitmap), (Pixels{{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(bitmap.At(2, 1), 0xFFFFu);
}

TEST_F(LFBDrawingTest, ClearFillsTheWholeBitmapOrTheBoxAndNeverTheDepth) {
  TestBitmap bitmap(lfb, 5, 3, pixelFormat888);
  TestSurface whole(lfb, bitmap.get());
  whole.Background({0xFF102030});
  displayDriver_Clear.OfClass(lfb, nullptr, whole.get(), depthBuffer);
  EXPECT_TRUE(Drawn(bitmap).empty());
  displayDriver_Clear.OfClass(lfb, nullptr, whole.get(), colorBuffer);
  EXPECT_EQ(Drawn(bitmap).size(), 15u);
  EXPECT_EQ(bitmap.At(4, 2), 0xFF102030u);

  TestBitmap boxed(lfb, 5, 3, pixelFormat888);
  const sys::Box clip{1, 1, 2, 1};
  TestSurface part(lfb, boxed.get(), 0, 0, &clip);
  part.Background({0xFF102030});
  displayDriver_Clear.OfClass(lfb, nullptr, part.get(), colorAndDepth);
  EXPECT_EQ(Drawn(boxed), (Pixels{{1, 1}, {2, 1}}));
}

TEST_F(LFBDrawingTest, AlphaOnlyFillsTouchOnlyTransparentPixels) {
  TestBitmap bitmap(lfb, 3, 1, pixelFormat888);
  bitmap.Set(0, 0, 0x00123456);
  bitmap.Set(1, 0, 0x40123456);
  TestSurface surface(lfb, bitmap.get());
  // With colour writes off only alpha can change, and only where it is 0: 0x00123456 takes 0x80
  // and keeps its colour, 0x40123456 is left alone, and an empty pixel becomes 0x80000000 with no
  // white in it. A 565 bitmap has no alpha to store, so there the same fill draws nothing.
  surface->writeColor = false;
  surface.Background({0x80FFFFFF});
  Area(surface, 0, 0, 2, 0);
  EXPECT_EQ(bitmap.Row(0), (std::vector<uint>{0x80123456, 0x40123456, 0x80000000}));

  TestBitmap narrow(lfb, 3, 1, pixelFormat565);
  TestSurface narrowSurface(lfb, narrow.get());
  narrowSurface->writeColor = false;
  narrowSurface.Background(white);
  Area(narrowSurface, 0, 0, 2, 0);
  EXPECT_TRUE(Drawn(narrow).empty());
}

TEST_F(LFBDrawingTest, GetPixelReadsEveryColourFormat) {
  struct Case {
    PixelFormat format;
    uint stored;
    uint expected;
  };
  const Case cases[] = {
      {pixelFormat8, 9, GetDefaultPalette()[9].value},
      {pixelFormat444, 0xF84, 0xFFF08040},
      {pixelFormat555, 0x7FFF, 0xFFF8F8F8},
      {pixelFormat565, 0xF800, 0xFFF80000},
      {pixelFormat888, 0x12345678, 0x12345678},
      {pixelFormatRGBA, 0x80332211, 0x80112233},  // smoothing reads these too
      {pixelFormatAlpha, 0x55, 0},
  };
  for (const Case& c : cases) {
    TestBitmap bitmap(lfb, 4, 4, c.format);
    bitmap.Set(3, 2, c.stored);
    // The offset (1, 1) turns surface (2, 1) into bitmap (3, 2), the pixel just stored; surface
    // (3, 1) would be column 4 of a bitmap four wide, and reads as 0.
    TestSurface surface(lfb, bitmap.get(), 1, 1);
    EXPECT_EQ(displayDriver_GetPixel.OfClass(lfb, nullptr, surface.get(), 2, 1).value, c.expected)
        << c.format;
    EXPECT_EQ(displayDriver_GetPixel.OfClass(lfb, nullptr, surface.get(), 3, 1).value, 0u)
        << "outside the box";
  }
}

TEST_F(LFBDrawingTest, TextCellsKeepTheirBackgroundUnderSolidLines) {
  TestBitmap bitmap(lfb, 10, 4, pixelFormatText);
  // A cell holds its character in the low byte, the foreground index in bits 8 to 11 and the
  // background in bits 12 to 15, so 0x3000 marks a background that the solid line must keep.
  bitmap.Fill(0x3000 | 'x');
  TestSurface surface(lfb, bitmap.get());
  surface.Foreground({0xFFFFFF55});  // 14
  surface.Background({0xFF0000AA});  // 1
  // Pixel coordinates become cells: x 8 to 31 are cells 1 to 3 of row 1.
  Line(surface, 8, 16, 31, 20);
  EXPECT_EQ(bitmap.At(1, 1), 0x3000u | 0x0E00 | 219);
  EXPECT_EQ(bitmap.At(3, 1), 0x3000u | 0x0E00 | 219);
  EXPECT_EQ(bitmap.At(4, 1), 0x3000u | 'x');

  displayDriver_TextOpacity.OfClass(lfb, nullptr, surface.get(), true);
  surface->textOpacity = true;
  Line(surface, 8, 32, 8, 32);
  EXPECT_EQ(bitmap.At(1, 2), 0x1000u | 0x0E00 | 219);

  // Areas replace whole cells; points write the foreground alone.
  Area(surface, 0, 48, 15, 63);
  EXPECT_EQ(bitmap.At(0, 3), 0x1000u | 0x0E00 | 219);
  EXPECT_EQ(bitmap.At(1, 3), 0x1000u | 0x0E00 | 219);
  // Cells are 8 by 16 pixels, so x = 79 falls in cell 79 / 8 = 9. The 'x' on background 3 becomes
  // 0x0E00, its character and background both cleared.
  displayDriver_PutPixel.OfClass(lfb, nullptr, surface.get(), 79, 0);
  EXPECT_EQ(bitmap.At(9, 0), 0x0E00u);
}

// Every primitive aimed far outside, at huge coordinates or through a
// surface whose box and offset lie beyond the bitmap, writes nothing.
TEST_F(LFBDrawingTest, NothingOutsideTheBitmapIsEverWritten) {
  struct Placement {
    int x, y;
    sys::Box clip;
  };
  // The last placement pairs an extreme offset with an extreme box: adding the offset to a shot's
  // coordinate, INT_MAX + INT_MAX for instance, passes what an int holds, and still no pixel
  // outside the window may change.
  const Placement placements[] = {
      {0, 0, {0, 0, 9, 9}},
      {-1000, -1000, {1000, 1000, 2000, 2000}},  // a box beyond what the bitmap holds
      {5, 5, {-100, -100, 100, 100}},
      {INT_MAX, INT_MIN, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
  };
  const int far = INT_MAX;
  const std::vector<std::vector<int>> shots = {
      {-far, -far, far, far}, {far, 0, -far, 3}, {0, -far, 3, far}, {far, far, far, far},
      {-far, 5, far, 5},      {5, -far, 5, far}, {20, 20, 40, 40},  {-5, 3, 3, -5},
  };
  for (const Placement& p : placements) {
    // The surface sees a 10 x 10 window into the middle of a guarded bitmap.
    TestBitmap bitmap(lfb, 30, 30, pixelFormat888);
    bitmap.Fill(0xDEADBEEF);
    for (int y = 10; y < 20; y++)
      for (int x = 10; x < 20; x++) bitmap.Set(x, y, 0);
    Bitmap window = bitmap.bitmap;
    // The copy shares the guarded bitmap's pixels and stride of 30 but starts at pixel (10, 10),
    // 1240 bytes in. A write past the window's edge lands on guard pixels nearby, where the scan
    // below finds it.
    window.picture = bitmap->picture + (10 * 30 + 10) * 4;
    window.width = 10;
    window.height = 10;
    TestSurface surface(lfb, &window, p.x, p.y, &p.clip);
    surface.Foreground(white);
    surface.Background(white);
    for (const auto& s : shots) {
      Line(surface, s[0], s[1], s[2], s[3]);
      Area(surface, s[0], s[1], s[2], s[3]);
      displayDriver_Rectangle.OfClass(lfb, nullptr, surface.get(), s[0], s[1], s[2], s[3]);
      displayDriver_PutPixel.OfClass(lfb, nullptr, surface.get(), s[0], s[1]);
    }
    displayDriver_Clear.OfClass(lfb, nullptr, surface.get(), colorBuffer);
    for (int y = 0; y < 30; y++) {
      for (int x = 0; x < 30; x++) {
        const bool outside = x < 10 || x >= 20 || y < 10 || y >= 20;
        if (outside) {
          // Only the guard pixels are compared, not what was drawn in the window; the assertion
          // ends the test at the first damaged one instead of reporting up to 800.
          ASSERT_EQ(bitmap.At(x, y), 0xDEADBEEFu) << "placement " << p.x << " at " << x << ","
                                                   << y;
        }
      }
    }
  }
}

}  // namespace
