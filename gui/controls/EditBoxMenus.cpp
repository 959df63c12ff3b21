// The edit box's Edit menu, kept in the window's own menu so that a frame
// shows it while the box is active, and the context menu of its right button.
#include <initializer_list>

#include "gui/GuiApplication.h"
#include "gui/Key.h"
#include "gui/controls/EditBoxInput.h"
#include "gui/controls/Menu.h"

namespace ovrin::gui::controls {

namespace {

// Builds an edit box's Edit menu and its right-button menu and runs the commands chosen from them.
// AddClipboardItems gives both menus the same first items, and each item's handler turns the
// window it receives back into the box and calls the box or one of the search commands.
// BuildEditMenu stores references to the items that must change later; UpdateItems, FollowReadOnly
// and FollowUseTab then match them to the selection and style until ReleaseMenus drops them. The
// context menu is made anew each time, so it takes its state from the box as it opens.
com::Property* property_Window_menu;

const com::ImportDecl menuImports[] = {
    com::ImportProperty(&property_Window_menu, "ovrin::gui::Window", "menu"),
};

// The cast is unchecked: the handlers below rely on the window passed to them being the edit box,
// which is why the popup gets the box as its master.
EditBox* BoxOf(Window* window) { return static_cast<EditBox*>(window); }
bool ReadOnly(const EditBox* box) { return box->style.Has(EditBoxBits::readOnly); }

bool CutChosen(Window* window, MenuItem*, uint) {
  // Tested here as well as through the item's disabled state, because Cut itself does not look at
  // the read-only style.
  if (!ReadOnly(BoxOf(window))) BoxOf(window)->Cut();
  return true;
}
bool CopyChosen(Window* window, MenuItem*, uint) {
  BoxOf(window)->Copy();
  return true;
}
bool PasteChosen(Window* window, MenuItem*, uint) {
  if (!ReadOnly(BoxOf(window))) BoxOf(window)->Paste();
  return true;
}
bool DeleteChosen(Window* window, MenuItem*, uint) {
  if (!ReadOnly(BoxOf(window))) BoxOf(window)->DeleteSelection();
  return true;
}
bool SelectAllChosen(Window* window, MenuItem*, uint) {
  EditBox* box = BoxOf(window);
  box->Select(box->FirstLine(), 0, 0, nullptr, 0, 0);
  return true;
}
bool FindPreviousChosen(Window* window, MenuItem*, uint) {
  editBoxPrivate::FindAgain(BoxOf(window), true);
  return true;
}
bool FindNextChosen(Window* window, MenuItem*, uint) {
  editBoxPrivate::FindAgain(BoxOf(window), false);
  return true;
}
bool FindChosen(Window* window, MenuItem*, uint) {
  editBoxPrivate::OpenFind(BoxOf(window));
  return true;
}
bool ReplaceChosen(Window* window, MenuItem*, uint) {
  editBoxPrivate::OpenReplace(BoxOf(window));
  return true;
}
bool GoToChosen(Window* window, MenuItem*, uint) {
  editBoxPrivate::OpenGoTo(BoxOf(window));
  return true;
}
bool InsertTabsChosen(Window* window, MenuItem* item, uint) {
  // Takes the new value from the item's check mark instead of inverting the style.
  editBoxPrivate::SetUseTab(BoxOf(window), item->GetChecked());
  return true;
}

using Command = bool (*)(Window*, MenuItem*, uint);

// Returns null when the item cannot be made, and callers must allow for that. `hotKey` is the
// item's letter within the menu; `accelerator` works without opening it, and 0 sets none.
MenuItem* AddItem(Menu* menu, const char* text, KeyCode hotKey, Command command, bool disabled,
                  uint accelerator = 0) {
  MenuItem* item = NewMenuItem(text, KeyValue(hotKey));
  if (!item) return nullptr;
  item->SetAccelerator(accelerator);
  item->SetDisabled(disabled);
  MenuItemBodies bodies;
  bodies.NotifySelect = command;
  com::FillInstance(item, bodies);
  menu->AddItem(item);
  return item;
}

void AddDivider(Menu* menu) {
  if (MenuItem* divider = NewMenuDivider()) menu->AddItem(divider);
}

template <typename T>
T* Kept(T* record) {
  if (record) com::oInstance_IncRef(record);
  return record;
}

// The four items both menus begin with, and Select All after a divider.
struct ClipboardItems {
  // The struct holds no references, and a pointer is null if its item could not be made.
  // BuildEditMenu wraps those it stores in Kept.
  MenuItem* cut;
  MenuItem* copy;
  MenuItem* paste;
  MenuItem* remove;
  MenuItem* selectAll;
};

ClipboardItems AddClipboardItems(Menu* menu, const EditBox* box) {
  ClipboardItems items{};
  // Cut and Delete need both a selection and an editable box, Copy just the selection, and Paste
  // just the editable box. The selection is read from itemsEnabled, the state UpdateItems last
  // recorded.
  bool cannotCut = !box->itemsEnabled || ReadOnly(box);
  // No accelerator is passed for these items: OnKeyHit handles the Ctrl and Del keys named in
  // their texts.
  items.cut = AddItem(menu, "Cut\tCtrl+X", KeyCode::t, CutChosen, cannotCut);
  items.copy = AddItem(menu, "Copy\tCtrl+C", KeyCode::c, CopyChosen, !box->itemsEnabled);
  items.paste = AddItem(menu, "Paste\tCtrl+V", KeyCode::p, PasteChosen, ReadOnly(box));
  items.remove = AddItem(menu, "Delete\tDel", KeyCode::d, DeleteChosen, cannotCut);
  AddDivider(menu);
  items.selectAll = AddItem(menu, "Select All\tCtrl+A", KeyCode::a, SelectAllChosen, false);
  return items;
}

}  // namespace

namespace editBoxPrivate {

void DeclareMenuImports(com::Module* module) { com::DeclareImports(module, menuImports); }
void ForgetMenuImports(com::Module* module) { com::ForgetImports(module, menuImports); }

// Any step may fail and leave the box with fewer items or no menu, so fields such as cutItem can
// stay null and are tested wherever they are used.
void BuildEditMenu(EditBox* box) {
  Menu* own = NewMenu();
  if (!own) return;
  com::SetProperty<Menu*>(property_Window_menu, box, own);
  Menu* edit = NewMenu("Edit");
  if (!edit) return;
  edit->SetHotKey(KeyValue(KeyCode::e));
  edit->SetParent(own);
  box->editMenu = Kept(edit);
  ClipboardItems items = AddClipboardItems(edit, box);
  box->cutItem = Kept(items.cut);
  box->copyItem = Kept(items.copy);
  box->pasteItem = Kept(items.paste);
  box->deleteItem = Kept(items.remove);
  box->selectAllItem = Kept(items.selectAll);
  AddDivider(edit);
  AddItem(edit, "Find Previous\tShift-F3", KeyCode::e, FindPreviousChosen, false,
          KeyValue(PredefinedKey::shiftF3));
  AddItem(edit, "Find Next\tF3", KeyCode::n, FindNextChosen, false, KeyValue(KeyCode::f3));
  box->findItem = Kept(AddItem(edit, "Find...\tCtrl+F", KeyCode::f, FindChosen, false,
                               KeyValue(PredefinedKey::ctrlF)));
  AddItem(edit, "Replace...\tCtrl+R", KeyCode::r, ReplaceChosen, false,
          KeyValue(PredefinedKey::ctrlR));
  AddDivider(edit);
  AddItem(edit, "Go To...\tCtrl+G", KeyCode::g, GoToChosen, false, KeyValue(PredefinedKey::ctrlG));
  AddDivider(edit);
  MenuItem* insertTabs = AddItem(edit, "Insert Tabs", KeyCode::i, InsertTabsChosen, false);
  // Only makes the item checkable; FollowUseTab sets the mark from the style.
  if (insertTabs) insertTabs->SetCheckable(true);
  box->insertTabsItem = Kept(insertTabs);
}

void ReleaseMenus(EditBox* box) {
  for (com::Instance** kept :
       {&box->editMenu, &box->cutItem, &box->copyItem, &box->pasteItem, &box->deleteItem,
        &box->selectAllItem, &box->findItem, &box->insertTabsItem}) {
    // Fields never filled are skipped, and each is set to null afterwards, so a second call
    // releases nothing twice.
    if (*kept) com::oInstance_DecRef(*kept);
    *kept = nullptr;
  }
}

void UpdateItems(EditBox* box) {
  bool selection = box->HasSelection();
  // Returns early while the presence of a selection is unchanged, so moving the caret about does
  // not touch the items. A change of the read-only style alone therefore has to go through
  // FollowReadOnly.
  if (selection == (box->itemsEnabled != 0)) return;
  box->itemsEnabled = selection;
  bool cannotCut = !selection || ReadOnly(box);
  if (auto* cut = static_cast<MenuItem*>(box->cutItem)) cut->SetDisabled(cannotCut);
  if (auto* copy = static_cast<MenuItem*>(box->copyItem)) copy->SetDisabled(!selection);
  if (auto* remove = static_cast<MenuItem*>(box->deleteItem)) remove->SetDisabled(cannotCut);
}

void FollowReadOnly(EditBox* box) {
  // Combines the new style with the recorded selection state: when a box without a selection
  // becomes editable, Paste is enabled while Cut and Delete stay disabled.
  bool cannotCut = !box->itemsEnabled || ReadOnly(box);
  if (auto* cut = static_cast<MenuItem*>(box->cutItem)) cut->SetDisabled(cannotCut);
  if (auto* remove = static_cast<MenuItem*>(box->deleteItem)) remove->SetDisabled(cannotCut);
  if (auto* paste = static_cast<MenuItem*>(box->pasteItem)) paste->SetDisabled(ReadOnly(box));
}

void FollowUseTab(EditBox* box) {
  if (auto* insertTabs = static_cast<MenuItem*>(box->insertTabsItem))
    insertTabs->SetChecked(box->style.Has(EditBoxBits::useTab));
}

void OpenContextMenu(EditBox* box, int x, int y) {
  // This reference keeps the menu alive while the popup is set up. It is dropped at the end
  // whether or not a popup came up.
  Menu* menu = Kept(NewMenu());
  if (!menu) return;
  AddClipboardItems(menu, box);
  Window* desktop = Desktop();
  int deskX = desktop ? desktop->absPosition.x : 0;
  int deskY = desktop ? desktop->absPosition.y : 0;
  auto* popup =
      class_PopupMenu ? static_cast<PopupMenu*>(com::oInstance_New(class_PopupMenu)) : nullptr;
  if (popup) {
    popup->SetMaster(box);
    popup->SetMenu(menu);
    popup->SetParent(desktop);
    // Turns the client point into an absolute one and then into one relative to the desktop, the
    // popup's parent. With x 5, a client start of 2, the box at 100 and the desktop at 20, the
    // popup opens at 87.
    const sys::Point at{x + box->clientStart.x + box->absPosition.x - deskX,
                        y + box->clientStart.y + box->absPosition.y - deskY};
    popup->SetPosition(&at);
    if (!popup->Create()) {
      // A popup that failed to open has no reference yet; taking one and dropping it destroys the
      // popup.
      com::oInstance_IncRef(popup);
      com::oInstance_DecRef(popup);
    }
  }
  com::oInstance_DecRef(menu);
}

}  // namespace editBoxPrivate

}  // namespace ovrin::gui::controls
