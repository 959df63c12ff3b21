// The drop box: a box showing the current row of a list, an arrow button at
// its right edge and a pull-down window, by default a list box shown under
// the box, from which the user picks a row; optionally an edit box over the
// box for typing a value instead. The drop box owns its list box and hands
// the list operations on to it. Subclasses show a window of their own
// (a calendar, a colour chooser) through OnDropDown and OnCloseDropDown.
//
// The owner hears of choices through the four Notify slots, called on its
// own table with the drop box first (FillInstance with DropBoxBodies).
#pragma once

#include <cstddef>

#include "com/registration.h"
#include "gfx/Display.h"
#include "gui/Window.h"
#include "gui/controls/ListBox.h"

namespace ovrin::gui::controls {

struct DropBoxBits {
  uint value;

  static constexpr uint noHighlight = 1u << 0;
  static constexpr uint noStipple = 1u << 1;
  static constexpr uint editText = 1u << 2;
  static constexpr uint activeColor = 1u << 3;
  static constexpr uint showNone = 1u << 4;

  constexpr bool Has(uint bits) const { return (value & bits) != 0; }
  void Set(uint bits, bool on) { value = on ? value | bits : value & ~bits; }
};

struct DropBox : Window {
  Button* button;          // held
  ListBox* listBox;        // held: the default pull-down
  DropBoxBits options;
  Window* pulledWindow;    // the open pull-down, null while closed
  DataRow* currentRow;
  int maxShown;            // the most rows the default pull-down shows at once
  com::Class* dataType;    // of the list's first field, which draws the current row
  DataField* firstField;
  EditBox* editBox;        // held while `editText` is on
  gfx::Alignment alignment;
  DataRow* noneRow;        // the list's none row while `showNone` is on
  gfx::Color selectionColor;

  bool Has(uint bits) const { return options.Has(bits); }
  bool IsOpen() const { return pulledWindow != nullptr; }

  // The list operations.
  void AddField(DataField* field);
  DataRow* AddRow();
  DataRow* AddRowAfter(DataRow* after);
  DataRow* AddString(const char* string);
  void DeleteRow(DataRow* row);
  void Clear();
  DataRow* FindRow(int tag) const;
  DataRow* FindSubRow(int tag) const;
  int GetRowCount() const;
  void Sort(DataField* field, int order);
  void SelectRow(DataRow* row);
  int GetTag() const;
  void* GetData(DataField* field);
  void SetData(DataField* field, void* data);
  bool Save();

  // Property accessors.
  void SetCurrentRow(DataRow* row);
  DataRow* GetCurrentRow() const { return currentRow; }
  void SetEditText(bool32 value);
  bool32 GetEditText() const { return Has(DropBoxBits::editText); }
  void SetShowNone(bool32 value);
  bool32 GetShowNone() const { return Has(DropBoxBits::showNone); }
  void SetShowButton(bool32 value);
  bool32 GetShowButton() const;
  void SetActiveStipple(bool32 value);
  bool32 GetActiveStipple() const { return !Has(DropBoxBits::noStipple); }
  void SetNoHighlight(bool32 value);
  bool32 GetNoHighlight() const { return Has(DropBoxBits::noHighlight); }
  void SetActiveColor(bool32 value);
  bool32 GetActiveColor() const { return Has(DropBoxBits::activeColor); }
  void SetAlignment(gfx::Alignment value);
  gfx::Alignment GetAlignment() const { return alignment; }
  void SetContents(const char* value);
  const char* GetContents() const;
  void SetTypingTimeout(sys::Seconds value);
  sys::Seconds GetTypingTimeout() const;
  void SetRowHeight(int value);
  int GetRowHeight() const;
  void SetMaxShown(int value);
  int GetMaxShown() const { return maxShown; }
  DataRow* GetFirstRow() const;
  Window* GetPullDown() const { return pulledWindow; }
  void SetSelectionColor(gfx::Color value) { selectionColor = value; }
  gfx::Color GetSelectionColor() const { return selectionColor; }

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(DropBox, button) == sizeof(Window) &&
                        offsetof(DropBox, editBox) == sizeof(Window) + 32 &&
                        sizeof(DropBox) == sizeof(Window) + 48,
                    "DropBox's fields are 32-bit words after the window's, in registered order");

// The slots DropBox adds after Window's, in slot order: four notifications
// declared as Window methods and run on the master with the drop box first,
// then the pull-down's two.
#define OVRIN_DROP_BOX_METHODS(M)                                                               \
  M(NotifySelect,                                                                               \
    "bool ovrin::gui::Window::NotifySelect(ovrin::gui::controls::DropBox dropBox, "             \
    "ovrin::gui::controls::DataRow row, ovrin::gui::Modifiers mods)",                           \
    bool(Window*, DropBox*, DataRow*, uint))                                                    \
  M(NotifyClose, "bool ovrin::gui::Window::NotifyClose(ovrin::gui::controls::DropBox dropBox)", \
    bool(Window*, DropBox*))                                                                    \
  M(NotifyHighlight,                                                                            \
    "bool ovrin::gui::Window::NotifyHighlight(ovrin::gui::controls::DropBox dropBox, "          \
    "ovrin::gui::controls::DataRow row, ovrin::gui::Modifiers mods)",                           \
    bool(Window*, DropBox*, DataRow*, uint))                                                    \
  M(NotifyTextEntry,                                                                            \
    "bool ovrin::gui::Window::NotifyTextEntry(ovrin::gui::controls::DropBox dropBox, "          \
    "char * string, bool confirmed)",                                                           \
    bool(Window*, DropBox*, char*, bool))                                                       \
  M(OnDropDown, "ovrin::gui::Window OnDropDown(void)", Window*(DropBox*))                       \
  M(OnCloseDropDown, "void OnCloseDropDown(ovrin::gui::Window pullDown)",                       \
    void(DropBox*, Window*))

#define OVRIN_DECLARE_DROP_BOX_SLOT(name, declaration, ...) \
  extern com::VirtualSlot<__VA_ARGS__> dropBox_##name;
OVRIN_DROP_BOX_METHODS(OVRIN_DECLARE_DROP_BOX_SLOT)
#undef OVRIN_DECLARE_DROP_BOX_SLOT

// The bodies an owner binds for one drop box, or a derived drop box fills.
OVRIN_SLOT_BODIES(DropBoxBodies, OVRIN_DROP_BOX_METHODS)

extern com::Class* class_DropBox;

// Where a pull-down of client height `height` goes for a drop box whose
// desktop box is (x, y, width, h0) on a desktop `limit` pixels high: below
// when it fits, above when it does not and there is room, else below cut to
// whole rows. `ownWidth` 0 takes the drop box's width and left edge;
// otherwise the pull-down's right edge meets the drop box's.
struct PullDownPlace {
  int x, y, width, height;
};
PullDownPlace PlacePullDown(sys::Point boxAt, sys::Size boxSize, int limit, int height,
                            int rowHeight, int ownWidth);

}  // namespace ovrin::gui::controls
