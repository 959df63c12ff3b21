// Activation: every window keeps one active child, and the chain of active
// children from a root down is where keys go. Activating a window tells the
// window it replaces and then the window itself (each with its active chain
// and its master), closes interim pop-ups that the activation leaves, moves
// the caret, raises the window among its siblings and activates its
// ancestors up to the root, whose platform window is brought forward.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "gui/PlatformEntry.h"
#include "gui/forward.h"

namespace ovrin::gui {

// Activates (or deactivates) the window; false when a handler refused.
// `cascade` also closes interim windows the window does not lie in and
// activates a modal window's master first; `evenIfInactive` raises an
// `inactive` window too; `activateRoot` lets a root ask the platform for the
// foreground, unless it is `exceptRoot` (the root the platform just
// activated). `previous` is the window told that it loses the focus, when it
// is not the parent's active child.
bool ActivateWindow(Window* window, bool active, bool cascade, bool evenIfInactive,
                    bool activateRoot, Window* exceptRoot, Window* previous);
// Tells the window (OnActivate, then its master's NotifyActivate) and its
// active chain; keeps their `active` flags and the caret in step. `other`
// is the window on the other side of the change; a handler that clears
// `goOn` or answers false refuses it.
bool ApplyActivation(Window* window, bool active, Window* other, bool32* goOn, bool direct);
// Above the ordinary siblings, below the stay-on-top ones unless it is one;
// last in its parent's order list.
void RaiseAmongSiblings(Window* window);

// Erases the caret window's bar and hides the platform caret; the window
// stays the caret window.
void HideCaret(Window* window);
// The window takes the caret, drawn and repainted, when it has one and no
// window holds it.
void OfferCaret(Window* window);

// The registered Deactivate: the window gives up the activation, with
// cascade, even when inactive.
void Deactivate(Window* window);
// Activate and Deactivate, registered on the window class.
void RegisterActivation(com::Class* window);

}  // namespace ovrin::gui
