// Surfaces: shortened and formatted text, bevels, tiles and gradients built
// from the driver's operations, the clip box of text displays, and the
// driver operation each call reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_display_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gfx;
using ovrin::uint;
using ovrin::sys::Box;
using ovrin::test::recording;

namespace {

// One driver WriteText call, kept after the call has returned. The bytes are copied because the
// driver's pointer may lead into a buffer that is gone by then.
struct DrawnText {
  int x;
  std::string text;
};

// Shared with the driver hooks below, which are plain functions and cannot reach the fixture.
// SetUp empties all of these so that no test sees another's calls.
std::vector<DrawnText> drawnTexts;
// End of every measured byte range, counted from the text being shortened.
std::vector<long> measuredEnds;
// Null switches the recording of measuredEnds off; a test points it at the text it wants watched.
const char* measuredText;
// Used only when a single "." is measured. A measure of "..." in one call still gives 30.
int dotWidth = 10;

// Ten pixels per character, a configurable width for ".".
void MeasureCharacters(Display*, Surface*, const char* text, int len, int* width, int* height) {
  // The 64-byte window leaves out measures of other strings, such as the dots. Measuring two bytes
  // from offset 2 records the end 4.
  if (measuredText && text >= measuredText && text < measuredText + 64)
    measuredEnds.push_back(text + len - measuredText);
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the two bytes of
  // "\xC3\xA9" measure 10 pixels, not 20.
  int characters = 0;
  for (int i = 0; i < len; i++)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) characters++;
  *width = len == 1 && text[0] == '.' ? dotWidth : 10 * characters;
  *height = 16;
}

// The text is cut at len and need not end in a zero there, so the string is built from pointer and
// length.
void KeepText(Display*, Surface*, int x, int, const char* text, int len) {
  drawnTexts.push_back({x, std::string(text, static_cast<size_t>(len))});
}

// Gives each test a fresh 100 × 100 display and one surface of it. Tests call the surface and then
// compare what reached the driver, read from recording or, after UseTextEngine, from drawnTexts.
class SurfaceTest : public ovrin::test::GraphicsCoreFixture {
 protected:
  Display* display = nullptr;
  Surface* surface = nullptr;

  void SetUp() override {
    GraphicsCoreFixture::SetUp();
    display = NewDisplay(100, 100);
    surface = display->GetSurface(0, 0, nullptr);
    // Box edges are inclusive: 0 to 99 is 100 pixels. Tests that need another clip area overwrite
    // box alone.
    surface->box = {0, 0, 99, 99};
    surface->unclippedBox = surface->box;
    drawnTexts.clear();
    measuredEnds.clear();
    measuredText = nullptr;
    dotWidth = 10;
    // Comes last, so the calls that made the display and surface are not counted among the test's
    // own.
    recording.Clear();
  }
  void TearDown() override {
    // The surface is released before the display that handed it out.
    oInstance_DecRef(surface);
    oInstance_Delete(display);
    GraphicsCoreFixture::TearDown();
  }

  // Without this call nothing fills the text measures, which
  // TextMeasuresAreZeroWhenTheDriverLeavesThem depends on.
  void UseTextEngine() {
    Override("TextExtent", MeasureCharacters);
    Override("WriteText", KeepText);
  }

  // The values of each recorded call of one operation.
  static std::vector<std::vector<long long>> ValuesOf(const char* operation) {
    // Call order is kept, so entry i of one operation can be paired with entry i of another, as
    // the gradient test does.
    std::vector<std::vector<long long>> found;
    for (const auto& call : recording.calls)
      if (call.operation == operation) found.push_back(call.values);
    return found;
  }
};

TEST_F(SurfaceTest, NewSurfaceBlendsAndWritesColour) {
  EXPECT_EQ(surface->alphaWrite, AlphaWriteMode::blend);
  EXPECT_TRUE(surface->blend);
  EXPECT_TRUE(surface->writeColor);
  Surface* other = display->GetSurface(0, 0, nullptr);
  recording.Clear();
  oInstance_DecRef(other);
  EXPECT_EQ(Operations(), std::vector<std::string>{"ReleaseSurface"});
}

TEST_F(SurfaceTest, WriteTextDotsAlignsWhatFitsAndShortensTheRest) {
  UseTextEngine();
  // Right alignment gives x + width - textWidth - 1: 100 - 30 - 1 = 69. Centring gives (100 - 30)
  // / 2 = 35. Shortened text starts at x whatever the alignment: in 55 pixels the dots take 30,
  // the remaining 25 hold "ab", and the dots follow at 5 + 20. In 45 pixels 15 remain, enough for
  // one character; 50 leaves 20, enough for two. The literals are split before "abc" because a hex
  // escape would swallow those letters as digits.
  struct Case {
    Alignment alignment;
    int width;
    const char* text;
    std::vector<DrawnText> expected;
  } cases[] = {
      {left, 100, "abc", {{5, "abc"}}},
      {right, 100, "abc", {{5 + 69, "abc"}}},
      {center, 100, "abc", {{5 + 35, "abc"}}},
      // As wide as the room: shortened, and "..." alone leaves no room.
      {right, 30, "abc", {{5, "..."}}},
      {center, 55, "abcdef", {{5, "ab"}, {25, "..."}}},
      {left, 20, "abcdef", {{5, "..."}}},
      // Two- and three-byte characters are never split.
      {left, 45, "\xC3\xA9\xE2\x82\xAC" "abc", {{5, "\xC3\xA9"}, {15, "..."}}},
      {left, 50, "\xC3\xA9\xE2\x82\xAC" "abc", {{5, "\xC3\xA9\xE2\x82\xAC"}, {25, "..."}}},
  };
  for (const Case& c : cases) {
    drawnTexts.clear();
    surface->WriteTextDots(c.alignment, 5, 0, c.width, c.text, static_cast<int>(strlen(c.text)));
    // Stops here on a wrong count, because the loop below indexes drawnTexts by the expected size.
    ASSERT_EQ(drawnTexts.size(), c.expected.size()) << c.text << " in " << c.width;
    for (size_t i = 0; i < c.expected.size(); i++) {
      EXPECT_EQ(drawnTexts[i].x, c.expected[i].x) << c.text << " in " << c.width;
      EXPECT_EQ(drawnTexts[i].text, c.expected[i].text) << c.text << " in " << c.width;
    }
  }
}

TEST_F(SurfaceTest, WriteTextDotsNeverReadsPastLen) {
  UseTextEngine();
  // Dots of no width leave the whole 40 pixels to the text. All four characters fit, so nothing
  // but len stops the search from going on into "XYZ".
  dotWidth = 0;
  const char text[] = "abcdXYZ";
  measuredText = text;
  // Four characters measure 40, exactly the room given, which already counts as too wide and takes
  // the shortening path.
  surface->WriteTextDots(left, 0, 0, 40, text, 4);
  ASSERT_FALSE(measuredEnds.empty());
  EXPECT_LE(*std::max_element(measuredEnds.begin(), measuredEnds.end()), 4);
  ASSERT_EQ(drawnTexts.size(), 2u);
  EXPECT_EQ(drawnTexts[0].text, "abcd");
  EXPECT_EQ(drawnTexts[1].x, 40);
}

// No font engine fills the measures: they read as no text at all, never as
// what the caller's variables held.
TEST_F(SurfaceTest, TextMeasuresAreZeroWhenTheDriverLeavesThem) {
  // Values other than zero, so that untouched variables would show.
  int width = 123, height = 456;
  surface->TextExtent("abc", 3, &width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  recording.Clear();
  Surface::CenterTextf(surface, 50, 0, "%d", 42);
  ASSERT_EQ(ValuesOf("WriteText").size(), 1u);
  // The values are x, y and length. With a measured width of 0 the centre is also the start, so x
  // stays 50, and "42" has length 2.
  EXPECT_EQ(ValuesOf("WriteText")[0], (std::vector<long long>{50, 0, 2}));
  recording.Clear();
  // Null text and null formats must not reach the driver at all, not even as a measure.
  surface->WriteText(0, 0, nullptr, 3);
  Surface::WriteTextf(surface, 0, 0, nullptr);
  Surface::WriteTextDotsf(surface, left, 0, 0, 10, nullptr);
  EXPECT_TRUE(recording.calls.empty());
}

TEST_F(SurfaceTest, FormattedTextIsCutToItsBuffer) {
  UseTextEngine();
  std::string wide(3000, 'w');
  Surface::WriteTextf(surface, 1, 2, "%s!", wide.c_str());
  ASSERT_EQ(drawnTexts.size(), 1u);
  // 1023 characters and the closing zero fill 1024 bytes; the rest of the letters and the "!" are
  // dropped.
  EXPECT_EQ(drawnTexts[0].text, std::string(1023, 'w'));
  drawnTexts.clear();
  Surface::CenterTextf(surface, 100, 0, "%s-%d", "ab", 7);
  ASSERT_EQ(drawnTexts.size(), 1u);
  EXPECT_EQ(drawnTexts[0].text, "ab-7");
  // "ab-7" measures 40 pixels, so it starts half of that left of 100.
  EXPECT_EQ(drawnTexts[0].x, 100 - 20);
}

TEST_F(SurfaceTest, BevelsDrawTheirFramesAndBevelRestoresTheForeground) {
  surface->SetForeground({0xFF112233});
  recording.Clear();
  surface->Bevel(false, 10, 20, 30, 40);
  // The frame covers x 10 to 39 and y 20 to 59, ends included. The order is outer top and left,
  // inner top and left, inner bottom and right, outer bottom and right; the lines stop short of
  // each other so that no pixel is drawn twice.
  const std::vector<std::vector<long long>> raisedLines = {
      {10, 20, 38, 20}, {10, 21, 10, 58}, {11, 21, 37, 21}, {11, 22, 11, 57},
      {11, 58, 38, 58}, {38, 21, 38, 57}, {10, 59, 39, 59}, {39, 20, 39, 58}};
  EXPECT_EQ(ValuesOf("DrawLine"), raisedLines);
  // Four colours for the eight lines, then the foreground the caller had set.
  const std::vector<std::vector<long long>> raisedColours = {
      {0xFFD4D0C8}, {0xFFFFFFFF}, {0xFF808080}, {0xFF404040}, {0xFF112233}};
  EXPECT_EQ(ValuesOf("SetForeground"), raisedColours);
  surface->Bevel(true, 0, 0, 4, 4);
  EXPECT_EQ(surface->foreground.value, 0xFF112233u);

  // Inner swaps the two colours. Unlike Bevel, ThinBevel leaves its last colour as the foreground.
  struct Case {
    bool inner;
    uint first, last;
  } thin[] = {{false, 0xFFFFFFFF, 0xFF808080}, {true, 0xFF808080, 0xFFFFFFFF}};
  for (const Case& c : thin) {
    recording.Clear();
    surface->ThinBevel(c.inner, 0, 0, 5, 5);
    EXPECT_EQ(ValuesOf("SetForeground"),
              (std::vector<std::vector<long long>>{{c.first}, {c.last}}));
    EXPECT_EQ(ValuesOf("DrawLine").size(), 4u);
    EXPECT_EQ(surface->foreground.value, c.last);
  }
}

TEST_F(SurfaceTest, TilesCoverTheAreaWithWholeAndCutCopies) {
  auto* tile = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  tile->width = 16;
  tile->height = 10;
  surface->HTile(tile, 3, 4, 40, 25);
  // 40 pixels take two whole tiles and 8 pixels of a third, with the source cut to 8 as well so
  // the pattern keeps its scale. Across the other axis the tile's 10 rows are stretched to 25.
  EXPECT_EQ(ValuesOf("StretchDI"), (std::vector<std::vector<long long>>{
                                       {3, 4, 0, 0, 16, 25, 16, 10},
                                       {19, 4, 0, 0, 16, 25, 16, 10},
                                       {35, 4, 0, 0, 8, 25, 8, 10}}));
  recording.Clear();
  surface->Tile(tile, 0, 0, 20, 15);
  // Columns run outermost: x 0 from top to bottom, then x 16. The last column is 4 wide and the
  // last row 5 high.
  EXPECT_EQ(ValuesOf("BlitDI"), (std::vector<std::vector<long long>>{{0, 0, 0, 0, 16, 10},
                                                                      {0, 10, 0, 0, 16, 5},
                                                                      {16, 0, 0, 0, 4, 10},
                                                                      {16, 10, 0, 0, 4, 5}}));
  recording.Clear();
  // A tile with a display system is drawn by the device operation, here Filter instead of
  // FilterDI.
  tile->displaySystem = system;
  surface->FilterVTile(tile, 0, 0, 7, 12);
  EXPECT_EQ(ValuesOf("Filter"), (std::vector<std::vector<long long>>{
                                    {0, 0, 0, 0, 7, 10, 16, 10}, {0, 10, 0, 0, 7, 2, 16, 2}}));
  recording.Clear();
  tile->width = 0x7FFFFFF0;  // steps that would pass INT_MAX end at the area's edge
  surface->HTile(tile, 0, 0, 0x7FFFFFFF, 5);
  // The second step has only 15 pixels left, 0x7FFFFFFF - 0x7FFFFFF0.
  EXPECT_EQ(ValuesOf("Stretch").size(), 2u);
  recording.Clear();
  // A step of zero or less would never reach the far edge, so such tiles draw nothing.
  for (int width : {0, -16}) {
    tile->width = width;
    surface->Tile(tile, 0, 0, 20, 15);
    surface->HTile(tile, 0, 0, 20, 15);
  }
  surface->VTile(nullptr, 0, 0, 20, 15);
  surface->Blit(nullptr, 0, 0, 0, 0, 5, 5);
  EXPECT_TRUE(recording.calls.empty());
  // The system was only lent to the tile, so the link is cleared before the tile is deleted.
  tile->displaySystem = nullptr;
  oInstance_Delete(tile);
}

TEST_F(SurfaceTest, GradientStartsAtTheFirstVisibleLineAndDrawsBands) {
  const ColorKey keys[] = {{{0xFF000000}, 0}, {{0xFFFFFFFF}, 1}};
  // The clip box hides the gradient's first ten lines, so drawing starts at y 10 with t = 10 /
  // 100. 0.1 × 255 = 25.5 is cut to 25, which is 0x19.
  surface->box = {0, 10, 99, 99};
  surface->Gradient(keys, 2, 0, vertical, 0, 0, 9, 100);
  auto backgrounds = ValuesOf("SetBackground");
  auto areas = ValuesOf("Area");
  ASSERT_FALSE(backgrounds.empty());
  ASSERT_EQ(backgrounds.size(), areas.size());
  EXPECT_EQ(backgrounds.front()[0], 0xFF191919);  // t = 0.1 on the first visible line
  EXPECT_EQ(areas.front()[1], 10);
  EXPECT_EQ(areas.back()[3], 99);
  for (size_t i = 1; i < areas.size(); i++) {
    EXPECT_EQ(areas[i][1], areas[i - 1][3] + 1);  // bands follow one another
    // Neighbouring lines of one colour are joined into one band, so two bands in a row always
    // differ.
    EXPECT_NE(backgrounds[i][0], backgrounds[i - 1][0]);
  }
  // Gradient does not put the caller's background back.
  EXPECT_EQ(surface->background.value, static_cast<uint>(backgrounds.back()[0]));

  recording.Clear();
  // Starts at x 200, right of the box's edge at 99, so nothing is visible.
  surface->Gradient(keys, 2, 0.5f, horizontal, 200, 0, 300, 50);
  surface->Gradient(nullptr, 2, 0, vertical, 0, 0, 9, 100);
  surface->Gradient(keys, 2, 0, vertical, 0, 60, 9, 20);  // ends before it starts
  EXPECT_TRUE(recording.calls.empty());
}

TEST_F(SurfaceTest, PaletteGradientFillsEveryEntryFromKeyToKey) {
  const ColorKey keys[] = {{{0xFF102030}, 0}, {{0xFFF0E0D0}, 1}};
  for (float smoothness : {0.0f, 0.3f}) {
    // One entry more than the gradient is told about, to show a write past the end; the filler
    // value shows entries left out.
    std::vector<ColorAlpha> palette(257, ColorAlpha{0x12345678});
    PaletteGradient(palette.data(), 256, keys, 2, smoothness);
    EXPECT_EQ(palette[0].value, 0xFF102030u);
    EXPECT_EQ(palette[255].value, 0xFFF0E0D0u);
    EXPECT_EQ(palette[256].value, 0x12345678u);
    for (int i = 1; i < 256; i++) {
      // Red climbs from 0x10 to 0xF0, so it may stay level but never drop, with smoothing too.
      EXPECT_GE(palette[i].value & 0xFF0000, palette[i - 1].value & 0xFF0000) << i;
      EXPECT_NE(palette[i].value, 0x12345678u);
    }
  }
}

TEST_F(SurfaceTest, GetBoxOnATextDisplayGivesPixelsAndLeavesTheCells) {
  surface->box = {0, 0, 79, 24};
  system->flags.text = 1;
  // A text display counts cells of 8 × 16 pixels: 79 × 8 = 632 and 24 × 16 = 384. The second call
  // would give larger numbers if the first had scaled the surface's own box.
  Box first{}, second{};
  surface->GetBox(&first);
  surface->GetBox(&second);
  EXPECT_EQ(first.right, 632);
  EXPECT_EQ(first.bottom, 384);
  EXPECT_EQ(second.right, first.right);
  EXPECT_EQ(second.bottom, first.bottom);
  EXPECT_EQ(surface->box.right, 79);
  system->flags.text = 0;
  surface->GetBox(&first);
  EXPECT_EQ(first.right, 79);
}

TEST_F(SurfaceTest, TextFontReachesTheDriverOnlyForANewFont) {
  // An invented address with no font behind it; the test only compares it.
  auto* font = reinterpret_cast<drivers::Font*>(0x1000);
  surface->TextFont(nullptr);
  surface->TextFont(font);
  surface->TextFont(font);
  // Three calls make one operation: null and the font already set are both dropped.
  EXPECT_EQ(Operations(), std::vector<std::string>{"TextFont"});
  EXPECT_EQ(surface->GetFont(), font);
}

TEST_F(SurfaceTest, BitmapsWithADisplaySystemTakeTheDeviceOperations) {
  auto* bitmap = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  surface->Blit(bitmap, 0, 0, 0, 0, 1, 1);
  surface->Stretch(bitmap, 0, 0, 0, 0, 1, 1, 1, 1);
  surface->Filter(bitmap, 0, 0, 0, 0, 1, 1, 1, 1);
  // From here the same three calls go to the device operations instead of the DI ones.
  bitmap->displaySystem = system;
  surface->Blit(bitmap, 0, 0, 0, 0, 1, 1);
  surface->Stretch(bitmap, 0, 0, 0, 0, 1, 1, 1, 1);
  surface->Filter(bitmap, 0, 0, 0, 0, 1, 1, 1, 1);
  EXPECT_EQ(Operations(), (std::vector<std::string>{"BlitDI", "StretchDI", "FilterDI", "Blit",
                                                    "Stretch", "Filter"}));
  bitmap->displaySystem = nullptr;
  oInstance_Delete(bitmap);
}

}  // namespace
