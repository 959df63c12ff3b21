// Labels drawn with their hot-key letter underlined, on a software bitmap in
// a real font, read back pixel by pixel: which letter is marked, where the
// accelerator after a TAB goes, and the embossed disabled look.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Key.h"
#include "gui/Window.h"
#include "tests/support/test_image_fixture.h"

using namespace ovrin;
using namespace ovrin::gfx;
using namespace ovrin::gui;

namespace {

// The face list of LoadFont takes backslashes for escapes.
const char* const sans = "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr uint white = 0xFFFFFF, grey = 0x808080;
constexpr int width = 200, height = 24, x0 = 4, y0 = 2;

class HotKeyText : public ::testing::Test {
 protected:
  DisplaySystem* system = nullptr;
  drivers::Font* font = nullptr;
  Bitmap* bitmap = nullptr;
  Surface* surface = nullptr;

  void SetUp() override {
    ASSERT_NE(test::LoadedRuntime::runtime, nullptr);
    system = static_cast<DisplaySystem*>(com::oInstance_New(class_DisplaySystem));
    ASSERT_TRUE(system->Create("LFB", nullptr, false));
    font = DisplaySystem::LoadFont(system, sans, 10, 0);
    ASSERT_NE(font, nullptr);
  }
  void TearDown() override {
    Release();
    if (font) DisplaySystem::UnloadFont(system, font);
    com::oInstance_Delete(system);
  }

  // A black bitmap with a surface in the font, drawing in white.
  void Fresh() {
    Release();
    bitmap = static_cast<Bitmap*>(com::oInstance_New(class_Bitmap));
    com::oInstance_IncRef(bitmap);
    ASSERT_TRUE(bitmap->Allocate(nullptr, width, height, 0, pixelFormat888, true));
    surface = bitmap->GetSurface(0, 0, nullptr);
    ASSERT_NE(surface, nullptr);
    surface->TextFont(font);
    surface->SetForeground(ColorAlpha{0xFFFFFFFF});
    surface->TextOpacity(true);
  }
  void Release() {
    if (surface) com::oInstance_DecRef(surface);
    if (bitmap) com::oInstance_DecRef(bitmap);
    surface = nullptr;
    bitmap = nullptr;
  }

  uint Pixel(int x, int y) const {
    return reinterpret_cast<const uint*>(bitmap->picture)[y * bitmap->stride + x] & 0xFFFFFF;
  }
  bool Lit(int x, int y) const { return (Pixel(x, y) & 0xFF) > 0x40; }
  bool RowHas(int y, uint color, int from, int to) const {
    for (int x = from; x <= to; x++)
      if (Pixel(x, y) != color) return false;
    return true;
  }
  bool ColumnsLitInRow(int y) const {
    for (int x = 0; x < width; x++)
      if (Lit(x, y)) return true;
    return false;
  }
  bool ColumnsLit(int from, int to) const {
    for (int x = from; x <= to; x++)
      for (int y = 0; y < height; y++)
        if (Lit(x, y)) return true;
    return false;
  }

  // Where the underline of label[position] lies: its left end, width and
  // the line height, measured in the same font.
  struct Mark {
    int left, width, rowBelow;
  };
  Mark MarkOf(const char* label, int position) {
    int before = 0, cw = 0, ch = 0;
    surface->TextExtent(label, position, &before, nullptr);
    surface->TextExtent(label + position, 1, &cw, &ch);
    return {x0 + before, cw, y0 + ch};
  }
};

TEST_F(HotKeyText, TheKeysLetterIsMarkedAtAWordStartFirstElseWhereItFirstComes) {
  const uint f = KeyValue(KeyCode::f), s = KeyValue(KeyCode::s), x = KeyValue(KeyCode::x);
  const struct {
    const char* text;
    uint key;
    int marked;  // -1: nothing
  } cases[] = {
      {"My File", f, 3},       // the capital F of a word start
      {"Offset", f, 1},        // no word starts with f: its first small f
      {"Save\tCtrl+S", s, 0},  // only the label counts, not the accelerator
      {"Save\tCtrl+S", x, -1},
      {"Save\tCtrl+S", 0, -1},
      {"Undo all", KeyValue(KeyCode::a), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Fresh();
    DrawHotKeyText(surface, x0, y0, c.text, c.key);
    EXPECT_TRUE(surface->textOpacity);  // given back as it was
    std::string label(c.text, strcspn(c.text, "\t"));
    int lineHeight = 0;
    surface->TextExtent(label.c_str(), int(label.size()), nullptr, &lineHeight);
    if (c.marked < 0) {  // no glyph of these labels reaches the line's last row
      for (int px = 0; px < width; px++) EXPECT_FALSE(Lit(px, y0 + lineHeight - 1)) << px;
      continue;
    }
    Mark mark = MarkOf(label.c_str(), c.marked);
    EXPECT_TRUE(RowHas(mark.rowBelow - 1, white, mark.left, mark.left + mark.width - 1));
    EXPECT_NE(Pixel(mark.left - 1, mark.rowBelow - 1), white);
    EXPECT_NE(Pixel(mark.left + mark.width, mark.rowBelow - 1), white);
  }
}

TEST_F(HotKeyText, AnAcceleratorAfterATabIsRightAligned) {
  Fresh();
  DrawHotKeyText(surface, x0, y0, "Save\tCtrl+S", 0);
  int labelWidth = 0, acceleratorWidth = 0;
  surface->TextExtent("Save", 4, &labelWidth, nullptr);
  surface->TextExtent("Ctrl+S", 6, &acceleratorWidth, nullptr);
  int acceleratorLeft = width - acceleratorWidth - 15;
  EXPECT_TRUE(ColumnsLit(x0, x0 + labelWidth - 1));
  EXPECT_FALSE(ColumnsLit(x0 + labelWidth + 2, acceleratorLeft - 2));
  EXPECT_TRUE(ColumnsLit(acceleratorLeft, width - 16));
  EXPECT_FALSE(ColumnsLit(width - 12, width - 1));
}

TEST_F(HotKeyText, ADisabledLabelIsGreyOverAWhiteCopyWithADoubleUnderline) {
  Fresh();
  DrawHotKeyTextDisabled(surface, x0, y0, "My File", KeyValue(KeyCode::f), true);
  // The label's first row of glyph pixels lies above its white copy (one
  // pixel right and down): grey strokes over black, never brighter than grey.
  int top = 0;
  while (top < height && !ColumnsLitInRow(top)) top++;
  ASSERT_LT(top, height);
  int strokes = 0;
  for (int x = 0; x < width; x++) {
    EXPECT_LE(Pixel(x, top) & 0xFF, 0x80u) << x;
    strokes += (Pixel(x, top) & 0xFF) >= 0x60;
  }
  EXPECT_GT(strokes, 0);
  int whites = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) whites += Pixel(x, y) == white;
  EXPECT_GT(whites, 10);
  Mark mark = MarkOf("My File", 3);
  EXPECT_TRUE(RowHas(mark.rowBelow - 1, grey, mark.left, mark.left + mark.width - 1));
  EXPECT_TRUE(RowHas(mark.rowBelow, white, mark.left + 1, mark.left + mark.width));
  EXPECT_TRUE(surface->textOpacity);

  Fresh();
  DrawHotKeyTextDisabled(surface, x0, y0, nullptr, KeyValue(KeyCode::f), true);
  EXPECT_FALSE(ColumnsLit(0, width - 1));
}

// In text mode a disabled label is drawn in the disabled colour without
// its copy, and the marked letter again in yellow at its character cell.
TEST_F(HotKeyText, TextModeMarksTheLetterInItsCellWithoutACopy) {
  auto* app = static_cast<GuiApplication*>(com::oInstance_New(class_GuiApplication));
  com::oInstance_IncRef(app);
  ASSERT_EQ(guiApp, app);
  app->textMode = true;
  Fresh();
  DrawHotKeyTextDisabled(surface, x0, y0, "My File", KeyValue(KeyCode::f), true);
  com::oInstance_DecRef(app);
  int cell = x0 + 3 * 8, cw = 0;
  surface->TextExtent("F", 1, &cw, nullptr);
  int whites = 0, yellowOutside = 0, yellowInside = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      uint p = Pixel(x, y);
      whites += p == white;
      bool yellow = (p >> 16) > 0x40 && (p >> 8 & 0xFF) > 0x40 && (p & 0xFF) < (p >> 16) / 2;
      (x >= cell && x < cell + cw + 1 ? yellowInside : yellowOutside) += yellow;
    }
  EXPECT_EQ(whites, 0);
  EXPECT_GT(yellowInside, 3);
  EXPECT_EQ(yellowOutside, 0);
}

// A window writes its caption through the same drawing, marking its hot
// key and greyed while disabled.
TEST_F(HotKeyText, AWindowWritesItsCaptionWithItsHotKey) {
  auto* window = static_cast<Window*>(com::oInstance_New(class_Window));
  com::oInstance_IncRef(window);
  window->SetTextProperty("My File");
  HotKeySlot slot{nullptr, nullptr, window, KeyValue(KeyCode::f)};
  window->hotKeySlot = &slot;  // as a created window keeps it
  com::Method* method = com::oClass_FindMethod(class_Window, "WriteCaption", nullptr);
  ASSERT_NE(method, nullptr);
  auto* write = com::BodyOf<void(Window*, Surface*, int, int)>(method->function);
  Mark mark{};
  for (bool disabled : {false, true}) {
    Fresh();
    window->SetDisabled(disabled);
    write(window, surface, x0, y0);
    mark = MarkOf("My File", 3);
    EXPECT_TRUE(RowHas(mark.rowBelow - 1, disabled ? grey : white, mark.left,
                       mark.left + mark.width - 1))
        << disabled;
  }
  window->hotKeySlot = nullptr;
  com::oInstance_DecRef(window);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
