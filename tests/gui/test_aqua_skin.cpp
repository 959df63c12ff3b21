// The "Aqua" skin applied at run time to the whole loaded runtime on the
// software display, its images read from the runtime's archive: frame
// geometry, the switch back and forth with the "Windows" skin, pill-shaped
// text buttons and their hit test, vertical scroll bars with 24-pixel image
// arrows, and scroll bars and frames that go from one skin to the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "gfx/BitmapResource.h"
#include "gui/GuiApplication.h"
#include "gui/Key.h"
#include "gui/Window.h"
#include "gui/controls/Button.h"
#include "gui/controls/ScrollBar.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

::testing::Environment* const runtime =
    ::testing::AddGlobalTestEnvironment(new test::LoadedRuntime);

constexpr uint navy = 0x000080;
constexpr int fixedStyle = 3, contourStyle = 1, fixedDeepStyle = 11, sizableStyle = 7;

class Aqua : public test::SkinDisplayFixture {
 protected:
  void SetUp() override {
    SkinDisplayFixture::SetUp();
    gui->SetSkin("Aqua");
    ASSERT_STREQ(gui->GetSkin(), "Aqua");
    MakeRoot();
  }

  void MakeRoot() {
    root = Place(class_Window, nullptr, 0, 0, 300, 200, navy);
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
    ASSERT_TRUE(root->display->Resize(300, 200));
  }

  Window* Framed(int border, WindowState state = normal) {
    Window* window = Place(class_Window, root, 20, 20, 200, 120, 0xFFFFFF, border);
    window->state = state;
    return window;
  }

  Button* TextButton(int x, int y, int w, int h) {
    auto* button = static_cast<Button*>(Place(class_Button, root, x, y, w, h, 0xD4D0C8));
    button->SetTextProperty("OK");
    EXPECT_TRUE(button->Create());
    return button;
  }

  ScrollBar* Bar(ScrollDirection direction, int w, int h, int x = 10) {
    auto* bar = static_cast<ScrollBar*>(Place(class_ScrollBar, root, x, 10, w, h, 0xE0E0E0));
    bar->SetDirection(direction);
    EXPECT_TRUE(bar->Create());
    return bar;
  }

  // A vertical bar over a tenth of a hundred, its thumb part way down.
  ScrollBar* ShortBar(int x) {
    ScrollBar* bar = Bar(ScrollDirection::vertical, 16, 116, x);
    bar->SetSeen(10);
    bar->SetTotal(100);
    bar->SetThumbPosition(45);
    return bar;
  }

  // `bar` alike to `model` in every part a skin dresses: the buttons' tables
  // (a per-instance method left behind shows here), arrows and thumb.
  static void ExpectSameParts(ScrollBar* bar, ScrollBar* model) {
    const std::pair<Button*, Button*> parts[] = {
        {bar->upBtn, model->upBtn}, {bar->downBtn, model->downBtn}, {bar->thumb, model->thumb}};
    for (auto [part, modelPart] : parts) {
      for (int slot = 0; slot < part->_class->vTblSize; slot++)
        EXPECT_EQ(part->_vTbl[slot], modelPart->_vTbl[slot]) << "slot " << slot;
      EXPECT_EQ(part->position.y, modelPart->position.y);
      EXPECT_EQ(part->size.h, modelPart->size.h);
      EXPECT_EQ(part->box.top, modelPart->box.top);
      EXPECT_EQ(part->box.bottom, modelPart->box.bottom);
      EXPECT_EQ(part->GetBevel(), modelPart->GetBevel());
      EXPECT_EQ(part->options.Has(ButtonBits::offset), modelPart->options.Has(ButtonBits::offset));
      const gfx::BitmapResource* image = part->bitmaps[up];
      const gfx::BitmapResource* modelImage = modelPart->bitmaps[up];
      ASSERT_EQ(image == nullptr, modelImage == nullptr);
      if (image) EXPECT_STREQ(image->fileName, modelImage->fileName);
    }
  }

  // The window's pixels, drawn while it is the active one (a bar's thumb
  // shows the focus then, a frame its active caption).
  std::vector<uint> DrawnActive(Window* window) {
    Activate(window);
    root->Update(nullptr);
    Pass();
    std::vector<uint> pixels;
    for (int y = 0; y < window->size.h; y++)
      for (int x = 0; x < window->size.w; x++) pixels.push_back(At(window, x, y));
    return pixels;
  }

  static int Differing(const std::vector<uint>& pixels, const std::vector<uint>& model) {
    if (pixels.size() != model.size()) return int(std::max(pixels.size(), model.size()));
    int differing = 0;
    for (size_t i = 0; i < pixels.size(); i++) differing += pixels[i] != model[i];
    return differing;
  }

  void ExpectSamePixels(Window* window, Window* model) {
    std::vector<uint> pixels = DrawnActive(window);
    EXPECT_EQ(Differing(pixels, DrawnActive(model)), 0);
  }
};

TEST_F(Aqua, FramesTakeTheSkinsDecorationsClientOriginAndMinimum) {
  struct Case {
    int border;
    WindowState state;
    uint extra;
    sys::Size decorations;
    sys::Point origin;
    sys::Size minimum;
  } cases[] = {
      {fixedStyle, normal, 0, {12, 31}, {5, 25}, {100, 8}},
      {fixedDeepStyle, normal, 0, {16, 35}, {7, 27}, {100, 8}},
      {fixedStyle, maximized, 0, {0, 22}, {0, 22}, {68, 8}},
      {contourStyle, normal, 0, {2, 2}, {1, 1}, {0, 0}},
      {fixedStyle, normal, WindowBits::hasVertScroll | WindowBits::hasHorzScroll, {12, 31},
       {5, 25}, {132, 72}},
  };
  for (const Case& c : cases) {
    Window* window = Framed(c.border, c.state);
    window->style.Set(c.extra, true);
    sys::MinMaxValue w = -1, h = -1;
    window_GetDecorationsSize(window, &w, &h);
    EXPECT_EQ(w, c.decorations.w) << c.border << " " << c.state;
    EXPECT_EQ(h, c.decorations.h) << c.border << " " << c.state;
    int x = -1, y = -1;
    sys::MinMaxValue ww = 200, wh = 120, cw = -1, ch = -1;
    window_SetWindowArea(window, &x, &y, &ww, &wh, &cw, &ch);
    EXPECT_EQ(x, c.origin.x) << c.border << " " << c.state;
    EXPECT_EQ(y, c.origin.y) << c.border << " " << c.state;
    EXPECT_EQ(cw, 200 - c.decorations.w);
    window_SetWindowMinimum(window, &w, &h);
    EXPECT_EQ(w, c.minimum.w) << c.border << " " << c.state;
    EXPECT_EQ(h, c.minimum.h) << c.border << " " << c.state;
  }
  // A captioned window is never opaque; the caption moves it.
  Window* captioned = Framed(fixedStyle);
  EXPECT_FALSE(window_IsOpaque(captioned));
  EXPECT_TRUE(window_IsOpaque(Framed(contourStyle)));
  EXPECT_TRUE(window_IsMouseMoving(captioned, 5, 3, 200, 120));
  EXPECT_FALSE(window_IsMouseMoving(captioned, 4, 3, 200, 120));
  EXPECT_FALSE(window_IsMouseMoving(captioned, 5, 25, 200, 120));
  bool32 rx, ry, rex, rey;
  Window* sizable = Framed(sizableStyle);
  EXPECT_TRUE(window_IsMouseResizing(sizable, 190, 118, 200, 120, &rx, &ry, &rex, &rey));
  EXPECT_TRUE(rex && rey && !rx && !ry);
}

TEST_F(Aqua, SkinsSwitchAtRunTimeAndCreatedWindowsFollow) {
  Window* window = Framed(fixedStyle);
  ASSERT_TRUE(window->Create());
  EXPECT_EQ(window->clientStart.x, 5);
  EXPECT_EQ(window->clientStart.y, 25);
  gui->SetSkin("Windows");
  EXPECT_EQ(window->clientStart.x, 3);
  EXPECT_EQ(window->clientStart.y, 23);
  gui->SetSkin("Aqua");
  EXPECT_EQ(window->clientStart.y, 25);
  EXPECT_EQ(window->clientSize.w, 200 - 12);
}

TEST_F(Aqua, TextButtonsArePillsDrawnBeyondTheirBoxAndHitOnlyOnTheirShape) {
  Button* button = TextButton(60, 60, 100, 20);
  // Two spaces wider for the rounded ends; caps 37 pixels high from 1 above
  // the button, 8 beyond each side.
  int w = button->size.w;
  EXPECT_GT(w, 100);
  EXPECT_EQ(button->box.left, -8);
  EXPECT_EQ(button->box.right, w - 1 + 8);
  EXPECT_EQ(button->box.top, -1);
  EXPECT_EQ(button->box.bottom, 19 + 15);
  EXPECT_FALSE(window_IsOpaque(button));
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {{0, 0, false}, {50, 10, true}, {2, 10, true}, {w - 1, 0, false},
               {w - 3, 10, true}, {-1, 10, false}, {50, 20, false}};
  for (const Case& c : cases)
    EXPECT_EQ(window_IsInside(button, c.x, c.y), c.inside) << c.x << "," << c.y;

  root->Update(nullptr);
  Pass();
  EXPECT_EQ(At(button, 1, 1), navy) << "the corner outside the pill shows what lies below";
  EXPECT_NE(At(button, 50, 10), navy) << "the pill's face";
  EXPECT_NE(At(button, 50, 10), 0xD4D0C8u) << "not the plain bevelled face";

  // A button of no height has no shape, and asking does not divide by it.
  Button* flat = TextButton(60, 100, 100, 20);
  flat->size.h = 0;
  EXPECT_FALSE(window_IsInside(flat, 0, 0));
}

TEST_F(Aqua, VerticalBarsGetImageArrowsAndTheirThumbDragsOverTheLongerArrows) {
  ScrollBar* bar = Bar(ScrollDirection::vertical, 16, 116);
  EXPECT_EQ(bar->upBtn->size.h, 24);
  EXPECT_EQ(bar->downBtn->size.h, 24);
  EXPECT_EQ(bar->downBtn->position.y, 116 - 24);
  EXPECT_FALSE(bar->downBtn->GetBevel());
  ASSERT_NE(bar->downBtn->bitmaps[up], nullptr);
  EXPECT_STREQ(bar->downBtn->bitmaps[up]->fileName, "<:ovrin>aqua/scrollDown.png");
  // Track 68, thumb 16, 52 pixels to move it over 91 positions.
  bar->SetSeen(10);
  bar->SetTotal(100);
  bar->SetThumbPosition(45);
  EXPECT_EQ(bar->thumb->position.y, 24 + 52 * 45 / 90);
  bar->SetThumbPosition(0);
  ASSERT_EQ(bar->thumb->position.y, 24);
  // Pressed 5 down, moved 26 further: the thumb starts 26 into the track.
  window_OnLeftButtonDown(bar->thumb, 5, 5, Modifiers::left);
  window_OnMouseMove(bar->thumb, 5, 31, Modifiers::left);
  window_OnLeftButtonUp(bar->thumb, 5, 31, 0);
  EXPECT_EQ(bar->thumbPosition, 45);
  // The rounded thumb draws beyond its box above and below.
  EXPECT_EQ(bar->thumb->box.top, -6);
  EXPECT_EQ(bar->thumb->box.bottom, bar->thumb->size.h - 1 + 6);
  EXPECT_EQ(bar->thumb->size.w, 16) << "the thumb keeps the bar's width";
  EXPECT_TRUE(window_IsInside(bar->thumb, 15, 15));
  EXPECT_FALSE(window_IsInside(bar->thumb, 16, 15));

  ScrollBar* across = Bar(ScrollDirection::horizontal, 116, 16);
  EXPECT_EQ(across->upBtn->size.w, 16);
  EXPECT_TRUE(across->downBtn->GetBevel()) << "horizontal bars keep the plain arrows";
  ASSERT_NE(across->downBtn->bitmaps[up], nullptr);
  EXPECT_STREQ(across->downBtn->bitmaps[up]->fileName, "<:ovrin>elements/arrow-right.png");
}

TEST_F(Aqua, BarsSwitchedBetweenSkinsLookAndBehaveAsBarsMadeUnderTheSkinTheyEndUnder) {
  ScrollBar* madeUnderAqua = ShortBar(10);
  gui->SetSkin("Windows");
  ScrollBar* madeUnderWindows = ShortBar(40);
  EXPECT_EQ(madeUnderAqua->upBtn->size.h, 16);
  ExpectSameParts(madeUnderAqua, madeUnderWindows);
  ExpectSamePixels(madeUnderAqua, madeUnderWindows);
  // The rounded thumb leaves the corners of its box unpainted, showing what
  // was drawn there before: under this skin the parts are compared.
  gui->SetSkin("Aqua");
  ScrollBar* model = ShortBar(70);
  ExpectSameParts(madeUnderWindows, model);
  ExpectSameParts(madeUnderAqua, model);
}

// Every window made under "Windows": none of them has loaded the shared
// border images when the skin becomes "Aqua".
class FramesMadeUnderWindows : public Aqua {
 protected:
  void SetUp() override {
    SkinDisplayFixture::SetUp();
    MakeRoot();
  }

  Window* Frame(int x, int y) {
    Window* frame = Place(class_Window, root, x, y, 130, 85, 0xFFFFFF, fixedStyle);
    EXPECT_TRUE(frame->Create());
    return frame;
  }

  // The skin's images among the window's resources, in list order.
  static std::vector<gfx::BitmapResource*> AquaImagesOf(const Window* window) {
    std::vector<gfx::BitmapResource*> found;
    auto* item = static_cast<const ResPtr*>(window->resources.first);
    for (; item; item = item->next) {
      auto* image = static_cast<gfx::BitmapResource*>(item->resource);
      if (image->_class != gfx::class_BitmapResource || !image->fileName) continue;
      if (!strncmp(image->fileName, "<:ovrin>aqua/", 13)) found.push_back(image);
    }
    return found;
  }
};

TEST_F(FramesMadeUnderWindows, LookAsFramesMadeUnderTheSkinTheyAreSwitchedTo) {
  Window* switched = Frame(10, 10);
  gui->SetSkin("Aqua");
  // Drawn before any window made under this skin could load the borders.
  std::vector<uint> switchedLook = DrawnActive(switched);
  Window* madeUnderAqua = Frame(160, 10);
  EXPECT_EQ(Differing(switchedLook, DrawnActive(madeUnderAqua)), 0);
  std::vector<gfx::BitmapResource*> borders = AquaImagesOf(madeUnderAqua);
  ASSERT_EQ(borders.size(), 8u);
  EXPECT_EQ(AquaImagesOf(switched), borders);
  ASSERT_NE(borders[0]->bitmap, nullptr);

  // Graphics loaded again under the same skin keep the borders.
  Window* holder = Place(class_Window, root, 10, 105, 280, 90, 0xC0C0C0);
  ASSERT_TRUE(holder->Create());
  madeUnderAqua->SetParent(holder);
  EXPECT_EQ(AquaImagesOf(madeUnderAqua), borders);

  // Back under "Windows" no frame holds the borders, and they go.
  gui->SetSkin("Windows");
  EXPECT_TRUE(AquaImagesOf(switched).empty());
  EXPECT_TRUE(AquaImagesOf(madeUnderAqua).empty());
  ExpectSamePixels(switched, Frame(160, 10));
  for (gfx::BitmapResource* border : borders) EXPECT_EQ(border->bitmap, nullptr);
}

}  // namespace
