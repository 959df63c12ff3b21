// The "Windows" skin's frame geometry: decoration sizes, client origins,
// minimum sizes, the caption and border areas that move and resize a window,
// and the images and properties its provider answers.
#include <gtest/gtest.h>

#include <string>

#include "gfx/BitmapResource.h"
#include "gui/controls/Button.h"
#include "gui/skins/WindowsSkin.h"
#include "tests/support/skin_frame_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::skins;
using ovrin::bool32;
using ovrin::uint;
namespace sys = ovrin::sys;

namespace {

// In the normal state the expected edges add up per side: contour alone takes 1 pixel, contour
// with fixed 3, sizable makes it 4, and deep puts 2 more inside that, for 6. A bevel without a
// contour takes 2.
constexpr uint contour = WindowBits::contour, fixed = WindowBits::fixed,
               sizable = WindowBits::sizable, deep = WindowBits::deep, bevel = WindowBits::bevel;

// Runs the skin's window functions on frames whose style and state each test picks. The buttons
// are real Button instances because the skin gives them images and a bevel, which a plain window
// could not be asked for afterwards.
class WindowsSkinTest : public ovrin::test::SkinFrameFixture {
 protected:
  void SetUp() override {
    SetUpSkin(RegisterModule_WindowsSkin, "ovrin::gui::skins::WindowsSkin_Window");
    // Frame buttons are Buttons showing the skin's images.
    RegisterModule_Resource(module);
    // Registered from Resource through BitmapResource to Button, after the skin; TearDown undoes
    // the three in reverse.
    RegisterModule_BitmapResource(module);
    RegisterModule_Button(module);
  }

  void TearDown() override {
    // The references go first, while the Button class is still registered, and the list is emptied
    // so that no released pointer stays in it.
    for (Window* window : held) oInstance_DecRef(window);
    held.clear();
    UnregisterModule_Button(module);
    UnregisterModule_BitmapResource(module);
    UnregisterModule_Resource(module);
    SkinFrameFixture::TearDown();
  }

  // Makes a button that lives until TearDown: the reference taken here is the one given back
  // there. The call inside is qualified because this method's own name hides the free function.
  Window* NewButton(const char* name) {
    Window* button = ovrin::gui::controls::NewButton();
    oInstance_IncRef(button);
    held.push_back(button);
    button->SetTextProperty(name);
    return button;
  }
};

// Decorations are the total the frame adds to the client size, the origin its left and top part.
// With sizable and deep that is 6 + 6 = 12 across and 6 + 20 + 6 = 32 down, the 20 being the
// caption, so the client starts at 6, 26. A menu bar adds 25 to both the height and the origin; a
// status bar adds 18 to the height only, as it lies below the client.
TEST_F(WindowsSkinTest, DecorationsAndClientOriginsFollowTheBorderStyle) {
  const struct {
    uint style;
    WindowState state;
    bool statusBar;
    sys::Size decorations;
    sys::Point origin;
  } cases[] = {
      {contour | fixed | sizable | deep, normal, false, {12, 32}, {6, 26}},
      {contour | fixed | sizable | deep | WindowBits::hasMenuBar, normal, false, {12, 57}, {6, 51}},
      {contour | fixed | sizable | deep, normal, true, {12, 50}, {6, 26}},
      {contour | fixed, normal, false, {6, 26}, {3, 23}},
      {contour | fixed | sizable, minimized, false, {6, 26}, {3, 23}},  // frame and caption only
      {contour, normal, false, {2, 2}, {1, 1}},
      {bevel, normal, false, {4, 4}, {2, 2}},
      {bevel, minimized, false, {0, 0}, {2, 2}},
      {0, normal, false, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    Window* window = Framed(c.style, c.state);
    // Any window will do as the status bar here; the borrowed pointer is taken out again at the
    // end of the round.
    if (c.statusBar) window->statusBar = parent;
    sys::Size decorations = Decorations(window);
    sys::Point origin = ClientOrigin(window);
    EXPECT_EQ(decorations.w, c.decorations.w) << std::hex << c.style;
    EXPECT_EQ(decorations.h, c.decorations.h) << std::hex << c.style;
    EXPECT_EQ(origin.x, c.origin.x) << std::hex << c.style;
    EXPECT_EQ(origin.y, c.origin.y) << std::hex << c.style;
    window->statusBar = nullptr;
  }
}

// The same window is asked twice, and only the parent's menu bar changes between the two. Without
// it the height is 3 + 20 + 3 = 26 and the point 10, 5 is in the caption again.
TEST_F(WindowsSkinTest, AMaximizedWindowUnderAMenuBarHasNoCaption) {
  parent->menuBar = parent;  // any window stands for the parent's menu bar
  Window* window = Framed(contour | fixed, maximized);
  EXPECT_EQ(Decorations(window).h, 0);
  EXPECT_FALSE(window_IsMouseMoving(window, 10, 5, 200, 100));
  EXPECT_EQ(Minimum(window).w, 0);
  parent->menuBar = nullptr;
  EXPECT_EQ(Decorations(window).h, 26);
  EXPECT_TRUE(window_IsMouseMoving(window, 10, 5, 200, 100));
}

// The frame takes 12 by 32, so an outer size of 112 by 132 leaves exactly 100 by 100, while 5 by 5
// would come to -7 by -27 and is held at 0.
TEST_F(WindowsSkinTest, ClientSizesNeverGoNegative) {
  Window* window = Framed(contour | fixed | sizable | deep);
  sys::Size client;
  ClientOrigin(window, 5, 5, &client);
  EXPECT_EQ(client.w, 0);
  EXPECT_EQ(client.h, 0);
  ClientOrigin(window, 112, 132, &client);
  EXPECT_EQ(client.w, 100);
  EXPECT_EQ(client.h, 100);
}

// Being sizable widens the plain caption minimum from 60 to 76, but adds nothing to the 124 needed
// with both scroll bars. Without a frame, a vertical scroll bar asks for just its own width of 16.
TEST_F(WindowsSkinTest, MinimumSizesMakeRoomForCaptionBordersAndScrollBars) {
  const struct {
    uint style;
    sys::Size minimum;
  } cases[] = {
      {contour | fixed, {60, 3}},
      {contour | fixed | sizable, {76, 3}},
      {contour | fixed | WindowBits::hasVertScroll | WindowBits::hasHorzScroll, {124, 67}},
      {contour | fixed | sizable | WindowBits::hasVertScroll | WindowBits::hasHorzScroll, {124, 67}},
      {WindowBits::hasVertScroll, {16, 0}},
      {0, {0, 0}},
  };
  for (const auto& c : cases) {
    sys::Size minimum = Minimum(Framed(c.style));
    EXPECT_EQ(minimum.w, c.minimum.w) << std::hex << c.style;
    EXPECT_EQ(minimum.h, c.minimum.h) << std::hex << c.style;
  }
}

TEST_F(WindowsSkinTest, TheCaptionMovesAndTheBordersResize) {
  Window* window = Framed(contour | fixed | sizable);
  const int w = 200, h = 100;
  // With a border of 4 and a caption of 20, the moving area covers x 4 to 195 and y 4 to 23; these
  // two points are its opposite corners.
  EXPECT_TRUE(window_IsMouseMoving(window, 4, 4, w, h));
  EXPECT_TRUE(window_IsMouseMoving(window, 195, 23, w, h));
  EXPECT_FALSE(window_IsMouseMoving(window, 3, 10, w, h));   // the sizing border
  EXPECT_FALSE(window_IsMouseMoving(window, 100, 24, w, h));  // below the caption
  // Each row is a point, whether it resizes, and then the left, top, right and bottom edges it
  // drags. A corner drags two edges at once; at x = 5 the point is already past the 4 pixel
  // border.
  ExpectResizing(window, w, h, {
      {0, 0, true, true, true, false, false},     {199, 0, true, false, true, true, false},
      {0, 99, true, true, false, false, true},    {199, 99, true, false, false, true, true},
      {2, 50, true, true, false, false, false},   {197, 50, true, false, false, true, false},
      {100, 1, true, false, true, false, false},  {100, 98, true, false, false, false, true},
      {100, 50, false, false, false, false, false}, {5, 50, false, false, false, false, false},
  });
  // Minimized, even the corner does not resize. Only the answer is checked, so the flags need no
  // starting values.
  Window* minimizedWindow = Framed(contour | fixed | sizable, minimized);
  bool32 flags[4];
  EXPECT_FALSE(window_IsMouseResizing(minimizedWindow, 0, 0, w, h, &flags[0], &flags[1], &flags[2],
                                      &flags[3]));
}

// The menu bar, the status bar and the frame buttons, placed against the
// frame's edge inset e (and f, e plus a deep edge) after a change of size or state.
TEST_F(WindowsSkinTest, TheNonClientChildrenFollowTheFrame) {
  Window* menu = NewWindow("menu");
  Window* status = NewWindow("status");
  Window* buttons[] = {NewButton("minimize"), NewButton("maximize"), NewButton("close")};
  const sys::Size statusSize{10, 18};
  status->SetSize(&statusSize);
  const struct {
    uint style;
    WindowState state;
    bool parentMenuBar;
    int e, f;
  } cases[] = {
      {contour | fixed | sizable | deep, normal, false, 4, 6},
      {contour | fixed | sizable | deep, minimized, false, 3, 5},
      {contour | fixed | sizable, maximized, true, 2, 2},
      {contour | fixed | sizable, maximized, false, 0, 0},
      {contour | fixed, normal, false, 3, 3},
      {contour, normal, false, 1, 1},
      {0, normal, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + " state " + std::to_string(c.state));
    // The children start with the opposite of the visibility expected of the menu and status bars,
    // so those checks pass only if the update really changes it. All cases share these five
    // children.
    for (Window* child : {menu, status, buttons[0], buttons[1], buttons[2]})
      child->SetVisible(c.state == minimized);
    Window* window = Framed(c.style | WindowBits::hasMenuBar, c.state);
    window->size = {200, 100};
    sys::Point origin = ClientOrigin(window);
    window->clientStart = origin;
    parent->menuBar = c.parentMenuBar ? parent : nullptr;
    window->menuBar = menu;
    window->statusBar = status;
    window->minimizeButton = buttons[0];
    window->maximizeButton = buttons[1];
    window->closeButton = buttons[2];
    window_UpdateNonClient(window);

    bool shown = c.state != minimized;
    EXPECT_EQ(menu->IsVisible(), shown);
    // The menu bar sits directly above the client area, its 25 pixels ending where the client
    // starts. Its place is checked even when it is hidden, unlike the status bar's.
    EXPECT_EQ(menu->position.x, origin.x);
    EXPECT_EQ(menu->position.y, origin.y - 25);
    EXPECT_EQ(menu->size.w, 200 - 2 * c.f);
    EXPECT_EQ(menu->size.h, 25);
    EXPECT_EQ(status->IsVisible(), shown);
    if (shown) {
      EXPECT_EQ(status->anchor.left.type, anchorOffset);
      EXPECT_EQ(status->anchor.left.distance, origin.x);
      EXPECT_EQ(status->anchor.bottom.type, anchorOffset);
      EXPECT_EQ(status->anchor.bottom.distance, c.e);
      EXPECT_EQ(status->anchor.top.type, anchorNone);
      EXPECT_EQ(status->size.w, 200 - 2 * c.f);
      EXPECT_EQ(status->size.h, 18);
    }
    // Distances from the frame's right edge to each button's right side. With e = 4 they are 39,
    // 24 and 6: at 15 pixels wide, minimize and maximize touch, and a gap of 3 separates maximize
    // from close.
    const int rights[] = {c.e + 35, c.e + 20, c.e + 2};
    // The button for the state the window is already in offers the way back, so it shows the
    // restore image.
    const std::string images[] = {c.state == minimized ? "restore" : "minimize",
                                  c.state == maximized ? "restore" : "maximize", "close"};
    for (int i = 0; i < 3; i++) {
      auto* button = static_cast<ovrin::gui::controls::Button*>(buttons[i]);
      EXPECT_TRUE(button->GetBevel()) << i;
      ASSERT_NE(button->GetBitmap(), nullptr) << i;
      EXPECT_EQ(std::string(button->GetBitmap()->GetFileName()),
                "<:ovrin>elements/area-" + images[i] + ".png");
      EXPECT_TRUE(buttons[i]->IsVisible()) << i;
      EXPECT_EQ(buttons[i]->anchor.top.distance, c.e + 2) << i;
      EXPECT_EQ(buttons[i]->anchor.right.type, anchorOffset) << i;
      EXPECT_EQ(buttons[i]->anchor.right.distance, rights[i]) << i;
      EXPECT_EQ(buttons[i]->anchor.left.type, anchorNone) << i;
      EXPECT_EQ(buttons[i]->size.w, 15) << i;
      EXPECT_EQ(buttons[i]->size.h, 15) << i;
    }
    // The next case hangs the same children on another frame, so this one must let go of them
    // first.
    window->menuBar = window->statusBar = nullptr;
    window->minimizeButton = window->maximizeButton = window->closeButton = nullptr;
  }
  parent->menuBar = nullptr;
  // A frame without non-client children has nothing to place.
  window_UpdateNonClient(Framed(contour | fixed | sizable));
}

TEST_F(WindowsSkinTest, TheProviderNamesItselfAndItsImages) {
  Class* provider = FindSkin("Windows");
  ASSERT_NE(provider, nullptr);
  const SkinData* data = GetSkinData(provider);
  EXPECT_FALSE(data->textMode);
  EXPECT_EQ(data->selectionColor.value, 0x0A246Au);
  EXPECT_EQ(data->disabledFrontColor.value, 0x808080u);
  EXPECT_EQ(data->disabledBackColor.value, 0xFFFFFFu);
  EXPECT_EQ(skin_VerticalSBW.OfClass(provider), 16);
  EXPECT_EQ(skin_HorizontalSBH.OfClass(provider), 16);
  const struct {
    uint id;
    const char* path;
    int x, y;
  } cursors[] = {
      {0, "<:ovrin>cursors/arrow.png", 0, 0},
      {2, "<:ovrin>cursors/cross.png", 8, 8},
      {5, "<:ovrin>cursors/size-north-south.png", 4, 10},
      {7, "<:ovrin>cursors/size-west-east.png", 5, 0},
      {8, "<:ovrin>cursors/move.png", 10, 10},
  };
  for (const auto& c : cursors) {
    int x = -1, y = -1;
    // A pointer that is not null, like the -1 coordinates, shows that the provider writes its
    // results: shades must come back as null, not merely be left alone.
    ovrin::byte* shades = reinterpret_cast<ovrin::byte*>(1);
    const char* path = skin_CursorsBitmaps.OfClass(provider, c.id, &x, &y, &shades);
    ASSERT_NE(path, nullptr) << c.id;
    EXPECT_EQ(std::string(path), c.path);
    EXPECT_EQ(x, c.x) << c.id;
    EXPECT_EQ(y, c.y) << c.id;
    EXPECT_EQ(shades, nullptr);
  }
  // An id with no cursor image answers null, and the call must cope with null result pointers.
  EXPECT_EQ(skin_CursorsBitmaps.OfClass(provider, 9, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
