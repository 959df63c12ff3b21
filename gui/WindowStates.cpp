// Window states. A helper of the Window file.
#include "gui/WindowStates.h"

#include "com/registration.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/WindowLayout.h"
#include "gui/WindowMouse.h"

namespace ovrin::gui {

void SetStateAnchors(Window* window, WindowState state) {
  if (state == maximized) {
    const AnchorValue edge{anchorOffset, {0}};
    window->stateAnchor = {};
    window->stateAnchor.left = window->stateAnchor.top = edge;
    window->stateAnchor.right = window->stateAnchor.bottom = edge;
    window->stateSizeAnchor = {};
  } else {
    window->stateAnchor = window->normalAnchor;
    window->stateSizeAnchor = window->normalSizeAnchor;
  }
}

namespace {

void ApplyStateLayout(Window* window, WindowState state) {
  if (state != window->state) window->previousState = window->state;
  window->state = state;
  SetStateAnchors(window, state);
  // A minimized window keeps its box: the row of minimized windows is not laid out.
  if (state != minimized) ReapplyStateLayout(window);
}

}  // namespace

void SetState(Window* window, WindowState newState, bool, uint mods) {
  if (!window->created) {
    window->state = newState;
    return;
  }
  if (newState != window->state && !window_OnStateChange(window, newState, mods)) return;
  EndMoveSize(window);
  com::Class* platform = PlatformInterface();
  bool root = platform && window->IsRoot() && window != guiApp->desktop;
  if (root) interface_SetRootWindowState.OfClass(platform, window, newState, !window->IsHidden());
  ApplyStateLayout(window, newState);
  if (root)
    interface_PositionRootWindow.OfClass(platform, window, window->position.x, window->position.y,
                                         window->size.w, window->size.h, true, true);
  SynthesizeMouseMove(window->rootWindow, false);
}

void RegisterStateMethods(com::Class* window) {
  com::ClassRegistration{window}.Method(
      "SetState",
      "void SetState(ovrin::gui::WindowState newState, bool activate, ovrin::gui::Modifiers mods)",
      SetState);
}

}  // namespace ovrin::gui
