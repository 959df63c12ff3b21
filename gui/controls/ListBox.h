// The list box: rows of cells under a list of columns (fields), every cell
// holding a value of its field's registered type, shown, compared, copied,
// freed and turned into text through that type's operations. Rows form a
// tree: a row's sub-rows show below it unless it is collapsed.
//
// The visible rows carry their place in display order in `index` (0, 1, 2...)
// and `rowCount` counts them; every operation that changes the tree keeps
// that numbering, so drawing and hit testing step from `firstRowShown` by
// `rowHeight` without counting.
//
// The list box tells its master through the Notify slots below, called on
// the list box's own table so that an owner may bind them for one list box
// alone (FillInstance with ListBoxBodies).
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/registration.h"
#include "gfx/Color.h"
#include "gfx/Display.h"
#include "gfx/forward.h"
#include "gui/Window.h"
#include "gui/controls/Button.h"
#include "gui/forward.h"
#include "sys/List.h"
#include "sys/unicode.h"
#include "sys/Time.h"
#include "sys/units.h"

namespace ovrin::gui::controls {

enum SelectedFlag : int32_t { unselected = 0, selected = 1, tempSelected = 2, tempUnselected = 3 };

constexpr bool CountsAsSelected(SelectedFlag flag) {
  return flag == selected || flag == tempSelected;
}

// The style bits of a list box.
struct ListBoxBits {
  uint value;

  static constexpr uint header = 1u << 0;
  static constexpr uint freeSelect = 1u << 1;
  static constexpr uint fullRowSelect = 1u << 2;
  static constexpr uint multiSelect = 1u << 3;
  static constexpr uint autoScroll = 1u << 4;
  static constexpr uint alwaysHL = 1u << 5;
  static constexpr uint moveRows = 1u << 6;
  static constexpr uint resizable = 1u << 7;
  static constexpr uint moveFields = 1u << 8;
  static constexpr uint clearHeader = 1u << 9;
  static constexpr uint alwaysEdit = 1u << 10;
  static constexpr uint collapse = 1u << 11;
  static constexpr uint treeBranch = 1u << 12;
  static constexpr uint rootCollapse = 1u << 13;
  static constexpr uint heightSet = 1u << 14;
  static constexpr uint sortable = 1u << 15;
  static constexpr uint noDragging = 1u << 16;
  static constexpr uint fillLastField = 1u << 17;

  constexpr bool Has(uint bits) const { return (value & bits) != 0; }
  void Set(uint bits, bool on) { value = on ? value | bits : value & ~bits; }
};

// What a cell's OnDisplay is told about the place it is drawn in.
struct DataDisplayFlags {
  static constexpr uint selected = 1u << 0;
  static constexpr uint fullRow = 1u << 1;
  static constexpr uint current = 1u << 2;
  static constexpr uint active = 1u << 3;
  static constexpr uint dropBox = 1u << 4;
  static constexpr uint header = 1u << 5;
  static constexpr uint firstField = 1u << 6;
};

// One column.
struct DataField : com::Instance {
  DataField* prev;  // the list box's `fields`
  DataField* next;
  const char* header;  // the caller's text, not copied
  com::Class* dataType;
  int width;  // content width; the column is width + 8 wide
  int index;  // the cell this field reads in every row
  int x;      // left edge in the scroll area, from the layout
  Button* headButton;  // held while the list box has a header
  int sortOrder;       // 1 ascending, -1 descending
  gfx::Alignment alignment;
  bool32 editable;
  ListBox* listBox;
  bool32 defaultField;  // the placeholder column every list box starts with
  void* userData;       // the types' fieldData

  void Move(DataField* after);

  void SetDataType(com::Class* value);
  com::Class* GetDataType() const { return dataType; }
  void SetEditable(bool32 value);
  void SetAlignment(gfx::Alignment value);
  void SetWidth(int value);
  int GetWidth() const { return width; }
  int GetIndex() const { return index; }
  void SetPosition(int value);
  int GetPosition() const;
  int GetSortOrder() const { return sortOrder; }
  void SetHeader(const char* value);
  void SetUserData(void* value);
  void* GetUserData() const { return userData; }
  DataField* GetPrev() const { return prev; }
  DataField* GetNext() const { return next; }

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(DataField, prev) == 12 && offsetof(DataField, sortOrder) == 44 &&
                        sizeof(DataField) == 68,
                    "DataField is the header plus fourteen 32-bit fields in registered order");

// A cell: its value area follows the flag, as large as the field type's
// size (4 bytes at least); objects of normal and no-head classes are kept
// there as a pointer the cell owns.
struct ListBoxCell {
  ListBoxCell* prev;
  ListBoxCell* next;
  bool32 isSet;

  void* Value() { return reinterpret_cast<char*>(this) + sizeof(ListBoxCell); }
};

static_assert(sizeof(ListBoxCell) == 12, "a cell's value area begins after three words");

// One row.
struct DataRow : com::Instance {
  DataRow* prev;  // among its siblings
  DataRow* next;
  sys::List cells;  // of ListBoxCell, one per field index
  int tag;
  SelectedFlag selectedFlag;
  ListBox* listBox;
  bool32 isHeader;
  sys::List subRows;
  DataRow* parent;
  bool32 collapsed;
  gfx::BitmapResource* icon;
  int index;  // place among the visible rows; stale while hidden
  bool32 noneRow;

  DataRow* FirstSubRow() const { return static_cast<DataRow*>(subRows.first); }
  DataRow* LastSubRow() const { return static_cast<DataRow*>(subRows.last); }
  bool IsSelected() const { return CountsAsSelected(selectedFlag); }
  // No ancestor is collapsed.
  bool IsVisible() const;

  DataRow* AddRow();
  DataRow* AddRowAfter(DataRow* after);
  DataRow* AddString(const char* string);
  void* SetData(DataField* field, const void* newData);
  void* GetData(DataField* field);
  void UnsetData(DataField* field);
  DataRow* GetNextRow() const;
  DataRow* GetPrevRow() const;
  void Move(DataRow* after);
  // Makes the row current and opens the cell editor on the field, or on the
  // first editable one.
  void Edit(DataField* field);
  DataRow* FindRow(int tag) const;
  DataRow* FindSubRow(int tag) const;

  void SetTag(int value);
  int GetTag() const { return tag; }
  DataRow* GetPrevious() const { return prev; }
  DataRow* GetNext() const { return next; }
  int GetIndex() const;
  void SetString(const char* value);
  const char* GetString();
  void SetIsHeader(bool32 value);
  bool32 GetIsHeader() const { return isHeader; }
  void SetIcon(gfx::BitmapResource* value);
  gfx::BitmapResource* GetIcon() const { return icon; }
  void SetCollapsed(bool32 value);
  bool32 GetCollapsed() const { return collapsed; }
  void SetSelected(bool32 value);
  bool32 GetSelected() const { return IsSelected(); }
  void SetParent(DataRow* value);
  DataRow* GetParent() const { return parent; }
  DataRow* GetFirstRow() const { return FirstSubRow(); }
  DataRow* GetLastRow() const { return LastSubRow(); }

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(DataRow, cells) == 20 && offsetof(DataRow, subRows) == 56 &&
                        offsetof(DataRow, noneRow) == 92 && sizeof(DataRow) == 96,
                    "DataRow is the header plus its fields in registered order");

struct ListBox : Window {
  sys::List fields;  // of DataField, in display order
  sys::List rows;    // of DataRow, the top-level rows
  int numFields;     // the next field index handed out
  DataRow* firstRowShown;
  DataRow* anchorRow;
  DataRow* currentRow;
  int scrollWidth;
  DataField* sortField;
  int rowCount;  // visible rows
  int rowHeight;
  int fontHeight;
  sys::Seconds typingTimeout;
  char* typedString;  // owned, always terminated
  int lastMouseX;
  int lastMouseY;
  Timer* scrollTimer;  // held
  Timer* typingTimer;  // held
  bool32 mouseTracking;
  bool32 mouseInside;
  Button* endBevel;  // the header filler button, held
  DataRow* dragRow;
  int dropIndex;
  bool32 dragMoved;
  DataBox* editData;  // held
  DataField* currentField;
  DataRow* reclickRow;
  DataField* pressedField;
  DataField* dropField;
  bool32 fieldMoved;
  DataField* resizeField;
  int resizeStartX;
  int resizeLastX;
  int resizeStartWidth;
  ListBoxBits options;
  gfx::FontResource* boldFont;
  int maxAutoRows;
  bool32 notifying;
  gfx::Color selectionColor;

  DataField* FirstField() const { return static_cast<DataField*>(fields.first); }
  DataRow* FirstRow() const { return static_cast<DataRow*>(rows.first); }
  DataRow* LastRow() const { return static_cast<DataRow*>(rows.last); }
  bool Has(uint bits) const { return options.Has(bits); }
  int HeaderHeight() const { return Has(ListBoxBits::header) ? rowHeight : 0; }
  // The last visible row in display order, null in an empty list.
  DataRow* LastVisibleRow() const;
  // The field with this cell index, null when none has it.
  DataField* FieldOfIndex(int index) const;

  void AddField(DataField* addedField);
  void ClearFields();
  DataRow* AddRow();
  DataRow* AddRowAfter(DataRow* after);
  DataRow* AddRowNone();
  DataRow* AddString(const char* string);
  void DeleteRow(DataRow* row);
  void Clear();
  void* GetData(DataField* field);
  void* SetData(DataField* field, const void* data);
  int GetTag() const;
  void GetMultiSelection(sys::List* list);
  void SelectRow(DataRow* row);

  DataRow* FindRow(int tag) const;
  DataRow* FindSubRow(int tag) const;
  DataRow* FindString(const char* searchedString);
  DataRow* FindSubString(const char* subString);
  DataRow* FindSubStringi(const char* subString);
  DataRow* FindSubStringAfter(DataRow* after, const char* subString);
  void Sort(DataField* field, int order);
  bool TypeAheadFind(com::unichar ch, bool fresh);

  // The in-place editor over the current row's cell of a field: opened (or
  // moved) by StartCellEditing, closed by EndCellEditing, saving first when
  // asked; in always-edit mode it opens again at once unless `keepClosed`.
  void StartCellEditing(DataField* field, bool reposition);
  void EndCellEditing(bool save, bool keepClosed, bool reposition);
  void StopEditing(bool save) { EndCellEditing(save, false, true); }
  bool EditorShown() const;

  // The current row made `row` (null for none), brought into view and, with
  // `notify`, reported to the master.
  void SetCurrentRowAndScroll(DataRow* row, bool notify);
  // Sets the scroll area from the row count, less a line when the client
  // height is one short of a whole number of lines.
  void RefreshScrollArea();
  // Scrolls so that the current row shows; a row already in view is left
  // alone, or, with `recompute`, recomputes the top row without moving.
  void BringCurrentRowIntoView(bool recompute);
  void Redraw() { Update(nullptr); }

  void SetFreeSelect(bool32 value);
  void SetCurrentRow(DataRow* value);
  DataRow* GetCurrentRow() const { return currentRow; }
  DataField* GetCurrentField() const { return currentField; }
  void SetRowHeight(int value);
  int GetRowHeight() const { return rowHeight; }
  void SetTypingTimeout(sys::Seconds value);
  sys::Seconds GetTypingTimeout() const { return typingTimeout; }
  void SetHasHeader(bool32 value);
  void SetHasClearHeader(bool32 value);
  int GetNumSelections() const;
  int GetCurrentIndex() const { return currentRow ? currentRow->index : -1; }
  DataRow* GetFirstRow() const { return FirstRow(); }
  DataRow* GetLastRow() const { return LastRow(); }
  int GetRowCount() const { return rowCount; }
  DataField* GetFirstField() const { return FirstField(); }
  void SetSelectionColor(gfx::Color value);
  gfx::Color GetSelectionColor() const { return selectionColor; }

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(ListBox, fields) == sizeof(Window) &&
                        offsetof(ListBox, typingTimeout) == sizeof(Window) + 80 &&
                        offsetof(ListBox, selectionColor) == sizeof(Window) + 188 &&
                        sizeof(ListBox) == sizeof(Window) + 192,
                    "ListBox is Window plus its fields in registered order, the timeout 8-aligned");

// The list box's notifications, in slot order after Window's, each declared
// as a Window method and called on the master with the list box first.
#define OVRIN_LIST_BOX_ROW_NOTIFICATION(name)                                                 \
  "bool ovrin::gui::Window::" #name "(ovrin::gui::controls::ListBox listBox, "               \
  "ovrin::gui::controls::DataRow row, ovrin::gui::Modifiers mods)"
#define OVRIN_LIST_BOX_FIELD_NOTIFICATION(name)                                               \
  "bool ovrin::gui::Window::" #name "(ovrin::gui::controls::ListBox listBox, "               \
  "ovrin::gui::controls::DataField field, ovrin::gui::Modifiers mods)"
#define OVRIN_LIST_BOX_CHANGE_NOTIFICATION(name)                                              \
  "bool ovrin::gui::Window::" #name "(ovrin::gui::controls::ListBox listBox, "               \
  "ovrin::gui::controls::DataRow row)"
#define OVRIN_LIST_BOX_KEY_NOTIFICATION(name)                                                 \
  "bool ovrin::gui::Window::" #name "(ovrin::gui::controls::ListBox listBox, "               \
  "ovrin::gui::controls::DataRow row, ovrin::gui::Key key, ovrin::com::unichar ch)"
#define OVRIN_LIST_BOX_POINT_NOTIFICATION(name)                                               \
  "bool ovrin::gui::Window::" #name "(ovrin::gui::controls::ListBox listBox, int x, int y, " \
  "ovrin::gui::Modifiers mods)"

#define OVRIN_LIST_BOX_METHODS(M)                                                             \
  M(NotifySelect, OVRIN_LIST_BOX_ROW_NOTIFICATION(NotifySelect),                             \
    bool(Window*, ListBox*, DataRow*, uint))                                                  \
  M(NotifyHighlight, OVRIN_LIST_BOX_ROW_NOTIFICATION(NotifyHighlight),                       \
    bool(Window*, ListBox*, DataRow*, uint))                                                  \
  M(NotifyReclick, OVRIN_LIST_BOX_ROW_NOTIFICATION(NotifyReclick),                           \
    bool(Window*, ListBox*, DataRow*, uint))                                                  \
  M(NotifySort, OVRIN_LIST_BOX_FIELD_NOTIFICATION(NotifySort),                               \
    bool(Window*, ListBox*, DataField*, uint))                                                \
  M(NotifyChanged, OVRIN_LIST_BOX_CHANGE_NOTIFICATION(NotifyChanged),                        \
    bool(Window*, ListBox*, DataRow*))                                                        \
  M(NotifyKeyDown, OVRIN_LIST_BOX_KEY_NOTIFICATION(NotifyKeyDown),                           \
    bool(Window*, ListBox*, DataRow*, uint, com::unichar))                                    \
  M(NotifyEdited, OVRIN_LIST_BOX_CHANGE_NOTIFICATION(NotifyEdited),                          \
    bool(Window*, ListBox*, DataRow*))                                                        \
  M(NotifyEditDone, OVRIN_LIST_BOX_CHANGE_NOTIFICATION(NotifyEditDone),                      \
    bool(Window*, ListBox*, DataRow*))                                                        \
  M(NotifyMovedField, OVRIN_LIST_BOX_FIELD_NOTIFICATION(NotifyMovedField),                   \
    bool(Window*, ListBox*, DataField*, uint))                                                \
  M(NotifyMove, OVRIN_LIST_BOX_ROW_NOTIFICATION(NotifyMove),                                 \
    bool(Window*, ListBox*, DataRow*, uint))                                                  \
  M(NotifyDoubleClick, OVRIN_LIST_BOX_POINT_NOTIFICATION(NotifyDoubleClick),                 \
    bool(Window*, ListBox*, int, int, uint))                                                  \
  M(NotifyRightClick, OVRIN_LIST_BOX_POINT_NOTIFICATION(NotifyRightClick),                   \
    bool(Window*, ListBox*, int, int, uint))                                                  \
  M(NotifyResized, OVRIN_LIST_BOX_FIELD_NOTIFICATION(NotifyResized),                         \
    bool(Window*, ListBox*, DataField*, uint))                                                \
  M(NotifyCollapse,                                                                           \
    "bool ovrin::gui::Window::NotifyCollapse(ovrin::gui::controls::ListBox listBox, "         \
    "ovrin::gui::controls::DataRow row, bool collapsed)",                                     \
    bool(Window*, ListBox*, DataRow*, bool))                                                  \
  M(NotifyKeyHit, OVRIN_LIST_BOX_KEY_NOTIFICATION(NotifyKeyHit),                             \
    bool(Window*, ListBox*, DataRow*, uint, com::unichar))                                    \
  M(NotifyModified, OVRIN_LIST_BOX_CHANGE_NOTIFICATION(NotifyModified),                      \
    bool(Window*, ListBox*, DataRow*))                                                        \
  M(NotifyEditing, OVRIN_LIST_BOX_CHANGE_NOTIFICATION(NotifyEditing),                        \
    bool(Window*, ListBox*, DataRow*))

#define OVRIN_DECLARE_LIST_BOX_SLOT(name, declaration, ...) \
  extern com::VirtualSlot<__VA_ARGS__> listBox_##name;
OVRIN_LIST_BOX_METHODS(OVRIN_DECLARE_LIST_BOX_SLOT)
#undef OVRIN_DECLARE_LIST_BOX_SLOT

// The notification bodies an owner binds, or a derived list box fills.
OVRIN_SLOT_BODIES(ListBoxBodies, OVRIN_LIST_BOX_METHODS)

extern com::Class* class_ListBox;
extern com::Class* class_DataField;
extern com::Class* class_DataRow;

}  // namespace ovrin::gui::controls
