// Window states, arrangement and the document commands: a window is normal,
// minimized or maximized; a maximized window fills its parent's client area,
// a minimized one takes the lowest free slot in the row of icons along its
// parent's bottom, and a restored one goes back to its normal place. The
// document windows of a parent are cascaded, tiled and lined up, and the
// parent's menu follows the active document (its merged menu and the
// numbered list of windows in its "Window" menu). The commands that menus
// bind to (the Menu... methods) live here too.
#pragma once

#include "com/ovrin.h"
#include "gui/Window.h"

namespace ovrin::gui {

// Changes the window's state; OnStateChange may refuse. A window not yet
// created only stores it. `mods` is a Modifiers word.
void SetState(Window* window, WindowState newState, bool activate, uint mods);

// The anchors of a state: a maximized window is held at offset 0 on all
// four sides, a minimized one in its slot, a normal one by its normal anchors.
void SetStateAnchors(Window* window, WindowState state);

// Stores the state and places the window for it, without asking anyone.
void ApplyStateLayout(Window* window, WindowState state);

// Brings the parent's menus up to date after its active child or client
// changed: what the clients merged, the numbered window list, the items the
// documents decide, its caption under a menu bar; then OnActivateClient.
void SyncMenus(Window* parent, Window* previousClient);

// The lowest cascade and tile index that none of the parent's shown clients
// other than `except` holds.
int AllocateArrangeIndex(const Window* parent, const Window* except);
// The lowest document number (from 1) that no document child of the parent
// other than `window` holds; the parent counts one more document.
int AllocateDocumentID(Window* parent, const Window* window);

// A row for each document window of the parent, in child order, its
// composed caption shown and the window as its tag: what a window list offers.
void FillWindowList(Window* parent, controls::ListBox* listBox);

// Opens the window's system menu at (x, y) (desktop coordinates); false
// when the pop-up could not be created.
bool ShowSysMenu(Window* window, int x, int y);

// The commands of the window and file menus.
bool MenuWindowRestore(Window* window, controls::MenuItem* selection, uint mods);
bool MenuWindowMinimize(Window* window, controls::MenuItem* selection, uint mods);
bool MenuWindowMaximize(Window* window, controls::MenuItem* selection, uint mods);
bool MenuWindowCascade(Window* window, controls::MenuItem* selection, uint mods);
bool MenuWindowTileHorz(Window* window, controls::MenuItem* selection, uint mods);
bool MenuWindowTileVert(Window* window, controls::MenuItem* selection, uint mods);
bool MenuWindowArrangeIcons(Window* window, controls::MenuItem* selection, uint mods);
bool MenuWindowSelectWindow(Window* window, controls::MenuItem* selection, uint mods);
// The window-list dialog over the window's documents; the one chosen comes
// forward, maximized when the active one is, else restored when minimized.
bool MenuWindowWindows(Window* window, controls::MenuItem* selection, uint mods);
bool MenuWindowCloseAll(Window* window, controls::MenuItem* selection, uint mods);
bool MenuWindowClose(Window* window, controls::MenuItem* selection, uint mods);
bool MenuFileExit(Window* window, controls::MenuItem* selection, uint mods);
bool MenuFileClose(Window* window, controls::MenuItem* selection, uint mods);

// Brings the window's frame buttons in line with its style and state: made
// on the window (or on its parent's menu bar while it is maximized there and
// active), destroyed where unwanted or on another host, then placed by the skin.
void SyncFrameControls(Window* window);
// At teardown: the frame buttons on another host than the window go with it.
void DropForeignFrameButtons(Window* window);

// Registers SetState, ShowSysMenu and the commands on the window class.
void RegisterStateMethods(com::Class* window);

}  // namespace ovrin::gui
