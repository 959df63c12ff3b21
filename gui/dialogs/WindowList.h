// The window list: the document windows of its master in a list, one of
// which the user picks to activate. Run modally, its result is the chosen
// window, or 0 when cancelled:
//
//   WindowList* list = NewWindowList();
//   list->SetMaster(frame);
//   auto* chosen = reinterpret_cast<Window*>(intptr_t(list->Modal()));
#pragma once

#include <cstddef>

#include "gui/Window.h"
#include "gui/controls/Button.h"
#include "gui/controls/Label.h"
#include "gui/controls/ListBox.h"

namespace ovrin::gui::dialogs {

struct WindowList : Window {
  controls::Button* okButton;  // the controls are held
  controls::Button* cancelButton;
  controls::ListBox* windowsList;
  controls::Label* label;

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(WindowList, okButton) == sizeof(Window) &&
                        sizeof(WindowList) == sizeof(Window) + 16,
                    "WindowList's four references follow the window's fields");

extern com::Class* class_WindowList;

// A new list (unreferenced), or null before the class is registered.
WindowList* NewWindowList();

}  // namespace ovrin::gui::dialogs
