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

// Steps of the text-mode character grid.
constexpr int textCellWidth = 8;
constexpr int textCellHeight = 16;

// The value moved down to a multiple of `step` (toward minus infinity).
constexpr int SnapDown(int value, int step) {
  int remainder = value % step;
  return remainder < 0 ? value - remainder - step : value - remainder;
}

}  // namespace ovrin::gui
