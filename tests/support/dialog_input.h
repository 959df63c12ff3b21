// The dialog that a modal loop shows on the desktop, and keys and clicks
// handed to it as the input routing hands them over, for tests that answer
// dialogs from the loop's input pass:
//
//   test::platform.onProcessInput = [] {
//     if (gui::Window* box = test::OpenOnDesktop(dialogs::class_MessageBox))
//       test::PressKey(box, gui::KeyValue(gui::KeyCode::y));
//   };
#pragma once

#include "com/instance.h"
#include "gui/GuiApplication.h"
#include "gui/Window.h"
#include "gui/PlatformEntry.h"

namespace ovrin::test {

// The first created, not yet destroyed window of the class on the desktop.
inline gui::Window* OpenOnDesktop(com::Class* cls) {
  for (gui::Window* child = gui::Desktop()->FirstChild(); child; child = child->next)
    if (com::oClass_IsDerived(child->_class, cls) && child->created && !child->destroyed)
      return child;
  return nullptr;
}

inline void PressKey(gui::Window* window, uint key) {
  gui::DispatchKey(window, gui::window_OnKeyDown.vid, key, 0);
  gui::DispatchKey(window, gui::window_OnKeyUp.vid, key, 0);
}

inline void ClickButton(gui::Window* button) {
  gui::window_OnLeftButtonDown(button, 2, 2, 0);
  gui::window_OnLeftButtonUp(button, 2, 2, 0);
}

}  // namespace ovrin::test
