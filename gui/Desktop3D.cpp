// The 3D desktop mode: its state, the pointer-range hook it puts in the
// platform interface, the displays of 3D windows and the display pass.
#include "gui/Desktop3D.h"

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Display.h"
#include "gui/Extent.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/PlatformEntry.h"
#include "gui/Window.h"
#include "gui/WindowLayout.h"
#include "gui/WindowMouse.h"
#include "gui/WindowRedraw.h"
#include "gui/WindowStates.h"

namespace ovrin::gui {

namespace {

using SetMouseRangeBody = void(Window*, const sys::Box*);

// The single state of the mode, shared by the whole file. A default-constructed value means off,
// which is how EndMode resets it; a new field therefore needs a default that suits the mode being
// off.
struct Mode {
  Window* virtualDesktop;  // held; null while the mode is off
  Window* fullScreen;
  Window3DSetup* setup;
  Window3DUpdated* update;
  Window* clipped;
  sys::Box clipBox;
  // Asks the next pass to repaint the whole virtual desktop. Repainted 3D windows set it, as does
  // the program through Desktop3DSetDesktopDirty.
  bool desktopDirty;
  com::Class* hookedInterface;
  SetMouseRangeBody* previousRange;  // the interface's own SetMouseRange
};

Mode mode;

// Tells a 3D root from its descendants: only a direct child of the virtual desktop qualifies, and
// none does while the mode is off.
bool IsTopOf3D(const Window* window) {
  return mode.virtualDesktop && window->parent == mode.virtualDesktop;
}

// A 3D root keeps the real pointer inside the virtual desktop's client area
// and records the range it asked for, which the program applies in the scene.
void SetMouseRangeHook(Window* window, const sys::Box* box) {
  Window* root = window ? window->rootWindow : nullptr;
  // Windows outside the 3D scene, and a null window, keep the platform's ordinary behaviour.
  if (!root || !root->is3D || !mode.virtualDesktop) {
    if (mode.previousRange) mode.previousRange(window, box);
    return;
  }
  if (box) {
    mode.clipped = root;
    mode.clipBox = *box;
    mode.virtualDesktop->SetMouseRangeToClient();
  } else {
    // Only the window is forgotten. `clipBox` keeps the last range, so ask for the clipped window
    // before relying on the box.
    mode.clipped = nullptr;
    if (mode.previousRange) mode.previousRange(nullptr, nullptr);
  }
}

void** RangeSlotOf(com::Class* platform) {
  // `vid` is the method's index in the virtual table, so the result is the address of the entry
  // itself and can be used to replace it.
  return platform && platform->_vTbl ? &platform->_vTbl[interface_SetMouseRange.vid] : nullptr;
}

void HookPointerRange(com::Class* platform) {
  void** slot = RangeSlotOf(platform);
  // Hooking twice would save the hook as its own predecessor, and forwarding a call would then
  // recurse without end.
  if (!slot || *slot == com::FunctionAddress(SetMouseRangeHook)) return;
  // Must be read before the slot is overwritten, or the platform's own body is lost.
  mode.previousRange = interface_SetMouseRange.Entry(platform->_vTbl);
  *slot = com::FunctionAddress(SetMouseRangeHook);
  mode.hookedInterface = platform;
}

void UnhookPointerRange() {
  void** slot = RangeSlotOf(mode.hookedInterface);
  // The entry is restored only while it still holds this hook; a body that someone else installed
  // later stays in place.
  if (slot && *slot == com::FunctionAddress(SetMouseRangeHook))
    *slot = com::FunctionAddress(mode.previousRange);
  mode.hookedInterface = nullptr;
  mode.previousRange = nullptr;
}

// The order matters. Unhooking needs the saved interface and body, so it comes before the reset.
// The reference is dropped last, from a local copy, so anything the release sets off already finds
// the mode off.
void EndMode() {
  UnhookPointerRange();
  Window* desktop = mode.virtualDesktop;
  mode = Mode{};
  com::oInstance_DecRef(desktop);
}

// ---- Displays of 3D windows ----

void AssignRoots3D(Window* window) {
  // Works from the top down, since each child copies the root its parent has just been given. A
  // non-client child is clipped to its parent's whole box, another child to the client area, and
  // the 3D root to nothing.
  if (IsTopOf3D(window)) {
    window->rootWindow = window;
    window->parentClip = nullptr;
  } else if (Window* parent = window->parent) {
    window->rootWindow = parent->rootWindow;
    window->parentClip =
        window->style.Has(WindowBits::nonClient) ? &parent->box : &parent->clientArea;
  }
  for (Window* child = window->FirstChild(); child; child = child->next) AssignRoots3D(child);
}

// A display over the virtual desktop's buffers: the same display system,
// platform window, size and driver data, and no driver display of its own.
gfx::Display* SharedDisplay(const gfx::Display* desktopDisplay) {
  // The caller receives the display with one reference held, which Window3D_ReleaseDisplay gives
  // back.
  auto* display = static_cast<gfx::Display*>(com::oInstance_New(gfx::class_Display));
  if (!display) return nullptr;
  com::oInstance_IncRef(display);
  display->displaySystem = desktopDisplay->displaySystem;
  display->window = desktopDisplay->window;
  display->width = desktopDisplay->width;
  display->height = desktopDisplay->height;
  display->driverData = desktopDisplay->driverData;
  return display;
}

bool SetUpTopDisplay(Window* window) {
  gfx::Display* desktopDisplay = mode.virtualDesktop->display;
  if (!window->display && desktopDisplay) window->display = SharedDisplay(desktopDisplay);
  if (!window->display) return false;
  int x = 0, y = 0, w = 0, h = 0;
  // Only the size is used: the program's callback gets w and h, while the resolved position is
  // dropped.
  ResolveLayoutBox(window, window->stateAnchor, window->stateSizeAnchor, &x, &y, &w, &h);
  // The callback runs with the desktop's display locked, because the new display shares that
  // display's driver data.
  desktopDisplay->Lock(false);
  window->systemHandle = mode.setup ? mode.setup(window, w, h) : nullptr;
  desktopDisplay->Unlock();
  return true;
}

// Parents come before children, so a root has its display by the time its descendants borrow the
// pointer. They take no reference of their own. A failure does not stop the walk: the remaining
// windows are still served, and the answer is false.
bool CreateDisplays3D(Window* window) {
  bool result = true;
  if (IsTopOf3D(window))
    result = SetUpTopDisplay(window);
  else if (window->rootWindow && window->rootWindow != window)
    window->display = window->rootWindow->display;
  if (!window->display) result = false;
  for (Window* child = window->FirstChild(); child; child = child->next)
    if (!CreateDisplays3D(child)) result = false;
  return result;
}

// ---- The display pass ----

bool IsDirtyPlain(const Window* window) { return !window->is3D && window->dirty; }

bool AnyPlainChildDirty(const Window* desktop) {
  for (Window* child = desktop->FirstChild(); child; child = child->next)
    if (IsDirtyPlain(child)) return true;
  return false;
}

// Paints a 3D root's whole box onto its display; the painted boxes go to
// `painted` when given.
void Paint3DRoot(Window* root, Extent* painted) {
  root->display->StartUpdate();
  PaintRoot(root, painted);
  root->display->EndUpdate();
  // Emptied after painting, so that the next pass does not paint the same area again.
  root->dirtyBack.Empty();
  root->dirty = false;
}

// The window shown alone covers the virtual desktop: what made the desktop
// dirty is repainted by the window, and the desktop does not paint over it.
void RenderFullScreenWindow(Window* desktop, Window* window) {
  // If only a plain child is dirty, for example, the full-screen window is marked dirty and
  // repaints, although nothing in it changed.
  if (mode.desktopDirty || desktop->dirty || AnyPlainChildDirty(desktop)) window->dirty = true;
  mode.desktopDirty = false;
  desktop->dirtyBack.Empty();
  desktop->dirty = false;
  // The desktop's flags are already cleared here, so a clean window ends the pass with nothing
  // drawn.
  if (!window->dirty || !window->display) return;
  Paint3DRoot(window, nullptr);
  desktop->display->Update(nullptr);
}

void Render3DWindows(Window* desktop) {
  for (Window* child = desktop->FirstChild(); child; child = child->next) {
    if (!child->is3D || !child->IsVisible() || !child->dirty || !child->display ||
        !child->rootWindow)
      continue;
    Extent painted{};
    Paint3DRoot(child, &painted);
    // The callback sees each repainted box separately, so it can refresh just those parts of its
    // copy. The list is local to this child and is emptied before the next one.
    for (BoxItem* item = painted.First(); item; item = static_cast<BoxItem*>(item->next))
      if (mode.update) mode.update(child, &item->box);
    painted.Empty();
    // The scene shows this window's pixels, so it has to be drawn again in the same pass.
    mode.desktopDirty = true;
  }
}

// 3D windows are painted before the desktop, so the scene is drawn from their new pixels. The
// display stays locked throughout.
void RenderVirtualDesktop(Window* desktop) {
  desktop->display->Lock(true);
  if (mode.fullScreen)
    RenderFullScreenWindow(desktop, mode.fullScreen);
  else
    Render3DWindows(desktop);
  // Here the whole desktop is invalidated before it is displayed. In the other branch only the
  // areas already marked dirty are drawn.
  if (mode.desktopDirty) {
    desktop->Update(nullptr);
    desktop->UpdateDisplay();
    mode.desktopDirty = false;
  } else if (desktop->dirty) {
    desktop->UpdateDisplay();
    mode.desktopDirty = false;
  }
  desktop->display->Unlock();
}

}  // namespace

bool Window3D_SetupDisplay(Window* window) {
  if (!window) return false;
  // Roots must be assigned first, because the second walk finds each descendant's display through
  // its root.
  AssignRoots3D(window);
  return CreateDisplays3D(window);
}

void Window3D_ReleaseDisplay(Window* window) {
  gfx::Display* display = window->display;
  window->display = nullptr;
  if (!display) return;
  // The buffers and the display system belong to the virtual desktop's display.
  display->displaySystem = nullptr;
  // Both pointers are cleared before the reference is dropped, so that destroying this display
  // cannot reach what it shares.
  display->driverData = nullptr;
  com::oInstance_DecRef(display);
}

void Desktop3D_FixSize(int* w, int* h) {
  if (mode.fullScreen && mode.virtualDesktop) {
    *w = mode.virtualDesktop->clientSize.w;
    *h = mode.virtualDesktop->clientSize.h;
  } else {
    *w = 853;
    *h = 480;
  }
}

bool Desktop3DFullScreen(Window* window) {
  Window* changed = window;
  if (window) {
    mode.fullScreen = window;
  } else {
    // With null, the window leaving full screen is the one to lay out again. If there was none,
    // nothing needs doing and the call still succeeds.
    changed = mode.fullScreen;
    if (!changed) return true;
    mode.fullScreen = nullptr;
    changed->dirty = true;
  }
  // `fullScreen` has already changed here, so a layout that asks Desktop3D_FixSize gets the new
  // size: the desktop's client area on entering, 853 x 480 on leaving.
  SetState(changed, maximized, false, 0);
  ReapplyStateLayout(changed);
  changed->Update(nullptr);
  return true;
}

bool Desktop3DUpdateDisplay() {
  Window* virtualDesktop = mode.virtualDesktop;
  if (!virtualDesktop || !virtualDesktop->display || !guiApp || !guiApp->desktop) return false;
  // While a window is full screen, the virtual desktop is the only top-level window drawn.
  // Otherwise the others are rendered too, each under its own mutex so that its flags hold still
  // between the test and the painting.
  for (Window* child = guiApp->desktop->FirstChild(); child; child = child->next) {
    if (child == virtualDesktop) {
      RenderVirtualDesktop(child);
    } else if (!mode.fullScreen) {
      sys::Mutex::Wait(child->mutex);
      if (child->IsVisible() && child->dirty) RenderRoot(guiApp, child);
      sys::Mutex::Release(child->mutex);
    }
  }
  return true;
}

// May be called again while the mode is on: the hook is not installed twice, the same desktop
// gains no second reference, and the callbacks are replaced.
void Desktop3DInitialize(Window* window, Window3DSetup* setup, Window3DUpdated* update) {
  if (guiApp) HookPointerRange(guiApp->interfaceDriver);
  if (window != mode.virtualDesktop) {
    // The new desktop is referenced before the old one is released, so it survives even if the old
    // one was keeping it alive.
    com::oInstance_IncRef(window);
    com::oInstance_DecRef(mode.virtualDesktop);
    mode.virtualDesktop = window;
  }
  mode.setup = setup;
  mode.update = update;
}

void* Desktop3DGetWindowHandle(Window* window) { return window ? window->systemHandle : nullptr; }

void Desktop3DGetClipBox(sys::Box* box) {
  if (box) *box = mode.clipBox;
}

Window* Desktop3DGetClippedWindow() { return mode.clipped; }

void Desktop3DSetDesktopDirty() { mode.desktopDirty = true; }

bool Desktop3DMouseMessage(Window* window, uint method, int x, int y, uint* mods,
                           bool consequential, bool activate) {
  return window && MouseMessage(window, method, x, y, mods, consequential, activate);
}

// The skin decides through the window's frame hook, which it fills in every
// window class while applied.
bool Desktop3DTitleBarClicked(Window* clickedWindow, int x, int y) {
  if (!clickedWindow) return false;
  // The topmost window at the point must be the clicked one itself; a child or a covering window
  // there means its title bar was not hit.
  if (FindWindowAt(clickedWindow, x, y, false, true, nullptr) != clickedWindow) return false;
  // The hook takes window coordinates: with the window at (100, 50), a click at (110, 58) is
  // passed as (10, 8).
  return window_IsMouseMoving(clickedWindow, x - clickedWindow->absPosition.x,
                              y - clickedWindow->absPosition.y, clickedWindow->size.w,
                              clickedWindow->size.h);
}

void Desktop3DWindowGone(Window* window) {
  if (!window || !mode.virtualDesktop) return;
  if (window == mode.virtualDesktop) {
    // Ending the mode also clears the full-screen and clipped windows, so the checks below are not
    // needed.
    EndMode();
    return;
  }
  if (window == mode.fullScreen) mode.fullScreen = nullptr;
  if (window == mode.clipped) mode.clipped = nullptr;
}

}  // namespace ovrin::gui

using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

const FunctionDecl privateFunctions[] = {
    {"ovrin::gui::Window3D_SetupDisplay",
     "bool ovrin::gui::Window3D_SetupDisplay(ovrin::gui::Window window)", Window3D_SetupDisplay},
    {"ovrin::gui::Desktop3D_FixSize", "void ovrin::gui::Desktop3D_FixSize(int * w, int * h)",
     Desktop3D_FixSize},
};

const FunctionDecl publicFunctions[] = {
    {"ovrin::gui::Desktop3DFullScreen",
     "bool ovrin::gui::Desktop3DFullScreen(ovrin::gui::Window window)", Desktop3DFullScreen},
    {"ovrin::gui::Desktop3DUpdateDisplay", "bool ovrin::gui::Desktop3DUpdateDisplay(void)",
     Desktop3DUpdateDisplay},
    {"ovrin::gui::Desktop3DInitialize",
     "void ovrin::gui::Desktop3DInitialize(ovrin::gui::Window window, void *( *)(ovrin::gui::Window "
     "window, int w, int h), void( *)(ovrin::gui::Window window, ovrin::sys::Box box))",
     Desktop3DInitialize},
    {"ovrin::gui::Desktop3DGetWindowHandle",
     "void * ovrin::gui::Desktop3DGetWindowHandle(ovrin::gui::Window window)",
     Desktop3DGetWindowHandle},
    {"ovrin::gui::Desktop3DGetClipBox", "void ovrin::gui::Desktop3DGetClipBox(ovrin::sys::Box box)",
     Desktop3DGetClipBox},
    {"ovrin::gui::Desktop3DGetClippedWindow",
     "ovrin::gui::Window ovrin::gui::Desktop3DGetClippedWindow(void)", Desktop3DGetClippedWindow},
    {"ovrin::gui::Desktop3DSetDesktopDirty", "void ovrin::gui::Desktop3DSetDesktopDirty(void)",
     Desktop3DSetDesktopDirty},
    {"ovrin::gui::Desktop3DMouseMessage",
     "bool ovrin::gui::Desktop3DMouseMessage(ovrin::gui::Window window, uint method, int x, int y, "
     "ovrin::gui::Modifiers * mods, bool consequential, bool activate)",
     Desktop3DMouseMessage},
    {"ovrin::gui::Desktop3DTitleBarClicked",
     "bool ovrin::gui::Desktop3DTitleBarClicked(ovrin::gui::Window clickedWindow, int x, int y)",
     Desktop3DTitleBarClicked},
};

}  // namespace

void RegisterModule_Desktop3D(Module* module) {
  RegisterFunctions(module, privateFunctions, privateAccess);
  RegisterFunctions(module, publicFunctions, publicAccess);
}

// A mode still on is ended here so that the platform's table does not keep pointing at this
// module's hook.
void UnregisterModule_Desktop3D(Module* module) {
  if (BelongsToProgram(module) && mode.virtualDesktop) EndMode();
}
