// The window list: its controls, filled from the master's document windows
// each time it is created, and closed with the chosen row's window.
#include "gui/dialogs/WindowList.h"

#include "com/instance.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gui/Anchor.h"
#include "gui/Key.h"
#include "gui/WindowStates.h"
#include "gui/dialogs/DialogControls.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace ovrin::gui::dialogs {

Class* class_WindowList;

namespace {

// Goes through Instance because that is the type the untyped pointer stands for; a direct cast to
// WindowList would skip any adjustment between the two.
WindowList* AsWindowList(void* instance) {
  return static_cast<WindowList*>(static_cast<Instance*>(instance));
}

// Centred `offset` pixels off the middle, 10 above the bottom edge.
void PlaceButton(Button* button, int offset) {
  Anchor anchor{};
  anchor.horz = {anchorNone, {offset}};
  anchor.bottom = {anchorOffset, {10}};
  SetAnchor(button, &anchor);
}

// The dialog's result is the window the selected row stands for.
bool OkClicked(Window* dialog, Button*, int, int, uint) {
  ListBox* list = AsWindowList(dialog)->windowsList;
  // The row's tag becomes the modal result, so each row needs its window stored there. Without a
  // list the result is 0, the same as for a cancel.
  dialog->Destroy(list ? list->GetTag() : 0);
  return true;
}

bool RowDoubleClicked(Window* dialog, ListBox*, int x, int y, uint mods) {
  WindowList* windowList = AsWindowList(dialog);
  if (!windowList->okButton) return true;
  // Goes through the OK button's own handler slot instead of calling OkClicked, so a handler put
  // on the button later serves double clicks too. The position is still the list's; OkClicked
  // ignores it.
  return Notify(button_NotifyClicked, dialog, windowList->okButton, x, y, mods);
}

bool WindowList_OnCreate(Window* window) {
  WindowList* dialog = AsWindowList(window);
  if (!dialog->windowsList) return true;
  // The same dialog can be created again, and without this its old rows would stay above the new
  // ones. The master has to be set before creation, as the rows come from it.
  dialog->windowsList->Clear();
  FillWindowList(dialog->master, dialog->windowsList);
  return true;
}

}  // namespace

bool WindowList::Construct(void* instance) {
  WindowList* dialog = AsWindowList(instance);
  SetUpDialog(dialog, "Windows", 300, 300);
  dialog->SetBorderStyle(WindowBits::contour | WindowBits::fixed | WindowBits::sizable);
  dialog->SetHasClose(true);
  dialog->okButton = MakeButton(dialog, "OK", {0, 0, 0, 80, 0}, 0);
  dialog->cancelButton = MakeButton(dialog, "Cancel", {0, 0, 0, 80, 0}, KeyValue(KeyCode::escape));
  dialog->windowsList = static_cast<ListBox*>(AdoptControl(dialog, class_ListBox));
  // Made after the list because the label is tied to it.
  dialog->label = MakeLabel(dialog, nullptr, 10, 10, dialog->windowsList);
  if (Button* ok = dialog->okButton) {
    ok->SetIsDefault(true);
    // At 45 to either side of the middle, two buttons 80 wide reach from -85 to -5 and from 5 to
    // 85, which leaves a gap of 10.
    PlaceButton(ok, -45);
    ButtonBodies bodies;
    bodies.NotifyClicked = OkClicked;
    FillInstance(ok, bodies);
  }
  if (Button* cancel = dialog->cancelButton) {
    PlaceButton(cancel, 45);
    CloseOnClick(cancel);
  }
  if (ListBox* list = dialog->windowsList) {
    list->SetBorderStyle(WindowBits::deep);
    list->SetTextProperty("Select a Window to Activate...");
    list->SetHotKey(KeyValue(PredefinedKey::altW));
    Anchor anchor{};
    anchor.left = {anchorOffset, {10}};
    // Leaves the top 30 for the label, which sits at 10, and the bottom 40 for the buttons, which
    // stand 10 above the edge.
    anchor.top = {anchorOffset, {30}};
    anchor.right = {anchorOffset, {10}};
    anchor.bottom = {anchorOffset, {40}};
    SetAnchor(list, &anchor);
    ListBoxBodies bodies;
    bodies.NotifyDoubleClick = RowDoubleClicked;
    FillInstance(list, bodies);
  }
  return true;
}

void WindowList::Destruct(void* instance) {
  WindowList* dialog = AsWindowList(instance);
  Release(dialog->okButton);
  Release(dialog->cancelButton);
  Release(dialog->windowsList);
  Release(dialog->label);
}

WindowList* NewWindowList() {
  if (!class_WindowList) return nullptr;
  return static_cast<WindowList*>(oInstance_New(class_WindowList));
}

}  // namespace ovrin::gui::dialogs

using namespace ovrin::gui::dialogs;

void RegisterModule_WindowList(Module* module) {
  ClassRegistration list = DeclareClass<WindowList, Window>(
      &class_WindowList, "ovrin::gui::dialogs::WindowList", "ovrin::gui::Window", module);
  // Without a class there is nothing to fill.
  if (!list.cls) return;
  WindowBodies bodies;
  bodies.OnCreate = WindowList_OnCreate;
  list.Fill(bodies);
}

void UnregisterModule_WindowList(Module* module) {
  // From here on NewWindowList answers null again.
  if (BelongsToProgram(module)) class_WindowList = nullptr;
}
