// Window states: a window is normal, minimized or maximized; a maximized
// window fills its parent's client area and a restored one goes back to its
// normal place.
#pragma once

#include "com/ovrin.h"
#include "gui/Window.h"
#include "gui/forward.h"

namespace ovrin::gui {

// Changes the window's state; OnStateChange may refuse. A window not yet
// created only stores it. `mods` is a Modifiers word.
void SetState(Window* window, WindowState newState, bool activate, uint mods);

// The anchors of a state: a maximized window is held at offset 0 on all
// four sides; a normal one by its normal anchors.
void SetStateAnchors(Window* window, WindowState state);

// Brings the window's frame buttons in line with its style and state: made
// on the window (or on its parent's menu bar while it is maximized there and
// active), destroyed where unwanted or on another host, then placed by the skin.
void SyncFrameControls(Window* window);
// At teardown: the frame buttons on another host than the window go with it.
void DropForeignFrameButtons(Window* window);

// A row for each document window of the parent, in child order, its
// composed caption shown and the window as its tag: what a window list offers.
void FillWindowList(Window* parent, controls::ListBox* listBox);

// Registers SetState on the window class.
void RegisterStateMethods(com::Class* window);

}  // namespace ovrin::gui
