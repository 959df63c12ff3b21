// The application object of every program that shows windows: the desktop
// window, the platform interface and display driver in use, the skin, the
// system pointer shapes, the timers and the GUI lock, and the event loop in
// its Main. The first one constructed is `guiApp`, through which everything
// else reaches the GUI.
//
// The GUI lock (lockMutex) is held by the GUI thread from the one-time
// initialisation on, released only inside Wait and at the yield of a loop
// pass; other threads take it through Lock and Unlock. Wait takes waitMutex
// after releasing the GUI lock, and releases it before retaking the GUI lock.
#pragma once

#include "com/instance.h"
#include "gfx/Display.h"
#include "gfx/forward.h"
#include "gui/forward.h"
#include "sys/List.h"
#include "sys/Time.h"
#include "sys/forward.h"

namespace ovrin::gui {

enum GuiErrorCode : uint {
  driverNotSupported = 0,
  windowCreationFailed = 1,
  graphicsLoadingFailed = 2,
  modeSwitchFailed = 3
};

constexpr int systemCursorCount = 9;

// The pointer drag kept by the mouse routing, in registered order.
struct DragState {
  sys::Point startPointer;
  sys::Point startPosition;
  sys::Size startSize;
  sys::Point lastPointer;
  bool32 resizing;
  bool32 resizeLeft;
  bool32 resizeRight;
  bool32 resizeTop;
  bool32 resizeBottom;
  Window* scrollingWindow;
  sys::Point scrollStart;
  sys::Point scrollPointerStart;
};

static_assert(sizeof(DragState) == 72, "the drag state is 18 words");

constexpr int appNameSize = 1024;

struct GuiApplication : com::Application {
  bool32 textMode;
  com::Class* interfaceDriver;
  com::Class* currentSkin;
  Window* desktop;
  bool32 modeSwitching;
  bool32 fullScreenMode;
  bool32 fullScreen;
  gfx::Resolution resolution;
  gfx::PixelFormat pixelFormat;
  int refreshRate;
  const char* driverName;  // the interface's own list entry, not a copy
  Cursor* systemCursors[systemCursorCount];
  bool32 cursorUpdate;
  sys::List customCursors;
  sys::List timers;  // of Timer
  Window* pointerOver;
  Window* captured;
  Window* windowMoving;
  DragState dragState;
  gfx::Bitmap* cursorImage;  // held
  Window* caretOwner;
  Cursor* currentCursor;
  bool32 alwaysEmptyInput;
  sys::Mutex* waitMutex;
  bool32 waiting;
  sys::Mutex* lockMutex;
  Window* interimWindow;
  bool32 caretShown;
  char appName[appNameSize];

  // Registered methods.
  // Lock: expects the GUI lock held; takes the window's lock of each top-level window.
  void Main();
  Cursor* GetCursor(int cursor) const;
  bool GetKeyState(uint key) const;
  // Lock: takes the GUI lock.
  void Lock();
  // Lock: releases the GUI lock.
  void Unlock();
  // The network methods are the networking layer's (net/network.cpp); they
  // do nothing until the first socket or service starts the network.
  // Lock: takes network.processMutex.
  void PauseNetworkEvents();
  // Lock: takes the file monitor's mutex.
  bool ProcessFileNotifications();
  bool ProcessInput(bool useProcessAll);
  // Lock: takes network.processMutex, then network.mutex.
  bool ProcessNetworkEvents();
  // Lock: releases network.processMutex.
  void ResumeNetworkEvents();
  // Any thread may call it.
  void SignalEvent();
  bool SwitchMode(bool fullScreen, const char* driverName, gfx::Resolution resolution,
                  gfx::PixelFormat colorDepth, int refreshRate, const char* skinName,
                  bool fallBack);
  // Lock: takes the window's lock, then the display system's lock and the display's lock.
  void UpdateDisplay();
  // Lock: expects the GUI lock held; releases it while the interface waits (under waitMutex).
  void Wait();
  void WaitEvent();
  // Lock: on another thread than the GUI thread, expects network.processMutex
  // held and releases it while waiting.
  void WaitNetworkEvent();

  // Property accessors.
  void SetAppName(const char* value);
  const char* GetAppName() const { return appName; }
  sys::Semaphore* GetSemaphore() const;
  void SetAlwaysEmptyInput(bool32 value);
  bool32 GetAlwaysEmptyInput() const { return alwaysEmptyInput; }
  void SetFullScreen(bool32 value);
  bool32 GetFullScreen() const { return fullScreen; }
  void SetDriver(const char* value);
  const char* GetDriver() const { return driverName; }
  void SetResolution(gfx::Resolution value);
  gfx::Resolution GetResolution() const { return resolution; }
  void SetPixelFormat(gfx::PixelFormat value);
  gfx::PixelFormat GetPixelFormat() const { return pixelFormat; }
  void SetRefreshRate(int value);
  int GetRefreshRate() const { return refreshRate; }
  void SetSkin(const char* value);
  const char* GetSkin() const;
  bool32 GetTextMode() const { return textMode; }
  Window* GetDesktop() const { return desktop; }
  com::Class* GetCurrentSkin() const { return currentSkin; }
  void SetTimerResolution(sys::Seconds value);

  static bool Construct(void* app);
  static void Destruct(void* app);
};

OVRIN_ASSERT_LAYOUT(offsetof(GuiApplication, textMode) == 424 &&
                        offsetof(GuiApplication, driverName) == 464 &&
                        offsetof(GuiApplication, timers) == 528 &&
                        offsetof(GuiApplication, dragState) == 560 &&
                        offsetof(GuiApplication, appName) == 668 &&
                        sizeof(GuiApplication) == 1692,
                    "GuiApplication is Application plus its fields in registered order");

extern GuiApplication* guiApp;

// The application's parts as the windowing core reads them: null (false)
// while no application exists.
inline Window* Desktop() { return guiApp ? guiApp->desktop : nullptr; }
inline Window* Interim() { return guiApp ? guiApp->interimWindow : nullptr; }
inline com::Class* PlatformInterface() { return guiApp ? guiApp->interfaceDriver : nullptr; }
inline com::Class* CurrentSkin() { return guiApp ? guiApp->currentSkin : nullptr; }
inline bool InFullScreen() { return guiApp && guiApp->fullScreenMode; }
inline bool TextMode() { return guiApp && guiApp->textMode; }
extern com::Class* class_GuiApplication;

// The routines other files of the windowing core call.
void EnsureInitialized(GuiApplication* app, bool switchNow);
bool SelectSkin(GuiApplication* app, const char* name);
bool ServiceTimers(GuiApplication* app);
// One top-level window's render pass, dirty flag cleared once it rendered.
// Lock: takes the platform interface's lock, then the root's display lock.
void RenderRoot(GuiApplication* app, Window* root);
void ApplyPointerShape(GuiApplication* app, Cursor* cursor);
// Lets go of the pixels of the pointer images drawn in full-screen mode, the
// cursors' own and the application's, which belong to the desktop's display.
void ReleasePointerImages(GuiApplication* app);
// Places the desktop on the screen or work area the platform reports; false
// when its display could not take the new size.
bool ResizeDesktop(GuiApplication* app, int x, int y, int w, int h, bool updateWindows);
void SetDesktopActive(GuiApplication* app, bool active);
bool IsSwitchingMode(const GuiApplication* app);

}  // namespace ovrin::gui

