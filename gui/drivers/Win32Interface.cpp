/*
 * Carries out the GUI's platform operations on Win32: it gives root windows of the tree native
 * windows and turns native messages into calls on that tree. RegisterModule_Win32Interface hands
 * the operations over as a table of function pointers. ProcessInput pumps the thread's queue, and
 * dispatching enters RootWindowProcedure, which finds the tree's window in the native window's
 * user data and picks the handler. Handlers and operations share one unlocked state for screen
 * mode, work area and timers, and a second one for DirectInput. Initialize has to run before
 * windows are created, because it registers their class and stores the instance handle.
 */
#include "gui/drivers/Win32Interface.h"

#include <cstring>
#include <vector>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/BitmapResource.h"
#include "gfx/Display.h"
#include "gui/ClipBoard.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Key.h"
#include "gui/Extent.h"
#include "gui/PlatformEntry.h"
#include "gui/Window.h"
#include "sys/Semaphore.h"
#include "sys/System.h"
#include "sys/Time.h"
#include "sys/unicode.h"

// After the runtime's headers, whose names some of its macros would replace.
#include <windows.h>
// dinput.h reads this to choose what it declares, so it must stand before the include.
// DIDEVTYPE_JOYSTICK, used below, is no longer declared from 0x0800 on.
#define DIRECTINPUT_VERSION 0x0700
#include <dinput.h>
#include <mmsystem.h>

namespace ovrin::gui::drivers {

// Set and cleared by the register functions at the end, and only when the module belongs to the
// program itself.
com::Class* class_Win32Interface;

namespace {

uint Code(KeyCode code) { return KeyValue(code); }

// GetKeyState answers for the moment of the message being handled, not for this instant, so
// modifiers match the key or click they came with even when the queue lags behind.
bool IsDown(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

// ---- State of the interface ----

struct Win32State {
  HINSTANCE instance;
  // Can go stale when the shell restarts; ReadWorkArea then looks it up again.
  HWND taskbar;
  sys::Box workArea;  // x, y, w, h as left, top, right, bottom
  // Zero means no check has been made, which lets the next UpdateWorkArea through at once.
  double lastWorkAreaCheck;
  bool fullScreen;
  // The mode last asked for in full screen. ActivateApp applies it again when the program comes
  // back to the foreground.
  DEVMODEW mode;
  bool firstWindowed = true;
  HCURSOR pointers[systemCursorCount];
  // Zero when no periodic timer runs.
  UINT periodicTimer;
  UINT_PTR wakeTimer;
  // In the window tree's absolute coordinates, after the window's own position was added.
  POINT lastPointer;
  // The parameters of the last display change handled, kept so that the same change sent to
  // several windows is acted on once.
  WPARAM lastDisplayChangeW;
  LPARAM lastDisplayChangeL;
  // Set while ResetGraphics runs, so that it cannot be entered a second time.
  bool resettingGraphics;
};

// As a static object it starts zeroed, so handles, timers and times read as absent until they are
// set.
Win32State state;

// Keeps a busy input loop from querying the taskbar on each pass.
constexpr double workAreaInterval = 0.01;
// Milliseconds between the thread timer's messages, each of which ends a Wait.
constexpr UINT wakeInterval = 54;

// Null before CreateRootWindow has stored the pointer and after DestroyRootWindow has cleared it;
// callers have to test for that.
Window* WindowOf(HWND handle) {
  return reinterpret_cast<Window*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

HWND HandleOf(const Window* window) { return static_cast<HWND>(window->systemHandle); }

// ---- Work area ----

sys::Box ReadWorkArea() {
  int w = GetSystemMetrics(SM_CXSCREEN);
  int h = GetSystemMetrics(SM_CYSCREEN);
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement fails unless the structure's length is filled in first.
  placement.length = sizeof(placement);
  bool found = state.taskbar && GetWindowPlacement(state.taskbar, &placement);
  if (!found) {
    // The shell may have restarted with a new taskbar: look it up once more,
    // and without one the whole screen is the work area.
    state.taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    found = state.taskbar && GetWindowPlacement(state.taskbar, &placement);
  }
  const RECT& bar = placement.rcNormalPosition;
  sys::Box taskbar{bar.left, bar.top, bar.right, bar.bottom};
  return WorkAreaBeside(w, h, found ? &taskbar : nullptr);
}

// Reads the taskbar at most once per interval and tells the desktop only of a real change. With an
// interval of 0.01, a call at 5.000 reads, one at 5.004 returns at once and one at 5.012 reads
// again.
void UpdateWorkArea(bool updateWindows) {
  double now = sys::GetTime();
  if (state.lastWorkAreaCheck && now - state.lastWorkAreaCheck < workAreaInterval) return;
  state.lastWorkAreaCheck = now;
  sys::Box area = ReadWorkArea();
  const sys::Box& stored = state.workArea;
  if (area.left == stored.left && area.top == stored.top && area.right == stored.right &&
      area.bottom == stored.bottom)
    return;
  // Stored before the desktop is resized, because PositionRootWindow adds this origin to the
  // positions it is given and must already see the new one.
  state.workArea = area;
  if (guiApp) ResizeDesktop(guiApp, area.left, area.top, area.right, area.bottom, updateWindows);
}

// ---- Delivery into the window tree ----

bool RouteMouse(Window* window, int vid, int x, int y, uint mods, bool consequential,
                bool activate) {
  // The callee gets the address of this call's own copy of the modifiers, so a change made there
  // does not reach the second message of a double click.
  return MouseMessage(window, vid, x, y, &mods, consequential, activate);
}

bool DeliverKey(Window* window, const KeyDelivery& delivery, uint character) {
  // A zero vid means there is nothing to deliver, as TranslateKey answers for some repeats. It
  // counts as not consumed, so the caller goes on.
  if (!delivery.vid) return true;
  return DispatchKey(window, delivery.vid, delivery.key, character);
}

// Sends one native mouse message into the tree as one or two calls, the second only when the first
// returned true.
LRESULT NativeMouseMessage(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
  MouseRoute route = MouseRouteOf(message);
  // The coordinates are signed 16-bit values relative to the client area, and a captured pointer
  // can be left of or above it. A low word of 0xFFFB is -5, so a window at 100 gets 95; without
  // the cast it would get 65631.
  int x = window->absPosition.x + static_cast<short>(LOWORD(lParam));
  int y = window->absPosition.y + static_cast<short>(HIWORD(lParam));
  uint mods = MouseModifiers(wParam);
  bool consequential = false;
  if (message == WM_MOUSEMOVE) {
    // The system also sends moves when the pointer has stayed where it was, for instance after a
    // window appeared under it. Such a move is passed on as consequential.
    consequential = x == state.lastPointer.x && y == state.lastPointer.y;
    state.lastPointer = {x, y};
  }
  // A handler may destroy the window, so a reference keeps the object alive until the second
  // message has been routed.
  com::oInstance_IncRef(window);
  if (RouteMouse(window, route.vid, x, y, mods, consequential, route.activate) && route.thenVid)
    RouteMouse(window, route.thenVid, x, y, mods, false, route.thenActivate);
  com::oInstance_DecRef(window);
  return 0;
}

// The character message that a key message produced, taken from the queue.
uint CharacterOf(HWND handle, UINT message, WPARAM wParam) {
  // A character message carries its character itself; the other messages have to look for theirs
  // in the queue.
  if (message == WM_CHAR) return static_cast<uint>(wParam);
  UINT first = 0, last = 0;
  switch (message) {
    case WM_KEYDOWN: first = last = WM_CHAR; break;
    // The filter takes in both ends, so a release also picks up a dead key's character, while a
    // press looks for WM_CHAR alone.
    case WM_KEYUP: first = WM_CHAR, last = WM_DEADCHAR; break;
    case WM_SYSKEYDOWN: first = last = WM_SYSCHAR; break;
    case WM_SYSKEYUP: first = WM_SYSCHAR, last = WM_SYSDEADCHAR; break;
    default: return 0;
  }
  MSG found;
  // TranslateMessage posted the character before the key message was dispatched, so it is waiting
  // here. It has to be removed: a WM_CHAR left in the queue would arrive as a second key press.
  if (!PeekMessageW(&found, handle, first, last, PM_REMOVE)) return 0;
  return static_cast<uint>(found.wParam);
}

// Joins a key message with its character and delivers both in one call. It returns 0 without the
// default procedure, so the system does not act on keys such as Alt+F4 or F10 by itself and the
// window tree decides.
LRESULT KeyMessage(Window* window, HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  com::oInstance_IncRef(window);
  uint character = CharacterOf(handle, message, wParam);
  bool keyUp = message == WM_KEYUP || message == WM_SYSKEYUP;
  // A character that turns up with the release arrives first, as a press of
  // its own without a scan code; when it was consumed, so is the release.
  bool goOn = true;
  if (keyUp && character)
    goOn = DeliverKey(window, TranslateKey(WM_KEYDOWN, 0, 0, character), character);
  if (goOn) DeliverKey(window, TranslateKey(message, wParam, lParam, character), character);
  com::oInstance_DecRef(window);
  return 0;
}

// The wheel enters the tree as a key press whose code tells the direction, without a character.
LRESULT WheelMessage(Window* window, WPARAM wParam, LPARAM lParam) {
  com::oInstance_IncRef(window);
  DeliverKey(window, TranslateKey(WM_MOUSEWHEEL, wParam, lParam, 0), 0);
  com::oInstance_DecRef(window);
  return 0;
}

// ---- Painting, activation and display changes ----

bool CoversWindow(const Window* window, const Extent& region) {
  // Looks at the first box alone. A region that covers the window only by several boxes together
  // reads as not covering it, and an empty region covers nothing.
  const BoxItem* first = region.First();
  if (!first) return false;
  const sys::Box& box = first->box;
  // Boxes include their right and bottom edges, so a window of 200 x 100 is covered by a box that
  // reaches 199 and 99.
  return box.left <= 0 && box.top <= 0 && box.right >= window->size.w - 1 &&
         box.bottom >= window->size.h - 1;
}

LRESULT Paint(Window* window, HWND handle) {
  // A per-pixel-alpha window is presented by its display driver; marking it
  // painted keeps the system from asking again and again.
  if (window->alphaBlend) {
    ValidateRect(handle, nullptr);
    return 0;
  }
  PAINTSTRUCT paint;
  // BeginPaint marks the area as painted; without it the system would send WM_PAINT without end.
  BeginPaint(handle, &paint);
  // When the tree already holds the whole window as dirty, the system's area adds nothing and is
  // not reported.
  if (!CoversWindow(window, window->dirtyArea)) {
    // The right and bottom of rcPaint lie just outside the area, while a Box includes its edges: 0
    // to 200 becomes 0 to 199.
    sys::Box box{paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - 1,
                 paint.rcPaint.bottom - 1};
    HandleSystemRepaint(window, &box);
  }
  EndPaint(handle, &paint);
  return 0;
}

void ApplyLayer(Window* window) {
  // HWND_TOP raises the window within the ordinary layer only. SWP_NOACTIVATE keeps the reordering
  // from setting off another round of activation messages.
  HWND after = window->style.Has(WindowBits::stayOnTop) ? HWND_TOPMOST : HWND_TOP;
  SetWindowPos(HandleOf(window), after, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

void ResizeRootDisplay(Window* window) {
  if (!window->display) return;
  window->display->RestorePalette();
  RECT client;
  GetClientRect(HandleOf(window), &client);
  // A client rectangle starts at 0, 0, so right and bottom are its width and height.
  window->display->Resize(client.right, client.bottom);
}

LRESULT ActivateApp(Window* window, HWND handle, bool activated) {
  // Changing the mode makes the system send activation messages of its own. Acting on them here
  // would change the mode again, so only the active state is recorded.
  if (guiApp->modeSwitching) {
    SetDesktopActive(guiApp, activated);
    return 0;
  }
  if (state.fullScreen) {
    if (activated) {
      // The mode comes back first, so that the window is shown and its display resized at the
      // full-screen size.
      ChangeDisplaySettingsW(&state.mode, CDS_FULLSCREEN);
      HDC screen = GetDC(nullptr);
      SetSystemPaletteUse(screen, SYSPAL_NOSTATIC);
      ReleaseDC(nullptr, screen);
      ShowWindow(handle, SW_SHOWNORMAL);
      SetDesktopActive(guiApp, true);
      ResizeRootDisplay(window);
      window->Update(nullptr);
    } else {
      // The way out runs in the opposite order: the tree is told and the window minimized before
      // the desktop's mode returns.
      SetDesktopActive(guiApp, false);
      ShowWindow(handle, SW_MINIMIZE);
      // No mode and no flags bring back the settings stored for the desktop.
      ChangeDisplaySettingsW(nullptr, 0);
      HDC screen = GetDC(nullptr);
      SetSystemPaletteUse(screen, SYSPAL_STATIC);
      ReleaseDC(nullptr, screen);
    }
    return 0;
  }
  // Each call puts its window on top of its layer, so the last child in the list ends up highest.
  for (Window* child = guiApp->desktop->FirstChild(); child; child = child->next)
    if (child->systemHandle) ApplyLayer(child);
  SetDesktopActive(guiApp, activated);
  return 0;
}

// The desktop's graphics released without destroying the native windows,
// then prepared and loaded again; never while a reset runs or in full screen.
bool ResetGraphics(Window* desktop) {
  if (state.fullScreen || state.resettingGraphics) return false;
  // A display change that arrives while graphics are being loaded gets false from this function
  // instead of releasing them halfway through.
  state.resettingGraphics = true;
  ReleaseGraphics(desktop, false);
  // Graphics load only when the displays could be prepared. The flag is cleared on either outcome,
  // or no later reset would run.
  bool result = PrepareDisplays(desktop) && LoadWindowGraphics(desktop, false, false);
  state.resettingGraphics = false;
  return result;
}

LRESULT DisplayChange(Window* window, HWND handle, WPARAM wParam, LPARAM lParam) {
  // The system sends this message to each top-level window, with the colour depth in wParam and
  // the screen size in lParam. With three root windows the first one resets the graphics and the
  // other two stop here.
  if (wParam == state.lastDisplayChangeW && lParam == state.lastDisplayChangeL) return 0;
  state.lastDisplayChangeW = wParam;
  state.lastDisplayChangeL = lParam;
  if (guiApp->desktop && ResetGraphics(guiApp->desktop)) {
    // Hidden windows are left hidden; showing them here would put them on the screen against the
    // tree's state.
    if (!window->IsHidden()) ShowWindow(handle, SW_SHOWNORMAL);
    RefreshCaption(window);
  }
  return 0;
}

// Closing goes through the window tree, which asks the window and may keep
// it; the native window goes with the tree's window, never behind its back.
LRESULT Close(Window* window) {
  // Destroying may drop the tree's reference to the window, so one is held until the call has
  // returned.
  com::oInstance_IncRef(window);
  window->Destroy(0);
  com::oInstance_DecRef(window);
  return 0;
}

// With no foreground window at all the process number stays 0, which differs from this program's
// own, so that case counts as another process too.
bool ForegroundBelongsToAnotherProcess() {
  DWORD process = 0;
  GetWindowThreadProcessId(GetForegroundWindow(), &process);
  return process != GetCurrentProcessId();
}

// The system moved the foreground: the window tree follows. A window that a
// modal window blocks hands the activation to that window when it has a
// native window of its own. Losing the foreground to another window of this
// program needs nothing here: activating that window deactivates this one.
void NonClientActivate(Window* window, HWND handle, bool activating) {
  // In full screen and during a mode switch ActivateApp alone follows the foreground.
  if (state.fullScreen || guiApp->modeSwitching) return;
  if (activating) {
    Window* blocker = FindModalBlocker(window);
    HWND blockerHandle = blocker && blocker->rootWindow
                             ? static_cast<HWND>(blocker->rootWindow->systemHandle)
                             : nullptr;
    // A blocker drawn within this same native window cannot be activated natively, so the
    // activation then stays with the window itself.
    Window* target = blockerHandle && blockerHandle != handle ? blocker : window;
    HandleSystemStateChange(target, true, true, window, nullptr);
  } else if (ForegroundBelongsToAnotherProcess()) {
    HandleSystemStateChange(window, false, true, window, nullptr);
  }
}

LRESULT Palette(Window* window, HWND handle) {
  if (window->display) window->display->RestorePalette();
  // Paints whatever is pending at once, instead of when the queue runs empty.
  UpdateWindow(handle);
  return 0;
}

// ---- Operations ----

LRESULT CALLBACK RootWindowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);

// Runs on the multimedia timer's own thread. It must not touch the window tree or the state here,
// which have no lock, so it only signals.
void CALLBACK PeriodicWake(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { sys::SignalEvent(); }

bool Initialize() {
  state.instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  // Without this style the system sends no double-click messages, and the double-click rows of
  // MouseRouteOf would go unused.
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = RootWindowProcedure;
  windowClass.hInstance = state.instance;
  windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  windowClass.lpszClassName = win32WindowClass;
  // The class stays registered after Terminate. A second Initialize fails at this call and goes on
  // with the class already there.
  RegisterClassW(&windowClass);
  state.taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
  static const LPSTR shapes[systemCursorCount] = {IDC_ARROW,    IDC_IBEAM,    IDC_CROSS,
                                                  IDC_SIZEALL,  IDC_SIZENESW, IDC_SIZENS,
                                                  IDC_SIZENWSE, IDC_SIZEWE,   IDC_HAND};
  // System pointers are numbered resources: the number reads the same wide.
  for (int i = 0; i < systemCursorCount; i++)
    state.pointers[i] = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(shapes[i]));
  // Belongs to the thread rather than to a window, so its messages arrive even before a window
  // exists. The number returned is needed to stop it.
  state.wakeTimer = SetTimer(nullptr, 0, wakeInterval, nullptr);
  return true;
}

void StopPeriodicTimer() {
  if (state.periodicTimer) timeKillEvent(state.periodicTimer);
  state.periodicTimer = 0;
}

void ReleaseDirectInput();

// Each step tests and clears what it releases, so calling this twice, or when neither a timer nor
// DirectInput was started, does nothing. The pointers are shared system resources and are not
// destroyed.
void Terminate() {
  StopPeriodicTimer();
  ReleaseDirectInput();
  if (state.wakeTimer) KillTimer(nullptr, state.wakeTimer);
  state.wakeTimer = 0;
}

// Returns whether a message was waiting, not whether one was consumed. With processAll false it
// handles a single message and leaves the rest in the queue.
bool ProcessInput(bool processAll) {
  if (!state.fullScreen) UpdateWorkArea(true);
  MSG message;
  // Looks without removing, so that an empty queue can be told from a handled one.
  if (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) return false;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // Has to come before the dispatch: it posts the character message that CharacterOf then takes
    // from the queue while the key message is handled.
    TranslateMessage(&message);
    DispatchMessageW(&message);
    if (!processAll) break;
  }
  return true;
}

// Sleeps until the event semaphore is signalled or new input arrives. Input that a peek has seen
// but left in the queue does not end the sleep, so the queue should be drained first. There is no
// time limit; the wake timer bounds the sleep instead.
void Wait() {
  sys::Semaphore* semaphore = sys::systemState.eventSemaphore;
  HANDLE handle = semaphore ? static_cast<HANDLE>(semaphore->handle) : nullptr;
  // Without a semaphore the count is 0 and only messages end the wait.
  MsgWaitForMultipleObjects(handle ? 1 : 0, &handle, FALSE, INFINITE, QS_ALLINPUT);
}

// The old timer is stopped before the period is worked out, so at most one runs, and a period of 0
// leaves none running.
void SetTimerResolution(double seconds) {
  StopPeriodicTimer();
  uint period = TimerPeriodMilliseconds(seconds);
  if (period)
    state.periodicTimer = timeSetEvent(period, period, PeriodicWake, 0, TIME_PERIODIC);
}

const char* graphicsDrivers[] = {"GDI", "DirectDraw", "OpenGL", "Direct3D", "Direct3D8",
                                 "Direct3D9"};

// The caller gets the static table itself and must not free it.
const char** GraphicsDrivers(int* numDrivers) {
  *numDrivers = static_cast<int>(sizeof(graphicsDrivers) / sizeof(graphicsDrivers[0]));
  return graphicsDrivers;
}

// In windowed mode only fullScreen is written and the other results keep what the caller put
// there. In full screen, depths other than 8 and 16 bits are reported as pixelFormat888.
void GetCurrentMode(bool32* fullScreen, gfx::Resolution* resolution, gfx::PixelFormat* colorDepth,
                    int* refreshRate) {
  *fullScreen = state.fullScreen;
  if (!state.fullScreen) return;
  // Takes the first resolution whose width and height both match. When none does, the caller's
  // value stays as it was.
  for (int r = 0; r <= 21; r++) {
    auto candidate = static_cast<gfx::Resolution>(r);
    if (gfx::GetResolutionWidth(candidate) == static_cast<int>(state.mode.dmPelsWidth) &&
        gfx::GetResolutionHeight(candidate) == static_cast<int>(state.mode.dmPelsHeight)) {
      *resolution = candidate;
      break;
    }
  }
  *colorDepth = state.mode.dmBitsPerPel == 8    ? gfx::pixelFormat8
                : state.mode.dmBitsPerPel == 16 ? gfx::pixelFormat555
                                                : gfx::pixelFormat888;
  *refreshRate = static_cast<int>(state.mode.dmDisplayFrequency);
}

// Matters only on palette screens, where it decides whether the system keeps its static colours or
// gives them up to the program.
void SetPaletteUse(UINT use) {
  HDC screen = GetDC(nullptr);
  SetSystemPaletteUse(screen, use);
  ReleaseDC(nullptr, screen);
}

// Switches between full screen and windowed. A zero resolution, depth or refresh rate stands for
// the screen's current one, so each can be chosen alone.
bool ScreenMode(bool fullScreen, gfx::Resolution resolution, gfx::PixelFormat colorDepth,
                int refreshRate, bool32*) {
  state.fullScreen = fullScreen;
  if (fullScreen) {
    HDC screen = GetDC(nullptr);
    // Cleared so that nothing remains of an earlier request; dmSize has to be set again before the
    // system accepts the structure.
    state.mode = DEVMODEW{};
    state.mode.dmSize = sizeof(DEVMODEW);
    state.mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    state.mode.dmBitsPerPel = colorDepth ? gfx::GetDepthBits(colorDepth)
                                         : GetDeviceCaps(screen, BITSPIXEL);
    state.mode.dmPelsWidth = resolution ? gfx::GetResolutionWidth(resolution)
                                        : GetSystemMetrics(SM_CXSCREEN);
    state.mode.dmPelsHeight = resolution ? gfx::GetResolutionHeight(resolution)
                                         : GetSystemMetrics(SM_CYSCREEN);
    state.mode.dmDisplayFrequency = refreshRate ? refreshRate : GetDeviceCaps(screen, VREFRESH);
    ReleaseDC(nullptr, screen);
    if (ChangeDisplaySettingsW(&state.mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
      return false;
    SetPaletteUse(SYSPAL_NOSTATIC);
    // The metrics are read after the change and so give the new mode's size, whichever way it was
    // chosen.
    ResizeDesktop(guiApp, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                  false);
    return true;
  }
  if (!state.firstWindowed) ChangeDisplaySettingsW(nullptr, 0);
  state.firstWindowed = false;
  SetPaletteUse(SYSPAL_STATIC);
  // Clearing the area and the time of the last check makes the next call pass both of its early
  // returns. Otherwise the desktop would keep its full-screen size whenever the taskbar had not
  // moved.
  state.workArea = {};
  state.lastWorkAreaCheck = 0;
  UpdateWorkArea(false);
  return true;
}

// Finds the native window that the master's root is drawn in, or null when there is no master or
// its root is the desktop, which cannot serve as an owner here.
HWND OwnerRootOf(const Window* window) {
  Window* master = window->GetMaster();
  Window* root = master ? master->rootWindow : nullptr;
  if (!root || root == guiApp->desktop) return nullptr;
  // For a 3D root that has a parent, the parent's native window is used in place of its own.
  if (root->is3D && root->parent) return HandleOf(root->parent);
  return HandleOf(root);
}

void* CreateRootWindow(Window* window) {
  // A window that already has a native one keeps it; only the link back to the tree is written
  // again.
  if (window->systemHandle) {
    SetWindowLongPtrW(HandleOf(window), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    return window->systemHandle;
  }
  uint16* caption = UTF8toUTF16(window->text ? window->text : "", nullptr);
  HWND handle;
  if (state.fullScreen) {
    // In full screen the window takes the whole screen without any border and is shown at once.
    handle = CreateWindowExW(0, win32WindowClass, reinterpret_cast<LPCWSTR>(caption), WS_POPUP, 0,
                             0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                             nullptr, nullptr, state.instance, nullptr);
    if (handle) ShowWindow(handle, SW_SHOWNORMAL);
  } else {
    DWORD exStyle = 0;
    HWND owner = nullptr;
    const WindowBits& bits = window->style;
    if (bits.Has(WindowBits::stayOnTop)) exStyle |= WS_EX_TOPMOST;
    if (window->alphaBlend) exStyle |= WS_EX_LAYERED;
    HWND masterRoot = OwnerRootOf(window);
    // Asking for a taskbar button wins. Otherwise a window with a master gets the tool window
    // style, which keeps it off the taskbar.
    if (bits.Has(WindowBits::showInTaskBar))
      exStyle |= WS_EX_APPWINDOW;
    else if (masterRoot)
      exStyle |= WS_EX_TOOLWINDOW;
    // An owned window stays above its owner and is hidden when the owner is minimized. That is
    // wanted for modal and interim windows, but not for one with its own taskbar button.
    if ((bits.Has(WindowBits::modal) || bits.Has(WindowBits::interim)) &&
        !bits.Has(WindowBits::showInTaskBar))
      owner = masterRoot;
    DWORD style = WS_POPUP | (bits.Has(WindowBits::hasMinimize) ? WS_MINIMIZEBOX : 0);
    // Created hidden and one pixel in size; PositionRootWindow and SetRootWindowState give it its
    // place and show it later.
    handle = CreateWindowExW(exStyle, win32WindowClass, reinterpret_cast<LPCWSTR>(caption), style,
                             0, 0, 1, 1, owner, nullptr, state.instance, nullptr);
  }
  com::oSystem_Delete(caption);
  // Messages sent while CreateWindowExW runs find no window in the user data, so
  // RootWindowProcedure gives them default handling. Only from here on do they reach the tree.
  if (handle) SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  return handle;
}

// SetIcon uses one handle for both sizes, so destroying the big icon covers the small one too. The
// class icon is shared by all windows of the class and must survive.
void DestroyBigIcon(HWND handle) {
  HICON icon = reinterpret_cast<HICON>(SendMessageW(handle, WM_GETICON, ICON_BIG, 0));
  HICON classIcon = reinterpret_cast<HICON>(GetClassLongPtrW(handle, GCLP_HICON));
  if (icon && icon != classIcon) DestroyIcon(icon);
}

void DestroyRootWindow(Window* window) {
  HWND handle = HandleOf(window);
  if (handle) {
    DestroyBigIcon(handle);
    ShowWindow(handle, SW_HIDE);
    // Cleared before the native window goes, so the messages that DestroyWindow sends no longer
    // reach a tree window that is being taken apart.
    SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
    DestroyWindow(handle);
  }
  window->systemHandle = nullptr;
}

// ---- Window icons ----

// The colour depth the icon is made in: the window's display's, with 15 bits
// made as 16; anything but 16 (palettes, text cells, no display) as 32.
int IconDepth(const Window* window) {
  gfx::PixelFormat format = window->display ? window->display->GetPixelFormat() : gfx::pixelFormat888;
  int depth = gfx::GetDepthBits(format);
  return depth == 15 || depth == 16 ? 16 : 32;
}

// One bit a pixel, set where the icon is transparent, first pixel in the
// highest bit. Rows are padded to 16 bits, as monochrome bitmaps are laid out.
// Transparent pixels are made black so they add nothing where the mask shows
// the background.
std::vector<BYTE> TransparencyMask(gfx::Bitmap* image, bool twoLevelAlpha) {
  // A width of 20 gives (20 + 15) / 16 = 2 words, so 4 bytes a row.
  int rowBytes = (image->width + 15) / 16 * 2;
  std::vector<BYTE> mask(static_cast<size_t>(rowBytes) * image->height, 0);
  for (int y = 0; y < image->height; y++) {
    uint* row = reinterpret_cast<uint*>(image->picture) + y * image->stride;
    for (int x = 0; x < image->width; x++) {
      uint alpha = row[x] >> 24;
      // A 32-bit icon blends by its own alpha, so only fully clear pixels go into the mask. A
      // 16-bit one has no alpha to keep, and everything up to 192 becomes transparent.
      if (twoLevelAlpha ? alpha != 0 : alpha > 192) continue;
      // Pixel 10 falls into byte 1 of its row, as bit 0x80 >> 2 = 0x20.
      mask[y * rowBytes + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      row[x] &= 0xFF000000;
    }
  }
  return mask;
}

// The image's rows packed without the stride's gaps.
std::vector<BYTE> PackedPixels(const gfx::Bitmap* image) {
  // The format's depth comes as a shift: 1 means 2 bytes a pixel, 2 means 4.
  int pixelBytes = 1 << gfx::GetColorDepthShifts(image->pixelFormat);
  size_t rowBytes = static_cast<size_t>(image->width) * pixelBytes;
  std::vector<BYTE> pixels(rowBytes * image->height);
  // The stride counts pixels. With 20 pixels of 4 bytes in a stride of 32, each row copies 80
  // bytes and the source moves on by 128.
  for (int y = 0; y < image->height; y++)
    memcpy(&pixels[y * rowBytes], image->picture + static_cast<size_t>(y) * image->stride * pixelBytes,
           rowBytes);
  return pixels;
}

// Makes an icon from the image and changes the image on the way: it is converted in place and its
// transparent pixels turn black. Null when a conversion fails.
HICON IconFromImage(gfx::Bitmap* image, int depth) {
  if (!image->Convert(nullptr, gfx::pixelFormat888, nullptr) ||
      image->pixelFormat != gfx::pixelFormat888)
    return nullptr;
  // The mask has to be taken while the pixels are still 32 bits wide, since the 565 format has no
  // alpha to read it from.
  std::vector<BYTE> mask = TransparencyMask(image, depth == 32);
  if (depth == 16 && !image->Convert(nullptr, gfx::pixelFormat565, nullptr)) return nullptr;
  std::vector<BYTE> pixels = PackedPixels(image);
  return CreateIcon(state.instance, image->width, image->height, 1, static_cast<BYTE>(depth),
                    mask.data(), pixels.data());
}

HICON LoadIconImage(Window* window, const gfx::BitmapResource* icon) {
  if (!icon || !icon->fileName) return nullptr;
  auto* image = static_cast<gfx::Bitmap*>(com::oInstance_New(gfx::class_Bitmap));
  if (!image) return nullptr;
  // The reference taken here is the one given back below, which frees the image on success and
  // failure alike.
  com::oInstance_IncRef(image);
  // An image without width or height is turned away, because the mask and pixel buffers would be
  // empty.
  HICON handle = image->Load(icon->fileName, nullptr, nullptr) && image->width > 0 &&
                         image->height > 0
                     ? IconFromImage(image, IconDepth(window))
                     : nullptr;
  com::oInstance_DecRef(image);
  return handle;
}

// A failed load leaves the window without an icon rather than failing the
// caller: the icon is decoration.
bool SetIcon(Window* window, gfx::BitmapResource* icon) {
  HWND handle = HandleOf(window);
  if (!handle) return true;
  // The old icon is found by asking the window for it, so it has to be destroyed before the new
  // one takes its place.
  DestroyBigIcon(handle);
  HICON made = LoadIconImage(window, icon);
  // A null icon clears the window's own, and the system falls back on the class icon.
  SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(made));
  SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(made));
  return true;
}

void SetRootWindowCaption(Window* window, const char* name) {
  uint16* caption = UTF8toUTF16(name ? name : "", nullptr);
  SetWindowTextW(HandleOf(window), reinterpret_cast<LPCWSTR>(caption));
  com::oSystem_Delete(caption);
}

// Positions count from the work area's corner in windowed mode and from the screen's in full
// screen. With a taskbar 62 pixels wide on the left, x = 10 becomes 72 on the screen.
void PositionRootWindow(Window* window, int x, int y, int w, int h, bool move, bool resize) {
  if (!state.fullScreen) {
    x += state.workArea.left;
    y += state.workArea.top;
  }
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS;
  // Without move the position is ignored, and without resize the size, so a caller may pass
  // anything for the part it does not change.
  if (!move) flags |= SWP_NOMOVE;
  if (!resize) flags |= SWP_NOSIZE;
  SetWindowPos(HandleOf(window), nullptr, x, y, w, h, flags);
}

void UpdateRootWindow(Window* window) { UpdateWindow(HandleOf(window)); }

// A maximized window is shown as a normal one, so the system does not apply a maximized size of
// its own; the size comes through PositionRootWindow. States other than these three change
// nothing.
void SetRootWindowState(Window* window, int windowState, bool visible) {
  HWND handle = HandleOf(window);
  if (!visible)
    ShowWindow(handle, SW_HIDE);
  else if (windowState == minimized)
    ShowWindow(handle, SW_MINIMIZE);
  else if (windowState == normal || windowState == maximized)
    ShowWindow(handle, SW_SHOWNORMAL);
}

// The system may refuse this while another program has the foreground, and nothing is reported
// back.
void ActivateRootWindow(Window* window) { SetForegroundWindow(HandleOf(window)); }

void OrderRootWindow(Window* window, bool topMost) {
  SetWindowPos(HandleOf(window), topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

// CreateRootWindow gives the layered style to windows that blend from the start; this adds it when
// blending was turned on afterwards.
void SetRootWindowColor(Window* window) {
  HWND handle = HandleOf(window);
  LONG_PTR exStyle = GetWindowLongPtrW(handle, GWL_EXSTYLE);
  if (window->alphaBlend && !(exStyle & WS_EX_LAYERED))
    SetWindowLongPtrW(handle, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
}

void StartMoving(Window* window, int x, int y, bool fromKeyBoard) {
  // A move begun with the mouse has its button down already; one begun from the keyboard gets a
  // press made for it.
  if (!fromKeyBoard) return;
  HWND handle = HandleOf(window);
  const UINT keep = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE;
  SetWindowPos(handle, HWND_TOPMOST, 0, 0, 0, 0, keep);
  mouse_event(MOUSEEVENTF_LEFTDOWN, x, y, 0, 0);
  SetWindowPos(handle, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
}

void StopMoving(Window*) {
  if (!state.fullScreen) SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

void GetMousePosition(int* x, int* y) {
  // Zeroed first, so a failed query gives 0, 0.
  POINT at{};
  GetCursorPos(&at);
  *x = at.x;
  *y = at.y;
}

void SetMousePosition(int x, int y) { SetCursorPos(x, y); }

// The range is in screen coordinates, and null lets the pointer go anywhere again.
void SetMouseRange(Window*, const sys::Box* box) {
  if (!box) {
    ClipCursor(nullptr);
    return;
  }
  RECT range{box->left, box->top, box->right, box->bottom};
  ClipCursor(&range);
}

// While captured, mouse messages keep coming from outside the window, which is how
// NativeMouseMessage gets negative coordinates.
void SetMouseCapture(Window* window) {
  if (window)
    SetCapture(HandleOf(window));
  else
    ReleaseCapture();
}

void SetMouseCursor(int cursor) {
  // A number outside the table hides the pointer, since SetCursor with null removes it.
  SetCursor(cursor >= 0 && cursor < systemCursorCount ? state.pointers[cursor] : nullptr);
}

// ---- Clipboard ----

void ClearClipboard() {
  // Opening fails while another program holds the clipboard; its contents then stay as they are.
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  CloseClipboard();
}

bool AllocateClipboard(ClipBoard* clipBoard, uint size) {
  clipBoard->memory = static_cast<char*>(com::oSystem_New(size));
  return clipBoard->memory != nullptr;
}

// The text as a shareable block of UTF-16 with its terminator; null when it
// cannot be had.
HGLOBAL TextBlock(const char* text) {
  int words = 0;
  uint16* wide = UTF8toUTF16(text, &words);
  if (!wide) return nullptr;
  // The terminator is not in the count, so it is added: "abc" has 3 words and takes 8 bytes.
  size_t bytes = (static_cast<size_t>(words) + 1) * sizeof(uint16);
  // The clipboard accepts only movable memory, which has to be locked before it can be written.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, bytes);
  void* target = block ? GlobalLock(block) : nullptr;
  if (target) {
    memcpy(target, wide, bytes);
    GlobalUnlock(block);
  } else if (block) {
    GlobalFree(block);
    block = nullptr;
  }
  com::oSystem_Delete(wide);
  return block;
}

// Puts a UTF-16 copy of the clipboard object's text on the system clipboard. AllocateClipboard has
// to come first and the caller has to fill the memory with zero-terminated UTF-8, which stays with
// the object afterwards.
bool SaveClipboard(ClipBoard* clipBoard) {
  if (!clipBoard->memory) return false;
  HGLOBAL block = TextBlock(clipBoard->memory);
  clipBoard->handle = block;
  if (!block) return false;
  bool saved = false;
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    saved = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    CloseClipboard();
  }
  // Once set, the block belongs to the system's clipboard.
  if (!saved) {
    GlobalFree(block);
    clipBoard->handle = nullptr;
  }
  return saved;
}

// Fails when the clipboard is held elsewhere or has no text. The data handle stays the system's,
// so it is locked and copied but never freed here, and the copy is finished before the clipboard
// closes.
bool LoadClipboard(ClipBoard* clipBoard) {
  if (!OpenClipboard(nullptr)) return false;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  clipBoard->handle = data;
  const void* text = data ? GlobalLock(data) : nullptr;
  if (text) {
    // The earlier text is given up only once there is new text to replace it.
    com::oSystem_Delete(clipBoard->memory);
    clipBoard->memory = UTF16toUTF8(static_cast<const uint16*>(text));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text && clipBoard->memory;
}

void UnloadClipboard(ClipBoard* clipBoard) {
  com::oSystem_Delete(clipBoard->memory);
  clipBoard->memory = nullptr;
}

// ---- Exclusive input ----

// DirectInput is loaded on the first request for exclusive input, so a
// program that never asks for it never loads the library.
using DirectInputCreate = HRESULT(WINAPI*)(HINSTANCE, DWORD, IDirectInputA**, IUnknown*);
constexpr DWORD directInputVersion = 0x0700;
// AddJoystick ends the enumeration here, so further joysticks are ignored.
constexpr int maxJoysticks = 4;

struct DirectInputState {
  HMODULE library;
  IDirectInputA* input;
  // Null when the mouse device could not be created; the joysticks still work then.
  IDirectInputDeviceA* pointer;
  IDirectInputDevice2A* joysticks[maxJoysticks];
  int joystickCount;
  HWND holder;  // holds the devices acquired; null when none does
};

DirectInputState directInput;

// Visits the mouse, if there is one, and then the joysticks through the interface they have in
// common.
template <typename Each>
void ForEachInputDevice(Each each) {
  if (directInput.pointer) each(directInput.pointer);
  for (int i = 0; i < directInput.joystickCount; i++) each(directInput.joysticks[i]);
}

// The order matters: devices go before the object that made them, and the library goes last
// because their code lives in it. It also copes with a half-finished start, which is how
// LoadDirectInput uses it.
void ReleaseDirectInput() {
  ForEachInputDevice([](IDirectInputDeviceA* device) {
    device->Unacquire();
    device->Release();
  });
  if (directInput.input) directInput.input->Release();
  if (directInput.library) FreeLibrary(directInput.library);
  directInput = DirectInputState{};
}

// Every axis reads -128 to 127; the first axis that refuses ends the setting.
BOOL CALLBACK SetAxisRange(LPCDIDEVICEOBJECTINSTANCEA axis, void* joystick) {
  DIPROPRANGE range{};
  // SetProperty rejects the structure unless both sizes are filled in.
  range.diph.dwSize = sizeof range;
  range.diph.dwHeaderSize = sizeof range.diph;
  range.diph.dwHow = DIPH_BYOFFSET;
  range.diph.dwObj = axis->dwOfs;
  range.lMin = -128;
  range.lMax = 127;
  return SUCCEEDED(static_cast<IDirectInputDevice2A*>(joystick)->SetProperty(DIPROP_RANGE,
                                                                             &range.diph))
             ? DIENUM_CONTINUE
             : DIENUM_STOP;
}

// Adds one attached joystick to the table. One that cannot be opened is passed over, and the
// enumeration goes on with the next.
BOOL CALLBACK AddJoystick(LPCDIDEVICEINSTANCEA instance, void*) {
  if (directInput.joystickCount == maxJoysticks) return DIENUM_STOP;
  IDirectInputDeviceA* device = nullptr;
  if (FAILED(directInput.input->CreateDevice(instance->guidInstance, &device, nullptr)))
    return DIENUM_CONTINUE;
  IDirectInputDevice2A* joystick = nullptr;
  // The second version of the interface is needed for Poll. The query takes a reference of its
  // own, so the first one is released whatever the outcome.
  HRESULT polled = device->QueryInterface(IID_IDirectInputDevice2A, reinterpret_cast<void**>(&joystick));
  device->Release();
  if (FAILED(polled)) return DIENUM_CONTINUE;
  joystick->SetDataFormat(&c_dfDIJoystick);
  joystick->EnumObjects(SetAxisRange, joystick, DIDFT_AXIS);
  // Counted only when complete, so the entries below joystickCount are never null.
  directInput.joysticks[directInput.joystickCount++] = joystick;
  return DIENUM_CONTINUE;
}

// Does its work once after a success; after a failure it cleans up, and the next request tries
// again.
bool LoadDirectInput() {
  if (directInput.input) return true;
  directInput.library = LoadLibraryW(L"dinput.dll");
  auto create = directInput.library ? reinterpret_cast<DirectInputCreate>(reinterpret_cast<void*>(
                                          GetProcAddress(directInput.library, "DirectInputCreateA")))
                                    : nullptr;
  if (!create || FAILED(create(state.instance, directInputVersion, &directInput.input, nullptr))) {
    // Reset in case the failed call left something there, since ReleaseDirectInput would release
    // it.
    directInput.input = nullptr;
    ReleaseDirectInput();
    return false;
  }
  if (SUCCEEDED(directInput.input->CreateDevice(GUID_SysMouse, &directInput.pointer, nullptr)))
    directInput.pointer->SetDataFormat(&c_dfDIMouse);
  directInput.input->EnumDevices(DIDEVTYPE_JOYSTICK, AddJoystick, nullptr, DIEDFL_ATTACHEDONLY);
  return true;
}

// One window at a time holds the devices; a release from another window is
// ignored.
bool AcquireInput(Window* window, bool acquire) {
  // The result tells whether DirectInput is available, not whether the window got the devices. A
  // null window neither acquires nor releases anything.
  if (!LoadDirectInput()) return false;
  HWND handle = window ? HandleOf(window) : nullptr;
  if (acquire && !directInput.holder && handle) {
    ForEachInputDevice([handle](IDirectInputDeviceA* device) {
      // The cooperative level can be set only while a device is not acquired, so it comes before
      // Acquire. Foreground access is lost when the window leaves the foreground, and
      // ReadDeviceState makes up for that.
      device->SetCooperativeLevel(handle, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
      device->Acquire();
    });
    directInput.holder = handle;
  } else if (!acquire && directInput.holder && directInput.holder == handle) {
    ForEachInputDevice([](IDirectInputDeviceA* device) { device->Unacquire(); });
    directInput.holder = nullptr;
  }
  return true;
}

// A device that lost its acquisition (the window went to the background)
// reads as still and is acquired again for the next call.
template <typename State>
State ReadDeviceState(IDirectInputDeviceA* device) {
  State read{};
  if (FAILED(device->GetDeviceState(sizeof read, &read))) {
    read = State{};
    device->Acquire();
  }
  return read;
}

// The high bit of each byte means pressed, and button i becomes bit i: the bytes 0x80, 0, 0x80
// give 1 + 4 = 5.
uint PressedButtons(const BYTE* buttons, int count) {
  uint pressed = 0;
  for (int i = 0; i < count; i++)
    if (buttons[i] & 0x80) pressed |= 1u << i;
  return pressed;
}

bool GetMouseState(uint* buttons, int* x, int* y) {
  *buttons = 0;
  *x = *y = 0;
  // The results were zeroed above, so a caller that ignores the return value sees a mouse at rest.
  if (!directInput.holder || !directInput.pointer) return false;
  // These positions are relative: x and y give the motion since the last read, not a place on the
  // screen.
  DIMOUSESTATE read = ReadDeviceState<DIMOUSESTATE>(directInput.pointer);
  *x = read.lX;
  *y = read.lY;
  *buttons = PressedButtons(read.rgbButtons, 3);
  return true;
}

bool GetJoystickState(int device, Joystick* joystick) {
  if (!joystick) return false;
  *joystick = Joystick{};
  if (!directInput.holder || device < 0 || device >= directInput.joystickCount) return false;
  IDirectInputDevice2A* stick = directInput.joysticks[device];
  // Some joysticks report only when polled. A failure needs no test here, since the read that
  // follows fails as well and acquires the device again.
  stick->Poll();
  DIJOYSTATE read = ReadDeviceState<DIJOYSTATE>(stick);
  *joystick = Joystick{read.lX, read.lY, read.lZ, read.lRx, read.lRy, read.lRz,
                       PressedButtons(read.rgbButtons, 4)};
  return true;
}

// Lock states come from the toggle bit. Other keys are asked for as they are at this instant,
// whatever messages are still waiting.
bool InterfaceGetKeyState(uint key) {
  if (key == Code(KeyCode::capsState)) return GetKeyState(VK_CAPITAL) & 1;
  if (key == Code(KeyCode::numState)) return GetKeyState(VK_NUMLOCK) & 1;
  if (key == Code(KeyCode::scrollState)) return GetKeyState(VK_SCROLL) & 1;
  // Codes from 256 up, and codes without a virtual key, read as not pressed.
  int virtualKey = key < 256 ? VirtualKeyOf(key) : 0;
  return virtualKey && (GetAsyncKeyState(virtualKey) & 0x8000);
}

}  // namespace

// ---- Tables ----

int VirtualKeyOf(uint code) {
  // Indexed by the keyboard's scan code, which KeyCodeOf passes on unchanged for ordinary keys: 1
  // is Escape, 16 is Q, 57 is the space bar. An entry must not be moved, and 0 means no key.
  static constexpr byte mainKeys[84] = {
      0,           VK_ESCAPE,   '1',           '2',          '3',         '4',
      '5',         '6',         '7',           '8',          '9',         '0',
      VK_OEM_MINUS, VK_OEM_PLUS, VK_BACK,      VK_TAB,       'Q',         'W',
      'E',         'R',         'T',           'Y',          'U',         'I',
      'O',         'P',         VK_OEM_4,      VK_OEM_6,     VK_RETURN,   VK_CONTROL,
      'A',         'S',         'D',           'F',          'G',         'H',
      'J',         'K',         'L',           VK_OEM_1,     VK_OEM_7,    VK_OEM_3,
      VK_SHIFT,    VK_OEM_5,    'Z',           'X',          'C',         'V',
      'B',         'N',         'M',           VK_OEM_COMMA, VK_OEM_PERIOD, VK_DIVIDE,
      VK_SHIFT,    VK_MULTIPLY, VK_LMENU,      VK_SPACE,     VK_CAPITAL,  VK_F1,
      VK_F2,       VK_F3,       VK_F4,         VK_F5,        VK_F6,       VK_F7,
      VK_F8,       VK_F9,       VK_F10,        VK_NUMLOCK,   VK_SCROLL,   VK_NUMPAD7,
      VK_NUMPAD8,  VK_NUMPAD9,  VK_SUBTRACT,   VK_NUMPAD4,   VK_NUMPAD5,  VK_NUMPAD6,
      VK_ADD,      VK_NUMPAD1,  VK_NUMPAD2,    VK_NUMPAD3,   VK_NUMPAD0,  VK_DELETE};
  // Codes 102 to 111 in order, so 104 is entry 2, VK_PRIOR.
  static constexpr byte extendedKeys[10] = {VK_HOME, VK_UP,  VK_PRIOR,  VK_LEFT,   VK_RIGHT,
                                            VK_END,  VK_DOWN, VK_NEXT, VK_INSERT, VK_DELETE};
  if (code < 84) return mainKeys[code];
  if (code >= 102 && code <= 111) return extendedKeys[code - 102];
  // These give the general virtual keys, so either side's Shift, Alt or Ctrl counts as down.
  switch (code) {
    case 115: return VK_SHIFT;
    case 116: return VK_MENU;
    case 117: return VK_CONTROL;
    default: return 0;
  }
}

// Takes off the edge that the taskbar fills and returns origin and size. On 1920 x 1080 a bar from
// 0, 1040 to 1920, 1080 leaves 0, 0, 1920, 1040, and a bar from 0, 0 to 62, 1080 leaves 62, 0,
// 1858, 1080. A bar that spans neither the full height nor the full width changes nothing.
sys::Box WorkAreaBeside(int w, int h, const sys::Box* taskbar) {
  int x = 0, y = 0;
  if (taskbar) {
    const sys::Box& bar = *taskbar;
    if (bar.top <= 0 && bar.bottom >= h - 1) {
      if (bar.left <= 0) {
        x = bar.right;
        w -= bar.right;
      } else if (bar.left < w) {
        // Reached only for a bar that begins on the screen; one lying beyond the right edge takes
        // nothing away.
        w = bar.left;
      }
    } else if (bar.left <= 0 && bar.right >= w - 1) {
      if (bar.top <= 0) {
        y = bar.bottom;
        h -= bar.bottom;
      } else if (bar.top < h) {
        h = bar.top;
      }
    }
  }
  return {x, y, w, h};
}

// Gives the tree's message and whether it activates, then an optional second pair. Windows sends a
// double click in place of the second press, so a double click is followed by the matching press;
// otherwise the tree would see a release without one.
MouseRoute MouseRouteOf(uint message) {
  switch (message) {
    case WM_MOUSEMOVE: return {window_OnMouseMove.vid, false, 0, false};
    case WM_LBUTTONDOWN: return {window_OnLeftButtonDown.vid, true, 0, false};
    case WM_LBUTTONUP: return {window_OnLeftButtonUp.vid, false, 0, false};
    case WM_LBUTTONDBLCLK:
      return {window_OnLeftDoubleClick.vid, true, window_OnLeftButtonDown.vid, false};
    case WM_RBUTTONDOWN: return {window_OnRightButtonDown.vid, true, 0, false};
    case WM_RBUTTONUP: return {window_OnRightButtonUp.vid, false, 0, false};
    case WM_RBUTTONDBLCLK:
      return {window_OnRightDoubleClick.vid, true, window_OnRightButtonDown.vid, true};
    case WM_MBUTTONDOWN: return {window_OnMiddleButtonDown.vid, true, 0, false};
    case WM_MBUTTONUP: return {window_OnMiddleButtonUp.vid, false, 0, false};
    case WM_MBUTTONDBLCLK:
      return {window_OnMiddleDoubleClick.vid, false, window_OnMiddleButtonDown.vid, true};
    // Not reached from RootWindowProcedure, whose range of ten messages has a case for each above.
    default: return {0, false, 0, false};
  }
}

// The buttons come from the message, while Shift, Ctrl and Alt come from the key state, since
// wParam has no bit for Alt.
uint MouseModifiers(uintptr_t wParam) {
  uint mods = 0;
  if (IsDown(VK_SHIFT)) mods |= Modifiers::shift;
  if (IsDown(VK_CONTROL)) mods |= Modifiers::ctrl;
  if (IsDown(VK_MENU)) mods |= Modifiers::alt;
  if (wParam & MK_LBUTTON) mods |= Modifiers::left;
  if (wParam & MK_MBUTTON) mods |= Modifiers::middle;
  if (wParam & MK_RBUTTON) mods |= Modifiers::right;
  return mods;
}

namespace {

// Typed with Ctrl and Alt together, or made by no key at all.
bool IsAltGrCharacter(uint character) {
  // A character beyond 16 bits does not fit the one WCHAR that the keyboard query takes.
  if (character > 0xFFFF) return false;
  SHORT scan = VkKeyScanW(static_cast<WCHAR>(character));
  // The high byte holds the keys needed, 2 for Ctrl and 4 for Alt. On a German layout @ gives
  // 0x0651, whose high byte is 6. A character that no key makes gives -1, and its 0xFF passes as
  // well.
  return (HIBYTE(scan) & 0x06) == 0x06;
}

uint KeyCodeOf(UINT message, WPARAM wParam, LPARAM lParam) {
  // The high word is the signed distance turned, and only its sign is used.
  if (message == WM_MOUSEWHEEL)
    return Code(static_cast<short>(HIWORD(wParam)) >= 0 ? KeyCode::wheelUp : KeyCode::wheelDown);
  // Bits 16 to 23 hold the scan code and bit 24 marks an extended key: 0x001E0001 gives 30, the A
  // key, as it stands. Extended keys share scan codes with ordinary ones and need a table of their
  // own.
  uint scanCode = (static_cast<uint>(lParam) >> 16) & 0xFF;
  if (!(lParam & (1 << 24))) return scanCode;
  uint code = GetExtendedKeyCode(scanCode);
  // Asked only when the extended table has no code for the key.
  if (!code && wParam == VK_MEDIA_PLAY_PAUSE) return Code(KeyCode::play);
  return code;
}

}  // namespace

// Turns a native key message into the tree's message and a key code with its modifier bits. The
// modifiers are read from the current key state, so this has to run while the message is being
// handled.
KeyDelivery TranslateKey(uint message, uintptr_t wParam, intptr_t lParam, uint character) {
  bool altGr = IsAltGrCharacter(character);
  // A character message's wParam is a character, not a virtual key. Clearing both gives code 0 and
  // no repeat bit, so it goes out as a plain press.
  if (message == WM_CHAR || message == WM_DEADCHAR) wParam = lParam = 0;
  uint code = KeyCodeOf(message, wParam, lParam);
  uint key = code;
  // A modifier key does not carry its own flag: pressing the left Shift alone gives leftShift
  // without keyShift.
  if (IsDown(VK_SHIFT) && code != Code(KeyCode::leftShift) && code != Code(KeyCode::rightShift))
    key |= keyShift;
  // AltGr reaches the program as Ctrl and Alt together. Both flags are left out for such a
  // character, so that typing @ with AltGr+Q is text and not a shortcut.
  if (IsDown(VK_CONTROL) && code != Code(KeyCode::leftControl) &&
      code != Code(KeyCode::rightControl) && !altGr)
    key |= keyCtrl;
  if (IsDown(VK_MENU) && code != Code(KeyCode::leftAlt) && code != Code(KeyCode::rightAlt) &&
      !altGr)
    key |= keyAlt;
  // Has to return before the repeat test, because a wheel message's lParam holds the pointer's
  // position and its bit 30 says nothing about repeats.
  if (message == WM_MOUSEWHEEL) return {window_OnKeyHit.vid, key};
  if (message == WM_KEYUP || message == WM_SYSKEYUP) return {window_OnKeyUp.vid, key};
  // Bit 30 tells that the key was already down: the first press becomes a key down and the repeats
  // become key hits.
  bool repeat = (lParam & (1 << 30)) != 0;
  if (!repeat) return {window_OnKeyDown.vid, key};
  // Repeats of codes above 127 are dropped through a zero vid, which DeliverKey treats as not
  // consumed.
  if (code > 127) return {0, key};
  return {window_OnKeyHit.vid, key};
}

namespace {

// Receives the messages of all root windows. Cases that return have handled the message in full;
// those that break go on to the default procedure as well.
LRESULT CALLBACK RootWindowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = WindowOf(handle);
  // No tree window is linked while the native one is being created or destroyed.
  if (!window) return DefMDIChildProcW(handle, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: return Paint(window, handle);
    case WM_ACTIVATEAPP: return ActivateApp(window, handle, wParam != 0);
    case WM_DISPLAYCHANGE: return DisplayChange(window, handle, wParam, lParam);
    // The whole window counts as client area, so presses on a caption or border that the tree
    // draws arrive as ordinary mouse messages, and the system starts no move or resize of its own.
    case WM_NCHITTEST: return HTCLIENT;
    case WM_NCACTIVATE:
      NonClientActivate(window, handle, wParam != 0);
      // The default procedure still has to answer, because returning 0 to a deactivation would
      // refuse it.
      break;
    // Kept from the default procedure, so the pointer chosen by SetMouseCursor stays.
    case WM_SETCURSOR: return 0;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED: return Palette(window, handle);
    case WM_CLOSE: return Close(window);
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off before the
      // comparison.
      if ((wParam & 0xFFF0) == SC_CLOSE) return Close(window);
      break;
    case WM_MOUSEWHEEL: return WheelMessage(window, wParam, lParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return KeyMessage(window, handle, message, wParam, lParam);
    default:
      // WM_MOUSEWHEEL lies just past this range and has its own case above.
      if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK)
        return NativeMouseMessage(window, message, wParam, lParam);
      break;
  }
  return DefWindowProcW(handle, message, wParam, lParam);
}

}  // namespace

}  // namespace ovrin::gui::drivers

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::drivers;

void RegisterModule_Win32Interface(Module* module) {
  InterfaceBodies bodies;
  bodies.Initialize = Initialize;
  bodies.Terminate = Terminate;
  bodies.ProcessInput = ProcessInput;
  bodies.Wait = Wait;
  bodies.SetTimerResolution = SetTimerResolution;
  bodies.GraphicsDrivers = GraphicsDrivers;
  bodies.GetCurrentMode = GetCurrentMode;
  bodies.ScreenMode = ScreenMode;
  bodies.CreateRootWindow = CreateRootWindow;
  bodies.DestroyRootWindow = DestroyRootWindow;
  bodies.SetRootWindowCaption = SetRootWindowCaption;
  bodies.SetIcon = SetIcon;
  bodies.PositionRootWindow = PositionRootWindow;
  bodies.UpdateRootWindow = UpdateRootWindow;
  bodies.SetRootWindowState = SetRootWindowState;
  bodies.ActivateRootWindow = ActivateRootWindow;
  bodies.OrderRootWindow = OrderRootWindow;
  bodies.SetRootWindowColor = SetRootWindowColor;
  bodies.StartMoving = StartMoving;
  bodies.StopMoving = StopMoving;
  bodies.GetMousePosition = GetMousePosition;
  bodies.SetMousePosition = SetMousePosition;
  bodies.SetMouseRange = SetMouseRange;
  bodies.SetMouseCapture = SetMouseCapture;
  bodies.SetMouseCursor = SetMouseCursor;
  bodies.ClearClipboard = ClearClipboard;
  bodies.AllocateClipboard = AllocateClipboard;
  bodies.SaveClipboard = SaveClipboard;
  bodies.LoadClipboard = LoadClipboard;
  bodies.UnloadClipboard = UnloadClipboard;
  bodies.AcquireInput = AcquireInput;
  bodies.GetMouseState = GetMouseState;
  bodies.GetJoystickState = GetJoystickState;
  // Registered under another name because the Win32 function GetKeyState, which this file also
  // calls, already has that one.
  bodies.GetKeyState = InterfaceGetKeyState;
  Class* win32 = RegisterInterface(module, "ovrin::gui::drivers::Win32Interface", "Win32", bodies);
  // Another module that registers the class leaves the program's pointer alone, and the function
  // below clears it under the same condition.
  if (BelongsToProgram(module)) class_Win32Interface = win32;
}

void UnregisterModule_Win32Interface(Module* module) {
  if (BelongsToProgram(module)) class_Win32Interface = nullptr;
}
