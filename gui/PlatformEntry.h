// The window core's doors for a platform interface: what a platform calls
// when the system hands it pointer or key input, asks for a box of a root
// window to be painted again or changes a root window's state. A platform
// interface includes this header rather than the core's own helpers and calls
// these directly; the core's files see them through their helpers' headers.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "gui/forward.h"
#include "sys/forward.h"
#include "sys/unicode.h"

namespace ovrin::gui {

// ---- Pointer ----

// Routes one mouse event of a root (registered as Window's MouseMessage):
// `method` is the slot of the event method (OnMouseMove, OnLeftButtonDown...),
// (x, y) desktop coordinates, `mods` the Modifiers, which the routing adds
// isActivate and isSideEffect to (null for none). A `consequential` move is a
// side effect of something else, not of the pointer moving; `activate` lets a
// press activate the window it reaches. False when the event was consumed.
bool MouseMessage(Window* root, uint method, int x, int y, uint* mods, bool consequential,
                  bool activate);

// ---- Keys ----

// `method` is the slot of OnKeyDown, OnKeyUp or OnKeyHit; `key` a Key. True
// when the key was not consumed.
bool DispatchKey(Window* window, uint method, uint key, com::unichar ch);

// ---- Repaint ----

// A platform's request to redraw a box of a root window.
// Lock: takes the display's lock.
void HandleSystemRepaint(Window* root, const sys::Box* box);

// ---- System state ----

// The platform reports that a root window was activated or deactivated;
// `other` is the root on the other side, when the platform knows it.
bool HandleSystemStateChange(Window* window, bool active, bool activateRoot, Window* exceptRoot,
                             Window* other);

// ---- Modal windows ----

// The window that blocks input to `window` (a modal dialog it waits for), or null.
Window* FindModalBlocker(Window* window);

}  // namespace ovrin::gui
