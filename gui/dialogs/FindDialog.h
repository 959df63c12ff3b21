// The dialog behind the Edit menu's "Find...": a text searched for in an
// edit box, either way, as a whole word or matching case.
#pragma once

#include <cstddef>

#include "gui/Window.h"
#include "gui/controls/Button.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/Label.h"

namespace ovrin::gui::dialogs {

struct FindDialog : Window {
  controls::EditBox* editBox;  // held; the controls are held too
  controls::Button* wholeWord;
  controls::Button* matchCase;
  controls::Button* up;
  controls::Button* down;
  controls::Label* direction;
  controls::Button* findNext;
  controls::Button* cancel;
  controls::EditBox* findWhat;
  controls::Label* findWhatLabel;

  void SetEditBox(controls::EditBox* value);
  const char* GetSearchString() const;
  void SetSearchString(const char* value);
  bool32 GetWholeWord() const;
  void SetWholeWord(bool32 value);
  bool32 GetMatchCase() const;
  void SetMatchCase(bool32 value);
  bool32 GetSearchUp() const;
  void SetSearchUp(bool32 value);
  // The Find Next button's work: the next match selected and the dialog
  // closed; false when nothing matches.
  bool FindNext();

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(FindDialog, editBox) == sizeof(Window) &&
                        sizeof(FindDialog) == sizeof(Window) + 40,
                    "FindDialog's fields follow the window's in order");

extern com::Class* class_FindDialog;

}  // namespace ovrin::gui::dialogs
