// What the find, replace and go-to dialogs share: their controls made and
// placed in one call each, held by the dialog, and their reports in a
// message box.
#pragma once

#include "com/instance.h"
#include "gui/Key.h"
#include "gui/Window.h"
#include "gui/controls/Button.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/Label.h"

namespace ovrin::gui::dialogs {

constexpr uint dialogFace = 0xD4D0C8;

// The dialogs' imports, declared by the go-to dialog's file for all three.
void DeclareDialogImports(com::Module* module);
void ForgetDialogImports(com::Module* module);

// A control's place: by its sides' distances from the parent's client edges
// (0 leaves a side free), or at a position.
struct Placement {
  int left, top, right;
  int width, height;
};

// The standard dialog look: the face colour, a close button and tab cycling.
void SetUpDialog(Window* dialog, const char* text, int minWidth, int minHeight);

// Each made control is the dialog's child and slave, referenced for the
// dialog's life (ReleaseControl gives it back); null when its class is missing.
Window* AdoptControl(Window* dialog, com::Class* cls);
controls::Button* MakeButton(Window* dialog, const char* text, const Placement& at, uint hotKey);
controls::Button* MakeOption(Window* dialog, const char* text, int x, int y, uint hotKey,
                             bool radio);
controls::Label* MakeLabel(Window* dialog, const char* text, int x, int y, Window* labeled);
controls::EditBox* MakeTextField(Window* dialog, const char* text, const Placement& at,
                                 uint hotKey);
void ReleaseControl(Window* control);
template <typename T>
void Release(T*& control) {
  ReleaseControl(control);
  control = nullptr;
}

// The field keeps a reference on the window it points at.
template <typename T>
void Hold(T*& field, T* value) {
  if (value) com::oInstance_IncRef(value);
  if (field) com::oInstance_DecRef(field);
  field = value;
}

// A typed character anywhere in a dialog goes to its text field; true for other keys.
bool TypeInto(controls::EditBox* field, uint key, com::unichar ch);

// The button closes the dialog with result 0.
void CloseOnClick(controls::Button* button);

// A modal message of type ok over `master`.
void ShowMessage(Window* master, const char* title, const char* text);

// The number a text begins with in decimal; 0 for a text without digits.
int LeadingNumber(const char* text);

bool IsChecked(const controls::Button* button);
void SetChecked(controls::Button* button, bool checked);
void SetEnabled(Window* window, bool enabled);
bool IsEmpty(const char* text);

}  // namespace ovrin::gui::dialogs
