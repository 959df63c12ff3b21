/*
 * Searches an edit box it is handed for a typed text, from a small fixed-border window. Construct
 * builds the controls and hooks the two buttons; a click on Find Next runs FindNext, which reads
 * the text and the options straight from the controls, so no second copy of the settings has to be
 * kept in step. A match closes the dialog, while a miss leaves it open under a message. The option
 * setters write to those same controls and then fire the property's watchers. A search can succeed
 * only after SetEditBox has supplied a target.
 */
#include "gui/dialogs/FindDialog.h"

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gui/dialogs/DialogControls.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace ovrin::gui::dialogs {

Class* class_FindDialog;

namespace {

PropertyGlobals property_FindDialog_editBox;
PropertyGlobals property_FindDialog_searchString;
PropertyGlobals property_FindDialog_wholeWord;
PropertyGlobals property_FindDialog_matchCase;
PropertyGlobals property_FindDialog_searchUp;

FindDialog* DialogOf(Window* window) { return static_cast<FindDialog*>(window); }

// FindNext returns false both for a miss and for a missing edit box, so the same message covers
// the two. After a match the dialog has already been destroyed, and nothing here touches it again.
bool FindNextClicked(Window* dialog, Button*, int, int, uint) {
  if (!DialogOf(dialog)->FindNext()) ShowMessage(dialog, "Find", "Search string not found.");
  return true;
}

bool CancelClicked(Window* dialog, Button*, int, int, uint) {
  // Both ways of closing, this one and a match in FindNext, activate the find-what box before
  // Destroy, so the button just pressed is not left as the active control.
  if (Window* findWhat = DialogOf(dialog)->findWhat) Activate(findWhat);
  dialog->Destroy(0);
  return true;
}

// Typing anywhere in the dialog types into the find-what box.
bool Find_OnKeyHit(Window* window, uint key, com::unichar ch) {
  return TypeInto(DialogOf(window)->findWhat, key, ch);
}

}  // namespace

void FindDialog::SetEditBox(EditBox* value) {
  // The hold taken here is given up when another box is set, or when Destruct passes null.
  Hold(editBox, value);
  FirePropertyWatchers(this, property_FindDialog_editBox);
}

const char* FindDialog::GetSearchString() const {
  return findWhat ? findWhat->GetContents() : nullptr;
}

void FindDialog::SetSearchString(const char* value) {
  // Without a find-what box the value is dropped, yet the watchers still fire.
  if (findWhat) findWhat->SetContents(value);
  FirePropertyWatchers(this, property_FindDialog_searchString);
}

bool32 FindDialog::GetWholeWord() const { return IsChecked(wholeWord); }

void FindDialog::SetWholeWord(bool32 value) {
  SetChecked(wholeWord, value);
  FirePropertyWatchers(this, property_FindDialog_wholeWord);
}

bool32 FindDialog::GetMatchCase() const { return IsChecked(matchCase); }

void FindDialog::SetMatchCase(bool32 value) {
  SetChecked(matchCase, value);
  FirePropertyWatchers(this, property_FindDialog_matchCase);
}

bool32 FindDialog::GetSearchUp() const { return IsChecked(up); }

void FindDialog::SetSearchUp(bool32 value) {
  // True checks "Up" and false checks "Down". The other button is not cleared here, so
  // GetSearchUp, which looks at "Up" alone, relies on the two excluding each other.
  SetChecked(value ? up : down, true);
  FirePropertyWatchers(this, property_FindDialog_searchUp);
}

bool FindDialog::FindNext() {
  const char* text = GetSearchString();
  // The last argument is the direction turned round: with "Up" unchecked, Find gets true and
  // searches forward. Any result but notFound counts as a match.
  if (!editBox || editBox->Find(text, GetWholeWord(), GetMatchCase(), !GetSearchUp()) == notFound)
    return false;
  if (findWhat) Activate(findWhat);
  Destroy(0);
  return true;
}

bool FindDialog::Construct(void* instance) {
  auto* dialog = static_cast<FindDialog*>(static_cast<Instance*>(instance));
  SetUpDialog(dialog, "Find", 400, 112);
  dialog->SetBorderStyle(WindowBits::fixed);
  dialog->wholeWord =
      MakeOption(dialog, "Whole word only", 10, 40, KeyValue(PredefinedKey::altW), false);
  dialog->matchCase =
      MakeOption(dialog, "Match case", 10, 60, KeyValue(PredefinedKey::altC), false);
  dialog->up = MakeOption(dialog, "Up", 220, 50, KeyValue(PredefinedKey::altU), true);
  dialog->down = MakeOption(dialog, "Down", 220, 70, KeyValue(PredefinedKey::altD), true);
  dialog->direction = MakeLabel(dialog, "Direction", 220, 35, nullptr);
  dialog->findNext =
      MakeButton(dialog, "Find Next", {0, 10, 10, 80, 0}, KeyValue(PredefinedKey::altF));
  dialog->cancel = MakeButton(dialog, "Cancel", {0, 45, 10, 80, 0}, KeyValue(KeyCode::escape));
  dialog->findWhat =
      MakeTextField(dialog, "Find what:", {100, 10, 100, 0, 20}, KeyValue(PredefinedKey::altN));
  // The label is given the find-what box, so that box has to be made first.
  dialog->findWhatLabel = MakeLabel(dialog, nullptr, 10, 10, dialog->findWhat);
  // Construction still succeeds when one of these is missing, but the dialog then has no checked
  // direction, default button or click handlers.
  if (!dialog->findNext || !dialog->cancel || !dialog->down) return true;
  dialog->down->SetChecked(true);
  dialog->findNext->SetIsDefault(true);
  dialog->findNext->options.Set(ButtonBits::keyRepeat, true);
  // This local is the table of handlers and hides the member of the same name, hence the dialog->
  // in front of the button. FillInstance applies it to this one button, not to its class.
  ButtonBodies findNext;
  findNext.NotifyClicked = FindNextClicked;
  FillInstance(dialog->findNext, findNext);
  ButtonBodies cancel;
  cancel.NotifyClicked = CancelClicked;
  FillInstance(dialog->cancel, cancel);
  return true;
}

void FindDialog::Destruct(void* instance) {
  auto* dialog = static_cast<FindDialog*>(static_cast<Instance*>(instance));
  // Going through the setter drops the hold on the target and tells the watchers; the nine
  // controls are then released one by one.
  dialog->SetEditBox(nullptr);
  Release(dialog->wholeWord);
  Release(dialog->matchCase);
  Release(dialog->up);
  Release(dialog->down);
  Release(dialog->direction);
  Release(dialog->findNext);
  Release(dialog->cancel);
  Release(dialog->findWhat);
  Release(dialog->findWhatLabel);
}

namespace {

// Each row names the setter, the getter and the globals whose watchers that setter fires. With a
// null getter, editBox can be set but not read as a property.
const PropertyDecl findProperties[] = {
    {"editBox", "ovrin::gui::controls::EditBox", MethodThunk<&FindDialog::SetEditBox>::Call,
     nullptr, &property_FindDialog_editBox},
    {"searchString", "char *", MethodThunk<&FindDialog::SetSearchString>::Call,
     MethodThunk<&FindDialog::GetSearchString>::Call, &property_FindDialog_searchString},
    {"wholeWord", "bool", MethodThunk<&FindDialog::SetWholeWord>::Call,
     MethodThunk<&FindDialog::GetWholeWord>::Call, &property_FindDialog_wholeWord},
    {"matchCase", "bool", MethodThunk<&FindDialog::SetMatchCase>::Call,
     MethodThunk<&FindDialog::GetMatchCase>::Call, &property_FindDialog_matchCase},
    {"searchUp", "bool", MethodThunk<&FindDialog::SetSearchUp>::Call,
     MethodThunk<&FindDialog::GetSearchUp>::Call, &property_FindDialog_searchUp},
};

}  // namespace

}  // namespace ovrin::gui::dialogs

using namespace ovrin::gui::dialogs;

void RegisterModule_FindDialog(Module* module) {
  ClassRegistration dialog = DeclareClass<FindDialog, Window>(
      &class_FindDialog, "ovrin::gui::dialogs::FindDialog", "ovrin::gui::Window", module);
  WindowBodies bodies;
  // Key hits are handled for the class, so this applies to every FindDialog, unlike the click
  // handlers that Construct puts on single buttons.
  bodies.OnKeyHit = Find_OnKeyHit;
  dialog.Fill(bodies);
  AddProperties(dialog.cls, findProperties);
}

void UnregisterModule_FindDialog(Module* module) {
  ForgetProperties(module, findProperties);
  // The class pointer is cleared only for a module that belongs to the program; otherwise it keeps
  // its value.
  if (BelongsToProgram(module)) class_FindDialog = nullptr;
}
