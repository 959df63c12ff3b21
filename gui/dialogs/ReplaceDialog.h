// The dialog behind the Edit menu's "Replace...": matches found one by one
// or all at once, in the whole text or in a selection, replaced by another
// text. A sequence of clicks runs from its first search to its report.
#pragma once

#include <cstddef>

#include "gui/Window.h"
#include "gui/controls/Button.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/Label.h"

namespace ovrin::gui::dialogs {

struct ReplaceDialog : Window {
  controls::EditBox* editBox;  // held; the controls are held too
  int boundX, boundY;          // where the sequence stops
  controls::EditLine* boundLine;
  int wraps;
  bool32 continued;
  int foundCount;
  int replacedCount;
  controls::EditBox* replaceWith;
  controls::Label* replaceWithLabel;
  controls::Button* wholeWord;
  controls::Button* matchCase;
  controls::Button* selection;
  controls::Button* wholeFile;
  controls::Label* replaceIn;
  controls::Button* findNext;
  controls::Button* replace;
  controls::Button* replaceAll;
  controls::Button* cancel;
  controls::EditBox* findWhat;
  controls::Label* findWhatLabel;

  void SetEditBox(controls::EditBox* value);
  const char* GetSearchString() const;
  void SetSearchString(const char* value);
  const char* GetReplaceString() const;
  void SetReplaceString(const char* value);
  bool32 GetWholeWord() const;
  void SetWholeWord(bool32 value);
  bool32 GetMatchCase() const;
  void SetMatchCase(bool32 value);

  // The buttons' work without their reports: Find Next (or Replace, which
  // first replaces the selected match) leaves the next match selected and
  // answers whether the sequence goes on; Replace All runs to its end (a
  // selection searched in vain comes back).
  bool FindOrReplace(bool replaceSelected);
  void ReplaceEveryMatch();
  // The report of a finished sequence, then the dialog as at its start.
  void Report();

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(ReplaceDialog, editBox) == sizeof(Window) &&
                        offsetof(ReplaceDialog, replaceWith) == sizeof(Window) + 32 &&
                        sizeof(ReplaceDialog) == sizeof(Window) + 84,
                    "ReplaceDialog's fields follow the window's in order");

extern com::Class* class_ReplaceDialog;

}  // namespace ovrin::gui::dialogs
