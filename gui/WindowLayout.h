// Window layout: anchors and size anchors resolved into a place and a size
// in the parent's reference area (the desktop's for a top-level window), and
// applied to the window with everything that follows from its new box.
#pragma once

#include "com/forward.h"
#include "gui/Anchor.h"
#include "gui/forward.h"
#include "sys/units.h"

namespace ovrin::gui {

// The box (position in the parent, whole size) that `anchor` and `sizeAnchor`
// give `window` in its parent (or the desktop): sides offset or relative to
// the reference extents, centred, cascaded or tiled; sizes clamped to the
// client limits and the skin's minimum; OnResizing and OnMoving may refuse.
// In text mode every result lies on the 8 x 16 character grid.
void ResolveLayoutBox(Window* window, const Anchor& anchor, const SizeAnchor& sizeAnchor, int* x,
                      int* y, int* w, int* h);

// The extents the window's anchor sides refer to in `parent`: its client
// area, its whole size for a non-client window, its scroll area on the axes
// the window scrolls with; never under the skin's minimum.
sys::Size AnchorReference(const Window* window, const Window* parent);

// Puts the window at (x, y) with the whole size (w, h): its client area from
// the skin, its scroll area, desktop position and clip box; its created
// children keep their own boxes and move with it.
void RelocateSubtree(Window* window, int x, int y, int w, int h, bool updateParentArea,
                     bool refreshBars);
// Every created child relocated on its own position and size.
void RelocateChildren(Window* window);
// Applies a new box and everything that follows from it: the old place
// repainted, the children whose place depends on the client size resolved
// again, OnResize and OnPosition, a root's native window and display. With
// `force` the box counts as moved and resized. False for a destroyed window
// or a root whose display could not take the size; true otherwise.
bool ApplyWindowBox(Window* window, int x, int y, int w, int h, bool force, bool updateChildren,
                    bool refreshBars, bool skipNonClient);
// The window's current position and size applied again, children and scroll
// bars refreshed, without the skin's non-client update.
bool ApplyCurrentBox(Window* window, bool force, bool skipNonClient);
// The box of the window's current state's anchors, applied (forced).
bool ReapplyStateLayout(Window* window);
// In the normal state, the normal anchors become the state's and are
// applied; in another state the state code applies them on return to normal.
void LayOut(Window* window);

// The `anchor` setter's work: a side pair that loses one of its sides keeps
// the extent it spanned as the requested one; a far side wins over a near
// side that only centres; the normal anchor follows and the window is laid
// out.
void ApplyAnchor(Window* window, const Anchor& value);
// Places the window at (x, y) with the whole size (w, h) in its normal state;
// `anchor` and `sizeAnchor` keep what was asked.
void Move(Window* window, int x, int y, int w, int h);
// A new requested size in the units already asked for, laid out (controls
// call it when their content changed).
void ApplyInitialSize(Window* window, sys::Size size);

// Toggles the window's scroll bars as its totals need them (with
// `recompute`), keeps the scroll position in range and places the bars;
// the scrolling children follow a new position or client area.
void RefreshScrollBars(Window* window, bool recompute, bool relayoutOnToggle);
// A window shown at the end of its creation was hidden while it was laid out:
// its parent's scroll area takes it in now.
void ExtendParentScrollArea(Window* window);
// A framed child's parent lays itself out again, deriving its scroll area
// from the children that remain in it.
void FitScrollAreaToChildren(Window* window);
// An explicit scroll area (none when both sides are 0, so the children
// decide again), snapped up to the line steps on request.
void SetScrollArea(Window* window, int width, int height, bool snapToStep);
// The line steps, passed on to the scroll bars (on the text grid in text mode).
void SetScrollLineStep(Window* window, int stepX, int stepY);
// The frame controls' scroll-bar step (SyncFrameControls): the scroll bars
// the window's style asks for, made as window-owned bars
// (snapping as the window's flags say, their news bound to the window's
// scrolling) or taken away; made bars get the line steps, their extents and
// the scroll position the window had.
void SyncScrollBars(Window* window);
// The window's snapping flags, passed on to its scroll bars.
void PassScrollSnap(Window* window);
// Move, SetScrollArea and SetScrollLineStep as the window's methods.
void RegisterLayoutMethods(com::Class* window);
// What the layout reaches of the scroll bars, found once they are registered.
void RegisterLayout(com::Module* module);
void UnregisterLayout(com::Module* module);

// Steps of the text-mode character grid.
constexpr int textCellWidth = 8;
constexpr int textCellHeight = 16;

// The value moved down to a multiple of `step` (toward minus infinity).
constexpr int SnapDown(int value, int step) {
  int remainder = value % step;
  return remainder < 0 ? value - remainder - step : value - remainder;
}

}  // namespace ovrin::gui
