// Redraw: regions marked dirty with Window::Update and repainted by the root's
// pass (Window::UpdateDisplay), in paint order, inside each window's visible
// region, each region once.
#pragma once

#include "com/forward.h"
#include "gui/PlatformEntry.h"
#include "gui/forward.h"
#include "sys/units.h"

namespace ovrin::gui {

// Repaints and presents one box of a root (root coordinates) at once; the
// pending areas outside it stay pending.
void RepaintRegion(Window* root, const sys::Box* box);
// Paints the root's whole box, its pending regions included, onto its
// display; the boxes painted go to `painted` (root coordinates) when given.
void PaintRoot(Window* root, Extent* painted);
// Marks the four frame strips around the client area dirty.
void InvalidateFrame(Window* window);
// Whether the window and its ancestors are created and not hidden, kept in
// `shown` down the subtree; a change repaints the window.
void PropagateShown(Window* window, bool shown);

// Moves the platform caret to the caret window's caret and repaints the bar
// (old and new places); with `eraseOnly` only repaints it. A caret outside
// the client area hides the platform caret.
void RefreshCaret(Window* window, bool force, bool eraseOnly);
// Scrolls the client area to (x, y): through the scroll bars a window has,
// else clamped to the scroll area, snapped and told through OnHScroll and
// OnVScroll.
void SetScrollPosition(Window* window, int x, int y);
void RegisterRedrawMethods(com::Class* window);
// One action of a scroll bar (a control registered later); false, changing
// nothing, while no scroll bar class is registered.
bool ScrollBarAction(Window* bar, int action, int position, uint key);

// The display methods a pass calls, bound by name once by the Window file.
void RegisterRedraw(com::Module* module);
void UnregisterRedraw(com::Module* module);

// A root's pending region collapses into one bounding box above this many boxes.
constexpr int maxDirtyBack = 10;

}  // namespace ovrin::gui
