// Window layout: anchors resolved into a box, the box applied to a window
// and its subtree (client area, scroll area and bars, desktop positions, a
// root's native window and display), and the layout requests. A helper of the
// Window file: the layout routines are the window's, registered with it.
#include "gui/WindowLayout.h"

#include <algorithm>
#include <cmath>

#include "com/registration.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Skin.h"
#include "gui/Window.h"
#include "gui/WindowRedraw.h"
#include "gui/controls/ScrollBar.h"

namespace ovrin::gui {

namespace {

constexpr int cascadeSpace = 16;
// Room kept free below arranged windows for the row of minimized ones.
constexpr int minimizedRowHeight = 24;

int SnapIfText(int value, int step) { return TextMode() ? SnapDown(value, step) : value; }

// 150.5 -> 151, -150.5 -> -151.
int RoundHalfAway(double value) { return static_cast<int>(value < 0 ? value - 0.5 : value + 0.5); }

// The desktop has no parent to be laid out in, and is no parent of itself.
Window* LayoutParent(const Window* window) {
  if (window->parent) return window->parent;
  Window* desktop = Desktop();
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

// The room the skin gives a window's scroll bar; none without the bar.
int VerticalBarWidth(const Window* window) {
  return window->sbv && CurrentSkin() ? skin_VerticalSBW.OfClass(CurrentSkin()) : 0;
}

int HorizontalBarHeight(const Window* window) {
  return window->sbh && CurrentSkin() ? skin_HorizontalSBH.OfClass(CurrentSkin()) : 0;
}

}  // namespace

sys::Size AnchorReference(const Window* window, const Window* parent) {
  Reference r = ReferenceOf(window, parent);
  return {r.refW, r.refH};
}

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
  if (!parent || window->IsRoot() || !display || display->GetFlags().flipping) return;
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

bool HasScrollBar(const Window* window) { return window->sbh || window->sbv; }

// Neither kept off the parent's scrolling nor placed over its decorations.
bool ScrollsBothWays(const Window* window) {
  return !window->style.Has(WindowBits::dontScrollHorz | WindowBits::dontScrollVert |
                            WindowBits::nonClient);
}

// The far edges the children reach in their parent's scroll area.
struct Edges {
  int right = 0, bottom = 0;
  bool counted = false;
};

// A child placed from the near side, or centred, reaches as far as its box;
// one anchored to the far side or relative to the area follows the area.
int FarEdge(const AnchorValue& low, const AnchorValue& high, int place, int extent, bool* counted) {
  if (high.type != anchorNone) return 0;
  if (low.type == anchorOffset) {
    *counted = true;
    return place + extent;
  }
  if (low.type == anchorNone) {
    *counted = true;
    return std::max(0, place) + extent;
  }
  return 0;
}

void Extend(Edges* edges, const Window* child) {
  const Anchor& anchor = child->stateAnchor;
  edges->right = std::max(edges->right, FarEdge(anchor.left, anchor.right, child->position.x,
                                                child->size.w, &edges->counted));
  edges->bottom = std::max(edges->bottom, FarEdge(anchor.top, anchor.bottom, child->position.y,
                                                  child->size.h, &edges->counted));
}

bool ExtendsScrollArea(const Window* child) {
  return child->modifyVirtualArea && !child->IsHidden() && child->created &&
         ScrollsBothWays(child);
}

// The scroll line steps; on the text grid at least one cell.
IntPair LineSteps(const Window* window) {
  IntPair steps = window->lineStep;
  if (TextMode()) {
    steps.x = std::max(SnapDown(steps.x, textCellWidth), textCellWidth);
    steps.y = std::max(SnapDown(steps.y, textCellHeight), textCellHeight);
  }
  return steps;
}

// Up to a multiple of the step; a non-positive value moves further down by
// its remainder.
int SnapUp(int value, int step) {
  if (step <= 0) return value;
  int remainder = value % step;
  if (!remainder) return value;
  return value > 0 ? value + step - remainder : value + remainder;
}

sys::Size SnappedToSteps(const Window* window, sys::Size area) {
  IntPair steps = LineSteps(window);
  if (window->scrollFlags.value & ScrollFlags::snapX) area.w = SnapUp(area.w, steps.x);
  if (window->scrollFlags.value & ScrollFlags::snapY) area.h = SnapUp(area.h, steps.y);
  return area;
}

// Without an explicit scroll area, a window with a scroll bar scrolls over
// as much as its children reach beyond its client area.
void DeriveScrollArea(Window* window) {
  if (window->scrollAreaSet || !HasScrollBar(window)) return;
  Edges edges;
  for (Window* child = window->FirstChild(); child; child = child->next)
    if (ExtendsScrollArea(child)) Extend(&edges, child);
  if (edges.counted &&
      (edges.right > window->clientSize.w || edges.bottom > window->clientSize.h)) {
    window->requestedScrollArea = SnappedToSteps(window, {edges.right, edges.bottom});
  } else if (window->requestedScrollArea.w || window->requestedScrollArea.h) {
    window->requestedScrollArea = {0, 0};
    SetScrollPosition(window, 0, 0);
  }
}

// A child that grows its parent's scroll area beyond what the parent shows
// and scrolls over lays the parent out again, which relocates the child too:
// true then. Otherwise the parent may shrink back to its remaining children.
bool GrowParentArea(Window* window) {
  Window* parent = window->parent;
  if (!window->created || !window->modifyVirtualArea || !parent || parent->scrollAreaSet ||
      !HasScrollBar(parent) || !ScrollsBothWays(window))
    return false;
  Edges edges;
  edges.right = parent->requestedScrollArea.w;
  edges.bottom = parent->requestedScrollArea.h;
  Extend(&edges, window);
  bool beyond =
      (edges.right > parent->clientSize.w && edges.right > parent->requestedScrollArea.w) ||
      (edges.bottom > parent->clientSize.h && edges.bottom > parent->requestedScrollArea.h);
  if (!beyond) {
    FitScrollAreaToChildren(window);
    return false;
  }
  ApplyCurrentBox(parent, false, false);
  return true;
}

sys::Size ScrollAreaOf(const Window* window) {
  return {std::max(window->requestedScrollArea.w, window->clientSize.w),
          std::max(window->requestedScrollArea.h, window->clientSize.h)};
}

struct ClientPart {
  sys::Point start;
  sys::Size size;
};

// The client area the skin leaves inside the window's size.
ClientPart ClientPartOf(Window* window) {
  int x = 0, y = 0;
  sys::MinMaxValue mw = window->size.w, mh = window->size.h;
  sys::MinMaxValue cw = window->size.w, ch = window->size.h;
  window_SetWindowArea(window, &x, &y, &mw, &mh, &cw, &ch);
  return {{x, y}, {cw, ch}};
}

// What the bars scroll over: nothing while a maximized child covers the area.
sys::Size ScrollTotals(const Window* window) {
  Window* active = window->activeChild;
  if (active && active->state == maximized) return {0, 0};
  return window->requestedScrollArea;
}

// Which bars a window needs for its totals, and the client area they leave.
struct Bars {
  bool horizontal = false, vertical = false;
  int clientW = 0, clientH = 0;
};

// A bar is needed where the whole is larger than what shows of it; the
// vertical bar's room may make the horizontal one needed in turn.
Bars NeededBars(const Window* window, sys::Size totals, int cw, int ch) {
  Bars bars{false, false, cw, ch};
  if (window->scrollFlags.value & ScrollFlags::dontHide) {
    bars.horizontal = window->sbh;
    bars.vertical = window->sbv;
    if (bars.vertical) bars.clientW -= VerticalBarWidth(window);
    if (bars.horizontal) bars.clientH -= HorizontalBarHeight(window);
    return bars;
  }
  bars.horizontal = window->sbh && totals.w > bars.clientW;
  if (bars.horizontal) bars.clientH -= HorizontalBarHeight(window);
  bars.vertical = window->sbv && totals.h > bars.clientH;
  if (bars.vertical) {
    bars.clientW -= VerticalBarWidth(window);
    if (window->sbh && !bars.horizontal && totals.w > bars.clientW) {
      bars.horizontal = true;
      bars.clientH -= HorizontalBarHeight(window);
    }
  }
  return bars;
}

bool Toggles(const Window* bar, bool needed) { return bar && needed != bar->IsVisible(); }

// The scrolling children follow a new scroll position or client area.
void ReplaceScrollingChildren(Window* window) {
  for (Window* child = window->FirstChild(); child; child = child->next) {
    if (!child->created || child->style.Has(WindowBits::nonClient) || child->state == maximized)
      continue;
    if (child->style.Has(WindowBits::dontScrollHorz) && child->style.Has(WindowBits::dontScrollVert))
      continue;
    int x, y, w, h;
    ResolveLayoutBox(child, child->stateAnchor, child->stateSizeAnchor, &x, &y, &w, &h);
    ApplyWindowBox(child, x, y, w, h, false, true, false, false);
  }
}

// The bars sit along the client area's right and bottom edges, as long as it.
void PlaceBars(Window* window) {
  sys::Point start = window->clientStart;
  sys::Size client = window->clientSize;
  if (window->sbh) Move(window->sbh, start.x, start.y + client.h, client.w, 0);
  if (window->sbv) Move(window->sbv, start.x + client.w, start.y, 0, client.h);
}

// The bars' room leaves the client area wherever the totals need a bar.
void KeepBarsRoom(Window* window) {
  if (!CurrentSkin()) return;
  ClientPart client = ClientPartOf(window);
  Bars bars = NeededBars(window, ScrollTotals(window), client.size.w, client.size.h);
  window->clientSize = {bars.clientW, bars.clientH};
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
    int depth = display->lockCount;
    if (changed) display->Lock(true);
    bool entered = display->lockCount > depth;
    if (moved) display->Position(window->absPosition.x, window->absPosition.y);
    if (resized) {
      result = display->Resize(window->size.w, window->size.h);
      window->Update(nullptr);
    } else if (clientResized) {
      window->Update(&window->clientArea);
    }
    if (entered) display->Unlock();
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

// ---- A window's own scroll bars ----

com::Class* scrollBarClass;
com::Property* property_ScrollBar_direction;
com::Property* property_ScrollBar_windowOwned;
com::Property* property_ScrollBar_snap;
com::Property* property_ScrollBar_lineStep;
com::Property* property_ScrollBar_seen;
com::Property* property_ScrollBar_total;

// The scroll bars are controls, registered by a file of their own.
const com::ImportDecl scrollBarImports[] = {
    com::ImportClass(&scrollBarClass, "ovrin::gui::controls::ScrollBar"),
    com::ImportProperty(&property_ScrollBar_direction, "ovrin::gui::controls::ScrollBar",
                        "direction"),
    com::ImportProperty(&property_ScrollBar_windowOwned, "ovrin::gui::controls::ScrollBar",
                        "windowOwned"),
    com::ImportProperty(&property_ScrollBar_snap, "ovrin::gui::controls::ScrollBar", "snap"),
    com::ImportProperty(&property_ScrollBar_lineStep, "ovrin::gui::controls::ScrollBar",
                        "lineStep"),
    com::ImportProperty(&property_ScrollBar_seen, "ovrin::gui::controls::ScrollBar", "seen"),
    com::ImportProperty(&property_ScrollBar_total, "ovrin::gui::controls::ScrollBar", "total"),
};

// A bar shows `seen` of `total`: what the client area shows of the scroll area.
void GiveBarExtent(Window* bar, int seen, int total) {
  if (!bar) return;
  com::SetProperty<int>(property_ScrollBar_seen, bar, seen);
  com::SetProperty<int>(property_ScrollBar_total, bar, total);
}

void GiveBarsExtents(Window* window, sys::Size totals) {
  GiveBarExtent(window->sbh, window->clientSize.w, totals.w);
  GiveBarExtent(window->sbv, window->clientSize.h, totals.h);
}

// The window follows its own bars: its scroll position is the bar's, on the
// text grid in text mode, and the scrolling children move with it.
void OwnBar_NotifyScrolling(Window* window, controls::ScrollBar* bar,
                            controls::ScrollBarAction action, int position, uint key) {
  if (action == controls::ScrollBarAction::setRange) return;
  bool horizontal = bar == window->sbh;
  int& scroll = horizontal ? window->scroll.x : window->scroll.y;
  int before = scroll;
  if (position != scroll)
    (horizontal ? window_OnHScroll : window_OnVScroll)(window, int(action), position, key);
  if (TextMode()) position = SnapDown(position, horizontal ? textCellWidth : textCellHeight);
  scroll = position;
  if (scroll != before) ReplaceScrollingChildren(window);
  RefreshCaret(window, false, false);
}

Window* NewOwnBar(Window* window, controls::ScrollDirection direction, bool snap) {
  auto* bar = static_cast<Window*>(com::oInstance_New(scrollBarClass));
  if (!bar) return nullptr;
  com::oInstance_IncRef(bar);
  bar->SetParent(window);
  com::SetProperty<controls::ScrollDirection>(property_ScrollBar_direction, bar, direction);
  com::SetProperty<bool32>(property_ScrollBar_windowOwned, bar, true);
  bar->SetInactive(true);
  bar->SetNonClient(true);
  com::SetProperty<bool32>(property_ScrollBar_snap, bar, snap);
  controls::ScrollBarBodies bodies;
  bodies.NotifyScrolling = OwnBar_NotifyScrolling;
  com::FillInstance(bar, bodies);
  bool created = bar->Create();
  // Created, the window tree holds the bar; a bar that failed goes.
  com::oInstance_DecRef(bar);
  return created ? bar : nullptr;
}

// Makes the bar the style asks for, or takes away one it no longer asks
// for; true when a bar was made.
bool SyncScrollBar(Window* window, Window** bar, uint styleBit,
                   controls::ScrollDirection direction, uint snapFlag) {
  if (!window->style.Has(styleBit)) {
    if (Window* gone = *bar) {
      *bar = nullptr;
      gone->Destroy(0);
    }
    return false;
  }
  if (*bar) return false;
  *bar = NewOwnBar(window, direction, window->scrollFlags.value & snapFlag);
  return *bar != nullptr;
}

}  // namespace

void RegisterLayout(com::Module* module) { com::DeclareImports(module, scrollBarImports); }

void UnregisterLayout(com::Module* module) { com::ForgetImports(module, scrollBarImports); }

void RelocateSubtree(Window* window, int x, int y, int w, int h, bool updateParentArea,
                     bool refreshBars) {
  Window* parent = window->parent;
  window->position = window->placedPosition = {x, y};
  window->size = window->clientSize = {w, h};
  if (ScrollsWithParent(window, WindowBits::dontScrollHorz))
    window->placedPosition.x -= parent->scroll.x;
  if (ScrollsWithParent(window, WindowBits::dontScrollVert))
    window->placedPosition.y -= parent->scroll.y;
  ClientPart client = ClientPartOf(window);
  window->clientStart = client.start;
  window->clientSize = client.size;
  DeriveScrollArea(window);
  if (updateParentArea && GrowParentArea(window)) return;
  if (refreshBars)
    RefreshScrollBars(window, true, false);
  else
    KeepBarsRoom(window);
  window->scrollArea = ScrollAreaOf(window);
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
  // What lies outside the parent's area that holds the window is not its.
  sys::Point placed = window->placedPosition;
  window->box = {0, 0, w - 1, h - 1};
  window_SetBox(window, &window->box);
  window->box.ClipOffset(window->parentClip, placed.x, placed.y);
  window->clientArea = {0, 0, window->clientSize.w - 1, window->clientSize.h - 1};
  window->clientArea.ClipOffset(window->parentClip, window->clientStart.x + placed.x,
                                window->clientStart.y + placed.y);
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
  if (window->display && !window->IsRoot()) {
    // What was pending of the window lay at its old place, repainted above;
    // left in place it would pass for the new place being pending already.
    window->dirtyArea.Empty();
    window->Update(nullptr);
  }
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

bool ApplyCurrentBox(Window* window, bool force, bool skipNonClient) {
  return ApplyWindowBox(window, window->position.x, window->position.y, window->size.w,
                        window->size.h, force, true, true, skipNonClient);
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

// ---- Scroll areas and scroll bars ----

void RefreshScrollBars(Window* window, bool recompute, bool relayoutOnToggle) {
  if (window->destroyed) return;
  if (!CurrentSkin()) {
    PlaceBars(window);
    return;
  }
  sys::Size totals = ScrollTotals(window);
  bool toggled = false;
  if (recompute) {
    ClientPart client = ClientPartOf(window);
    Bars bars = NeededBars(window, totals, client.size.w, client.size.h);
    if (window->scrollFlags.value & ScrollFlags::dontHide) {
      if (window->sbh) window->sbh->SetDisabled(totals.w <= bars.clientW);
      if (window->sbv) window->sbv->SetDisabled(totals.h <= bars.clientH);
    }
    bool toggleH = Toggles(window->sbh, bars.horizontal);
    bool toggleV = Toggles(window->sbv, bars.vertical);
    toggled = toggleH || toggleV;
    window->clientSize = {bars.clientW, bars.clientH};
    if (toggled && relayoutOnToggle) {
      ApplyWindowBox(window, window->position.x, window->position.y, window->size.w,
                     window->size.h, false, true, false, false);
      if (!window->inLayout) {
        window->inLayout = true;
        window_OnResize(window, window->clientSize.w, window->clientSize.h);
        window->inLayout = false;
      }
    }
    if (toggleH) window->sbh->SetVisible(bars.horizontal);
    if (toggleV) window->sbv->SetVisible(bars.vertical);
    GiveBarsExtents(window, totals);
  }
  window->scrollArea = ScrollAreaOf(window);
  sys::Point before = window->scroll;
  SetScrollPosition(window, window->scroll.x, window->scroll.y);
  bool scrolled = window->scroll.x != before.x || window->scroll.y != before.y;
  PlaceBars(window);
  // Placed, the bars have their own lengths to show the same extents on.
  if (recompute) GiveBarsExtents(window, totals);
  if (scrolled || toggled) ReplaceScrollingChildren(window);
}

void ExtendParentScrollArea(Window* window) {
  if (window->created && !window->IsHidden()) GrowParentArea(window);
}

void FitScrollAreaToChildren(Window* window) {
  Window* parent = window->parent;
  if (!parent || parent->destroyed || !window->style.Has(WindowBits::fixed) ||
      !ScrollsBothWays(window))
    return;
  if (!parent->requestedScrollArea.w || !parent->requestedScrollArea.h || parent->scrollAreaSet)
    return;
  ApplyCurrentBox(parent, false, false);
}

void SetScrollArea(Window* window, int width, int height, bool snapToStep) {
  sys::Size area{width, height};
  if (snapToStep) area = SnappedToSteps(window, area);
  window->requestedScrollArea = area;
  window->scrollAreaSet = area.w > 0 || area.h > 0;
  RefreshScrollBars(window, true, true);
}

void SetScrollLineStep(Window* window, int stepX, int stepY) {
  window->lineStep = {stepX, stepY};
  IntPair steps = LineSteps(window);
  if (window->sbh) com::SetProperty<int>(property_ScrollBar_lineStep, window->sbh, steps.x);
  if (window->sbv) com::SetProperty<int>(property_ScrollBar_lineStep, window->sbv, steps.y);
}

void SyncScrollBars(Window* window) {
  const sys::Point entry = window->scroll;
  bool createdH = SyncScrollBar(window, &window->sbh, WindowBits::hasHorzScroll,
                                controls::ScrollDirection::horizontal, ScrollFlags::snapX);
  bool createdV = SyncScrollBar(window, &window->sbv, WindowBits::hasVertScroll,
                                controls::ScrollDirection::vertical, ScrollFlags::snapY);
  if (!createdH && !createdV) return;
  SetScrollLineStep(window, window->lineStep.x, window->lineStep.y);
  RefreshScrollBars(window, true, false);
  if (window->sbh) ScrollBarAction(window->sbh, int(controls::ScrollBarAction::setPosition), entry.x, 0);
  if (window->sbv) ScrollBarAction(window->sbv, int(controls::ScrollBarAction::setPosition), entry.y, 0);
}

void PassScrollSnap(Window* window) {
  bool snapX = window->scrollFlags.value & ScrollFlags::snapX;
  bool snapY = window->scrollFlags.value & ScrollFlags::snapY;
  if (window->sbh) com::SetProperty<bool32>(property_ScrollBar_snap, window->sbh, snapX);
  if (window->sbv) com::SetProperty<bool32>(property_ScrollBar_snap, window->sbv, snapY);
}

// ---- Requests ----

void Move(Window* window, int x, int y, int w, int h) {
  window->normalAnchor = {};
  window->normalAnchor.left = {anchorOffset, {x}};
  window->normalAnchor.top = {anchorOffset, {y}};
  window->normalSizeAnchor = {{w, h}, false, false};
  if (!window->destroyed) LayOut(window);
}

void ApplyInitialSize(Window* window, sys::Size size) {
  window->sizeAnchor.size = size;
  window->normalSizeAnchor = window->sizeAnchor;
  LayOut(window);
}

namespace {

// A side pair losing one of its two sides keeps the extent it spanned as the
// requested one, in whole-window units.
bool DropsASide(const AnchorValue& low, const AnchorValue& high, const AnchorValue& newLow,
                const AnchorValue& newHigh) {
  return IsSet(low) && IsSet(high) && !(IsSet(newLow) && IsSet(newHigh));
}

// A side anchored to the far edge wins over a near side that only centres.
void DropCentring(AnchorValue* low, const AnchorValue& high) {
  if (IsSet(high) && (low->type == anchorNone || low->type == anchorMiddleRelative))
    *low = {anchorNone, {0}};
}

}  // namespace

void ApplyAnchor(Window* window, const Anchor& value) {
  // Judged on the anchor as it will stand: a centring side that gives way to
  // the far one is dropped as surely as a side left out.
  Anchor next = value;
  DropCentring(&next.left, next.right);
  DropCentring(&next.top, next.bottom);
  Anchor& current = window->anchor;
  for (SizeAnchor* requested : {&window->sizeAnchor, &window->normalSizeAnchor}) {
    if (DropsASide(current.left, current.right, next.left, next.right)) {
      requested->size.w = window->size.w;
      requested->isClientW = false;
    }
    if (DropsASide(current.top, current.bottom, next.top, next.bottom)) {
      requested->size.h = window->size.h;
      requested->isClientH = false;
    }
  }
  current = window->normalAnchor = next;
  LayOut(window);
}

void RegisterLayoutMethods(com::Class* window) {
  com::ClassRegistration registration{window};
  registration.Method("Move", "void Move(int x, int y, int w, int h)", Move);
  registration.Method("SetScrollArea", "void SetScrollArea(int width, int height, bool snapToStep)",
                      SetScrollArea);
  registration.Method("SetScrollLineStep", "void SetScrollLineStep(int stepX, int stepY)",
                      SetScrollLineStep);
}

}  // namespace ovrin::gui
