// Keyboard dispatch: every key event of a root goes down the chain of
// active children, past the system handlers, the menu bar, the default
// control, hot keys and Tab and F6 cycling, to the window's own handlers and
// the scroll keys; cycling moves the focus among a window's children.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "gui/forward.h"
#include "sys/unicode.h"

namespace ovrin::gui {

// `method` is the slot of OnKeyDown, OnKeyUp or OnKeyHit; `key` a Key. True
// when the key was not consumed.
bool DispatchKey(Window* window, uint method, uint key, com::unichar ch);
// The hot keys of the window's children (and of its tab-cycling children's).
bool DispatchHotKey(Window* window, uint method, uint key, com::unichar ch);
// Moves the focus from the active child along the cycle list; true when it moved.
bool CycleChildren(Window* window, bool backward, bool clientOnly, bool tabCycleOnly);

// CycleChildren and the two window-menu commands, registered on the window class.
void RegisterKeyDispatch(com::Class* window);

}  // namespace ovrin::gui
