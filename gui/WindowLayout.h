// Window layout: anchors and size anchors resolved into a place and a size
// in the parent's reference area.
#pragma once

#include "gui/Anchor.h"
#include "gui/forward.h"

namespace ovrin::gui {

struct SizeAnchor;

// The box (position in the parent, whole size) that `anchor` and `sizeAnchor`
// give `window` in its parent (or the desktop): sides offset or relative to
// the reference extents, centred, cascaded or tiled; sizes clamped to the
// client limits and the skin's minimum; OnResizing and OnMoving may refuse.
// In text mode every result lies on the 8 x 16 character grid.
void ResolveLayoutBox(Window* window, const Anchor& anchor, const SizeAnchor& sizeAnchor, int* x,
                      int* y, int* w, int* h);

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
// The box of the window's current state's anchors, applied (forced).
bool ReapplyStateLayout(Window* window);
// In the normal state, the normal anchors become the state's and are
// applied; in another state the state code applies them on return to normal.
void LayOut(Window* window);

// Steps of the text-mode character grid.
constexpr int textCellWidth = 8;
constexpr int textCellHeight = 16;

// The value moved down to a multiple of `step` (toward minus infinity).
constexpr int SnapDown(int value, int step) {
  int remainder = value % step;
  return remainder < 0 ? value - remainder - step : value - remainder;
}

}  // namespace ovrin::gui
