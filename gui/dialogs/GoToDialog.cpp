/*
 * Moves an edit box's caret to a line whose number the user types. The text of the number box
 * drives the dialog: each update runs NumberEdited, which enables or disables Go To, and a click
 * runs Submit, which parses the text afresh and closes the dialog if the edit box accepts the
 * line. SetLine works the other way, writing a number into the box and repeating the enabling
 * check. Users count lines from 1, the edit box from 0.
 */
#include "gui/dialogs/GoToDialog.h"

#include <cstdio>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gui/dialogs/DialogControls.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace ovrin::gui::dialogs {

Class* class_GoToDialog;

namespace {

PropertyGlobals property_GoToDialog_line;
PropertyGlobals property_GoToDialog_editBox;

GoToDialog* DialogOf(Window* window) { return static_cast<GoToDialog*>(window); }

bool GoToClicked(Window* dialog, Button*, int, int, uint) {
  // Submit fails alike for a refused line and for a missing edit box; either way the dialog stays
  // open for another try.
  if (!DialogOf(dialog)->Submit()) ShowMessage(dialog, "Go To", "No such line.");
  return true;
}

// Go To cannot be pressed while the number reads as 0.
void NumberEdited(Window* dialog, EditBox* number) {
  SetEnabled(DialogOf(dialog)->goTo, LeadingNumber(number->GetContents()) != 0);
}

bool GoTo_OnPostCreate(Window* window) {
  // Puts the focus in the number box as soon as the window exists, so typing can start at once.
  if (Window* number = DialogOf(window)->number) Activate(number);
  return true;
}

}  // namespace

void GoToDialog::SetLine(int value) {
  line = value;
  if (number) {
    // Room for any 32-bit int: "-2147483648" takes 11 characters and the terminator.
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    // Zero stands for no line and is shown as an empty box.
    number->SetContents(value ? text : nullptr);
    NumberEdited(this, number);
  }
  FirePropertyWatchers(this, property_GoToDialog_line);
}

void GoToDialog::SetEditBox(EditBox* value) {
  Hold(editBox, value);
  FirePropertyWatchers(this, property_GoToDialog_editBox);
}

bool GoToDialog::Submit() {
  int n = number ? LeadingNumber(number->GetContents()) : 0;
  // Stored before the jump is tried, so a refused number stays in line. The field is written
  // directly, without SetLine, so no watchers fire.
  line = n;
  // Converts to the edit box's count from 0: 12 becomes 11, 1 becomes 0, and anything below 1 also
  // goes to 0, the first line.
  if (!editBox || !editBox->GoToLineNum(n > 0 ? n - 1 : 0)) return false;
  Destroy(0);
  return true;
}

bool GoToDialog::Construct(void* instance) {
  auto* dialog = static_cast<GoToDialog*>(static_cast<Instance*>(instance));
  SetUpDialog(dialog, "Go To Line...", 300, 80);
  dialog->goTo = MakeButton(dialog, "Go To", {0, 10, 10, 80, 0}, KeyValue(PredefinedKey::altG));
  dialog->close = MakeButton(dialog, "Close", {0, 45, 10, 80, 0}, KeyValue(KeyCode::escape));
  dialog->number =
      MakeTextField(dialog, "Line number:", {120, 10, 100, 0, 20}, KeyValue(PredefinedKey::altL));
  dialog->numberLabel = MakeLabel(dialog, nullptr, 10, 10, dialog->number);
  // A missing control ends the setup early but does not fail the construction; the methods that
  // use the number box test it for null.
  if (!dialog->goTo || !dialog->close || !dialog->number) return true;
  dialog->goTo->SetIsDefault(true);
  ButtonBodies goTo;
  goTo.NotifyClicked = GoToClicked;
  FillInstance(dialog->goTo, goTo);
  CloseOnClick(dialog->close);
  EditBoxBodies number;
  number.NotifyUpdate = NumberEdited;
  FillInstance(dialog->number, number);
  // Run once by hand so that Go To matches the untouched number box before the first edit arrives.
  NumberEdited(dialog, dialog->number);
  return true;
}

void GoToDialog::Destruct(void* instance) {
  auto* dialog = static_cast<GoToDialog*>(static_cast<Instance*>(instance));
  dialog->SetEditBox(nullptr);
  Release(dialog->goTo);
  Release(dialog->close);
  Release(dialog->number);
  Release(dialog->numberLabel);
}

namespace {

// Reading line gives the stored field, not the text in the box, so a number typed but not yet
// submitted does not show.
const PropertyDecl goToProperties[] = {
    {"line", "int", MethodThunk<&GoToDialog::SetLine>::Call,
     MethodThunk<&GoToDialog::GetLine>::Call, &property_GoToDialog_line},
    {"editBox", "ovrin::gui::controls::EditBox", MethodThunk<&GoToDialog::SetEditBox>::Call,
     MethodThunk<&GoToDialog::GetEditBox>::Call, &property_GoToDialog_editBox},
};

}  // namespace

}  // namespace ovrin::gui::dialogs

using namespace ovrin::gui::dialogs;

void RegisterModule_GoToDialog(Module* module) {
  ClassRegistration dialog = DeclareClass<GoToDialog, Window>(
      &class_GoToDialog, "ovrin::gui::dialogs::GoToDialog", "ovrin::gui::Window", module);
  WindowBodies bodies;
  bodies.OnPostCreate = GoTo_OnPostCreate;
  dialog.Fill(bodies);
  AddProperties(dialog.cls, goToProperties);
  // Paired with ForgetDialogImports, which the unregistering function calls first.
  DeclareDialogImports(module);
}

void UnregisterModule_GoToDialog(Module* module) {
  ForgetDialogImports(module);
  ForgetProperties(module, goToProperties);
  if (BelongsToProgram(module)) class_GoToDialog = nullptr;
}
