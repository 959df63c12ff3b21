// Mouse input routing. A helper of the Window file.
//
// Sections, each under a "// ---- Name ----" banner:
//   Pointer and window tests
//   Dragging: moving, resizing and middle-button scrolling by the pointer
//   Hover and delivery
//   Presses
//   Routing: MouseMessage and the moves it holds back
//   Hit testing and modal blockers
//   Moving and sizing: the frame hooks, ending a drag, the keyboard commands
//   Synthesised moves
//   Pointer shape
//   Capture, range and position
//   Registration
#include "gui/WindowMouse.h"

#include <algorithm>

#include "com/registration.h"
#include "gui/Cursor.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Key.h"
#include "gui/Window.h"
#include "gui/WindowActivation.h"
#include "gui/WindowKeys.h"
#include "gui/WindowLayout.h"
#include "gui/WindowRedraw.h"
#include "gui/WindowStates.h"

namespace ovrin::gui {

namespace {

// ---- Pointer and window tests ----

// The pointer on the desktop, as the platform reports it.
sys::Point PlatformPointer() {
  sys::Point at{0, 0};
  if (com::Class* platform = PlatformInterface()) interface_GetMousePosition.OfClass(platform, &at.x, &at.y);
  return at;
}

// Middle-button scrolling scrolls a window along the axes it has a scroll bar for.
bool ScrollsHorizontally(const Window* window) { return window->sbh; }

bool ScrollsVertically(const Window* window) { return window->sbv; }

int Clamp16(int value) { return std::min(32767, std::max(-32768, value)); }

bool IsPress(int method) {
  return method == window_OnLeftButtonDown.vid || method == window_OnRightButtonDown.vid ||
         method == window_OnMiddleButtonDown.vid || method == window_OnLeftDoubleClick.vid;
}

bool InBox(int x, int y, const sys::Box& box) {
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

// The window that a press activates: below the desktop, the first that
// takes the focus (inactive windows never do).
bool IsActiveChain(Window* window) {
  for (Window* w = window; w && w->parent && w->parent != Desktop(); w = w->parent)
    if (!w->style.Has(WindowBits::inactive) && !w->active) return false;
  return true;
}

// The window an Alt-drag moves: the right button's own, else the first from
// the window up that has a frame or may be moved and is not maximized.
Window* AltDragTarget(Window* window, int method) {
  if (method == window_OnRightButtonDown.vid) return window;
  for (Window* w = window; w && w != Desktop(); w = w->parent)
    if ((w->style.Has(WindowBits::fixed) || w->moveable) && w->state != maximized) return w;
  return nullptr;
}

// ---- Dragging ----

// The moving window's parent holds the pointer inside its client area (its
// whole area for a non-client window); a window without a parent frees it.
void ConfineToParent(Window* moving) {
  Window* parent = moving->parent;
  if (!parent)
    FreeMouseRange();
  else if (moving->style.Has(WindowBits::nonClient))
    parent->SetMouseRangeToWindow();
  else
    parent->SetMouseRangeToClient();
}

void StartDrag(Window* target, int x, int y, bool resize, const bool32 edges[4]) {
  DragState& drag = guiApp->dragState;
  drag.resizing = resize;
  drag.resizeLeft = resize && edges[0];
  drag.resizeTop = resize && edges[1];
  drag.resizeRight = resize && edges[2];
  drag.resizeBottom = resize && edges[3];
  drag.startSize = target->size;
  target->Capture();
  drag.startPointer = drag.lastPointer = {x, y};
  guiApp->windowMoving = target;
  drag.startPosition = target->position;
  if (target->IsRoot() && PlatformInterface()) interface_StartMoving.OfClass(PlatformInterface(), target, 0, 0, false);
}

// Starts moving or resizing on a left press over the frame (or in an
// Alt-drag); true when a drag began.
bool StartFrameDrag(Window* target, int x, int y, bool altDrag) {
  int wx = x - target->absPosition.x, wy = y - target->absPosition.y;
  int w = target->size.w, h = target->size.h;
  bool32 edges[4] = {false, false, false, false};
  bool movingAlready = guiApp->windowMoving && !guiApp->dragState.resizing;
  bool moving = altDrag || movingAlready ||
                (target->state != maximized && window_IsMouseMoving(target, wx, wy, w, h));
  bool resizing = !moving && window_IsMouseResizing(target, wx, wy, w, h, &edges[0], &edges[1],
                                                     &edges[2], &edges[3]);
  if (!moving && !resizing) return false;
  StartDrag(target, x, y, resizing, edges);
  return true;
}

bool dragging = false;

// The dragged box becomes the window's state anchors (and the normal ones
// of a framed window in the normal state) and is laid out. A window in its
// parent's client area that is not framed moves with the parent's scrolling.
void PlaceDragged(Window* window, int nx, int ny, int w, int h) {
  Window* parent = window->parent;
  bool framed = window->style.Has(WindowBits::fixed);
  if (parent && !framed && !window->style.Has(WindowBits::nonClient)) {
    if (!window->style.Has(WindowBits::dontScrollHorz)) nx += parent->scroll.x;
    if (!window->style.Has(WindowBits::dontScrollVert)) ny += parent->scroll.y;
  }
  Anchor anchor{};
  anchor.left = {anchorOffset, {nx}};
  anchor.top = {anchorOffset, {ny}};
  const SizeAnchor size{{w, h}, false, false};
  if (framed && window->state == normal) {
    window->normalAnchor = anchor;
    window->normalSizeAnchor = size;
  }
  window->stateAnchor = anchor;
  window->stateSizeAnchor = size;
  ApplyWindowBox(window, nx, ny, w, h, false, true, true, false);
}

// A middle press on a window that scrolls starts scrolling it by the pointer.
void StartMiddleDrag(Window* target, int x, int y) {
  target->Capture();
  DragState& drag = guiApp->dragState;
  drag.scrollingWindow = target;
  drag.scrollPointerStart = {x, y};
  drag.scrollStart = target->scroll;
}

void EndMiddleDrag() {
  Window* scrolled = guiApp->dragState.scrollingWindow;
  guiApp->dragState.scrollingWindow = nullptr;
  scrolled->ReleaseCapture();
}

// A middle-button drag scrolls by the pointer's way from where it began.
void FollowMiddleDrag(int x, int y) {
  const DragState& drag = guiApp->dragState;
  Window* window = drag.scrollingWindow;
  int sx = ScrollsHorizontally(window) ? drag.scrollStart.x + drag.scrollPointerStart.x - x : 0;
  int sy = ScrollsVertically(window) ? drag.scrollStart.y + drag.scrollPointerStart.y - y : 0;
  SetScrollPosition(window, sx, sy);
}

// Moves or resizes the window by the pointer's way from where the drag began.
void FollowMoveResize(Window* window, int x, int y) {
  DragState& drag = guiApp->dragState;
  Window* parent = window->parent ? window->parent : Desktop();
  sys::Size parentClient = parent ? parent->clientSize : sys::Size{0, 0};
  int dx = x - drag.startPointer.x, dy = y - drag.startPointer.y;
  int w = window->size.w, h = window->size.h;
  int nx = window->position.x, ny = window->position.y;
  sys::MinMaxValue decoW = 0, decoH = 0;
  window_GetDecorationsSize(window, &decoW, &decoH);
  sys::Point start = drag.startPosition;
  sys::Size startSize = drag.startSize;
  sys::Point skinMin = {window->skinMinSize.x, window->skinMinSize.y};
  if (drag.resizing) {
    if (drag.resizeLeft) {
      dx = std::min(start.x + startSize.w - std::max(skinMin.x, startSize.w - dx),
                    parentClient.w - 1) - start.x;
      w = startSize.w - dx;
    }
    if (drag.resizeTop) {
      dy = std::max(std::min(start.y + startSize.h - std::max(skinMin.y, startSize.h - dy),
                             parentClient.h - 1) - start.y,
                    -start.y);
      h = startSize.h - dy;
    }
    if (drag.resizeRight) w = std::max(startSize.w + dx, 1 - nx);
    if (drag.resizeBottom) h = startSize.h + dy;
    int cw = std::max(w - decoW, 1), ch = std::max(h - decoH, 1);
    cw = std::min(std::max(cw, window->minClientSize.w), window->maxClientSize.w);
    ch = std::min(std::max(ch, window->minClientSize.h), window->maxClientSize.h);
    if (!window_OnResizing(window, &cw, &ch)) {
      cw = window->clientSize.w;
      ch = window->clientSize.h;
    }
    w = std::max(cw, skinMin.x) + decoW;
    h = std::max(ch, skinMin.y) + decoH;
    if (guiApp->textMode) {
      w = SnapDown(w, textCellWidth);
      h = SnapDown(h, textCellHeight);
    }
    if (drag.resizeLeft) dx = std::min(start.x + startSize.w - w, parentClient.w - 1) - start.x;
    if (drag.resizeTop)
      dy = std::max(std::min(start.y + startSize.h - h, parentClient.h - 1) - start.y, -start.y);
  }
  if (!drag.resizing || drag.resizeLeft) nx = start.x + dx;
  if (!drag.resizing || drag.resizeTop) ny = start.y + dy;
  if (!drag.resizing && parent) {
    int limitW = parent->requestedScrollArea.w ? parent->requestedScrollArea.w : parent->clientSize.w;
    int limitH = parent->requestedScrollArea.h ? parent->requestedScrollArea.h : parent->clientSize.h;
    nx = std::max(std::min(nx, limitW - 1), 1 - w);
    ny = std::max(std::min(ny, limitH - 1), 1 - h);
  }
  bool placesOrigin = !drag.resizing || drag.resizeLeft || drag.resizeTop;
  if (placesOrigin && !window_OnMoving(window, &nx, &ny, w, h)) {
    nx = window->position.x;
    ny = window->position.y;
  }
  if (guiApp->textMode) {
    nx = SnapDown(nx, textCellWidth);
    ny = SnapDown(ny, textCellHeight);
  }
  PlaceDragged(window, nx, ny, w, h);
  drag.lastPointer = {x, y};
}

// Follows the pointer with the window being scrolled, moved or resized.
void DragMoveResize(int x, int y, bool consequential) {
  if (dragging || !guiApp) return;
  dragging = true;
  const DragState& drag = guiApp->dragState;
  if (drag.scrollingWindow && !consequential) FollowMiddleDrag(x, y);
  Window* window = guiApp->windowMoving;
  if (window && (x != drag.lastPointer.x || y != drag.lastPointer.y)) FollowMoveResize(window, x, y);
  dragging = false;
}

// ---- Hover and delivery ----

void Hover(Window* w2, int x, int y, uint mods, bool* result) {
  Window* over = guiApp->pointerOver;
  if (over && over != w2) {
    over->mouseInside = false;
    guiApp->pointerOver = nullptr;
    if (!window_OnMouseLeave(over, mods)) *result = false;
  }
  if (*result && w2 && over != w2 &&
      InBox(x - w2->absPosition.x, y - w2->absPosition.y, w2->box)) {
    w2->mouseInside = true;
    int cx = Clamp16(x - w2->absPosition.x - w2->clientStart.x);
    int cy = Clamp16(y - w2->absPosition.y - w2->clientStart.y);
    if (!window_OnMouseOver(w2, cx, cy, mods)) *result = false;
  }
  // Someone besides this pass must still hold it for it to stay remembered.
  guiApp->pointerOver = w2 && w2->_refCount > 1 ? w2 : nullptr;
}

using MouseSlot = com::NumberedSlot<bool(Window*, int, int, uint)>;

// The target's event method in slot `method`, in client coordinates; an
// event without a handler goes on.
bool Deliver(Window* target, int method, int x, int y, uint mods) {
  Held held(target);
  return MouseSlot{method}.CallOr(true, target,
                                  Clamp16(x - target->absPosition.x - target->clientStart.x),
                                  Clamp16(y - target->absPosition.y - target->clientStart.y), mods);
}

// ---- Presses ----

bool OnCaption(Window* window, int x, int y) {
  return window_IsMouseMoving(window, x - window->absPosition.x, y - window->absPosition.y,
                              window->size.w, window->size.h);
}

// What a press does to the window it reaches when nothing blocks it: a left
// press on the frame starts a move or resize, a middle press a scroll, a
// double click on the caption maximizes or restores. False when it consumed
// the press.
bool PressOnTarget(Window* target, int vid, int x, int y, bool altDrag, uint mods) {
  if (vid == window_OnLeftButtonDown.vid) {
    StartFrameDrag(target, x, y, altDrag);
  } else if (vid == window_OnRightButtonDown.vid) {
    if (target->style.Has(WindowBits::fixed) && (altDrag || OnCaption(target, x, y))) {
      ShowSysMenu(target, x, y);
      return false;
    }
  } else if (vid == window_OnMiddleButtonDown.vid) {
    if (ScrollsHorizontally(target) || ScrollsVertically(target)) StartMiddleDrag(target, x, y);
  } else if (vid == window_OnLeftDoubleClick.vid) {
    if (target->style.Has(WindowBits::hasMaximize) && OnCaption(target, x, y)) {
      SetState(target, target->state == maximized ? normal : maximized, false, mods);
      return false;
    }
  }
  return true;
}

// ---- Routing ----

// One event through the passes of MouseMessage.
bool RoutePasses(Window* root, int vid, int x, int y, uint* mods, bool consequential,
                 bool activate) {
  bool result = true;
  Window* skip = nullptr;
  bool wasMoving = guiApp->windowMoving != nullptr;
  bool wasScrolling = guiApp->dragState.scrollingWindow != nullptr;
  while (result && skip != root) {
    Window* w1 = FindWindowAt(root, x, y, false, true, skip);
    Window* w2 = FindWindowAt(root, x, y, false, false, skip);
    skip = w1;
    if (!w1) skip = root;
    Held holdW1(w1), holdW2(w2);
    Window* target = w1 && !w1->disabled ? w1 : nullptr;
    if (consequential) *mods |= Modifiers::isSideEffect;
    DragMoveResize(x, y, consequential);
    if (guiApp->captured && guiApp->captured->rootWindow == root) target = guiApp->captured;
    bool altDrag = false;
    uint keyMods = *mods & (Modifiers::alt | Modifiers::ctrl | Modifiers::shift);
    if (w2 && activate && IsPress(vid) && keyMods == Modifiers::alt) {
      if (Window* mover = AltDragTarget(w2, vid)) {
        target = mover;
        altDrag = true;
        // The menu bar learns that Alt was not pressed on its own.
        DispatchKey(root, window_OnKeyDown.vid, 0, 0);
      }
    }
    Held holdTarget(target);
    if (target && activate && IsPress(vid)) {
      Window* blocker = FindModalBlocker(target);
      if (!altDrag) {
        Window* w = blocker ? blocker : target;
        if (!IsActiveChain(w) || (guiApp->interimWindow && !IsInSubtree(target, guiApp->interimWindow))) {
          if (!ActivateWindow(w, true, true, false, true, nullptr, nullptr) || w->destroyed)
            return false;
          *mods |= Modifiers::isActivate;
        }
      }
      if (!blocker && (!guiApp->captured || altDrag))
        result = PressOnTarget(target, vid, x, y, altDrag, *mods);
      else
        target = nullptr;
      if (guiApp->windowMoving) {
        ConfineToParent(guiApp->windowMoving);
        InvalidateFrame(guiApp->windowMoving);
      }
    } else if (vid == window_OnLeftButtonUp.vid && guiApp->windowMoving) {
      EndMoveSize(guiApp->windowMoving);
    } else if (vid == window_OnMiddleButtonUp.vid && guiApp->dragState.scrollingWindow) {
      EndMiddleDrag();
    }
    if (target && (!result || target->destroyed || FindModalBlocker(target))) target = nullptr;
    if (w2 && FindModalBlocker(w2)) w2 = nullptr;
    if (w2 || guiApp->captured) Hover(w2, x, y, *mods, &result);
    RefreshPointerShape(root);
    if (target && !guiApp->windowMoving && !wasMoving && !wasScrolling && result)
      result = Deliver(target, vid, x, y, *mods);
    if (!(result && w1 && w1->style.Has(WindowBits::clickThrough))) break;
  }
  return result;
}

// Mouse moves synthesised while an event is routed wait for its end, so that
// no handler hears a move in the middle of its own event (a handler that
// releases the capture on a button's release would otherwise still be
// dragging when the move arrives).
int routingDepth = 0;
Window* deferredMove = nullptr;  // held
bool deferredForce = false;
bool routingSynthesized = false;

void DeferMove(Window* window, bool force) {
  com::oInstance_IncRef(window);
  com::oInstance_DecRef(deferredMove);
  deferredMove = window;
  deferredForce = force;
}

void RunDeferredMove() {
  Window* window = deferredMove;
  if (!window) return;
  deferredMove = nullptr;
  if (!window->destroyed) SynthesizeMouseMove(window, deferredForce);
  com::oInstance_DecRef(window);
}

}  // namespace

bool MouseMessage(Window* root, uint method, int x, int y, uint* mods, bool consequential,
                  bool activate) {
  if (!guiApp || !root) return true;
  uint none = 0;
  routingDepth++;
  bool result = RoutePasses(root, static_cast<int>(method), x, y, mods ? mods : &none,
                            consequential, activate);
  if (--routingDepth == 0) RunDeferredMove();
  return result;
}

// ---- Hit testing and modal blockers ----

Window* FindWindowAt(Window* window, int x, int y, bool excludeClickThrough, bool includeDisabled,
                     Window* skip) {
  if (!window || window->destroyed || !window->shown) return nullptr;
  if (window->disabled && !includeDisabled) return nullptr;
  if (!window_IsInside(window, x - window->absPosition.x, y - window->absPosition.y)) return nullptr;
  Window* candidate = window;
  if (window == skip || (excludeClickThrough && window->style.Has(WindowBits::clickThrough)))
    candidate = nullptr;
  if (window->disabled) return candidate;
  auto search = [&](bool exclude) -> Window* {
    Window* start = skip && skip->parent == window ? skip->previous : window->LastChild();
    for (Window* child = start; child; child = child->previous) {
      if (child == window->statusBar || child->rootWindow != window->rootWindow) continue;
      if (Window* found = FindWindowAt(child, x, y, exclude, includeDisabled, skip)) return found;
    }
    return nullptr;
  };
  if (Window* found = search(excludeClickThrough)) return found;
  if (excludeClickThrough)
    if (Window* found = search(false)) return found;
  return candidate;
}

Window* FindModalBlocker(Window* window) {
  if (!window) return nullptr;
  Window* candidate = window;
  for (Window* current = window; Window* master = current->GetMaster(); current = current->GetMaster()) {
    if (master->modalSlave && master->modalSlave != current) {
      candidate = master->modalSlave;
      current = candidate;
      if (!current->GetMaster()) break;
    }
  }
  while (candidate->modalSlave && candidate->modalSlave != candidate) candidate = candidate->modalSlave;
  if (candidate == window || (guiApp && window == guiApp->interimWindow) ||
      IsInSubtree(window, candidate))
    return nullptr;
  return candidate;
}

// ---- Moving and sizing ----

bool NoMovingArea(Window*, int, int, int, int) { return false; }

bool NoResizingArea(Window*, int, int, int, int, bool32* resizeX, bool32* resizeY,
                    bool32* resizeEndX, bool32* resizeEndY) {
  *resizeX = *resizeY = *resizeEndX = *resizeEndY = false;
  return false;
}

void EndMoveSize(Window* window) {
  if (!guiApp || !window || guiApp->windowMoving != window) return;
  guiApp->windowMoving = nullptr;
  InvalidateFrame(window);
  window->SetMouseRange(nullptr);
  if (com::Class* platform = PlatformInterface(); platform && window->rootWindow && window->rootWindow->active)
    interface_StopMoving.OfClass(platform, window);
  window->ReleaseCapture();
  DragState& drag = guiApp->dragState;
  drag.resizing = drag.resizeLeft = drag.resizeRight = drag.resizeTop = drag.resizeBottom = false;
}

void StartKeyboardMoveSize(Window* window, bool resize) {
  if (!guiApp || !window || window == Desktop() || window->state == maximized) return;
  if (resize && (window->state == minimized || !window->style.Has(WindowBits::sizable))) return;
  if (!resize && !window->style.Has(WindowBits::fixed)) return;
  DragState& drag = guiApp->dragState;
  drag.resizing = resize;
  guiApp->windowMoving = window;
  drag.startPointer = window->absPosition;
  if (resize) drag.startPointer = {drag.startPointer.x + window->size.w - 1,
                                   drag.startPointer.y + window->size.h - 1};
  drag.lastPointer = drag.startPointer;
  drag.startPosition = window->position;
  drag.startSize = window->size;
  InvalidateFrame(window);
  drag.resizeLeft = drag.resizeTop = false;
  drag.resizeRight = drag.resizeBottom = resize;
  com::Class* platform = PlatformInterface();
  if (platform) interface_SetMousePosition.OfClass(platform, drag.startPointer.x, drag.startPointer.y);
  ConfineToParent(window);
  window->Capture();
  if (platform && window->IsRoot())
    interface_StartMoving.OfClass(platform, window, drag.startPointer.x, drag.startPointer.y, true);
}

namespace {

// One arrow key's step on one axis: -1, 0 or 1 (left and up are -1).
struct ArrowStep {
  int x;
  int y;
};

bool ArrowOf(uint key, ArrowStep* step) {
  switch (static_cast<KeyCode>(KeyCodeOf(key))) {
    case KeyCode::left: *step = {-1, 0}; return true;
    case KeyCode::right: *step = {1, 0}; return true;
    case KeyCode::up: *step = {0, -1}; return true;
    case KeyCode::down: *step = {0, 1}; return true;
    default: return false;
  }
}

}  // namespace

bool StepKeyboardMoveSize(Window* receiver, uint key) {
  ArrowStep arrow{0, 0};
  if (!guiApp || !receiver || guiApp->windowMoving != receiver || !ArrowOf(key, &arrow)) return false;
  int dx = arrow.x * (guiApp->textMode ? textCellWidth : 1);
  int dy = arrow.y * (guiApp->textMode ? textCellHeight : 1);
  const DragState& drag = guiApp->dragState;
  sys::Point at = receiver->position;
  sys::Size size = receiver->size;
  if (drag.resizing) {
    size = {size.w + dx, size.h + dy};
    if (drag.resizeLeft) at.x -= dx;
    if (drag.resizeTop) at.y -= dy;
  } else {
    at = {at.x + dx, at.y + dy};
  }
  // Where the drag logic expects the pointer for that box: the moved corner
  // for the left and top edges (and a move), the grown size for the others.
  sys::Point pointer = drag.lastPointer;
  if (!drag.resizing || drag.resizeLeft)
    pointer.x = drag.startPointer.x + at.x - drag.startPosition.x;
  else if (drag.resizeRight)
    pointer.x = drag.startPointer.x + size.w - drag.startSize.w;
  if (!drag.resizing || drag.resizeTop)
    pointer.y = drag.startPointer.y + at.y - drag.startPosition.y;
  else if (drag.resizeBottom)
    pointer.y = drag.startPointer.y + size.h - drag.startSize.h;
  if (com::Class* platform = PlatformInterface())
    interface_SetMousePosition.OfClass(platform, pointer.x, pointer.y);
  SynthesizeMouseMove(receiver, true);
  return true;
}

// ---- Synthesised moves ----

void SynthesizeMouseMove(Window* window, bool force) {
  if (!guiApp || !window || window->destroyed) return;
  Window* root = window->rootWindow;
  if (!root || root->destroyed || (root != Desktop() && root->parent != Desktop())) return;
  if (!force && guiApp->windowMoving) return;
  if (routingDepth > 0) {
    // A move routed for a synthesis already shows where the pointer is.
    if (!routingSynthesized) DeferMove(root, force);
    return;
  }
  sys::Point at = PlatformPointer();
  if (!guiApp->windowMoving && !FindWindowAt(root, at.x, at.y, true, false, nullptr)) return;
  Held holdRoot(root);
  routingSynthesized = true;
  MouseMessage(root, window_OnMouseMove.vid, at.x, at.y, nullptr, true, false);
  routingSynthesized = false;
}

// ---- Pointer shape ----

namespace {

SystemCursor ResizeShape(bool left, bool top, bool right, bool bottom) {
  if ((right && bottom) || (left && top)) return sizeNWSE;
  if ((top && right) || (left && bottom)) return sizeNESW;
  if (top || bottom) return sizeNS;
  return sizeWE;
}

// The cursor of the first window from `window` up that has one; the walk
// stops at a non-client window (it belongs to its parent's frame).
Cursor* CursorFrom(Window* window) {
  while (window && !window->cursor && !window->style.Has(WindowBits::nonClient))
    window = window->parent;
  return window && window->cursor ? window->cursor : guiApp->GetCursor(arrow);
}

// The cursor of the window under the pointer at (x, y), hit-window
// coordinates: its own over its client area, its parent's over its frame,
// the capturing window's while a capture or a modal window decides.
Cursor* WindowCursor(Window* hit, int x, int y, bool blocked) {
  if (blocked || guiApp->captured) return CursorFrom(guiApp->captured);
  bool inClient = InBox(x - hit->clientStart.x, y - hit->clientStart.y, hit->clientArea);
  return CursorFrom(inClient ? hit : hit->parent);
}

Cursor* InterimCursor(Window* hit) {
  if (guiApp->interimWindow->cursor) return guiApp->interimWindow->cursor;
  return hit->cursor ? hit->cursor : guiApp->GetCursor(arrow);
}

}  // namespace

void RefreshPointerShape(Window* root) {
  if (!guiApp || !root) return;
  sys::Point at = PlatformPointer();
  Window* hit = root->rootWindow ? FindWindowAt(root, at.x, at.y, true, false, nullptr) : nullptr;
  const DragState& drag = guiApp->dragState;
  if ((guiApp->windowMoving && !drag.resizing) || drag.scrollingWindow) {
    ApplyPointerShape(guiApp, guiApp->GetCursor(SystemCursor::moving));
    return;
  }
  if (!hit) return;
  Window* blocker = FindModalBlocker(hit);
  int x = at.x - hit->absPosition.x, y = at.y - hit->absPosition.y;
  bool32 left = false, top = false, right = false, bottom = false;
  Cursor* shape = nullptr;
  if (drag.resizing) {
    shape = guiApp->GetCursor(
        ResizeShape(drag.resizeLeft, drag.resizeTop, drag.resizeRight, drag.resizeBottom));
  } else if (!blocker && !guiApp->captured &&
             window_IsMouseResizing(hit, x, y, hit->size.w, hit->size.h, &left, &top, &right,
                                    &bottom)) {
    shape = guiApp->GetCursor(ResizeShape(left, top, right, bottom));
  } else if (!guiApp->interimWindow) {
    ApplyPointerShape(guiApp, WindowCursor(hit, x, y, blocker != nullptr));
    return;
  }
  if (blocker)
    shape = guiApp->GetCursor(arrow);
  else if (guiApp->interimWindow)
    shape = InterimCursor(hit);
  ApplyPointerShape(guiApp, shape);
}

// ---- Capture, range and position ----

void EndPointerUse(Window* window) {
  if (!guiApp) return;
  EndMoveSize(window);
  if (guiApp->dragState.scrollingWindow == window) guiApp->dragState.scrollingWindow = nullptr;
  window->ReleaseCapture();
  if (window->rootWindow && window->rootWindow != window) SynthesizeMouseMove(window->rootWindow, false);
}

bool Window::Capture() {
  if (!guiApp) return false;
  if (guiApp->captured == this) return true;
  if (guiApp->captured) return false;
  if (com::Class* platform = PlatformInterface()) interface_SetMouseCapture.OfClass(platform, rootWindow);
  guiApp->captured = this;
  return true;
}

void Window::ReleaseCapture() {
  if (!guiApp || guiApp->captured != this) return;
  guiApp->captured = nullptr;
  guiApp->pointerOver = nullptr;
  if (com::Class* platform = PlatformInterface()) interface_SetMouseCapture.OfClass(platform, nullptr);
  Held hold(this);
  SynthesizeMouseMove(this, false);
}

void Window::SetMouseRange(const sys::Box* range) {
  com::Class* platform = PlatformInterface();
  if (!platform) return;
  if (!range) {
    const sys::Box* whole = guiApp->fullScreenMode && Desktop() ? &Desktop()->box : nullptr;
    interface_SetMouseRange.OfClass(platform, this, whole);
    return;
  }
  int ox = absPosition.x + clientStart.x, oy = absPosition.y + clientStart.y;
  const sys::Box onDesktop{range->left + ox, range->top + oy, range->right + ox, range->bottom + oy};
  interface_SetMouseRange.OfClass(platform, this, &onDesktop);
}

void Window::SetMouseRangeToClient() {
  if (this == Desktop() && !guiApp->fullScreenMode) {
    SetMouseRange(nullptr);
    return;
  }
  const sys::Box client{std::max(0, clientArea.left), std::max(0, clientArea.top),
                        std::min(clientSize.w - 1, clientArea.right),
                        std::min(clientSize.h - 1, clientArea.bottom)};
  SetMouseRange(&client);
}

void Window::SetMouseRangeToWindow() {
  if (this == Desktop()) {
    SetMouseRangeToClient();
    return;
  }
  const sys::Box whole{-clientStart.x, -clientStart.y, size.w - clientStart.x - 1,
                       size.h - clientStart.y - 1};
  SetMouseRange(&whole);
}

void FreeMouseRange() {
  if (com::Class* platform = PlatformInterface()) interface_SetMouseRange.OfClass(platform, nullptr, nullptr);
}

void Window::GetMousePosition(int* x, int* y) const {
  sys::Point at{0, 0};
  bool hiddenDesktop = InFullScreen() && Desktop() && !Desktop()->active;
  if (!hiddenDesktop && PlatformInterface()) {
    at = PlatformPointer();
    if (this != Desktop()) at = {at.x - absPosition.x - clientStart.x, at.y - absPosition.y - clientStart.y};
  }
  if (x) *x = at.x;
  if (y) *y = at.y;
}

// ---- Registration ----

namespace {

// The pointer in the window's own coordinates, frame included.
void GetNCMousePosition(Window* window, int* x, int* y) {
  window->GetMousePosition(x, y);
  if (x) *x += window->clientStart.x;
  if (y) *y += window->clientStart.y;
}

}  // namespace

bool MenuWindowMove(Window* window, controls::MenuItem*, uint) {
  StartKeyboardMoveSize(window, false);
  return true;
}

bool MenuWindowSize(Window* window, controls::MenuItem*, uint) {
  StartKeyboardMoveSize(window, true);
  return true;
}

void RegisterMouseRouting(com::Class* window) {
  com::ClassRegistration routing{window};
  routing.Method("MouseMessage",
                 "bool MouseMessage(unsigned int method, int x, int y, ovrin::gui::Modifiers * mods, "
                 "bool consequential, bool activate)",
                 MouseMessage);
  routing.Method("Capture", "bool Capture(void)", com::MethodThunk<&Window::Capture>::Call);
  routing.Method("ReleaseCapture", "void ReleaseCapture()",
                 com::MethodThunk<&Window::ReleaseCapture>::Call);
  routing.Method("SetMouseRange", "void SetMouseRange(ovrin::sys::Box range)",
                 com::MethodThunk<&Window::SetMouseRange>::Call);
  routing.Method("SetMouseRangeToClient", "void SetMouseRangeToClient(void)",
                 com::MethodThunk<&Window::SetMouseRangeToClient>::Call);
  routing.Method("SetMouseRangeToWindow", "void SetMouseRangeToWindow(void)",
                 com::MethodThunk<&Window::SetMouseRangeToWindow>::Call);
  routing.Method("FreeMouseRange", "void ::FreeMouseRange()", FreeMouseRange);
  routing.Method("GetMousePosition", "void GetMousePosition(int * x, int * y)",
                 com::MethodThunk<&Window::GetMousePosition>::Call);
  routing.Method("GetNCMousePosition", "void GetNCMousePosition(int * x, int * y)",
                 GetNCMousePosition);
  routing.Method("MenuWindowMove",
                 "bool MenuWindowMove(ovrin::gui::controls::MenuItem selection, "
                 "ovrin::gui::Modifiers mods)",
                 MenuWindowMove);
  routing.Method("MenuWindowSize",
                 "bool MenuWindowSize(ovrin::gui::controls::MenuItem selection, "
                 "ovrin::gui::Modifiers mods)",
                 MenuWindowSize);
}

}  // namespace ovrin::gui
