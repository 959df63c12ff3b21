// The window tree inside a real Windows console: the application on the
// "Win32Console" driver and interface under the "TVision" skin, fed input
// records written into the console's own input queue and read back from the
// console's cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/drivers/Win32ConsoleDisplayDriver.h"
#include "gui/ClipBoard.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Key.h"
#include "gui/Window.h"
#include "gui/controls/Button.h"
#include "gui/controls/StatusBar.h"
#include "gui/drivers/Win32ConsoleInterface.h"
#include "tests/support/test_image_fixture.h"

// After the runtime's headers, whose names some of its macros would replace.
#include <windows.h>

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using ovrin::gui::drivers::class_Win32ConsoleInterface;

namespace {

// Input records are put into a real console's queue, turned into window events by the console
// interface, and logged as strings by a listening window class, so a test compares this shared log
// with what it fed. Painting is checked the other way: the desktop is drawn and the console's
// cells are read back. Each test gets a fresh console and application. The tree counts in pixels,
// with a cell 8 wide and 16 high, so positions are converted between the two throughout.
std::vector<std::string> events;

void Log(const std::string& event) { events.push_back(event); }

// Consumed, so that the dispatch does not follow the press with a hit of its own.
bool KeyDown(Window*, uint key, unichar ch) {
  return Log("down " + std::to_string(key) + " " + std::to_string(ch)), false;
}
bool KeyHit(Window*, uint key, unichar) { return Log("hit " + std::to_string(key)), true; }
bool KeyUp(Window*, uint key, unichar) { return Log("up " + std::to_string(key)), true; }
bool Move(Window*, int x, int y, uint) {
  return Log("move " + std::to_string(x) + "," + std::to_string(y)), true;
}
bool LeftDown(Window*, int, int, uint) { return Log("left down"), true; }
bool LeftUp(Window*, int, int, uint) { return Log("left up"), true; }
bool RightDown(Window*, int, int, uint) { return Log("right down"), true; }
bool RightUp(Window*, int, int, uint) { return Log("right up"), true; }
bool LeftDouble(Window*, int, int, uint) { return Log("left double"), true; }

// The class is declared once and kept in a static pointer, since the runtime outlives the single
// tests. Its handlers are filled in before the first window is made from it.
Class* ListeningClass() {
  static Class* cls = nullptr;
  if (!cls) {
    cls = DeclareInterface(nullptr, "ConsoleListeningWindow", "ovrin::gui::Window",
                           test::LoadedRuntime::runtime)
              .cls;
    WindowBodies bodies;
    bodies.OnKeyDown = KeyDown;
    bodies.OnKeyHit = KeyHit;
    bodies.OnKeyUp = KeyUp;
    bodies.OnMouseMove = Move;
    bodies.OnLeftButtonDown = LeftDown;
    bodies.OnLeftButtonUp = LeftUp;
    bodies.OnRightButtonDown = RightDown;
    bodies.OnRightButtonUp = RightUp;
    bodies.OnLeftDoubleClick = LeftDouble;
    ClassRegistration{cls}.Fill(bodies);
  }
  return cls;
}

// A console of the process's own, whatever ctest gave it, showing 80 x 25 cells.
bool OwnConsoleOf80By25() {
  // A process can have only one console, so AllocConsole would fail while an inherited or earlier
  // one is still attached.
  FreeConsole();
  if (!AllocConsole()) return false;
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  SMALL_RECT window{0, 0, 79, 24};
  // The window is set twice because a screen buffer cannot be smaller than its window, nor a
  // window larger than its buffer. The first call shrinks a large window so that the buffer can
  // shrink; it may fail if the buffer is still too small, and then the last call, whose result
  // counts, succeeds. The rectangle is inclusive, so 79 and 24 mean 80 by 25.
  SetConsoleWindowInfo(output, TRUE, &window);
  SetConsoleScreenBufferSize(output, {80, 25});
  return SetConsoleWindowInfo(output, TRUE, &window);
}

// The virtual key code stays zero, so a test built on this record depends on the scan code, the
// character and the control state alone.
INPUT_RECORD KeyRecord(bool down, WORD scanCode, char ch, DWORD control = 0) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualScanCode = scanCode;
  record.Event.KeyEvent.uChar.AsciiChar = ch;
  record.Event.KeyEvent.dwControlKeyState = control;
  return record;
}

// The position is in cells, not pixels. The buttons are all those held after the event, not the
// one that changed, so a release is a record with that bit missing; flags of 0 mean a press or a
// release.
INPUT_RECORD MouseRecord(SHORT column, SHORT row, DWORD buttons, DWORD flags) {
  INPUT_RECORD record{};
  record.EventType = MOUSE_EVENT;
  record.Event.MouseEvent.dwMousePosition = {column, row};
  record.Event.MouseEvent.dwButtonState = buttons;
  record.Event.MouseEvent.dwEventFlags = flags;
  return record;
}

class Console : public ::testing::Test {
 protected:
  GuiApplication* gui = nullptr;
  // Holds one reference for each window, which TearDown gives back in reverse order of creation,
  // before the application goes.
  std::vector<Window*> windows;

  void SetUp() override {
    ASSERT_NE(test::LoadedRuntime::runtime, nullptr);
    ASSERT_TRUE(OwnConsoleOf80By25());
    events.clear();
    gui = static_cast<GuiApplication*>(oInstance_New(class_GuiApplication));
    ASSERT_NE(gui, nullptr);
    oInstance_IncRef(gui);
    gui->SetDriver("Win32Console");
    ASSERT_EQ(gui->interfaceDriver, class_Win32ConsoleInterface);
    ASSERT_STREQ(gui->GetSkin(), "TVision");
    ASSERT_TRUE(gui->textMode);
    // Creating and resizing the console can queue records of its own, which would otherwise show
    // up among those a test feeds.
    FlushConsoleInputBuffer(Input());
  }

  void TearDown() override {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) oInstance_DecRef(*it);
    oInstance_DecRef(gui);
    if (gfx::DisplaySystem* system = gfx::GetDisplaySystem("Win32Console")) {
      // The display system is reached through the driver, not through gui, so releasing gui does
      // not end it. The driver's property is cleared before the reference is dropped, so that the
      // driver does not point at a released object when the next test brings a new console.
      oClass_SetProperty(gfx::GetDisplayDriver("Win32Console"), "displaySystem", 0);
      oInstance_DecRef(system);
    }
  }

  // The handles are asked for anew on each call because every test replaces the console; a stored
  // one would belong to a console already freed.
  static HANDLE Input() { return GetStdHandle(STD_INPUT_HANDLE); }
  static HANDLE Output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

  // Position and size are in pixels. The window is not created yet, so a test can still set
  // properties that must be there before Create.
  Window* Listening(int x, int y, int w, int h, int border = 0) {
    auto* window = static_cast<Window*>(oInstance_New(ListeningClass()));
    oInstance_IncRef(window);
    windows.push_back(window);
    window->SetBorderStyle(border);
    sys::Point at{x, y};
    sys::Size size{w, h};
    window->SetPosition(&at);
    window->SetSize(&size);
    return window;
  }

  // Writes all the records at once, then runs the interface until it reports nothing more to
  // process, at most 8 times. A failed ASSERT here leaves only this function, and the test that
  // called it goes on.
  void Feed(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputA(Input(), records.data(), DWORD(records.size()), &written));
    ASSERT_EQ(written, records.size());
    // The console may answer a record with records of its own; a few
    // passes take them all.
    for (int pass = 0; pass < 8; pass++)
      if (!interface_ProcessInput.OfClass(class_Win32ConsoleInterface, true)) return;
    ADD_FAILURE() << "the console kept answering its own records";
  }

  sys::Point Pointer() {
    sys::Point at{-1, -1};
    // The point starts at -1, -1, so an interface that wrote nothing would not pass for a pointer
    // at the origin.
    interface_GetMousePosition.OfClass(class_Win32ConsoleInterface, &at.x, &at.y);
    return at;
  }
};

TEST_F(Console, AnEightyByTwentyFiveConsoleIsADesktopOf640By400) {
  Window* desktop = gui->desktop;
  // 80 columns of 8 pixels make 640, and 25 rows of 16 make 400.
  EXPECT_EQ(desktop->size.w, 640);
  EXPECT_EQ(desktop->size.h, 400);
  ASSERT_NE(desktop->display, nullptr);
  EXPECT_EQ(desktop->display->width, 640);
  // The user resizing the console: the buffer and the desktop follow.
  INPUT_RECORD resized{};
  resized.EventType = WINDOW_BUFFER_SIZE_EVENT;
  resized.Event.WindowBufferSizeEvent.dwSize = {100, 30};
  Feed({resized});
  // 100 columns of 8 pixels are 800 and 30 rows of 16 are 480.
  EXPECT_EQ(desktop->size.w, 800);
  EXPECT_EQ(desktop->size.h, 480);
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(Output(), &info));
  EXPECT_EQ(info.dwSize.X, 100);
  EXPECT_EQ(info.dwSize.Y, 30);
  // A record of no cells leaves everything as it is.
  resized.Event.WindowBufferSizeEvent.dwSize = {0, 30};
  Feed({resized});
  EXPECT_EQ(desktop->size.w, 800);
  EXPECT_EQ(desktop->size.h, 480);
}

TEST_F(Console, TheConsoleIsAlwaysFullScreenText) {
  bool32 fullScreen = false, textMode = false;
  gfx::PixelFormat depth{};
  interface_GetCurrentMode.OfClass(class_Win32ConsoleInterface, &fullScreen, nullptr, &depth,
                                   nullptr);
  EXPECT_TRUE(fullScreen);
  EXPECT_EQ(depth, gfx::pixelFormatText);
  EXPECT_FALSE(interface_ScreenMode.OfClass(class_Win32ConsoleInterface, false, gfx::Resolution(0),
                                            gfx::PixelFormat(0), 0, &textMode));
  int count = 0;
  const char** drivers = interface_GraphicsDrivers.OfClass(class_Win32ConsoleInterface, &count);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(drivers[0], "Win32Console");
  // What the console leaves to the base: nothing happens, true comes back.
  interface_SetTimerResolution.OfClass(class_Win32ConsoleInterface, 0.015);
  EXPECT_TRUE(interface_SetIcon.OfClass(class_Win32ConsoleInterface, gui->desktop, nullptr));
  uint buttons = 0;
  int x = 0, y = 0;
  EXPECT_FALSE(interface_GetMouseState.OfClass(class_Win32ConsoleInterface, &buttons, &x, &y));
  EXPECT_FALSE(interface_AcquireInput.OfClass(class_Win32ConsoleInterface, gui->desktop, true));
}

TEST_F(Console, TheDesktopsCaptionIsTheConsolesTitle) {
  Window* window = Listening(0, 0, 80, 32);
  interface_SetRootWindowCaption.OfClass(class_Win32ConsoleInterface, gui->desktop, "Desk");
  // This call comes second on purpose: if a window other than the desktop could set the title,
  // "Other" would have replaced "Desk".
  interface_SetRootWindowCaption.OfClass(class_Win32ConsoleInterface, window, "Other");
  char title[64] = {};
  GetConsoleTitleA(title, sizeof title);
  EXPECT_STREQ(title, "Desk");
}

TEST_F(Console, WaitingEndsAtOnceWhenARecordIsWaiting) {
  DWORD written = 0;
  INPUT_RECORD record = KeyRecord(true, 30, 'a');
  // The record is written directly because Feed would also process it and leave nothing to wait
  // for. If the wait overlooked it, the test would hang here instead of failing.
  ASSERT_TRUE(WriteConsoleInputA(Input(), &record, 1, &written));
  interface_Wait.OfClass(class_Win32ConsoleInterface);
  DWORD waiting = 0;
  ASSERT_TRUE(GetNumberOfConsoleInputEvents(Input(), &waiting));
  EXPECT_EQ(waiting, 1u) << "waiting reads nothing";
}

TEST_F(Console, AHeldKeyGoesDownRepeatsAndComesUp) {
  Window* window = Listening(0, 0, 320, 200);
  ASSERT_TRUE(window->Create());
  gui::Activate(window);
  // Creating and activating the window may log events of their own, so the log is emptied before
  // the keys are fed.
  events.clear();
  const uint a = KeyValue(KeyCode::a);
  Feed({KeyRecord(true, 30, 'a')});
  EXPECT_TRUE(interface_GetKeyState.OfClass(class_Win32ConsoleInterface, a));
  // Together with the press fed above this makes four records and four events: the first press is
  // "down", the two further presses of a key already held are "hit", and the release is "up". 97
  // is the character 'a'.
  Feed({KeyRecord(true, 30, 'a'), KeyRecord(true, 30, 'a'), KeyRecord(false, 30, 'a')});
  EXPECT_FALSE(interface_GetKeyState.OfClass(class_Win32ConsoleInterface, a));
  const std::string aKey = std::to_string(a);
  EXPECT_EQ(events, (std::vector<std::string>{"down " + aKey + " 97", "hit " + aKey,
                                              "hit " + aKey, "up " + aKey}));
  events.clear();
  // Modifiers ride on the key; an enhanced key takes its extended code.
  Feed({KeyRecord(true, 30, 'A', SHIFT_PRESSED | LEFT_CTRL_PRESSED),
        KeyRecord(true, 28, '\r', ENHANCED_KEY)});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "down " + std::to_string(a | keyShift | keyCtrl) + " 65");
  EXPECT_EQ(events[1], "down " + std::to_string(KeyValue(KeyCode::keyPadEnter)) + " 13");
  // Caps Lock may be on or off on the machine running the test, so the interface is compared with
  // the system's toggle bit, the lowest bit of GetKeyState, and not with a fixed value.
  EXPECT_EQ(interface_GetKeyState.OfClass(class_Win32ConsoleInterface,
                                          KeyValue(KeyCode::capsState)),
            bool(GetKeyState(VK_CAPITAL) & 1));
}

TEST_F(Console, ThePointerMovesByCellsInsideItsRange) {
  Window* window = Listening(0, 0, 320, 200);
  ASSERT_TRUE(window->Create());
  const sys::Box range{0, 0, 40, 40};
  interface_SetMouseRange.OfClass(class_Win32ConsoleInterface, window, &range);
  events.clear();
  // Cell (10, 3) is pixel (80, 48), which the range pulls back to (40, 40).
  Feed({MouseRecord(10, 3, 0, MOUSE_MOVED)});
  EXPECT_EQ(Pointer().x, 40);
  EXPECT_EQ(Pointer().y, 40);
  EXPECT_EQ(events, (std::vector<std::string>{"move 40,40"}));
  // Cell (12, 4) is pixel (96, 64), also pulled back to (40, 40), where the pointer already is.
  Feed({MouseRecord(12, 4, 0, MOUSE_MOVED)});
  EXPECT_EQ(events.size(), 1u) << "a move that the range keeps in place is no move";
  // A null range lifts the limit, so the same record as before now takes the pointer to (96, 64).
  interface_SetMouseRange.OfClass(class_Win32ConsoleInterface, window, nullptr);
  Feed({MouseRecord(12, 4, 0, MOUSE_MOVED)});
  EXPECT_EQ(Pointer().x, 96);
  EXPECT_EQ(Pointer().y, 64);
  // A position set by the program is kept to the pixel and not rounded to a cell.
  interface_SetMousePosition.OfClass(class_Win32ConsoleInterface, 5, 6);
  EXPECT_EQ(Pointer().x, 5);
  EXPECT_EQ(Pointer().y, 6);
}

TEST_F(Console, OneRecordGivesOneButtonsEvent) {
  Window* window = Listening(0, 0, 320, 200);
  ASSERT_TRUE(window->Create());
  // The pointer is brought to the cell first and that move cleared from the log, so the records
  // below, all at the same cell, add button events only.
  Feed({MouseRecord(5, 5, 0, MOUSE_MOVED)});
  events.clear();
  const DWORD left = FROM_LEFT_1ST_BUTTON_PRESSED, right = RIGHTMOST_BUTTON_PRESSED;
  // Both buttons change in a single record, and only the left one is reported; releasing both at
  // once likewise gives just "left up".
  Feed({MouseRecord(5, 5, left | right, 0)});
  EXPECT_EQ(events, (std::vector<std::string>{"left down"}));
  Feed({MouseRecord(5, 5, 0, 0)});
  EXPECT_EQ(events, (std::vector<std::string>{"left down", "left up"}));
  events.clear();
  // The double click counts as a press too, so the left button is already held when the second
  // record arrives, and the only change in that one is the right button.
  Feed({MouseRecord(5, 5, left, DOUBLE_CLICK), MouseRecord(5, 5, left | right, 0)});
  EXPECT_EQ(events, (std::vector<std::string>{"left double", "left down", "right down"}));
}

TEST_F(Console, TheCaretIsTheConsoleCursorInItsCell) {
  // The caret comes in pixels and its size as a percentage of the cell. (85, 50) is column 85 / 8
  // = 10, row 50 / 16 = 3; (639, 399) is the last cell, (79, 24). Size 0 hides the cursor, for
  // which the console reports 99 because it accepts no size of 0. At x 640 the column would be 80,
  // past the last one, so the cursor is hidden.
  const struct {
    int x, y, size;
    SHORT column, row;
    DWORD cursorSize;
    bool visible;
  } cases[] = {
      {85, 50, 0, 10, 3, 99, false},
      {85, 50, 25, 10, 3, 25, true},
      {639, 399, 50, 79, 24, 50, true},
      {640, 50, 50, 80, 3, 50, false},
  };
  for (const auto& c : cases) {
    interface_SetCaret.OfClass(class_Win32ConsoleInterface, c.x, c.y, c.size);
    CONSOLE_CURSOR_INFO cursor{};
    ASSERT_TRUE(GetConsoleCursorInfo(Output(), &cursor));
    EXPECT_EQ(cursor.dwSize, c.cursorSize) << c.x << "," << c.y;
    EXPECT_EQ(bool(cursor.bVisible), c.visible) << c.x << "," << c.y;
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(Output(), &info));
    // Column 80 does not exist in this console, so for that case there is no cursor position to
    // compare.
    if (c.column < 80) {
      EXPECT_EQ(info.dwCursorPosition.X, c.column) << c.x << "," << c.y;
      EXPECT_EQ(info.dwCursorPosition.Y, c.row) << c.x << "," << c.y;
    }
  }
}

TEST_F(Console, TheClipboardTextIsCopiedOutBeforeTheClipboardCloses) {
  ClipBoard saving{};
  // Six bytes are the five letters and the terminating zero, which the copy below includes.
  ASSERT_TRUE(saving.Allocate(6));
  memcpy(saving.memory, "hello", 6);
  ASSERT_TRUE(saving.Save());
  EXPECT_EQ(saving.memory, nullptr) << "the block is the system's once set";
  ClipBoard loaded{};
  ASSERT_TRUE(loaded.Load());
  EXPECT_STREQ(loaded.memory, "hello");
  // Another program takes the clipboard over: what was loaded stays.
  ClipBoard other{};
  ASSERT_TRUE(other.Allocate(6));
  memcpy(other.memory, "world", 6);
  ASSERT_TRUE(other.Save());
  EXPECT_STREQ(loaded.memory, "hello");
  loaded.Unload();
  EXPECT_EQ(loaded.memory, nullptr);
  // Unload leaves the object ready for use, so the same one can load again and now gets the newer
  // text.
  ASSERT_TRUE(loaded.Load());
  EXPECT_STREQ(loaded.memory, "world");
  loaded.Unload();
  saving.Clear();
  EXPECT_FALSE(loaded.Load()) << "an empty clipboard has no text";
  EXPECT_FALSE(saving.Save()) << "nothing allocated, nothing to save";
  ClipBoard unsaved{};
  ASSERT_TRUE(unsaved.Allocate(16));
  // A block that was never saved still belongs to the ClipBoard, so here Unload has to give it up,
  // not the system.
  unsaved.Unload();
  EXPECT_EQ(unsaved.memory, nullptr);
}


// Keys typed on the X display into the console's own window reach the
// window tree as the console's input records, with the keyboard's scan codes.
TEST_F(Console, KeysTypedIntoTheConsoleWindowReachTheActiveWindow) {
  Window* window = Listening(0, 0, 320, 200);
  ASSERT_TRUE(window->Create());
  gui::Activate(window);
  // The script finds the window by this exact title, so it has to be set before the script runs.
  SetConsoleTitleA("ovrin console keys");
  events.clear();
  test::ToolFolder folder;
  // The shell line fails if no window has the title, so a missing window shows up as a non-zero
  // result and not as keys sent elsewhere. The short sleep lets the focus settle before typing.
  ASSERT_EQ(folder.Run("id=$(xdotool search --name '^ovrin console keys$' | head -1) && "
                       "[ -n \"$id\" ] && xdotool windowfocus --sync $id && sleep 0.2 && "
                       "xdotool key --delay 50 b shift+c"),
            0);
  const uint b = KeyValue(KeyCode::b), c = KeyValue(KeyCode::c);
  // xdotool lets Shift go before the letter: the letter's release is plain.
  const std::string expected = "up " + std::to_string(c);
  // Real keys arrive some time after the script returns, so the input is polled every 20 ms until
  // the last expected event, the plain release of c, is logged, or until 5000 ms of sleeping have
  // passed.
  for (int waited = 0; waited < 5000 && std::find(events.begin(), events.end(), expected) ==
                                             events.end();
       waited += 20) {
    interface_ProcessInput.OfClass(class_Win32ConsoleInterface, true);
    Sleep(20);
  }
  // Single events are looked for instead of the whole log being compared, because the real
  // keyboard path also adds others, such as the press of Shift.
  EXPECT_NE(std::find(events.begin(), events.end(), "down " + std::to_string(b) + " 98"),
            events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "up " + std::to_string(b)), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "down " + std::to_string(c | keyShift) + " 67"),
            events.end());
  const uint shift = KeyValue(KeyCode::leftShift);
  EXPECT_NE(std::find(events.begin(), events.end(), "up " + std::to_string(shift)), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), expected), events.end());
}

// A click on the console's window on the X display arrives as mouse records:
// the pointer moves to its cell and the left button goes down and up.
TEST_F(Console, AClickOnTheConsoleWindowReachesTheWindowUnderIt) {
  // The window covers all 640 by 400 pixels, so the click is over it whichever cell it falls in.
  Window* window = Listening(0, 0, 640, 400);
  ASSERT_TRUE(window->Create());
  gui::Activate(window);
  SetConsoleTitleA("ovrin console mouse");
  events.clear();
  test::ToolFolder folder;
  // With --shell the geometry is printed as assignments, which eval turns into X, Y, WIDTH and
  // HEIGHT; the pointer then goes to the middle of the window and clicks there.
  ASSERT_EQ(folder.Run("id=$(xdotool search --name '^ovrin console mouse$' | head -1) && "
                       "[ -n \"$id\" ] && xdotool windowfocus --sync $id && sleep 0.2 && "
                       "eval $(xdotool getwindowgeometry --shell $id) && "
                       "xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) && sleep 0.1 && "
                       "xdotool click 1"),
            0);
  for (int waited = 0; waited < 5000 && std::find(events.begin(), events.end(), "left up") ==
                                             events.end();
       waited += 20) {
    interface_ProcessInput.OfClass(class_Win32ConsoleInterface, true);
    Sleep(20);
  }
  // The middle of 80 x 25 cells is cell (40, 12).
  EXPECT_EQ(events, (std::vector<std::string>{"move 320,192", "left down", "left up"}));
  EXPECT_EQ(Pointer().x, 320);
  EXPECT_EQ(Pointer().y, 192);
}

// ---- The text-mode skin on the console's cells ----

class ConsoleFrames : public Console {
 protected:
  // What the console shows after one repaint pass of the desktop.
  std::vector<CHAR_INFO> Screen() {
    // Update with null asks for the whole desktop to be repainted, and the painting itself is done
    // between Lock and Unlock. Only after that are the cells read from the console. They come row
    // by row, so the cell at a column and row is at row * 80 + column.
    Window* desktop = gui->desktop;
    desktop->Update(nullptr);
    EXPECT_TRUE(desktop->display->Lock(true));
    desktop->UpdateDisplay();
    desktop->display->Unlock();
    std::vector<CHAR_INFO> cells(80 * 25);
    SMALL_RECT region{0, 0, 79, 24};
    EXPECT_TRUE(ReadConsoleOutputA(Output(), cells.data(), {80, 25}, {0, 0}, &region));
    return cells;
  }

  // The console colour the driver picks for a colour.
  WORD Index(uint color) {
    // The index is looked up in the display's own 16-colour palette with the nearest-match
    // function, so the tests name RGB colours and do not depend on the palette's order.
    auto* display = static_cast<gfx::drivers::CONDisplay*>(gui->desktop->display->driverData);
    return WORD(gfx::BestColorMatch(display->bitmap->palette, 16, gfx::Color{color}));
  }

  // A console attribute has the foreground in its low four bits and the background in the next
  // four: indexes 15 and 1 give 0x1F.
  WORD Attribute(uint foreground, uint background) {
    return WORD(Index(foreground) | Index(background) << 4);
  }

  // Takes its place and size in cells and converts them to pixels. The text is set before Create,
  // so the first painting already has the caption.
  Window* Framed(int column, int row, int columns, int rows, int border, const char* text) {
    Window* window = Listening(column * 8, row * 16, columns * 8, rows * 16, border);
    window->SetTextProperty(text);
    EXPECT_TRUE(window->Create());
    return window;
  }
};

// One expected cell in screen coordinates, not relative to the window; what is the message shown
// when it does not match.
struct Cell {
  int column, row;
  byte character;
  uint foreground, background;
  const char* what;
};

constexpr uint blue = 0x0000FF, white = 0xFFFFFF, grey = 0x808080, magenta = 0xFF00FF;
constexpr int sizableBorder = 7, fixedBorder = 3;

TEST_F(ConsoleFrames, AnActiveSizableWindowHasADoubleWhiteFrameOnBlue) {
  Window* window = Framed(10, 2, 40, 10, sizableBorder, "Files");
  gui::Activate(window);
  ASSERT_TRUE(window->active);
  // The frame takes one cell at the left and one at the top, so the client area starts at 8, 16.
  EXPECT_EQ(window->clientStart.x, 8);
  EXPECT_EQ(window->clientStart.y, 16);
  std::vector<CHAR_INFO> screen = Screen();
  // The window begins at column 10, row 2 and is 40 by 10 cells, so its last column is 10 + 40 - 1
  // = 49 and its last row 2 + 10 - 1 = 11.
  const Cell cells[] = {
      {10, 2, 0xC9, white, blue, "top left"},       {49, 2, 0xBB, white, blue, "top right"},
      {49, 11, 0xBC, white, blue, "bottom right"},  {10, 11, 0xC8, white, blue, "bottom left"},
      {30, 2, 0xCD, white, blue, "top line"},       {30, 11, 0xCD, white, blue, "bottom line"},
      {10, 5, 0xBA, white, blue, "left side"},      {49, 5, 0xBA, white, blue, "right side"},
      {12, 2, 'F', white, blue, "the title, after a space at x 8"},
      {16, 2, 's', white, blue, "the title's end"},
  };
  for (const Cell& c : cells) {
    const CHAR_INFO& cell = screen[c.row * 80 + c.column];
    // The cast matters for the line-drawing characters: where char is signed, 0xC9 would be read
    // as a negative number and never equal the expected byte.
    EXPECT_EQ(byte(cell.Char.AsciiChar), c.character) << c.what;
    EXPECT_EQ(cell.Attributes, Attribute(c.foreground, c.background)) << c.what;
  }
  // "Files" fills columns 12 to 16, with a blank on either side that parts it from the line.
  EXPECT_EQ(screen[2 * 80 + 11].Char.AsciiChar, ' ');
  EXPECT_EQ(screen[2 * 80 + 17].Char.AsciiChar, ' ');

  // Inactive: single grey lines.
  Window* other = Framed(0, 15, 20, 5, 0, "other");
  // Activating another window deactivates the first. This one lies on rows 15 to 19, clear of rows
  // 2 to 11, so it covers none of the cells checked.
  gui::Activate(other);
  ASSERT_FALSE(window->active);
  screen = Screen();
  EXPECT_EQ(byte(screen[2 * 80 + 10].Char.AsciiChar), 0xDA);
  EXPECT_EQ(screen[2 * 80 + 10].Attributes, Attribute(grey, blue));
  EXPECT_EQ(byte(screen[11 * 80 + 49].Char.AsciiChar), 0xD9);
  EXPECT_EQ(byte(screen[5 * 80 + 10].Char.AsciiChar), 0xB3);
  EXPECT_EQ(screen[2 * 80 + 12].Attributes, Attribute(white, blue)) << "the title stays white";
}

TEST_F(ConsoleFrames, AFixedWindowsCaptionRowIsMagentaWhileActiveAndBlueOtherwise) {
  Window* window = Framed(5, 3, 30, 6, fixedBorder, "Dialog");
  gui::Activate(window);
  EXPECT_EQ(window->clientStart.y, 16);
  std::vector<CHAR_INFO> screen = Screen();
  // The mask keeps the background bits only, since the foreground of a cell may differ between the
  // title and the blank part of the row.
  for (int column : {5, 20, 33}) {
    EXPECT_EQ(screen[3 * 80 + column].Attributes & 0xF0, Index(magenta) << 4) << column;
  }
  EXPECT_EQ(screen[3 * 80 + 5].Char.AsciiChar, ' ');
  EXPECT_EQ(screen[3 * 80 + 7].Char.AsciiChar, 'D');
  EXPECT_EQ(screen[3 * 80 + 7].Attributes, Attribute(white, magenta));
  Window* other = Framed(0, 15, 20, 5, 0, "other");
  gui::Activate(other);
  screen = Screen();
  EXPECT_EQ(screen[3 * 80 + 20].Attributes & 0xF0, Index(blue) << 4);
  EXPECT_EQ(screen[3 * 80 + 7].Attributes, Attribute(white, blue));
}

TEST_F(ConsoleFrames, ACaptionTooLongForItsRowEndsInAnEllipsis) {
  // 24 columns: 192 pixels, the ellipsis at 192 - 80 = 112, column 14 of the window.
  Window* window = Framed(0, 0, 24, 5, sizableBorder, "A caption far too long for this window");
  gui::Activate(window);
  std::vector<CHAR_INFO> screen = Screen();
  std::string row;
  // The window lies at the top left of the console, so the first 24 cells of the screen are its
  // caption row.
  for (int column = 0; column < 24; column++) row += screen[column].Char.AsciiChar;
  EXPECT_EQ(row.substr(1, 9), " A captio");
  EXPECT_EQ(row.substr(14, 4), "... ");
  EXPECT_EQ(byte(row[18]), 0xCD) << "the title stops before the last cells of the top line";
  EXPECT_EQ(byte(row[23]), 0xBB);
}

TEST_F(ConsoleFrames, AStatusBarSitsOnTheBottomLineOfASizingFrameInWhiteOnBlack) {
  // In cells this is column 10, row 2, 40 wide and 10 high, so the bottom line is row 11.
  Window* window = Listening(80, 32, 320, 160, sizableBorder);
  Property* hasStatusBar = oClass_FindProperty(class_Window, "hasStatusBar", nullptr);
  // The property is set before Create, after which the bar is expected in window->statusBar.
  SetProperty<bool32>(hasStatusBar, window, true);
  ASSERT_TRUE(window->Create());
  gui::Activate(window);
  auto* bar = static_cast<controls::StatusBar*>(window->statusBar);
  ASSERT_NE(bar, nullptr);
  bar->SetTextProperty("Ready");
  auto* field = static_cast<controls::StatusField*>(oInstance_New(controls::class_StatusField));
  field->SetWidth(40);
  bar->AddField(field);
  EXPECT_EQ(bar->totalWidth, 40) << "no spacing between fields in text mode";
  // The bar is 16 pixels narrower than the window, one cell at each side, which leaves the frame's
  // two bottom corners visible.
  EXPECT_EQ(bar->size.w, 320 - 16);
  EXPECT_EQ(bar->position.y + bar->size.h, 160);
  std::vector<CHAR_INFO> screen = Screen();
  std::string text;
  // The text starts in the first cell after the corner at column 10, and "Ready" takes five cells,
  // 11 to 15.
  for (int column = 11; column < 16; column++) {
    text += screen[11 * 80 + column].Char.AsciiChar;
    EXPECT_EQ(screen[11 * 80 + column].Attributes, Attribute(white, 0x000000)) << column;
  }
  EXPECT_EQ(text, "Ready");
  EXPECT_EQ(byte(screen[11 * 80 + 10].Char.AsciiChar), 0xC8) << "the frame's corner stays";
}

TEST_F(ConsoleFrames, FrameButtonsAreOneCellInTheCaptionRow) {
  Window* window = Framed(10, 2, 40, 10, sizableBorder, "Files");
  auto* close = static_cast<controls::Button*>(oInstance_New(controls::class_Button));
  // The test's own reference goes into windows like those of the other windows, so TearDown
  // releases the button too.
  oInstance_IncRef(close);
  windows.push_back(close);
  close->SetParent(window);
  close->SetNonClient(true);
  window->closeButton = close;
  // Called directly, so that the button just put into closeButton is sized, placed and coloured
  // without waiting for another event to bring it about.
  window_UpdateNonClient(window);
  EXPECT_EQ(close->size.w, 8);
  EXPECT_EQ(close->size.h, 16);
  EXPECT_EQ(close->anchor.top.distance, 0);
  // The button stands one cell in from the right edge, so the frame's corner keeps the last cell
  // of the row.
  EXPECT_EQ(close->anchor.right.distance, 8);
  EXPECT_EQ(close->colors[controls::up].value, white);
  EXPECT_EQ(close->colors[controls::over].value, 0x90EE90u);
  EXPECT_EQ(close->GetBackground().value, 0u);
  EXPECT_TRUE(close->IsVisible());
  // TearDown works backwards and releases the button before the window, so the window must not
  // keep pointing at it.
  window->closeButton = nullptr;
}
}  // namespace

// The runtime is registered as a global environment, which is set up before the first test; the
// fixture's SetUp relies on it being loaded.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
