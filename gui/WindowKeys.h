// Keyboard dispatch: every key event of a root goes down the chain of
// active children, past the system handlers, the menu bar, the default
// control, hot keys and Tab and F6 cycling, to the window's own handlers and
// the scroll keys; cycling moves the focus among a window's children.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "gui/PlatformEntry.h"
#include "gui/forward.h"
#include "sys/unicode.h"

namespace ovrin::gui {

// DispatchKey, the platform's door for keys, is in gui/PlatformEntry.h.
// The hot keys of the window's children (and of its tab-cycling children's).
bool DispatchHotKey(Window* window, uint method, uint key, com::unichar ch);
// Moves the focus from the active child along the cycle list; true when it moved.
bool CycleChildren(Window* window, bool backward, bool clientOnly, bool tabCycleOnly);

// The window menu's Next and Previous: the focus to the next or previous client.
bool MenuWindowNext(Window* window, controls::MenuItem* selection, uint mods);
bool MenuWindowPrevious(Window* window, controls::MenuItem* selection, uint mods);

// CycleChildren and the two window-menu commands, registered on the window class.
void RegisterKeyDispatch(com::Class* window);

}  // namespace ovrin::gui
