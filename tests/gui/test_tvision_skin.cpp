// The "TVision" skin's frame geometry in character cells: decoration sizes,
// client origins, minimum sizes, the caption row that moves a window, the
// frame cells that resize it, the non-client children it places, and where a
// caption too long for its row is cut.
#include <gtest/gtest.h>

#include <string>

#include "gui/skins/TVisionSkin.h"
#include "tests/support/skin_frame_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::skins;
using ovrin::bool32;
using ovrin::uint;
namespace sys = ovrin::sys;

namespace {

// Since sizable contains fixed, a fixed case and its sizable twin below differ only in the
// resizing bit.
constexpr uint fixed = WindowBits::fixed | WindowBits::contour;
constexpr uint sizable = fixed | WindowBits::sizable;
constexpr uint menuBar = WindowBits::hasMenuBar;
constexpr uint bothBars = WindowBits::hasHorzScroll | WindowBits::hasVertScroll;

class TVisionSkinTest : public ovrin::test::SkinFrameFixture {
 protected:
  void SetUp() override {
    SetUpSkin(RegisterModule_TVisionSkin, "ovrin::gui::skins::TVisionSkin_Window");
  }
};

// The table's numbers are multiples of an 8 by 16 pixel cell. A normal sizable frame takes a
// column on either side (2 x 8 = 16) and a caption row plus a bottom row (2 x 16 = 32); a menu bar
// adds a row, giving 48 and moving the client origin down to 32. A fixed window has only the
// caption row, so a status bar costs it 16 more.
TEST_F(TVisionSkinTest, DecorationsOriginsAndMinimaInCells) {
  const struct {
    uint style;
    WindowState state;
    bool statusBar;
    sys::Size decorations;
    sys::Point origin;
    sys::Size minimum;
  } cases[] = {
      {sizable, normal, false, {16, 32}, {8, 16}, {40, 16}},
      {sizable | menuBar, normal, false, {16, 48}, {8, 32}, {40, 16}},
      {sizable, normal, true, {16, 32}, {8, 16}, {40, 16}},  // the bar sits on the bottom line
      {sizable, maximized, true, {0, 16}, {0, 0}, {24, 16}},
      {sizable, maximized, false, {0, 0}, {0, 0}, {24, 16}},
      {sizable, minimized, true, {0, 0}, {0, 0}, {24, 16}},
      {fixed, normal, false, {0, 16}, {0, 16}, {24, 16}},
      {fixed, normal, true, {0, 32}, {0, 16}, {24, 16}},
      {fixed | menuBar, minimized, false, {0, 0}, {0, 16}, {24, 16}},
      {sizable | bothBars, normal, false, {16, 32}, {8, 16}, {56, 80}},
      {fixed | bothBars, normal, false, {0, 16}, {0, 16}, {56, 80}},
      {WindowBits::hasVertScroll, normal, false, {0, 0}, {0, 0}, {8, 0}},
      {0, normal, false, {0, 0}, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + " state " + std::to_string(c.state));
    Window* window = Framed(c.style, c.state);
    if (c.statusBar) window->statusBar = parent;
    sys::Size decorations = Decorations(window), client, minimum = Minimum(window);
    sys::Point origin = ClientOrigin(window, 200, 100, &client);
    EXPECT_EQ(decorations.w, c.decorations.w);
    EXPECT_EQ(decorations.h, c.decorations.h);
    EXPECT_EQ(origin.x, c.origin.x);
    EXPECT_EQ(origin.y, c.origin.y);
    EXPECT_EQ(client.w, 200 - c.decorations.w);
    EXPECT_EQ(client.h, 100 - c.decorations.h);
    EXPECT_EQ(minimum.w, c.minimum.w);
    EXPECT_EQ(minimum.h, c.minimum.h);
    window->statusBar = nullptr;
  }
  // A client area never goes negative.
  sys::Size client;
  // Plain subtraction would give 8 - 16 = -8 and 8 - 32 = -24 here.
  ClientOrigin(Framed(sizable), 8, 8, &client);
  EXPECT_EQ(client.w, 0);
  EXPECT_EQ(client.h, 0);
}

TEST_F(TVisionSkinTest, AMaximizedWindowUnderAParentWithAMenuBarHasNoCaption) {
  parent->style.Set(menuBar, true);
  Window* window = Framed(fixed, maximized);
  EXPECT_EQ(Minimum(window).w, 0);
  EXPECT_FALSE(window_IsMouseMoving(window, 10, 5, 200, 100));
  // Only the parent's style changes between the two checks, so the same window regains its caption
  // without being framed again: the answer is worked out from the parent at the time of the call.
  parent->style.Set(menuBar, false);
  EXPECT_TRUE(window_IsMouseMoving(window, 10, 5, 200, 100));
}

TEST_F(TVisionSkinTest, TheCaptionRowMovesAndTheFrameCellsResize) {
  const int w = 200, h = 96;
  Window* framed = Framed(sizable);
  Window* plain = Framed(fixed);
  // For width 200 the caption runs from x 8 to 191, between the corner cells at 0 to 7 and 192 to
  // 199, and from y 0 to 15. Without a resizing frame it spans the full width.
  EXPECT_TRUE(window_IsMouseMoving(framed, 8, 0, w, h));
  EXPECT_TRUE(window_IsMouseMoving(framed, 191, 15, w, h));
  EXPECT_FALSE(window_IsMouseMoving(framed, 7, 5, w, h)) << "the corner cell resizes";
  EXPECT_FALSE(window_IsMouseMoving(framed, 100, 16, w, h));
  EXPECT_TRUE(window_IsMouseMoving(plain, 0, 0, w, h));
  EXPECT_TRUE(window_IsMouseMoving(plain, 199, 15, w, h));
  // A row holds x, y, the expected answer, and then the left, top, right and bottom flags. The
  // point (191, 80) lies one pixel short of the last column, which starts at 192, yet it resizes
  // right and bottom: on the bottom row that corner is wider than one cell.
  ExpectResizing(framed, w, h, {
      {0, 0, true, true, true, false, false},     {199, 0, true, false, true, true, false},
      {192, 15, true, false, true, true, false},  {0, 95, true, true, false, false, true},
      {199, 95, true, false, false, true, true},  {191, 80, true, false, false, true, true},
      {3, 50, true, true, false, false, false},   {195, 50, true, false, false, true, false},
      {100, 8, true, false, true, false, false},  {100, 88, true, false, false, false, true},
      {100, 50, false, false, false, false, false}, {8, 16, false, false, false, false, false},
  });
  // Started nonzero so that the final check shows the flags being cleared even though the answer
  // is no.
  bool32 flags[4] = {7, 7, 7, 7};
  for (Window* unframed : {Framed(sizable, maximized), plain})
    EXPECT_FALSE(window_IsMouseResizing(unframed, 0, 0, w, h, &flags[0], &flags[1], &flags[2],
                                        &flags[3]));
  EXPECT_FALSE(flags[0] || flags[1] || flags[2] || flags[3]);
}

TEST_F(TVisionSkinTest, TheMenuAndStatusBarsFollowTheFrame) {
  Window* menu = NewWindow("menu");
  Window* status = NewWindow("status");
  const struct {
    uint style;
    WindowState state;
    int menuWidth, statusSide;
    uint statusBackground;
  } cases[] = {
      {sizable, normal, 184, 8, 0x000000},
      {sizable, maximized, 200, 0, 0xD4D0C8},
      {fixed, normal, 200, 0, 0xD4D0C8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + " state " + std::to_string(c.state));
    Window* window = Framed(c.style | menuBar, c.state);
    window->size = {200, 96};
    // The client origin is set by hand to the same point in each case, so the menu is expected one
    // row above it, at y 32 - 16 = 16, whatever the state. Only its width follows the frame: 200 -
    // 2 x 8 = 184 with side columns, 200 without.
    window->clientStart = {8, 32};
    window->menuBar = menu;
    window->statusBar = status;
    // Hidden beforehand so that the visibility check proves the update shows it.
    status->SetVisible(false);
    window_UpdateNonClient(window);
    EXPECT_EQ(menu->position.x, 8);
    EXPECT_EQ(menu->position.y, 16);
    EXPECT_EQ(menu->size.w, c.menuWidth);
    EXPECT_EQ(menu->size.h, 16);
    EXPECT_TRUE(status->IsVisible());
    EXPECT_EQ(status->anchor.left.distance, c.statusSide);
    EXPECT_EQ(status->anchor.right.distance, c.statusSide);
    EXPECT_EQ(status->anchor.bottom.type, anchorOffset);
    EXPECT_EQ(status->anchor.bottom.distance, 0);
    EXPECT_EQ(status->anchor.top.type, anchorNone);
    EXPECT_EQ(status->GetBackground().value, c.statusBackground);
    window->menuBar = window->statusBar = nullptr;
  }
  // The bar is still visible from the last case, so finding it hidden proves that the update of a
  // minimized window hides it.
  Window* minimizedWindow = Framed(sizable, minimized);
  minimizedWindow->statusBar = status;
  window_UpdateNonClient(minimizedWindow);
  EXPECT_FALSE(status->IsVisible());
  minimizedWindow->statusBar = nullptr;
}

TEST_F(TVisionSkinTest, TheProviderIsTheTextModeSkinWithoutImages) {
  Class* provider = FindSkin("TVision");
  ASSERT_NE(provider, nullptr);
  const SkinData* data = GetSkinData(provider);
  EXPECT_TRUE(data->textMode);
  EXPECT_EQ(data->selectionColor.value, 0x0A246Au);
  EXPECT_EQ(data->disabledFrontColor.value, 0x808080u);
  EXPECT_EQ(data->disabledBackColor.value, 0xFFFFFFu);
  EXPECT_EQ(skin_VerticalSBW.OfClass(provider), 8);
  EXPECT_EQ(skin_HorizontalSBH.OfClass(provider), 16);
  int x = -1, y = -1;
  EXPECT_EQ(skin_CursorsBitmaps.OfClass(provider, 0, &x, &y, nullptr), nullptr);
  EXPECT_EQ(x, -1) << "no hot spot is written";
  EXPECT_EQ(skin_GetBitmap.OfClass(provider, closeBitmap), nullptr);
}

// The four cases fit width - 80 with a floor of 16: 400 gives 320, 96 gives exactly 16, and 80 and
// 40 would give 0 and -40 but stay at 16.
TEST(TVisionCaption, ALongCaptionEndsInAnEllipsisNeverLeftOfTheSecondCell) {
  const struct {
    int width, x;
  } cases[] = {{400, 320}, {96, 16}, {80, 16}, {40, 16}};
  for (const auto& c : cases) EXPECT_EQ(CaptionEllipsisX(c.width), c.x) << c.width;
}

}  // namespace
