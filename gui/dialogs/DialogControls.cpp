// The controls of the find, replace and go-to dialogs, and their reports.
#include "gui/dialogs/DialogControls.h"

#include "com/registration.h"
#include "gui/Anchor.h"
#include "gui/dialogs/MessageBox.h"

namespace ovrin::gui::dialogs {

namespace {

// Builds and wires the controls that several dialogs share. The Make functions go through
// AdoptControl, which creates an instance, takes a reference and attaches it to the dialog as
// parent and master; ReleaseControl must later give that reference back. Text, hot key and place
// are set afterwards. The two property pointers are filled through the import table, so
// SetUpDialog relies on DeclareDialogImports having run. The small helpers at the end accept null,
// which lets callers carry on when a control could not be made.
com::Property* property_Window_tabCycle;
com::Property* property_Window_minClientSize;

// Window registers after the dialogs.
const com::ImportDecl dialogImports[] = {
    com::ImportProperty(&property_Window_tabCycle, "ovrin::gui::Window", "tabCycle"),
    com::ImportProperty(&property_Window_minClientSize, "ovrin::gui::Window", "minClientSize"),
};

bool CloseClicked(Window* dialog, controls::Button* button, int x, int y, uint mods) {
  return dialog->ButtonCloseDialog(button, x, y, mods);
}

template <typename T>
T* Adopt(Window* dialog, com::Class* cls) {
  return static_cast<T*>(AdoptControl(dialog, cls));
}

// Starts from an empty anchor, so a side given as 0 stays unanchored and the width or height
// decides that extent.
void Place(Window* control, const Placement& at) {
  Anchor anchor{};
  if (at.left) anchor.left = {anchorOffset, {at.left}};
  if (at.top) anchor.top = {anchorOffset, {at.top}};
  if (at.right) anchor.right = {anchorOffset, {at.right}};
  SetAnchor(control, &anchor);
  const sys::Size size{at.width, at.height};
  control->SetSize(&size);
}

}  // namespace

Window* AdoptControl(Window* dialog, com::Class* cls) {
  if (!cls) return nullptr;
  auto* control = static_cast<Window*>(com::oInstance_New(cls));
  if (!control) return nullptr;
  // The reference is taken before the control is handed to its parent and master, so it is already
  // held while those calls run.
  com::oInstance_IncRef(control);
  control->SetParent(dialog);
  control->SetMaster(dialog);
  return control;
}

void DeclareDialogImports(com::Module* module) { com::DeclareImports(module, dialogImports); }
void ForgetDialogImports(com::Module* module) { com::ForgetImports(module, dialogImports); }

void SetUpDialog(Window* dialog, const char* text, int minWidth, int minHeight) {
  dialog->SetTextProperty(text);
  dialog->SetBackground(gfx::Color{dialogFace});
  dialog->SetHasClose(true);
  com::SetProperty<bool32>(property_Window_tabCycle, dialog, true);
  const sys::Size least{minWidth, minHeight};
  // The same size serves as the minimum and as the initial client size, so the dialog opens at its
  // smallest.
  com::SetProperty<const sys::Size*>(property_Window_minClientSize, dialog, &least);
  dialog->SetClientSize(&least);
}

controls::Button* MakeButton(Window* dialog, const char* text, const Placement& at, uint hotKey) {
  auto* button = Adopt<controls::Button>(dialog, controls::class_Button);
  if (!button) return nullptr;
  button->SetTextProperty(text);
  button->SetHotKey(hotKey);
  Place(button, at);
  return button;
}

controls::Button* MakeOption(Window* dialog, const char* text, int x, int y, uint hotKey,
                             bool radio) {
  auto* button = Adopt<controls::Button>(dialog, controls::class_Button);
  if (!button) return nullptr;
  if (radio)
    button->SetIsRadio(true);
  else
    button->SetIsCheckbox(true);
  button->SetTextProperty(text);
  button->SetHotKey(hotKey);
  const sys::Point place{x, y};
  button->SetPosition(&place);
  return button;
}

controls::Label* MakeLabel(Window* dialog, const char* text, int x, int y, Window* labeled) {
  auto* label = Adopt<controls::Label>(dialog, controls::class_Label);
  if (!label) return nullptr;
  if (text) label->SetTextProperty(text);
  if (labeled) label->SetLabeledWindow(labeled);
  const sys::Point place{x, y};
  label->SetPosition(&place);
  return label;
}

controls::EditBox* MakeTextField(Window* dialog, const char* text, const Placement& at,
                                 uint hotKey) {
  auto* box = Adopt<controls::EditBox>(dialog, controls::class_EditBox);
  if (!box) return nullptr;
  box->SetTextProperty(text);
  box->SetHotKey(hotKey);
  Place(box, at);
  return box;
}

void ReleaseControl(Window* control) {
  if (control) com::oInstance_DecRef(control);
}

bool TypeInto(controls::EditBox* field, uint key, com::unichar ch) {
  // Returning true without touching the focus leaves control characters, such as Tab or Enter, to
  // the dialog's other handling.
  if (!field || ch <= 31 || ch == 128) return true;
  Activate(field);
  return window_OnKeyHit(field, key, ch);
}

// Fills the handler into this one button instance, not into the Button class.
void CloseOnClick(controls::Button* button) {
  controls::ButtonBodies bodies;
  bodies.NotifyClicked = CloseClicked;
  com::FillInstance(button, bodies);
}

void ShowMessage(Window* master, const char* title, const char* text) {
  MessageBox* message = NewMessageBox();
  if (!message) return;
  // Held across Modal, so that the box is still there for the matching release after it closes.
  com::oInstance_IncRef(message);
  message->SetMaster(master);
  message->SetType(MessageBoxType::ok);
  message->SetTextProperty(title);
  message->SetContents(text);
  message->Modal();
  com::oInstance_DecRef(message);
}

// Stops at the first character that is not a digit: "12ab" gives 12, while "-5" and " 5" give 0.
int LeadingNumber(const char* text) {
  if (!text) return 0;
  long long number = 0;
  for (const char* digit = text; *digit >= '0' && *digit <= '9'; digit++) {
    number = number * 10 + (*digit - '0');
    // Checked after each digit, so the next multiplication starts from at most 2147483647 and
    // cannot overflow the long long; "99999999999" gives 2147483647.
    if (number > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return static_cast<int>(number);
}

bool IsChecked(const controls::Button* button) { return button && button->GetChecked(); }

void SetChecked(controls::Button* button, bool checked) {
  if (button) button->SetChecked(checked);
}

void SetEnabled(Window* window, bool enabled) {
  if (window) window->SetDisabled(!enabled);
}

bool IsEmpty(const char* text) { return !text || !text[0]; }

}  // namespace ovrin::gui::dialogs
