// Resolving anchors into a window's box. A helper of the Window file: the
// layout routines are the window's, registered with it.
#include "gui/WindowLayout.h"

#include <algorithm>
#include <cmath>

#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Window.h"

namespace ovrin::gui {

namespace {

constexpr int cascadeSpace = 16;
// Room kept free below arranged windows for the row of minimized ones.
constexpr int minimizedRowHeight = 24;

bool TextMode() { return guiApp && guiApp->textMode; }

int SnapIfText(int value, int step) { return TextMode() ? SnapDown(value, step) : value; }

// 150.5 -> 151, -150.5 -> -151.
int RoundHalfAway(double value) { return static_cast<int>(value < 0 ? value - 0.5 : value + 0.5); }

// The desktop has no parent to be laid out in, and is no parent of itself.
Window* LayoutParent(const Window* window) {
  if (window->parent) return window->parent;
  Window* desktop = guiApp ? guiApp->desktop : nullptr;
  return desktop == window ? nullptr : desktop;
}

// The extents the sides refer to (ref) and those of a window anchored on both
// sides, cascaded or tiled (arranged).
struct Reference {
  int refW, refH, rW, rH;
};

Reference ReferenceOf(const Window* window, const Window* parent) {
  sys::Size client = parent->clientSize;
  Reference r{client.w, client.h, client.w, client.h};
  if (window->style.Has(WindowBits::nonClient)) {
    r = {parent->size.w, parent->size.h, parent->size.w, parent->size.h};
  } else if (!window->style.Has(WindowBits::fixed)) {
    if (parent->scrollArea.w && !window->style.Has(WindowBits::dontScrollHorz))
      r.refW = parent->scrollArea.w;
    if (parent->scrollArea.h && !window->style.Has(WindowBits::dontScrollVert))
      r.refH = parent->scrollArea.h;
  }
  r.refW = std::max(r.refW, window->skinMinSize.x);
  r.rW = std::max(r.rW, window->skinMinSize.x);
  r.refH = std::max(r.refH, window->skinMinSize.y);
  r.rH = std::max(r.rH, window->skinMinSize.y);
  return r;
}

// One axis of an ordinary anchor: the low side's place, or the far edge the
// window's far side is anchored to.
struct Axis {
  int place = 0;
  double farEdge = 0;
  bool hasFarEdge = false;
};

Axis ResolveSides(const AnchorValue& low, const AnchorValue& high, int ref) {
  Axis axis;
  if (low.type == anchorOffset) {
    axis.place = low.distance;
  } else if (low.type == anchorRelative) {
    axis.place = RoundHalfAway(double(low.percent) * ref);
  } else if (high.type == anchorRelative) {
    axis.farEdge = std::trunc((1.0 - high.percent) * ref);
    axis.hasFarEdge = true;
  } else if (high.type == anchorOffset) {
    axis.farEdge = ref - high.distance;
    axis.hasFarEdge = true;
  }
  return axis;
}

// The extent between two set sides, the far one measured in `arranged`.
int SpanBetween(int place, const AnchorValue& high, int ref, int arranged) {
  double farEdge = high.type == anchorOffset ? double(ref - high.distance)
                                             : (1.0 - high.percent) * arranged;
  return std::max(0, static_cast<int>(std::trunc(farEdge + 0.5)) - place);
}

// The place of a side that is none or middle-relative: against the far edge,
// at a fraction of the extent, or centred off the middle.
int PlaceFromMiddle(const MiddleAnchorValue& middle, const Axis& axis, int ref, int size) {
  if (axis.hasFarEdge) return static_cast<int>(std::trunc(axis.farEdge - size));
  if (middle.type == anchorMiddleRelative)
    return static_cast<int>(std::trunc((middle.percent + 0.5) * ref - size / 2));
  return ref / 2 + middle.distance - size / 2;
}

struct Tile {
  int left, top, right, bottom;
};

// Cell `index` of n windows in rows and columns: the last columns take one
// window more when n does not fill the grid.
Tile TileOf(int index, int n, bool vertical, int rW, int rH) {
  n = std::max(n, 1);
  int root = static_cast<int>(std::sqrt(double(n)));
  int rows = vertical ? root : n / root;
  int columns = vertical ? n / root : root;
  int extra = n - columns * rows;
  int plain = (columns - extra) * rows;
  int column, row, rowsHere;
  if (index < plain) {
    column = index / rows;
    row = index % rows;
    rowsHere = rows;
  } else {
    int j = index - plain;
    column = (columns - extra) + j / (rows + 1);
    row = j % (rows + 1);
    rowsHere = rows + 1;
  }
  Tile tile{column * rW / columns, row * rH / rowsHere, (column + 1) * rW / columns,
            (row + 1) * rH / rowsHere};
  if (TextMode())
    tile = {SnapDown(tile.left, textCellWidth), SnapDown(tile.top, textCellHeight),
            SnapDown(tile.right, textCellWidth), SnapDown(tile.bottom, textCellHeight)};
  return tile;
}

sys::Point CascadePlace(int index, int w, int h, int rW, int rH) {
  int steps = std::min((rW - w) / cascadeSpace, (rH - h) / cascadeSpace);
  double sx, sy;
  if (TextMode()) {
    steps = std::max(steps, 1);
    sx = SnapDown((rW - w) / steps, textCellWidth);
    sy = SnapDown((rH - h) / steps, textCellHeight);
    steps++;
  } else {
    steps = std::max(steps, 2);
    sx = double(rW - w) / (steps - 1);
    sy = double(rH - h) / (steps - 1);
  }
  int k = index % steps;
  return {static_cast<int>(std::trunc(sx * k)), static_cast<int>(std::trunc(sy * k))};
}

int VerticalBarWidth(const Window* window) {
  return window->sbv ? window->sbv->size.w : 0;
}

int HorizontalBarHeight(const Window* window) {
  return window->sbh ? window->sbh->size.h : 0;
}

}  // namespace

void ResolveLayoutBox(Window* window, const Anchor& anchor, const SizeAnchor& sizeAnchor, int* outX,
                      int* outY, int* outW, int* outH) {
  Window* parent = LayoutParent(window);
  if (!parent) {
    *outX = anchor.left.distance;
    *outY = anchor.top.distance;
    *outW = sizeAnchor.size.w;
    *outH = sizeAnchor.size.h;
    return;
  }
  Reference r = ReferenceOf(window, parent);
  sys::MinMaxValue decoW = 0, decoH = 0;
  window_GetDecorationsSize(window, &decoW, &decoH);
  bool normalState = window->state == normal;
  bool arranged = normalState && anchor.left.type >= anchorCascade;
  bool bothX = IsSet(anchor.left) && IsSet(anchor.right);
  bool bothY = IsSet(anchor.top) && IsSet(anchor.bottom);
  int minimizedRow = parent->numMinimized ? (TextMode() ? textCellHeight : minimizedRowHeight) : 0;

  int x = 0, y = 0, w, h;
  Axis horizontal, vertical;
  if (!arranged) {
    w = sizeAnchor.size.w + (sizeAnchor.isClientW ? decoW : 0);
    h = sizeAnchor.size.h + (sizeAnchor.isClientH ? decoH : 0);
    horizontal = ResolveSides(anchor.left, anchor.right, r.refW);
    vertical = ResolveSides(anchor.top, anchor.bottom, r.refH);
    x = horizontal.place;
    y = vertical.place;
    if (bothX) w = SpanBetween(x, anchor.right, r.refW, r.rW);
    if (bothY) h = SpanBetween(y, anchor.bottom, r.refH, r.rH);
  } else {
    r.rW += VerticalBarWidth(parent);
    r.rH += HorizontalBarHeight(parent);
    if (anchor.left.type == anchorCascade) {
      w = static_cast<int>(std::trunc(r.rW * 0.8));
      h = static_cast<int>(std::trunc(r.rH * 0.8));
    } else {
      Tile tile = TileOf(window->arrangeIndex, parent->numShownClients - parent->numMinimized,
                         anchor.left.type == anchorVTiled, r.rW, r.rH - minimizedRow);
      x = tile.left;
      y = tile.top;
      w = tile.right - tile.left;
      h = tile.bottom - tile.top;
    }
  }
  w -= decoW;
  h -= decoH;

  if (normalState) {
    w = std::max(w, sizeAnchor.isClientW || bothX ? 1 : 0);
    h = std::max(h, sizeAnchor.isClientH || bothY ? 1 : 0);
    w = std::min(std::max(w, window->minClientSize.w), window->maxClientSize.w);
    h = std::min(std::max(h, window->minClientSize.h), window->maxClientSize.h);
    // Room for a scroll bar that the content will need.
    int barW = 0, barH = 0;
    if ((sizeAnchor.isClientW || !w || bothX) && h < window->requestedScrollArea.h && window->sbv) {
      barW = VerticalBarWidth(window);
      if (w) w -= barW;
    }
    if ((sizeAnchor.isClientH || !h || bothY) && w < window->requestedScrollArea.w && window->sbh) {
      barH = HorizontalBarHeight(window);
      if (h) h -= barH;
    }
    if (!window_OnResizing(window, &w, &h)) {
      w = window->clientSize.w;
      h = window->clientSize.h;
    }
    w = std::max(w + barW, window->skinMinSize.x);
    h = std::max(h + barH, window->skinMinSize.y);
  } else {
    w = std::max(w, 0);
    h = std::max(h, 0);
  }
  w = SnapIfText(w + decoW, textCellWidth);
  h = SnapIfText(h + decoH, textCellHeight);

  if (arranged && anchor.left.type == anchorCascade) {
    sys::Point place = CascadePlace(window->arrangeIndex, w, h, r.rW, r.rH - minimizedRow);
    x = place.x;
    y = place.y;
  } else if (!arranged) {
    if (anchor.left.type == anchorNone || anchor.left.type == anchorMiddleRelative)
      x = PlaceFromMiddle(anchor.horz, horizontal, r.refW, w);
    if (anchor.top.type == anchorNone || anchor.top.type == anchorMiddleRelative)
      y = PlaceFromMiddle(anchor.vert, vertical, r.refH, h);
  }
  if (normalState && !window_OnMoving(window, &x, &y, w, h)) {
    x = window->position.x;
    y = window->position.y;
  }
  *outX = SnapIfText(x, textCellWidth);
  *outY = SnapIfText(y, textCellHeight);
  *outW = w;
  *outH = h;
}

// ---- Applying a box ----

namespace {

Window* Desktop() { return guiApp ? guiApp->desktop : nullptr; }

bool InFullScreen() { return guiApp && guiApp->fullScreenMode; }

com::Class* PlatformInterface() { return guiApp ? guiApp->interfaceDriver : nullptr; }

bool UsesMemoryBackBuffer(const gfx::Display* display) {
  return display && display->displaySystem && display->displaySystem->flags.memBackBuffer;
}

// A client window moves with its parent's scrolling on the axes it does not
// opt out of.
bool ScrollsWithParent(const Window* window, uint dontScroll) {
  return window->parent && !window->style.Has(WindowBits::nonClient) &&
         !window->style.Has(dontScroll);
}

// Left offset + top offset alone: a place that does not depend on the
// parent's size.
bool SimplyPlaced(const Window* window) {
  const Anchor& anchor = window->stateAnchor;
  return anchor.left.type == anchorOffset && anchor.top.type == anchorOffset &&
         anchor.right.type == anchorNone && anchor.bottom.type == anchorNone &&
         window->state == normal;
}

// Repaints, in the parent, the rectangle the window covered before this
// layout; a window never placed there, or with nothing to show, covered none.
void RepaintOldPlace(Window* window) {
  Window* parent = window->parent;
  gfx::Display* display = window->display;
  if (!parent || window->IsRoot() || !display || DisplayFlipsPages(display)) return;
  if (window->placedPosition.x == sys::MININT || window->box.left > window->box.right) return;
  int x = window->placedPosition.x, y = window->placedPosition.y;
  if (window->style.Has(WindowBits::nonClient)) {
    x -= parent->clientStart.x;
    y -= parent->clientStart.y;
  }
  const sys::Box& box = window->box;
  sys::Box covered{box.left + x, box.top + y, box.right + x, box.bottom + y};
  parent->Update(&covered);
}

void PositionOnPlatform(Window* window, bool moved, bool resized) {
  interface_PositionRootWindow.OfClass(PlatformInterface(), window, window->position.x,
                                       window->position.y, window->size.w, window->size.h, moved,
                                       resized);
}

// The root windows below this one may show again where it was.
void RefreshEarlierRoots(Window* window) {
  for (Window* sibling = window->previous; sibling; sibling = sibling->previous)
    if (sibling->rootWindow && sibling->rootWindow->systemHandle)
      interface_UpdateRootWindow.OfClass(PlatformInterface(), sibling->rootWindow);
}

// A root's new box reaches its native window and its display. A display that
// draws straight into the native window is resized after the window; one with
// a back buffer in memory first, so that the window never shows a frame of the
// wrong size. False when the display could not take the new size.
bool PlaceRoot(Window* window, bool moved, bool resized, bool clientResized) {
  bool changed = moved || resized;
  bool platform = PlatformInterface() && window->systemHandle;
  gfx::Display* display = window->display;
  bool backBuffer = UsesMemoryBackBuffer(display);
  if (changed && platform && display && !backBuffer) PositionOnPlatform(window, moved, resized);
  if (changed && platform && !InFullScreen() && window != Desktop()) RefreshEarlierRoots(window);
  bool result = true;
  if (display && (changed || clientResized)) {
    // The display counts a render lock even when its driver refuses it, so
    // whether to unlock follows the count, not the answer.
    int depth = DisplayLockDepth(display);
    if (changed) LockDisplay(display, true);
    bool entered = DisplayLockDepth(display) > depth;
    if (moved) PositionDisplay(display, window->absPosition.x, window->absPosition.y);
    if (resized) {
      result = ResizeDisplay(display, window->size.w, window->size.h);
      window->Update(nullptr);
    } else if (clientResized) {
      window->Update(&window->clientArea);
    }
    if (entered) UnlockDisplay(display);
  }
  if (platform) {
    if (changed && (!display || backBuffer)) PositionOnPlatform(window, moved, resized);
    interface_UpdateRootWindow.OfClass(PlatformInterface(), window);
  }
  return result;
}

void ReapplyDependentChildren(Window* window) {
  for (Window* child = window->FirstChild(); child; child = child->next)
    if (child->created && !SimplyPlaced(child)) ReapplyStateLayout(child);
}

}  // namespace

void RelocateSubtree(Window* window, int x, int y, int w, int h, bool, bool) {
  Window* parent = window->parent;
  window->position = window->placedPosition = {x, y};
  window->size = window->clientSize = {w, h};
  if (ScrollsWithParent(window, WindowBits::dontScrollHorz))
    window->placedPosition.x -= parent->scroll.x;
  if (ScrollsWithParent(window, WindowBits::dontScrollVert))
    window->placedPosition.y -= parent->scroll.y;
  int clientX = 0, clientY = 0;
  sys::MinMaxValue mw = w, mh = h, cw = w, ch = h;
  window_SetWindowArea(window, &clientX, &clientY, &mw, &mh, &cw, &ch);
  window->clientStart = {clientX, clientY};
  window->clientSize = {cw, ch};
  window->scrollArea = {std::max(window->requestedScrollArea.w, window->clientSize.w),
                        std::max(window->requestedScrollArea.h, window->clientSize.h)};
  window->absPosition = window->placedPosition;
  if (PlatformInterface())
    interface_OffsetWindow.OfClass(PlatformInterface(), window, &window->absPosition.x,
                                   &window->absPosition.y);
  if (parent && window != Desktop()) {
    window->absPosition.x += parent->absPosition.x;
    window->absPosition.y += parent->absPosition.y;
    if (!window->style.Has(WindowBits::nonClient)) {
      window->absPosition.x += parent->clientStart.x;
      window->absPosition.y += parent->clientStart.y;
    }
  }
  window->box = {0, 0, w - 1, h - 1};
  window_SetBox(window, &window->box);
  window->clientArea = {0, 0, window->clientSize.w - 1, window->clientSize.h - 1};
  RelocateChildren(window);
}

void RelocateChildren(Window* window) {
  for (Window* child = window->FirstChild(); child; child = child->next)
    if (child->created)
      RelocateSubtree(child, child->position.x, child->position.y, child->size.w, child->size.h,
                      false, true);
}

bool ApplyWindowBox(Window* window, int x, int y, int w, int h, bool force, bool updateChildren,
                    bool refreshBars, bool skipNonClient) {
  if (window->destroyed) return false;
  sys::Size oldClient = window->clientSize;
  bool moved = force || x != window->position.x || y != window->position.y;
  bool resized = force || w != window->size.w || h != window->size.h;
  RepaintOldPlace(window);
  RelocateSubtree(window, x, y, w, h, true, refreshBars);
  bool clientResized =
      force || window->clientSize.w != oldClient.w || window->clientSize.h != oldClient.h;
  if (window->display && !window->IsRoot()) window->Update(nullptr);
  // A handler below that lays the window out again gets its box, but the
  // notifications and the platform follow only the outer call.
  if (window->inLayout) return true;
  window->inLayout = true;
  if (clientResized) {
    if (!skipNonClient) window_UpdateNonClient(window);
    if (updateChildren) ReapplyDependentChildren(window);
    if (window->created) window_OnResize(window, window->clientSize.w, window->clientSize.h);
  }
  if ((clientResized || moved) && window->created)
    window_OnPosition(window, window->position.x, window->position.y, window->clientSize.w,
                      window->clientSize.h);
  bool result = true;
  if (window->IsRoot() && !window->is3D) result = PlaceRoot(window, moved, resized, clientResized);
  window->inLayout = false;
  return result;
}

bool ReapplyStateLayout(Window* window) {
  int x, y, w, h;
  ResolveLayoutBox(window, window->stateAnchor, window->stateSizeAnchor, &x, &y, &w, &h);
  return ApplyWindowBox(window, x, y, w, h, true, true, true, false);
}

void LayOut(Window* window) {
  if (window->state != normal || window == Desktop()) return;
  window->stateAnchor = window->normalAnchor;
  window->stateSizeAnchor = window->normalSizeAnchor;
  ReapplyStateLayout(window);
}

void PlaceDesktop(Window* desktop, int x, int y, int w, int h, bool relayout) {
  desktop->size = desktop->clientSize = {w, h};
  desktop->sizeAnchor.size = desktop->size;
  desktop->clientStart = {x, y};
  desktop->box = {0, 0, w - 1, h - 1};
  desktop->clientArea = {0, 0, w - 1, h - 1};
  desktop->scrollArea = desktop->size;
  RelocateChildren(desktop);
  if (relayout) ReapplyDependentChildren(desktop);
}

}  // namespace ovrin::gui
