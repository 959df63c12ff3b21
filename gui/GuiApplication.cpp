/*
 * Runs a windowed application: owns the desktop window, chooses the interface class and driver
 * that put it on screen, applies a skin and loops over drawing, input, timers and file
 * notifications. Construct makes only the supporting objects; EnsureInitialized takes the
 * application lock and makes the desktop, and SwitchMode starts the interface, settles the skin
 * and loads the windows' graphics. Main then renders, polls and waits until no created top-level
 * window shows. The event semaphore and the file monitors' list, mutex and thread are shared
 * through sys::systemState, so Destruct must stop the monitor thread before it frees them.
 */
#include "gui/GuiApplication.h"

#include "gui/Desktop3D.h"

#include <cstdio>
#include <cstring>

#include "com/registration.h"
#include "com/memory.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gui/Cursor.h"
#include "gui/Desktop3D.h"
#include "gui/Interface.h"
#include "gui/Skin.h"
#include "gui/Timer.h"
#include "gui/Window.h"
#include "sys/FileMonitor.h"
#include "sys/Mutex.h"
#include "sys/Semaphore.h"
#include "sys/System.h"

namespace ovrin::gui {

// The first application constructed while this is null. A second one leaves it alone, and only the
// destruction of the same application clears it.
GuiApplication* guiApp;
com::Class* class_GuiApplication;

namespace {

// Raised by EnsureInitialized, which also takes lockMutex; Destruct reads it to decide whether
// that lock is to be released.
bool guiInitialized;
com::Class* class_Bitmap;
com::VirtualSlot<bool(GuiApplication*)> guiApplication_Init;
com::VirtualSlot<bool(GuiApplication*, bool)> guiApplication_Cycle;
com::VirtualSlot<void(GuiApplication*)> guiApplication_Terminate;
// The network's shut-down, registered by the networking layer.
void (*net_Network_Terminate)();

// One for each property with a setter: AddProperties receives its address, and the setter names it
// when it tells the watchers. Read-only properties have none.
com::PropertyGlobals property_GuiApplication_appName;
com::PropertyGlobals property_GuiApplication_alwaysEmptyInput;
com::PropertyGlobals property_GuiApplication_fullScreen;
com::PropertyGlobals property_GuiApplication_driver;
com::PropertyGlobals property_GuiApplication_resolution;
com::PropertyGlobals property_GuiApplication_pixelFormat;
com::PropertyGlobals property_GuiApplication_refreshRate;
com::PropertyGlobals property_GuiApplication_skin;
com::PropertyGlobals property_GuiApplication_timerResolution;

// How deep ProcessFileNotifications is nested: monitors stopped during a
// delivery are unlinked only once the outermost pass ends.
int fileNotificationDepth;

// The name must appear in some interface's driver list, or ChooseInterface finds nothing to start.
const char* DefaultDriverName(const GuiApplication* app) {
  return app->isGUIApp ? "GDI" : "Win32Console";
}

const char* SkinName(com::Class* skin) {
  const SkinData* data = GetSkinData(skin);
  return data ? data->name : nullptr;
}

// A class without skin data counts as a graphical skin.
bool SkinTextMode(com::Class* skin) {
  const SkinData* data = GetSkinData(skin);
  return data && data->textMode;
}

template <typename T>
T* NewRecord(com::Class* cls) {
  return static_cast<T*>(com::oInstance_New(cls));
}

// For records that are owned outright and not reference-counted. Only the destructor of the class
// passed in is run, and the memory is freed even when there is none; a null record is ignored.
void DeleteRecord(com::Class* cls, void* record) {
  if (!record) return;
  if (cls && cls->Destructor) cls->Destructor(record);
  com::oSystem_Delete(record);
}

// An interface, and the entry of its driver list that names the driver.
struct InterfaceChoice {
  // Null means that no interface matched.
  com::Class* platform = nullptr;
  // Borrowed from the interface's own list; SwitchMode may keep this pointer as driverName.
  const char* driverName = nullptr;
};

// The first interface, in registration order, whose list names `wanted`
// (any entry for null) with the text mode a requested skin needs.
InterfaceChoice ChooseInterface(const char* wanted, com::Class* skin) {
  InterfaceChoice choice;
  if (!class_Interface) return choice;
  for (auto* link = static_cast<sys::Link*>(class_Interface->derivatives.first); link;
       link = link->next) {
    com::Class* platform = static_cast<com::Class*>(link->data);
    int count = 0;
    const char** names = interface_GraphicsDrivers.OfClass(platform, &count);
    for (int i = 0; names && i < count; i++) {
      if (!names[i] || (wanted && strcmp(names[i], wanted))) continue;
      // The skin's mode is checked even when a driver is named. With a text-mode skin and no name,
      // graphical drivers are passed over though they come first; with a graphical driver named,
      // nothing matches and the choice stays empty.
      if (skin && gfx::IsDriverTextMode(names[i]) != SkinTextMode(skin)) continue;
      choice.platform = platform;
      choice.driverName = names[i];
      return choice;
    }
  }
  return choice;
}

// The first skin, in registration order, drawing for this text mode.
const char* FirstSkinFor(bool textMode) {
  if (!class_Skin) return nullptr;
  for (auto* link = static_cast<sys::Link*>(class_Skin->derivatives.first); link;
       link = link->next) {
    com::Class* skin = static_cast<com::Class*>(link->data);
    // A skin without a name is skipped because the result is handed to SelectSkin, which looks
    // skins up by name.
    if (SkinName(skin) && SkinTextMode(skin) == textMode) return SkinName(skin);
  }
  return nullptr;
}

// Fills in by hand what other windows get from Create, ending with the created flag. If the window
// can't be allocated, app->desktop stays as it was.
void CreateDesktop(GuiApplication* app) {
  Window* desktop = static_cast<Window*>(com::oInstance_New(class_Window));
  if (!desktop) return;
  // The reference behind app->desktop, which Destruct gives up last.
  com::oInstance_IncRef(desktop);
  app->desktop = desktop;
  desktop->childrenCycle.circ = true;
  desktop->childrenOrder.circ = true;
  desktop->background = {0xFF0000FF};
  // The desktop is its own root.
  desktop->rootWindow = desktop;
  desktop->cursor = app->GetCursor(arrow);
  desktop->SetTextProperty(app->appName);
  desktop->shown = true;
  sys::Point origin{0, 0};
  desktop->SetPosition(&origin);
  desktop->mutex = NewRecord<sys::Mutex>(sys::class_Mutex);
  // A created window holds a reference on itself, which its teardown releases.
  com::oInstance_IncRef(desktop);
  desktop->created = true;
}

// In full screen the desktop's single display carries all windows, so one dirty flag and one lock
// cover the whole picture.
void RenderFullScreen(GuiApplication* app) {
  Window* desktop = app->desktop;
  sys::Mutex::Wait(desktop->mutex);
  gfx::Display* display = desktop->display;
  if (desktop->active && display && display->Lock(true)) {
    // A new pointer shape forces a pass even when no window changed. Both flags are lowered only
    // after drawing, so an inactive desktop or a failed lock leaves the request for a later pass.
    if (desktop->dirty || app->cursorUpdate) {
      // With flipping, the surface about to be drawn need not hold the last frame, so the whole
      // desktop is marked for drawing and not just what changed.
      if (display->GetFlags().flipping) desktop->Update(nullptr);
      desktop->UpdateDisplay();
      app->cursorUpdate = false;
      desktop->dirty = false;
    }
    display->Unlock();
  }
  sys::Mutex::Release(desktop->mutex);
}

// Empties one monitor's queue and frees each notification with its two strings. The caller holds
// the monitor mutex.
void DeliverQueue(sys::FileMonitor* monitor, bool* handled) {
  // While this is set, a nested ProcessFileNotifications passes this monitor by and
  // FinishPendingRemovals leaves it linked.
  monitor->processing = true;
  // The head is read anew each time and unlinked before the call, so a notification queued by
  // Notify itself is still delivered in this pass.
  while (auto* notify = static_cast<sys::FileNotify*>(monitor->notifications.first)) {
    monitor->notifications.Remove(notify);
    // What is left in the queue of an inactive monitor is dropped undelivered, but still freed
    // below.
    if (monitor->active) {
      *handled = true;
      // A false result from Notify ends the monitoring; the notification counts as handled all the
      // same.
      if (!monitor->Notify(notify)) monitor->StopMonitoring();
    }
    com::oSystem_Delete(notify->fileName);
    com::oSystem_Delete(notify->param);
    com::oSystem_Delete(notify);
  }
  monitor->processing = false;
}

void FinishPendingRemovals() {
  for (auto* monitor = static_cast<sys::FileMonitor*>(sys::systemState.fileMonitors.first);
       monitor;) {
    // Read before the removal, which takes the monitor out of the list and may free it.
    auto* next = monitor->next;
    if (monitor->removalPending && !monitor->processing) monitor->FinishRemoval();
    monitor = next;
  }
}

// The polling thread takes the monitor mutex and releases the semaphore
// that the destructor frees, so it ends before they go; the flag is lowered
// again for an application that comes later.
void EndMonitorThread() {
  sys::Thread* thread = sys::systemState.fileMonitorThread;
  if (!thread) return;
  // Must come before the wait: the thread is told to end by this flag, and Wait returns only when
  // it has.
  sys::systemState.systemTerminate = true;
  thread->Wait();
  com::oInstance_DecRef(thread);
  sys::systemState.fileMonitorThread = nullptr;
  sys::systemState.systemTerminate = false;
}

// Main's condition for going on. The desktop must exist, which Main tests first.
bool SomeTopLevelWindowShows(const GuiApplication* app) {
  for (Window* child = app->desktop->FirstChild(); child; child = child->next)
    if (child->created && child->IsVisible()) return true;
  return false;
}

void AutoCreateTopLevelWindows(GuiApplication* app) {
  for (Window* child = app->desktop->FirstChild(); child;) {
    // Create may run code that changes the list of windows, so the walk starts again from the
    // first after each success; windows already created are then skipped. A window whose Create
    // fails is passed by, so it can't hold up the walk.
    if (child->autoCreate && !child->created && child->Create())
      child = app->desktop->FirstChild();
    else
      child = child->next;
  }
}

// Every top-level window's render mutex is taken around the whole pass, so
// that another thread holding one keeps that window from being drawn.
void RenderPass(GuiApplication* app) {
  // UpdateDisplay waits for the same mutexes again while they are held here, so this relies on a
  // thread being able to take a mutex it already holds.
  Window* desktop = app->desktop;
  for (Window* child = desktop->FirstChild(); child; child = child->next)
    sys::Mutex::Wait(child->mutex);
  app->UpdateDisplay();
  for (Window* child = desktop->FirstChild(); child; child = child->next)
    sys::Mutex::Release(child->mutex);
}

}  // namespace

// A display that is still locked when its pass starts is being drawn by
// someone else: rendering into it now would draw a second frame inside the
// first, so the window stays dirty and renders on a later pass.
void RenderRoot(GuiApplication* app, Window* root) {
  interface_Lock.OfClass(app->interfaceDriver, root);
  // Stays true for a window without a display: there is nothing to draw, so its dirty flag is
  // lowered too.
  bool rendered = true;
  if (gfx::Display* display = root->display) {
    if (display->lockCount != 0) {
      puts("bug");
      rendered = false;
    } else {
      display->Lock(true);
      root->UpdateDisplay();
      display->Unlock();
    }
  }
  if (rendered) root->dirty = false;
  // Reached also when drawing was skipped, to pair with the Lock above.
  interface_Unlock.OfClass(app->interfaceDriver, root);
}

// ---- Construction ----

bool GuiApplication::Construct(void* instance) {
  // Makes neither desktop nor interface; both wait for EnsureInitialized and SwitchMode.
  GuiApplication* app = static_cast<GuiApplication*>(static_cast<com::Instance*>(instance));
  app->cursorImage = static_cast<gfx::Bitmap*>(com::oInstance_New(class_Bitmap));
  // The application's own reference, given up in Destruct.
  com::oInstance_IncRef(reinterpret_cast<com::Instance*>(app->cursorImage));
  // waitMutex is held while the interface blocks for events; lockMutex is the application lock
  // behind Lock and Unlock.
  app->waitMutex = NewRecord<sys::Mutex>(sys::class_Mutex);
  app->lockMutex = NewRecord<sys::Mutex>(sys::class_Mutex);
  if (!guiApp) guiApp = app;
  // A longer name would be cut to appNameSize - 1 characters and the terminating zero.
  snprintf(app->appName, appNameSize, "%s", "OVRIN Application");
  // The lists link their items through fields inside the items; the offset says where in a Timer
  // those fields begin. It must be set before anything is added.
  app->timers.offset = com::FieldOffset<&Timer::prev>();
  app->customCursors.offset = com::FieldOffset<&Cursor::prev>();
  // The array index is the SystemCursor value, which GetCursor relies on. A cursor that can't be
  // created leaves a null entry.
  for (int i = 0; i < systemCursorCount; i++) {
    Cursor* cursor = static_cast<Cursor*>(com::oInstance_New(class_Cursor));
    if (cursor) cursor->systemCursor = static_cast<SystemCursor>(i);
    app->systemCursors[i] = cursor;
  }
  sys::systemState.eventSemaphore = NewRecord<sys::Semaphore>(sys::class_Semaphore);
  sys::systemState.fileMonitorMutex = NewRecord<sys::Mutex>(sys::class_Mutex);
  sys::systemState.fileMonitors.offset = com::FieldOffset<&sys::FileMonitor::prev>();
  return true;
}

void GuiApplication::Destruct(void* instance) {
  // The order matters: windows go while the interface and skin still work, then the interface,
  // then the monitor thread before its semaphore and mutex, then the skin's tables, and the
  // application's own mutexes near the end.
  GuiApplication* app = static_cast<GuiApplication*>(static_cast<com::Instance*>(instance));
  if (Window* desktop = app->desktop) {
    // Documents with changes ask while the desktop can still show the
    // question; whatever the answers, the application ends and every window
    // is torn down.
    desktop->CloseConfirmation(false);
    // Cleared before the teardown so that code run by it finds no desktop: UpdateDisplay,
    // SetAppName, ResizeDesktop and Main's loop all test for null.
    app->desktop = nullptr;
    // Keeps the desktop alive past TearDown. Of the references made in this code there are 2
    // before this line, the application's and the window's own, and 3 after it; the teardown drops
    // one, the next DecRef another, and the last DecRef the application's.
    com::oInstance_IncRef(desktop);
    TearDown(desktop, 0);
    com::oInstance_DecRef(desktop);
    // Windows the program still holds outlive the skin's tables.
    TakeUnskinnedEntriesBelow(desktop);
    com::oInstance_DecRef(desktop);
  }
  app->customCursors.Clear();
  // Matches the Lock made in EnsureInitialized; an application that isn't guiApp doesn't release
  // here.
  if (guiInitialized && guiApp == app) sys::Mutex::Release(app->lockMutex);
  if (app->interfaceDriver) interface_Terminate.OfClass(app->interfaceDriver);
  for (Cursor*& cursor : app->systemCursors) {
    com::oInstance_DecRef(cursor);
    cursor = nullptr;
  }
  // Null when no networking layer has registered the function.
  if (net_Network_Terminate) net_Network_Terminate();
  EndMonitorThread();
  DeleteRecord(sys::class_Semaphore, sys::systemState.eventSemaphore);
  sys::systemState.eventSemaphore = nullptr;
  DeleteRecord(sys::class_Mutex, sys::systemState.fileMonitorMutex);
  sys::systemState.fileMonitorMutex = nullptr;
  if (app->currentSkin) {
    UnapplySkin(class_Window);
    app->currentSkin = nullptr;
  }
  com::oInstance_DecRef(reinterpret_cast<com::Instance*>(app->cursorImage));
  DeleteRecord(sys::class_Mutex, app->waitMutex);
  DeleteRecord(sys::class_Mutex, app->lockMutex);
  // Lets an application constructed later become guiApp and be initialised from the start.
  if (guiApp == app) {
    guiApp = nullptr;
    guiInitialized = false;
  }
}

// SwitchMode calls this with switchNow false, since it is about to switch itself: the default
// driver is then only noted, and SwitchMode finds a driver name without an interface and starts
// that one. With switchNow true the first, windowed switch is made here.
void EnsureInitialized(GuiApplication* app, bool switchNow) {
  if (guiInitialized) return;
  // Raised before the SwitchMode call below, which calls this function again and must get straight
  // back.
  guiInitialized = true;
  // Makes the first switch look like one that leaves full screen, so that SwitchMode calls the
  // interface's ScreenMode even when a windowed mode is wanted.
  app->fullScreenMode = true;
  app->alwaysEmptyInput = true;
  // From here on the calling thread holds the application lock, until Unlock, Wait or Destruct
  // lets it go.
  app->Lock();
  if (!app->desktop) CreateDesktop(app);
  const char* defaultName = DefaultDriverName(app);
  if (!switchNow) {
    app->driverName = defaultName;
    return;
  }
  app->SwitchMode(false, defaultName, gfx::Resolution(0), gfx::PixelFormat(0), 0, nullptr, true);
  // No interface came up, so a later call may try again.
  if (!app->interfaceDriver) guiInitialized = false;
}

// ---- Mode and skin ----

bool GuiApplication::SwitchMode(bool wantFullScreen, const char* requestedDriver,
                                gfx::Resolution wantResolution, gfx::PixelFormat colorDepth,
                                int wantRefresh, const char* skinName, bool fallBack) {
  com::Class* requestedSkin = FindSkin(skinName);
  EnsureInitialized(this, false);

  // Read after EnsureInitialized, so it may already be the default name. Together with the current
  // mode read below it says what to compare with and where to fall back to.
  const char* oldDriver = driverName;
  bool32 curFullScreen = false;
  gfx::Resolution curResolution{};
  gfx::PixelFormat curColorDepth{};
  int curRefresh = 0;
  if (interfaceDriver)
    interface_GetCurrentMode.OfClass(interfaceDriver, &curFullScreen, &curResolution,
                                     &curColorDepth, &curRefresh);

  // Unless a choice is made below, the present interface stays; a null driver name means the
  // driver is kept.
  InterfaceChoice choice{interfaceDriver, nullptr};
  bool skinNeedsOtherMode = requestedSkin && SkinTextMode(requestedSkin) != bool(textMode);
  // There are three reasons to search: a driver was named, no interface runs yet but a driver name
  // is known, or the skin needs the other text mode. In the last case alone no name is wanted, and
  // the first driver of the skin's mode is taken.
  bool choosing = requestedDriver || (!interfaceDriver && driverName) || skinNeedsOtherMode;
  if (choosing)
    choice = ChooseInterface(requestedDriver ? requestedDriver
                             : !interfaceDriver ? driverName
                                                : nullptr,
                             requestedSkin);

  // A switch that changes the interface always runs: the fallback after a
  // failed initialisation must bring the previous interface up again.
  bool sameDriver = !choice.driverName || (oldDriver && !strcmp(choice.driverName, oldDriver));
  // Nothing is done when all that is asked for already holds. Zero for resolution, format or
  // refresh rate means no preference: with a current rate of 60, a wanted rate of 0 or 60 matches
  // and 75 does not. Without a current skin the switch always runs.
  if (choice.platform && choice.platform == interfaceDriver && sameDriver &&
      bool(wantFullScreen) == bool(curFullScreen) &&
      (!wantResolution || wantResolution == curResolution) &&
      (!colorDepth || colorDepth == curColorDepth) && (!wantRefresh || wantRefresh == curRefresh) &&
      currentSkin && (!skinName || currentSkin == requestedSkin))
    return true;

  bool result = false;
  const char* reportedName = requestedDriver ? requestedDriver : driverName;
  if (!choice.platform) {
    sys::LogErrorCode(driverNotSupported, reportedName);
  } else {
    bool oldFullScreen = fullScreenMode;
    // Within this method only ScreenMode can raise it again, so a switch from windowed to windowed
    // ends in graphical mode.
    textMode = false;
    com::Class* oldSkin = currentSkin;
    // Tells SelectSkin to leave the releasing and loading of graphics to this method, and keeps
    // ResizeDesktop from drawing meanwhile.
    modeSwitching = true;
    // Must come before the old interface is terminated, as the graphics belong to its displays.
    if (interfaceDriver) ReleaseGraphics(desktop, true);
    bool ready = true;
    if (choice.platform != interfaceDriver) {
      // The old interface is gone once terminated, so a failed start leaves none.
      if (interfaceDriver) interface_Terminate.OfClass(interfaceDriver);
      interfaceDriver = nullptr;
      ready = interface_Initialize.OfClass(choice.platform);
    }
    bool32 settledFullScreen = wantFullScreen;
    if (ready) {
      interfaceDriver = choice.platform;
      // The interface may overrule the request; the value it settles on is used from here on.
      interface_EnsureFullScreen.OfClass(interfaceDriver, &settledFullScreen);
      fullScreenMode = settledFullScreen;
      // Needed when full screen is entered, left or kept. Windowed to windowed skips it, except on
      // the first switch, where EnsureInitialized raised fullScreenMode.
      if (oldFullScreen || settledFullScreen)
        ready = interface_ScreenMode.OfClass(interfaceDriver, settledFullScreen, wantResolution,
                                             colorDepth, wantRefresh, &textMode);
    }
    if (ready) {
      if (choice.driverName && (!oldDriver || strcmp(choice.driverName, oldDriver)))
        driverName = choice.driverName;
      // Three tries in order: the requested skin, the current one if it suits the new text mode,
      // then the first registered skin that does. The mode is known only after ScreenMode, so this
      // can't come earlier.
      bool skinned = requestedSkin && SelectSkin(this, skinName);
      if (!skinned && currentSkin && SkinTextMode(currentSkin) == bool(textMode))
        skinned = SelectSkin(this, SkinName(currentSkin));
      if (!skinned) SelectSkin(this, FirstSkinFor(textMode));
      ready = currentSkin && PrepareDisplays(desktop);
    }
    if (ready) {
      desktop->active = true;
      gfx::Display* display = desktop->display;
      if (fullScreenMode && display && display->Lock(false)) {
        display->Position(0, 0);
        display->Unlock();
      }
      // The last argument says whether the skin differs from the one before the switch.
      ready = LoadWindowGraphics(desktop, false, oldSkin != currentSkin);
    }
    if (ready) {
      // With no earlier driver this is the first start, and drawing is left to the event loop.
      if (oldDriver) desktop->UpdateDisplay();
      // For resolution, format and rate the wishes are kept, zeros included, and not what the
      // interface made of them, so that later setters pass the same wishes on.
      fullScreen = settledFullScreen;
      resolution = wantResolution;
      pixelFormat = colorDepth;
      refreshRate = wantRefresh;
      result = true;
    }
    modeSwitching = false;
    if (!result) sys::LogErrorCode(modeSwitchFailed, reportedName);
  }

  // The retry passes false for fallBack, so it can't recurse further. The result stays false even
  // if the old mode comes back: the requested switch did fail.
  if (!result && fallBack && oldDriver &&
      !SwitchMode(curFullScreen, oldDriver, curResolution, curColorDepth, curRefresh, nullptr,
                  false))
    sys::Log("Error falling back to previous video mode.\n");
  return result;
}

// Returns true at once for the skin in use, and false with nothing changed for an unknown one or
// one of the other text mode.
bool SelectSkin(GuiApplication* app, const char* name) {
  com::Class* skin = FindSkin(name);
  if (!skin) return false;
  if (skin == app->currentSkin) return true;
  if (SkinTextMode(skin) != bool(app->textMode)) return false;
  // On a running desktop this function releases and reloads the graphics itself. During a mode
  // switch, or with no skin before, the caller does the loading.
  bool reload = !app->modeSwitching && app->currentSkin;
  if (reload) {
    app->modeSwitching = true;
    ReleaseGraphics(app->desktop, true);
  }
  // Windows let go of the old skin's entries before its tables are undone, and take the new ones
  // only after they are applied.
  TakeUnskinnedEntriesBelow(app->desktop);
  UnapplySkin(class_Window);
  app->currentSkin = skin;
  ApplySkin(class_Window, SkinName(skin), nullptr);
  // Windows not created yet take the skin now too: one left on the shared
  // unskinned table would have a per-instance override written into it.
  TakeSkinnedEntriesBelow(app->desktop);
  if (!reload) return true;
  bool result = PrepareDisplays(app->desktop) && LoadWindowGraphics(app->desktop, false, true);
  app->modeSwitching = false;
  return result;
}

// ---- The event loop ----

void GuiApplication::Main() {
  // If Init returns false no window is created and the loop is skipped, but Terminate still runs.
  if (guiApplication_Init(this)) {
    if (desktop) AutoCreateTopLevelWindows(this);
    while (desktop && interfaceDriver && SomeTopLevelWindowShows(this)) {
      RenderPass(this);
      bool idle = !ProcessInput(true);
      // Cycle stands first so that it runs on every pass. The loop blocks only when nothing was
      // handled and Cycle returned true; a Cycle that returns false keeps it turning.
      if (guiApplication_Cycle(this, idle) && idle) {
        Wait();
      } else {
        // A busy pass never reaches Wait, so the lock is let go briefly here to give other threads
        // a chance at it.
        Unlock();
        Lock();
      }
    }
  }
  guiApplication_Terminate(this);
}

bool GuiApplication::ProcessInput(bool useProcessAll) {
  // Each source is polled into its own variable before the results are combined, so activity in
  // one doesn't keep another from being served. Network events are processed but don't count
  // towards the result.
  if (!interfaceDriver) return false;
  ProcessNetworkEvents();
  bool files = ProcessFileNotifications();
  bool timersFired = ServiceTimers(this);
  bool input = interface_ProcessInput.OfClass(interfaceDriver, useProcessAll && alwaysEmptyInput);
  return files || timersFired || input;
}

// A timer is due once less than this is left of its delay, so that one
// whose delay is a whole number of wake-up periods fires on the wake-up.
constexpr sys::Seconds dueTolerance = 0.00001;

bool ServiceTimers(GuiApplication* app) {
  // One reading serves the whole pass, so time spent in handlers doesn't make further timers due.
  sys::Time now = sys::GetTime();
  if (!app->timers.first) return false;
  // The marks limit each timer to one firing per pass; a timer with zero delay would otherwise be
  // due forever.
  for (Timer* timer = static_cast<Timer*>(app->timers.first); timer; timer = timer->next)
    timer->dispatched = false;
  bool result = false;
  for (;;) {
    // Searched from the start after each firing, because a handler may add or remove timers.
    Timer* due = static_cast<Timer*>(app->timers.first);
    // With a delay of 0.5 s and 0.499995 s gone, 0.000005 is left, which is under the tolerance,
    // so it fires; with 0.49 s gone, 0.01 is left and it waits.
    while (due && (due->dispatched || due->delay - (now - due->lastTime) >= dueTolerance))
      due = due->next;
    if (!due) return result;
    // The handler may drop the timer's last other reference, and its mark is still written
    // afterwards.
    com::oInstance_IncRef(due);
    // Counted from now and not from when it was due, so missed periods aren't made up: a 1 s timer
    // served after 3.5 s fires once and is next due 1 s from now.
    due->lastTime = now;
    result |= timer_DelayExpired.Entry(due->_vTbl)(due->userData);
    due->dispatched = true;
    com::oInstance_DecRef(due);
  }
}

bool GuiApplication::ProcessFileNotifications() {
  // Held through all deliveries, so the polling thread can't touch the monitors until the pass
  // ends.
  sys::Mutex::Wait(sys::systemState.fileMonitorMutex);
  fileNotificationDepth++;
  bool handled = false;
  for (auto* monitor = static_cast<sys::FileMonitor*>(sys::systemState.fileMonitors.first);
       monitor;) {
    // Keeps the monitor readable if Notify releases it. The next one is read after delivery but
    // before this reference goes, so changes that Notify made to the list are seen.
    com::oInstance_IncRef(monitor);
    if (!monitor->processing && !monitor->removalPending) DeliverQueue(monitor, &handled);
    auto* next = monitor->next;
    com::oInstance_DecRef(monitor);
    monitor = next;
  }
  // A call made from within Notify brings the depth from 2 to 1 and leaves the removals to the
  // outer pass, which is still walking the list.
  if (--fileNotificationDepth == 0) FinishPendingRemovals();
  sys::Mutex::Release(sys::systemState.fileMonitorMutex);
  return handled;
}

void GuiApplication::UpdateDisplay() {
  // Before the first successful switch there is nothing to draw on.
  if (!interfaceDriver || !desktop) return;
  // A true result means that the frame has been taken care of and the ordinary paths are skipped.
  if (Desktop3DUpdateDisplay()) return;
  if (fullScreenMode && desktop->display) {
    RenderFullScreen(this);
    return;
  }
  for (Window* child = desktop->FirstChild(); child; child = child->next) {
    sys::Mutex::Wait(child->mutex);
    if (child->IsVisible() && child->dirty) RenderRoot(this, child);
    sys::Mutex::Release(child->mutex);
  }
}

void GuiApplication::Wait() {
  // The application lock is let go before blocking, so other threads can work while this one
  // sleeps, and is taken back last. Keeping it through the wait would shut them out until an event
  // came.
  Unlock();
  sys::Mutex::Wait(waitMutex);
  waiting = true;
  if (interfaceDriver) interface_Wait.OfClass(interfaceDriver);
  waiting = false;
  sys::Mutex::Release(waitMutex);
  Lock();
}

void GuiApplication::SignalEvent() { sys::SignalEvent(); }

void GuiApplication::WaitEvent() {
  // Returns at once when there is no semaphore, as after Destruct.
  if (sys::systemState.eventSemaphore) sys::systemState.eventSemaphore->Wait();
}

void GuiApplication::Lock() { sys::Mutex::Wait(lockMutex); }

void GuiApplication::Unlock() { sys::Mutex::Release(lockMutex); }

Cursor* GuiApplication::GetCursor(int cursor) const {
  // Any index outside the table, negative ones included, gives null. The cursor remains the
  // application's.
  return cursor >= 0 && cursor < systemCursorCount ? systemCursors[cursor] : nullptr;
}

bool GuiApplication::GetKeyState(uint key) const {
  return interfaceDriver && interface_GetKeyState.OfClass(interfaceDriver, key);
}

void ApplyPointerShape(GuiApplication* app, Cursor* cursor) {
  app->currentCursor = cursor;
  if (cursor && app->interfaceDriver) {
    // In full screen a cursor with a bitmap is shown by the program's own drawing, so the
    // interface gets -1 in place of a system cursor.
    if (app->fullScreenMode && cursor->bitmap) {
      interface_SetMouseCursor.OfClass(app->interfaceDriver, -1);
    } else {
      interface_SetMouseCursor.OfClass(app->interfaceDriver, cursor->systemCursor);
      if (app->cursorImage) app->cursorImage->Free();
    }
  }
  // Set for a null cursor too; RenderFullScreen then draws even if no window is dirty.
  app->cursorUpdate = true;
}

// Frees only the pixels; the cursors and bitmap objects stay, so images can be loaded again after
// a mode change.
void ReleasePointerImages(GuiApplication* app) {
  auto freePixels = [](gfx::Bitmap* bitmap) {
    if (bitmap) bitmap->Free();
  };
  for (Cursor* cursor : app->systemCursors)
    if (cursor) freePixels(cursor->bitmap);
  for (auto* cursor = static_cast<Cursor*>(app->customCursors.first); cursor; cursor = cursor->next)
    freePixels(cursor->bitmap);
  freePixels(app->cursorImage);
}

bool ResizeDesktop(GuiApplication* app, int x, int y, int w, int h, bool updateWindows) {
  Window* desktop = app->desktop;
  if (!desktop) return false;
  bool sizeChanged = w != desktop->size.w || h != desktop->size.h;
  bool moved = x != desktop->clientStart.x || y != desktop->clientStart.y;
  // The desktop is placed in any case, but the display is touched only if the size or position
  // changed and the caller wants updates. Otherwise the function returns true early.
  bool update = (sizeChanged || moved) && updateWindows;
  PlaceDesktop(desktop, x, y, w, h, update);
  if (!update || !desktop->display) return true;
  bool result = true;
  gfx::Display* display = desktop->display;
  display->Lock(false);
  if (sizeChanged) {
    // A failed resize is reported to the caller, but the steps below still run so that the display
    // is unlocked.
    result = display->Resize(w, h);
    desktop->dirty = true;
    // A flipping display is skipped because RenderFullScreen marks the whole desktop for it on
    // each pass.
    if (!display->GetFlags().flipping) desktop->Update(nullptr);
  }
  // In full screen the dirty flag leaves the drawing to the next pass; during a mode switch
  // SwitchMode does it.
  if (!app->fullScreenMode && !app->modeSwitching) desktop->UpdateDisplay();
  display->Unlock();
  return result;
}

void SetDesktopActive(GuiApplication* app, bool active) {
  if (app->desktop) app->desktop->active = active;
}

bool IsSwitchingMode(const GuiApplication* app) { return app->modeSwitching; }

// ---- Properties ----

void GuiApplication::SetAppName(const char* value) {
  // Null gives an empty name. The desktop's text is then set from the buffer, so both hold the
  // same, possibly shortened, name.
  snprintf(appName, appNameSize, "%s", value ? value : "");
  if (desktop) desktop->SetTextProperty(appName);
  com::FirePropertyWatchers(this, property_GuiApplication_appName);
}

sys::Semaphore* GuiApplication::GetSemaphore() const { return sys::systemState.eventSemaphore; }

void GuiApplication::SetAlwaysEmptyInput(bool32 value) {
  // Takes effect in ProcessInput, and only when its caller asks for all input as well.
  alwaysEmptyInput = value;
  com::FirePropertyWatchers(this, property_GuiApplication_alwaysEmptyInput);
}

// This and the four setters below change one setting and pass the stored values for the rest, with
// fallback on. The result isn't examined: watchers are told even if the switch failed, and should
// read the property again.
void GuiApplication::SetFullScreen(bool32 value) {
  SwitchMode(value, driverName, resolution, pixelFormat, refreshRate, GetSkin(), true);
  com::FirePropertyWatchers(this, property_GuiApplication_fullScreen);
}

void GuiApplication::SetDriver(const char* value) {
  // A null name leaves the driver as it is, unless the skin needs another.
  SwitchMode(fullScreen, value, resolution, pixelFormat, refreshRate, GetSkin(), true);
  com::FirePropertyWatchers(this, property_GuiApplication_driver);
}

void GuiApplication::SetResolution(gfx::Resolution value) {
  SwitchMode(fullScreen, driverName, value, pixelFormat, refreshRate, GetSkin(), true);
  com::FirePropertyWatchers(this, property_GuiApplication_resolution);
}

void GuiApplication::SetPixelFormat(gfx::PixelFormat value) {
  SwitchMode(fullScreen, driverName, resolution, value, refreshRate, GetSkin(), true);
  com::FirePropertyWatchers(this, property_GuiApplication_pixelFormat);
}

void GuiApplication::SetRefreshRate(int value) {
  SwitchMode(fullScreen, driverName, resolution, pixelFormat, value, GetSkin(), true);
  com::FirePropertyWatchers(this, property_GuiApplication_refreshRate);
}

// Goes to SelectSkin and not SwitchMode, so a skin of the other text mode is refused here; only
// SwitchMode can change the driver to suit one.
void GuiApplication::SetSkin(const char* value) {
  SelectSkin(this, value);
  com::FirePropertyWatchers(this, property_GuiApplication_skin);
}

const char* GuiApplication::GetSkin() const { return SkinName(currentSkin); }

void GuiApplication::SetTimerResolution(sys::Seconds value) {
  // The value isn't stored: without an interface it has no effect, and the property has no getter.
  if (interfaceDriver) interface_SetTimerResolution.OfClass(interfaceDriver, value);
  com::FirePropertyWatchers(this, property_GuiApplication_timerResolution);
}

}  // namespace ovrin::gui

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

// Used by both registration and unregistration, so an entry added here is also forgotten again.
const ImportDecl guiApplicationImports[] = {
    ImportClass(&class_Bitmap, "ovrin::gfx::Bitmap"),
    ImportSlot(&guiApplication_Cycle, "ovrin::gui::GuiApplication", "Cycle"),
    ImportSlot(&guiApplication_Init, "ovrin::gui::GuiApplication", "Init"),
    ImportSlot(&guiApplication_Terminate, "ovrin::gui::GuiApplication", "Terminate"),
    ImportFunction(&net_Network_Terminate, "ovrin::net::Network_Terminate"),
};

// Getters for drivers and skins, which read as null, and for numDrivers and numSkins, which read
// as zero to match.
void* GetNull(GuiApplication*) { return nullptr; }
int GetZero(GuiApplication*) { return 0; }

}  // namespace

void RegisterModule_GuiApplication(Module* module) {
  DeclareEnum("ovrin::gui::GuiErrorCode",
              {{"driverNotSupported", driverNotSupported},
               {"windowCreationFailed", windowCreationFailed},
               {"graphicsLoadingFailed", graphicsLoadingFailed},
               {"modeSwitchFailed", modeSwitchFailed}},
              module, "ovrin::sys::ErrorCode");
  ClassRegistration app = DeclareClass<GuiApplication, Application>(
      &class_GuiApplication, "ovrin::gui::GuiApplication", "ovrin::com::Application", module);
  // Replaces the base class's Main, so starting the application enters the event loop above.
  app.Override("Main", MethodThunk<&GuiApplication::Main>::Call);
  // These three are declared with a null function: they reserve the slots through which Main calls
  // the application's class.
  app.VirtualMethod("Init", "bool Init(void)", nullptr);
  app.VirtualMethod("Cycle", "bool Cycle(bool idle)", nullptr);
  app.VirtualMethod("Terminate", "void Terminate(void)", nullptr);
  // The signature text is what other modules see, and must agree with the C++ parameters; the
  // SystemCursor arrives as the plain int that GetCursor range-checks.
  app.Method("GetCursor", "ovrin::gui::Cursor GetCursor(ovrin::gui::SystemCursor cursor)",
             MethodThunk<&GuiApplication::GetCursor>::Call);
  app.Method("GetKeyState", "bool GetKeyState(ovrin::gui::Key key)",
             MethodThunk<&GuiApplication::GetKeyState>::Call);
  app.Method("Lock", "void Lock(void)", MethodThunk<&GuiApplication::Lock>::Call);
  app.Method("PauseNetworkEvents", "void PauseNetworkEvents()",
             MethodThunk<&GuiApplication::PauseNetworkEvents>::Call);
  app.Method("ProcessFileNotifications", "bool ProcessFileNotifications()",
             MethodThunk<&GuiApplication::ProcessFileNotifications>::Call);
  app.Method("ProcessInput", "bool ProcessInput(bool useProcessAll)",
             MethodThunk<&GuiApplication::ProcessInput>::Call);
  app.Method("ProcessNetworkEvents", "bool ProcessNetworkEvents()",
             MethodThunk<&GuiApplication::ProcessNetworkEvents>::Call);
  app.Method("ResumeNetworkEvents", "void ResumeNetworkEvents()",
             MethodThunk<&GuiApplication::ResumeNetworkEvents>::Call);
  app.Method("SignalEvent", "void SignalEvent(void)",
             MethodThunk<&GuiApplication::SignalEvent>::Call);
  app.Method("SwitchMode",
             "bool SwitchMode(bool fullScreen, char * driverName, "
             "ovrin::gfx::Resolution resolution, ovrin::gfx::PixelFormat colorDepth, "
             "int refreshRate, char * skinName, bool fallBack)",
             MethodThunk<&GuiApplication::SwitchMode>::Call);
  app.Method("Unlock", "void Unlock(void)", MethodThunk<&GuiApplication::Unlock>::Call);
  app.Method("UpdateDisplay", "void UpdateDisplay(void)",
             MethodThunk<&GuiApplication::UpdateDisplay>::Call);
  app.Method("Wait", "void Wait(void)", MethodThunk<&GuiApplication::Wait>::Call);
  app.Method("WaitEvent", "void WaitEvent(void)", MethodThunk<&GuiApplication::WaitEvent>::Call);
  app.Method("WaitNetworkEvent", "void WaitNetworkEvent()",
             MethodThunk<&GuiApplication::WaitNetworkEvent>::Call);
  // Each entry gives name, type, setter, getter and watcher record. A null setter makes the
  // property read-only; timerResolution, with a null getter, can only be written.
  AddProperties(app.cls, {
      {"appName", "char *", MethodThunk<&GuiApplication::SetAppName>::Call,
       MethodThunk<&GuiApplication::GetAppName>::Call, &property_GuiApplication_appName},
      {"semaphore", "ovrin::sys::Semaphore", nullptr,
       MethodThunk<&GuiApplication::GetSemaphore>::Call, nullptr},
      {"alwaysEmptyInput", "bool", MethodThunk<&GuiApplication::SetAlwaysEmptyInput>::Call,
       MethodThunk<&GuiApplication::GetAlwaysEmptyInput>::Call,
       &property_GuiApplication_alwaysEmptyInput},
      {"fullScreen", "bool", MethodThunk<&GuiApplication::SetFullScreen>::Call,
       MethodThunk<&GuiApplication::GetFullScreen>::Call, &property_GuiApplication_fullScreen},
      {"driver", "char *", MethodThunk<&GuiApplication::SetDriver>::Call,
       MethodThunk<&GuiApplication::GetDriver>::Call, &property_GuiApplication_driver},
      {"resolution", "ovrin::gfx::Resolution", MethodThunk<&GuiApplication::SetResolution>::Call,
       MethodThunk<&GuiApplication::GetResolution>::Call, &property_GuiApplication_resolution},
      {"pixelFormat", "ovrin::gfx::PixelFormat",
       MethodThunk<&GuiApplication::SetPixelFormat>::Call,
       MethodThunk<&GuiApplication::GetPixelFormat>::Call, &property_GuiApplication_pixelFormat},
      {"refreshRate", "int", MethodThunk<&GuiApplication::SetRefreshRate>::Call,
       MethodThunk<&GuiApplication::GetRefreshRate>::Call, &property_GuiApplication_refreshRate},
      {"skin", "char *", MethodThunk<&GuiApplication::SetSkin>::Call,
       MethodThunk<&GuiApplication::GetSkin>::Call, &property_GuiApplication_skin},
      {"textMode", "bool", nullptr, MethodThunk<&GuiApplication::GetTextMode>::Call, nullptr},
      {"desktop", "ovrin::gui::Window", nullptr, MethodThunk<&GuiApplication::GetDesktop>::Call,
       nullptr},
      {"drivers", "char **", nullptr, GetNull, nullptr},
      {"skins", "char **", nullptr, GetNull, nullptr},
      {"currentSkin", "subclass(ovrin::gui::Skin)", nullptr,
       MethodThunk<&GuiApplication::GetCurrentSkin>::Call, nullptr},
      {"numDrivers", "int", nullptr, GetZero, nullptr},
      {"numSkins", "int", nullptr, GetZero, nullptr},
      {"timerResolution", "ovrin::sys::Seconds",
       MethodThunk<&GuiApplication::SetTimerResolution>::Call, nullptr,
       &property_GuiApplication_timerResolution},
  });
  DeclareImports(module, guiApplicationImports);
}

void UnregisterModule_GuiApplication(Module* module) {
  ForgetImports(module, guiApplicationImports);
  // Must list every record handed to AddProperties above; a property added there with a record
  // belongs here too.
  ForgetProperties(module,
                   {&property_GuiApplication_appName, &property_GuiApplication_alwaysEmptyInput,
                    &property_GuiApplication_fullScreen, &property_GuiApplication_driver,
                    &property_GuiApplication_resolution, &property_GuiApplication_pixelFormat,
                    &property_GuiApplication_refreshRate, &property_GuiApplication_skin,
                    &property_GuiApplication_timerResolution});
  if (BelongsToProgram(module)) class_GuiApplication = nullptr;
}
