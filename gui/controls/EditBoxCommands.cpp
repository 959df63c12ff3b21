// The Edit menu's search commands and the search settings every edit box
// of the process shares, so that F3 repeats the last search of either dialog.
#include <cstring>

#include "com/registration.h"
#include "gui/controls/EditBoxInput.h"
#include "gui/dialogs/FindDialog.h"
#include "gui/dialogs/ReplaceDialog.h"

namespace ovrin::gui::controls {

namespace {

using dialogs::FindDialog;
using dialogs::ReplaceDialog;

constexpr int searchTextBytes = 1024;

struct SearchSettings {
  char searchText[searchTextBytes + 1];
  char replaceText[searchTextBytes + 1];
  bool wholeWord;
  bool matchCase;
  bool searchUp;
} settings;

// Longer texts are cut to what the buffers keep, on a character's boundary.
void Keep(char (&kept)[searchTextBytes + 1], const char* text) {
  int length = text ? static_cast<int>(strnlen(text, searchTextBytes + 1)) : 0;
  if (length > searchTextBytes) {
    length = searchTextBytes;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) length--;
  }
  memcpy(kept, text ? text : "", length);
  kept[length] = 0;
}

// Reached by name: the dialogs register after the edit box.
com::Class* class_FindDialog;
com::Class* class_ReplaceDialog;
com::Property* property_Window_isModal;
com::Property* property_GoToDialog_editBox;

const com::ImportDecl commandImports[] = {
    com::ImportClass(&class_FindDialog, "ovrin::gui::dialogs::FindDialog"),
    com::ImportClass(&class_ReplaceDialog, "ovrin::gui::dialogs::ReplaceDialog"),
    com::ImportProperty(&property_Window_isModal, "ovrin::gui::Window", "isModal"),
    com::ImportProperty(&property_GoToDialog_editBox, "ovrin::gui::dialogs::GoToDialog", "editBox"),
};

void FindClosed(Window*, Window* window, DialogResult) {
  auto* dialog = static_cast<FindDialog*>(window);
  settings.searchUp = dialog->GetSearchUp();
  Keep(settings.searchText, dialog->GetSearchString());
  settings.matchCase = dialog->GetMatchCase();
  settings.wholeWord = dialog->GetWholeWord();
}

void ReplaceClosed(Window*, Window* window, DialogResult) {
  auto* dialog = static_cast<ReplaceDialog*>(window);
  if (const char* with = dialog->GetReplaceString()) Keep(settings.replaceText, with);
  Keep(settings.searchText, dialog->GetSearchString());
  settings.matchCase = dialog->GetMatchCase();
  settings.wholeWord = dialog->GetWholeWord();
}

// A modal dialog of `cls` over the box's master, told when it goes.
template <typename Dialog>
Dialog* NewDialog(com::Class* cls, EditBox* box, void (*closed)(Window*, Window*, DialogResult)) {
  if (!cls) return nullptr;
  auto* dialog = static_cast<Dialog*>(com::oInstance_New(cls));
  if (!dialog) return nullptr;
  dialog->SetMaster(box->GetMaster());
  com::SetProperty<bool32>(property_Window_isModal, dialog, true);
  WindowBodies bodies;
  bodies.NotifyDestroyed = closed;
  com::FillInstance(dialog, bodies);
  return dialog;
}

// A dialog that could not come up holds no reference and goes at once.
void Open(Window* dialog) {
  if (dialog->Create()) return;
  com::oInstance_IncRef(dialog);
  com::oInstance_DecRef(dialog);
}

}  // namespace

namespace editBoxPrivate {

void DeclareCommandImports(com::Module* module) { com::DeclareImports(module, commandImports); }
void ForgetCommandImports(com::Module* module) { com::ForgetImports(module, commandImports); }

void OpenFind(EditBox* box) {
  auto* dialog = NewDialog<FindDialog>(class_FindDialog, box, FindClosed);
  if (!dialog) return;
  dialog->SetEditBox(box);
  dialog->SetSearchString(settings.searchText);
  dialog->SetMatchCase(settings.matchCase);
  dialog->SetWholeWord(settings.wholeWord);
  dialog->SetSearchUp(settings.searchUp);
  Open(dialog);
}

void OpenReplace(EditBox* box) {
  auto* dialog = NewDialog<ReplaceDialog>(class_ReplaceDialog, box, ReplaceClosed);
  if (!dialog) return;
  dialog->SetSearchString(settings.searchText);
  dialog->SetReplaceString(settings.replaceText);
  dialog->SetMatchCase(settings.matchCase);
  dialog->SetWholeWord(settings.wholeWord);
  dialog->SetEditBox(box);
  Open(dialog);
}

void FindAgain(EditBox* box, bool up) {
  if (!settings.searchText[0]) return OpenFind(box);
  box->Find(settings.searchText, settings.wholeWord, settings.matchCase, !up);
}

void OpenGoTo(EditBox* box) {
  if (!goToDialog) return;
  com::SetProperty<EditBox*>(property_GoToDialog_editBox, goToDialog, box);
  goToDialog->SetMaster(box->GetMaster());
  goToDialog->Create();
}

}  // namespace editBoxPrivate

}  // namespace ovrin::gui::controls
