// The Win32 platform interface on real native windows: a window of the
// window tree created through the interface, real pointer and key input
// injected into it, and what reaches the window tree; plus its tables.
#include "gui/drivers/Win32Interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "com/registration.h"
#include "gfx/BitmapResource.h"
#include "gui/ClipBoard.h"
#include "gui/Cursor.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Skin.h"
#include "gui/Window.h"
#include "sys/Semaphore.h"
#include "sys/System.h"
#include "sys/Time.h"
#include "tests/support/test_image_fixture.h"

#include <windows.h>

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using gui::drivers::class_Win32Interface;

namespace {

// ---- A window that writes down what reaches it ----

struct Event {
  // The reference count is sampled while the handler runs, which lets a test see whether the
  // delivery itself holds a reference on the window.
  std::string method;
  int x, y;   // client coordinates, or the key and its character
  uint mods;  // Modifiers, or 0 for keys
  int references;
};

// The handlers are plain functions without a fixture to write to, so the log is global. A test
// clears it just before the input it wants to judge.
std::vector<Event> events;
// What OnClose returns: true lets the window close, false refuses. Tests that set it to false must
// put it back.
bool closeAnswer = true;

void Log(Window* window, const char* method, int x, int y, uint mods) {
  events.push_back({method, x, y, mods, window->_refCount});
}

// The comma operator logs first and then yields true as the handler's result; the other input
// handlers work the same way.
bool OnLeftButtonDown(Window* w, int x, int y, uint mods) {
  return Log(w, "OnLeftButtonDown", x, y, mods), true;
}
bool OnLeftButtonUp(Window* w, int x, int y, uint mods) {
  return Log(w, "OnLeftButtonUp", x, y, mods), true;
}
bool OnMouseMove(Window* w, int x, int y, uint mods) {
  return Log(w, "OnMouseMove", x, y, mods), true;
}
// The key code is stored in x and its character in y, so key tests read those two fields instead
// of a position.
bool OnKeyDown(Window* w, uint key, unichar ch) {
  return Log(w, "OnKeyDown", key, ch, 0), true;
}
bool OnKeyUp(Window* w, uint key, unichar ch) { return Log(w, "OnKeyUp", key, ch, 0), true; }
bool OnKeyHit(Window* w, uint key, unichar ch) { return Log(w, "OnKeyHit", key, ch, 0), true; }
// The call is logged before the answer is given, so a refused close still leaves its entry.
bool OnClose(Window* w, bool) { return Log(w, "OnClose", 0, 0, 0), closeAnswer; }
void OnRedraw(Window* w, gfx::Surface*) { Log(w, "OnRedraw", 0, 0, 0); }

Class* testWindow;

// The test framework runs SetUp once before the first test and TearDown after the last, so the
// tests share one application and one registered window class. TearDown releases the
// GuiApplication before the application it was set up under.
class Runtime : public ::testing::Environment {
 public:
  void SetUp() override {
    app = __ovrin_COM_Initialize(true, 0, nullptr);
    oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
    sys::SetLoggingMode(sys::buffer, nullptr);
    // A graphics skin of its own, so that the mode switch has one to apply.
    DeclareSkin("Win32TestSkin", "Test", SkinMode::graphics, SkinBodies{}, app);
    testWindow = DeclareInterface(nullptr, "Win32TestWindow", "ovrin::gui::Window", app).cls;
    WindowBodies bodies;
    bodies.OnLeftButtonDown = OnLeftButtonDown;
    bodies.OnLeftButtonUp = OnLeftButtonUp;
    bodies.OnMouseMove = OnMouseMove;
    bodies.OnKeyDown = OnKeyDown;
    bodies.OnKeyUp = OnKeyUp;
    bodies.OnKeyHit = OnKeyHit;
    bodies.OnClose = OnClose;
    bodies.OnRedraw = OnRedraw;
    // Attaches the logging functions to the class, so instances made from testWindow report their
    // events to the log. This comes before a window is created from it.
    ClassRegistration{testWindow}.Fill(bodies);
    gui = static_cast<GuiApplication*>(oInstance_New(class_GuiApplication));
    oInstance_IncRef(gui);
    gui->isGUIApp = true;
    gui->SetDriver("OpenGL");
  }
  void TearDown() override {
    oInstance_DecRef(gui);
    oInstance_DecRef(app);
  }

  GuiApplication* gui = nullptr;

 private:
  Application* app = nullptr;
};

// The initializer registers the environment before main runs the tests. The framework takes
// ownership of the object, so it must not be deleted here.
Runtime* const runtime =
    static_cast<Runtime*>(::testing::AddGlobalTestEnvironment(new Runtime));

// Looked up at each call, because the driver is only in place once Runtime::SetUp has run.
Class* Platform() { return guiApp->interfaceDriver; }

// Runs the platform's input pass until `done` or a second has gone by.
template <typename Done>
bool PumpUntil(Done done) {
  double end = sys::GetTime() + 1.0;
  // The condition is tested before the deadline, so one that already holds returns at once without
  // an input pass. A false result means the second ran out, and callers assert on it.
  while (!done()) {
    if (sys::GetTime() > end) return false;
    interface_ProcessInput.OfClass(Platform(), true);
    Sleep(5);
  }
  return true;
}

// Runs input passes for a fixed time, for effects that leave no log entry to wait for, such as
// showing a window or placing the pointer.
void Pump(int milliseconds) {
  double end = sys::GetTime() + milliseconds / 1000.0;
  while (sys::GetTime() < end) {
    interface_ProcessInput.OfClass(Platform(), true);
    Sleep(5);
  }
}

bool Logged(const char* method) {
  for (const Event& event : events)
    if (event.method == method) return true;
  return false;
}

// The pointer leads into the event vector, so it is valid only until the next event is logged or
// the log is cleared. Null means no such event.
const Event* Last(const char* method) {
  for (auto event = events.rbegin(); event != events.rend(); ++event)
    if (event->method == method) return &*event;
  return nullptr;
}

// Screen coordinates. The native window is client area right up to its corner, so a client
// position is the screen position minus (left, top): (150, 130) becomes (30, 40).
constexpr int left = 120, top = 90, width = 200, height = 150;

// A shown top-level window of the tree, placed at (left, top) as the layout
// would place it, and in the foreground.
// Taking a shown window away costs Wine about two seconds without a window
// manager, so the tests that only send input share one window.
class Win32Window : public ::testing::Test {
 protected:
  Window* window = nullptr;
  static Window* shared;

  static void TearDownTestSuite() {
    // Null when no test of the suite asked for the shared window.
    if (!shared) return;
    shared->Destroy(0);
    oInstance_DecRef(shared);
    shared = nullptr;
  }

  // The first caller opens the window and later callers get the same one, with whatever properties
  // earlier tests left on it. The foreground is claimed again since a test may have opened another
  // window in between, and the log is cleared only after the pump so that events of that switch do
  // not count.
  void OpenShared() {
    if (!shared) {
      Open(false);
      // The reference taken in Open passes to the static pointer; TearDown leaves this window
      // alone and TearDownTestSuite releases it.
      shared = window;
    }
    window = shared;
    SetForegroundWindow(Handle());
    Pump(20);
    events.clear();
    closeAnswer = true;
  }

  void Open(bool alphaBlend) {
    events.clear();
    closeAnswer = true;
    window = static_cast<Window*>(oInstance_New(testWindow));
    oInstance_IncRef(window);
    window->SetTextProperty("probe");
    // Set before Create, so the native window is made with it; the per-pixel alpha test checks the
    // resulting extended style.
    window->alphaBlend = alphaBlend;
    ASSERT_TRUE(window->Create());
    ASSERT_NE(Handle(), nullptr);
    const sys::Point at{left, top};
    const sys::Size size{width, height};
    window->SetPosition(&at);
    window->SetSize(&size);
    // Moves the native window as well, so that the tree and the system agree on where it is before
    // pointer input is sent.
    interface_PositionRootWindow.OfClass(Platform(), window, left, top, width, height, true,
                                         true);
    ShowWindow(Handle(), SW_SHOWNORMAL);
    SetForegroundWindow(Handle());
    // Lets the messages caused by showing and activating arrive, so that clearing the log
    // afterwards leaves it empty for the test.
    Pump(50);
    events.clear();
  }

  void TearDown() override {
    if (window && window != shared) {
      // A test may already have closed the window; then only the reference from Open is left to
      // release.
      if (window->created) window->Destroy(0);
      oInstance_DecRef(window);
    }
    // Parks the pointer outside the window, whose corner is at (120, 90), so that the next test's
    // SetCursorPos is a real move.
    SetCursorPos(0, 0);
  }

  HWND Handle() const { return static_cast<HWND>(window->systemHandle); }
};

Window* Win32Window::shared;

// A key as the keyboard sends it: its scan code, and the virtual key the
// layout gives that scan code.
void Key(WORD scanCode, bool up) {
  BYTE virtualKey = static_cast<BYTE>(MapVirtualKeyW(scanCode, MAPVK_VSC_TO_VK));
  // Goes through the system's input queue to whichever window has the keyboard focus, which is why
  // the fixture brings its window to the foreground first.
  keybd_event(virtualKey, static_cast<BYTE>(scanCode), up ? KEYEVENTF_KEYUP : 0, 0);
}

void Press(WORD scanCode) {
  Key(scanCode, false);
  Key(scanCode, true);
}

TEST_F(Win32Window, NativeWindowIsAPopupOfTheClassWithTheTreesCaption) {
  OpenShared();
  wchar_t name[64] = {};
  GetClassNameW(Handle(), name, 64);
  EXPECT_STREQ(name, L"OVRIN Application");
  // GetWindowLongW returns the whole style word, so it is masked down to the one bit that matters
  // here.
  EXPECT_EQ(GetWindowLongW(Handle(), GWL_STYLE) & WS_POPUP, WS_POPUP);
  EXPECT_EQ(GetClassLongW(Handle(), GCL_STYLE) & CS_DBLCLKS, static_cast<DWORD>(CS_DBLCLKS));
  wchar_t caption[64] = {};
  GetWindowTextW(Handle(), caption, 64);
  EXPECT_STREQ(caption, L"probe");
  RECT at;
  GetWindowRect(Handle(), &at);
  EXPECT_EQ(at.left, left);
  EXPECT_EQ(at.bottom - at.top, height);
  // The hit test takes screen coordinates. Five pixels inside the corner a native frame or caption
  // would answer something else, so HTCLIENT shows that the tree draws its own.
  EXPECT_EQ(SendMessageW(Handle(), WM_NCHITTEST, 0, MAKELPARAM(left + 5, top + 5)), HTCLIENT);
}

TEST_F(Win32Window, AClickReachesTheTreeInClientCoordinatesWithItsModifiers) {
  OpenShared();
  SetCursorPos(left + 30, top + 40);
  // Waiting for the move first makes sure the pointer has arrived before the button goes down;
  // mouse_event without a move flag acts wherever the pointer is.
  ASSERT_TRUE(PumpUntil([] { return Logged("OnMouseMove"); }));
  mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return Logged("OnLeftButtonUp"); }));
  const Event* down = Last("OnLeftButtonDown");
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->x, 30);
  EXPECT_EQ(down->y, 40);
  // Only the low six bits are compared, and bit 3 alone makes 8. Higher bits are left out of the
  // check.
  EXPECT_EQ(down->mods & 0x3F, 1u << 3);  // the left button, no key
  // Shift held: the press carries it.
  events.clear();
  // Scan code 42 is the left shift key. It is released before the pump starts, yet the queued
  // press must still carry it: bit 0 set, bits 1 and 2 clear.
  Key(42, false);
  mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  Key(42, true);
  ASSERT_TRUE(PumpUntil([] { return Logged("OnLeftButtonUp"); }));
  ASSERT_NE(Last("OnLeftButtonDown"), nullptr);
  EXPECT_EQ(Last("OnLeftButtonDown")->mods & 0x7, 1u);
  // Each event is delivered with a reference held on the window.
  EXPECT_GT(Last("OnLeftButtonDown")->references, 1);
}

TEST_F(Win32Window, AMoveToWhereThePointerAlreadyIsIsASideEffect) {
  OpenShared();
  SetCursorPos(left + 10, top + 10);
  ASSERT_TRUE(PumpUntil([] { return Logged("OnMouseMove"); }));
  events.clear();
  // Posted directly, because moving the real pointer to where it already is need not produce a
  // message. Both posts must reach the tree, the one with the unchanged position too.
  PostMessageW(Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  PostMessageW(Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(11, 10));
  // Waiting for two entries also makes the indexing below valid.
  ASSERT_TRUE(PumpUntil([] { return events.size() >= 2; }));
  EXPECT_EQ(events[0].x, 10);
  EXPECT_EQ(events[1].x, 11);
}

TEST_F(Win32Window, KeysArriveByScanCodeWithTheirCharacters) {
  OpenShared();
  struct Case {
    WORD scan;
    bool shift;
    uint key;
    uint character;
  };
  // The expected key is the scan code, with bit 16 added while shift is held: 16 becomes 0x10010.
  // The character follows shift as well, so that key gives a capital Q.
  const Case cases[] = {
      {30, false, 30, 'a'},             // A, by its scan code
      {1, false, 1, 27},                // Escape
      {1, true, 1 | 0x10000, 27},       // Shift+Escape: the same key with shift
      {16, true, 16 | 0x10000, 'Q'},
  };
  for (const Case& c : cases) {
    // Without this the previous case's key-up could end the wait too early.
    events.clear();
    if (c.shift) Key(42, false);
    Press(c.scan);
    if (c.shift) Key(42, true);
    // The key-up is the last event of the press, so once it is logged the key-down is there too.
    // Masking with 0xFFFF drops the shift bit, and comparing the scan code skips the events of the
    // shift key itself.
    ASSERT_TRUE(PumpUntil([&] {
      for (const Event& e : events)
        if (e.method == "OnKeyUp" && (static_cast<uint>(e.x) & 0xFFFF) == c.scan) return true;
      return false;
    })) << c.scan;
    const Event* down = nullptr;
    for (const Event& e : events)
      if (e.method == "OnKeyDown" && (static_cast<uint>(e.x) & 0xFFFF) == c.scan) down = &e;
    ASSERT_NE(down, nullptr) << c.scan;
    EXPECT_EQ(static_cast<uint>(down->x), c.key) << c.scan;
    EXPECT_EQ(static_cast<uint>(down->y), c.character) << c.scan;
  }
}

TEST_F(Win32Window, WheelNotchesArriveAsKeyHitsWithAReferenceHeld) {
  OpenShared();
  SetCursorPos(left + 50, top + 50);
  Pump(30);
  struct Case {
    int delta;
    bool shift;
    uint key;
  };
  // One notch up is key 259 and one down is 260. Shift adds bit 16 as it does for keys: 259 is
  // 0x103, so the result is 0x10103.
  const Case cases[] = {{WHEEL_DELTA, false, 259}, {-WHEEL_DELTA, false, 260},
                        {WHEEL_DELTA, true, 0x10103}};
  for (const Case& c : cases) {
    events.clear();
    if (c.shift) Key(42, false);
    // The API takes an unsigned value but reads a signed distance from it, so the cast carries
    // -120 through unchanged in its bits.
    mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(c.delta), 0);
    ASSERT_TRUE(PumpUntil([] { return Logged("OnKeyHit"); })) << c.delta;
    // Shift stays down until the hit has been logged, unlike in the click test.
    if (c.shift) Key(42, true);
    const Event* hit = Last("OnKeyHit");
    EXPECT_EQ(static_cast<uint>(hit->x), c.key);
    EXPECT_EQ(hit->y, 0);
    // The count now, after the delivery, is the baseline; a higher count seen inside the handler
    // means the extra reference was taken for the call and given back.
    EXPECT_GT(hit->references, window->_refCount);  // held while it is delivered
  }
}

TEST_F(Win32Window, ActivationOfTheApplicationReachesTheDesktop) {
  OpenShared();
  // SendMessageW on a window of the same thread runs the window procedure before it returns, so
  // the result can be checked without pumping.
  SendMessageW(Handle(), WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_FALSE(guiApp->desktop->active);
  SendMessageW(Handle(), WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_TRUE(guiApp->desktop->active);
  // The window keeps its always-on-top layer as the application comes back.
  window->style.Set(WindowBits::stayOnTop, true);
  SendMessageW(Handle(), WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_TRUE(GetWindowLongW(Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// The system's foreground moving between two windows of the program moves
// the window tree's activation with it.
TEST_F(Win32Window, TheForegroundWindowIsTheTreesActiveRoot) {
  OpenShared();
  Window* first = window;
  // Open replaces the fixture's window pointer, so TearDown destroys this second window while the
  // shared one lives on.
  Open(false);
  Window* second = window;
  struct Step {
    Window* foreground;
    Window* other;
  };
  // The second window was opened last and is in front, so the first step is a real change, and the
  // steps after it alternate.
  const Step steps[] = {{first, second}, {second, first}, {first, second}};
  for (const Step& step : steps) {
    int index = static_cast<int>(&step - steps);
    SetForegroundWindow(static_cast<HWND>(step.foreground->systemHandle));
    // The change reaches the tree through messages, so it has to be waited for rather than checked
    // at once.
    ASSERT_TRUE(PumpUntil([&] { return guiApp->desktop->activeChild == step.foreground; }))
        << "step " << index;
    EXPECT_TRUE(step.foreground->active) << "step " << index;
    EXPECT_FALSE(step.other->active) << "step " << index;
  }
}

TEST_F(Win32Window, ARepaintRequestRepaintsTheWindowAtOnce) {
  OpenShared();
  // Starts with nothing pending in the tree, so the redraw can only come from the system's
  // request.
  window->dirtyArea.Empty();
  RECT invalid{20, 30, 60, 50};
  InvalidateRect(Handle(), &invalid, FALSE);
  // Sends the paint message straight to the window procedure, so OnRedraw must be logged by the
  // time it returns.
  UpdateWindow(Handle());
  EXPECT_TRUE(Logged("OnRedraw"));
  // Hides the file's constant of the same name within this test. GetUpdateRect answers false when
  // no part of the window awaits painting, so the request has been settled.
  RECT left{};
  EXPECT_FALSE(GetUpdateRect(Handle(), &left, FALSE));
}

TEST_F(Win32Window, APerPixelAlphaWindowIsValidatedWithoutPainting) {
  Open(true);
  EXPECT_TRUE(GetWindowLongW(Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  // Cleared first so that the last check shows the paint message did not mark the window for
  // redrawing either.
  window->dirty = false;
  InvalidateRect(Handle(), nullptr, FALSE);
  UpdateWindow(Handle());
  RECT left{};
  EXPECT_FALSE(GetUpdateRect(Handle(), &left, FALSE));  // no endless repaint requests
  EXPECT_FALSE(window->dirty);
}

TEST_F(Win32Window, ClosingGoesThroughTheWindowTree) {
  struct Case {
    UINT message;
    WPARAM wParam;
    bool answer;
  };
  const Case cases[] = {{WM_CLOSE, 0, true},
                        {WM_SYSCOMMAND, SC_CLOSE, true},
                        {WM_CLOSE, 0, false},
                        {WM_SYSCOMMAND, SC_CLOSE, false}};
  for (const Case& c : cases) {
    Open(false);
    // Kept aside because the window may be gone after the message, while IsWindow still needs the
    // old handle.
    HWND handle = Handle();
    closeAnswer = c.answer;
    SendMessageW(handle, c.message, c.wParam, 0);
    EXPECT_TRUE(Logged("OnClose")) << c.message;
    // An accepted close must take down both the tree's window and the native one; a refused one
    // must leave both standing.
    EXPECT_EQ(bool(window->created), !c.answer) << c.message;
    EXPECT_EQ(bool(IsWindow(handle)), !c.answer) << c.message;
    closeAnswer = true;
    // A window whose close was refused still exists and is destroyed by hand before the next case
    // opens its own.
    if (window->created) window->Destroy(0);
    oInstance_DecRef(window);
    // The reference is already released, so TearDown must find no window to release again.
    window = nullptr;
  }
}

// The icon's transparency bit and colour at one pixel, read back from the
// icon the native window holds; false without an icon.
bool ReadIconPixel(HWND handle, int x, int y, bool* transparent, COLORREF* color) {
  // The icon still belongs to the window and is not destroyed here, but GetIconInfo hands out
  // copies of its two bitmaps that the caller must delete.
  HICON icon = reinterpret_cast<HICON>(SendMessageW(handle, WM_GETICON, ICON_BIG, 0));
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, info.hbmMask);
  *transparent = GetPixel(dc, x, y) != RGB(0, 0, 0);
  SelectObject(dc, info.hbmColor);
  *color = GetPixel(dc, x, y);
  // The device context goes first, because a bitmap cannot be deleted while it is selected into
  // one.
  DeleteDC(dc);
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
  return true;
}

// Left part opaque red, the rest transparent; widths that are not a whole
// number of mask words show the mask's row padding.
TEST_F(Win32Window, AnIconShowsItsImageWithItsTransparencyAndNoIconShowsNone) {
  OpenShared();
  test::ToolFolder folder;
  struct Case {
    const char* file;
    int width, height, opaqueColumns;
  };
  const Case cases[] = {{"square.png", 16, 16, 8}, {"narrow.png", 10, 3, 3}, {"wide.png", 40, 5, 21}};
  auto* icon = static_cast<gfx::BitmapResource*>(oInstance_New(gfx::class_BitmapResource));
  oInstance_IncRef(icon);
  for (const Case& c : cases) {
    std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    // The drawn rectangle includes its far corner, hence the minus one: 8 opaque columns of a 16
    // by 16 image end at "7,15".
    std::string right = std::to_string(c.opaqueColumns - 1) + "," + std::to_string(c.height - 1);
    ASSERT_EQ(folder.Run("convert -size " + size + " xc:none -fill '#FF0000' -draw 'rectangle 0,0 " +
                         right + "' PNG32:" + c.file),
              0);
    icon->SetFileName(folder.Win(c.file).c_str());
    EXPECT_TRUE(interface_SetIcon.OfClass(Platform(), window, icon));
    for (int x = 0; x < c.width; x++) {
      bool transparent = false;
      COLORREF color = 0;
      // The last row is read, because an error in the row padding would add up from row to row and
      // show most there.
      ASSERT_TRUE(ReadIconPixel(Handle(), x, c.height - 1, &transparent, &color)) << c.file;
      EXPECT_EQ(transparent, x >= c.opaqueColumns) << c.file << " x " << x;
      // Transparent pixels must be black in the colour bitmap, not merely masked out.
      EXPECT_EQ(color, x < c.opaqueColumns ? RGB(255, 0, 0) : RGB(0, 0, 0)) << c.file << " x " << x;
    }
  }
  // A file that cannot be loaded is no error for the call, but the icon of the last case must be
  // gone afterwards.
  icon->SetFileName(folder.Win("missing.png").c_str());
  EXPECT_TRUE(interface_SetIcon.OfClass(Platform(), window, icon));
  EXPECT_EQ(SendMessageW(Handle(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_TRUE(interface_SetIcon.OfClass(Platform(), window, nullptr));
  EXPECT_EQ(SendMessageW(Handle(), WM_GETICON, ICON_SMALL, 0), 0);
  oInstance_DecRef(icon);
}

// The acquired pointer device reports motion relative to its last reading;
// a release asked for by another window leaves the holder its devices.
TEST_F(Win32Window, ExclusiveInputIsHeldByOneWindowAndReportsRelativeMotion) {
  OpenShared();
  uint buttons = 0;
  int dx = 0, dy = 0;
  EXPECT_FALSE(interface_GetMouseState.OfClass(Platform(), &buttons, &dx, &dy));  // no holder
  ASSERT_TRUE(interface_AcquireInput.OfClass(Platform(), window, true));
  // This reading sets the starting point, so that the next one reports only the motion injected in
  // between.
  EXPECT_TRUE(interface_GetMouseState.OfClass(Platform(), &buttons, &dx, &dy));
  mouse_event(MOUSEEVENTF_MOVE, 12, 0, 0, 0);
  Pump(50);
  int moved = 0;
  EXPECT_TRUE(interface_GetMouseState.OfClass(Platform(), &buttons, &moved, &dy));
  // Only the direction is checked, as pointer speed settings may scale the 12 units.
  EXPECT_GT(moved, 0);
  EXPECT_EQ(buttons, 0u);

  // Filled with nonzero values so that the zeros checked below prove a failed query clears the
  // structure.
  Joystick joystick{1, 2, 3, 4, 5, 6, 7};
  EXPECT_FALSE(interface_GetJoystickState.OfClass(Platform(), 0, &joystick));  // none attached
  EXPECT_EQ(joystick.x, 0);
  EXPECT_EQ(joystick.buttons, 0u);
  EXPECT_FALSE(interface_GetJoystickState.OfClass(Platform(), 0, nullptr));

  // The release succeeds for a caller that is not the holder but changes nothing; only the
  // holder's own release below ends the acquisition.
  EXPECT_TRUE(interface_AcquireInput.OfClass(Platform(), nullptr, false));
  EXPECT_TRUE(interface_GetMouseState.OfClass(Platform(), &buttons, &dx, &dy));  // still held
  EXPECT_TRUE(interface_AcquireInput.OfClass(Platform(), window, false));
  EXPECT_FALSE(interface_GetMouseState.OfClass(Platform(), &buttons, &dx, &dy));
}

TEST(Win32Timer, ThePeriodicTimerWakesTheLoopAtItsPeriod) {
  sys::Semaphore* semaphore = sys::systemState.eventSemaphore;
  ASSERT_NE(semaphore, nullptr);
  HANDLE handle = static_cast<HANDLE>(semaphore->handle);
  interface_SetTimerResolution.OfClass(Platform(), 0.015);
  // Takes the first wake, if one comes, so that the measurement starts near a period boundary.
  WaitForSingleObject(handle, 100);
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  constexpr int wakes = 40;
  // A successful wait uses up one count of the semaphore, so the loop needs 40 separate wakes. The
  // 200 ms limit turns a dead timer into a failure instead of a hang.
  for (int i = 0; i < wakes; i++) ASSERT_EQ(WaitForSingleObject(handle, 200), WAIT_OBJECT_0);
  QueryPerformanceCounter(&end);
  double period = double(end.QuadPart - start.QuadPart) / frequency.QuadPart / wakes;
  EXPECT_GT(period, 0.010);  // 14 ms, well apart from the 54 ms message timer
  EXPECT_LT(period, 0.030);
  // Zero stops it.
  interface_SetTimerResolution.OfClass(Platform(), 0.0);
  // Uses up a wake left over from before the stop, which the next wait would otherwise mistake for
  // a running timer.
  WaitForSingleObject(handle, 0);
  EXPECT_EQ(WaitForSingleObject(handle, 100), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(Win32Clipboard, TextGoesToTheSystemClipboardAsUtf16AndComesBack) {
  const char* text = "caf\xC3\xA9 \xE2\x9C\x93";  // café ✓
  ClipBoard clipBoard{};
  // The text is 3 + 2 + 1 + 3 = 9 bytes in UTF-8; the terminator makes it 10.
  ASSERT_TRUE(clipBoard.Allocate(static_cast<uint>(strlen(text) + 1)));
  memcpy(clipBoard.memory, text, strlen(text) + 1);
  ASSERT_TRUE(clipBoard.Save());
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The clipboard keeps ownership of this block, so it is locked for reading and unlocked but
  // never freed here.
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(static_cast<const wchar_t*>(GlobalLock(data)), L"caf\u00E9 \u2713");
  GlobalUnlock(data);
  CloseClipboard();
  clipBoard.Unload();
  EXPECT_EQ(clipBoard.memory, nullptr);
  EXPECT_FALSE(clipBoard.Save());  // nothing to save

  // What another program put there is read back as UTF-8.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // The clipboard requires movable memory. The size includes the terminator: five 2-byte
  // characters, 10 bytes. SetClipboardData then passes ownership to the system, so the block is
  // not freed here.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(L"\u00FCber"));
  memcpy(GlobalLock(block), L"\u00FCber", sizeof(L"\u00FCber"));
  GlobalUnlock(block);
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
  ASSERT_TRUE(clipBoard.Load());
  // The literal is split because a hex escape takes in as many hex digits as follow, and the b and
  // e of "ber" are hex digits.
  EXPECT_STREQ(clipBoard.memory, "\xC3\xBC" "ber");
  clipBoard.Clear();
  EXPECT_FALSE(clipBoard.Load());  // an empty clipboard has no text
  clipBoard.Unload();
}

// ---- Tables ----

TEST(Win32Tables, WorkAreaBesideTheTaskbar) {
  struct Case {
    int w, h;
    bool taskbar;
    sys::Box bar;
    sys::Box area;  // x, y, w, h
  };
  // The bar is given by its edges but the expected area by position and size in the same type, so
  // area.right holds a width. A bar 60 wide at the left leaves x 60 and width 1280 - 60 = 1220.
  const Case cases[] = {
      {1280, 1024, true, {0, 994, 1280, 1024}, {0, 0, 1280, 994}},   // at the bottom
      {1280, 1024, true, {0, 0, 60, 1024}, {60, 0, 1220, 1024}},     // at the left
      {1280, 1024, true, {0, 0, 1280, 30}, {0, 30, 1280, 994}},      // at the top
      {1280, 1024, true, {1220, 0, 1280, 1024}, {0, 0, 1220, 1024}},  // at the right
      {1280, 1024, true, {300, 300, 400, 400}, {0, 0, 1280, 1024}},  // floating: ignored
      {1024, 768, false, {}, {0, 0, 1024, 768}},                     // none at all
  };
  for (const Case& c : cases) {
    sys::Box area = gui::drivers::WorkAreaBeside(c.w, c.h, c.taskbar ? &c.bar : nullptr);
    EXPECT_EQ(area.left, c.area.left);
    EXPECT_EQ(area.top, c.area.top);
    EXPECT_EQ(area.right, c.area.right);
    EXPECT_EQ(area.bottom, c.area.bottom);
  }
}

TEST(Win32Tables, KeyCodesToVirtualKeys) {
  struct Case {
    uint code;
    int virtualKey;
  };
  // Several codes may share one virtual key, as 83 and 111 both give VK_DELETE, and a code without
  // a key gives 0.
  const Case cases[] = {{1, VK_ESCAPE},  {2, '1'},       {11, '0'},      {16, 'Q'},
                        {29, VK_CONTROL}, {42, VK_SHIFT}, {54, VK_SHIFT}, {56, VK_LMENU},
                        {59, VK_F1},     {68, VK_F10},   {83, VK_DELETE}, {84, 0},
                        {87, 0},         {102, VK_HOME}, {111, VK_DELETE}, {112, 0},
                        {115, VK_SHIFT}, {116, VK_MENU}, {117, VK_CONTROL}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(gui::drivers::VirtualKeyOf(c.code), c.virtualKey) << c.code;
  EXPECT_FALSE(interface_GetKeyState.OfClass(Platform(), 256));  // the generic shift
}

TEST(Win32Tables, KeyMessagesTranslate) {
  // Builds the message's bit field: scan code from bit 16, extended key at bit 24, key already
  // down at bit 30. The extended Home key, scan code 71, gives 0x01470000.
  auto lParam = [](uint scan, bool extended, bool repeat) {
    return static_cast<intptr_t>((scan << 16) | (extended ? 1u << 24 : 0) |
                                 (repeat ? 1u << 30 : 0));
  };
  struct Case {
    UINT message;
    uintptr_t wParam;
    intptr_t lParam;
    int vid;
    uint key;
  };
  // A vid of 0 means that nothing is delivered, as for the repeated media key. Extended keys get
  // codes of their own, so scan code 71 becomes 102. A wheel delta of 0 counts as a notch up.
  const Case cases[] = {
      {WM_KEYDOWN, 'A', lParam(30, false, false), window_OnKeyDown.vid, 30},
      {WM_KEYDOWN, 'A', lParam(30, false, true), window_OnKeyHit.vid, 30},  // auto-repeat
      {WM_KEYUP, 'A', lParam(30, false, false), window_OnKeyUp.vid, 30},
      {WM_KEYDOWN, VK_HOME, lParam(71, true, false), window_OnKeyDown.vid, 102},
      {WM_KEYDOWN, VK_HOME, lParam(71, true, true), window_OnKeyHit.vid, 102},
      {WM_KEYDOWN, VK_MEDIA_PLAY_PAUSE, lParam(34, true, false), window_OnKeyDown.vid, 513},
      {WM_KEYDOWN, VK_MEDIA_PLAY_PAUSE, lParam(34, true, true), 0, 513},  // no repeats past 127
      {WM_SYSKEYDOWN, VK_F4, lParam(62, false, false), window_OnKeyDown.vid, 62},
      {WM_CHAR, 'a', lParam(30, false, false), window_OnKeyDown.vid, 0},  // no scan code
      {WM_MOUSEWHEEL, static_cast<uintptr_t>(MAKEWPARAM(0, 0)), 0, window_OnKeyHit.vid, 259},
      {WM_MOUSEWHEEL, static_cast<uintptr_t>(MAKEWPARAM(0, -120)), 0, window_OnKeyHit.vid, 260},
  };
  for (const Case& c : cases) {
    gui::drivers::KeyDelivery delivery = gui::drivers::TranslateKey(c.message, c.wParam, c.lParam, 0);
    EXPECT_EQ(delivery.vid, c.vid) << c.message << " " << c.key;
    EXPECT_EQ(delivery.key, c.key) << c.message;
  }
}

TEST(Win32Tables, DriversAndTheTimerPeriod) {
  int count = 0;
  const char** names = interface_GraphicsDrivers.OfClass(Platform(), &count);
  ASSERT_EQ(count, 6);
  const char* expected[] = {"GDI", "DirectDraw", "OpenGL", "Direct3D", "Direct3D8", "Direct3D9"};
  // The position in the list matters as well as the name.
  for (int i = 0; i < count; i++) EXPECT_STREQ(names[i], expected[i]);
  EXPECT_STREQ(GetInterfaceData(class_Win32Interface)->name, "Win32");
  EXPECT_EQ(Platform(), class_Win32Interface);
}

}  // namespace

namespace {

// It belongs to the same suite as the window tests above, so it runs with them and can use the
// shared window.
TEST_F(Win32Window, ThePointerTakesTheShapeOfTheWindowUnderIt) {
  OpenShared();
  Property* cursor = oClass_FindProperty(class_Window, "cursor", nullptr);
  ASSERT_NE(cursor, nullptr);
  // Going through the property runs its setter, which the second half of the test relies on.
  SetProperty(cursor, window, guiApp->GetCursor(iBeam));
  SetCursorPos(left + 20, top + 20);
  ASSERT_TRUE(PumpUntil([] { return Logged("OnMouseMove"); }));
  // Loading a system cursor returns the same shared handle each time, so comparing handles
  // compares shapes.
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_IBEAM)));
  SetProperty(cursor, window, guiApp->GetCursor(hand));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)))
      << "the setter shows the new shape under a still pointer";
  // The window is shared, so the ordinary pointer is put back for the tests that follow.
  SetProperty(cursor, window, guiApp->GetCursor(arrow));
}

}  // namespace
