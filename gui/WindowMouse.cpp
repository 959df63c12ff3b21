// Mouse input routing. A helper of the Window file.
#include "gui/WindowMouse.h"

#include <algorithm>

#include "com/registration.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Key.h"
#include "gui/Window.h"
#include "gui/WindowActivation.h"
#include "gui/WindowLayout.h"
#include "gui/WindowRedraw.h"

namespace ovrin::gui {

namespace {

Window* Desktop() { return guiApp ? guiApp->desktop : nullptr; }
com::Class* Platform() { return guiApp ? guiApp->interfaceDriver : nullptr; }

bool IsDescendantOf(const Window* window, const Window* ancestor) {
  for (; window; window = window->parent)
    if (window == ancestor) return true;
  return false;
}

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

void ConfineToParent(Window* moving) {
  com::Class* platform = Platform();
  if (!platform) return;
  Window* parent = moving->parent;
  if (!parent || parent == Desktop()) {
    interface_SetMouseRange.OfClass(platform, moving, nullptr);
    return;
  }
  sys::Box range = moving->style.Has(WindowBits::nonClient)
                       ? sys::Box{0, 0, parent->size.w - 1, parent->size.h - 1}
                       : sys::Box{parent->clientStart.x, parent->clientStart.y,
                                  parent->clientStart.x + parent->clientSize.w - 1,
                                  parent->clientStart.y + parent->clientSize.h - 1};
  range = {range.left + parent->absPosition.x, range.top + parent->absPosition.y,
           range.right + parent->absPosition.x, range.bottom + parent->absPosition.y};
  interface_SetMouseRange.OfClass(platform, moving, &range);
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
  if (target->IsRoot() && Platform()) interface_StartMoving.OfClass(Platform(), target, 0, 0, false);
}

// Starts moving or resizing on a left press over the frame (or in an
// Alt-drag); true when a drag began.
bool StartFrameDrag(Window* target, int x, int y, bool altDrag) {
  int wx = x - target->absPosition.x, wy = y - target->absPosition.y;
  int w = target->size.w, h = target->size.h;
  bool32 edges[4] = {false, false, false, false};
  bool moving = altDrag || (target->state != maximized && window_IsMouseMoving(target, wx, wy, w, h));
  bool resizing = !moving && window_IsMouseResizing(target, wx, wy, w, h, &edges[0], &edges[1],
                                                     &edges[2], &edges[3]);
  if (!moving && !resizing) return false;
  StartDrag(target, x, y, resizing, edges);
  return true;
}

bool dragging = false;

void PlaceDragged(Window* window, int nx, int ny, int w, int h) {
  const sys::Point at{nx, ny};
  const sys::Size size{w, h};
  window->SetPosition(&at);
  window->SetSize(&size);
}

// Follows the pointer with the window being moved or resized.
void DragMoveResize(int x, int y) {
  if (dragging || !guiApp) return;
  Window* window = guiApp->windowMoving;
  DragState& drag = guiApp->dragState;
  if (!window || (x == drag.lastPointer.x && y == drag.lastPointer.y)) return;
  dragging = true;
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
  dragging = false;
}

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

bool Deliver(Window* target, int method, int x, int y, uint mods) {
  if (method <= 0 || method >= target->_class->vTblSize) return true;
  using Body = bool (*)(Window*, int, int, uint);
  Body body = reinterpret_cast<Body>(target->_vTbl[method]);
  Held held(target);
  return body(target, Clamp16(x - target->absPosition.x - target->clientStart.x),
              Clamp16(y - target->absPosition.y - target->clientStart.y), mods);
}

bool MouseMessage(Window* root, uint method, int x, int y, uint* mods, bool consequential,
                  bool activate) {
  if (!guiApp || !root) return true;
  bool result = true;
  Window* skip = nullptr;
  bool wasMoving = guiApp->windowMoving != nullptr;
  bool wasScrolling = guiApp->dragState.scrollingWindow != nullptr;
  int vid = static_cast<int>(method);
  while (result && skip != root) {
    Window* w1 = FindWindowAt(root, x, y, false, true, skip);
    Window* w2 = FindWindowAt(root, x, y, false, false, skip);
    skip = w1;
    if (!w1) skip = root;
    Held holdW1(w1), holdW2(w2);
    Window* target = w1 && !w1->disabled ? w1 : nullptr;
    if (consequential) *mods |= Modifiers::isSideEffect;
    DragMoveResize(x, y);
    if (guiApp->captured && guiApp->captured->rootWindow == root) target = guiApp->captured;
    bool altDrag = false;
    uint keyMods = *mods & (Modifiers::alt | Modifiers::ctrl | Modifiers::shift);
    if (w2 && activate && IsPress(vid) && keyMods == Modifiers::alt) {
      if (Window* mover = AltDragTarget(w2, vid)) {
        target = mover;
        altDrag = true;
      }
    }
    Held holdTarget(target);
    if (target && activate && IsPress(vid)) {
      Window* blocker = FindModalBlocker(target);
      if (!altDrag) {
        Window* w = blocker ? blocker : target;
        if (!IsActiveChain(w) || (guiApp->interimWindow && !IsDescendantOf(target, guiApp->interimWindow))) {
          if (!ActivateWindow(w, true, true, false, true, nullptr, nullptr) || w->destroyed)
            return false;
          *mods |= Modifiers::isActivate;
        }
      }
      if (!blocker && (!guiApp->captured || altDrag)) {
        if (vid == window_OnLeftButtonDown.vid) {
          if (StartFrameDrag(target, x, y, altDrag)) {
            ConfineToParent(target);
            InvalidateFrame(target);
          }
        } else if (vid == window_OnLeftDoubleClick.vid && target->style.Has(WindowBits::hasMaximize) &&
                   window_IsMouseMoving(target, x - target->absPosition.x,
                                        y - target->absPosition.y, target->size.w, target->size.h)) {
          result = false;
        }
      } else {
        target = nullptr;
      }
    } else if (vid == window_OnLeftButtonUp.vid && guiApp->windowMoving) {
      EndMoveSize(guiApp->windowMoving);
    }
    if (target && (!result || target->destroyed || FindModalBlocker(target))) target = nullptr;
    if (w2 && FindModalBlocker(w2)) w2 = nullptr;
    if (w2 || guiApp->captured) Hover(w2, x, y, *mods, &result);
    if (target && !guiApp->windowMoving && !wasMoving && !wasScrolling && result)
      result = Deliver(target, vid, x, y, *mods);
    if (!(result && w1 && w1->style.Has(WindowBits::clickThrough))) break;
  }
  return result;
}

bool MouseMessageMethod(Window* root, uint method, int x, int y, uint* mods, bool consequential,
                        bool activate) {
  uint none = 0;
  return MouseMessage(root, method, x, y, mods ? mods : &none, consequential, activate);
}

}  // namespace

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
      IsDescendantOf(window, candidate))
    return nullptr;
  return candidate;
}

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
  if (com::Class* platform = Platform()) {
    interface_SetMouseRange.OfClass(platform, window, nullptr);
    if (window->rootWindow && window->rootWindow->active)
      interface_StopMoving.OfClass(platform, window);
  }
  window->ReleaseCapture();
  DragState& drag = guiApp->dragState;
  drag.resizing = drag.resizeLeft = drag.resizeRight = drag.resizeTop = drag.resizeBottom = false;
}

bool Window::Capture() {
  if (!guiApp) return false;
  if (guiApp->captured == this) return true;
  if (guiApp->captured) return false;
  if (com::Class* platform = Platform()) interface_SetMouseCapture.OfClass(platform, rootWindow);
  guiApp->captured = this;
  return true;
}

void Window::ReleaseCapture() {
  if (!guiApp || guiApp->captured != this) return;
  guiApp->captured = nullptr;
  guiApp->pointerOver = nullptr;
  if (com::Class* platform = Platform()) interface_SetMouseCapture.OfClass(platform, nullptr);
}

void RegisterMouseRouting(com::Class* window) {
  com::ClassRegistration routing{window};
  routing.Method("MouseMessage",
                 "bool MouseMessage(unsigned int method, int x, int y, ovrin::gui::Modifiers * mods, "
                 "bool consequential, bool activate)",
                 MouseMessageMethod);
  routing.Method("Capture", "bool Capture(void)", com::MethodThunk<&Window::Capture>::Call);
  routing.Method("ReleaseCapture", "void ReleaseCapture()",
                 com::MethodThunk<&Window::ReleaseCapture>::Call);
}

}  // namespace ovrin::gui
