// Activation and the focus chain. A helper of the Window file.
#include "gui/WindowActivation.h"

#include "com/registration.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Window.h"
#include "gui/WindowMouse.h"
#include "gui/WindowRedraw.h"
#include "gui/WindowStates.h"
#include "sys/List.h"

namespace ovrin::gui {

namespace {

bool Has(const Window* window, uint bits) { return window->style.Has(bits); }

bool IsSlaveOf(const Window* window, const Window* master) {
  // The walk starts at the window itself, so a window counts as its own slave; after that it
  // climbs from master to master.
  for (const Window* w = window; w; w = w->GetMaster())
    if (w == master) return true;
  return false;
}

void HidePlatformCaret() {
  if (com::Class* platform = PlatformInterface()) interface_SetCaret.OfClass(platform, 0, 0, 0);
  guiApp->caretShown = false;
}

void RefreshCaretWindow() {
  if (guiApp && guiApp->caretOwner) RefreshCaret(guiApp->caretOwner, false, false);
}

// A window's `active` follows its parent's, except below the desktop and
// at the top, where a window is active on its own.
bool FollowsItsParent(const Window* window) {
  // The answer decides whether ApplyActivation may set `active`. A control in a frame that is not
  // active gets false: its handler is still told of the focus, but its flag stays false until the
  // frame itself is activated.
  const Window* parent = window->parent;
  return !parent || parent == Desktop() || parent->active;
}

void RepaintCaretBar(Window* window) {
  // The caret position is kept in content coordinates, so the scroll offset comes off first. With
  // the caret at (50, 120), a scroll of (0, 100) and a caret size of 16, the box runs from (51,
  // 20) to (52, 35).
  int x = window->caretPos.x - window->scroll.x, y = window->caretPos.y - window->scroll.y;
  const sys::Box bar{x + 1, y, x + 2, y + window->caretSize - 1};
  window->Update(&bar);
}

void TakeCaret(Window* window) {
  // The former owner's bar is repainted while `caretOwner` still names it; after the next
  // assignment that window could no longer be found.
  if (Window* before = guiApp ? guiApp->caretOwner : nullptr) RepaintCaretBar(before);
  if (!guiApp) return;
  guiApp->caretOwner = window;
  RefreshCaret(window, false, false);
}

// HideCaret alone leaves the window as owner. Clearing the owner as well is what lets OfferCaret
// give the caret to another window.
void DropCaret(Window* window) {
  HideCaret(window);
  guiApp->caretOwner = nullptr;
}

// Neither `goOn` nor the two answers are read, so a menu bar cannot refuse to lose the focus.
void TellMenuBarItLostTheFocus(Window* menuBar) {
  bool32 goOn = true;
  window_OnActivate(menuBar, false, nullptr, &goOn, true);
  com::Notify(window_NotifyActivate, menuBar->GetMaster(), menuBar, false, nullptr);
}

}  // namespace

void HideCaret(Window* window) {
  RefreshCaret(window, false, true);
  HidePlatformCaret();
}

void OfferCaret(Window* window) {
  if (!guiApp || guiApp->caretOwner || !window->caretSize) return;
  guiApp->caretOwner = window;
  RefreshCaret(window, false, false);
  window->Update(nullptr);
}

// The new flag is set before the handler runs, so the handler already sees the new state. The same
// `goOn` travels through the whole chain: once it is cleared anywhere, every level above returns
// false.
bool ApplyActivation(Window* window, bool active, Window* other, bool32* goOn, bool direct) {
  Window* parent = window->parent;
  // Below an `inactive` parent nobody is told and no flag changes, yet the call counts as a
  // success.
  if (parent && Has(parent, WindowBits::inactive)) return true;
  bool follows = FollowsItsParent(window);
  if (follows) window->active = active;
  InvalidateFrame(window);
  // Three things count as a refusal here: a false answer, a cleared `goOn`, and a window that has
  // no master once its handler has run. The flag then goes back to the opposite of what was asked.
  if (!window_OnActivate(window, active, other, goOn, direct) || !*goOn || !window->master) {
    window->active = !active;
    return false;
  }
  if (!com::Notify(window_NotifyActivate, window->master, window, active, other))
    return false;
  // `follows` was worked out before the handlers ran and is applied again here, whatever they did
  // to the flag. A window that does not follow ends up with false even when it was told that it is
  // active.
  if (follows) {
    window->active = active;
    if (active && window->caretSize) TakeCaret(window);
  } else {
    window->active = false;
  }
  if (!active && guiApp && guiApp->caretOwner == window) DropCaret(window);
  // A focus that leaves a window through a sibling also reaches the parent's current active child.
  // The recursion stops there, because that child is itself the parent's `activeChild`. Interim
  // windows skip this, as they are not linked as active children.
  if (!active && !Has(window, WindowBits::interim) && parent && parent->activeChild &&
      parent->activeChild != window &&
      (!ApplyActivation(parent->activeChild, false, other, goOn, direct) || !*goOn))
    return false;
  if (!active && window->menuBar) TellMenuBarItLostTheFocus(window->menuBar);
  // The active chain below is told with `direct` false, which is how a handler can tell a change
  // of its own window from one passed down.
  if (Window* child = window->activeChild)
    if (!ApplyActivation(child, active, other, goOn, false) || !*goOn) return false;
  return true;
}

namespace {

// The links of the active child and client in the parent, kept for a
// window that takes the focus.
void BecomeActiveChild(Window* window, Window* parent) {
  // Both former links are read before they change, since SyncMenus needs the former client and the
  // comparison below needs both.
  Window* formerChild = parent->activeChild;
  Window* formerClient = parent->activeClient;
  parent->activeChild = window;
  // A non-client window can be the active child, but the active client and the menus stay with the
  // document.
  if (Has(window, WindowBits::nonClient)) return;
  if (Has(window, WindowBits::isActiveClient) && !window->IsHidden()) parent->activeClient = window;
  if (formerChild != window || formerClient != parent->activeClient)
    SyncMenus(parent, formerClient);
}

bool Deactivation(Window* window, Window* previous) {
  Window* parent = window->parent;
  bool interim = Has(window, WindowBits::interim);
  // There is nothing to give up when the window is not the active child, so this counts as a
  // success. Interim windows go on, because the parent's link never tells whether they are open.
  if (!interim && (parent->activeChild != window || Has(window, WindowBits::inactive))) return true;
  // The link is cleared before ApplyActivation runs; otherwise handlers would still find the
  // window as its parent's active child.
  if (!interim) parent->activeChild = nullptr;
  if (!Has(window, WindowBits::nonClient)) {
    Window* formerClient = parent->activeClient;
    if (Has(window, WindowBits::isActiveClient)) parent->activeClient = nullptr;
    SyncMenus(parent, formerClient);
  }
  // The interim place is freed before the handlers run, and the caret that BecomeInterim had
  // hidden is refreshed for its owner.
  if (window == Interim()) {
    guiApp->interimWindow = nullptr;
    RefreshCaretWindow();
  }
  bool32 goOn = true;
  return ApplyActivation(window, false, previous, &goOn, true) && goOn;
}

// Closes the open interim windows that the newly active window neither lies
// in nor belongs to, the chain of interim masters with them.
bool CloseInterimWindows(Window* window) {
  bool result = true;
  // Take pop-up C, whose master is pop-up B, whose master is an ordinary window. Activating
  // something outside both tells C, then B, and stops at the ordinary master. Activating a window
  // inside B tells only C. A refusal makes the result false but does not stop the walk.
  for (Window* r = Interim();
       r && r != window && !IsInSubtree(window, r) && !IsSlaveOf(window, r);) {
    if (r == Interim()) guiApp->interimWindow = nullptr;
    RefreshCaretWindow();
    bool32 goOn = true;
    if (!ApplyActivation(r, false, window, &goOn, true)) result = false;
    Window* master = r->master;
    r = master && Has(master, WindowBits::interim) ? master : nullptr;
  }
  return result;
}

// `caretOwner` is left alone, so that RefreshCaretWindow can bring the caret back when the interim
// window goes.
void BecomeInterim(Window* window) {
  guiApp->interimWindow = window;
  if (com::Class* platform = PlatformInterface()) interface_SetCaret.OfClass(platform, 0, 0, 0);
  RefreshCaret(window, false, true);
  guiApp->caretShown = false;
}

// A document window takes over its parent's maximized state, or, taking the
// focus from a window that is not maximized, puts the maximized ones back.
void FollowMaximizedState(Window* window, Window* parent, bool maxChild) {
  if (!Has(window, WindowBits::hasMaximize) || parent == Desktop()) return;
  if (maxChild) {
    SetState(window, maximized, false, 0);
    return;
  }
  if (window->state == maximized) return;
  for (Window* sibling = parent->FirstChild(); sibling; sibling = sibling->next)
    if (sibling != window && sibling->state == maximized) SetState(sibling, normal, false, 0);
}

}  // namespace

void RaiseAmongSiblings(Window* window) {
  Window* parent = window->parent;
  if (!parent) return;
  // The end of the child list is the top. With A, B, C and a stay-on-top T, raising A skips T,
  // finds C and gives B, C, A, T. The walk ends at the window itself at the latest, and then
  // nothing moves.
  Window* after = parent->LastChild();
  if (!Has(window, WindowBits::stayOnTop))
    while (after && after != window && Has(after, WindowBits::stayOnTop)) after = after->previous;
  if (after && after != window) parent->children.Move(window, after);
  window->Update(nullptr);
  sys::List& order = parent->childrenOrder;
  if (window->orderLink && window->orderLink != order.last)
    order.Move(window->orderLink, order.last);
}

namespace {

// A remote window under a parent that is neither active nor hidden keeps
// out of the parent's focus.
bool StandsAside(const Window* window) {
  const Window* parent = window->parent;
  return Has(window, WindowBits::isRemote) && !parent->active && !parent->IsHidden();
}

void BringRootForward(Window* window, bool activateRoot, Window* exceptRoot) {
  if (guiApp->fullScreenMode) return;
  // A root waiting for a modal window is not brought forward itself; the modal window takes its
  // place.
  Window* blocker = FindModalBlocker(window);
  Window* root = blocker ? blocker : window;
  if (root->activating) return;
  root->activating = true;
  // The platform may answer at once with an activation of its own; the flag
  // keeps that from asking it again.
  if (activateRoot && root->parent && !root->parent->display && root != exceptRoot && PlatformInterface())
    interface_ActivateRootWindow.OfClass(PlatformInterface(), root);
  root->activating = false;
}

// One activation under way. ActivateWindow fills it, runs it and releases `previous` at the end;
// `ended` tells it to skip the redrawing and the mouse update after an activation that was broken
// off.
struct ActivationPass {
  Window* window;
  bool cascade, evenIfInactive, activateRoot;
  Window* exceptRoot;
  Window* given;     // the caller's previous window, handed on to the ancestors
  Window* previous;  // the window told that it lost the focus; held while the pass runs
  bool ended = false;

  // Tells the window the focus leaves; false when it refused and the
  // activation should end.
  bool DeactivatePrevious(Window* parent) {
    Window* leaving = previous ? previous : parent->activeChild;
    if (leaving && leaving->destroyed) leaving = nullptr;
    Hold(leaving);
    // An interim window opens without taking the focus from anyone; the window found is still
    // held, to be handed to the handlers as the other side.
    if (Has(window, WindowBits::interim) || !leaving || leaving == window) return true;
    bool32 goOn = true;
    // A false answer alone does not stop the pass; only a cleared `goOn` does.
    if (!ApplyActivation(leaving, false, window, &goOn, true)) {
      Window* reread = previous ? previous : parent->activeChild;
      Hold(reread && !reread->destroyed ? reread : nullptr);
    }
    return goOn;
  }

  void Hold(Window* w) {
    // The new reference is taken before the old one is dropped, so holding the same window again
    // cannot release it in between.
    com::oInstance_IncRef(w);
    com::oInstance_DecRef(previous);
    previous = w;
  }

  bool Run() {
    Window* parent = window->parent;
    bool result = true;
    bool changed = parent->activeChild != window;
    // When an interim window refuses to close, the window is neither told, linked nor raised, but
    // its ancestors are still activated below.
    if (cascade && !CloseInterimWindows(window)) result = changed = false;
    if (Has(window, WindowBits::interim)) BecomeInterim(window);
    if (changed && !Has(window, WindowBits::inactive) && !StandsAside(window)) {
      Window* focused = parent->activeChild;
      // This is read before the focus leaves, because the handlers called next may change the
      // active child or its state.
      bool maxChild = focused && focused->state == maximized && parent != Desktop();
      if (!DeactivatePrevious(parent)) return End();
      // A handler of the previous window may have activated this one already; it is then not told
      // a second time.
      if (parent->activeChild != window || Has(window, WindowBits::interim)) {
        bool32 goOn = true;
        result = ApplyActivation(window, true, previous, &goOn, true);
        if (!result && !goOn) return End();
      }
      FollowMaximizedState(window, parent, maxChild);
    }
    // The link must be in place before the parent is activated. ApplyActivation on an ancestor
    // walks down the `activeChild` links, and this is how a window whose parent was not yet active
    // gets its own flag.
    if (result && !Has(window, WindowBits::inactive) && !Has(window, WindowBits::interim) &&
        !StandsAside(window))
      BecomeActiveChild(window, parent);
    if (!Has(window, WindowBits::isRemote)) {
      if (!window->IsRoot()) {
        if (!parent->active)
          ActivateWindow(parent, true, true, evenIfInactive, activateRoot, exceptRoot, given);
      } else {
        BringRootForward(window, activateRoot, exceptRoot);
      }
    }
    if (result && changed && (!Has(window, WindowBits::inactive) || evenIfInactive))
      RaiseAmongSiblings(window);
    return result;
  }

  bool End() {
    ended = true;
    return false;
  }
};

}  // namespace

void Deactivate(Window* window) {
  ActivateWindow(window, false, true, true, true, nullptr, nullptr);
}

bool ActivateWindow(Window* window, bool active, bool cascade, bool evenIfInactive,
                    bool activateRoot, Window* exceptRoot, Window* previous) {
  if (!window || window->destroyed) return true;
  Held hold(window);
  ActivationPass pass{window, cascade, evenIfInactive, activateRoot, exceptRoot, previous, nullptr};
  pass.Hold(previous);
  bool result = true;
  if (Window* parent = window->parent) {
    if (!active) EndMoveSize(window);
    Window* master = window->master;
    // True when the activation really moves the focus: the window is not yet the active child, or
    // it lies outside the open interim window.
    bool away = parent->activeChild != window || (Interim() && !IsInSubtree(window, Interim()));
    if (cascade && away && active && Has(window, WindowBits::modal) && master && master != parent)
      ActivateWindow(master, true, cascade, false, activateRoot, exceptRoot, previous);
    result = active ? pass.Run() : Deactivation(window, pass.previous);
  }
  if (!pass.ended) {
    if (!active || !pass.previous) InvalidateFrame(window);
    if (pass.previous) InvalidateFrame(pass.previous);
    // The pointer may now be over a window that stands differently.
    if (active && !window->IsRoot()) SynthesizeMouseMove(window, false);
  }
  pass.Hold(nullptr);
  return result;
}

bool HandleSystemStateChange(Window* window, bool active, bool activateRoot, Window* exceptRoot,
                             Window* other) {
  // A minimized window goes back to its earlier state before it takes the focus.
  if (active && window->state == minimized) SetState(window, window->previousState, false, 0);
  while (other && other->activeChild) other = other->activeChild;
  Window* interim = Interim();
  Window* interimOwner = interim && interim->master ? interim->master->rootWindow : nullptr;
  // While an interim window is open, a platform change for the root that owns it is left
  // unanswered, so the owner keeps its state.
  if (interim && window == interimOwner) return true;
  bool result = ActivateWindow(window, active, active, false, activateRoot, exceptRoot, other);
  // Once the interim window itself loses the platform's focus, its owner is deactivated too.
  // `interim` was read before the call above, which may have cleared the application's interim
  // window.
  if (!active && window == interim && interimOwner)
    ActivateWindow(interimOwner, false, false, false, activateRoot, exceptRoot, other);
  return result;
}

void Activate(Window* window) { ActivateWindow(window, true, true, true, true, nullptr, nullptr); }

void RegisterActivation(com::Class* cls) {
  com::ClassRegistration window{cls};
  window.Method("Activate", "void Activate(void)", Activate);
  window.Method("Deactivate", "void Deactivate(void)", Deactivate);
}

}  // namespace ovrin::gui
