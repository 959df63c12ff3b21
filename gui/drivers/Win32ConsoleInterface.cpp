/*
 * Runs the user interface inside a Windows console window, with the desktop laid over its grid of
 * character cells. Initialize has to come first, since it opens the console and stores the handles
 * the other operations use. Wait sleeps until something happens, then ProcessInput reads console
 * records and turns them into key, mouse and resize calls on the desktop. Positions are kept in
 * pixels, a cell being textCellW by textCellH, and are converted wherever the console is spoken
 * to. The key, pointer and button state lives in one static structure, and registration hands the
 * functions over as the bodies of an interface class.
 */
#include "gui/drivers/Win32ConsoleInterface.h"

#include <climits>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Display.h"
#include "gui/ClipBoard.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Key.h"
#include "gui/PlatformEntry.h"
#include "gui/Window.h"
#include "sys/Semaphore.h"
#include "sys/System.h"

// After the runtime's headers, whose names some of its macros would replace.
#include <windows.h>

namespace ovrin::gui::drivers {

com::Class* class_Win32ConsoleInterface;

namespace {

// Scan codes are cut to one byte to index the key table, and InterfaceGetKeyState takes values
// below this as such codes.
constexpr int keyCount = 256;
constexpr UINT wakeInterval = 54;
// Windows accepts cursor sizes from 1 to 100 percent of a cell and refuses others, so even a
// hidden cursor is given a size in that range.
constexpr DWORD hiddenCursorSize = 100;
constexpr DWORD caretSizeWhenUnsized = 99;
constexpr RECT consolePlacement{10, 10, 810, 610};

// The pointer and its range are in pixels, both ends of the range included. lastButtons is the
// button mask of the previous mouse record, against which presses and releases are found.
struct ConsoleState {
  HANDLE input;
  HANDLE output;
  bool keyDown[keyCount];
  POINT pointer;
  sys::Box range{0, 0, INT_MAX, INT_MAX};
  DWORD lastButtons;
  UINT_PTR wakeTimer;
};

ConsoleState state;

void PlaceConsoleWindow(UINT show) {
  HWND console = GetConsoleWindow();
  if (!console) return;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  // Reads the current placement first, so that the fields not changed below go back as they were.
  GetWindowPlacement(console, &placement);
  placement.showCmd = show;
  if (show != SW_HIDE) placement.rcNormalPosition = consolePlacement;
  SetWindowPlacement(console, &placement);
}

void ShowConsoleCursor(DWORD size, bool visible) {
  CONSOLE_CURSOR_INFO cursor{size, visible};
  SetConsoleCursorInfo(state.output, &cursor);
}

void PlaceDesktopOnCells(int columns, int rows, bool updateWindows) {
  if (guiApp)
    ResizeDesktop(guiApp, 0, 0, columns * gfx::textCellW, rows * gfx::textCellH, updateWindows);
}

// ---- Operations ----

// A process already attached to a console keeps it.
bool Initialize() {
  AllocConsole();
  PlaceConsoleWindow(SW_SHOWNORMAL);
  if (HWND console = GetConsoleWindow()) {
    ShowWindow(console, SW_SHOW);
    SetForegroundWindow(console);
  }
  // Fetched after AllocConsole, which sets up the standard handles for a new console.
  state.input = GetStdHandle(STD_INPUT_HANDLE);
  // Setting just these two flags turns line input, echo and processed input off, so keys arrive
  // one by one and Ctrl+C comes as an ordinary key.
  SetConsoleMode(state.input, ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT);
  state.output = GetStdHandle(STD_OUTPUT_HANDLE);
  memset(state.keyDown, 0, sizeof state.keyDown);
  Window* desktop = Desktop();
  SetConsoleTitleA(desktop && desktop->text ? desktop->text : "");
  ShowConsoleCursor(hiddenCursorSize, false);
  // A timer without a window posts its message to this thread's queue, where Wait picks it up;
  // about every 54 milliseconds the application gets a turn even without input. The returned id is
  // needed to stop it.
  state.wakeTimer = SetTimer(nullptr, 0, wakeInterval, nullptr);
  return true;
}

void Terminate() {
  SetConsoleMode(state.output, ENABLE_PROCESSED_OUTPUT);
  ShowConsoleCursor(hiddenCursorSize, true);
  if (state.wakeTimer) KillTimer(nullptr, state.wakeTimer);
  state.wakeTimer = 0;
  // Comes before the console is hidden on the next line.
  sys::DumpErrors(true);
  PlaceConsoleWindow(SW_HIDE);
}

// ---- Input records ----

uint KeyModifiers(DWORD control) {
  uint mods = 0;
  if (control & SHIFT_PRESSED) mods |= keyShift;
  if (control & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) mods |= keyAlt;
  if (control & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) mods |= keyCtrl;
  return mods;
}

// The same keys as in KeyModifiers, but in the flags mouse messages use; the two sets must not be
// swapped.
uint MouseModifiers(DWORD control) {
  uint mods = 0;
  if (control & SHIFT_PRESSED) mods |= Modifiers::shift;
  if (control & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) mods |= Modifiers::ctrl;
  if (control & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) mods |= Modifiers::alt;
  return mods;
}

// A press of a key already held is the console's auto-repeat.
void KeyRecord(const KEY_EVENT_RECORD& record) {
  uint code = record.wVirtualScanCode & 0xFF;
  // Enhanced keys, such as the arrows beside the keypad, share their scan codes with other keys,
  // and this keeps the two apart in the key table.
  if (record.dwControlKeyState & ENHANCED_KEY) code = GetExtendedKeyCode(code);
  int vid = window_OnKeyUp.vid;
  if (record.bKeyDown) {
    // A key held down gives OnKeyDown, then OnKeyHit for each repeat, then OnKeyUp. The table is
    // updated before the dispatch, so a handler asking for the key's state sees the new one.
    vid = state.keyDown[code] ? window_OnKeyHit.vid : window_OnKeyDown.vid;
    state.keyDown[code] = true;
  } else {
    state.keyDown[code] = false;
  }
  // Without a desktop the event is lost but the key table stays right. The cast to byte keeps
  // characters above 127 from turning negative.
  if (Window* desktop = Desktop())
    DispatchKey(desktop, vid, code | KeyModifiers(record.dwControlKeyState),
                static_cast<byte>(record.uChar.AsciiChar));
}

int Clamp(int value, int low, int high) {
  if (value < low) value = low;
  return value > high ? high : value;
}

// False means a handler wants the event to go no further. Without a desktop the answer is true.
// The modifiers are a local copy, so changes made to them do not reach the caller.
bool Deliver(int vid, uint mods, bool activate) {
  Window* desktop = Desktop();
  return !desktop || MouseMessage(desktop, vid, state.pointer.x, state.pointer.y, &mods, false,
                                  activate);
}

void PointerMoved(const MOUSE_EVENT_RECORD& record, uint mods) {
  // The console reports cells, so the pointer lands on a cell's top left pixel: column 3 gives 3 *
  // textCellW.
  int x = Clamp(record.dwMousePosition.X * gfx::textCellW, state.range.left, state.range.right);
  int y = Clamp(record.dwMousePosition.Y * gfx::textCellH, state.range.top, state.range.bottom);
  // Records that leave the pointer in its cell, or pressed against the edge of the range, cause no
  // message.
  if (x == state.pointer.x && y == state.pointer.y) return;
  // Stored first because Deliver sends the stored position. Button events use it too, and so
  // happen where the last move left the pointer.
  state.pointer = {x, y};
  Deliver(window_OnMouseMove.vid, mods, false);
}

// The slots are kept by pointer, and their vid is read only when an event is delivered.
struct ButtonSlots {
  DWORD bit;
  const com::VirtualSlot<bool(Window*, int, int, uint)>* down;
  const com::VirtualSlot<bool(Window*, int, int, uint)>* up;
  const com::VirtualSlot<bool(Window*, int, int, uint)>* doubleClick;
};

// Left, then middle, then right: one button's event per record.
const ButtonSlots buttons[] = {
    {FROM_LEFT_1ST_BUTTON_PRESSED, &window_OnLeftButtonDown, &window_OnLeftButtonUp,
     &window_OnLeftDoubleClick},
    {FROM_LEFT_2ND_BUTTON_PRESSED, &window_OnMiddleButtonDown, &window_OnMiddleButtonUp,
     &window_OnMiddleDoubleClick},
    {RIGHTMOST_BUTTON_PRESSED, &window_OnRightButtonDown, &window_OnRightButtonUp,
     &window_OnRightDoubleClick},
};

bool WentDown(const ButtonSlots& button, DWORD now) {
  return (now & button.bit) && !(state.lastButtons & button.bit);
}

void ButtonsChanged(DWORD now, uint mods, bool doubleClick) {
  if (doubleClick) {
    for (const ButtonSlots& button : buttons)
      if (WentDown(button, now)) {
        // A double click arrives in place of the second press. Its own message goes first, and the
        // plain press follows below unless a handler has answered false.
        if (!Deliver(button.doubleClick->vid, mods, true)) return;
        break;
      }
  }
  for (const ButtonSlots& button : buttons)
    if (WentDown(button, now)) {
      // After a double click the window was already asked to activate, so the press does not ask
      // again.
      Deliver(button.down->vid, mods, !doubleClick);
      return;
    }
  for (const ButtonSlots& button : buttons)
    if (!(now & button.bit) && (state.lastButtons & button.bit)) {
      Deliver(button.up->vid, mods, false);
      return;
    }
}

void MouseRecord(const MOUSE_EVENT_RECORD& record) {
  uint mods = MouseModifiers(record.dwControlKeyState);
  if (record.dwEventFlags & MOUSE_MOVED)
    PointerMoved(record, mods);
  else if (record.dwEventFlags & DOUBLE_CLICK)
    ButtonsChanged(record.dwButtonState, mods, true);
  else if (!record.dwEventFlags)
    ButtonsChanged(record.dwButtonState, mods, false);
  // Updated last, as the handlers above compare with the previous mask. Wheel records pass through
  // here too, with the wheel's movement in the upper half, but only the button bits are ever
  // tested.
  state.lastButtons = record.dwButtonState;
}

// The user resized the console. Setting the buffer to the size it has
// already would report that size again, and again.
void BufferSizeRecord(const WINDOW_BUFFER_SIZE_RECORD& record) {
  if (record.dwSize.X <= 0 || record.dwSize.Y <= 0) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  bool same = GetConsoleScreenBufferInfo(state.output, &info) && info.dwSize.X == record.dwSize.X &&
              info.dwSize.Y == record.dwSize.Y;
  if (!same) SetConsoleScreenBufferSize(state.output, record.dwSize);
  // The desktop follows even when the buffer already had this size.
  PlaceDesktopOnCells(record.dwSize.X, record.dwSize.Y, true);
}

void HandleRecord(const INPUT_RECORD& record) {
  switch (record.EventType) {
    case KEY_EVENT: KeyRecord(record.Event.KeyEvent); break;
    case MOUSE_EVENT: MouseRecord(record.Event.MouseEvent); break;
    case WINDOW_BUFFER_SIZE_EVENT: BufferSizeRecord(record.Event.WindowBufferSizeEvent); break;
    default: break;
  }
}

bool ProcessInput(bool processAll) {
  DWORD waiting = 0;
  // ReadConsoleInputA blocks on an empty queue, so the count is checked before every read, here
  // and in the loop's condition.
  if (!GetNumberOfConsoleInputEvents(state.input, &waiting) || !waiting) return false;
  do {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputA(state.input, &record, 1, &read) || !read) break;
    HandleRecord(record);
  } while (processAll && GetNumberOfConsoleInputEvents(state.input, &waiting) && waiting);
  // Tells that input was waiting, not how much of it was handled.
  return true;
}

// Wakes on console input, on the application's semaphore and on the
// interface's own timer, whose message is taken out of the queue here.
void Wait() {
  sys::Semaphore* semaphore = sys::systemState.eventSemaphore;
  HANDLE handles[2] = {state.input, semaphore ? static_cast<HANDLE>(semaphore->handle) : nullptr};
  // A null handle would make the whole wait fail, so without a semaphore only the console is
  // waited for.
  DWORD count = handles[1] ? 2 : 1;
  DWORD woken = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_TIMER);
  MSG message;
  // A message is reported as the index after the last handle: WAIT_OBJECT_0 + 2 with a semaphore,
  // + 1 without. Console input is left in place for ProcessInput.
  if (woken == WAIT_OBJECT_0 + count) GetMessageA(&message, nullptr, WM_TIMER, WM_TIMER);
}

const char* graphicsDrivers[] = {"Win32Console"};

const char** GraphicsDrivers(int* numDrivers) {
  *numDrivers = 1;
  return graphicsDrivers;
}

// The console has no windowed mode; ScreenMode refuses one, so the request is always turned into
// full screen.
void EnsureFullScreen(bool32* fullScreen) { *fullScreen = true; }

void GetCurrentMode(bool32* fullScreen, gfx::Resolution*, gfx::PixelFormat* colorDepth, int*) {
  *fullScreen = true;
  *colorDepth = gfx::pixelFormatText;
}

// The desktop is the console window's grid of cells, and so is the buffer.
bool ScreenMode(bool fullScreen, gfx::Resolution, gfx::PixelFormat, int, bool32* textMode) {
  if (!fullScreen) return false;
  // Goes back to the display mode stored in the registry, undoing a temporary change.
  ChangeDisplaySettingsA(nullptr, 0);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(state.output, &info)) return false;
  // The window's edges are counted from 0 and included, so a right edge of 79 means 80 columns.
  // Giving the buffer that size leaves nothing to scroll.
  SHORT columns = SHORT(info.srWindow.Right + 1), rows = SHORT(info.srWindow.Bottom + 1);
  SetConsoleScreenBufferSize(state.output, {columns, rows});
  PlaceDesktopOnCells(columns, rows, false);
  *textMode = true;
  state.range.right = state.range.bottom = INT_MAX;
  return true;
}

// The console's output handle stands in for a root window; none is created.
void* CreateRootWindow(Window*) { return state.output; }

void SetRootWindowCaption(Window* window, const char* name) {
  if (window == Desktop()) SetConsoleTitleA(name ? name : "");
}

void GetMousePosition(int* x, int* y) {
  *x = state.pointer.x;
  *y = state.pointer.y;
}

// Changes only the remembered position: no message is sent, and the range is not applied.
void SetMousePosition(int x, int y) { state.pointer = {x, y}; }

void SetMouseRange(Window*, const sys::Box* box) {
  // Null lifts the limit. A new range takes effect with the next move and leaves the present
  // position alone.
  state.range = box ? *box : sys::Box{0, 0, INT_MAX, INT_MAX};
}

void SetCaret(int x, int y, int size) {
  SetConsoleCursorPosition(state.output,
                           {SHORT(x / gfx::textCellW), SHORT(y / gfx::textCellH)});
  Window* desktop = Desktop();
  bool inside = desktop && x >= 0 && x < desktop->clientSize.w && y >= 0 &&
                y < desktop->clientSize.h;
  // Size 0 hides the caret, and so does a position outside the desktop's client area. The call
  // still needs a valid size, hence the stand-by value.
  ShowConsoleCursor(size ? DWORD(size) : caretSizeWhenUnsized, size && inside);
}

// ---- Clipboard ----

// The console's text goes as it is, 8-bit, in both directions.

void ClearClipboard() {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  CloseClipboard();
}

// What the clipboard object holds: a block allocated for saving (the
// handle is set), or a copy of the text loaded.
void ReleaseText(ClipBoard* clipBoard) {
  // The handle decides which allocator gets the memory back, so it must be set for a global block
  // and null for a loaded copy.
  if (clipBoard->handle) {
    GlobalUnlock(clipBoard->handle);
    GlobalFree(clipBoard->handle);
  } else {
    com::oSystem_Delete(clipBoard->memory);
  }
  clipBoard->handle = nullptr;
  clipBoard->memory = nullptr;
}

bool AllocateClipboard(ClipBoard* clipBoard, uint size) {
  ReleaseText(clipBoard);
  // The clipboard requires a movable block. Zero filling ends any shorter text properly, but size
  // has to include room for the ending zero. The block stays locked until it is saved or released,
  // which keeps memory valid.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, size);
  void* memory = block ? GlobalLock(block) : nullptr;
  if (!memory) {
    if (block) GlobalFree(block);
    return false;
  }
  clipBoard->handle = block;
  clipBoard->memory = static_cast<char*>(memory);
  return true;
}

// Once set, the block is the system clipboard's: neither its handle nor
// its memory stays with the clipboard object.
bool SaveClipboard(ClipBoard* clipBoard) {
  HGLOBAL block = clipBoard->handle;
  // True after a load as well, since loaded text has no handle; such text cannot be saved from
  // here.
  if (!block) return false;
  GlobalUnlock(block);
  bool saved = false;
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    saved = SetClipboardData(CF_TEXT, block) != nullptr;
    CloseClipboard();
  }
  if (!saved) GlobalFree(block);
  clipBoard->handle = nullptr;
  clipBoard->memory = nullptr;
  return saved;
}

// The clipboard's data is its own only while it is open: the text is copied
// out before it closes, never kept by pointer.
bool LoadClipboard(ClipBoard* clipBoard) {
  if (!OpenClipboard(nullptr)) return false;
  // Only after the clipboard has opened, so a failure to open leaves the former text in place.
  ReleaseText(clipBoard);
  HANDLE data = GetClipboardData(CF_TEXT);
  const char* text = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
  if (text) {
    // The block's size limits the search for the ending zero, in case the text was stored without
    // one.
    size_t length = strnlen(text, GlobalSize(data));
    clipBoard->memory = static_cast<char*>(com::oSystem_New(length + 1));
    if (clipBoard->memory) {
      memcpy(clipBoard->memory, text, length);
      clipBoard->memory[length] = 0;
    }
    GlobalUnlock(data);
  }
  CloseClipboard();
  // Null when the clipboard held no text or the copy could not be allocated.
  return clipBoard->memory != nullptr;
}

void UnloadClipboard(ClipBoard* clipBoard) { ReleaseText(clipBoard); }

// ---- Keyboard state ----

uint Code(KeyCode code) { return KeyValue(code); }

bool InterfaceGetKeyState(uint key) {
  // Reflects the records handled so far, so a key pressed but still waiting in the queue does not
  // show yet.
  if (key < keyCount) return state.keyDown[key];
  // For the lock keys the low bit tells whether the lock is on, not whether the key is down.
  if (key == Code(KeyCode::capsState)) return GetKeyState(VK_CAPITAL) & 1;
  if (key == Code(KeyCode::numState)) return GetKeyState(VK_NUMLOCK) & 1;
  if (key == Code(KeyCode::scrollState)) return GetKeyState(VK_SCROLL) & 1;
  return false;
}

bool Refuse(Window*, bool) { return false; }
// Leaves the caller's variables untouched, so they mean nothing after a false answer.
bool NoMouseState(uint*, int*, int*) { return false; }
bool NoJoystick(int, Joystick*) { return false; }

// The operations that have nothing to do in a console.
template <typename... A>
void Ignore(A...) {}

}  // namespace

}  // namespace ovrin::gui::drivers

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::drivers;

void RegisterModule_Win32ConsoleInterface(Module* module) {
  InterfaceBodies bodies;
  bodies.Initialize = Initialize;
  bodies.Terminate = Terminate;
  bodies.ProcessInput = ProcessInput;
  bodies.Wait = Wait;
  // The type arguments of Ignore have to match the operation's parameters for the assignment to
  // compile.
  bodies.Lock = Ignore<Window*>;
  bodies.Unlock = Ignore<Window*>;
  bodies.GraphicsDrivers = GraphicsDrivers;
  bodies.EnsureFullScreen = EnsureFullScreen;
  bodies.GetCurrentMode = GetCurrentMode;
  bodies.ScreenMode = ScreenMode;
  bodies.CreateRootWindow = CreateRootWindow;
  bodies.DestroyRootWindow = Ignore<Window*>;
  bodies.SetRootWindowCaption = SetRootWindowCaption;
  bodies.PositionRootWindow = Ignore<Window*, int, int, int, int, bool, bool>;
  bodies.OffsetWindow = Ignore<Window*, int*, int*>;
  bodies.UpdateRootWindow = Ignore<Window*>;
  bodies.SetRootWindowState = Ignore<Window*, int, bool>;
  bodies.ActivateRootWindow = Ignore<Window*>;
  bodies.OrderRootWindow = Ignore<Window*, bool>;
  bodies.SetRootWindowColor = Ignore<Window*>;
  bodies.StartMoving = Ignore<Window*, int, int, bool>;
  bodies.StopMoving = Ignore<Window*>;
  bodies.GetMousePosition = GetMousePosition;
  bodies.SetMousePosition = SetMousePosition;
  bodies.SetMouseRange = SetMouseRange;
  bodies.SetMouseCapture = Ignore<Window*>;
  bodies.SetMouseCursor = Ignore<int>;
  bodies.SetCaret = SetCaret;
  bodies.ClearClipboard = ClearClipboard;
  bodies.AllocateClipboard = AllocateClipboard;
  bodies.SaveClipboard = SaveClipboard;
  bodies.LoadClipboard = LoadClipboard;
  bodies.UnloadClipboard = UnloadClipboard;
  bodies.AcquireInput = Refuse;
  bodies.GetMouseState = NoMouseState;
  bodies.GetJoystickState = NoJoystick;
  bodies.GetKeyState = InterfaceGetKeyState;
  // The driver name is the one GraphicsDrivers lists, so the two have to change together.
  Class* console = RegisterInterface(module, "ovrin::gui::drivers::Win32ConsoleInterface",
                                     "Win32Console", bodies);
  if (BelongsToProgram(module)) class_Win32ConsoleInterface = console;
}

void UnregisterModule_Win32ConsoleInterface(Module* module) {
  if (BelongsToProgram(module)) class_Win32ConsoleInterface = nullptr;
}
