/*
 * Routes each key through a window and its active chain, and moves the focus among sibling
 * windows. DispatchKey chooses the receiver and Dispatch offers the key in a fixed order, calling
 * DispatchKey again for children, menu bars and default controls, so that inner windows mostly get
 * a key before outer ones. Throughout, true means that the key goes on and false that it was
 * consumed. Handlers may destroy windows or move the focus, so the steps check again before they
 * continue. CycleChildren serves Tab, F6 and the window menu commands, and activates its target
 * through WindowActivation.
 */
#include "gui/WindowKeys.h"

#include "com/registration.h"
#include "gui/GuiApplication.h"
#include "gui/Key.h"
#include "gui/Window.h"
#include "gui/WindowActivation.h"
#include "gui/WindowMouse.h"
#include "gui/WindowRedraw.h"
#include "gui/WindowStates.h"
#include "gui/controls/Menu.h"
#include "sys/List.h"

namespace ovrin::gui {

namespace {

// ---- Keys and windows ----

// ScrollBarAction values the scroll keys send.
enum ScrollAction : int {
  scrollUp = 1,
  scrollDown = 2,
  scrollSetPosition = 5,
  scrollWheelUp = 9,
  scrollWheelDown = 10
};

using KeySlot = com::NumberedSlot<bool(Window*, uint, com::unichar)>;

// Calls the handler in the window's own slot `method`; a key without a
// handler goes on.
bool CallKeySlot(Window* window, uint method, uint key, com::unichar ch) {
  return KeySlot{static_cast<int>(method)}.CallOr(true, window, key, ch);
}

uint SystemSlotOf(uint method) {
  if (method == uint(window_OnKeyDown.vid)) return window_OnSysKeyDown.vid;
  if (method == uint(window_OnKeyUp.vid)) return window_OnSysKeyUp.vid;
  // Every method other than key-down and key-up goes to the key-hit handler.
  return window_OnSysKeyHit.vid;
}

bool IsPress(uint method) {
  return method == uint(window_OnKeyDown.vid) || method == uint(window_OnKeyHit.vid);
}

// True when at least one of the given bits is set: Holds(key, keyAlt | keyCtrl) is true for Ctrl
// alone.
bool Holds(uint key, uint modifier) { return (key & modifier) != 0; }

// Only the code is compared, so Shift+Tab is still `tab`; callers test the modifiers separately.
bool IsCode(uint key, KeyCode code) { return KeyCodeOf(key) == static_cast<uint>(code); }

bool IsAlt(uint key) {
  return IsCode(key, KeyCode::alt) || IsCode(key, KeyCode::leftAlt) ||
         IsCode(key, KeyCode::rightAlt);
}

bool IsMinimized(const Window* window) { return window->state == minimized; }

bool IsEnabled(const Window* window) { return !window->disabled && !window->destroyed; }

bool IsInteractive(const Window* window) {
  return window->created && IsEnabled(window) && !window->IsHidden();
}

bool IsArrow(uint key) {
  return IsCode(key, KeyCode::up) || IsCode(key, KeyCode::down) || IsCode(key, KeyCode::left) ||
         IsCode(key, KeyCode::right);
}

bool IsDesktop(const Window* window) { return guiApp && guiApp->desktop == window; }

// ---- Special keys ----

// Tab and Shift+Tab cycle the tab-cycling window; F6 and Shift+F6 the
// desktop's children or the window's own. True when the key was consumed.
bool CycleKey(Window* window, Window* receiver, uint key, bool* endDispatch) {
  bool shift = Holds(key, keyShift);
  if (IsCode(key, KeyCode::tab) && !Holds(key, keyAlt | keyCtrl)) {
    // An open interim window without a tab cycle of its own passes Tab to the group around its
    // master, unless that master is interim too.
    Window* cycling = receiver;
    Window* master = window->master;
    if (receiver == Interim() && !receiver->style.Has(WindowBits::tabCycle) && master &&
        !master->style.Has(WindowBits::interim))
      cycling = master->parent;
    if (!cycling || (guiApp && guiApp->captured)) return false;
    // Plain Tab passes `backward` as true and Shift+Tab passes false, the reverse of F6 below. The
    // order of the cycle list has to be read with this in mind.
    if (!cycling->style.Has(WindowBits::tabCycle) || !CycleChildren(cycling, !shift, false, false))
      return false;
    SynthesizeMouseMove(cycling, false);
    return true;
  }
  if (IsCode(key, KeyCode::f6) && !Holds(key, keyAlt | keyCtrl)) {
    if (guiApp && guiApp->windowMoving) return false;
    Window* desktop = Desktop();
    if (desktop && window->parent == desktop) return CycleChildren(desktop, shift, true, false);
    // A window with `tabCycle` does not cycle here. Either way `endDispatch` makes Dispatch return
    // true at once: the later steps for this window are skipped, but the key goes on to the window
    // around it.
    if (window->style.Has(WindowBits::tabCycle) || CycleChildren(receiver, shift, true, false))
      *endDispatch = true;
  }
  return false;
}

// The scroll keys on the window's scroll bars; a window may have neither.
// True when a bar moved; the pointer is then over another place of the
// window, as it may be after any wheel step.
bool ScrollKey(Window* window, uint key) {
  // Ctrl with up or down, and the wheel, move the vertical bar; Ctrl with page up or page down
  // moves the horizontal one.
  bool ctrl = Holds(key, keyCtrl);
  Window* bar = nullptr;
  int action = 0;
  if (ctrl && (IsCode(key, KeyCode::up) || IsCode(key, KeyCode::down))) {
    bar = window->sbv;
    action = IsCode(key, KeyCode::up) ? scrollUp : scrollDown;
  } else if (IsCode(key, KeyCode::wheelUp) || IsCode(key, KeyCode::wheelDown)) {
    bar = window->sbv;
    action = IsCode(key, KeyCode::wheelUp) ? scrollWheelUp : scrollWheelDown;
  } else if (ctrl && (IsCode(key, KeyCode::pageUp) || IsCode(key, KeyCode::pageDown))) {
    bar = window->sbh;
    action = IsCode(key, KeyCode::pageUp) ? scrollUp : scrollDown;
  }
  if (!bar) return false;
  bool moved = ScrollBarAction(bar, action, 0, key);
  if (moved || action == scrollWheelUp || action == scrollWheelDown)
    SynthesizeMouseMove(window, false);
  // A wheel step on a bar that cannot move further is not consumed, so a window further out may
  // scroll instead.
  return moved;
}

// Enter goes to the default control, which is activated for it; its release
// gives the focus back to the window that had it.
bool DefaultKeyDown(Window* window, Window* receiver, uint method, com::unichar ch) {
  Window* control = window->defaultControl;
  Window* before = window->activeChild;
  // An earlier press whose release never arrived may have left a reference here; it is dropped
  // before the field is set again.
  if (window->activeBeforeDefault) com::oInstance_DecRef(window->activeBeforeDefault);
  // The focused child is noted before the control is activated, because the activation changes
  // `activeChild`.
  window->activeBeforeDefault = before;
  com::oInstance_IncRef(before);
  SynthesizeMouseMove(receiver, false);
  bool activated =
      control->active || ActivateWindow(control, true, true, false, true, nullptr, nullptr);
  // The control receives the code `defaultKey` in place of Enter. Enter counts as consumed even if
  // the control could not be activated.
  if (activated && IsEnabled(control))
    DispatchKey(control, method, KeyValue(KeyCode::defaultKey), ch);
  return false;
}

void DefaultKeyUp(Window* window, uint key, com::unichar ch) {
  // The reference moves from the field to this local, so the field is already clear while the
  // handlers run.
  Window* before = window->activeBeforeDefault;
  window->activeBeforeDefault = nullptr;
  // The focus goes back only when the control lets the release pass; if it consumed the key, the
  // focus stays where its handler left it.
  if (DispatchKey(window->defaultControl, window_OnKeyUp.vid, key, ch))
    ActivateWindow(before, true, false, false, true, nullptr, nullptr);
  com::oInstance_DecRef(before);
}

bool IsEnter(uint key) { return IsCode(key, KeyCode::enter) || IsCode(key, KeyCode::keyPadEnter); }

// ---- Dispatch ----

// Steps 4 to 16 of one dispatch; false when the key was consumed.
bool Dispatch(Window* window, Window* receiver, uint method, uint key, com::unichar ch) {
  bool result = true;
  bool minimized = IsMinimized(window);
  // Every handler may destroy the window, so most steps test both that the key is still free and
  // that the window still exists.
  auto goesOn = [&] { return result && !window->destroyed; };
  // A system handler that answers false ends the dispatch in this window, but the key does not
  // count as consumed and the caller goes on with it.
  if (!CallKeySlot(receiver, SystemSlotOf(method), key, ch)) return true;
  Window* blocker = FindModalBlocker(receiver);

  if (Window* menuBar = window->menuBar; menuBar && !minimized) {
    // A key other than Alt is preceded by key 0, whose answer is ignored. The key itself reaches
    // the bar now only if the bar has the focus, otherwise in the last steps when nobody consumed
    // it.
    if (!IsAlt(key)) DispatchKey(menuBar, window_OnKeyDown.vid, 0, 0);
    if (controls::MenuBarHasFocus(menuBar)) {
      result = DispatchKey(menuBar, method, key, ch);
      // The caret shows again where the menu bar gave the focus back.
      if (!controls::MenuBarHasFocus(menuBar) && guiApp && guiApp->caretOwner)
        RefreshCaret(guiApp->caretOwner, true, false);
    }
  }

  Window* moving = guiApp ? guiApp->windowMoving : nullptr;
  if (goesOn() && IsPress(method) && StepKeyboardMoveSize(receiver, key)) result = false;
  // `moving` was read before StepKeyboardMoveSize ran. Escape and Enter both end the move and do
  // not reach the children.
  if (goesOn() && moving && method == uint(window_OnKeyDown.vid) &&
      (IsCode(key, KeyCode::escape) || IsEnter(key))) {
    EndMoveSize(moving);
    SynthesizeMouseMove(receiver, false);
    result = false;
  }
  // Alt+Space is tested before the children get the key, so the outermost `fixed` window shows its
  // menu. Alt+Minus comes after them, so there the innermost one does.
  if (goesOn() && IsPress(method) && key == KeyValue(PredefinedKey::altSpace) &&
      window->style.Has(WindowBits::fixed)) {
    ShowSysMenu(window, window->absPosition.x, window->absPosition.y);
    result = false;
  }

  if (goesOn() && !minimized) {
    Window* child = window->activeChild;
    if (child && IsEnabled(child)) result = DispatchKey(child, method, key, ch);
    Window* client = window->activeClient;
    // Alt and Ctrl combinations also reach the active client when the focus is in another child,
    // so a document's shortcuts work from there. Arrows are left out.
    if (result && client && client != child && IsEnabled(client) &&
        Holds(key, keyAlt | keyCtrl) && !IsArrow(key))
      result = DispatchKey(client, method, key, ch);
  }

  // The active child was asked first, so the innermost window with a default control gets Enter.
  if (goesOn() && method == uint(window_OnKeyDown.vid) && IsEnter(key) &&
      !Holds(key, keyAlt | keyCtrl) && window->defaultControl &&
      IsEnabled(window->defaultControl) && !minimized)
    result = DefaultKeyDown(window, receiver, method, ch);

  if (goesOn() && (!blocker || IsDesktop(receiver)) && method == uint(window_OnKeyDown.vid) &&
      key == KeyValue(PredefinedKey::altMinus) && window->style.Has(WindowBits::fixed)) {
    ShowSysMenu(window, window->absPosition.x, window->absPosition.y);
    result = false;
  }
  // A window waiting for a modal one does not cycle; the desktop still may.
  if (goesOn() && (!blocker || IsDesktop(receiver)) && !minimized && IsPress(method)) {
    bool endDispatch = false;
    if (CycleKey(window, receiver, key, &endDispatch)) result = false;
    if (endDispatch) return true;
  }
  // Hot keys, the window's own handler and scrolling are left out for a minimized window.
  if (minimized) return result;

  // `activeBeforeDefault` ties the release to an earlier press that this window gave to its
  // default control.
  if (goesOn() && method == uint(window_OnKeyUp.vid) && IsEnter(key) &&
      !Holds(key, keyAlt | keyCtrl) && window->defaultControl && window->activeBeforeDefault) {
    DefaultKeyUp(window, key, ch);
    result = false;
  }
  if (goesOn()) result = DispatchHotKey(receiver, method, key, ch);
  if (goesOn() && !blocker) {
    // A key-down that the handler lets pass is followed at once by a key-hit to the same receiver.
    result = CallKeySlot(receiver, method, key, ch);
    if (result && method == uint(window_OnKeyDown.vid))
      result = CallKeySlot(receiver, window_OnKeyHit.vid, key, ch);
  }
  bool middleScrolling = guiApp && guiApp->dragState.scrollingWindow;
  if (goesOn() && IsPress(method) && !middleScrolling && ScrollKey(receiver, key)) result = false;
  if (result && window->menuBar) result = DispatchKey(window->menuBar, method, key, ch);
  // What an interim window does not use goes on to the root window of its master; the last test
  // keeps the window from sending the key to itself.
  if (result && window->style.Has(WindowBits::interim) && window->master &&
      window->master->rootWindow && window->master->rootWindow != window)
    result = DispatchKey(window->master->rootWindow, method, key, ch);
  return result;
}

}  // namespace

bool DispatchKey(Window* window, uint method, uint key, com::unichar ch) {
  if (!window) return true;
  Window* receiver = window;
  // While an interim window is open, keys sent to the top window are handled by it as the
  // receiver, though the chain is still walked from the top.
  if (!window->parent && Interim()) receiver = Interim();
  // An `inactive` window that is its own root takes no keys.
  if (window->style.Has(WindowBits::inactive) && window->rootWindow == receiver) return true;
  Held hold(receiver);
  // A destroyed window gets only the system handler, whose answer is ignored.
  if (window->destroyed) {
    CallKeySlot(receiver, SystemSlotOf(method), key, ch);
    return true;
  }
  return Dispatch(window, receiver, method, key, ch);
}

bool DispatchHotKey(Window* window, uint method, uint key, com::unichar ch) {
  bool keyUp = method == uint(window_OnKeyUp.vid);
  for (auto* slot = static_cast<HotKeySlot*>(window->hotKeys.first); slot; slot = slot->next) {
    Window* hot = slot->window;
    // A release matches on the key code alone. If the hot key is Alt+S and Alt is let go first,
    // the release of S still finds its slot.
    bool matches = slot->key == key || (keyUp && KeyCodeOf(slot->key) == KeyCodeOf(key));
    bool nonClient = hot->style.Has(WindowBits::nonClient);
    // The hot keys of non-client windows keep working while the window is minimized.
    if (!matches || !IsEnabled(hot) || hot->IsHidden() || (!nonClient && IsMinimized(window)))
      continue;
    Held before(window->activeChild);
    Held holdHot(hot);
    if (method == uint(window_OnKeyDown.vid) && !nonClient &&
        !ActivateWindow(hot, true, true, false, true, nullptr, nullptr))
      return false;
    // Non-client windows are not activated and see each repeated hit as a fresh key-down.
    uint sent = nonClient && method == uint(window_OnKeyHit.vid) ? window_OnKeyDown.vid : method;
    bool result = DispatchKey(hot, sent, KeyValue(KeyCode::hotKey), ch);
    // An `inactive` window gets its release straight after the press.
    if (result && hot->style.Has(WindowBits::inactive))
      result = DispatchKey(hot, window_OnKeyUp.vid, KeyValue(KeyCode::hotKey), ch);
    // When the hot window consumed the key, the focus goes back to the child that had it before.
    if (!result) ActivateWindow(before.window, true, false, false, true, nullptr, nullptr);
    // A matching press is used up whatever the hot window answered. A release that it let pass
    // leaves the loop and is still tried on the nested groups below.
    if (!keyUp) return false;
    if (!result) return false;
    break;
  }
  if (window->style.Has(WindowBits::tabCycle))
    for (Window* child = window->FirstChild(); child; child = child->next)
      if (child->style.Has(WindowBits::tabCycle) && !DispatchHotKey(child, method, key, ch))
        return false;
  return true;
}

// ---- Cycling ----

namespace {

Window* WindowOf(const sys::Link* link) { return static_cast<Window*>(link->data); }

sys::Link* Step(const sys::Link* link, bool backward) { return backward ? link->prev : link->next; }

// A child waiting for a modal window that the focused child is or holds.
bool BlockedBy(Window* child, const Window* focus) {
  Window* blocker = FindModalBlocker(child);
  return blocker && IsInSubtree(blocker, focus);
}

bool Skipped(Window* child, const Window* focus, bool clientOnly) {
  return !IsInteractive(child) || (clientOnly && !child->style.Has(WindowBits::isActiveClient)) ||
         BlockedBy(child, focus);
}

// Whether stepping from `link` in the direction would wrap round the list.
bool AtEnd(const sys::List& list, const sys::Link* link, bool backward) {
  return link == (backward ? list.first : list.last);
}

// The parent's group takes over when the focus would wrap round this one.
bool EnclosingGroupCycles(Window* window, bool backward) {
  // Looks ahead from the focus without moving it. With A, B and a disabled C and the focus on B,
  // stepping forward skips C, finds the end of the list and asks the parent to cycle. If a usable
  // child comes first, or the parent declines, this group cycles by itself.
  sys::Link* link = window->activeChild->cycleLink;
  for (int i = 0; i < window->childrenCycle.count; i++) {
    if (AtEnd(window->childrenCycle, link, backward))
      return window->parent && CycleChildren(window->parent, backward, false, true);
    link = Step(link, backward);
    if (!Skipped(WindowOf(link), window->activeChild, false)) return false;
  }
  return false;
}

// One axis of bringing a child into view: `place` and `extent` are the
// child's, `seen` the client area's, along the axis.
void BringIntoView(Window* bar, int place, int extent, int seen, int scroll) {
  // With a scroll of 50, a child at -10 gives the position 40. One at 90 with extent 30 in a view
  // of 100 gives 120 - 100 + 50 = 70, which puts its end at the edge.
  if (place < 0)
    ScrollBarAction(bar, scrollSetPosition, place + scroll, 0);
  else if (place + extent > seen)
    ScrollBarAction(bar, scrollSetPosition, place + extent - seen + scroll, 0);
}

// The window's scroll bars bring the child that takes the focus into view.
void ScrollIntoView(Window* window, const Window* child) {
  const sys::Point at = child->placedPosition;
  if (window->sbh && !child->style.Has(WindowBits::dontScrollHorz))
    BringIntoView(window->sbh, at.x, child->size.w, window->clientSize.w, window->scroll.x);
  if (window->sbv && !child->style.Has(WindowBits::dontScrollVert))
    BringIntoView(window->sbv, at.y, child->size.h, window->clientSize.h, window->scroll.y);
}

}  // namespace

bool CycleChildren(Window* window, bool backward, bool clientOnly, bool tabCycleOnly) {
  Window* const focus = window ? window->activeChild : nullptr;
  Window* active = focus;
  // Cycling starts from the focused child, so without one, or with one outside the cycle list,
  // nothing happens.
  if (!active || !active->cycleLink) return false;
  if (!clientOnly && EnclosingGroupCycles(window, backward)) return true;
  if (tabCycleOnly && !window->style.Has(WindowBits::tabCycle)) return false;
  bool moved = false;
  sys::List* list = &window->childrenCycle;
  sys::Link* link = active->cycleLink;
  // The list is circular; the step count bounds the walk even if every child is skipped.
  for (int steps = list->count; steps > 0; steps--) {
    link = Step(link, backward);
    Window* child = WindowOf(link);
    if (child == active) break;
    if (Skipped(child, focus, clientOnly)) continue;
    // A child waiting for a modal window is not activated; its modal window is.
    Window* target = FindModalBlocker(child);
    if (!target) ScrollIntoView(window, child);
    Activate(target ? target : child);
    moved = true;
    if (!child->style.Has(WindowBits::tabCycle) || !child->childrenCycle.count) break;
    // Into the group: the next step lands on its last or first child.
    list = &child->childrenCycle;
    link = static_cast<sys::Link*>(backward ? list->first : list->last);
    // The loop takes one off before the next step, which leaves exactly one round of the inner
    // list.
    steps = list->count + 1;
    // The starting child belongs to the outer list and can no longer end the walk.
    active = nullptr;
  }
  SynthesizeMouseMove(window, false);
  return moved;
}

// ---- Registration ----

bool MenuWindowNext(Window* window, controls::MenuItem*, uint) {
  // The command counts as handled even when there was no other client window to go to.
  CycleChildren(window, false, true, false);
  return true;
}

bool MenuWindowPrevious(Window* window, controls::MenuItem*, uint) {
  CycleChildren(window, true, true, false);
  return true;
}

void RegisterKeyDispatch(com::Class* cls) {
  com::ClassRegistration window{cls};
  window.Method("CycleChildren", "bool CycleChildren(bool backward, bool clientOnly, bool tabCycleOnly)",
                CycleChildren);
  window.Method("MenuWindowNext",
                "bool MenuWindowNext(ovrin::gui::controls::MenuItem selection, "
                "ovrin::gui::Modifiers mods)",
                MenuWindowNext);
  window.Method("MenuWindowPrevious",
                "bool MenuWindowPrevious(ovrin::gui::controls::MenuItem selection, "
                "ovrin::gui::Modifiers mods)",
                MenuWindowPrevious);
}

}  // namespace ovrin::gui
