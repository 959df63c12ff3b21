// Mouse routing through the recording platform interface: capture, the
// order of activation and delivery on a press, disabled and click-through
// windows, Alt-drag moving, frame resizing and clamped coordinates, pointer
// shapes, synthesised moves, keyboard moving and sizing, the pointer's range
// and position, middle-button scrolling and the caption's double click.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gui/Key.h"
#include "gui/WindowKeys.h"
#include "gui/WindowLayout.h"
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

// The answer Log gives for presses, releases, moves, double clicks and middle presses. True lets
// an event go on; a test sets it to false to make the windows consume one. It is a global that
// outlives a test, so SetUp puts it back to true.
bool passOn = true;

std::string Name(const Window* window) { return window->text ? window->text : "?"; }

// Builds one log entry such as "b.down(5,5,activating)". A suffix appears when its modifier bit is
// set, with ",activating" before ",side". Tests compare whole strings, so a change of format or
// suffix order breaks their expected values.
bool Log(Window* window, const char* what, int x, int y, uint mods) {
  events.push_back(Name(window) + "." + what + "(" + std::to_string(x) + "," + std::to_string(y) +
                   (mods & Modifiers::isActivate ? ",activating" : "") +
                   (mods & Modifiers::isSideEffect ? ",side" : "") + ")");
  return passOn;
}

bool OnLeftButtonDown(Window* w, int x, int y, uint mods) { return Log(w, "down", x, y, mods); }
bool OnLeftButtonUp(Window* w, int x, int y, uint mods) { return Log(w, "up", x, y, mods); }
bool OnMouseMove(Window* w, int x, int y, uint mods) { return Log(w, "move", x, y, mods); }
// Hovering never stops an event here: only the buttons' answers do.
bool OnMouseOver(Window* w, int x, int y, uint mods) { return Log(w, "over", x, y, mods), true; }
// Leaving has no position, so zeros fill the coordinate slots and the entry reads
// "text.leave(0,0,side)". The comma operator logs first and then answers true, whatever passOn
// holds.
bool OnMouseLeave(Window* w, uint mods) { return Log(w, "leave", 0, 0, mods), true; }
bool OnLeftDoubleClick(Window* w, int x, int y, uint mods) { return Log(w, "double", x, y, mods); }
bool OnMiddleButtonDown(Window* w, int x, int y, uint mods) { return Log(w, "middle", x, y, mods); }
// Records the key's number and drops the character. The Alt-drag test relies on this to see key 0
// arrive at the root.
bool OnKeyDown(Window* w, uint key, ovrin::com::unichar) {
  events.push_back(Name(w) + ".key(" + std::to_string(key) + ")");
  return true;
}
// The windows' answer to a proposed state change. With false the change is refused and the window
// keeps its state; SetUp restores true for the next test.
bool stateChangeAnswer = true;
bool OnStateChange(Window* w, WindowState state, uint) {
  events.push_back(Name(w) + ".state(" + std::to_string(state) + ")");
  return stateChangeAnswer;
}
// One handler serves both directions, so a change of active window leaves two entries whose order
// can be checked: "a.deactivate", then "b.activate".
bool OnActivate(Window* w, bool active, Window*, bool32*, bool) {
  events.push_back(Name(w) + (active ? ".activate" : ".deactivate"));
  return true;
}

// Base fixture: a window class whose handlers write to the shared event log, one top-level window
// to route from, and helpers that turn desktop points into routed messages.
class Mouse : public ovrin::test::GuiFixture {
 protected:
  Class* mouseWindow = nullptr;
  Window* top = nullptr;

  // Middle-button scrolling needs windows with real scroll bars.
  Mouse() { controls = true; }

  // The order matters. The base fixture supplies the module, the skin is registered before a class
  // is declared on top of its window, and the handlers are filled in before the first window is
  // opened, so that top has them too.
  void SetUp() override {
    GuiFixture::SetUp();
    RegisterModule_WindowsSkin(module);
    passOn = true;
    stateChangeAnswer = true;
    mouseWindow =
        DeclareInterface(nullptr, "MouseWindow", "ovrin::gui::skins::WindowsSkin_Window", module).cls;
    WindowBodies bodies;
    bodies.OnLeftButtonDown = OnLeftButtonDown;
    bodies.OnLeftButtonUp = OnLeftButtonUp;
    bodies.OnMouseMove = OnMouseMove;
    bodies.OnMouseOver = OnMouseOver;
    bodies.OnMouseLeave = OnMouseLeave;
    bodies.OnActivate = OnActivate;
    bodies.OnLeftDoubleClick = OnLeftDoubleClick;
    bodies.OnMiddleButtonDown = OnMiddleButtonDown;
    bodies.OnStateChange = OnStateChange;
    bodies.OnKeyDown = OnKeyDown;
    ClassRegistration{mouseWindow}.Fill(bodies);
    StartGui();
    top = Open("top", nullptr, 100, 50, 300, 200);
    // Opening top may already have logged events and platform calls. Both records are emptied so
    // that a test sees what it caused itself.
    events.clear();
    ovrin::test::platform.calls.clear();
  }

  // Creates a window of the logging class at a position in its parent's client area. Name, style,
  // parent, position and size are set before Create, so the window is born in place. Creating one
  // under the pointer logs hover events at once, which is why many tests clear the log afterwards.
  Window* Open(const char* name, Window* parent, int x, int y, int w, int h, uint style = 0) {
    auto* window = static_cast<Window*>(oInstance_New(mouseWindow));
    // The reference taken here goes with the entry in held, so the raw pointers the tests keep
    // stay usable, even after a window's Destroy.
    oInstance_IncRef(window);
    held.push_back(window);
    window->SetTextProperty(name);
    // Adds to the bits the class has already set instead of replacing them.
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
    // The platform's pointer is placed first, because code that asks the platform for the
    // position, as a synthesised move does, must find the same point as the message carries.
    ovrin::test::platform.pointerX = x;
    ovrin::test::platform.pointerY = y;
    // The modifiers go by address, but they are this function's own copy, so nothing the routing
    // writes there reaches the caller. Routing starts at top; for a window under another root a
    // test calls MouseRoute itself.
    return MouseRoute(top, static_cast<uint>(method), x, y, &mods, false, activate);
  }

  // Finds the routing method by name in the window class and calls its body directly. The
  // signature given to BodyOf has to match the body's exactly, since the compiler has no way to
  // check it against a method found at run time.
  bool MouseRoute(Window* root, uint method, int x, int y, uint* mods, bool consequential,
                  bool activate) {
    Method* routing = oClass_FindMethod(class_Window, "MouseMessage", module);
    auto* body = BodyOf<bool(Window*, uint, int, int, uint*, bool, bool)>(routing->function);
    return body(root, method, x, y, mods, consequential, activate);
  }

  // Puts the window at the top of its siblings' z-order.
  void Raise(Window* window) {
    // The last child is the topmost, so moving a window behind the current last child brings it to
    // the front.
    window->parent->children.Move(window, window->parent->LastChild());
  }

  // An event is identified to the routing by the vid of its window method, which Send passes on as
  // the method number.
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
  // A repeated capture by the holder succeeds without a second platform call, and the refused
  // attempt by b makes none either.
  EXPECT_EQ(ovrin::test::platform.Count("SetMouseCapture"), 1);
  b->ReleaseCapture();  // not its capture: nothing
  EXPECT_TRUE(a == guiApp->captured);
  a->ReleaseCapture();
  EXPECT_TRUE(b->Capture());
  // One call for a's capture, one for its release and one for b's capture. A release also goes
  // through SetMouseCapture, so a call from b's earlier release would have made the count four.
  EXPECT_EQ(ovrin::test::platform.Count("SetMouseCapture"), 3);
  b->ReleaseCapture();
}

TEST_F(Mouse, ThePressedWindowIsActivatedBeforeItHearsThePress) {
  Window* a = Open("a", top, 10, 10, 50, 50);
  Window* b = Open("b", top, 100, 10, 50, 50);
  Activate(a);
  events.clear();
  // A point at (105,15) in top's client area, turned into desktop coordinates. Window b starts at
  // (100,10), so it hears (5,5).
  sys::Point at{top->absPosition.x + top->clientStart.x + 105,
                top->absPosition.y + top->clientStart.y + 15};
  EXPECT_TRUE(Send(Down(), at.x, at.y, 0, true));
  EXPECT_TRUE(top->activeChild == b);
  // The activation changed what stands under the pointer: a move follows the press.
  std::vector<std::string> expected{"a.deactivate", "b.activate", "b.over(5,5,activating)",
                                    "b.down(5,5,activating)", "b.move(5,5,side)"};
  // The whole list is compared, not searched, so an extra, missing or reordered event fails the
  // test.
  EXPECT_EQ(events, expected);
  events.clear();
  EXPECT_TRUE(Send(Up(), at.x, at.y));
  EXPECT_EQ(events, (std::vector<std::string>{"b.up(5,5)"}));
  // The capture decides while it is held, wherever the pointer goes.
  a->Capture();
  events.clear();
  // Relative to a, x would be 105 - 10 + 40000 = 40095, beyond a signed 16-bit value, so it is
  // clamped to 32767. The y is 15 - 10 = 5.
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
  // The hover entry for the window beneath may or may not be there. A press or an activation of
  // either window would make both comparisons fail.
  EXPECT_TRUE(events.empty() || events == std::vector<std::string>{"under.over(20,20)"});
  // Hover goes to the enabled window beneath.
  EXPECT_TRUE(guiApp->pointerOver == under);
}

// Both windows sit at (0,0) with the same size, so a release that passes through the upper one
// reaches the lower one with the same coordinates.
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
  // The upper window now consumes the release: the one beneath hears nothing and Send reports
  // false.
  passOn = false;
  EXPECT_FALSE(Send(Up(), x, y));
  EXPECT_NE(std::find(events.begin(), events.end(), "glass.up(20,20)"), events.end());
  EXPECT_EQ(std::find(events.begin(), events.end(), "below.up(20,20)"), events.end());
}

// Follows one drag from press to release. The window moves by the pointer's distance from the
// press: 20 + 30 = 50 across and 20 + 12 = 32 down.
TEST_F(Mouse, AltDragMovesAMoveableWindowAndHoldsBackEvents) {
  Window* pad = Open("pad", top, 20, 20, 60, 40);
  pad->moveable = true;
  int x = pad->absPosition.x + 5, y = pad->absPosition.y + 5;
  events.clear();
  Send(Down(), x, y, Modifiers::alt, true);
  EXPECT_TRUE(guiApp->windowMoving == pad);
  EXPECT_NE(std::find(events.begin(), events.end(), "top.key(0)"), events.end())
      << "the root hears that Alt was not pressed alone";
  Send(Move(), x + 30, y + 12);
  EXPECT_EQ(pad->position.x, 50);
  EXPECT_EQ(pad->position.y, 32);
  Send(Move(), x - 500, y - 500);  // one pixel stays inside the parent
  // The pointer's way alone would put x at 20 - 500 = -480. It stops at 1 - 60 = -59, where the
  // last column of the 60-pixel window still shows; the height of 40 gives -39 in the same way.
  EXPECT_EQ(pad->position.x, 1 - 60);
  EXPECT_EQ(pad->position.y, 1 - 40);
  Send(Up(), x, y);
  EXPECT_TRUE(guiApp->windowMoving == nullptr);
  EXPECT_TRUE(guiApp->captured == nullptr);
  // The press that began the drag and the release that ended it belong to the drag, so no window
  // may have heard either.
  for (const std::string& event : events) {
    EXPECT_EQ(event.find(".down"), std::string::npos) << event;
    EXPECT_EQ(event.find(".up"), std::string::npos) << event;
  }
  events.clear();
  // With the drag over, the next release is delivered as usual. The point is taken from the
  // window's present place, since the drag has moved it.
  Send(Up(), pad->absPosition.x + 5, pad->absPosition.y + 5);
  EXPECT_EQ(events.back(), "pad.up(5,5)");
}

TEST_F(Mouse, DraggingTheFrameResizesTheWindow) {
  Window* framed = Open("framed", top, 20, 20, 120, 80,
                        WindowBits::contour | WindowBits::fixed | WindowBits::sizable);
  // The last pixel of a 120 by 80 window is at offset (119,79), so this press lands on the
  // bottom-right corner and drags both edges.
  int right = framed->absPosition.x + 119, bottom = framed->absPosition.y + 79;
  Send(Down(), right, bottom, 0, true);
  ASSERT_TRUE(guiApp->windowMoving == framed);
  EXPECT_TRUE(guiApp->dragState.resizing);
  Send(Move(), right + 30, bottom + 10);
  // 120 + 30 = 150 wide and 80 + 10 = 90 high. The opposite corner stays put, so the position is
  // unchanged.
  EXPECT_EQ(framed->size.w, 150);
  EXPECT_EQ(framed->size.h, 90);
  EXPECT_EQ(framed->position.x, 20);
  Send(Up(), right + 30, bottom + 10);
  // The top-left corner: the left edge stops at the skin's minimum width.
  int left = framed->absPosition.x, topEdge = framed->absPosition.y;
  Send(Down(), left + 1, topEdge + 1, 0, true);
  ASSERT_TRUE(guiApp->dragState.resizeLeft);
  // Pulls the left edge 400 to the right, far past the right edge of a window 150 wide, and the
  // top edge 100 up from y = 20. Both limits are thus hit in one move.
  Send(Move(), left + 400, topEdge - 100);
  sys::MinMaxValue decoW = 0, decoH = 0;
  window_GetDecorationsSize(framed, &decoW, &decoH);
  // skinMinSize leaves out the frame, so the decorations' width is added to get the smallest outer
  // width.
  EXPECT_EQ(framed->size.w, framed->skinMinSize.x + decoW);
  EXPECT_EQ(framed->position.y, 0);  // never above the parent's top
  Send(Up(), left + 400, topEdge - 100);
}

}  // namespace

namespace {

// Uses the fixture's NewWindow instead of Open, so the window is not of the skinned class. The
// press falls on its very first pixel, where a framed window would start a resize from the corner.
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

namespace {

// The style of a window that can be both moved and sized. Without the sizable bit the frame can
// still be moved from the keyboard but not sized.
constexpr uint frame = WindowBits::contour | WindowBits::fixed | WindowBits::sizable;

// Adds two windows side by side in top, a framed one and a plain one with its own cursor, so that
// tests can tell shapes from the frame, a window and its parent apart.
class PointerMouse : public Mouse {
 protected:
  Window* framed = nullptr;
  Window* text = nullptr;

  void SetUp() override {
    Mouse::SetUp();
    framed = Open("framed", top, 20, 20, 120, 80, frame);
    text = Open("text", top, 220, 20, 60, 40);
    SetWindowProperty(text, "cursor", guiApp->GetCursor(iBeam));
    SetWindowProperty(top, "cursor", guiApp->GetCursor(cross));
    events.clear();
    ovrin::test::platform.calls.clear();
  }

  template <typename T>
  void SetWindowProperty(Window* window, const char* name, T value) {
    // Sets the value through the property and not the field, so the setter's side effects run. One
    // test depends on that to see the shape change while the pointer stands still.
    SetProperty(oClass_FindProperty(class_Window, name, module), window, value);
  }

  // The shape shown for a point of a window (window coordinates).
  int ShapeAt(Window* window, int x, int y) {
    // Coordinates count from the window's outer corner, so the frame can be reached too. The move
    // makes the routing choose a shape, and Shape then reads the last one the platform was given.
    Send(Move(), window->absPosition.x + x, window->absPosition.y + y);
    return Shape();
  }
  int Shape() const {
    // -1 means that no shape has been recorded yet.
    return ovrin::test::platform.cursors.empty() ? -1 : ovrin::test::platform.cursors.back();
  }
  // Turns client coordinates into a desktop point. It differs from ShapeAt's coordinates by
  // clientStart, the room the frame and caption take up.
  sys::Point Client(Window* window, int x, int y) const {
    return {window->absPosition.x + window->clientStart.x + x,
            window->absPosition.y + window->clientStart.y + y};
  }
};

TEST_F(PointerMouse, TheShapeComesFromTheFrameOrTheWindowUnderThePointer) {
  struct Case {
    const char* where;
    int x, y;  // in framed's window coordinates
    SystemCursor shape;
  } cases[] = {
      {"bottom-right corner", 119, 79, sizeNWSE},
      {"top-left corner", 1, 1, sizeNWSE},
      {"top-right corner", 117, 1, sizeNESW},
      {"bottom-left corner", 2, 78, sizeNESW},
      {"right edge", 118, 40, sizeWE},
      {"left edge", 1, 40, sizeWE},
      {"bottom edge", 60, 78, sizeNS},
      {"top edge", 60, 1, sizeNS},
      // Over the caption the pointer is on the parent's frame area.
      {"caption", 60, 12, cross},
      {"client area", framed->clientStart.x + 10, framed->clientStart.y + 10, arrow},
  };
  for (const Case& c : cases) EXPECT_EQ(ShapeAt(framed, c.x, c.y), c.shape) << c.where;
  EXPECT_EQ(ShapeAt(text, 5, 5), iBeam);
  // A window without a cursor of its own shows its parent's.
  SetWindowProperty(text, "cursor", static_cast<Cursor*>(nullptr));
  EXPECT_EQ(Shape(), cross) << "the setter refreshes the shape under a still pointer";
}

TEST_F(PointerMouse, DragsCapturesAndModalWindowsDecideTheShape) {
  sys::Point edge{framed->absPosition.x + 118, framed->absPosition.y + 40};
  Send(Down(), edge.x, edge.y, 0, true);
  // Offset 40 + 50 = 90 is below the window's 80 rows, so no edge lies under the pointer. The
  // shape must come from the edge taken at the press.
  Send(Move(), edge.x + 20, edge.y + 50);  // below the window: the drag's edge still decides
  EXPECT_EQ(Shape(), sizeWE);
  Send(Up(), edge.x + 20, edge.y + 50);
  EXPECT_EQ(ShapeAt(text, 5, 5), iBeam);

  text->moveable = true;
  Send(Down(), text->absPosition.x + 5, text->absPosition.y + 5, Modifiers::alt, true);
  EXPECT_EQ(Shape(), SystemCursor::moving);
  Send(Up(), text->absPosition.x + 5, text->absPosition.y + 5);

  // The capturing window's cursor counts wherever the pointer goes.
  ASSERT_TRUE(text->Capture());
  // This point in framed showed the arrow in the table of shapes above; the I-beam here can come
  // from the capturing window alone.
  EXPECT_EQ(ShapeAt(framed, framed->clientStart.x + 5, framed->clientStart.y + 5), iBeam);
  text->ReleaseCapture();

  // A window that waits for a modal dialog shows the arrow.
  Window* dialog = Open("dialog", nullptr, 600, 400, 100, 80);
  dialog->SetMaster(top);
  // The blocked state is set up by hand, without running a dialog, and has to be cleared by hand
  // at the end.
  top->modalSlave = dialog;
  EXPECT_EQ(ShapeAt(text, 5, 5), arrow);
  EXPECT_EQ(ShapeAt(framed, 119, 79), arrow) << "no resize shape on a blocked frame";
  top->modalSlave = nullptr;
}

// A window that drags with the capture, as the spheres demonstration does:
// pressed, it captures; released, it lets go of the capture in its handler.
Window* dragger = nullptr;

// Acts on the window named by dragger. Once that is null the handler still logs but takes no
// capture.
bool DraggerDown(Window* w, int x, int y, uint mods) {
  if (w == dragger) w->Capture();
  return Log(w, "down", x, y, mods);
}

bool DraggerUp(Window* w, int x, int y, uint mods) {
  Log(w, "up", x, y, mods);
  if (w == dragger) {
    // The release happens before the ".released" entry is written. A move sent from inside
    // ReleaseCapture would therefore be logged ahead of that entry, and the test would see it.
    w->ReleaseCapture();
    events.push_back(Name(w) + ".released");
  }
  return true;
}

TEST_F(PointerMouse, ReleasingTheCaptureInAHandlerSendsTheMoveAfterTheHandler) {
  Window* pad = Open("pad", top, 20, 150, 60, 30);
  dragger = pad;
  WindowBodies drags;
  drags.OnLeftButtonDown = DraggerDown;
  drags.OnLeftButtonUp = DraggerUp;
  // Replaces two handlers on this one window. Hover and moves still reach the class's handlers,
  // which write the last two expected entries.
  FillInstance(pad, drags);
  sys::Point at = Client(pad, 5, 5);
  Send(Down(), at.x, at.y, 0, true);
  ASSERT_TRUE(guiApp->captured == pad);
  events.clear();
  Send(Up(), at.x + 3, at.y);
  // Cleared before the checks because the global would otherwise go on pointing at this test's
  // window.
  dragger = nullptr;
  // Hover starts again from the synthesised move, a side effect of the release.
  std::vector<std::string> expected{"pad.up(8,5)", "pad.released", "pad.over(8,5,side)",
                                    "pad.move(8,5,side)"};
  EXPECT_EQ(events, expected);
  EXPECT_TRUE(guiApp->captured == nullptr);
}

TEST_F(PointerMouse, ASynthesisedMoveFindsTheWindowUnderAStillPointer) {
  // The text window starts at (220,20) in top, so its point (4,6) is top's (224,26). Both pairs
  // turn up in the expected events.
  sys::Point at = Client(text, 4, 6);
  Send(Move(), at.x, at.y);
  events.clear();
  // The window under the pointer goes away: the next one hears the pointer.
  text->SetVisible(false);
  events.clear();
  SynthesizeMouseMove(top, false);
  std::vector<std::string> expected{"text.leave(0,0,side)", "top.over(224,26,side)",
                                    "top.move(224,26,side)"};
  EXPECT_EQ(events, expected);
  // Shown again, or made there, a window hears the pointer at once.
  events.clear();
  text->SetVisible(true);
  EXPECT_NE(std::find(events.begin(), events.end(), "text.over(4,6,side)"), events.end());
  events.clear();
  // The pointer is still at (224,26) in top, so a window made at (224,24) hears (0,2).
  Open("fresh", top, 224, 24, 10, 10);
  EXPECT_NE(std::find(events.begin(), events.end(), "fresh.over(0,2,side)"), events.end());
  events.clear();
  // Nothing while a window is moved, unless forced; nothing off every window.
  framed->moveable = true;
  Send(Down(), framed->absPosition.x + 60, framed->absPosition.y + 12, 0, true);
  ASSERT_TRUE(guiApp->windowMoving == framed);
  // Counting the position queries shows that the unforced call gives up before it even asks where
  // the pointer is.
  int before = ovrin::test::platform.Count("GetMousePosition");
  SynthesizeMouseMove(top, false);
  EXPECT_EQ(ovrin::test::platform.Count("GetMousePosition"), before);
  Send(Up(), framed->absPosition.x + 60, framed->absPosition.y + 12);
  ovrin::test::platform.pointerX = ovrin::test::platform.pointerY = -500;
  events.clear();
  SynthesizeMouseMove(top, false);
  EXPECT_TRUE(events.empty());
}

TEST_F(PointerMouse, TheRangeAndPositionAreInClientCoordinates) {
  Window* desktop = guiApp->desktop;
  sys::Point origin = Client(framed, 0, 0);
  // Writes a rectangle the way the recording platform does: left, top, right, bottom. The client
  // and window ranges end on the last pixel, hence the - 1 and the 119 and 79. The bounds of a box
  // given by the caller are passed on unchanged, apart from the shift to the client origin.
  auto box = [](int l, int t, int r, int b) {
    return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
           std::to_string(b);
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    std::string range;
  } cases[] = {
      {"client", [&] { framed->SetMouseRangeToClient(); },
       box(origin.x, origin.y, origin.x + framed->clientSize.w - 1,
           origin.y + framed->clientSize.h - 1)},
      {"window", [&] { framed->SetMouseRangeToWindow(); },
       box(framed->absPosition.x, framed->absPosition.y, framed->absPosition.x + 119,
           framed->absPosition.y + 79)},
      {"box", [&] { sys::Box b{-2, 3, 10, 20}; framed->SetMouseRange(&b); },
       box(origin.x - 2, origin.y + 3, origin.x + 10, origin.y + 20)},
      {"none", [&] { framed->SetMouseRange(nullptr); }, "free"},
      {"none in full screen",
       [&] {
         // Full-screen mode is on for this one call: lifting the range then confines the pointer
         // to the desktop's box instead of freeing it.
         guiApp->fullScreenMode = true;
         framed->SetMouseRange(nullptr);
         guiApp->fullScreenMode = false;
       },
       box(desktop->box.left, desktop->box.top, desktop->box.right, desktop->box.bottom)},
      {"desktop", [&] { desktop->SetMouseRangeToWindow(); }, "free"},
      {"free", [&] { FreeMouseRange(); }, "free"},
  };
  for (const Case& c : cases) {
    c.act();
    ASSERT_FALSE(ovrin::test::platform.ranges.empty()) << c.what;
    EXPECT_EQ(ovrin::test::platform.ranges.back(), c.range) << c.what;
  }
  ovrin::test::platform.pointerX = origin.x + 7;
  // Three pixels above the client area, to show that the position may be negative and is not
  // clamped.
  ovrin::test::platform.pointerY = origin.y - 3;
  int x = 0, y = 0;
  framed->GetMousePosition(&x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, -3);
  // Either output pointer may be null when the caller wants one coordinate.
  desktop->GetMousePosition(&x, nullptr);
  EXPECT_EQ(x, origin.x + 7);
  Method* frameRelative = oClass_FindMethod(class_Window, "GetNCMousePosition", module);
  ASSERT_NE(frameRelative, nullptr);
  // This variant counts from the window's outer corner, so both results are larger than the client
  // ones by clientStart.
  BodyOf<void(Window*, int*, int*)>(frameRelative->function)(framed, &x, &y);
  EXPECT_EQ(x, framed->clientStart.x + 7);
  EXPECT_EQ(y, framed->clientStart.y - 3);
  // Full screen with the desktop inactive: the program has no pointer.
  guiApp->fullScreenMode = true;
  desktop->active = false;
  framed->GetMousePosition(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  guiApp->fullScreenMode = false;
}

}  // namespace

namespace {

class KeyboardMouse : public PointerMouse {
 protected:
  // Sends a key down through top. False means that a keyboard move or size consumed it; true means
  // that it went on to the windows, whose handler answers true.
  bool Key(KeyCode code) { return DispatchKey(top, window_OnKeyDown.vid, KeyValue(code), 0); }

  // Puts the framed window back to its first place and size, so the expected values of each case
  // can be written as 20 and 120 by 80 plus the change.
  void PlaceFramed() {
    const sys::Point at{20, 20};
    const sys::Size size{120, 80};
    framed->SetPosition(&at);
    framed->SetSize(&size);
  }
};

// Starting a keyboard move places the pointer on a corner of the window, and an arrow key then
// shifts the pointer, which drags the corner along. Sizing to the right takes the pointer from
// offset 119 to 120 and the width from 120 to 121.
TEST_F(KeyboardMouse, ArrowKeysMoveAndSizeThroughThePointer) {
  Activate(framed);
  struct Case {
    bool resize;
    KeyCode key;
    int dx, dy, dw, dh;
  } cases[] = {
      {false, KeyCode::right, 1, 0, 0, 0}, {false, KeyCode::left, -1, 0, 0, 0},
      {false, KeyCode::up, 0, -1, 0, 0},   {false, KeyCode::down, 0, 1, 0, 0},
      {true, KeyCode::right, 0, 0, 1, 0},  {true, KeyCode::left, 0, 0, -1, 0},
      {true, KeyCode::up, 0, 0, 0, -1},    {true, KeyCode::down, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.resize ? "size " : "move ") + std::to_string(int(c.key)));
    PlaceFramed();
    // Emptied for each case, so the last range read below is one that this start has set.
    ovrin::test::platform.ranges.clear();
    StartKeyboardMoveSize(framed, c.resize);
    ASSERT_TRUE(guiApp->windowMoving == framed);
    EXPECT_TRUE(guiApp->captured == framed);
    // The pointer waits on the corner that follows it, held in the parent's client area.
    int cornerX = framed->absPosition.x + (c.resize ? 119 : 0);
    int cornerY = framed->absPosition.y + (c.resize ? 79 : 0);
    EXPECT_EQ(ovrin::test::platform.pointerX, cornerX);
    EXPECT_EQ(ovrin::test::platform.pointerY, cornerY);
    sys::Point client = Client(top, 0, 0);
    EXPECT_EQ(ovrin::test::platform.ranges.back(),
              std::to_string(client.x) + "," + std::to_string(client.y) + "," +
                  std::to_string(client.x + top->clientSize.w - 1) + "," +
                  std::to_string(client.y + top->clientSize.h - 1));
    EXPECT_FALSE(Key(c.key)) << "consumed";
    EXPECT_EQ(framed->position.x, 20 + c.dx);
    EXPECT_EQ(framed->position.y, 20 + c.dy);
    EXPECT_EQ(framed->size.w, 120 + c.dw);
    EXPECT_EQ(framed->size.h, 80 + c.dh);
    EXPECT_FALSE(Key(KeyCode::escape));
    EXPECT_TRUE(guiApp->windowMoving == nullptr);
    EXPECT_TRUE(guiApp->captured == nullptr);
    EXPECT_EQ(ovrin::test::platform.ranges.back(), "free");
  }
  // Outside a move the arrows are the windows' own keys again.
  events.clear();
  EXPECT_TRUE(Key(KeyCode::right));
  EXPECT_EQ(framed->position.x, 20);
  // In text mode a step is a character cell, and the window stays on the grid.
  guiApp->textMode = true;
  StartKeyboardMoveSize(framed, false);
  int startX = ovrin::test::platform.pointerX;
  Key(KeyCode::right);
  EXPECT_EQ(ovrin::test::platform.pointerX, startX + 8);
  Key(KeyCode::down);
  // A step of 8 takes x from 20 to 28, and the grid brings it back to 24, a multiple of 8. The y
  // ends on a grid line in the same way, at 32.
  EXPECT_EQ(framed->position.x, 24);
  EXPECT_EQ(framed->position.y, 32);
  Key(KeyCode::escape);
  guiApp->textMode = false;
}

// Moving needs a frame and a window that is not maximized; sizing also needs the sizable bit and a
// window that is not minimized. The desktop does not move at all.
TEST_F(KeyboardMouse, OnlyAFramedWindowInItsPlaceMovesFromTheKeyboard) {
  Window* plain = Open("plain", top, 160, 120, 40, 30);  // no frame
  Window* fixedOnly = Open("fixedOnly", top, 220, 120, 40, 30, WindowBits::contour | WindowBits::fixed);
  struct Case {
    const char* what;
    Window* window;
    WindowState state;
    bool resize;
    bool starts;
  } cases[] = {
      {"move framed", framed, normal, false, true},
      {"size framed", framed, normal, true, true},
      {"move maximized", framed, maximized, false, false},
      {"size minimized", framed, minimized, true, false},
      {"move minimized", framed, minimized, false, true},
      {"move without a frame", plain, normal, false, false},
      {"size a fixed frame", fixedOnly, normal, true, false},
      {"move a fixed frame", fixedOnly, normal, false, true},
      {"the desktop", guiApp->desktop, normal, false, false},
  };
  for (const Case& c : cases) {
    WindowState kept = c.window->state;
    // Written straight to the field, so the window takes on the state without being resized or
    // asked. The old value goes back after the case.
    c.window->state = c.state;
    StartKeyboardMoveSize(c.window, c.resize);
    EXPECT_EQ(guiApp->windowMoving == c.window, c.starts) << c.what;
    // Called for the refused cases too, so that no case inherits a drag from the one before.
    EndMoveSize(c.window);
    c.window->state = kept;
  }
}

TEST_F(KeyboardMouse, AMiddleDragScrollsAWindowThatScrollsAndHoldsBackItsEvents) {
  Window* page = Open("page", top, 20, 120, 100, 60, WindowBits::hasVertScroll);
  ASSERT_NE(page->sbv, nullptr);
  SetScrollArea(page, 100, 300, false);
  sys::Point at = Client(page, 50, 30);
  Send(window_OnMiddleButtonDown.vid, at.x, at.y, 0, true);
  ASSERT_TRUE(guiApp->dragState.scrollingWindow == page);
  EXPECT_TRUE(guiApp->captured == page);
  // Compares the beginning of the entry, so a suffix such as ",activating" does not matter.
  EXPECT_EQ(events.back().rfind("page.middle(50,30", 0), 0u) << events.back();
  events.clear();
  struct Step {
    int pointerDy;
    // The offset counts from the press and not from the previous step, and the content follows the
    // pointer: 40 up scrolls to 40, then 10 up gives 10. Going 25 down would give -25 and stops at
    // 0; 1000 up stops at 300 - 60 = 240, the area's height less the window's.
    int scrollY;
  } steps[] = {{-40, 40}, {-10, 10}, {25, 0}, {-1000, 240}};
  for (const Step& step : steps) {
    Send(Move(), at.x, at.y + step.pointerDy);
    EXPECT_EQ(page->scroll.y, step.scrollY) << step.pointerDy;
    EXPECT_EQ(Shape(), SystemCursor::moving);
  }
  EXPECT_EQ(page->scroll.x, 0);
  for (const std::string& event : events) EXPECT_EQ(event.find(".move"), std::string::npos) << event;
  Send(window_OnMiddleButtonUp.vid, at.x, at.y);
  EXPECT_TRUE(guiApp->dragState.scrollingWindow == nullptr);
  EXPECT_TRUE(guiApp->captured == nullptr);
  EXPECT_EQ(events.back(), "page.move(50,30,side)") << "delivery resumes once the drag is over";
  // A window that does not scroll hears the press and starts no scroll.
  events.clear();
  Send(window_OnMiddleButtonDown.vid, Client(text, 5, 5).x, Client(text, 5, 5).y, 0, true);
  EXPECT_TRUE(guiApp->dragState.scrollingWindow == nullptr);
  EXPECT_NE(std::find(events.begin(), events.end(), "text.middle(5,5,activating)"), events.end());
}

TEST_F(KeyboardMouse, ADoubleClickOnTheCaptionMaximizesAndRestores) {
  framed->SetHasMaximize(true);
  sys::Point caption{framed->absPosition.x + 60, framed->absPosition.y + 12};
  int dbl = window_OnLeftDoubleClick.vid;
  // False because the caption's double click was used up by the change of state, and the window's
  // own double-click handler does not run.
  EXPECT_FALSE(Send(dbl, caption.x, caption.y, 0, true));
  EXPECT_EQ(framed->state, maximized);
  EXPECT_EQ(framed->position.x, 0);
  EXPECT_EQ(framed->position.y, 0);
  // A child window fills its parent's client area, not the desktop.
  EXPECT_EQ(framed->size.w, top->clientSize.w);
  EXPECT_EQ(framed->size.h, top->clientSize.h);
  EXPECT_NE(std::find(events.begin(), events.end(), "framed.state(2)"), events.end());
  for (const std::string& event : events) EXPECT_EQ(event.find(".double"), std::string::npos) << event;
  // Maximized, the caption is at the window's top.
  EXPECT_FALSE(Send(dbl, framed->absPosition.x + 60, framed->absPosition.y + 12, 0, true));
  EXPECT_EQ(framed->state, normal);
  // The place and size from before maximizing come back, so they must have been kept while the
  // window was maximized.
  EXPECT_EQ(framed->position.x, 20);
  EXPECT_EQ(framed->size.w, 120);
  EXPECT_EQ(framed->size.h, 80);
  // The window may refuse; a double click in the client area is the window's own.
  stateChangeAnswer = false;
  Send(dbl, caption.x, caption.y, 0, true);
  EXPECT_EQ(framed->state, normal);
  events.clear();
  sys::Point inside = Client(framed, 10, 10);
  EXPECT_TRUE(Send(dbl, inside.x, inside.y, 0, true));
  EXPECT_EQ(events.back(), "framed.double(10,10)");
  // Without a maximize button the caption does nothing either.
  stateChangeAnswer = true;
  framed->SetHasMaximize(false);
  events.clear();
  Send(dbl, caption.x, caption.y, 0, true);
  EXPECT_EQ(framed->state, normal);
  // With no maximize button the click is delivered to the window. Its coordinates are still client
  // ones, so y is negative: the caption lies above the client area.
  EXPECT_EQ(events.back(), "framed.double(" + std::to_string(60 - framed->clientStart.x) + "," +
                              std::to_string(12 - framed->clientStart.y) + ")");
}

TEST_F(KeyboardMouse, AMaximizedTopLevelWindowFillsTheDesktopOnThePlatformToo) {
  // Gives the desktop a known size, larger than the window, so that filling it is a visible
  // change.
  ASSERT_TRUE(ResizeDesktop(guiApp, 0, 0, 1024, 768, true));
  Window* root = Open("root", nullptr, 100, 50, 300, 200, frame);
  root->SetHasMaximize(true);
  ovrin::test::platform.calls.clear();
  uint mods = 0;
  int x = root->absPosition.x + 60, y = root->absPosition.y + 12;
  // This window is a root of its own, not a child of top, so the message is routed from it
  // directly and not through Send.
  MouseRoute(root, window_OnLeftDoubleClick.vid, x, y, &mods, false, true);
  ASSERT_EQ(root->state, maximized);
  Window* desktop = guiApp->desktop;
  EXPECT_EQ(root->size.w, desktop->clientSize.w);
  EXPECT_EQ(root->size.h, desktop->clientSize.h);
  EXPECT_EQ(ovrin::test::platform.Count("SetRootWindowState"), 1);
  EXPECT_GE(ovrin::test::platform.Count("PositionRootWindow"), 1);
  // The state property takes the same way back.
  SetWindowProperty(root, "state", normal);
  // Setting the property restores the old width, just as a second double click does for a child
  // window.
  EXPECT_EQ(root->size.w, 300);
  EXPECT_EQ(root->previousState, maximized);
}

// Destroys a window in the middle of a scroll drag and another in the middle of a move. The
// application keeps plain pointers to the dragged and the capturing window, and a stale one would
// send the next mouse message to a destroyed window.
TEST_F(KeyboardMouse, TearingDownADraggedWindowLeavesNothingPointingAtIt) {
  Window* page = Open("page", top, 20, 120, 100, 60, WindowBits::hasVertScroll);
  sys::Point at = Client(page, 5, 5);
  Send(window_OnMiddleButtonDown.vid, at.x, at.y, 0, true);
  ASSERT_TRUE(guiApp->dragState.scrollingWindow == page);
  // No release is sent first: Destroy itself has to end the drag and give up the capture.
  page->Destroy(0);
  EXPECT_TRUE(guiApp->dragState.scrollingWindow == nullptr);
  EXPECT_TRUE(guiApp->captured == nullptr);
  Send(Down(), framed->absPosition.x + 60, framed->absPosition.y + 12, 0, true);
  ASSERT_TRUE(guiApp->windowMoving == framed);
  framed->Destroy(0);
  EXPECT_TRUE(guiApp->windowMoving == nullptr);
  EXPECT_TRUE(guiApp->captured == nullptr);
  events.clear();
  sys::Point onTop = Client(top, 2, 2);
  Send(Move(), onTop.x, onTop.y);
  // Routing still works after both teardowns, and the move reaches the window that is left under
  // the pointer.
  EXPECT_EQ(events.back(), "top.move(2,2)");
}

}  // namespace
