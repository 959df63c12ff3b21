// Mouse routing through the recording platform interface: capture, the
// order of activation and delivery on a press, disabled and click-through
// windows, Alt-drag moving, frame resizing and clamped coordinates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/Key.h"
#include "gui/WindowMouse.h"
#include "gui/skins/WindowsSkin.h"
#include "tests/support/gui_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gui;
using ovrin::bool32;
using ovrin::uint;
namespace sys = ovrin::sys;
using ovrin::test::events;

namespace {

bool passOn = true;

std::string Name(const Window* window) { return window->text ? window->text : "?"; }

bool Log(Window* window, const char* what, int x, int y, uint mods) {
  events.push_back(Name(window) + "." + what + "(" + std::to_string(x) + "," + std::to_string(y) +
                   (mods & Modifiers::isActivate ? ",activating" : "") + ")");
  return passOn;
}

bool OnLeftButtonDown(Window* w, int x, int y, uint mods) { return Log(w, "down", x, y, mods); }
bool OnLeftButtonUp(Window* w, int x, int y, uint mods) { return Log(w, "up", x, y, mods); }
bool OnMouseMove(Window* w, int x, int y, uint mods) { return Log(w, "move", x, y, mods); }
// Hovering never stops an event here: only the buttons' answers do.
bool OnMouseOver(Window* w, int x, int y, uint mods) { return Log(w, "over", x, y, mods), true; }
bool OnMouseLeave(Window* w, uint mods) { return Log(w, "leave", 0, 0, mods), true; }
bool OnActivate(Window* w, bool active, Window*, bool32*, bool) {
  events.push_back(Name(w) + (active ? ".activate" : ".deactivate"));
  return true;
}

class Mouse : public ovrin::test::GuiFixture {
 protected:
  Class* mouseWindow = nullptr;
  Window* top = nullptr;

  void SetUp() override {
    GuiFixture::SetUp();
    RegisterModule_WindowsSkin(module);
    passOn = true;
    mouseWindow =
        DeclareInterface(nullptr, "MouseWindow", "ovrin::gui::skins::WindowsSkin_Window", module).cls;
    WindowBodies bodies;
    bodies.OnLeftButtonDown = OnLeftButtonDown;
    bodies.OnLeftButtonUp = OnLeftButtonUp;
    bodies.OnMouseMove = OnMouseMove;
    bodies.OnMouseOver = OnMouseOver;
    bodies.OnMouseLeave = OnMouseLeave;
    bodies.OnActivate = OnActivate;
    ClassRegistration{mouseWindow}.Fill(bodies);
    StartGui();
    top = Open("top", nullptr, 100, 50, 300, 200);
    events.clear();
    ovrin::test::platform.calls.clear();
  }

  Window* Open(const char* name, Window* parent, int x, int y, int w, int h, uint style = 0) {
    auto* window = static_cast<Window*>(oInstance_New(mouseWindow));
    oInstance_IncRef(window);
    held.push_back(window);
    window->SetTextProperty(name);
    window->style.value |= style;
    if (parent) window->SetParent(parent);
    const sys::Point at{x, y};
    const sys::Size size{w, h};
    window->SetPosition(&at);
    window->SetSize(&size);
    EXPECT_TRUE(window->Create()) << name;
    return window;
  }

  // An event at a desktop point, as the platform hands it to the root.
  bool Send(int method, int x, int y, uint mods = 0, bool activate = false) {
    return MouseRoute(top, static_cast<uint>(method), x, y, &mods, false, activate);
  }

  bool MouseRoute(Window* root, uint method, int x, int y, uint* mods, bool consequential,
                  bool activate) {
    Method* routing = oClass_FindMethod(class_Window, "MouseMessage", module);
    auto* body = BodyOf<bool(Window*, uint, int, int, uint*, bool, bool)>(routing->function);
    return body(root, method, x, y, mods, consequential, activate);
  }

  // Puts the window at the top of its siblings' z-order.
  void Raise(Window* window) {
    window->parent->children.Move(window, window->parent->LastChild());
  }

  int Down() const { return window_OnLeftButtonDown.vid; }
  int Up() const { return window_OnLeftButtonUp.vid; }
  int Move() const { return window_OnMouseMove.vid; }
};

TEST_F(Mouse, OneWindowHoldsTheCaptureAtATime) {
  Window* a = Open("a", top, 10, 10, 50, 50);
  Window* b = Open("b", top, 100, 10, 50, 50);
  ovrin::test::platform.calls.clear();
  EXPECT_TRUE(a->Capture());
  EXPECT_FALSE(b->Capture());
  EXPECT_TRUE(a->Capture());
  EXPECT_EQ(ovrin::test::platform.Count("SetMouseCapture"), 1);
  b->ReleaseCapture();  // not its capture: nothing
  EXPECT_TRUE(a == guiApp->captured);
  a->ReleaseCapture();
  EXPECT_TRUE(b->Capture());
  EXPECT_EQ(ovrin::test::platform.Count("SetMouseCapture"), 3);
  b->ReleaseCapture();
}

TEST_F(Mouse, ThePressedWindowIsActivatedBeforeItHearsThePress) {
  Window* a = Open("a", top, 10, 10, 50, 50);
  Window* b = Open("b", top, 100, 10, 50, 50);
  Activate(a);
  events.clear();
  sys::Point at{top->absPosition.x + top->clientStart.x + 105,
                top->absPosition.y + top->clientStart.y + 15};
  EXPECT_TRUE(Send(Down(), at.x, at.y, 0, true));
  EXPECT_TRUE(top->activeChild == b);
  std::vector<std::string> expected{"a.deactivate", "b.activate", "b.over(5,5,activating)",
                                    "b.down(5,5,activating)"};
  EXPECT_EQ(events, expected);
  events.clear();
  EXPECT_TRUE(Send(Up(), at.x, at.y));
  EXPECT_EQ(events, (std::vector<std::string>{"b.up(5,5)"}));
  // The capture decides while it is held, wherever the pointer goes.
  a->Capture();
  events.clear();
  Send(Move(), at.x + 40000, at.y);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "a.move(32767,5)");
  a->ReleaseCapture();
}

TEST_F(Mouse, ADisabledWindowNeitherActivatesNorHearsAPress) {
  Window* under = Open("under", top, 0, 0, 200, 100);
  Window* off = Open("off", top, 10, 10, 50, 50);
  off->SetDisabled(true);
  Activate(under);
  Raise(off);  // activating `under` raised it
  events.clear();
  int x = top->absPosition.x + top->clientStart.x + 20, y = top->absPosition.y + top->clientStart.y + 20;
  Send(Down(), x, y, 0, true);
  EXPECT_TRUE(top->activeChild == under);
  EXPECT_TRUE(events.empty() || events == std::vector<std::string>{"under.over(20,20)"});
  // Hover goes to the enabled window beneath.
  EXPECT_TRUE(guiApp->pointerOver == under);
}

TEST_F(Mouse, AClickThroughWindowPassesWhatItDoesNotConsume) {
  Open("below", top, 0, 0, 200, 100);
  Window* glass = Open("glass", top, 0, 0, 200, 100);
  Raise(glass);
  glass->style.Set(WindowBits::clickThrough, true);
  int x = top->absPosition.x + top->clientStart.x + 20, y = top->absPosition.y + top->clientStart.y + 20;
  events.clear();
  EXPECT_TRUE(Send(Up(), x, y));
  EXPECT_NE(std::find(events.begin(), events.end(), "glass.up(20,20)"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "below.up(20,20)"), events.end());
  events.clear();
  passOn = false;
  EXPECT_FALSE(Send(Up(), x, y));
  EXPECT_NE(std::find(events.begin(), events.end(), "glass.up(20,20)"), events.end());
  EXPECT_EQ(std::find(events.begin(), events.end(), "below.up(20,20)"), events.end());
}

TEST_F(Mouse, AltDragMovesAMoveableWindowAndHoldsBackEvents) {
  Window* pad = Open("pad", top, 20, 20, 60, 40);
  pad->moveable = true;
  int x = pad->absPosition.x + 5, y = pad->absPosition.y + 5;
  events.clear();
  Send(Down(), x, y, Modifiers::alt, true);
  EXPECT_TRUE(guiApp->windowMoving == pad);
  Send(Move(), x + 30, y + 12);
  EXPECT_EQ(pad->position.x, 50);
  EXPECT_EQ(pad->position.y, 32);
  Send(Move(), x - 500, y - 500);  // one pixel stays inside the parent
  EXPECT_EQ(pad->position.x, 1 - 60);
  EXPECT_EQ(pad->position.y, 1 - 40);
  Send(Up(), x, y);
  EXPECT_TRUE(guiApp->windowMoving == nullptr);
  EXPECT_TRUE(guiApp->captured == nullptr);
  for (const std::string& event : events) {
    EXPECT_EQ(event.find(".down"), std::string::npos) << event;
    EXPECT_EQ(event.find(".up"), std::string::npos) << event;
  }
  events.clear();
  Send(Up(), pad->absPosition.x + 5, pad->absPosition.y + 5);
  EXPECT_EQ(events.back(), "pad.up(5,5)");
}

TEST_F(Mouse, DraggingTheFrameResizesTheWindow) {
  Window* framed = Open("framed", top, 20, 20, 120, 80,
                        WindowBits::contour | WindowBits::fixed | WindowBits::sizable);
  int right = framed->absPosition.x + 119, bottom = framed->absPosition.y + 79;
  Send(Down(), right, bottom, 0, true);
  ASSERT_TRUE(guiApp->windowMoving == framed);
  EXPECT_TRUE(guiApp->dragState.resizing);
  Send(Move(), right + 30, bottom + 10);
  EXPECT_EQ(framed->size.w, 150);
  EXPECT_EQ(framed->size.h, 90);
  EXPECT_EQ(framed->position.x, 20);
  Send(Up(), right + 30, bottom + 10);
  // The top-left corner: the left edge stops at the skin's minimum width.
  int left = framed->absPosition.x, topEdge = framed->absPosition.y;
  Send(Down(), left + 1, topEdge + 1, 0, true);
  ASSERT_TRUE(guiApp->dragState.resizeLeft);
  Send(Move(), left + 400, topEdge - 100);
  sys::MinMaxValue decoW = 0, decoH = 0;
  window_GetDecorationsSize(framed, &decoW, &decoH);
  EXPECT_EQ(framed->size.w, framed->skinMinSize.x + decoW);
  EXPECT_EQ(framed->position.y, 0);  // never above the parent's top
  Send(Up(), left + 400, topEdge - 100);
}

}  // namespace

namespace {

TEST_F(Mouse, AWindowNoSkinFramesHasNoCaptionOrEdgeToDrag) {
  Window* plain = NewWindow("plain", top);
  const sys::Point at{10, 10};
  const sys::Size size{40, 30};
  plain->SetPosition(&at);
  plain->SetSize(&size);
  ASSERT_TRUE(plain->Create());
  Send(Down(), plain->absPosition.x, plain->absPosition.y, 0, true);
  EXPECT_TRUE(guiApp->windowMoving == nullptr);
  EXPECT_TRUE(guiApp->captured == nullptr);
  Send(Up(), plain->absPosition.x, plain->absPosition.y);
}

}  // namespace
