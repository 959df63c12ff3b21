// Window states. A helper of the Window file.
#include "gui/WindowStates.h"

#include <initializer_list>

#include "com/registration.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Key.h"
#include "gui/WindowLayout.h"
#include "gui/WindowKeys.h"
#include "gui/WindowMouse.h"
#include "gui/controls/Button.h"
#include "gui/controls/ListBox.h"
#include "sys/String.h"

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
  SyncFrameControls(window);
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

void FillWindowList(Window* parent, controls::ListBox* listBox) {
  if (!parent || !listBox) return;
  for (Window* child = parent->FirstChild(); child; child = child->next) {
    if (!child->cycleLink || !child->style.Has(WindowBits::isActiveClient) ||
        child->style.Has(WindowBits::nonClient))
      continue;
    char caption[sys::MAX_F_STRING];
    child->ComposeCaption(caption, sizeof caption);
    // The row's tag is the window it stands for.
    if (controls::DataRow* row = listBox->AddString(caption))
      row->SetTag(static_cast<int>(reinterpret_cast<intptr_t>(child)));
  }
}

void RegisterStateMethods(com::Class* window) {
  com::ClassRegistration{window}.Method(
      "SetState",
      "void SetState(ovrin::gui::WindowState newState, bool activate, ovrin::gui::Modifiers mods)",
      SetState);
}

}  // namespace ovrin::gui

// ---- Frame buttons ----

namespace ovrin::gui {

namespace {

using controls::Button;

// The frame buttons of a window, each a Button mastered by the window.
enum FrameButton { closeButton, maximizeButton, minimizeButton };

Window** FieldOf(Window* window, FrameButton which) {
  switch (which) {
    case closeButton:
      return &window->closeButton;
    case maximizeButton:
      return &window->maximizeButton;
    case minimizeButton:
      break;
  }
  return &window->minimizeButton;
}

// The buttons of a window maximized under a parent's menu bar sit on that
// menu bar, while it is the parent's active client; elsewhere on the window.
Window* FrameButtonHost(Window* window) {
  Window* parent = window->parent;
  if (window->state != maximized || !parent || !parent->menuBar) return window;
  return parent->activeClient == window ? parent->menuBar : nullptr;
}

bool HasAnyFrameButton(const Window* window) {
  return window->style.Has(WindowBits::hasClose | WindowBits::hasMaximize |
                           WindowBits::hasMinimize);
}

bool Wanted(const Window* window, FrameButton which) {
  if (which == closeButton) return HasAnyFrameButton(window);
  return window->style.Has(WindowBits::hasMaximize | WindowBits::hasMinimize);
}

bool CloseClicked(Window* window, Button*, int, int, uint) {
  window->Destroy(0);
  return true;
}

bool MaximizeClicked(Window* window, Button*, int, int, uint mods) {
  SetState(window, window->state == maximized ? normal : maximized, false, mods);
  return false;
}

bool MinimizeClicked(Window* window, Button*, int, int, uint mods) {
  if (window->state == minimized) {
    SetState(window, normal, false, mods);
    return false;
  }
  SetState(window, minimized, false, mods);
  // The focus moves on to a window that can take keys.
  if (window->parent) CycleChildren(window->parent, false, true, false);
  return false;
}

uint CloseHotKey(const Window* window) {
  if (window->parent && window->parent == Desktop()) return KeyValue(PredefinedKey::altF4);
  if (window->style.Has(WindowBits::isActiveClient)) return KeyValue(PredefinedKey::ctrlF4);
  return 0;
}

uint HotKeyOf(const Window* window, FrameButton which) {
  switch (which) {
    case closeButton:
      return CloseHotKey(window);
    case maximizeButton:
      return KeyValue(PredefinedKey::altEnter);
    case minimizeButton:
      break;
  }
  return KeyValue(PredefinedKey::altM);
}

void BindClick(Button* button, FrameButton which) {
  controls::ButtonBodies bodies;
  bodies.NotifyClicked = which == closeButton      ? CloseClicked
                         : which == maximizeButton ? MaximizeClicked
                                                   : MinimizeClicked;
  com::FillInstance(button, bodies);
}

Button* NewFrameButton(Window* window, Window* host, FrameButton which) {
  Button* button = controls::NewButton();
  if (!button) return nullptr;
  button->SetParent(host);
  button->SetMaster(window);
  button->SetInactive(true);
  button->SetNonClient(true);
  // The skin places and shows it.
  button->SetVisible(false);
  button->SetHotKey(HotKeyOf(window, which));
  BindClick(button, which);
  if (!button->Create()) {
    com::oInstance_IncRef(button);
    com::oInstance_DecRef(button);
    return nullptr;
  }
  return button;
}

// The symbol a text skin shows, and whether the button can be used.
void Refresh(Window* window, Button* button, FrameButton which) {
  switch (which) {
    case closeButton:
      button->SetSymbol(88);
      button->SetDisabled(!window->style.Has(WindowBits::hasClose));
      return;
    case maximizeButton:
      button->SetSymbol(window->state == maximized ? 18 : 24);
      button->SetDisabled(!window->style.Has(WindowBits::hasMaximize));
      return;
    case minimizeButton:
      button->SetSymbol(window->state == minimized ? 18 : 25);
      button->SetDisabled(!window->style.Has(WindowBits::hasMinimize));
      return;
  }
}

void SyncFrameButton(Window* window, Window* host, FrameButton which) {
  Window** field = FieldOf(window, which);
  bool wanted = host && Wanted(window, which);
  if (*field && (!wanted || (*field)->parent != host)) {
    Window* unwanted = *field;
    *field = nullptr;
    unwanted->Destroy(0);
  }
  if (!wanted) return;
  if (!*field) *field = NewFrameButton(window, host, which);
  if (*field) Refresh(window, static_cast<Button*>(*field), which);
}

}  // namespace

void SyncFrameControls(Window* window) {
  if (!window || window->destroyed) return;
  Window* host = FrameButtonHost(window);
  for (FrameButton which : {closeButton, maximizeButton, minimizeButton})
    SyncFrameButton(window, host, which);
  SyncScrollBars(window);
  window_UpdateNonClient(window);
}

void DropForeignFrameButtons(Window* window) {
  for (FrameButton which : {closeButton, maximizeButton, minimizeButton}) {
    Window** field = FieldOf(window, which);
    Window* button = *field;
    *field = nullptr;
    if (button && button->parent != window) button->Destroy(0);
  }
}

}  // namespace ovrin::gui
