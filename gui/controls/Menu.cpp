// Menus: items, menus and their merging, and the pop-up window that shows
// them as a menu bar or as pop-ups.
//
// Sections: items | menus | merging | pop-up geometry | drawing | opening
// and closing | mouse | keys | activation | registration
#include "gui/controls/Menu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "com/memory.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/BitmapResource.h"
#include "gfx/Display.h"
#include "gfx/FontResource.h"
#include "gfx/Surface.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Key.h"
#include "gui/Skin.h"
#include "gui/WindowActivation.h"
#include "gui/WindowLayout.h"
#include "gui/WindowRedraw.h"
#include "gui/WindowStates.h"
#include "sys/String.h"

namespace ovrin::gui::controls {

// Keeps each menu as a linked list of links, where a link pairs the item now shown with the one it
// displaced, so that a merge can be undone link by link. Layout, hit testing and drawing walk that
// list anew through shared visitor functions, so they agree on where an item sits. Mouse and key
// handlers move the window's selection, open a nested pop-up with the opener as its master, and
// end in ActivateItem, which closes the chain and notifies the target window. The bar's pressed
// and focus flags decide how those handlers react. Instances are made from the class pointers
// below, so registration comes first.
com::Class* class_MenuItem;
com::Class* class_MenuDivider;
com::Class* class_MenuPlacement;
com::Class* class_Menu;
com::Class* class_PopupMenu;
// Bound by name through menuImports at the end of the file. FindItem and ActivateItem treat a zero
// vid as not bound, and then find or run nothing.
com::VirtualSlot<bool(Window*, MenuItem*, uint)> menuItem_NotifySelect;

namespace {

// Each setter passes the record of its own property to FirePropertyWatchers. The declaration
// tables near the end of the file tie these records to property names, so a new property needs a
// record here and a row there.
com::PropertyGlobals property_MenuItem_parent;
com::PropertyGlobals property_MenuItem_text;
com::PropertyGlobals property_MenuItem_hotKey;
com::PropertyGlobals property_MenuItem_accelerator;
com::PropertyGlobals property_MenuItem_checked;
com::PropertyGlobals property_MenuItem_bitmap;
com::PropertyGlobals property_MenuItem_copyText;
com::PropertyGlobals property_MenuItem_checkable;
com::PropertyGlobals property_MenuItem_isRadio;
com::PropertyGlobals property_MenuItem_disabled;
com::PropertyGlobals property_MenuItem_id;
com::PropertyGlobals property_MenuItem_bold;
com::PropertyGlobals property_Menu_text;
com::PropertyGlobals property_Menu_hotKey;
com::PropertyGlobals property_PopupMenu_menu;
com::PropertyGlobals property_PopupMenu_isMenuBar;

constexpr gfx::Color menuColor{0xD4D0C8};
constexpr gfx::Color white{0xFFFFFF};
constexpr gfx::Color dividerShade{0x555555};
constexpr int textRowHeight = 16;
// The divider is drawn as two lines, 4 and 5 pixels below the top of its row, so this height must
// stay above 5.
constexpr int dividerHeight = 8;
constexpr int barSlack = 16;          // room around a menu bar label
constexpr int frameButtonsRoom = 48;  // a maximized client's buttons in the menu bar

void Hold(com::Instance* instance) { com::oInstance_IncRef(instance); }
void Release(com::Instance* instance) { com::oInstance_DecRef(instance); }
void Hold(gfx::Resource* resource) { Hold(reinterpret_cast<com::Instance*>(resource)); }
void Release(gfx::Resource* resource) { Release(reinterpret_cast<com::Instance*>(resource)); }

void Free(char* text) {
  if (text) com::oSystem_Delete(text);
}

// Names match byte for byte up to the end of either or the first TAB in
// either, stopping together; a present name never matches an absent one.
bool CompareMenuText(const char* a, const char* b) {
  if (!a || !b) return a == b;
  for (;; a++, b++) {
    // The end tests come before the byte comparison, so "Open\tCtrl+O" matches "Open": after four
    // equal bytes one side is at its TAB and the other at its terminator. "Open" against "Open As"
    // fails, because only the first has ended there.
    bool endA = !*a || *a == '\t', endB = !*b || *b == '\t';
    if (endA || endB) return endA && endB;
    if (*a != *b) return false;
  }
}

// CompareMenuText calls two absent names equal. That would make nameless dividers replace one
// another in a merge, so here both items need a name.
bool SameName(const MenuItem* a, const MenuItem* b) {
  const char* nameA = a->Name();
  const char* nameB = b->Name();
  return nameA && nameB && CompareMenuText(nameA, nameB);
}

// What the arrow, Home and End keys may land on. SelectStep and SelectEnd also pass links whose
// item is null, hence the first test.
bool IsSelectable(const MenuItem* item) {
  return item && !item->isDivider && !item->isPlacement && item->IsAvailable();
}

// The name of a key as an accelerator text shows it: a digit for the number
// keys, else the key's own text with its first letter raised.
void AppendKeyName(char* buffer, size_t size, uint code) {
  size_t used = strlen(buffer);
  if (code == static_cast<uint>(KeyCode::k0)) {
    snprintf(buffer + used, size - used, "0");
  } else if (code >= static_cast<uint>(KeyCode::k1) && code <= static_cast<uint>(KeyCode::k9)) {
    // The codes of the keys 1 to 9 run one above their digits, so code 6 prints as "5". The 0 key
    // does not follow that rule and has its own branch above.
    snprintf(buffer + used, size - used, "%u", code - 1);
  } else if (const char* name = KeyCodeName(code)) {
    snprintf(buffer + used, size - used, "%s", name);
    // For an empty name this raises the terminator, which toupper leaves as it is. The cast to
    // unsigned char matters because toupper is undefined for negative values other than EOF.
    buffer[used] = static_cast<char>(toupper(static_cast<unsigned char>(buffer[used])));
  } else {
    snprintf(buffer + used, size - used, "%u", code);
  }
}

void FireItem(MenuItem* item, const com::PropertyGlobals& property) {
  com::FirePropertyWatchers(item, property);
}

}  // namespace

// ---- Items ----

const char* MenuItem::Name() const { return subMenu ? subMenu->text : text; }

// An item whose submenu has no links counts as unavailable without being disabled, so it is drawn
// grey and cannot be chosen until the submenu is filled. The test counts links rather than
// itemCount, so placements in the submenu count too.
bool MenuItem::IsAvailable() const { return !disabled && !(subMenu && !subMenu->links.count); }

// The text is freed only while copyText is set; otherwise it still belongs to whoever passed it
// in. The submenu reference dropped here is the one AddSubMenu took for the item.
void MenuItem::Destruct(void* instance) {
  auto* item = static_cast<MenuItem*>(instance);
  if (item->copyText) Free(item->text);
  item->text = nullptr;
  for (gfx::BitmapResource*& bitmap : item->bitmaps) {
    Release(bitmap);
    bitmap = nullptr;
  }
  Release(item->subMenu);
  item->subMenu = nullptr;
}

// The kind of an item is a flag on the item itself, so the many walks over a menu can test it
// without a class lookup.
bool MenuDivider::Construct(void* instance) {
  static_cast<MenuItem*>(instance)->isDivider = true;
  return true;
}

bool MenuPlacement::Construct(void* instance) {
  static_cast<MenuItem*>(instance)->isPlacement = true;
  return true;
}

// The move goes through RemoveItem and AddItem, which set the parent field and fire the parent
// watchers themselves. The watchers therefore fire once more at the end, and they fire even when
// the parent is unchanged.
void MenuItem::SetParent(Menu* value) {
  if (value != parent) {
    // The old menu's release must not delete the item on its way over.
    Hold(this);
    if (parent) parent->RemoveItem(this);
    if (value) value->AddItem(this);
    Release(this);
  }
  FireItem(this, property_MenuItem_parent);
}

// Whether the string is copied depends on copyText at the time of the call. Without it the pointer
// is kept as it is, and the caller's string must live as long as the item uses it.
void MenuItem::SetText(const char* value) {
  if (copyText) {
    char* old = text;
    // The copy is made before the old text is freed, so a value that points into the item's
    // present text still works.
    text = sys::CopyString(value);
    Free(old);
  } else {
    text = const_cast<char*>(value);
  }
  // A TAB in the new text means the caller wrote the accelerator part by hand, and SetAccelerator
  // then leaves the text alone. Text that SetAccelerator builds has a TAB too but does not set
  // this flag, so it can be rebuilt later.
  manualAccelText = text && strchr(text, '\t');
  // The new text has replaced the part built from the accelerator, so it is appended again. With
  // Ctrl+S set earlier, the text "Save" becomes "Save\tCtrl+S".
  if (accelerator && !manualAccelText) SetAccelerator(accelerator);
  FireItem(this, property_MenuItem_text);
}

void MenuItem::SetHotKey(uint value) {
  hotKey = value;
  FireItem(this, property_MenuItem_hotKey);
}

// Besides storing the key, this rebuilds the text as label, TAB and key name, unless the caller
// wrote that part. Any earlier key name is cut off at the TAB first, so repeated calls do not pile
// up names.
void MenuItem::SetAccelerator(uint value) {
  accelerator = value;
  if (!manualAccelText && text) {
    char shown[128] = "\t";
    if (value & keyCtrl) strcat(shown, "Ctrl+");
    if (value & keyAlt) strcat(shown, "Alt+");
    if (value & keyShift) strcat(shown, "Shift+");
    AppendKeyName(shown, sizeof shown, KeyCodeOf(value));
    size_t kept = strcspn(text, "\t");
    // For "Save\tCtrl+O" changed to Ctrl+S, kept is 4 and the new part "\tCtrl+S" is 7 long, so 12
    // bytes hold the result with its terminator.
    size_t size = kept + strlen(shown) + 1;
    auto* rebuilt = static_cast<char*>(com::oSystem_New(static_cast<int>(size)));
    memcpy(rebuilt, text, kept);
    strcpy(rebuilt + kept, shown);
    if (copyText) Free(text);
    text = rebuilt;
    // The rebuilt string belongs to the item whoever owned the old one. Setting the flag makes
    // Destruct and the next SetText free it; an old text that was not copied stays with its owner.
    copyText = true;
  }
  FireItem(this, property_MenuItem_accelerator);
}

// Checking a radio item clears the other radio items of its group. Items that are not radio items
// keep their state even between the same dividers, and unchecking an item leaves the group alone.
void MenuItem::SetChecked(bool32 value) {
  checked = value;
  if (value && isRadio && parent) {
    // The group is the run of links between the dividers around the item.
    ItemPtr* groupStart = parent->First();
    // Each divider before the item moves the start to the link after it. For A, divider, B, C with
    // C being checked, the start ends at B, so B is cleared and A is not touched.
    for (ItemPtr* link = parent->First(); link && link->item != this; link = link->next)
      if (link->item && link->item->isDivider) groupStart = link->next;
    for (ItemPtr* link = groupStart; link; link = link->next) {
      MenuItem* other = link->item;
      if (other && other->isDivider) break;
      // The nested call passes false and so skips the group walk, which is what ends the
      // recursion.
      if (other && other != this && !other->isPlacement && other->isRadio) other->SetChecked(false);
    }
  }
  FireItem(this, property_MenuItem_checked);
}

void MenuItem::SetBitmap(gfx::BitmapResource* value) {
  for (gfx::BitmapResource*& bitmap : bitmaps) {
    Release(bitmap);
    bitmap = nullptr;
  }
  // Index 0 is the image as given, 1 the monochrome look for a selected row and 2 the grayed look
  // for a disabled item. RowPainter::Row picks by these positions.
  bitmaps[0] = value;
  Hold(value);
  if (value && gfx::class_BitmapResource) {
    for (int copy = 1; copy <= 2; copy++) {
      auto* look = static_cast<gfx::BitmapResource*>(com::oInstance_New(gfx::class_BitmapResource));
      // A look that cannot be made leaves its entry null, and Blit then draws nothing for that
      // state.
      if (!look) continue;
      look->SetFileName(value->GetFileName());
      if (copy == 1)
        look->SetMonochrome(true);
      else
        look->SetGrayed(true);
      Hold(look);
      bitmaps[copy] = look;
    }
  }
  FireItem(this, property_MenuItem_bitmap);
}

// Turning copying on takes a private copy of the name shown now, which for a submenu item is the
// submenu's text. Turning it off frees the copy and leaves the item with no text, so a new text
// has to be set afterwards.
void MenuItem::SetCopyText(bool32 value) {
  if (value && !copyText) {
    text = sys::CopyString(subMenu ? subMenu->text : text);
  } else if (!value && copyText) {
    Free(text);
    text = nullptr;
  }
  copyText = value;
  FireItem(this, property_MenuItem_copyText);
}

void MenuItem::SetCheckable(bool32 value) {
  checkable = value;
  FireItem(this, property_MenuItem_checkable);
}

void MenuItem::SetIsRadio(bool32 value) {
  isRadio = value;
  FireItem(this, property_MenuItem_isRadio);
}

void MenuItem::SetDisabled(bool32 value) {
  disabled = value;
  FireItem(this, property_MenuItem_disabled);
}

void MenuItem::SetId(uint value) {
  id = value;
  FireItem(this, property_MenuItem_id);
}

void MenuItem::SetBold(bool32 value) {
  bold = value;
  FireItem(this, property_MenuItem_bold);
}

// Copying is turned on before the text is set, so the item owns its text and the caller may pass a
// temporary buffer. In the other order the copy would still be made, but only after the caller's
// pointer had been stored.
MenuItem* NewMenuItem(const char* text, uint hotKey) {
  auto* item = static_cast<MenuItem*>(com::oInstance_New(class_MenuItem));
  if (!item) return nullptr;
  item->SetCopyText(true);
  item->SetText(text);
  item->SetHotKey(hotKey);
  return item;
}

MenuItem* NewMenuDivider() { return static_cast<MenuItem*>(com::oInstance_New(class_MenuDivider)); }

// Unlike NewMenuItem, this keeps the caller's pointer without copying it, so the string must
// outlive the menu. String literals fit.
Menu* NewMenu(const char* text) {
  auto* menu = static_cast<Menu*>(com::oInstance_New(class_Menu));
  if (menu) menu->text = const_cast<char*>(text);
  return menu;
}

// ---- Menus ----

namespace {

// A link takes no reference on its item; the callers do that where the menu is to own it. oldItem
// is not set here, yet LiesIn reads it on links of every kind, so the memory has to come zeroed
// from oSystem_New0.
ItemPtr* NewLink(MenuItem* item, uint inserted, Window* window) {
  auto* link = static_cast<ItemPtr*>(com::oSystem_New0(sizeof(ItemPtr)));
  link->item = item;
  link->inserted = inserted;
  link->window = window;
  return link;
}

// Frees just the link. Any reference held on its items must be released by the caller, and the
// next pointer must be read before this call.
void DeleteLink(Menu* menu, ItemPtr* link) {
  menu->links.Remove(link);
  com::oSystem_Delete(link);
}

ItemPtr* LinkOf(const Menu* menu, const MenuItem* item) {
  for (ItemPtr* link = menu->First(); link; link = link->next)
    if (link->item == item) return link;
  return nullptr;
}

// True when `menu` is `tree` or lies in one of its submenus: hanging `tree`
// below `menu` would make the menus a loop that every walk follows forever.
bool LiesIn(const Menu* menu, const Menu* tree) {
  if (!menu || !tree) return false;
  if (menu == tree) return true;
  for (ItemPtr* link = tree->First(); link; link = link->next) {
    // The displaced item counts as well, because Clean or RemoveItem can put it back and would
    // then close the loop.
    for (const MenuItem* item : {link->item, link->oldItem})
      if (item && item->subMenu && LiesIn(menu, item->subMenu)) return true;
  }
  return false;
}

bool WouldLoop(const Menu* into, const MenuItem* item) {
  return item && item->subMenu && LiesIn(into, item->subMenu);
}

// Sets the field directly. Going through MenuItem::SetParent would call AddItem or RemoveItem
// again from inside themselves.
void BecomeParent(Menu* menu, MenuItem* item) {
  item->parent = menu;
  FireItem(item, property_MenuItem_parent);
}

}  // namespace

bool Menu::Construct(void* instance) {
  static_cast<Menu*>(instance)->color = menuColor;
  return true;
}

void Menu::Destruct(void* instance) {
  auto* menu = static_cast<Menu*>(instance);
  menu->Clean(nullptr);
  menu->Clear();
}

// Puts the item in the first placement of the same name, or else at the end. It does not take the
// item out of an earlier menu; MenuItem::SetParent does that first. Null items, and items whose
// submenu contains this menu, are refused.
void Menu::AddItem(MenuItem* item) {
  if (!item || WouldLoop(this, item)) return;
  ItemPtr* link = nullptr;
  for (ItemPtr* placement = First(); placement; placement = placement->next) {
    if (placement->item && placement->item->isPlacement && SameName(placement->item, item)) {
      link = placement;
      // The placement moves to oldItem and the flag records it, so that RemoveItem can put it back
      // and Clear knows to release both items. The flag is not one that Clean undoes, since the
      // item is the menu's own.
      link->inserted |= InsertedFlags::placed;
      link->oldItem = link->item;
      break;
    }
  }
  if (!link) {
    link = NewLink(nullptr, 0, nullptr);
    links.Add(link);
  }
  Hold(item);
  link->item = item;
  BecomeParent(this, item);
  // Placements are not shown, so they are left out of the count. OpenMenuPopup opens nothing for a
  // menu whose count is zero.
  if (!item->isPlacement) itemCount++;
}

// Works on the menu's own items alone: an item merged in keeps the parent it came from, fails the
// first test and is left to Clean.
void Menu::RemoveItem(MenuItem* item) {
  if (!item || item->parent != this) return;
  if (ItemPtr* link = LinkOf(this, item)) {
    // The link was a placement before AddItem filled it, so the placement returns to its position
    // and a later item of that name can take it again.
    if (link->inserted & InsertedFlags::placed) {
      link->item = link->oldItem;
      link->oldItem = nullptr;
      link->inserted = 0;
    } else {
      DeleteLink(this, link);
    }
  }
  if (!item->isPlacement) itemCount--;
  BecomeParent(nullptr, item);
  // This may be the last reference, so it comes after the final use of the item. A caller that
  // wants the item afterwards needs a reference of its own, as MenuItem::SetParent takes.
  Release(item);
}

// Makes an item to carry the submenu. The link holds the item and the item holds the submenu, so
// releasing the item lets go of both. The item gets no text, because its name is read from the
// submenu.
void Menu::AddSubMenu(Menu* subMenu) {
  if (!subMenu || LiesIn(this, subMenu) || !class_MenuItem) return;
  auto* item = static_cast<MenuItem*>(com::oInstance_New(class_MenuItem));
  Hold(item);
  Hold(subMenu);
  item->subMenu = subMenu;
  links.Add(NewLink(item, 0, nullptr));
  BecomeParent(this, item);
  itemCount++;
}

// Searches depth first and returns the first match in menu order. An item that carries a submenu
// is searched through and is never the answer itself.
MenuItem* Menu::FindItem(void* handler, uint wanted) const {
  for (ItemPtr* link = First(); link; link = link->next) {
    MenuItem* item = link->item;
    if (!item) continue;
    if (item->subMenu) {
      if (MenuItem* found = item->subMenu->FindItem(handler, wanted)) return found;
      continue;
    }
    if (item->isDivider || item->isPlacement || item->id != wanted) continue;
    // The id alone is not enough: the item's NotifySelect entry must also be the wanted function.
    // Items with different handlers may therefore share an id.
    if (menuItem_NotifySelect.vid && item->_vTbl[menuItem_NotifySelect.vid] == handler) return item;
  }
  return nullptr;
}

// Looks at direct submenus only, unlike FindItem, and compares names up to a TAB.
Menu* Menu::FindMenu(const char* name) const {
  for (ItemPtr* link = First(); link; link = link->next) {
    const MenuItem* item = link->item;
    if (item && item->subMenu && item->subMenu->text && name &&
        CompareMenuText(item->subMenu->text, name))
      return item->subMenu;
  }
  return nullptr;
}

// Undoes Merge, and what AddDynamic added without persistence, as the flags on each link say.
// Surviving links are given the window passed in, which CommandTarget prefers over the owner of
// the pop-up; null hands commands back to that owner.
void Menu::Clean(Window* window) {
  for (ItemPtr* link = First(), *next; link; link = next) {
    // Read now because the link may be deleted before the loop steps on.
    next = link->next;
    MenuItem* was = link->item;
    // A replaced link gets its own item back. A link the merge created has no old item and is left
    // empty for the moment, then removed below by its deleteLink flag. Its submenu is not cleaned,
    // as it belongs to the menu the item came from.
    if (link->inserted & InsertedFlags::cleanItem) {
      link->item = link->oldItem;
      link->oldItem = nullptr;
    } else if (was && was->subMenu) {
      was->subMenu->Clean(window);
    }
    // Set where this menu took the reference itself, as for the divider a pop-up merge adds. Other
    // merged items were linked without a reference and must not be released here.
    if (link->inserted & InsertedFlags::deleteItem) Release(was);
    if (link->inserted & (InsertedFlags::deleteLink | InsertedFlags::cleanItem)) itemCount--;
    if (link->inserted & InsertedFlags::deleteLink) {
      DeleteLink(this, link);
    } else {
      // The placed flag is kept on purpose: that item is the menu's own, and RemoveItem and Clear
      // still need to know about the placement behind it.
      link->inserted &= ~(InsertedFlags::deleteLink | InsertedFlags::deleteItem |
                          InsertedFlags::cleanItem);
      link->window = window;
    }
  }
}

// Merged items belong to the menu they came from, so they are given back
// before the menu's own go.
void Menu::Clear() {
  Clean(nullptr);
  for (ItemPtr* link = First(), *next; link; link = next) {
    next = link->next;
    Release(link->item);
    // A filled placement holds two references, one on the item and one on the placement it
    // displaced.
    if (link->inserted & InsertedFlags::placed) Release(link->oldItem);
    DeleteLink(this, link);
  }
  itemCount = 0;
}

void Menu::SetParent(Menu* value) {
  if (value) value->AddSubMenu(this);
}

// The pointer is stored without a copy, so the string has to stay valid while the menu uses it.
// Items that carry this menu show the new text at once, because they read it from here.
void Menu::SetText(const char* value) {
  text = const_cast<char*>(value);
  com::FirePropertyWatchers(this, property_Menu_text);
}

void Menu::SetHotKey(uint value) {
  hotKey = value;
  com::FirePropertyWatchers(this, property_Menu_hotKey);
}

// ---- Merging ----

namespace {

// When several menus are merged over one link, the first displaced item is kept. If A is replaced
// by B and then by C, oldItem stays A, and Clean brings back A rather than B.
void Replace(ItemPtr* link, MenuItem* item) {
  if (!(link->inserted & InsertedFlags::cleanItem)) link->oldItem = link->item;
  link->item = item;
  link->inserted = InsertedFlags::cleanItem;
}

ItemPtr* FindSubMenuOrPlacement(const Menu* menu, const MenuItem* like) {
  for (ItemPtr* link = menu->First(); link; link = link->next) {
    const MenuItem* item = link->item;
    if (item && (item->subMenu || item->isPlacement) && SameName(item, like)) return link;
  }
  return nullptr;
}

ItemPtr* FindNamed(const Menu* menu, const MenuItem* like) {
  for (ItemPtr* link = menu->First(); link; link = link->next)
    if (link->item && SameName(link->item, like)) return link;
  return nullptr;
}

// Where a menu bar takes merged items: before its right-aligned part.
ItemPtr* BarInsertionPoint(const Menu* menu) {
  // A divider that came from another merge does not count, since only the bar's own divider starts
  // the right-aligned part. For File, Edit, divider, Help the result is Edit, so View lands
  // between Edit and the divider. Null means there is no such divider or nothing before it.
  for (ItemPtr* link = menu->First(); link; link = link->next)
    if (link->item && link->item->isDivider && !link->inserted) return link->prev;
  return nullptr;
}

// The state of one Menu::Merge call. It starts fresh for each call, because the insertion point
// and the divider belong to that one merged menu. A link is first matched by name against a
// submenu or placement, then against a plain item, and is inserted when nothing matches.
struct MergePass {
  Menu* into;
  bool menuBar;
  Window* window;
  bool dividerAdded = false;
  // Each item goes after the one this pass put in before it, so that the
  // merged items keep their order.
  ItemPtr* lastInserted = nullptr;

  // Step 3: a link of its own for the item.
  void Insert(ItemPtr* from, MenuItem* item) {
    // An item that had itself been merged into the source menu keeps the window it came from, so
    // its command still goes there after a second merge.
    Window* owner = from->window ? from->window : window;
    // A placement of the merged menu goes to the end and leaves lastInserted alone, so the items
    // after it still follow the previous merged one.
    if (item->isPlacement && !from->inserted) {
      into->links.Add(NewLink(item, InsertedFlags::deleteLink | InsertedFlags::cleanItem, owner));
      into->itemCount++;
      return;
    }
    ItemPtr* after = lastInserted              ? lastInserted
                     : menuBar                 ? BarInsertionPoint(into)
                                               : PopupInsertionPoint();
    // Keeps dividers from opening a menu or standing in pairs. Merging divider, Save into a pop-up
    // with just Open gives Open, divider, Save: the pop-up's own divider is added first and the
    // merged one is then dropped.
    if (item->isDivider && (!after || (after->item && after->item->isDivider))) return;
    lastInserted = NewLink(item, InsertedFlags::deleteLink | InsertedFlags::cleanItem, owner);
    into->links.Insert(after, lastInserted);
    into->itemCount++;
  }

  // A pop-up keeps merged items after its own, behind one divider.
  ItemPtr* PopupInsertionPoint() {
    ItemPtr* last = into->Last();
    // An empty menu, or one that already ends in a divider, needs no other.
    if (!dividerAdded && last && !(last->item && last->item->isDivider)) {
      if (MenuItem* divider = NewMenuDivider()) {
        // The menu's own reference on the divider; the deleteItem flag on its link makes Clean
        // release it.
        Hold(divider);
        into->links.Add(
            NewLink(divider, InsertedFlags::deleteLink | InsertedFlags::deleteItem, nullptr));
        into->itemCount++;
      }
    }
    dividerAdded = true;
    // Read again, because the divider may have become the last link just now.
    return into->Last();
  }

  void MergeLink(ItemPtr* from) {
    MenuItem* item = from->item;
    if (item->subMenu) {
      if (ItemPtr* match = FindSubMenuOrPlacement(into, item)) {
        if (item->isPlacement && !from->inserted) return;
        // Two submenus of the same name are joined item by item, so both File menus become one. A
        // submenu that an earlier merge put here is replaced instead, since merging into it would
        // change the menu it really belongs to.
        MenuItem* there = match->item;
        // A submenu shows as a pop-up, and takes merged items as one.
        if (!there->isPlacement && there->subMenu && !(match->inserted & InsertedFlags::cleanItem))
          there->subMenu->Merge(item->subMenu, false, window);
        else
          Replace(match, item);
        into->itemCount++;
        match->window = window;
        return;
      }
    } else if (!item->isDivider) {
      // A plain item of the same name is taken over in place, so the menu keeps its order. Names
      // end at the TAB, so "Save\tCtrl+S" replaces "Save".
      if (ItemPtr* match = FindNamed(into, item)) {
        Replace(match, item);
        match->window = from->window ? from->window : window;
        into->itemCount++;
        return;
      }
    }
    Insert(from, item);
  }
};

}  // namespace

// Merged items are linked without a reference, so the merged menu must stay alive until Clean has
// run on this one. The merged menu's own list is not changed.
void Menu::Merge(Menu* merged, bool menuBar, Window* window) {
  if (!merged || LiesIn(this, merged)) return;
  MergePass pass{this, menuBar, window};
  for (ItemPtr* link = merged->First(); link; link = link->next)
    if (link->item) pass.MergeLink(link);
}

void Menu::AddDynamic(MenuItem* added, Window* master, bool persistent) {
  if (!added || WouldLoop(this, added)) return;
  ItemPtr* link = FindSubMenuOrPlacement(this, added);
  if (link && link->item->subMenu && !link->item->isPlacement) {
    link->item->subMenu->Merge(added->subMenu, true, master);
    return;
  }
  if (link) {
    link->oldItem = link->item;
    link->inserted = persistent ? InsertedFlags::cleanItem
                                : InsertedFlags::deleteItem | InsertedFlags::cleanItem;
  } else {
    // A persistent item on a new link gets no flags, so Clean leaves it in place like the menu's
    // own items. Otherwise both the link and the reference taken below go at the next Clean.
    link = NewLink(nullptr, persistent ? 0 : InsertedFlags::deleteLink | InsertedFlags::deleteItem,
                   nullptr);
    links.Add(link);
  }
  Hold(added);
  link->item = added;
  link->window = master;
  itemCount++;
  BecomeParent(this, added);
}

// ---- Pop-up geometry ----

namespace {

PopupMenu* AsPopup(Window* window) { return static_cast<PopupMenu*>(window); }

// The pop-up or menu bar that opened this window, or null when an ordinary window did. Many
// callers must still test isMenuBar on the result.
PopupMenu* PopupMaster(const Window* window) {
  Window* master = window->master;
  return master && IsPopupMenu(master) ? AsPopup(master) : nullptr;
}

bool IsBar(const Window* window) {
  return IsPopupMenu(window) && static_cast<const PopupMenu*>(window)->isMenuBar;
}

bool IsInterim(const Window* window) { return window->style.Has(WindowBits::interim); }

gfx::drivers::Font* FontObject(const Window* window) {
  return window->usedFont ? window->usedFont->GetFont() : nullptr;
}

// A window without a display of its own uses the one of its root window.
gfx::Display* DisplayOf(const Window* window) {
  if (window->display) return window->display;
  return window->rootWindow ? window->rootWindow->display : nullptr;
}

struct TextSize {
  int w, h;
};

// With no measure function, display or text the size is 0 by 0, so the layout walks can run before
// PopupMenu_OnLoadGraphics has set the function.
TextSize Measure(const PopupMenu* popup, gfx::drivers::Font* font, const char* text, int len) {
  TextSize extent{0, 0};
  gfx::Display* display = DisplayOf(popup);
  if (popup->measure && display && text) popup->measure(display, font, text, len, &extent.w, &extent.h);
  return extent;
}

// Measures up to the TAB, so an accelerator text takes no room in the bar.
int LabelWidth(const PopupMenu* bar, const MenuItem* item) {
  const char* name = item->Name();
  return Measure(bar, FontObject(bar), name, static_cast<int>(strcspn(name, "\t"))).w;
}

bool MasterClientMaximized(const PopupMenu* bar) {
  const Window* owner = bar->GetMaster();
  return owner && owner->activeClient && owner->activeClient->state == maximized;
}

// One item of a menu bar as the layout places it: its slot starts at x.
struct BarSlot {
  ItemPtr* link;
  int x;
  int textWidth;
};

// Items run from the left; at the first divider the rest is right-aligned.
template <typename Visit>
void ForEachBarItem(const PopupMenu* bar, Visit visit) {
  if (!bar->menu) return;
  int x = 0;
  bool aligned = false;
  for (ItemPtr* link = bar->menu->First(); link; link = link->next) {
    const MenuItem* item = link->item;
    if (!item || item->isPlacement) continue;
    if (item->isDivider) {
      // The first divider splits the bar; later ones neither show nor take room.
      if (aligned) continue;
      aligned = true;
      int rest = 0;
      for (ItemPtr* after = link->next; after; after = after->next) {
        const MenuItem* following = after->item;
        // Sums the same items that the outer loop will place: named, and neither placement nor
        // divider. If the two tests part ways, the right-aligned items no longer end at the edge.
        if (following && !following->isPlacement && !following->isDivider && following->Name())
          rest += LabelWidth(bar, following) + barSlack;
      }
      int room = MasterClientMaximized(bar) ? frameButtonsRoom : 0;
      // With a client width of 400 and one following label 40 wide, rest is 56 and x becomes 344,
      // or 296 when a maximized client's buttons need their 48. In a bar too narrow for that, the
      // maximum keeps the items from sliding over those on the left.
      x = std::max(x, bar->clientSize.w - room - rest);
      continue;
    }
    if (!item->Name()) continue;
    int textWidth = LabelWidth(bar, item);
    // A visitor returns true to stop the walk. A label 30 wide at x 0 puts the next slot at 46.
    if (visit(BarSlot{link, x, textWidth})) return;
    x += textWidth + barSlack;
  }
}

int RowSpan(const PopupMenu* popup, const MenuItem* item) {
  if (TextMode()) return textRowHeight;
  return item->isDivider ? dividerHeight : popup->rowHeight;
}

// The rows of a pop-up from the top, placements skipped.
template <typename Visit>
void ForEachRow(const PopupMenu* popup, Visit visit) {
  if (!popup->menu) return;
  int y = 0;
  for (ItemPtr* link = popup->menu->First(); link; link = link->next) {
    if (!link->item || link->item->isPlacement) continue;
    if (visit(link, y)) return;
    y += RowSpan(popup, link->item);
  }
}

// The visitor stores the row's top before it compares, so the value stands when the walk stops. A
// link not among the rows gives the top of the last row, and an empty menu gives 0.
int RowTop(const PopupMenu* popup, const ItemPtr* wanted) {
  int top = 0;
  ForEachRow(popup, [&](ItemPtr* link, int y) {
    top = y;
    return link == wanted;
  });
  return top;
}

struct Spot {
  int x, y;
};

// The available item under (x, y) in client coordinates, and where its
// pop-up opens (the owner's client coordinates for a menu bar).
ItemPtr* FindItemAt(const PopupMenu* popup, int x, int y, Spot* spot, bool* unavailable = nullptr) {
  ItemPtr* hit = nullptr;
  if (popup->isMenuBar) {
    ForEachBarItem(popup, [&](const BarSlot& slot) {
      // The zone reaches barSlack beyond the label on both sides, so neighbours overlap and the
      // left one, visited first, wins. With a label 30 wide at 0 and the next slot at 46, x 46
      // still hits the first item and 47 the second.
      if (x < slot.x - barSlack || x > slot.x + slot.textWidth + barSlack) return false;
      hit = slot.link;
      if (spot) *spot = {slot.x + (TextMode() ? 0 : 2), 0};
      return true;
    });
  } else if (x > 1) {
    ForEachRow(popup, [&](ItemPtr* link, int top) {
      // Dividers cannot be hit. A row covers its span from top to top + span - 1, so adjoining
      // rows do not share a pixel.
      if (link->item->isDivider || y < top || y > top + RowSpan(popup, link->item) - 1) return false;
      hit = link;
      if (spot) *spot = {popup->position.x + popup->size.w, popup->position.y + top};
      return true;
    });
  }
  bool available = hit && hit->item->IsAvailable();
  // Tells a grey item under the pointer from no item at all; both return null, but the mouse
  // handler keeps the selection for the first.
  if (unavailable) *unavailable = hit && !available;
  return available ? hit : nullptr;
}

// Works like RowTop, for the slots of a bar.
int BarItemX(const PopupMenu* bar, const ItemPtr* wanted) {
  int x = 0;
  ForEachBarItem(bar, [&](const BarSlot& slot) {
    x = slot.x;
    return slot.link == wanted;
  });
  return x;
}

// Moves the selection to the next selectable link, wrapping at the ends, and returns true when it
// changed. With nothing selected, it starts at the first or last link according to direction.
bool SelectStep(PopupMenu* popup, bool forward) {
  Menu* menu = popup->menu;
  if (!menu || !menu->First()) return false;
  ItemPtr* start = popup->selected;
  ItemPtr* link = start;
  // The bound ends the search in a menu with nothing selectable. With three links and only the
  // second selectable and selected, the walk visits the third, the first and then the second
  // again, and returns false because that is where it began.
  for (int steps = 0; steps < menu->links.count; steps++) {
    if (!link)
      link = forward ? menu->First() : menu->Last();
    else
      link = forward ? (link->next ? link->next : menu->First())
                     : (link->prev ? link->prev : menu->Last());
    if (IsSelectable(link->item)) {
      popup->selected = link;
      return link != start;
    }
  }
  return false;
}

bool SelectNextItem(PopupMenu* popup) { return SelectStep(popup, true); }
bool SelectPreviousItem(PopupMenu* popup) { return SelectStep(popup, false); }

void SelectEnd(PopupMenu* popup, bool last) {
  // Cleared first, so that a menu with nothing selectable ends with no selection.
  // PopupMenu_OnKeyUp reads that to decide whether the bar takes focus.
  popup->selected = nullptr;
  for (ItemPtr* link = popup->menu ? (last ? popup->menu->Last() : popup->menu->First()) : nullptr;
       link; link = last ? link->prev : link->next) {
    if (IsSelectable(link->item)) {
      popup->selected = link;
      return;
    }
  }
}

void Repaint(Window* window) { window->Update(nullptr); }

void RestoreCaret() {
  if (guiApp && guiApp->caretOwner) RefreshCaret(guiApp->caretOwner, true, false);
}

// ---- Measuring ----

// Measured again, the popup keeps one entry of each image.
void AddImages(PopupMenu* popup, MenuItem* item) {
  for (gfx::BitmapResource* bitmap : item->bitmaps) {
    RemoveResource(popup, bitmap);
    AddResource(popup, bitmap);
  }
}

// Measures the menu for the layout: width, totalHeight and rowHeight are set here and read by the
// sizing, row and drawing functions. SetMenu calls it again for a window that already exists, so
// each sum starts over.
bool PopupMenu_OnLoadGraphics(Window* window) {
  PopupMenu* popup = AsPopup(window);
  Menu* menu = popup->menu;
  popup->SetBackground(menu ? menu->color : menuColor);
  popup->measure = com::MethodThunk<&gfx::Display::FontExtent>::Call;
  gfx::drivers::Font* font = FontObject(popup);
  int widest = 0, tallest = 0;
  popup->totalHeight = 0;
  for (ItemPtr* link = menu ? menu->First() : nullptr; link; link = link->next) {
    MenuItem* item = link->item;
    if (!item || item->isPlacement) continue;
    TextSize extent{0, 0};
    if (item->isDivider) {
      extent.h = TextMode() ? textRowHeight : dividerHeight;
    } else if (const char* name = item->Name()) {
      // The whole name is measured, accelerator text included. A name 90 wide with a TAB gets 8
      // more for the gap, then 24 and 10 below, which makes the pop-up 132 wide if it is the
      // widest; a submenu item gets 20 for its arrow.
      extent = Measure(popup, font, name, static_cast<int>(strlen(name)));
      if (strchr(name, '\t')) extent.w += 8;
      if (item->subMenu) extent.w += 20;
      if (!TextMode()) extent.h += 6;
    }
    widest = std::max(widest, extent.w);
    tallest = std::max(tallest, extent.h);
    popup->totalHeight += extent.h;
    AddImages(popup, item);
  }
  widest += 24;
  // The menu's own title counts too, but without the 24 of extra room, so a title 200 wide asks
  // for a width of 210.
  if (menu && menu->text) {
    TextSize own = Measure(popup, font, menu->text, static_cast<int>(strlen(menu->text)));
    widest = std::max(widest, own.w);
    tallest = std::max(tallest, own.h);
  }
  popup->width = widest + 10;
  popup->rowHeight = tallest;
  return true;
}

// ---- Drawing ----

gfx::ColorAlpha Opaque(gfx::Color color) { return gfx::ColorAlpha::FromColor(255, color); }

// As with names, an item that carries a submenu answers to the submenu's hot key and not to its
// own.
uint HotKeyOf(const MenuItem* item) { return item->subMenu ? item->subMenu->hotKey : item->hotKey; }

void Blit(gfx::Surface* surface, gfx::BitmapResource* resource, int x, int y) {
  gfx::Bitmap* bitmap = resource ? resource->bitmap : nullptr;
  if (bitmap) surface->Blit(bitmap, x, y, 0, 0, bitmap->width, bitmap->height);
}

int SpaceHeight(PopupMenu* popup, gfx::drivers::Font* font) { return Measure(popup, font, " ", 1).h; }

// Holds what stays the same for the rows of one redraw, so that Row needs just the link and its
// top. th is the height of a space in the font and serves to centre labels; indent keeps labels
// clear of the check mark.
struct RowPainter {
  PopupMenu* popup;
  gfx::Surface* surface;
  gfx::drivers::Font* font;
  int th;
  int indent;
  bool text;

  void Label(const MenuItem* item, int x, int y, bool selected) {
    // Falls back to the ordinary font when the bold one is missing or not loaded. The ordinary
    // font is put back after the label, so the next row does not inherit it.
    gfx::drivers::Font* labelFont = item->bold && popup->boldFont ? popup->boldFont->GetFont() : font;
    surface->TextFont(labelFont ? labelFont : font);
    // On the selection color an unavailable item is drawn plainly in the menu color; elsewhere the
    // disabled drawing function takes care of its look.
    if (!item->IsAvailable() && selected && !text) {
      surface->SetForeground(Opaque(menuColor));
      DrawHotKeyText(surface, x, y, item->Name(), HotKeyOf(item));
    } else {
      DrawHotKeyTextDisabled(surface, x, y, item->Name(), HotKeyOf(item), !item->IsAvailable());
    }
    surface->TextFont(font);
  }

  void CheckMark(int y) {
    surface->SetForeground(Opaque(popup->foreground));
    if (text) {
      surface->WriteText(0, y, "\xFB", 1);
      return;
    }
    // Two parallel pairs of lines, one pixel apart, give a mark two pixels thick: down from x 5 to
    // 8, then up to 12.
    surface->DrawLine(5, y + 9, 8, y + 12);
    surface->DrawLine(5, y + 10, 8, y + 13);
    surface->DrawLine(8, y + 12, 12, y + 4);
    surface->DrawLine(8, y + 13, 12, y + 5);
  }

  void Divider(int y) {
    surface->SetForeground(Opaque(dividerShade));
    if (text) {
      surface->DrawingChar(0xC4);
      surface->HLine(2, popup->width - 5, y + popup->rowHeight / 2);
      // Puts the blank back, since the drawing character stays set on the surface and later
      // drawing would use the line character.
      surface->DrawingChar(0x20);
      return;
    }
    surface->HLine(2, popup->width - 5, y + 4);
    surface->SetForeground(Opaque(white));
    surface->HLine(2, popup->width - 5, y + 5);
  }

  void SubMenuMark(const MenuItem* item, int y, bool selected) {
    int cw = popup->clientSize.w;
    surface->SetForeground(Opaque(popup->foreground));
    if (text) {
      if (selected) surface->SetForeground(popup->background);
      surface->WriteText(cw - 8, y + (popup->rowHeight - 8) / 2, "\x10", 1);
      return;
    }
    // Selection is tested before availability, so a selected row gets the white arrow even when
    // its item is grey.
    gfx::BitmapResource* mark = selected ? popup->whiteArrow
                                : !item->IsAvailable() ? popup->greyArrow
                                                       : popup->arrow;
    Blit(surface, mark, cw - 14, y + (popup->rowHeight - 8) / 2);
  }

  // Paints in layers: the selection first, then image and label, then the check mark and the
  // submenu mark over them. A divider returns early and has none of these.
  void Row(ItemPtr* link, int y) {
    const MenuItem* item = link->item;
    bool selected = link == popup->selected;
    int span = RowSpan(popup, item);
    int cw = popup->clientSize.w;
    if (selected) {
      surface->SetForeground(Opaque(white));
      if (text) {
        surface->TextOpacity(true);
        surface->Area(0, y, cw - 1, y + span - 1);
      } else {
        surface->Area(2, y, cw - 3, y + popup->rowHeight);
      }
    } else {
      surface->SetForeground(Opaque(popup->foreground));
      if (text) surface->TextOpacity(false);
    }
    if (item->isDivider) {
      Divider(y);
      return;
    }
    if (!text) {
      // Disabled comes before selected, so a disabled item keeps its grayed image under the
      // selection.
      gfx::BitmapResource* image =
          item->disabled ? item->bitmaps[2] : selected ? item->bitmaps[1] : item->bitmaps[0];
      if (image && image->bitmap) Blit(surface, image, 3, y + (popup->rowHeight - image->bitmap->height) / 2);
      Label(item, 5 + indent, y + (popup->rowHeight - th) / 2, selected);
    } else {
      Label(item, indent, y + (popup->rowHeight - th) / 2, selected);
    }
    if (item->checked) CheckMark(y);
    if (item->subMenu) SubMenuMark(item, y, selected);
  }
};

gfx::Color SelectionColor() {
  SkinData* skin = GetSkinData(CurrentSkin());
  return skin ? skin->selectionColor : gfx::Color{0x0A246A};
}

void DrawPopup(PopupMenu* popup, gfx::Surface* surface) {
  gfx::drivers::Font* font = FontObject(popup);
  surface->TextFont(font);
  // Set once for the whole pop-up; Row changes the foreground and opacity per row but leaves this
  // color in place.
  surface->SetBackground(Opaque(SelectionColor()));
  RowPainter painter{popup, surface, font, SpaceHeight(popup, font), TextMode() ? 16 : 12, TextMode()};
  ForEachRow(popup, [&](ItemPtr* link, int y) {
    painter.Row(link, y);
    return false;
  });
}

void DrawMenuBar(PopupMenu* bar, gfx::Surface* surface) {
  gfx::drivers::Font* font = FontObject(bar);
  surface->TextFont(font);
  int th = SpaceHeight(bar, font);
  bool text = TextMode();
  ForEachBarItem(bar, [&](const BarSlot& slot) {
    const MenuItem* item = slot.link->item;
    bool selected = slot.link == bar->selected;
    surface->SetForeground(Opaque(bar->foreground));
    if (selected && !text) surface->Bevel(bar->pressed, slot.x, 0, slot.textWidth + 10, th + 6);
    if (selected && text) {
      surface->SetBackground(Opaque(SelectionColor()));
      surface->SetForeground(Opaque(white));
      surface->TextOpacity(true);
    }
    int y = (bar->rowHeight - th) / 2;
    DrawHotKeyTextDisabled(surface, slot.x + (text ? 8 : 5), y, item->Name(), HotKeyOf(item),
                           !item->IsAvailable());
    // Undone at once, because the next label of the bar is not selected and the setting stays on
    // the surface.
    if (selected && text) surface->TextOpacity(false);
    return false;
  });
}

void PopupMenu_OnRedraw(Window* window, gfx::Surface* surface) {
  PopupMenu* popup = AsPopup(window);
  if (popup->isMenuBar)
    DrawMenuBar(popup, surface);
  else
    DrawPopup(popup, surface);
}

// ---- Placement and sizing ----

bool PopupMenu_OnMoving(Window* window, int* x, int* y, int w, int h) {
  PopupMenu* popup = AsPopup(window);
  // The bar is placed by its anchor and its owner's skin, so no clamping is applied to it.
  if (popup->isMenuBar) return true;
  Window* parent = popup->parent;
  if (!parent) return true;
  if (IsInterim(popup)) {
    int room = parent->clientSize.h;
    // A pop-up that would cross the bottom edge opens upward. From a bar 24 high, with y 500, h
    // 150 and a room of 600, y becomes 326, so the bottom at 476 meets the top of the bar. From a
    // row at y 550 with rowHeight 20 and totalHeight 98 it becomes 470, so the bottom at 570 meets
    // the bottom of that row.
    if (*y + h > room) {
      *y -= h;
      if (PopupMenu* master = PopupMaster(popup)) {
        if (master->isMenuBar)
          *y -= master->size.h;
        else  // the client height its menu asks for: the window may not be laid out yet
          *y += h + master->rowHeight - (popup->totalHeight + 2);
      }
      *y = std::max(*y, 0);
    }
    *x = std::min(*x, parent->clientSize.w - w);
  } else {
    // A pop-up that may cover the frame is held within the parent's full size, others within its
    // client area. The clamp to 0 comes last and wins, so a pop-up larger than the room keeps its
    // top left corner in view.
    bool whole = popup->style.Has(WindowBits::nonClient);
    const sys::Size& room = whole ? parent->size : parent->clientSize;
    *x = std::min(*x, room.w - w);
    *y = std::min(*y, room.h - h);
  }
  *x = std::max(*x, 0);
  *y = std::max(*y, 0);
  return true;
}

bool PopupMenu_OnResizing(Window* window, int* w, int* h) {
  PopupMenu* popup = AsPopup(window);
  Window* master = popup->GetMaster();
  // The bar of a window takes its width from the anchor, so only the height is raised for it.
  // CreateMenuBar must therefore set menuBar before it creates the bar.
  bool ownersBar = master && master->menuBar == popup;
  if (!ownersBar) *w = std::max(*w, popup->width);
  if (popup->isMenuBar)
    *h = std::max(*h, popup->rowHeight + 2);
  else if (popup->menu)
    *h = std::max(*h, popup->totalHeight + 2);
  // With no menu and no measured width the size could be zero; 80 by 20 still gives a window that
  // can be seen.
  if (!ownersBar) {
    if (!*w) *w = 80;
    if (!*h) *h = 20;
  }
  return true;
}

// ---- Opening and closing ----

void DestroyOpenPopup(Window* window) {
  if (PopupMenu* open = OpenPopupOf(window)) open->Destroy(0);
}

// With clear false the bar keeps its selection and focus and merely stops being pressed, so the
// keyboard can go on from the same item.
void ClearBar(PopupMenu* bar, bool clear) {
  bar->pressed = false;
  if (clear) {
    bar->focus = false;
    bar->selected = nullptr;
  }
  Repaint(bar);
}

// Walks out to the pop-up next to the bar, or to the outermost one when there is no bar, and
// destroys that. The clear flag is passed on to the bar.
void CloseMenuChain(PopupMenu* popup, bool clear) {
  PopupMenu* outer = popup;
  for (PopupMenu* master = PopupMaster(outer); master && !master->isMenuBar;
       master = PopupMaster(outer))
    outer = master;
  if (PopupMenu* bar = PopupMaster(outer)) ClearBar(bar, clear);
  // The function may be called with the bar itself, which must stay.
  if (!outer->isMenuBar) outer->Destroy(0);
  RestoreCaret();
}

// Returns true only when a pop-up row opened a new submenu; for a bar the result is false in each
// case. Bar callers ignore it.
bool OpenSelectedSubMenu(PopupMenu* popup) {
  if (!popup->isMenuBar) {
    MenuItem* item = popup->selected ? popup->selected->item : nullptr;
    if (!item || !item->subMenu) return false;
    PopupMenu* open = OpenPopupOf(popup);
    // The submenu is open already, and reopening it would lose the selection inside it.
    if (open && open->menu == item->subMenu) return false;
    if (open) open->Destroy(0);
    OpenMenuPopup(popup, popup->position.x + popup->size.w,
                  popup->position.y + RowTop(popup, popup->selected), item->subMenu);
    return true;
  }
  if (!popup->selected) return false;
  // With pressed set, later mouse moves along the bar open the menus they pass. An item without a
  // submenu is still selected and shown pressed.
  popup->focus = popup->pressed = true;
  DestroyOpenPopup(popup);
  if (Menu* subMenu = popup->selected->item->subMenu)
    OpenMenuPopup(popup, BarItemX(popup, popup->selected) + (TextMode() ? 0 : 2), 0, subMenu);
  Repaint(popup);
  return false;
}

// The window a command is for: the menu bar's owner, or the window that
// opened the pop-up chain, or the window whose menu gave the item.
Window* CommandTarget(PopupMenu* popup, ItemPtr* link) {
  Window* target = popup->isMenuBar ? popup : popup->GetMaster();
  // A merged item carries the window its menu came from, and that beats the owner of the pop-up.
  // If the result is itself a pop-up, the loop climbs to the window that opened the chain.
  if (link->window) target = link->window;
  while (target && IsPopupMenu(target) && target->master) target = target->master;
  return target;
}

// Returns true when the command was sent. Unavailable items and radio items that are already
// checked send nothing, so the caller can treat the key or click as unused.
bool ActivateItem(PopupMenu* popup, ItemPtr* link, uint key) {
  MenuItem* item = link->item;
  if (!item || !item->IsAvailable() || !menuItem_NotifySelect.vid) return false;
  if (item->checkable) {
    item->SetChecked(!item->checked);
  } else if (item->isRadio) {
    if (item->checked) return false;
    item->SetChecked(true);
  }
  // Found before the chain is closed, because it is reached through the pop-up's masters.
  Window* target = CommandTarget(popup, link);
  // The command may take down the window, the menu and the item (Exit does):
  // all three stay until it returns.
  Held holdPopup(popup);
  Held holdTarget(target);
  Hold(item);
  if (!popup->isMenuBar) CloseMenuChain(popup, true);
  // The upper half of the key holds the modifiers. The mouse handler shifts its modifiers up by 16
  // before the call, so both routes deliver them alike.
  com::Notify(menuItem_NotifySelect, target, item, key >> 16);
  Release(item);
  return true;
}

// Searches the whole tree, whether or not its pop-ups are open. The key must equal the accelerator
// with its modifiers. When the matching item cannot be run, the search goes on to a later one.
bool CheckAccelerators(PopupMenu* popup, Menu* menu, uint key) {
  for (ItemPtr* link = menu ? menu->First() : nullptr; link; link = link->next) {
    MenuItem* item = link->item;
    if (!item) continue;
    if (item->subMenu) {
      if (CheckAccelerators(popup, item->subMenu, key)) return true;
      continue;
    }
    if (!item->isDivider && item->accelerator && item->accelerator == key &&
        ActivateItem(popup, link, key))
      return true;
  }
  return false;
}

// ---- Mouse ----

bool InClient(const Window* window, int x, int y) {
  return x >= 0 && y >= 0 && x < window->clientSize.w && y < window->clientSize.h;
}

bool PopupMenu_OnMouseMove(Window* window, int x, int y, uint mods) {
  PopupMenu* popup = AsPopup(window);
  if (mods & Modifiers::isSideEffect) return true;
  Spot spot{0, 0};
  bool unavailable = false;
  ItemPtr* link = FindItemAt(popup, x, y, &spot, &unavailable);
  // Nothing changes over a grey item, over the item already selected, or over no item while the
  // keyboard holds the focus.
  if (unavailable || link == popup->selected || (!link && popup->focus)) return true;
  Held hold(popup);
  // A pop-up, or a bar in pressed state, opens the submenu under the pointer at once, after
  // closing the one beside it. An unpressed bar just highlights.
  if (!popup->isMenuBar || popup->pressed) {
    DestroyOpenPopup(popup);
    popup->selected = link;
    if (link && link->item->subMenu) OpenMenuPopup(popup, spot.x, spot.y, link->item->subMenu);
    if (popup->isMenuBar) popup->focus = true;
  } else {
    popup->selected = link;
  }
  Repaint(popup);
  return true;
}

bool PopupMenu_OnLeftButtonDown(Window* window, int x, int y, uint mods) {
  PopupMenu* popup = AsPopup(window);
  if (!popup->isMenuBar) {
    // Inside a pop-up the press does nothing yet; the item is run when the button is released.
    if (InClient(popup, x, y)) return true;
    CloseMenuChain(popup, false);
    return false;
  }
  // The bar is already open and this press also activates the window, so it closes the menu
  // instead of opening it again.
  if ((mods & Modifiers::isActivate) && popup->pressed) {
    DestroyOpenPopup(popup);
    popup->selected = FindItemAt(popup, x, y, nullptr);
    popup->pressed = false;
    Repaint(popup);
    return true;
  }
  popup->pressed = popup->focus = true;
  // Emptied so that the mouse move below sees a new item and opens its menu even if that item was
  // highlighted. The side-effect bit is masked out because that handler would return at once on
  // it.
  popup->selected = nullptr;
  return PopupMenu_OnMouseMove(popup, x, y, mods & ~Modifiers::isSideEffect);
}

// Runs the item on release. PopupMenu::Construct installs this for the right button as well. The
// result is false once a command was sent, and true otherwise.
bool PopupMenu_OnLeftButtonUp(Window* window, int x, int y, uint mods) {
  PopupMenu* popup = AsPopup(window);
  if (x <= 1 || !InClient(popup, x, y)) return true;
  Held hold(popup);
  if (!popup->isMenuBar) {
    if (ItemPtr* row = FindItemAt(popup, x, y, nullptr)) popup->selected = row;
    Repaint(popup);
  } else if (!popup->pressed) {
    // The bar is not in pressed state, so there is no menu choice to complete.
    return true;
  }
  ItemPtr* link = popup->selected;
  if (link && !link->item->subMenu && !link->item->isDivider) {
    // The bar is reset and redrawn before the command, which may take its window down.
    if (popup->isMenuBar) {
      popup->pressed = popup->focus = false;
      Repaint(popup);
    }
    return !ActivateItem(popup, link, mods << 16);
  }
  // A release with no item selected closes the bar's menu and gives up the focus.
  if (!link && popup->isMenuBar && popup->pressed) {
    popup->pressed = popup->focus = false;
    DestroyOpenPopup(popup);
  }
  return true;
}

bool PopupMenu_OnRightButtonDown(Window* window, int x, int y, uint) {
  PopupMenu* popup = AsPopup(window);
  Window* owner = popup->GetMaster();
  Window* client = owner ? owner->activeClient : nullptr;
  // A maximized client has its frame buttons in this bar, so a right click here opens the system
  // menu of that client. The point is turned into absolute coordinates first.
  if (popup->isMenuBar && client && client->state == maximized && InClient(popup, x, y))
    ShowSysMenu(client, popup->absPosition.x + popup->clientStart.x + x,
                popup->absPosition.y + popup->clientStart.y + y);
  return true;
}

bool PopupMenu_OnLeftDoubleClick(Window* window, int x, int y, uint) {
  PopupMenu* popup = AsPopup(window);
  Window* owner = popup->GetMaster();
  Window* client = owner ? owner->activeClient : nullptr;
  // Only the part of the bar without an available item reacts, and the maximized client goes back
  // to its normal size.
  if (popup->isMenuBar && !FindItemAt(popup, x, y, nullptr) && client && client->state == maximized)
    SetState(client, normal, false, 0);
  return true;
}

bool PopupMenu_OnMouseLeave(Window* window, uint) {
  PopupMenu* popup = AsPopup(window);
  // With the keyboard the selection stays where the keys put it.
  if (popup->pressed || OpenPopupOf(popup) || popup->focus) return true;
  popup->selected = nullptr;
  Repaint(popup);
  popup->ReleaseCapture();
  return true;
}

// ---- Keys ----

bool IsCode(uint key, KeyCode code) { return KeyCodeOf(key) == static_cast<uint>(code); }
bool IsAltKey(uint key) { return IsCode(key, KeyCode::leftAlt) || IsCode(key, KeyCode::rightAlt); }
// Accepts the key alone or with Alt. A key with Ctrl or Shift does not match.
bool IsKey(uint key, KeyCode code) { return key == KeyValue(code) || key == KeyValue(code, keyAlt); }

bool PopupMenu_OnKeyDown(Window* window, uint key, com::unichar) {
  PopupMenu* popup = AsPopup(window);
  if (popup->IsHidden()) return true;
  if (IsAltKey(key)) {
    if (popup->isMenuBar) {
      // Alt alone is acted on when it is released. Any other key pressed in between clears the
      // flag, so Alt+F does not also toggle the bar.
      popup->altDown = true;
    } else {
      popup->altDown = false;
      CloseMenuChain(popup, true);
    }
    return false;
  }
  popup->altDown = false;
  return true;
}

bool PopupMenu_OnKeyUp(Window* window, uint key, com::unichar) {
  PopupMenu* popup = AsPopup(window);
  bool result = true;
  if (IsAltKey(key) && popup->isMenuBar && popup->altDown) {
    // Alt works as a toggle: with an item selected it closes the open menu and leaves the bar,
    // otherwise it selects the first selectable item.
    if (popup->selected) {
      popup->selected = nullptr;
      DestroyOpenPopup(popup);
      popup->pressed = popup->focus = false;
    } else {
      SelectEnd(popup, false);
      popup->focus = popup->selected != nullptr;
    }
    RestoreCaret();
    Repaint(popup);
    result = false;
  }
  popup->altDown = false;
  return result;
}

// The first available link whose hot key is the key, alone or with Alt.
ItemPtr* FindHotKey(PopupMenu* popup, uint key) {
  for (ItemPtr* link = popup->menu ? popup->menu->First() : nullptr; link; link = link->next) {
    MenuItem* item = link->item;
    if (!item || item->isDivider || !item->IsAvailable()) continue;
    // A placement that nothing has filled is not shown, so its hot key must not work.
    if (item->isPlacement && !link->inserted) continue;
    if (item->subMenu && !item->subMenu->links.count) continue;
    uint hot = HotKeyOf(item);
    // The hot key F answers to both F and Alt+F; the same key with Ctrl or Shift does not match.
    if (hot && (hot == key || (hot | keyAlt) == key)) return link;
  }
  return nullptr;
}

// What a key's own rule did: consumed it, sent it on (the last step), or
// left it to the hot keys and Enter.
enum class KeyAnswer { consumed, onward, other };

bool IsPlain(const ItemPtr* link) { return link && !link->item->isDivider && !link->item->subMenu; }

bool IsEnterKey(uint key) { return IsKey(key, KeyCode::enter) || IsKey(key, KeyCode::keyPadEnter); }

// The keys of a bar. Onward does not mean the owner sees the key: PopupMenu_OnKeyHit still
// swallows it while the bar is pressed.
KeyAnswer BarKey(PopupMenu* bar, uint key) {
  if (key == KeyValue(KeyCode::left)) {
    if (SelectPreviousItem(bar)) OpenSelectedSubMenu(bar);
    return KeyAnswer::consumed;
  }
  if (key == KeyValue(KeyCode::right)) {
    // With no other item to move to, the key is left for the window.
    if (!SelectNextItem(bar)) return KeyAnswer::onward;
    OpenSelectedSubMenu(bar);
    return KeyAnswer::consumed;
  }
  if (IsKey(key, KeyCode::down)) {
    OpenSelectedSubMenu(bar);
    return KeyAnswer::consumed;
  }
  if (IsKey(key, KeyCode::up) || key == KeyValue(KeyCode::home) || key == KeyValue(KeyCode::end))
    return KeyAnswer::onward;
  if (key == KeyValue(KeyCode::space)) {
    if (!bar->pressed) {
      OpenSelectedSubMenu(bar);
      return KeyAnswer::consumed;
    }
    // A second space closes the menu but keeps the selection and the focus, so the arrows still
    // work on the bar.
    bar->pressed = false;
    DestroyOpenPopup(bar);
    Repaint(bar);
    return KeyAnswer::onward;
  }
  if (key == KeyValue(KeyCode::escape)) {
    // The first Escape drops the selection and is consumed. With nothing selected the key belongs
    // to the window, which may have its own use for it.
    bool had = bar->selected != nullptr;
    bar->selected = nullptr;
    bar->pressed = bar->focus = false;
    RestoreCaret();
    Repaint(bar);
    return had ? KeyAnswer::consumed : KeyAnswer::onward;
  }
  return KeyAnswer::other;
}

// Escape gives the menu bar that opened the pop-up its selection back.
void CloseBackToBar(PopupMenu* popup, PopupMenu* bar) {
  // Saved before the pop-up goes, because losing activation makes PopupMenu_OnActivate clear the
  // bar's selection and flags; they are put back afterwards.
  ItemPtr* selected = bar ? bar->selected : nullptr;
  Held hold(popup);
  popup->Destroy(0);
  if (!bar) return;
  bar->pressed = bar->focus = true;
  bar->selected = selected;
  Repaint(bar);
}

// The keys of a pop-up. Onward matters here: PopupMenu_OnKeyHit offers the key to the master,
// which is how Left and Right in a menu below the bar move to the neighbouring menu.
KeyAnswer PopupKey(PopupMenu* popup, uint key) {
  PopupMenu* master = PopupMaster(popup);
  if (key == KeyValue(KeyCode::left)) {
    if (!master || master->isMenuBar) return KeyAnswer::onward;
    // Read before Destroy, after which the pop-up should not be relied on. A window that is not
    // interim needs its master activated explicitly.
    bool interim = IsInterim(popup);
    popup->Destroy(0);
    if (!interim) Activate(master);
    return KeyAnswer::consumed;
  }
  if (key == KeyValue(KeyCode::right)) {
    ItemPtr* link = popup->selected;
    if (link && link->item->IsAvailable()) {
      // A plain item has nothing to open, so the key goes to the master. A bar moves to its next
      // menu, while an outer pop-up finds this submenu open already and consumes the key.
      if (!link->item->subMenu) return KeyAnswer::onward;
      OpenSelectedSubMenu(popup);
      return KeyAnswer::consumed;
    }
    // Reached with no available item selected. Directly below a bar the key switches menus; in a
    // deeper pop-up or one without a bar it steps to the next row.
    if (master && master->isMenuBar) return KeyAnswer::onward;
    if (SelectNextItem(popup)) Repaint(popup);
    return KeyAnswer::consumed;
  }
  if (IsKey(key, KeyCode::down) || IsKey(key, KeyCode::up)) {
    if (IsKey(key, KeyCode::down) ? SelectNextItem(popup) : SelectPreviousItem(popup))
      Repaint(popup);
    return KeyAnswer::consumed;
  }
  if (key == KeyValue(KeyCode::home) || key == KeyValue(KeyCode::end)) {
    SelectEnd(popup, key == KeyValue(KeyCode::end));
    Repaint(popup);
    return KeyAnswer::consumed;
  }
  // Sent on, so a pressed bar receives it and closes the menu.
  if (key == KeyValue(KeyCode::space)) return KeyAnswer::onward;
  if (key == KeyValue(KeyCode::escape)) {
    CloseBackToBar(popup, master && master->isMenuBar ? master : nullptr);
    return KeyAnswer::consumed;
  }
  return KeyAnswer::other;
}

// Enter runs the selected item; any other key chooses the item whose hot key it is.
KeyAnswer ChoosingKey(PopupMenu* popup, uint key) {
  if (IsEnterKey(key))
    return IsPlain(popup->selected) && ActivateItem(popup, popup->selected, key)
               ? KeyAnswer::consumed
               : KeyAnswer::onward;
  ItemPtr* link = FindHotKey(popup, key);
  if (!link) return KeyAnswer::onward;
  if (link->item->subMenu) {
    popup->selected = link;
    OpenSelectedSubMenu(popup);
    Repaint(popup);
    return KeyAnswer::consumed;
  }
  return ActivateItem(popup, link, key) ? KeyAnswer::consumed : KeyAnswer::onward;
}

// Returns false when the key is used up. The order is: accelerators, the open sub-pop-up, the
// window's own keys, then Enter and hot keys, and last the master pop-up.
bool PopupMenu_OnKeyHit(Window* window, uint key, com::unichar ch) {
  PopupMenu* popup = AsPopup(window);
  if (IsAltKey(key)) return true;
  Held hold(popup);
  // While the bar has no focus, accelerators are tried first and plain keys go back to the window.
  // Only Alt combinations and Escape continue to the bar's own rules, which is how Alt+F opens a
  // menu.
  if (popup->isMenuBar && !popup->focus) {
    if (CheckAccelerators(popup, popup->menu, key)) return false;
    if (!(key & keyAlt) && key != KeyValue(KeyCode::escape)) return true;
  }
  if (!popup->isMenuBar && popup->IsHidden()) return true;
  PopupMenu* open = OpenPopupOf(popup);
  // A pop-up that is neither interim nor active offers the key to the sub-pop-up opened from it
  // first, so the innermost window gets the first say.
  if (!popup->isMenuBar && !IsInterim(popup) && !popup->active && open &&
      !window_OnKeyHit(open, key, ch))
    return false;
  KeyAnswer answer = popup->isMenuBar ? BarKey(popup, key) : PopupKey(popup, key);
  if (answer == KeyAnswer::other) answer = ChoosingKey(popup, key);
  if (answer == KeyAnswer::consumed) return false;
  // The handlers above may have destroyed the window, and then its flags and its master must not
  // be used any more.
  if (popup->destroyed) return true;
  // Read after the handlers, since they change it. A pressed bar keeps unused keys away from the
  // window behind it.
  bool result = !(popup->isMenuBar && popup->pressed);
  PopupMenu* master = PopupMaster(popup);
  if ((IsInterim(popup) || popup->isMenuBar) && master && !window_OnKeyHit(master, key, ch))
    return false;
  return result;
}

// ---- Activation ----

bool InMasterChain(const Window* window, const Window* of) {
  // Starts at the master, so a window is not in its own chain.
  for (const Window* w = of ? of->master : nullptr; w; w = w->master)
    if (w == window) return true;
  return false;
}

bool PopupMenu_OnActivate(Window* window, bool active, Window* previous, bool32*, bool) {
  PopupMenu* popup = AsPopup(window);
  // Gaining or losing activation resets the bar alike: no selection, no pending Alt and no open
  // menu.
  if (popup->isMenuBar) {
    popup->selected = nullptr;
    popup->pressed = popup->altDown = popup->focus = false;
    DestroyOpenPopup(popup);
    Repaint(popup);
    return true;
  }
  if (active) return true;
  if (IsInterim(popup)) {
    PopupMenu* master = PopupMaster(popup);
    // When the bar itself took over, it manages its own state. For any other window the bar must
    // be reset here, or it would go on looking pressed with no menu below it.
    if (master && master->isMenuBar && master != previous) {
      master->pressed = master->focus = false;
      master->selected = nullptr;
      if (Window* owner = master->GetMaster()) Repaint(owner);
      Repaint(master);
    }
    // Destroying the window can be what took its activation away, so it is not destroyed twice.
    if (!popup->destroyed) popup->Destroy(0);
    return true;
  }
  // A sub-pop-up of this one, or a pop-up this one was opened from, taking
  // the focus keeps the chain.
  if (previous && (InMasterChain(popup, previous) ||
                   (IsPopupMenu(previous) && InMasterChain(previous, popup))))
    return true;
  CloseMenuChain(popup, false);
  return true;
}

}  // namespace

// ---- Pop-up records ----

bool IsPopupMenu(const Window* window) {
  // The class pointer is null before registration and after the module is unregistered; no window
  // counts as a pop-up then.
  return window && class_PopupMenu && com::oClass_IsDerived(window->_class, class_PopupMenu);
}

PopupMenu* OpenPopupOf(const Window* window) {
  for (auto* link = static_cast<sys::Link*>(window->slaves.first); link; link = link->next) {
    auto* slave = static_cast<Window*>(link->data);
    // Skips menu bars, windows on their way out and those not yet created, so callers get a pop-up
    // they can use, or null.
    if (IsPopupMenu(slave) && !AsPopup(slave)->isMenuBar && !slave->destroyed && slave->created)
      return AsPopup(slave);
  }
  return nullptr;
}

bool MenuBarHasFocus(const Window* menuBar) {
  return IsPopupMenu(menuBar) && static_cast<const PopupMenu*>(menuBar)->focus;
}

// The point is in client coordinates of the opener's parent, as FindItemAt and OpenSelectedSubMenu
// supply it. Nothing opens for a menu with no counted items. The menu is set before Create, while
// SetMenu still just stores it and does not lay out.
PopupMenu* OpenMenuPopup(Window* w, int x, int y, Menu* menu) {
  if (!w || !menu || !menu->itemCount || !class_PopupMenu) return nullptr;
  RestoreCaret();
  auto* popup = static_cast<PopupMenu*>(com::oInstance_New(class_PopupMenu));
  if (!popup) return nullptr;
  popup->SetMaster(w);
  popup->SetMenu(menu);
  if (IsBar(w) || IsInterim(w)) {
    Window* desktop = Desktop();
    popup->SetParent(desktop);
    if (Window* parent = w->parent) {
      // The pop-up hangs from the desktop so that it can reach past the window, and the point has
      // to be converted. With the parent at 100, its client area 4 further in and the desktop at
      // 0, x 10 becomes 114.
      x += parent->clientStart.x + parent->absPosition.x - (desktop ? desktop->absPosition.x : 0);
      y += parent->clientStart.y + parent->absPosition.y - (desktop ? desktop->absPosition.y : 0);
    }
  } else {
    // Opened from a window that is neither a bar nor interim, the pop-up shares that window's
    // parent, so the point is used unchanged.
    popup->SetStayOnTop(true);
    popup->SetParent(w->parent);
    popup->style.Set(WindowBits::interim, false);
  }
  const sys::Point at{x, y};
  popup->SetPosition(&at);
  if (!popup->Create()) {
    Release(popup);
    return nullptr;
  }
  return popup;
}

bool PopupMenu::Construct(void* instance) {
  auto* popup = static_cast<PopupMenu*>(instance);
  if (gfx::class_FontResource) {
    popup->boldFont = static_cast<gfx::FontResource*>(com::oInstance_New(gfx::class_FontResource));
    // Face and size are copied as they are now, so the bold labels match the font the window has
    // when it is constructed.
    if (gfx::FontResource* font = popup->usedFont; font && popup->boldFont) {
      popup->boldFont->SetFaceName(font->GetFaceName());
      popup->boldFont->SetSize(font->GetSize());
    }
    if (popup->boldFont) popup->boldFont->SetBold(true);
  }
  if (gfx::class_BitmapResource) {
    // The order must match the tests on i below: plain, monochrome for the selected row, grayed
    // for an unavailable item.
    gfx::BitmapResource** arrows[] = {&popup->arrow, &popup->whiteArrow, &popup->greyArrow};
    for (int i = 0; i < 3; i++) {
      auto* arrow = static_cast<gfx::BitmapResource*>(com::oInstance_New(gfx::class_BitmapResource));
      if (!arrow) continue;
      arrow->SetFileName("<:ovrin>elements/arrow-right.png");
      if (i == 1) arrow->SetMonochrome(true);
      if (i == 2) arrow->SetGrayed(true);
      *arrows[i] = arrow;
    }
  }
  for (gfx::Resource* resource : {static_cast<gfx::Resource*>(popup->boldFont),
                                  static_cast<gfx::Resource*>(popup->arrow),
                                  static_cast<gfx::Resource*>(popup->whiteArrow),
                                  static_cast<gfx::Resource*>(popup->greyArrow)}) {
    Hold(resource);
    AddResource(popup, resource);
  }
  popup->SetBorderStyle(WindowBits::bevel);
  popup->style.Set(WindowBits::interim, true);
  // Filled in on the instance, apart from the class bodies in RegisterPopupMenu, so that releasing
  // the right button also runs the item.
  WindowBodies releases;
  releases.OnRightButtonUp = PopupMenu_OnLeftButtonUp;
  com::FillInstance(popup, releases);
  return true;
}

// Drops the references that SetMenu and Construct took.
void PopupMenu::Destruct(void* instance) {
  auto* popup = static_cast<PopupMenu*>(instance);
  Release(popup->menu);
  popup->menu = nullptr;
  for (gfx::Resource** resource :
       {reinterpret_cast<gfx::Resource**>(&popup->boldFont),
        reinterpret_cast<gfx::Resource**>(&popup->arrow),
        reinterpret_cast<gfx::Resource**>(&popup->whiteArrow),
        reinterpret_cast<gfx::Resource**>(&popup->greyArrow)}) {
    Release(*resource);
    *resource = nullptr;
  }
}

void PopupMenu::SetMenu(Menu* value) {
  // Held before the old one is released, so setting the menu already in use cannot drop its last
  // reference in between.
  Hold(value);
  Release(menu);
  menu = value;
  if (created) {
    // The selection points to a link of the old menu and must not outlive the change.
    selected = nullptr;
    DestroyOpenPopup(this);
    // Measured before Move, so that the sizing uses the new menu's width and height.
    PopupMenu_OnLoadGraphics(this);
    Move(this, position.x, position.y, size.w, size.h);
    if (!text) {
      Window* owner = GetMaster();
      SetTextProperty(IsInterim(this) || isMenuBar ? (owner ? owner->text : nullptr)
                                                 : (value ? value->text : nullptr));
    }
  }
  com::FirePropertyWatchers(this, property_PopupMenu_menu);
}

void PopupMenu::SetIsMenuBar(bool32 value) {
  isMenuBar = value;
  com::FirePropertyWatchers(this, property_PopupMenu_isMenuBar);
}

void CreateMenuBar(Window* window, bool byCreate) {
  // A window has at most one bar; a second call leaves the existing one alone.
  if (window->menuBar || !class_PopupMenu) return;
  auto* bar = static_cast<PopupMenu*>(com::oInstance_New(class_PopupMenu));
  if (!bar) return;
  bar->SetParent(window);
  bar->SetMenu(static_cast<Menu*>(window->menu));
  bar->SetIsMenuBar(true);
  Anchor anchor{};
  anchor.left = {anchorOffset, {1}};
  anchor.top = {anchorOffset, {23}};
  anchor.right = {anchorOffset, {1}};
  SetAnchor(bar, &anchor);
  if (byCreate) bar->style.Set(WindowBits::interim, false);
  bar->SetInactive(true);
  bar->SetNonClient(true);
  const sys::Size size{0, 24};
  bar->SetSize(&size);
  // Set before Create, because PopupMenu_OnResizing recognises the owner's bar by this field.
  window->menuBar = bar;
  // The skin places the bar among the window's other decorations.
  if (bar->Create() && window->created) window_UpdateNonClient(window);
}

}  // namespace ovrin::gui::controls

// ---- Registration ----

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

#define ITEM_ACCESSOR(member) MethodThunk<&MenuItem::member>::Call

// Each row gives the name, type, setter, getter and watcher record. A null getter means that none
// is declared for the property.
const PropertyDecl menuItemProperties[] = {
    {"parent", "ovrin::gui::controls::Menu", ITEM_ACCESSOR(SetParent), ITEM_ACCESSOR(GetParent),
     &property_MenuItem_parent},
    {"text", "char *", ITEM_ACCESSOR(SetText), ITEM_ACCESSOR(GetText), &property_MenuItem_text},
    {"hotKey", "ovrin::gui::Key", ITEM_ACCESSOR(SetHotKey), ITEM_ACCESSOR(GetHotKey),
     &property_MenuItem_hotKey},
    {"accelerator", "ovrin::gui::Key", ITEM_ACCESSOR(SetAccelerator),
     ITEM_ACCESSOR(GetAccelerator), &property_MenuItem_accelerator},
    {"checked", "bool", ITEM_ACCESSOR(SetChecked), ITEM_ACCESSOR(GetChecked),
     &property_MenuItem_checked},
    {"bitmap", "ovrin::gfx::BitmapResource", ITEM_ACCESSOR(SetBitmap), ITEM_ACCESSOR(GetBitmap),
     &property_MenuItem_bitmap},
    {"copyText", "bool", ITEM_ACCESSOR(SetCopyText), nullptr, &property_MenuItem_copyText},
    {"checkable", "bool", ITEM_ACCESSOR(SetCheckable), nullptr, &property_MenuItem_checkable},
    {"isRadio", "bool", ITEM_ACCESSOR(SetIsRadio), nullptr, &property_MenuItem_isRadio},
    {"disabled", "bool", ITEM_ACCESSOR(SetDisabled), nullptr, &property_MenuItem_disabled},
    {"id", "unsigned int", ITEM_ACCESSOR(SetId), ITEM_ACCESSOR(GetId), &property_MenuItem_id},
    {"bold", "bool", ITEM_ACCESSOR(SetBold), ITEM_ACCESSOR(GetBold), &property_MenuItem_bold},
};

#undef ITEM_ACCESSOR

const PropertyDecl menuProperties[] = {
    {"parent", "ovrin::gui::controls::Menu", MethodThunk<&Menu::SetParent>::Call, nullptr, nullptr},
    {"text", "char *", MethodThunk<&Menu::SetText>::Call, nullptr, &property_Menu_text},
    {"hotKey", "ovrin::gui::Key", MethodThunk<&Menu::SetHotKey>::Call, nullptr,
     &property_Menu_hotKey},
};

const PropertyDecl popupMenuProperties[] = {
    {"menu", "ovrin::gui::controls::Menu", MethodThunk<&PopupMenu::SetMenu>::Call, nullptr,
     &property_PopupMenu_menu},
    {"isMenuBar", "bool", MethodThunk<&PopupMenu::SetIsMenuBar>::Call, nullptr,
     &property_PopupMenu_isMenuBar},
    {"focus", "bool", nullptr, MethodThunk<&PopupMenu::GetFocus>::Call, nullptr},
};

const DefineDecl menuDefines[] = {
    {"ovrin::gui::controls::SELECTION_COLOR", "guiApp.currentSkin.selectionColor"},
    {"ovrin::gui::controls::MENU_COLOR", "activeBorder"},
};

// Ties the slot used by FindItem and ActivateItem to MenuItem's NotifySelect by name, so the text
// must match the declared method.
const ImportDecl menuImports[] = {
    ImportSlot(&menuItem_NotifySelect, "ovrin::gui::controls::MenuItem", "NotifySelect"),
};

// Describes the link records with private access. The last number of each flag is its bit
// position, counted from 0, so it must agree with the masks in InsertedFlags.
void RegisterPrivateRecords(Module* module) {
  AddBitMembers(DeclareRecord<uint>(bitClass, "ovrin::gui::controls::InsertedFlags", module, "",
                                    privateAccess)
                    .cls,
                {{"deleteLink", "bool", 1, 0},
                 {"deleteItem", "bool", 1, 1},
                 {"cleanItem", "bool", 1, 2},
                 {"placed", "bool", 1, 3}});
  ClassRegistration itemPtr = DeclareRecord<ItemPtr>(noHeadClass, "ovrin::gui::controls::ItemPtr",
                                                     module, "", privateAccess);
  AddDataMembers(itemPtr.cls,
                 {
                     OVRIN_MEMBER(ItemPtr, prev, "ovrin::gui::controls::ItemPtr"),
                     OVRIN_MEMBER(ItemPtr, next, "ovrin::gui::controls::ItemPtr"),
                     OVRIN_MEMBER(ItemPtr, item, "ovrin::gui::controls::MenuItem"),
                     OVRIN_MEMBER(ItemPtr, oldItem, "ovrin::gui::controls::MenuItem"),
                     OVRIN_MEMBER(ItemPtr, inserted, "ovrin::gui::controls::InsertedFlags"),
                     OVRIN_MEMBER(ItemPtr, window, "ovrin::gui::Window"),
                 });
}

void RegisterPopupMenu(Module* module) {
  ClassRegistration popup = DeclareClass<PopupMenu, Window>(
      &class_PopupMenu, "ovrin::gui::controls::PopupMenu", "ovrin::gui::Window", module);
  WindowBodies bodies;
  bodies.OnMoving = PopupMenu_OnMoving;
  bodies.OnResizing = PopupMenu_OnResizing;
  bodies.OnLoadGraphics = PopupMenu_OnLoadGraphics;
  bodies.OnRedraw = PopupMenu_OnRedraw;
  bodies.OnActivate = PopupMenu_OnActivate;
  bodies.OnKeyDown = PopupMenu_OnKeyDown;
  bodies.OnKeyUp = PopupMenu_OnKeyUp;
  bodies.OnKeyHit = PopupMenu_OnKeyHit;
  bodies.OnMouseLeave = PopupMenu_OnMouseLeave;
  bodies.OnMouseMove = PopupMenu_OnMouseMove;
  bodies.OnLeftButtonDown = PopupMenu_OnLeftButtonDown;
  bodies.OnLeftButtonUp = PopupMenu_OnLeftButtonUp;
  bodies.OnLeftDoubleClick = PopupMenu_OnLeftDoubleClick;
  bodies.OnRightButtonDown = PopupMenu_OnRightButtonDown;
  popup.Fill(bodies);
  AddProperties(popup.cls, popupMenuProperties);
  if (popup.cls)
    oClass_SetProperty(popup.cls, "icon", ToClassValue("<:ovrin>controls/menu.png"));
}

}  // namespace

// The order matters: MenuItem comes before the two classes derived from it. Each Method row ties a
// signature text to a member function, and the two must be changed together.
void RegisterModule_Menu(Module* module) {
  ClassRegistration item = DeclareClass<MenuItem>(&class_MenuItem, "ovrin::gui::controls::MenuItem",
                                                  "", module);
  item.DeclareSlots(MenuItemBodies{});
  AddProperties(item.cls, menuItemProperties);
  DeclareClass<MenuDivider, MenuItem>(&class_MenuDivider, "ovrin::gui::controls::MenuDivider",
                                      "ovrin::gui::controls::MenuItem", module);
  DeclareClass<MenuPlacement, MenuItem>(&class_MenuPlacement,
                                        "ovrin::gui::controls::MenuPlacement",
                                        "ovrin::gui::controls::MenuItem", module);
  RegisterPrivateRecords(module);
  ClassRegistration menu = DeclareClass<Menu>(&class_Menu, "ovrin::gui::controls::Menu", "", module);
  menu.Method("AddItem", "void AddItem(ovrin::gui::controls::MenuItem item)",
              MethodThunk<&Menu::AddItem>::Call);
  menu.Method("RemoveItem", "void RemoveItem(ovrin::gui::controls::MenuItem item)",
              MethodThunk<&Menu::RemoveItem>::Call);
  menu.Method("AddSubMenu", "void AddSubMenu(ovrin::gui::controls::Menu subMenu)",
              MethodThunk<&Menu::AddSubMenu>::Call);
  menu.Method("FindItem",
              "ovrin::gui::controls::MenuItem FindItem(void * handler, unsigned int id)",
              MethodThunk<&Menu::FindItem>::Call);
  menu.Method("FindMenu", "ovrin::gui::controls::Menu FindMenu(char * name)",
              MethodThunk<&Menu::FindMenu>::Call);
  menu.Method("Merge",
              "void Merge(ovrin::gui::controls::Menu menuBeingMerged, bool menuBar, "
              "ovrin::gui::Window window)",
              MethodThunk<&Menu::Merge>::Call);
  menu.Method("AddDynamic",
              "void AddDynamic(ovrin::gui::controls::MenuItem addedItem, ovrin::gui::Window "
              "master, bool persistent)",
              MethodThunk<&Menu::AddDynamic>::Call);
  menu.Method("Clean", "void Clean(ovrin::gui::Window window)", MethodThunk<&Menu::Clean>::Call);
  menu.Method("Clear", "void Clear()", MethodThunk<&Menu::Clear>::Call);
  AddProperties(menu.cls, menuProperties);
  RegisterPopupMenu(module);
  RegisterDefines(module, menuDefines);
  // Comes last, when MenuItem and its slots have been declared for the lookup.
  DeclareImports(module, menuImports);
}

void UnregisterModule_Menu(Module* module) {
  ForgetImports(module, menuImports);
  ForgetProperties(module, popupMenuProperties);
  ForgetProperties(module, menuProperties);
  ForgetProperties(module, menuItemProperties);
  if (!BelongsToProgram(module)) return;
  // Functions such as IsPopupMenu, AddSubMenu and OpenMenuPopup test these pointers and do nothing
  // once they are null.
  class_MenuItem = class_MenuDivider = class_MenuPlacement = class_Menu = class_PopupMenu = nullptr;
}
