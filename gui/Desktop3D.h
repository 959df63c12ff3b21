// The 3D desktop mode: one ordinary top-level window, the virtual desktop,
// draws a 3D scene, and the `is3D` windows whose parent it is each render
// into a display of their own whose pixels the program's callbacks take over
// (as textures, say). While the mode is on, the application's display pass
// is Desktop3DUpdateDisplay's. The mode ends when its virtual desktop goes.
#pragma once

#include "com/forward.h"
#include "gui/forward.h"
#include "sys/units.h"

namespace ovrin::gui {

// The program's callbacks: the native handle for a 3D window's display of
// (w, h), and each box of a 3D window that a pass repainted.
using Window3DSetup = void*(Window* window, int w, int h);
using Window3DUpdated = void(Window* window, sys::Box* box);

// Roots and displays of a 3D window's subtree: the window is its own root
// on a display sharing the virtual desktop's; false when any window of the
// subtree got none.
bool Window3D_SetupDisplay(Window* window);
// A 3D window's display goes without taking the virtual desktop's buffers
// with it.
void Window3D_ReleaseDisplay(Window* window);
// The size of a 3D window: the virtual desktop's client area while a window
// is full screen, 853 x 480 otherwise.
void Desktop3D_FixSize(int* w, int* h);
// The window becomes the one shown alone over the virtual desktop (null:
// none is); true.
bool Desktop3DFullScreen(Window* window);
// The application's display pass while the mode is on; false when it is off
// or the virtual desktop has no display, and the caller renders as usual.
bool Desktop3DUpdateDisplay();
// Switches the mode on.
void Desktop3DInitialize(Window* window, Window3DSetup* setup, Window3DUpdated* update);
void* Desktop3DGetWindowHandle(Window* window);
void Desktop3DGetClipBox(sys::Box* box);
Window* Desktop3DGetClippedWindow();
void Desktop3DSetDesktopDirty();
// Pointer events the program mapped from the scene onto a window.
bool Desktop3DMouseMessage(Window* window, uint method, int x, int y, uint* mods,
                           bool consequential, bool activate);
// True when (x, y), desktop coordinates, is on the clicked window's own
// title bar.
bool Desktop3DTitleBarClicked(Window* clickedWindow, int x, int y);
// A window being torn down: the virtual desktop ends the mode, a full-screen
// or clipped window stops being one.
void Desktop3DWindowGone(Window* window);

}  // namespace ovrin::gui
