// Menus: trees of items that a window shows in its menu bar or as pop-ups.
//
// A MenuItem is one entry; the command it runs is its NotifySelect slot,
// which the window that builds the menu binds on that item alone. A Menu is
// an ordered list of links to items; a submenu is an item that carries a
// Menu. A client window's menu is merged into its frame's menu bar while the
// client is active and taken out again by Clean. A PopupMenu is the window
// that shows a Menu, either as a window's menu bar or as a pop-up list of
// its own (a top-level window whose master is the window that opened it).
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/registration.h"
#include "gfx/Color.h"
#include "gfx/forward.h"
#include "gui/Window.h"

namespace ovrin::gui::controls {

struct Menu;

struct MenuItem : com::Instance {
  bool32 isDivider;
  bool32 isPlacement;
  uint id;
  uint hotKey;       // a Key
  uint accelerator;  // a Key
  char* text;        // owned when copyText
  gfx::BitmapResource* bitmaps[3];  // as set, monochrome, greyed; held
  bool32 checkable;
  bool32 isRadio;
  bool32 checked;
  bool32 disabled;
  Menu* parent;
  Menu* subMenu;  // held
  bool32 copyText;
  bool32 manualAccelText;
  bool32 bold;

  // The submenu's text for a submenu item, else its own.
  const char* Name() const;
  // Not disabled, and not a submenu without links.
  bool IsAvailable() const;

  void SetParent(Menu* value);
  Menu* GetParent() const { return parent; }
  void SetText(const char* value);
  const char* GetText() const { return text; }
  void SetHotKey(uint value);
  uint GetHotKey() const { return hotKey; }
  void SetAccelerator(uint value);
  uint GetAccelerator() const { return accelerator; }
  void SetChecked(bool32 value);
  bool32 GetChecked() const { return checked; }
  void SetBitmap(gfx::BitmapResource* value);
  gfx::BitmapResource* GetBitmap() const { return bitmaps[0]; }
  void SetCopyText(bool32 value);
  void SetCheckable(bool32 value);
  void SetIsRadio(bool32 value);
  void SetDisabled(bool32 value);
  void SetId(uint value);
  uint GetId() const { return id; }
  void SetBold(bool32 value);
  bool32 GetBold() const { return bold; }

  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(MenuItem, text) == 32 && offsetof(MenuItem, parent) == 64 &&
                        offsetof(MenuItem, bold) == 80 && sizeof(MenuItem) == 84,
                    "MenuItem is the header plus its fields in order");

// A divider separates groups and ends radio groups; in a menu bar the first
// one right-aligns the items after it.
struct MenuDivider : MenuItem {
  static bool Construct(void* instance);
};

// Marks where an item of the same text, coming from a merge or an AddItem,
// goes; never drawn, never selectable.
struct MenuPlacement : MenuItem {
  static bool Construct(void* instance);
};

// What Clean does with a link.
struct InsertedFlags {
  static constexpr uint deleteLink = 1u << 0;  // remove the link
  static constexpr uint deleteItem = 1u << 1;  // release the item
  static constexpr uint cleanItem = 1u << 2;   // put oldItem back
  static constexpr uint placed = 1u << 3;      // AddItem replaced the link's placement
};

// One link of a menu's list.
struct ItemPtr {
  ItemPtr* prev;
  ItemPtr* next;
  MenuItem* item;     // held by the menu's own links; a merged one belongs to its menu
  MenuItem* oldItem;  // the item it replaced, kept for Clean
  uint inserted;      // InsertedFlags
  Window* window;     // whose menu contributed the item, or to which Clean gave it back
};

static_assert(sizeof(ItemPtr) == 24, "ItemPtr is six words");

struct Menu : com::Instance {
  sys::List links;  // of ItemPtr
  char* text;       // kept, not copied
  uint hotKey;      // a Key
  gfx::Color color;  // background of its pop-ups
  int itemCount;     // links holding a real item, placements not counted

  ItemPtr* First() const { return static_cast<ItemPtr*>(links.first); }
  ItemPtr* Last() const { return static_cast<ItemPtr*>(links.last); }

  void AddItem(MenuItem* item);
  void RemoveItem(MenuItem* item);
  void AddSubMenu(Menu* subMenu);
  MenuItem* FindItem(void* handler, uint id) const;
  Menu* FindMenu(const char* name) const;
  void Merge(Menu* menuBeingMerged, bool menuBar, Window* window);
  void AddDynamic(MenuItem* addedItem, Window* master, bool persistent);
  void Clean(Window* window);
  void Clear();

  void SetParent(Menu* value);
  void SetText(const char* value);
  void SetHotKey(uint value);

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(Menu, text) == 32 && offsetof(Menu, itemCount) == 44 &&
                        sizeof(Menu) == 48,
                    "Menu is the header plus its fields in order");

using MeasureText = void (*)(gfx::Display* display, gfx::drivers::Font* font, const char* text,
                             int len, int* width, int* height);

struct PopupMenu : Window {
  bool32 isMenuBar;
  int width;        // measured
  int rowHeight;    // of one item row
  int totalHeight;  // of every row
  Menu* menu;       // held
  ItemPtr* selected;
  bool32 pressed;  // menu bar: a pop-up of the selection is open or about to be
  bool32 altDown;  // menu bar: an Alt key went down with no other key since
  bool32 focus;    // menu bar: has the keyboard
  MeasureText measure;
  gfx::FontResource* boldFont;
  gfx::BitmapResource* arrow;
  gfx::BitmapResource* whiteArrow;
  gfx::BitmapResource* greyArrow;

  void SetMenu(Menu* value);
  void SetIsMenuBar(bool32 value);
  bool32 GetFocus() const { return focus; }

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(PopupMenu, isMenuBar) == sizeof(Window) &&
                        sizeof(PopupMenu) == sizeof(Window) + 56,
                    "PopupMenu is Window plus its fields in order");

// The command slot of an item, called on the item's own table with the
// window the command is for first.
#define OVRIN_MENU_ITEM_SLOTS(SLOT)                                                     \
  SLOT(NotifySelect,                                                                    \
       "bool ovrin::gui::Window::NotifySelect(ovrin::gui::controls::MenuItem selection, " \
       "ovrin::gui::Modifiers mods)",                                                   \
       bool(Window*, MenuItem*, uint))

extern com::VirtualSlot<bool(Window*, MenuItem*, uint)> menuItem_NotifySelect;

// An item's command, bound on that item alone:
//
//   MenuItemBodies bodies;
//   bodies.NotifySelect = MenuFileExit;  // bool(Window*, MenuItem*, uint)
//   com::FillInstance(item, bodies);
OVRIN_SLOT_BODIES(MenuItemBodies, OVRIN_MENU_ITEM_SLOTS)

// What `handler` a bound command is, for Menu::FindItem.
template <typename Handler>
void* CommandOf(Handler handler) {
  return com::FunctionAddress(handler);
}

extern com::Class* class_MenuItem;
extern com::Class* class_MenuDivider;
extern com::Class* class_MenuPlacement;
extern com::Class* class_Menu;
extern com::Class* class_PopupMenu;

// New records, not yet referenced; null while their classes are not registered.
MenuItem* NewMenuItem(const char* text, uint hotKey = 0);
MenuItem* NewMenuDivider();
Menu* NewMenu(const char* text = nullptr);

// True for a PopupMenu.
bool IsPopupMenu(const Window* window);
// The pop-up a menu bar or pop-up has open: its first pop-up slave that still
// stands (a window's own menu bar, also its slave, is none).
PopupMenu* OpenPopupOf(const Window* window);
// The menu bar of a window has the keyboard.
bool MenuBarHasFocus(const Window* menuBar);
// Opens `menu` as a pop-up for window `w` at (x, y) (w's parent's client
// coordinates, for a menu bar or interim w); null when there is nothing to open.
PopupMenu* OpenMenuPopup(Window* w, int x, int y, Menu* menu);
// The window's menu bar: a PopupMenu showing its menu along its top.
// `interim` is cleared only by window creation.
void CreateMenuBar(Window* window, bool byCreate);

}  // namespace ovrin::gui::controls
