// The dialog behind the Edit menu's "Go To...": a line number for an edit
// box. One global instance lives from the runtime module's load to its unload.
#pragma once

#include <cstddef>

#include "gui/Window.h"
#include "gui/controls/Button.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/Label.h"

namespace ovrin::gui::dialogs {

struct GoToDialog : Window {
  int line;                    // the number last submitted
  controls::EditBox* editBox;  // held
  controls::Button* goTo;      // the controls are held
  controls::Button* close;
  controls::EditBox* number;
  controls::Label* numberLabel;

  void SetLine(int value);
  int GetLine() const { return line; }
  void SetEditBox(controls::EditBox* value);
  controls::EditBox* GetEditBox() const { return editBox; }
  // The Go To button's work: the box's caret to the line entered and the
  // dialog closed; false when the text has no such line.
  bool Submit();

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(GoToDialog, line) == sizeof(Window) &&
                        sizeof(GoToDialog) == sizeof(Window) + 24,
                    "GoToDialog's fields follow the window's in order");

extern com::Class* class_GoToDialog;

}  // namespace ovrin::gui::dialogs
