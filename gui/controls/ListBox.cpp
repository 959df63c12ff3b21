// The list box. Sections, in order (grep for "---- Name"):
//   Globals, Cells, Display order, Fields, Header, Adding rows, Row values,
//   Deleting rows, Collapsing and re-parenting, Moving rows, Searching,
//   Sorting, Selection, Layout, Cell editing, Drawing, Mouse, Keys, Timers, Properties,
//   Construction, Registration.
#include "gui/controls/ListBox.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "com/dataTypes.h"
#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gui/controls/DataBox.h"
#include "gui/controls/EditBox.h"
#include "gfx/Bitmap.h"
#include "gfx/BitmapResource.h"
#include "gfx/Display.h"
#include "gfx/FontResource.h"
#include "gfx/Surface.h"
#include "gui/Cursor.h"
#include "gui/GuiApplication.h"
#include "gui/Key.h"
#include "gui/Skin.h"
#include "gui/Timer.h"
#include "gui/WindowActivation.h"
#include "gui/WindowLayout.h"
#include "gui/WindowMouse.h"
#include "gui/WindowRedraw.h"
#include "sys/String.h"

namespace ovrin::gui::controls {

// ---- Globals ----

com::Class* class_ListBox;
com::Class* class_DataField;
com::Class* class_DataRow;

// One slot for each method in OVRIN_LIST_BOX_METHODS. The same list is expanded again into the
// import table near the end, so a method added to the list gets both its slot and its import.
#define OVRIN_DEFINE_LIST_BOX_SLOT(name, declaration, ...) \
  com::VirtualSlot<__VA_ARGS__> listBox_##name;
OVRIN_LIST_BOX_METHODS(OVRIN_DEFINE_LIST_BOX_SLOT)
#undef OVRIN_DEFINE_LIST_BOX_SLOT

namespace {

using com::Class;
using com::DataType;

// Filled in through listBoxImports. DataField::Construct gives a new field class_charPointer as
// its type, so the import has to be resolved before the first field is made.
Class* class_charPointer;
Class* class_String;
com::Property* property_Window_cursor;

com::PropertyGlobals property_DataField_dataType;
com::PropertyGlobals property_DataField_editable;
com::PropertyGlobals property_DataField_alignment;
com::PropertyGlobals property_DataField_width;
com::PropertyGlobals property_DataField_position;
com::PropertyGlobals property_DataField_header;
com::PropertyGlobals property_DataField_userData;
com::PropertyGlobals property_DataRow_tag;
com::PropertyGlobals property_DataRow_string;
com::PropertyGlobals property_DataRow_isHeader;
com::PropertyGlobals property_DataRow_icon;
com::PropertyGlobals property_DataRow_collapsed;
com::PropertyGlobals property_DataRow_selected;
com::PropertyGlobals property_DataRow_parent;
com::PropertyGlobals property_ListBox_currentRow;
com::PropertyGlobals property_ListBox_rowHeight;
com::PropertyGlobals property_ListBox_typingTimeout;
com::PropertyGlobals property_ListBox_selectionColor;
// One record for each option bit, picked by the bit itself, which lets SetBit and BitProperty find
// the right watchers without a table.
template <uint Bit>
com::PropertyGlobals property_ListBox_bit;

// Fields and rows keep their links first in their own data, right after
// the instance header (the records' layout assertions say so).
constexpr uint linkOffset = sizeof(com::Instance);
constexpr int columnPadding = 8;
constexpr int collapseColumn = 15;
constexpr int iconColumn = 20;
// The negative of columnPadding: a column narrowed all the way takes -8 + 8 = 0 pixels, so the
// running sums of column widths cannot go backwards.
constexpr int minimumWidth = -8;
constexpr int defaultRowHeight = 16;
constexpr int defaultMaxAutoRows = 10;
constexpr int formattedLimit = 1024;
constexpr uint noCharacter = 128;
constexpr uint grey = 0xD4D0C8;
constexpr uint darkGrey = 0x555555;
constexpr uint white = 0xFFFFFF;
constexpr uint dropBlue = 0x5555FF;
constexpr uint arrowShade = 0x808080;
constexpr uint textModeHeader = 0x00AA00;
constexpr uint focusLight = 0xFFFFFF80;
constexpr uint dottedStipple = 0x5555;
// The pointer position the auto-scroll tick sends: use the last one seen.
constexpr int tickPosition = INT_MAX;
// The scroll bar's one-line steps.
constexpr int scrollUp = 1;
constexpr int scrollDown = 2;

// Calls a notification on the list box's own table with its master first;
// true, as the default body answers, when the list box has no master.
template <typename... A, typename... P>
bool Tell(const com::VirtualSlot<bool(Window*, ListBox*, A...)>& slot, ListBox* box, P... args) {
  Window* master = box->GetMaster();
  if (!master) return true;
  return com::Notify(slot, master, box, args...);
}

// The selection change as the owner hears it: hover-style in free mode.
bool TellSelection(ListBox* box, DataRow* row, uint mods) {
  // A free-selecting list box that is hidden reports a plain selection, since there is no pointer
  // hovering over it to follow.
  if (box->Has(ListBoxBits::freeSelect) && box->IsVisible())
    return Tell(listBox_NotifyHighlight, box, row, mods);
  return Tell(listBox_NotifySelect, box, row, mods);
}

// ListBox_OnResize ignores the size it is given and works out column positions, scroll width and
// header buttons afresh, so calling it with the unchanged size is the way to apply a change of
// fields.
void ResizeToClient(ListBox* box) {
  window_OnResize(box, box->clientSize.w, box->clientSize.h);
}

// ---- Cells ----

ListBoxCell* NewCell(const Class* type) {
  // Header and value lie in one zeroed block, the value area sized for the type. The cell
  // therefore starts unset and is released with a single delete, once FreeValue has let go of what
  // the value holds.
  return static_cast<ListBoxCell*>(
      com::oSystem_New0(uint(sizeof(ListBoxCell) + ValueSize(type))));
}

// What the type's operations take for a cell: the stored object, or the
// address of the value area.
void* ValueOf(ListBoxCell* cell, const Class* type) {
  return HoldsObjects(type) ? *static_cast<void**>(cell->Value()) : cell->Value();
}

// Frees what the cell holds and leaves the value area zeroed.
void FreeValue(ListBoxCell* cell, Class* type) {
  // Without a type nothing can be released and the area is only cleared. The clearing matters in
  // the other case too: a value freed twice would otherwise be released twice, and the cell is
  // often used again after this.
  if (type) {
    if (!HoldsObjects(type))
      DataType{type}.OnFree(cell->Value());
    else if (void* object = *static_cast<void**>(cell->Value()))
      DataType{type}.OnFree(object);
  }
  memset(cell->Value(), 0, size_t(ValueSize(type)));
  cell->isSet = false;
}

// Cells stand in the order of field->index, which is not the order the columns are shown in. The
// result is null when the row has too few cells, as for the none row, which has none at all.
ListBoxCell* CellAt(DataRow* row, int index) {
  auto* cell = static_cast<ListBoxCell*>(row->cells.first);
  for (int i = 0; cell && i < index; i++) cell = cell->next;
  return cell;
}

// Calls `visit` on every row of the tree, hidden ones included, parents first.
template <typename Visit>
void ForEachRowIn(const sys::List& rows, Visit visit) {
  for (auto* row = static_cast<DataRow*>(rows.first); row;) {
    // The next row is read before the visit, but the sub-rows are walked after it, so a visitor
    // may empty or change the row and must still leave it alive.
    DataRow* next = row->next;
    visit(row);
    ForEachRowIn(row->subRows, visit);
    row = next;
  }
}

// A field's cells follow it: a new field gives every row an empty cell at
// its index, a field leaving takes its cell out of every row (freed as its
// own type), so no cell is ever read as another field's type.
void AddCellEverywhere(ListBox* box, DataField* field) {
  // The new cell goes to the end of the row, which is the right place because AddField has just
  // given the field the highest index. The none row keeps having no cells.
  ForEachRowIn(box->rows, [&](DataRow* row) {
    if (!row->noneRow) row->cells.Add(NewCell(field->dataType));
  });
}

void RemoveCellEverywhere(ListBox* box, DataField* field) {
  // Runs while field->index still tells the cell's place, so before DetachField lowers the indices
  // of the later fields. In the other order the wrong cell would be freed as this field's type.
  ForEachRowIn(box->rows, [&](DataRow* row) {
    if (ListBoxCell* cell = CellAt(row, field->index)) {
      FreeValue(cell, field->dataType);
      row->cells.Remove(cell);
      com::oSystem_Delete(cell);
    }
  });
}

// A field changing its type while rows hold values of the old one: those
// are freed as the old type and the cells remade for the new one, unset.
void RetypeCellsEverywhere(ListBox* box, DataField* field, Class* oldType) {
  ForEachRowIn(box->rows, [&](DataRow* row) {
    ListBoxCell* old = CellAt(row, field->index);
    if (!old) return;
    FreeValue(old, oldType);
    ListBoxCell* fresh = NewCell(field->dataType);
    // Inserted behind the old cell's predecessor, or first when there is none, so the new cell
    // takes the same place in the row and CellAt keeps finding it by the field's index.
    row->cells.Insert(old->prev, fresh);
    row->cells.Remove(old);
    com::oSystem_Delete(old);
  });
}

// The cells of a row whose list box goes first: their values freed while
// the fields that know their types still exist.
void FreeCells(DataRow* row) {
  ListBox* box = row->listBox;
  // The first cell is removed each time round, so the count of cells already gone is the index of
  // the field the next one belongs to. A row with no list box has no fields to ask and its cells
  // are only cleared and deleted.
  int index = 0;
  while (auto* cell = static_cast<ListBoxCell*>(row->cells.first)) {
    DataField* field = box ? box->FieldOfIndex(index) : nullptr;
    FreeValue(cell, field ? field->dataType : nullptr);
    row->cells.Remove(cell);
    com::oSystem_Delete(cell);
    index++;
  }
}

// ---- Display order ----

DataRow* LastVisibleDescendant(DataRow* row) {
  while (row && !row->collapsed && row->LastSubRow()) row = row->LastSubRow();
  // A null row comes back as null, which lets callers pass the last row of an empty list or the
  // place before the first row.
  return row;
}

// The first row after the row and its sub-rows in display order.
DataRow* NextAfterSubtree(const DataRow* row) {
  // Climbs until some ancestor has a following sibling. With A holding a1 and a2, followed by B,
  // the row after a2 is found by going up to A and is B; after B there is none.
  for (; row; row = row->parent)
    if (row->next) return row->next;
  return nullptr;
}

// A row counts as part of its own subtree, and a null row is in none. DeleteRow relies on the
// second when it tests pointers that may be unset, SetParent when a row moves to the top level.
bool IsInSubtree(const DataRow* row, const DataRow* top) {
  for (; row; row = row->parent)
    if (row == top) return true;
  return false;
}

// The row and its visible descendants.
int VisibleExtent(DataRow* row) {
  // A collapsed row counts as one line. With two sub-rows, of which one shows three of its own,
  // the extent is 1 + 1 + (1 + 3) = 6.
  int count = 1;
  if (!row->collapsed)
    for (DataRow* sub = row->FirstSubRow(); sub; sub = sub->next) count += VisibleExtent(sub);
  return count;
}

// Numbers the rows from `row` on in display order and returns the next
// number, which is the row count when `row` was visible.
int NumberFrom(DataRow* row, int index) {
  // Rows under a collapsed parent are not reached and keep whatever number they had, which is why
  // GetIndex answers -1 for them. Started at a row with number 5 and two more behind it, this
  // writes 5, 6 and 7 and returns 8.
  for (; row; row = row->GetNextRow()) row->index = index++;
  return index;
}

void NumberAll(ListBox* box) { box->rowCount = NumberFrom(box->FirstRow(), 0); }

// The rows after a visible row that leaves the numbering move up.
void TakeOutOfNumbering(ListBox* box, DataRow* row) {
  // Needs the row still linked and its collapse state unchanged, since both decide how many lines
  // go. Removing row 3 with two visible sub-rows takes out three numbers, so the row numbered 6
  // becomes 3. A hidden row has no lines and changes nothing.
  if (!row->IsVisible()) return;
  int removed = VisibleExtent(row);
  for (DataRow* after = NextAfterSubtree(row); after; after = after->GetNextRow())
    after->index -= removed;
  box->rowCount -= removed;
}

// The row at display place k from `first`, stepping by bands.
DataRow* RowBelow(DataRow* first, int bands) {
  // Ends in null when the rows run out, so a place below the last row gives no row.
  DataRow* row = first;
  for (int k = 0; row && k < bands; k++) row = row->GetNextRow();
  return row;
}

// The row comes back with one reference, the one its list will hold and ReleaseRow drops. Cells
// are made in the order of field index, because CellAt counts along them.
DataRow* NewRow(ListBox* box, bool withCells) {
  auto* row = static_cast<DataRow*>(com::oInstance_New(class_DataRow));
  if (!row) return nullptr;
  com::oInstance_IncRef(row);
  row->listBox = box;
  if (withCells)
    for (int index = 0; index < box->numFields; index++)
      row->cells.Add(NewCell(box->FieldOfIndex(index) ? box->FieldOfIndex(index)->dataType
                                                      : nullptr));
  return row;
}

// Unlinks a row from its list and drops the reference the list held.
void ReleaseRow(sys::List* list, DataRow* row) {
  list->Remove(row);
  // Someone may still hold the row after the list has let go; it must not go on pointing at a
  // parent that can be destroyed before it.
  row->parent = nullptr;
  com::oInstance_DecRef(row);
}

// The answer depends on the row's parent at the moment of the call: SetParent asks once before
// changing the parent, to unlink, and once after, to link.
sys::List* SiblingsOf(DataRow* row) {
  return row->parent ? &row->parent->subRows : &row->listBox->rows;
}

// After a change of the rows: the scroll area, the end shown with autoScroll.
void RowsChanged(ListBox* box) {
  box->RefreshScrollArea();
  // A position far beyond any row asks for the end without having to compute it, and leaves one
  // row height of room below INT_MAX.
  if (box->Has(ListBoxBits::autoScroll)) SetScrollPosition(box, 0, INT_MAX - box->rowHeight);
}

// ---- Fields ----

// Takes a field out of its list box: its header button goes, its cells
// leave every row and the later fields close the gap in the indices.
void DetachField(DataField* field) {
  // The pointer is cleared before the button is destroyed, so code run by the destruction no
  // longer finds it. This part also runs for a field that has no list box.
  if (Button* button = field->headButton) {
    field->headButton = nullptr;
    button->Destroy(0);
    com::oInstance_DecRef(button);
  }
  ListBox* box = field->listBox;
  if (!box) return;
  // First step of leaving, while the field still has its index and type. The list box's own
  // reference on the field is not dropped here: AddField and ClearFields do that afterwards, and a
  // field being destructed has no more need of it.
  RemoveCellEverywhere(box, field);
  box->fields.Remove(field);
  // Keeps the indices free of gaps: with 0, 1 and 2 in use and 1 leaving, the old 2 becomes 1,
  // matching the cells, which have just moved up by one in every row that has them.
  for (DataField* other = box->FirstField(); other; other = other->next)
    if (other->index >= field->index) other->index--;
  // The list box names fields in these pointers without holding references on them, so each one
  // that points at the leaving field has to be cleared.
  for (DataField** named : {&box->currentField, &box->sortField, &box->pressedField,
                            &box->dropField, &box->resizeField})
    if (*named == field) *named = nullptr;
  box->numFields--;
  ResizeToClient(box);
  // Cleared last, since the steps above work through the list box. A second call then stops at the
  // null test.
  field->listBox = nullptr;
}

// Counts places from 1 and leaves out the field being moved. Place 0 gives null, and a place past
// the end gives the last field. With A, B, C, D and A wanted at position 3, place 2 without A is
// C, and behind C is where A belongs.
DataField* FieldAtPlace(const ListBox* box, int place, const DataField* skipped) {
  DataField* found = nullptr;
  int at = 0;
  for (DataField* field = box->FirstField(); field && at < place; field = field->next) {
    if (field == skipped) continue;
    found = field;
    at++;
  }
  return found;
}

// A null field stands for the current field, or for the one with index 0 when none is current.
// This is the rule behind each row method that accepts a null field.
DataField* FieldOrDefault(ListBox* box, DataField* field) {
  if (field || !box) return field;
  return box->currentField ? box->currentField : box->FieldOfIndex(0);
}

}  // namespace

// ---- DataField ----

bool DataField::Construct(void* instance) {
  auto* field = static_cast<DataField*>(static_cast<com::Instance*>(instance));
  field->sortOrder = 1;
  // The field has no list box yet, so only the type and its default alignment are set and no cells
  // are touched.
  field->SetDataType(class_charPointer);
  return true;
}

void DataField::Destruct(void* instance) {
  DetachField(static_cast<DataField*>(static_cast<com::Instance*>(instance)));
}

// Only the order of display changes. The index stays with the field, so no cell in any row has to
// move. A null `after` means first, and a field of another list box is refused.
void DataField::Move(DataField* after) {
  if (!listBox || after == this || (after && after->listBox != listBox)) return;
  if (after ? after->next == this : listBox->fields.first == this) return;
  listBox->fields.Move(this, after);
  ResizeToClient(listBox);
  listBox->Redraw();
}

void DataField::SetDataType(Class* value) {
  Class* old = dataType;
  dataType = value;
  // The new type is already stored, because the remade cells are sized by it; the old one is
  // passed along because the values still in the cells must be freed as that type.
  if (listBox && old != value) RetypeCellsEverywhere(listBox, this, old);
  com::FirePropertyWatchers(this, property_DataField_dataType);
  // Each call puts the alignment back to the type's default, so a caller wanting another alignment
  // has to set it after the type.
  SetAlignment(static_cast<gfx::Alignment>(value ? value->defaultAlignment : 0));
}

void DataField::SetEditable(bool32 value) {
  editable = value;
  com::FirePropertyWatchers(this, property_DataField_editable);
}

void DataField::SetWidth(int value) {
  width = value < minimumWidth ? minimumWidth : value;
  if (listBox) {
    ResizeToClient(listBox);
    listBox->Redraw();
  }
  com::FirePropertyWatchers(this, property_DataField_width);
}

// The place as shown, counted from 1, which differs from the index once columns have been moved. A
// field outside a list box has no place and answers -1.
int DataField::GetPosition() const {
  if (!listBox) return -1;
  int place = 1;
  for (DataField* field = listBox->FirstField(); field; field = field->next, place++)
    if (field == this) return place;
  return -1;
}

void DataField::SetPosition(int value) {
  if (!listBox) return;
  // The field goes behind the one that holds the place before the wanted one, itself not counted.
  // Values of 1 and less mean first, values beyond the end mean last.
  Move(value <= 1 ? nullptr : FieldAtPlace(listBox, value - 1, this));
  com::FirePropertyWatchers(this, property_DataField_position);
}

void DataField::SetUserData(void* value) {
  userData = value;
  com::FirePropertyWatchers(this, property_DataField_userData);
}

// ---- DataRow ----

bool DataRow::Construct(void* instance) {
  auto* row = static_cast<DataRow*>(static_cast<com::Instance*>(instance));
  // Tells the list where a row keeps its links. It has to be set before the first sub-row is
  // added.
  row->subRows.offset = linkOffset;
  return true;
}

void DataRow::Destruct(void* instance) {
  // The sub-rows are released before the row's own cells are freed. When the list box was
  // destructed first it has already emptied the cells and cleared listBox, so FreeCells finds
  // nothing left to do.
  auto* row = static_cast<DataRow*>(static_cast<com::Instance*>(instance));
  while (auto* sub = row->FirstSubRow()) ReleaseRow(&row->subRows, sub);
  FreeCells(row);
}

bool DataRow::IsVisible() const {
  // Only the ancestors matter: a collapsed row is itself visible, its sub-rows are not. Scrolled
  // out of the window still counts as visible.
  for (const DataRow* up = parent; up; up = up->parent)
    if (up->collapsed) return false;
  return true;
}

DataRow* DataRow::GetNextRow() const {
  // Display order is parents first: the first sub-row when the row is open, otherwise the row
  // behind the whole subtree.
  if (!collapsed && FirstSubRow()) return FirstSubRow();
  return NextAfterSubtree(this);
}

DataRow* DataRow::GetPrevRow() const {
  // The exact reverse of GetNextRow. The row above is the deepest last visible row under the
  // previous sibling; a first sub-row has its parent above it, and the very first row has null.
  if (prev) return LastVisibleDescendant(prev);
  return parent;
}

int DataRow::GetIndex() const { return IsVisible() ? index : -1; }

void DataRow::SetTag(int value) {
  tag = value;
  com::FirePropertyWatchers(this, property_DataRow_tag);
}

void DataRow::SetIsHeader(bool32 value) {
  isHeader = value;
  com::FirePropertyWatchers(this, property_DataRow_isHeader);
}

void DataRow::SetIcon(gfx::BitmapResource* value) {
  icon = value;
  com::FirePropertyWatchers(this, property_DataRow_icon);
}

void DataRow::SetSelected(bool32 value) {
  // Sets the mark and nothing else: the current row and the anchor stay as they are, and the owner
  // receives no selection notification.
  selectedFlag = value ? selected : unselected;
  if (listBox) listBox->Redraw();
  com::FirePropertyWatchers(this, property_DataRow_selected);
}

// ---- Header ----

namespace {

bool TextMode() { return guiApp && guiApp->textMode; }

// The pointer over a column edge shows the sizing shape, the default elsewhere.
void ShowEdgeCursor(Window* window, bool onEdge) {
  Cursor* shape = onEdge && guiApp ? guiApp->GetCursor(sizeWE) : nullptr;
  com::SetProperty<Cursor*>(property_Window_cursor, window, shape);
}

DataField* FieldOf(const Button* button) {
  // A header button carries its field in its id, put there by NewHeaderButton. The end bevel is
  // made without a field, so its id is zero and the result is null; callers have to expect that.
  return reinterpret_cast<DataField*>(static_cast<intptr_t>(button->id));
}

ListBox* ListOf(Button* button) { return static_cast<ListBox*>(button->parent); }

// The field whose edge the press is on, when columns are resizable.
DataField* EdgeField(ListBox* box, Button* button, int x) {
  if (!box->Has(ListBoxBits::resizable)) return nullptr;
  DataField* field = FieldOf(button);
  // The four pixels at a button's left belong to the column before it, so an edge can be caught
  // from both sides. With a button 108 wide, 0 to 3 sizes the previous column and 103 onwards its
  // own. The end bevel's left edge sizes the last column.
  if (x < 4) {
    if (field && field->prev) return field->prev;
    if (!field) return static_cast<DataField*>(box->fields.last);
  }
  if (field && x >= button->clientSize.w - 5) return field;
  return nullptr;
}

// The field under header position x, summing the column widths.
DataField* FieldUnderHeader(ListBox* box, int x) {
  int sum = 0;
  for (DataField* field = box->FirstField(); field; field = field->next) {
    // A column without a width fills the view when columns cannot be resized. For widths of 100
    // and 50 the sums are 108 and 166, so x = 120 falls in the second column. Beyond the last
    // column the result is null.
    sum += field->width == 0 && !box->Has(ListBoxBits::resizable)
               ? box->clientSize.w + columnPadding
               : field->width + columnPadding;
    if (sum > x) return field;
  }
  return nullptr;
}

void ScrollToShowX(ListBox* box, int x) {
  // Scrolls by the least amount that brings x to the nearer edge, and not at all when it is
  // already in view.
  if (x > box->scroll.x + box->clientSize.w)
    SetScrollPosition(box, x - box->clientSize.w, box->scroll.y);
  else if (x < box->scroll.x)
    SetScrollPosition(box, x, box->scroll.y);
}

void ColumnWidthChanged(ListBox* box, DataField* field) {
  ResizeToClient(box);
  // The scroll position at which the column's right edge just meets the window's. A column at 200,
  // 92 wide, in a window of 250 gives 200 + 92 + 8 - 250 = 50. When the column is wider than the
  // view its left edge wins, being the smaller position. The scroll area was brought up to date
  // first, so that the new position lies inside it.
  int right = field->x + field->width + columnPadding - box->clientSize.w;
  if (box->scroll.x < right)
    SetScrollPosition(box, field->x < right ? field->x : right, box->scroll.y);
  else if (box->scroll.x > field->x)
    SetScrollPosition(box, field->x, box->scroll.y);
  box->Redraw();
}

bool HeaderPushed(Window*, Button* button, int x, int, uint) {
  ListBox* box = ListOf(button);
  // The cell being edited is saved before columns move or change width under its editor.
  box->EndCellEditing(true, false, false);
  if (DataField* edge = EdgeField(box, button, x)) {
    box->resizeField = edge;
    // Kept relative to the whole header, not the button, because the button itself can move while
    // the column before it changes width.
    box->resizeStartX = x + button->position.x;
    box->resizeStartWidth = edge->width;
    box->resizeLastX = x - box->scroll.x;
    return false;
  }
  DataField* field = FieldOf(button);
  if (!field) return false;
  box->pressedField = field;
  if (box->Has(ListBoxBits::moveFields)) {
    // The button must look pressed while the pointer carries the column over other buttons;
    // HeaderReleased takes the option off again.
    button->options.Set(ButtonBits::stayDown, true);
    return true;
  }
  return box->Has(ListBoxBits::sortable);
}

bool HeaderMouseMove(Window*, Button* button, int x, int, uint) {
  ListBox* box = ListOf(button);
  int at = x + button->position.x;
  if (DataField* field = box->resizeField) {
    // Measured from the start of the gesture, not from the last move, so rounding or skipped
    // events do not add up. Begun at 150 with a width of 100, the pointer at 170 gives 120.
    int width = box->resizeStartWidth + at - box->resizeStartX;
    // Scrolling during the gesture shifts the header under the pointer. A pointer going right then
    // must not narrow the column, so such a move only updates the last position.
    if (at - box->scroll.x > box->resizeLastX && width < field->width) {
      box->resizeLastX = at - box->scroll.x;
      return true;
    }
    box->resizeLastX = at - box->scroll.x;
    field->SetWidth(width);
    ColumnWidthChanged(box, field);
    return true;
  }
  DataField* pressed = box->pressedField;
  // With no press under way, a move only serves the edge cursor, and only where columns can be
  // resized.
  if (!pressed) {
    if (box->Has(ListBoxBits::resizable)) ShowEdgeCursor(button, EdgeField(box, button, x));
    return true;
  }
  if (!box->Has(ListBoxBits::moveFields)) return true;
  DataField* target = FieldUnderHeader(box, at);
  // Over its own place the column has nowhere to go: it is scrolled into view and the drop mark is
  // removed.
  if (target == pressed) {
    ScrollToShowX(box, pressed->x + pressed->width + columnPadding);
    target = nullptr;
  }
  if (target != box->dropField) {
    box->dropField = target;
    if (target) {
      ScrollToShowX(box, target->x > pressed->x ? target->x + target->width + 2 * columnPadding
                                                : target->x);
      // Stays set even if the column is carried back to its own place, so the release is not
      // mistaken for a click and does not sort.
      box->fieldMoved = true;
    }
    box->Redraw();
  }
  return true;
}

bool HeaderReleased(Window*, Button* button, int x, int, uint mods) {
  ListBox* box = ListOf(button);
  if (DataField* resized = box->resizeField) {
    box->resizeField = nullptr;
    Tell(listBox_NotifyResized, box, resized, mods);
  }
  DataField* pressed = box->pressedField;
  // Where columns cannot be moved, the release ends the press and answers true, leaving a plain
  // click for HeaderClicked.
  if (!pressed || !box->Has(ListBoxBits::moveFields)) {
    box->pressedField = nullptr;
    return true;
  }
  if (box->dropField) {
    DataField* target = FieldUnderHeader(box, x + button->position.x);
    // A release to the right of all columns means behind the last one.
    if (!target) target = static_cast<DataField*>(box->fields.last);
    if (target && target != pressed) {
      // A column dropped to its left goes before the target, one dropped to its right goes behind
      // it, which is where the drop marker was drawn. With A, B, C, D, dropping D on B moves it
      // behind A, and dropping A on C moves it behind C.
      if (target->x < pressed->x) target = target->prev;
      pressed->Move(target);
      Tell(listBox_NotifyMovedField, box, pressed, mods);
    }
  }
  // The button is looked up through the field again, since the notification above gave the owner a
  // chance to change it.
  if (pressed->headButton) pressed->headButton->options.Set(ButtonBits::stayDown, false);
  box->dropField = nullptr;
  // The answer tells whether the press remained a click: a gesture that reached another column is
  // not one.
  bool click = !box->fieldMoved;
  box->fieldMoved = false;
  box->pressedField = nullptr;
  return click;
}

bool HeaderClicked(Window*, Button* button, int, int, uint mods) {
  ListBox* box = ListOf(button);
  if (!box->Has(ListBoxBits::header) || box->dropField || !box->Has(ListBoxBits::sortable))
    return true;
  DataField* field = FieldOf(button);
  // A second click on the same column turns its order round. A different column starts with the
  // order it had last, which is ascending at first. The end bevel has no field: it removes the
  // sort arrow and leaves the rows as they are.
  if (field && field == box->sortField) field->sortOrder = -field->sortOrder;
  box->sortField = field;
  if (field) {
    box->Sort(field, field->sortOrder);
    Tell(listBox_NotifySort, box, field, mods);
  }
  box->Redraw();
  return true;
}

// A null field makes the end bevel, the empty button behind the last column. The button comes back
// with a reference for the caller to keep; DetachField and ListBox::Destruct drop it.
Button* NewHeaderButton(ListBox* box, DataField* field) {
  auto* button = static_cast<Button*>(com::oInstance_New(class_Button));
  if (!button) return nullptr;
  com::oInstance_IncRef(button);
  button->SetParent(box);
  button->SetStayOnTop(true);
  button->SetInactive(true);
  // The header stays at the top while the rows scroll beneath it; sideways it still moves along
  // with its columns.
  button->style.Set(WindowBits::dontScrollVert, true);
  button->id = static_cast<int>(reinterpret_cast<intptr_t>(field));
  button->SetBevel(!TextMode() && !box->Has(ListBoxBits::clearHeader));
  if (field) {
    button->SetTextProperty(field->header);
    button->options.Set(ButtonBits::ellipsis, true);
    button->SetAlignment(field->alignment);
  }
  ButtonBodies handlers;
  handlers.NotifyPushed = HeaderPushed;
  handlers.NotifyMouseMove = HeaderMouseMove;
  handlers.NotifyReleased = HeaderReleased;
  handlers.NotifyClicked = HeaderClicked;
  // Filled into this one button, so other buttons of the same class keep their own behaviour.
  com::FillInstance(button, handlers);
  // For a list box that is not created yet the button is left uncreated too.
  if (box->created) button->Create();
  if (TextMode()) button->SetBackground(gfx::Color{textModeHeader});
  return button;
}

}  // namespace

// ---- ListBox: fields ----

DataField* ListBox::FieldOfIndex(int wanted) const {
  // Looks by index, the cell order, and not by place on the screen; FieldAtPlace does the latter.
  for (DataField* field = FirstField(); field; field = field->next)
    if (field->index == wanted) return field;
  return nullptr;
}

DataRow* ListBox::LastVisibleRow() const { return LastVisibleDescendant(LastRow()); }

void ListBox::AddField(DataField* addedField) {
  // A field belongs to one list box at a time, so one that already has a home is refused.
  if (addedField && addedField->listBox) return;
  // The placeholder column made by Construct gives way to the first field added. Its cells leave
  // the rows together with their values, so rows filled before any field was added lose their
  // text.
  if (DataField* first = FirstField(); first && first->defaultField) {
    DetachField(first);
    com::oInstance_DecRef(first);
  }
  DataField* field =
      addedField ? addedField : static_cast<DataField*>(com::oInstance_New(class_DataField));
  if (!field) return;
  com::oInstance_IncRef(field);
  field->listBox = this;
  fields.Add(field);
  field->sortOrder = 1;
  // The index equals the number of cells a row had until now, and AddCellEverywhere appends one:
  // the two have to run in this order and without anything between them that changes the fields.
  field->index = numFields++;
  AddCellEverywhere(this, field);
  // Buttons are made only here, so a field gets one only when the header is already on at the time
  // it is added. A button the field brings along is replaced, since it was set up elsewhere.
  if (Has(ListBoxBits::header)) {
    if (Button* old = field->headButton) {
      old->Destroy(0);
      com::oInstance_DecRef(old);
    }
    field->headButton = NewHeaderButton(this, field);
  }
  ResizeToClient(this);
}

void ListBox::ClearFields() {
  // Each detached field takes its cells out of the rows, so the rows stay but hold no values.
  // Until another field is added, AddRow and AddRowAfter answer null.
  while (DataField* field = FirstField()) {
    DetachField(field);
    com::oInstance_DecRef(field);
  }
  if (endBevel) endBevel->SetVisible(false);
}

// ---- Adding rows ----

DataRow* ListBox::AddRow() {
  // A row without any field would have no cell to hold a value.
  if (!FirstField()) return nullptr;
  DataRow* row = NewRow(this, true);
  if (!row) return nullptr;
  // Asked before the new row is linked, as it would otherwise find that row itself.
  DataRow* last = LastVisibleRow();
  // The row comes last in display order, so its number follows from the row above and no other row
  // needs a new one. If the last root row is open, the number counts on from its deepest visible
  // sub-row.
  row->index = last ? last->index + 1 : 0;
  rows.Add(row);
  rowCount++;
  if (!firstRowShown) firstRowShown = row;
  // While the row height is still zero there is no scroll area to compute.
  if (rowHeight) RowsChanged(this);
  SetModifiedDocument(true);
  return row;
}

DataRow* ListBox::AddRowAfter(DataRow* after) {
  // Only top-level rows of this list box are accepted as the place; sub-rows are added through
  // their parent row. Null means before all others.
  if (!FirstField() || (after && (after->listBox != this || after->parent))) return nullptr;
  DataRow* row = NewRow(this, true);
  if (!row) return nullptr;
  rows.Insert(after, row);
  // The new row comes below everything visible under `after`. If `after` has number 2 and shows
  // three sub-rows, the last of them is 5 and the new row becomes 6; the rows behind it are
  // numbered on from there and the end of the count is the new row count.
  rowCount = NumberFrom(row, after ? LastVisibleDescendant(after)->index + 1 : 0);
  if (!after || !firstRowShown) firstRowShown = row;
  RowsChanged(this);
  SetModifiedDocument(true);
  return row;
}

DataRow* ListBox::AddRowNone() {
  DataRow* row = NewRow(this, false);
  if (!row) return nullptr;
  // The mark the text searches, tag searches and sorting go by to pass over this row or keep it
  // first. Having no cells, it takes no values: SetData and GetData answer null for it.
  row->noneRow = true;
  rows.Insert(nullptr, row);
  rowCount = NumberFrom(row, 0);
  firstRowShown = row;
  RowsChanged(this);
  SetModifiedDocument(true);
  return row;
}

DataRow* DataRow::AddRowAfter(DataRow* after) {
  // The place must be a direct sub-row of this row; null means first among them.
  if (!listBox || !listBox->FirstField() || (after && after->parent != this)) return nullptr;
  DataRow* row = NewRow(listBox, true);
  if (!row) return nullptr;
  subRows.Insert(after, row);
  row->parent = this;
  // Under a collapsed row or a hidden one the new row takes no line, so neither the numbers nor
  // the scroll area change. It is numbered when SetCollapsed opens the parent. A first sub-row of
  // a visible row 4 becomes row 5.
  if (!collapsed && IsVisible()) {
    listBox->rowCount =
        NumberFrom(row, after ? LastVisibleDescendant(after)->index + 1 : index + 1);
    RowsChanged(listBox);
  }
  listBox->SetModifiedDocument(true);
  return row;
}

DataRow* DataRow::AddRow() { return AddRowAfter(LastSubRow()); }

namespace {

// Formats into the fixed buffer, cut at a whole character when too long.
void FormatLimited(char* buffer, const char* format, va_list args) {
  // The buffer holds formattedLimit bytes, so at most 1023 bytes of text survive. A cut can fall
  // in the middle of a multi-byte character, and the broken remainder is taken off at the end. A
  // null format gives an empty string.
  buffer[0] = 0;
  if (!format) return;
  vsnprintf(buffer, formattedLimit, format, args);
  buffer[formattedLimit - 1] = 0;
  sys::DropPartialCharacter(buffer);
}

DataRow* WithString(DataRow* row, const char* string) {
  // The string goes to the default field, as a null field means. A row that could not be made
  // passes through as null.
  if (row) row->SetData(nullptr, string);
  return row;
}

}  // namespace

DataRow* ListBox::AddString(const char* string) { return WithString(AddRow(), string); }

DataRow* DataRow::AddString(const char* string) { return WithString(AddRow(), string); }

namespace {

DataRow* ListBox_AddStringf(ListBox* box, const char* format, ...) {
  // As a variadic function this is registered directly with the object as its first argument, so
  // it tests that argument itself.
  if (!box) return nullptr;
  char buffer[formattedLimit];
  va_list args;
  va_start(args, format);
  FormatLimited(buffer, format, args);
  va_end(args);
  return box->AddString(buffer);
}

DataRow* DataRow_AddStringf(DataRow* row, const char* format, ...) {
  if (!row) return nullptr;
  char buffer[formattedLimit];
  va_list args;
  va_start(args, format);
  FormatLimited(buffer, format, args);
  va_end(args);
  return row->AddString(buffer);
}

}  // namespace

// ---- Row values ----

void* DataRow::SetData(DataField* field, const void* newData) {
  // The result is null when nothing was stored: the row has no list box to supply a default field,
  // there are no fields, or it is the none row.
  field = FieldOrDefault(listBox, field);
  ListBoxCell* cell = field ? CellAt(this, field->index) : nullptr;
  if (!cell) return nullptr;
  if (Class* type = field->dataType) StoreValue(type, cell->Value(), newData);
  // Marks the cell even when newData is null. GetData, and the drawing of the cell, look at this
  // mark before they touch the value.
  cell->isSet = true;
  listBox->SetModifiedDocument(true);
  listBox->Redraw();
  return cell->Value();
}

void* DataRow::GetData(DataField* field) {
  field = FieldOrDefault(listBox, field);
  ListBoxCell* cell = field ? CellAt(this, field->index) : nullptr;
  // An unset cell and a missing one both read as null. Otherwise the pointer leads to the cell's
  // own storage or to the object stored there, and it holds until the cell is set again, retyped
  // or freed.
  if (!cell || !cell->isSet) return nullptr;
  return ValueOf(cell, field->dataType);
}

void DataRow::UnsetData(DataField* field) {
  field = FieldOrDefault(listBox, field);
  ListBoxCell* cell = field ? CellAt(this, field->index) : nullptr;
  if (!cell) return;
  // The cell itself stays in the row, since its place stands for the field; only the value goes.
  FreeValue(cell, field->dataType);
  listBox->Redraw();
}

void DataRow::SetString(const char* value) {
  SetData(nullptr, value);
  com::FirePropertyWatchers(this, property_DataRow_string);
}

// Only a text field's value reads as a string; any other type's is not one.
const char* DataRow::GetString() {
  void* value = GetData(nullptr);
  DataField* field = FieldOrDefault(listBox, nullptr);
  if (!value || !field) return nullptr;
  // The two text types are stored differently. For String, GetData already gives the characters;
  // for a plain character pointer it gives the address of the pointer, which takes one more step
  // to follow.
  if (field->dataType == class_String) return static_cast<const char*>(value);
  if (field->dataType == class_charPointer) return *static_cast<const char* const*>(value);
  return nullptr;
}

void* ListBox::GetData(DataField* field) {
  return currentRow ? currentRow->GetData(field) : nullptr;
}

void* ListBox::SetData(DataField* field, const void* data) {
  return currentRow ? currentRow->SetData(field, data) : nullptr;
}

int ListBox::GetTag() const { return currentRow ? currentRow->tag : 0; }

// ---- Deleting rows ----

void ListBox::DeleteRow(DataRow* row) {
  // Null stands for the current row. A row of another list box, or no row at all, is left alone.
  if (!row) row = currentRow;
  if (!row || row->listBox != this) return;
  // The notifications sent on the way can lead the owner to let go of the row. This reference
  // keeps it alive until the last line.
  com::oInstance_IncRef(row);
  // Comes before unlinking because it finds the rows that follow through the row's own links.
  TakeOutOfNumbering(this, row);
  EndCellEditing(false, false, false);
  // The row after the whole subtree, because the sub-rows disappear along with their parent. When
  // the row is the last one, the one above it takes over.
  DataRow* following = NextAfterSubtree(row);
  DataRow* preceding = row->GetPrevRow();
  DataRow* replacement = following ? following : preceding;
  // Whatever pointed into the rows that go now points beside them.
  if (IsInSubtree(anchorRow, row)) anchorRow = replacement;
  // Moves the selection while the row is still in the list, so what the owner asks about the old
  // row during the notification still makes sense.
  if (IsInSubtree(currentRow, row)) SetCurrentRowAndScroll(replacement, true);
  // The view prefers the row above, unlike the selection, which prefers the one below.
  if (IsInSubtree(firstRowShown, row)) firstRowShown = preceding ? preceding : following;
  if (IsInSubtree(dragRow, row)) dragRow = nullptr;
  if (IsInSubtree(reclickRow, row)) reclickRow = nullptr;
  ReleaseRow(SiblingsOf(row), row);
  RefreshScrollArea();
  SetModifiedDocument(true);
  Redraw();
  com::oInstance_DecRef(row);
}

void ListBox::Clear() {
  EndCellEditing(false, true, false);
  // The editor object is kept with its reference, and StartCellEditing creates its window again
  // when it is next needed.
  if (editData) editData->Destroy(0);
  // None of these pointers holds a reference, so they are cleared before the first row is freed.
  currentRow = firstRowShown = anchorRow = dragRow = reclickRow = nullptr;
  while (DataRow* row = FirstRow()) ReleaseRow(&rows, row);
  Tell(Has(ListBoxBits::freeSelect) ? listBox_NotifyHighlight : listBox_NotifySelect, this,
       static_cast<DataRow*>(nullptr), 0u);
  rowCount = 0;
  RefreshScrollArea();
  Redraw();
}

// ---- Collapsing and re-parenting ----

void DataRow::SetCollapsed(bool32 value) {
  // Compared as truth values, because a 32-bit flag can be true with different non-zero values. An
  // unchanged state does nothing except call the property's watchers.
  if (!value != !collapsed) {
    // Set before the tests below, so that IsVisible already answers false for the rows being
    // hidden.
    collapsed = value;
    if (listBox && IsVisible()) {
      ListBox* box = listBox;
      if (value) {
        for (DataRow* sub = FirstSubRow(); sub; sub = sub->next) sub->selectedFlag = unselected;
        // An anchor that is now hidden would have an outdated number, and ranges are walked by
        // number. It moves to the next row still shown, or to this one.
        if (box->anchorRow && !box->anchorRow->IsVisible())
          box->anchorRow = GetNextRow() ? GetNextRow() : this;
        if (box->currentRow && !box->currentRow->IsVisible())
          box->SetCurrentRowAndScroll(this, true);
        if (box->firstRowShown && !box->firstRowShown->IsVisible())
          box->firstRowShown = GetPrevRow() ? GetPrevRow() : this;
      }
      // Nothing above this row has moved, so counting starts with its own number. The return value
      // is the new row count, which covers folding and unfolding alike.
      box->rowCount = NumberFrom(this, index);
      box->EndCellEditing(false, false, false);
      box->RefreshScrollArea();
      box->Redraw();
      Tell(listBox_NotifyCollapse, box, this, bool(value));
    }
  }
  com::FirePropertyWatchers(this, property_DataRow_collapsed);
}

void DataRow::SetParent(DataRow* value) {
  // A row cannot go beneath itself or one of its sub-rows, which would cut the branch off in a
  // loop. A null parent moves it to the top level.
  if (!listBox || IsInSubtree(value, this) || (value && value->listBox != listBox)) return;
  ListBox* box = listBox;
  // The old place must still be intact for this: the parent chain decides whether the row was
  // visible, and the links decide which rows move up.
  TakeOutOfNumbering(box, this);
  box->EndCellEditing(false, false, false);
  // Unlinked and linked again without touching the reference count: the reference the old list
  // held passes to the new one.
  SiblingsOf(this)->Remove(this);
  parent = value;
  sys::List* siblings = SiblingsOf(this);
  siblings->Insert(siblings->last, this);
  // Opens the new parent, so the row does not vanish beneath a collapsed one. If an ancestor
  // further up is collapsed the row remains hidden, which is what the test below is for.
  if (value) value->SetCollapsed(false);
  NumberAll(box);
  if (IsVisible())
    RowsChanged(box);
  else
    box->RefreshScrollArea();
  // The row was put last among its siblings and is now sorted into place. Without a sort field,
  // Sort takes the first one.
  box->Sort(box->sortField, box->sortField ? box->sortField->sortOrder : 1);
  box->Redraw();
  com::FirePropertyWatchers(this, property_DataRow_parent);
}

// ---- Moving rows ----

void DataRow::Move(DataRow* after) {
  // Only top-level rows can be moved this way, and only behind another top-level row or, with
  // null, to the front.
  if (!listBox || parent || after == this || (after && (after->listBox != listBox || after->parent)))
    return;
  if (after ? after->next == this : listBox->rows.first == this) return;
  ListBox* box = listBox;
  bool movingUp = !after || after->index < index;
  if (movingUp) {
    // If the row lands right above the first row shown, it becomes the first row shown. With row 4
    // at the top of the view and row 8 moved behind row 3, the moved row takes place 4 and appears
    // at once. At the very front both sides of the comparison are null.
    DataRow* aboveTop = box->firstRowShown ? box->firstRowShown->GetPrevRow() : nullptr;
    if (box->firstRowShown && LastVisibleDescendant(after) == aboveTop) box->firstRowShown = this;
  } else if (box->firstRowShown == this) {
    // The top row is leaving downwards, so the row behind it and its sub-rows takes over. This has
    // to be read before the move changes the links.
    box->firstRowShown = NextAfterSubtree(this);
  }
  box->rows.Move(this, after);
  NumberAll(box);
  box->EndCellEditing(true, false, false);
  // Asks for the rows shown to be worked out again even when the scroll position stays the same,
  // because other rows now stand at it.
  box->BringCurrentRowIntoView(true);
  box->SetModifiedDocument(true);
  box->Redraw();
}

// ---- Searching ----

namespace {

// The text a cell shows (its type's text form, no field data); null when it
// has none.
const char* CellText(DataRow* row, DataField* field, char* scratch) {
  if (!field->dataType) return nullptr;
  // The text may live in `scratch`, which the next call overwrites, so a caller that needs it
  // longer has to copy it.
  return ValueText(field->dataType, row->GetData(field), scratch, nullptr);
}

// The visible rows from `start` in display order, wrapping to the first row
// once with `wrap`, up to (not including) `stop`.
struct RowWalk {
  // With start and stop the same row, the walk goes once round all visible rows, that row
  // included. A null stop without wrap runs to the last visible row.
  DataRow* start;
  DataRow* stop;
  bool wrap;
};

// Visits the non-empty cell texts field by field in display order, the none
// row skipped, until `visit` answers true; a field that gave any text ends
// the search, so later fields are read only while all texts were empty.
template <typename Visit>
bool VisitTexts(ListBox* box, const RowWalk& walk, Visit visit) {
  char scratch[com::dataStringSize];
  for (DataField* field = box->FirstField(); field; field = field->next) {
    bool anyText = false;
    // Wrapping happens once for each field. Without the flag, a stop row that is never met would
    // keep the walk going for ever.
    bool wrapped = false;
    for (DataRow* row = walk.start; row;) {
      if (!row->noneRow) {
        const char* text = CellText(row, field, scratch);
        if (text && *text) {
          anyText = true;
          if (visit(row, text)) return true;
        }
      }
      row = row->GetNextRow();
      if (!row && walk.wrap && !wrapped) {
        row = box->FirstRow();
        wrapped = true;
      }
      // Tested after stepping on, not before the visit, and that is what lets a walk begin at its
      // own stop row. With rows 0 to 4, starting at 4 and stopping at 3 visits 4, 0, 1 and 2.
      if (row == walk.stop) break;
    }
    if (anyText) return false;
  }
  return false;
}

bool BeginsWith(const char* text, const char* prefix) {
  return !strncmp(text, prefix, strlen(prefix));
}

bool BeginsWithIgnoringCase(const char* text, const char* prefix) {
  return !strncasecmp(text, prefix, strlen(prefix));
}

DataRow* FindFirst(ListBox* box, const RowWalk& walk, bool (*matches)(const char*, const char*),
                   const char* wanted) {
  DataRow* found = nullptr;
  VisitTexts(box, walk, [&](DataRow* row, const char* text) {
    if (matches(text, wanted)) found = row;
    // Answering true ends the walk at the first match.
    return found != nullptr;
  });
  return found;
}

bool Equals(const char* text, const char* wanted) { return !strcmp(text, wanted); }

// Goes through the lists themselves, so rows under a collapsed parent are found too, which the
// text searches do not do. A row is tested before its sub-rows, and the none row's tag is passed
// over.
DataRow* FindTagIn(const sys::List& rows, int tag, bool deep) {
  for (auto* row = static_cast<DataRow*>(rows.first); row; row = row->next) {
    if (!row->noneRow && row->tag == tag) return row;
    if (deep)
      if (DataRow* found = FindTagIn(row->subRows, tag, true)) return found;
  }
  return nullptr;
}

}  // namespace

DataRow* ListBox::FindRow(int tag) const { return FindTagIn(rows, tag, false); }
DataRow* ListBox::FindSubRow(int tag) const { return FindTagIn(rows, tag, true); }
DataRow* DataRow::FindRow(int wanted) const { return FindTagIn(subRows, wanted, false); }
DataRow* DataRow::FindSubRow(int wanted) const { return FindTagIn(subRows, wanted, true); }

DataRow* ListBox::FindString(const char* searchedString) {
  if (!searchedString) return nullptr;
  // The whole text must match, with case. An empty string finds nothing, because empty texts are
  // not visited.
  return FindFirst(this, {FirstRow(), nullptr, false}, Equals, searchedString);
}

DataRow* ListBox::FindSubString(const char* subString) {
  if (!subString || !*subString) return nullptr;
  return FindFirst(this, {FirstRow(), nullptr, false}, BeginsWith, subString);
}

DataRow* ListBox::FindSubStringi(const char* subString) {
  if (!subString || !*subString) return nullptr;
  DataRow* best = nullptr;
  const char* bestText = nullptr;
  size_t bestMatch = 0;
  size_t wantedLength = strlen(subString);
  // The texts live only while visited: the best one is kept as a copy.
  char kept[com::dataStringSize];
  VisitTexts(this, {FirstRow(), nullptr, false}, [&](DataRow* row, const char* text) {
    // A text shorter than the wanted one is compared over its own length only, so "Car" is a
    // candidate for "carpet" with a match of 3, while "carpets" matches all 6. The visitor does
    // not stop at a match, since each text has to be weighed.
    size_t match = strlen(text) < wantedLength ? strlen(text) : wantedLength;
    if (strncasecmp(text, subString, match)) return false;
    // A candidate replaces the one kept when it matches more characters, or when it sorts before
    // it with case ignored.
    if (!best || match > bestMatch || strcasecmp(text, bestText) < 0) {
      best = row;
      bestMatch = match;
      snprintf(kept, sizeof kept, "%s", text);
      bestText = kept;
    }
    return false;
  });
  return best;
}

DataRow* ListBox::FindSubStringAfter(DataRow* after, const char* subString) {
  if (!subString || !*subString) return nullptr;
  if (!after) return FindSubString(subString);
  // The search begins below `after` and runs round the end back to it, leaving `after` itself out.
  // When it is the only visible row there is nothing to search.
  DataRow* start = after->GetNextRow() ? after->GetNextRow() : FirstRow();
  if (start == after) return nullptr;
  return FindFirst(this, {start, after, true}, BeginsWith, subString);
}

// ---- Sorting ----

namespace {

int CompareRows(void* a, void* b, void* data) {
  auto* first = static_cast<DataRow*>(static_cast<com::Instance*>(a));
  auto* second = static_cast<DataRow*>(static_cast<com::Instance*>(b));
  // The none row sorts first whichever way the column is sorted, which is why this difference is
  // not multiplied by the order. With the first argument the none row, it gives 0 - 1 = -1.
  if (first->noneRow || second->noneRow) return int(second->noneRow) - int(first->noneRow);
  auto* field = static_cast<DataField*>(data);
  Class* type = field->dataType;
  if (!type) return 0;
  // The type compares the values itself, with null for an unset cell. An order of -1 turns the
  // result round.
  return DataType{type}.OnCompare(first->GetData(field), second->GetData(field)) *
         field->sortOrder;
}

void SortSubRows(DataRow* row, DataField* field) {
  // Rows are sorted among their siblings only, so a sub-row stays with its parent.
  row->subRows.Sort(CompareRows, field);
  for (DataRow* sub = row->FirstSubRow(); sub; sub = sub->next) SortSubRows(sub, field);
}

}  // namespace

void ListBox::Sort(DataField* field, int order) {
  if (!field) field = FirstField();
  // A null field means the first column shown. A field of another list box is refused, because its
  // index says nothing about the cells of these rows.
  if (!field || field->listBox != this) return;
  sortField = field;
  field->sortOrder = order ? order : 1;
  rows.Sort(CompareRows, field);
  for (DataRow* row = FirstRow(); row; row = row->next) SortSubRows(row, field);
  // Sorting rearranges the links and leaves the numbers behind. They have to be right again before
  // the next line, which turns the current row's number into a scroll position.
  NumberFrom(FirstRow(), 0);
  BringCurrentRowIntoView(true);
}

// ---- Selection ----

namespace {

template <typename Change>
void ForEachVisibleRow(ListBox* box, Change change) {
  // Rows under a collapsed parent are not reached, so their marks are left as they are by
  // everything built on this.
  for (DataRow* row = box->FirstRow(); row; row = row->GetNextRow()) change(row);
}

void Commit(ListBox* box) {
  // A gesture marks rows with the two temporary flags, so it can be taken back while it lasts.
  // Commit turns those marks into the settled ones; Revert puts back what was there before.
  ForEachVisibleRow(box, [](DataRow* row) {
    if (row->selectedFlag == tempSelected) row->selectedFlag = selected;
    if (row->selectedFlag == tempUnselected) row->selectedFlag = unselected;
  });
}

void RevertRow(DataRow* row) {
  if (row->selectedFlag == tempSelected)
    row->selectedFlag = unselected;
  else if (row->selectedFlag == tempUnselected)
    row->selectedFlag = selected;
}

void Revert(ListBox* box, DataRow* except = nullptr) {
  ForEachVisibleRow(box, [&](DataRow* row) {
    // The excepted row keeps its temporary mark; the mouse handling passes the anchor here.
    if (row != except) RevertRow(row);
  });
}

void ClearSelection(ListBox* box) {
  ForEachVisibleRow(box, [](DataRow* row) { row->selectedFlag = unselected; });
}

void Toggle(DataRow* row) {
  // Writes temporary marks only. A row already marked temporarily counts as selected whatever it
  // was before, so callers settle or revert the marks first.
  row->selectedFlag = row->selectedFlag == unselected ? tempSelected : tempUnselected;
}

// Every row from one end to the other, in either direction, both included.
template <typename Change>
void ForEachRowBetween(DataRow* from, DataRow* to, Change change) {
  if (!from || !to) return;
  // Walks from the lower number to the higher, so both rows must be visible and numbered. From 7
  // to 3 visits 3, 4, 5, 6 and 7. If either end is missing, nothing is visited.
  if (from->index > to->index) {
    DataRow* swap = from;
    from = to;
    to = swap;
  }
  for (DataRow* row = from; row; row = row->GetNextRow()) {
    change(row);
    if (row == to) break;
  }
}

}  // namespace

void ListBox::SetCurrentRowAndScroll(DataRow* row, bool notify) {
  // The row is current already and marked: nothing to do and nothing to tell. A current row whose
  // mark was taken away goes through, so that it gets marked again.
  if (row == currentRow && (!row || row->selectedFlag != unselected)) return;
  // Saved before currentRow changes, because EditorChanged marks the cell of the current row as
  // set. The editor stays closed, as it would otherwise reopen on the row being left.
  EndCellEditing(true, true, false);
  bool multiple = Has(ListBoxBits::multiSelect);
  if (!multiple && currentRow) currentRow->selectedFlag = unselected;
  currentRow = row;
  // In multiple selection the new row becomes the whole selection and the starting point for later
  // ranges.
  if (multiple) {
    ClearSelection(this);
    anchorRow = row;
  }
  if (row) row->selectedFlag = selected;
  BringCurrentRowIntoView(false);
  if (notify) {
    TellSelection(this, row, 0);
    // The notification may have led the owner to another row or to none, so the current row is
    // read again and not taken from the argument.
    if (Has(ListBoxBits::alwaysEdit) && currentRow) currentRow->Edit(currentField);
  }
  Redraw();
}

void ListBox::SelectRow(DataRow* row) { SetCurrentRowAndScroll(row, true); }

void ListBox::GetMultiSelection(sys::List* list) {
  if (!list) return;
  // Links a list handed in still holds (those of an earlier call) are freed,
  // not dropped, so that asking again with the same list leaks nothing.
  if (list->first && !list->offset) list->Free(nullptr);
  // The list is built of plain links whose data is the row. No reference is taken on the rows, and
  // the links belong to the caller. Without multiple selection the list comes back empty, even if
  // a row is selected.
  sys::List fresh{};
  if (Has(ListBoxBits::multiSelect))
    ForEachVisibleRow(this, [&](DataRow* row) {
      if (!row->IsSelected()) return;
      auto* link = static_cast<sys::Link*>(com::oSystem_New0(sizeof(sys::Link)));
      if (!link) return;
      link->data = row;
      fresh.Add(link);
    });
  *list = fresh;
}

int ListBox::GetNumSelections() const {
  // Answers 0 in single selection, even with a row selected: the count has a meaning only in
  // multiple selection.
  if (!Has(ListBoxBits::multiSelect)) return 0;
  int count = 0;
  for (DataRow* row = FirstRow(); row; row = row->GetNextRow()) count += row->IsSelected();
  return count;
}

void ListBox::BringCurrentRowIntoView(bool recompute) {
  int view = clientSize.h - HeaderHeight() + 1;
  sys::Point at = scroll;
  if (!currentRow) {
    SetScrollPosition(this, at.x, 0);
    // Already at the top, the position does not move: the rows shown are
    // still worked out again, since a sort may have put others first.
    if (recompute) window_OnVScroll(this, 0, scroll.y, 0);
    return;
  }
  // With a view of 180 and rows of 16, row 15 starts at 240. Scrolled to 0, that is beyond 180 -
  // 16 = 164, so the position asked for is 240 - 180 + 16 = 76, which puts the row at the bottom
  // edge. A row above the view is put at the top edge.
  int y = currentRow->index * rowHeight;
  if (y > at.y + view - rowHeight)
    SetScrollPosition(this, at.x, y - view + rowHeight);
  else if (y < at.y)
    SetScrollPosition(this, at.x, y);
  else if (recompute)
    window_OnVScroll(this, 0, at.y, 0);
}

// ---- Layout ----

namespace {

int FieldsStart(const ListBox* box) {
  // A collapse column of its own stands to the left of the fields, except with tree branches,
  // where the boxes are drawn inside the indentation.
  return box->Has(ListBoxBits::collapse) && !box->Has(ListBoxBits::treeBranch) ? collapseColumn
                                                                               : 0;
}

// The width a column takes: the last one stretches to the edge with fillLastField.
int Extent(const ListBox* box, const DataField* field) {
  int own = field->width + columnPadding;
  if (field->next || !box->Has(ListBoxBits::fillLastField)) return own;
  // A last column at 208 in a window 300 wide takes 92, even if its own width and padding are only
  // 58. With the horizontal scroll bar showing and no space to spare, it keeps its own width, so
  // it can be scrolled to in full.
  int filled = box->clientSize.w - field->x;
  if (box->sbh && box->sbh->IsVisible() && filled <= own) return own;
  return filled;
}

int TreeIndent(const ListBox* box, const DataRow* row) {
  // With root boxes the top level is indented by one step as well. Header rows group others
  // without indenting them. A row under two ordinary parents, with tree branches and root boxes,
  // is indented 20 + 2 * 20 = 60.
  int indent = box->Has(ListBoxBits::rootCollapse) ? iconColumn : 0;
  int step = box->Has(ListBoxBits::treeBranch) ? iconColumn : collapseColumn;
  for (const DataRow* up = row->parent; up; up = up->parent)
    if (!up->isHeader) indent += step;
  return indent;
}

bool HasIcon(const DataRow* row) { return row->icon && row->icon->bitmap; }

// Where a row's text starts in client coordinates.
int TextStart(const ListBox* box, const DataRow* row) {
  // Three pixels of margin, then the indentation, the collapse column and the icon, in the order
  // DrawRow lays them out.
  return 3 - box->scroll.x + TreeIndent(box, row) + FieldsStart(box) +
         (HasIcon(row) ? iconColumn : 0);
}

// The field whose span holds client x on `row`'s line.
DataField* FieldAt(const ListBox* box, const DataRow* row, int x) {
  int indent = row ? TreeIndent(box, row) : 0;
  int start = -box->scroll.x + FieldsStart(box) + indent;
  for (DataField* field = box->FirstField(); field; field = field->next) {
    // Only the first column gives way to the indentation, so the others stay in line from row to
    // row. With an indent of 20 and extents of 100 and 80, the first field spans 20 to 100 and the
    // second 100 to 180.
    int extent = Extent(box, field) - (field == box->FirstField() ? indent : 0);
    if (x >= start && x < start + extent) return field;
    start += extent;
  }
  return nullptr;
}

void PlaceChild(Window* child, int x, int y, int w, int h) {
  Move(child, x, y, w, h);
  child->SetVisible(true);
}

void ListBox_OnResize(Window* window, int, int) {
  auto* box = static_cast<ListBox*>(window);
  // Columns are placed in display order by their own widths. The total is the scroll width,
  // without the stretching of the last column.
  int x = FieldsStart(box);
  for (DataField* field = box->FirstField(); field; field = field->next) {
    field->x = x;
    x += field->width + columnPadding;
  }
  box->scrollWidth = x;
  box->RefreshScrollArea();
  bool anyButton = false;
  // A second pass, because Extent reads the client width and the horizontal scroll bar, both of
  // which RefreshScrollArea may just have changed.
  for (DataField* field = box->FirstField(); field; field = field->next) {
    if (!field->headButton || !box->Has(ListBoxBits::header)) continue;
    anyButton = true;
    int extent = Extent(box, field);
    // A last column squeezed by the window's edge can come out with no width, and its button is
    // then hidden instead of placed.
    if (extent < 1)
      field->headButton->SetVisible(false);
    else
      PlaceChild(field->headButton, field->x, 0, extent, box->rowHeight);
  }
  if (box->endBevel) {
    // The end bevel covers the header from the last column to the window's edge. When the last
    // field fills that space itself, or there are no buttons, it is hidden.
    if (!box->Has(ListBoxBits::fillLastField) && anyButton)
      PlaceChild(box->endBevel, box->scrollWidth, 0, box->clientSize.w - box->scrollWidth + 2,
                 box->rowHeight);
    else
      box->endBevel->SetVisible(false);
  }
  // Closes and reopens the editor at the cell's new place. The last argument marks this as a move,
  // so the owner hears of no new editing and the editor is not refreshed.
  if (box->Has(ListBoxBits::alwaysEdit) && box->EditorShown()) box->EndCellEditing(true, false, true);
}

gfx::drivers::Font* FontOf(gfx::FontResource* resource) {
  return resource ? resource->font : nullptr;
}

gfx::Display* DisplayOf(const Window* window) {
  return window->rootWindow ? window->rootWindow->display : nullptr;
}

int TextWidth(const ListBox* box, gfx::FontResource* font, const char* text) {
  gfx::Display* display = DisplayOf(box);
  if (!display || !text) return 0;
  int width = 0, height = 0;
  display->FontExtent(FontOf(font), text, int(strlen(text)), &width, &height);
  return width;
}

// The widest row content, for a list box asked to size itself.
int ContentWidth(ListBox* box) {
  char scratch[com::dataStringSize];
  int widest = 0;
  bool resizable = box->Has(ListBoxBits::resizable);
  bool alwaysEdit = box->Has(ListBoxBits::alwaysEdit);
  for (DataRow* row = box->FirstRow(); row; row = row->GetNextRow()) {
    int x = TextStart(box, row);
    for (DataField* field = box->FirstField(); field; field = field->next) {
      // Columns with a fixed width count as they are, the others by their text. A header row is
      // measured by its first text alone, in the bold font, because that is all DrawCells draws of
      // it.
      bool measured = row->isHeader ||
                      (field->width == 0 && (!resizable || (alwaysEdit && !field->next)));
      if (measured) {
        const char* text = row->noneRow ? "" : CellText(row, field, scratch);
        x += TextWidth(box, row->isHeader ? box->boldFont : box->usedFont, text ? text : "");
      } else {
        // The starting x already contains the indentation, which lies inside the first column's
        // width, so it must not be counted twice.
        x += field->width - (field == box->FirstField() ? TreeIndent(box, row) : 0);
      }
      x += columnPadding;
      if (row->isHeader) break;
    }
    if (x > widest) widest = x;
  }
  return widest;
}

bool FixesBothSides(const Window* window) {
  return window->anchor.left.type != anchorNone && window->anchor.right.type != anchorNone;
}

bool ListBox_OnResizing(Window* window, int* width, int* height) {
  auto* box = static_cast<ListBox*>(window);
  // An empty list has no content to measure, so five rows' worth is used both ways: 80 by 80 with
  // rows of 16.
  if (!box->FirstRow()) {
    if (!*width) *width = 5 * box->rowHeight;
    if (!*height) *height = 5 * box->rowHeight;
    return true;
  }
  // Content decides the width only if the anchors do not: neither a width of its own nor both
  // sides tied to the parent.
  if (!box->sizeAnchor.size.w && !FixesBothSides(box)) *width = ContentWidth(box);
  // Room for the rows there are, up to maxAutoRows: 4 rows of 16 make 64, and 25 rows make 160
  // with the default limit of 10. Further rows are reached by scrolling.
  if (!*height)
    *height = (box->rowCount < box->maxAutoRows ? box->rowCount : box->maxAutoRows) *
              box->rowHeight;
  return true;
}

bool ListBox_OnLoadGraphics(Window* window) {
  auto* box = static_cast<ListBox*>(window);
  int width = 0, height = 0;
  if (gfx::Display* display = DisplayOf(box))
    display->FontExtent(FontOf(box->usedFont), "W", 1, &width, &height);
  box->fontHeight = height;
  // A height set by the program stays; only the font height, which centres the text, is taken
  // anew. Otherwise a font 13 high gives the default of 16 and one 18 high gives 20. Always-edit
  // mode adds one pixel for the grid line beneath each row.
  if (!box->Has(ListBoxBits::heightSet)) {
    box->rowHeight = height + 2 > defaultRowHeight ? height + 2 : defaultRowHeight;
    if (box->Has(ListBoxBits::alwaysEdit)) box->rowHeight++;
    SetScrollLineStep(box, columnPadding, box->rowHeight);
  }
  return true;
}

void ListBox_OnApplyGraphics(Window* window) {
  auto* box = static_cast<ListBox*>(window);
  SetScrollLineStep(box, columnPadding, box->rowHeight);
  if (box->Has(ListBoxBits::header))
    for (DataField* field = box->FirstField(); field; field = field->next) {
      if (!field->headButton) continue;
      field->headButton->SetBevel(!TextMode() && !box->Has(ListBoxBits::clearHeader));
      if (TextMode()) field->headButton->SetBackground(gfx::Color{textModeHeader});
    }
  ResizeToClient(box);
}

void ListBox_OnVScroll(Window* window, int, int position, uint) {
  auto* box = static_cast<ListBox*>(window);
  DataRow* shown = nullptr;
  // Takes the first row that starts at or below the position, so the top row is shown whole: at
  // position 40 with rows of 16, row 2 starts at 32 and row 3 at 48, and row 3 it is. Past the
  // end, the last row remains.
  for (DataRow* row = box->FirstRow(); row; row = row->GetNextRow()) {
    shown = row;
    if (row->index * box->rowHeight >= position) break;
  }
  box->firstRowShown = shown;
  box->Redraw();
}

void ListBox_OnHScroll(Window* window, int, int, uint) { window->Update(nullptr); }

}  // namespace

void ListBox::RefreshScrollArea() {
  // rowCount holds the visible rows only, so collapsing a branch shortens the scroll area as well.
  int height = rowCount * rowHeight + HeaderHeight();
  if (rowHeight && (clientSize.h + 1) % rowHeight == 0) height -= rowHeight;
  SetScrollArea(this, scrollWidth, height, true);
}

// ---- Cell editing ----

namespace {

ListBox* OwnerOf(Window* master) { return static_cast<ListBox*>(master); }

// The editor stored a new value into the cell.
bool EditorChanged(Window* master, bool) {
  ListBox* box = OwnerOf(master);
  DataRow* row = box->currentRow;
  DataField* field = box->currentField;
  // The editor writes into the cell's own value area, handed to it in StartCellEditing, so only
  // the mark is missing. The cell is found through currentRow and currentField, which therefore
  // have to keep naming the edited cell while the editor is shown.
  if (row && field)
    if (ListBoxCell* cell = CellAt(row, field->index)) cell->isSet = true;
  box->SetModifiedDocument(true);
  box->Redraw();
  Tell(listBox_NotifyChanged, box, row);
  return true;
}

bool EditorModified(Window* master) {
  // The text in the editor has been touched but not stored, so the cell's mark stays as it is.
  ListBox* box = OwnerOf(master);
  box->SetModifiedDocument(true);
  Tell(listBox_NotifyModified, box, box->currentRow);
  return true;
}

// Enter and Escape go on to the list box, which closes the editor.
bool EditorKeyDown(Window* window, uint key, com::unichar ch) {
  bool goOn = DataBox_OnKeyDown(window, key, ch);
  uint folded = FoldKey(key);
  return folded == KeyValue(KeyCode::enter) || folded == KeyValue(KeyCode::escape) || goOn;
}

DataBox* NewCellEditor(ListBox* box) {
  // Without the data box class there is no editor, and StartCellEditing gives up quietly.
  if (!class_DataBox) return nullptr;
  auto* editor = static_cast<DataBox*>(com::oInstance_New(class_DataBox));
  if (!editor) return nullptr;
  // One editor serves all cells in turn. The list box holds this reference until it is destructed.
  com::oInstance_IncRef(editor);
  editor->SetParent(box);
  editor->SetVisible(false);
  DataBoxBodies notifications;
  notifications.NotifyChanged = EditorChanged;
  notifications.NotifyModified = EditorModified;
  // Both sets of handlers go into this one editor only; other data boxes are not affected.
  com::FillInstance(editor, notifications);
  WindowBodies keys;
  keys.OnKeyDown = EditorKeyDown;
  com::FillInstance(editor, keys);
  return editor;
}

int ColumnLeft(const ListBox* box, const DataField* wanted) {
  // Counted in the coordinates of the scrolled content, without subtracting the scroll position,
  // just as StartCellEditing computes the row's top.
  int x = FieldsStart(box);
  for (DataField* field = box->FirstField(); field && field != wanted; field = field->next)
    x += Extent(box, field);
  return x;
}

}  // namespace

// Clear destroys the editor's window but keeps the object, so having an editor is not enough: it
// must be created as well.
bool ListBox::EditorShown() const { return editData && editData->created && editData->IsVisible(); }

void ListBox::StartCellEditing(DataField* field, bool reposition) {
  // The field is being edited already. Starting again would throw away the caret and tell the
  // owner twice.
  if (EditorShown() && currentField == field) return;
  if (!currentRow) return;
  // Asks for the editor to be kept closed: in always-edit mode EndCellEditing would otherwise call
  // back into this method.
  EndCellEditing(true, true, false);
  if (!field || !field->editable) return;
  ListBoxCell* cell = CellAt(currentRow, field->index);
  if (!cell) return;
  bool alwaysEditing = Has(ListBoxBits::alwaysEdit);
  // One pixel less in always-edit mode, so the grid line under the row stays visible.
  int h = alwaysEditing ? rowHeight - 1 : rowHeight;
  int y = currentRow->index * rowHeight + HeaderHeight();
  int x = ColumnLeft(this, field);
  int w = Extent(this, field);
  // Set before the notifications and before the editor can report a change, as both find the cell
  // through it.
  currentField = field;
  if (!editData) editData = NewCellEditor(this);
  DataBox* editor = editData;
  if (!editor) return;
  editor->type = field->dataType;
  editor->fieldData = field->userData;
  // The editor gets the cell's memory itself, not a copy. It must therefore be closed before the
  // cell is freed or retyped, and type and data have to be set before it is created or refreshed.
  editor->data = cell->Value();
  editor->SetBorderStyle(alwaysEditing ? 0 : WindowBits::deep);
  if (!reposition) Tell(listBox_NotifyEditing, this, currentRow);
  if (!editor->created && !editor->Create()) return;
  // Known only once the editor's window exists. The border is laid around the row, so the text
  // area covers it exactly: a border of 2 around a row at 32, 16 high, makes an editor at 30 with
  // height 20.
  int frame = alwaysEditing ? 0 : editor->clientStart.y;
  Move(editor, x, y - frame, w, h + 2 * frame);
  if (!reposition) editor->Refresh();
  editor->SetVisible(true);
  // Showing activates; an always-open editor waits until the user turns to
  // the cell, so that the list keeps the arrows and the typing.
  if (alwaysEditing) Deactivate(editor);
  if (!reposition) Tell(listBox_NotifyEdited, this, currentRow);
}

void ListBox::EndCellEditing(bool save, bool keepClosed, bool reposition) {
  if (!EditorShown()) return;
  // Saved while the editor is still shown and the current row and field are unchanged. Without
  // saving, what was typed is dropped. The owner is told in both cases.
  if (save) editData->Save();
  editData->SetVisible(false);
  Tell(listBox_NotifyEditDone, this, currentRow);
  // In always-edit mode closing is only a pause unless the caller says otherwise, and the editor
  // comes back on the current row, which the owner may have changed meanwhile.
  if (Has(ListBoxBits::alwaysEdit) && !keepClosed) StartCellEditing(currentField, reposition);
}

void DataRow::Edit(DataField* field) {
  if (!listBox) return;
  ListBox* box = listBox;
  // A missing or read-only field is replaced by the first editable one in display order. When
  // there is none, the row does not become current either.
  if (!field || !field->editable) {
    field = nullptr;
    for (DataField* each = box->FirstField(); each && !field; each = each->next)
      if (each->editable) field = each;
  }
  if (!field) return;
  // Makes the row current without a notification, since the caller has asked for editing and not
  // for a selection.
  if (box->currentRow != this) box->SetCurrentRowAndScroll(this, false);
  box->StartCellEditing(field, false);
}

// ---- Drawing ----

namespace {

gfx::ColorAlpha Opaque(uint rgb) { return gfx::ColorAlpha::FromColor(255, gfx::Color{rgb}); }

void Unclip(gfx::Surface* surface) { surface->Clip(nullptr); }

void ClipTo(gfx::Surface* surface, int left, int top, int right, int bottom) {
  sys::Box box{left, top, right, bottom};
  surface->Clip(&box);
}

// Grid lines under the rows, with alwaysEdit and fullRowSelect.
void DrawGrid(ListBox* box, gfx::Surface* surface) {
  int x0 = -box->scroll.x - 1;
  // The collapse column gets a grey strip of its own down the whole height, and the lines start to
  // the right of it.
  if (box->Has(ListBoxBits::collapse) && !box->Has(ListBoxBits::treeBranch) && box->FirstRow()) {
    surface->SetBackground(Opaque(grey));
    surface->Area(-box->scroll.x, 0, -box->scroll.x + 14, box->clientSize.h);
    x0 = -box->scroll.x + 14;
  }
  surface->SetForeground(Opaque(grey));
  int bottom = box->HeaderHeight();
  for (DataRow* row = box->firstRowShown; row; row = row->GetNextRow()) {
    // Stops before a line that would fall outside the window. The last value of `bottom` is also
    // how far down the vertical lines go.
    if (bottom + box->rowHeight - 1 >= box->clientSize.h) break;
    bottom += box->rowHeight;
    surface->HLine(x0 + 1, box->clientSize.w - 1, bottom - 1);
  }
  int x = x0;
  for (DataField* field = box->FirstField(); field; field = field->next) {
    // Lines stand between columns, so the first one has none on its left. GridEdge uses the same
    // positions to find the line under the pointer.
    if (field->prev) surface->VLine(0, bottom - 1, x);
    x += Extent(box, field);
  }
}

// The visible rows from a row's first sub-row through its last direct one.
int BranchLength(DataRow* row) {
  int count = 0;
  for (DataRow* sub = row->FirstSubRow(); sub; sub = sub->next)
    count += sub->next ? VisibleExtent(sub) : 1;
  return count;
}

void DrawBranches(ListBox* box, gfx::Surface* surface) {
  surface->LineStipple(dottedStipple);
  surface->SetForeground(Opaque(darkGrey));
  int x0 = -box->scroll.x;
  int top = -box->scroll.y + box->HeaderHeight();
  // Begins at the very first row and not the first one shown, because a line that starts above the
  // view can run down into it.
  for (DataRow* row = box->FirstRow(); row && top < box->clientSize.h;
       row = row->GetNextRow(), top += box->rowHeight) {
    int indent = TreeIndent(box, row);
    surface->HLine(x0 + indent - 9, x0 + indent, top + 8);
    if (!row->collapsed && row->FirstSubRow())
      surface->VLine(top + 8, top + 8 + BranchLength(row) * box->rowHeight, x0 + indent + 11);
  }
  if (box->Has(ListBoxBits::rootCollapse) && box->FirstRow()) {
    int first = -box->scroll.y + box->HeaderHeight() + 8;
    // Top-level rows are always visible, so both numbers are valid, and their difference is the
    // number of lines between the first and the last root.
    int count = box->LastRow()->index - box->FirstRow()->index;
    surface->VLine(first, first + count * box->rowHeight, 11 - box->scroll.x);
  }
  // The dotted pattern would otherwise carry over into the rows drawn next.
  surface->LineStipple(0);
}

void DrawCollapseBox(ListBox* box, gfx::Surface* surface, DataRow* row, int x0, int top) {
  int b = TreeIndent(box, row) - (box->Has(ListBoxBits::treeBranch) ? 16 : 0);
  surface->SetForeground(Opaque(0));
  surface->Rectangle(x0 + b + 3, top + 4, x0 + b + 11, top + 12);
  surface->SetBackground(row->isHeader ? Opaque(grey) : box->background);
  // Fills the inside of the box, so branch lines running behind it do not show through.
  surface->Area(x0 + b + 4, top + 5, x0 + b + 10, top + 11);
  // The bar makes a minus; a collapsed row gets the upright as well and shows a plus.
  surface->HLine(x0 + b + 5, x0 + b + 9, top + 8);
  if (row->collapsed) surface->VLine(top + 6, top + 10, x0 + b + 7);
}

bool ShowsCollapseBox(const ListBox* box, const DataRow* row) {
  // Only a row with sub-rows has a box. With tree branches, a top-level row also needs
  // rootCollapse, as there is no indentation to draw the box in otherwise.
  return row->FirstSubRow() && (row->parent || !box->Has(ListBoxBits::treeBranch) ||
                                box->Has(ListBoxBits::rootCollapse));
}

uint DisplayFlags(const ListBox* box, const DataRow* row) {
  uint flags = 0;
  if (row->IsSelected()) flags |= DataDisplayFlags::selected;
  // With no current row, the first one shown takes the mark, so the list still has a place to
  // show.
  if (row == box->currentRow || (!box->currentRow && row == box->firstRowShown))
    flags |= DataDisplayFlags::current;
  if (box->Has(ListBoxBits::fullRowSelect)) flags |= DataDisplayFlags::fullRow;
  if (box->active) flags |= DataDisplayFlags::active;
  if (row->isHeader) flags |= DataDisplayFlags::header;
  return flags;
}

struct RowColors {
  gfx::ColorAlpha back;
  gfx::ColorAlpha text;
  bool highlighted;
};

RowColors ColorsOf(ListBox* box, gfx::Surface* surface, DataRow* row, int x0, int top) {
  RowColors colors{box->background, Opaque(box->foreground.value), false};
  // Header rows get their grey band and return at once, so a selection does not show on them.
  if (row->isHeader) {
    surface->SetBackground(Opaque(grey));
    surface->Area(x0, top, box->clientSize.w, top + box->rowHeight - 1);
    colors.text = Opaque(darkGrey);
    return colors;
  }
  if (!row->IsSelected()) return colors;
  bool alwaysEdit = box->Has(ListBoxBits::alwaysEdit);
  bool alwaysHL = box->Has(ListBoxBits::alwaysHL);
  // The selection colour is used while the list box is active, and with alwaysHL also when it is
  // not. In always-edit mode an inactive list shows grey instead, with the text colour unchanged.
  // In the remaining cases a selected row looks like the others.
  if (box->active || (alwaysHL && !alwaysEdit)) {
    colors = {Opaque(box->selectionColor.value), Opaque(white), true};
  } else if (alwaysEdit && (alwaysHL || box->Has(ListBoxBits::fullRowSelect))) {
    colors.back = Opaque(grey);
    colors.highlighted = true;
  }
  if (colors.highlighted && box->Has(ListBoxBits::fullRowSelect)) {
    surface->SetBackground(colors.back);
    // With full-row selection the band is painted once for the whole line, before the cells. In
    // always-edit mode it ends one pixel earlier and leaves the grid line.
    surface->Area(x0, top, box->clientSize.w, top + box->rowHeight - (alwaysEdit ? 2 : 1));
  }
  return colors;
}

void DrawNoneRow(ListBox* box, gfx::Surface* surface, int x, int textY, int top, uint flags) {
  ClipTo(surface, x - 3, top, x - 4 + box->clientSize.w, top + box->rowHeight - 1);
  surface->TextFont(FontOf(box->usedFont));
  static const char none[] = "(none)";
  // The row has no cell, so its text is drawn through the String type's own display operation,
  // which keeps it looking like the other rows.
  if (class_String)
    DataType{class_String}.OnDisplay(const_cast<char*>(none), surface, x, textY,
                                     box->clientSize.w - 4, nullptr, gfx::left,
                                     flags | DataDisplayFlags::firstField);
}

void DrawCells(ListBox* box, gfx::Surface* surface, DataRow* row, int x, int textY, int top,
               uint flags, RowColors colors) {
  int indent = TreeIndent(box, row);
  bool inactiveEdit = !box->active && row->IsSelected() && box->Has(ListBoxBits::alwaysEdit);
  for (DataField* field = box->FirstField(); field; field = field->next) {
    bool first = field == box->FirstField();
    int w = Extent(box, field) - (first ? indent : 0);
    uint cellFlags = first ? flags | DataDisplayFlags::firstField : flags;
    RowColors cell = colors;
    // Without full-row selection the highlight belongs to the first column alone.
    if (!first && !(flags & DataDisplayFlags::fullRow))
      cell = {box->background, Opaque(box->foreground.value), false};
    if (inactiveEdit && field->editable) {
      surface->SetBackground(colors.back);
      surface->Area(x - 3, top, x - 1 + w, top + box->rowHeight - 2);
      colors.back = Opaque(grey);
    }
    // Each cell is confined to its own column, so long text does not run into the next one. With x
    // at 3 and a width of 108 the area is 0 to 107.
    ClipTo(surface, x - 3, top, x - 4 + w, top + box->rowHeight - 1);
    ListBoxCell* stored = CellAt(row, field->index);
    // An unset cell is left blank; a type's display operation is not asked to draw a value that
    // was not given.
    if (stored && stored->isSet && field->dataType) {
      surface->TextFont(FontOf(row->isHeader ? box->boldFont : box->usedFont));
      surface->SetForeground(cell.text);
      surface->SetBackground(cell.back);
      DataType{field->dataType}.OnDisplay(ValueOf(stored, field->dataType), surface, x, textY,
                                          w - 4, field->userData, field->alignment, cellFlags);
    }
    x += w;
    // A header row shows its first field only, whose text is taken as the caption of the group.
    if (row->isHeader) break;
  }
}

void DrawFocus(ListBox* box, gfx::Surface* surface, DataRow* row, int top) {
  Unclip(surface);
  surface->LineStipple(dottedStipple);
  surface->SetForeground(row->IsSelected() ? gfx::ColorAlpha{focusLight}
                                           : Opaque(box->foreground.value));
  surface->Rectangle(0, top, box->clientSize.w - 1, top + box->rowHeight - 1);
  surface->LineStipple(0);
}

void DrawRow(ListBox* box, gfx::Surface* surface, DataRow* row, int top) {
  Unclip(surface);
  int x0 = -box->scroll.x;
  // TextStart includes the icon and the collapse column. Both are taken off and added back below,
  // once the collapse box and the icon have been drawn at the earlier positions.
  int x = TextStart(box, row) - (HasIcon(row) ? iconColumn : 0) - FieldsStart(box);
  if (box->Has(ListBoxBits::collapse)) {
    if (ShowsCollapseBox(box, row)) DrawCollapseBox(box, surface, row, x0, top);
    if (!box->Has(ListBoxBits::treeBranch)) {
      x += collapseColumn;
      // Moves the start of the highlight too, so that it does not cover the collapse column.
      x0 += collapseColumn;
    }
  }
  uint flags = DisplayFlags(box, row);
  RowColors colors = ColorsOf(box, surface, row, x0, top);
  if (HasIcon(row)) {
    gfx::Bitmap* picture = row->icon->bitmap;
    // Centred in the icon column: a picture 16 wide is drawn 2 pixels in.
    surface->Blit(picture, x + (iconColumn - picture->width) / 2, top + 2, 0, 0, picture->width,
                  picture->height);
    x += iconColumn;
  }
  // Centres the text by the measured font height: rows of 20 with a font of 14 put it at top - 1 +
  // 3.
  int textY = top - 1 + (box->rowHeight - box->fontHeight) / 2;
  if (row->noneRow)
    DrawNoneRow(box, surface, x, textY, top, flags);
  else
    DrawCells(box, surface, row, x, textY, top, flags, colors);
  if (box->Has(ListBoxBits::fullRowSelect) && !box->Has(ListBoxBits::alwaysEdit) &&
      row == box->currentRow && box->active)
    DrawFocus(box, surface, row, top);
}

void DrawRowDropMarker(ListBox* box, gfx::Surface* surface) {
  if (!box->dragRow || box->dropIndex == -1) return;
  int place = box->dropIndex;
  // In single selection a row dragged downwards lands behind its target, so the line goes beneath
  // that one: row 2 dragged to row 5 with rows of 16 puts it at 6 * 16 = 96 below the header. In
  // multiple selection DragOver has already allowed for this.
  if (!box->Has(ListBoxBits::multiSelect) && box->currentRow &&
      box->currentRow->index < box->dropIndex)
    place++;
  surface->DrawingChar(0xDF);
  surface->SetForeground(Opaque(dropBlue));
  int y = box->HeaderHeight() + place * box->rowHeight - box->scroll.y;
  surface->HLine(0, box->clientSize.w - 1, y);
  surface->HLine(0, box->clientSize.w - 1, y + 1);
}

void ListBox_OnRedraw(Window* window, gfx::Surface* surface) {
  auto* box = static_cast<ListBox*>(window);
  // Grid first, branches next, rows over both and the drop marker last, once the clipping to cells
  // is lifted. Another order would let the rows hide the marker or the lines cut through the text.
  if (box->Has(ListBoxBits::alwaysEdit) && box->Has(ListBoxBits::fullRowSelect))
    DrawGrid(box, surface);
  surface->SetForeground(Opaque(0));
  surface->TextOpacity(false);
  if (box->Has(ListBoxBits::treeBranch)) DrawBranches(box, surface);
  int top = box->HeaderHeight();
  for (DataRow* row = box->firstRowShown; row && top < box->clientSize.h;
       row = row->GetNextRow(), top += box->rowHeight)
    DrawRow(box, surface, row, top);
  Unclip(surface);
  DrawRowDropMarker(box, surface);
}

// The sort arrow and the field drop marker, above the header buttons.
void DrawSortArrow(ListBox* box, gfx::Surface* surface) {
  DataField* field = box->sortField;
  if (!field || !box->Has(ListBoxBits::header) || box->Has(ListBoxBits::clearHeader)) return;
  if (TextMode()) return;
  int w = Extent(box, field);
  int textWidth = field->header ? TextWidth(box, box->usedFont, field->header) : 0;
  // With no room for the arrow beside the title it is left out: a column of 60 needs a title
  // narrower than 52.
  if (w - 8 <= textWidth) return;
  int sx = box->scroll.x;
  ClipTo(surface, field->x - sx + 2, 0, w + field->x - sx + 7, box->rowHeight);
  int a;
  // The arrow stands on the free side of the title, left of a right-aligned one and right of any
  // other, and is held inside the column by the limits below.
  if (field->alignment == gfx::right) {
    a = field->x + w - textWidth - 12;
    if (a < field->x + 2) a = field->x + 2;
  } else {
    a = field->x + (field->alignment == gfx::center ? (w - textWidth + 8) / 2 : 0) + 12 +
        textWidth;
    if (a > field->x + w - 4) a = field->x + w - 4;
  }
  a -= sx;
  // Descending mirrors the ascending arrow top to bottom about y = 7.
  auto y = [&](int at) { return field->sortOrder == 1 ? at : 14 - at; };
  surface->SetForeground(Opaque(arrowShade));
  surface->DrawLine(a + 3, y(4), a, y(9));
  surface->PutPixel(a + 1, y(9));
  surface->PutPixel(a + 1, y(7));
  surface->PutPixel(a + 2, y(5));
  surface->SetForeground(Opaque(white));
  surface->DrawLine(a + 4, y(4), a + 7, y(9));
  surface->PutPixel(a + 6, y(9));
  surface->PutPixel(a + 6, y(7));
  surface->PutPixel(a + 5, y(5));
  surface->DrawLine(a, y(10), a + 7, y(10));
  Unclip(surface);
}

void ListBox_OnDrawOverChildren(Window* window, gfx::Surface* surface) {
  auto* box = static_cast<ListBox*>(window);
  if (box->pressedField && box->dropField) {
    int x = box->dropField->x;
    // The mark stands on the edge where the column would land: the target's right edge when moving
    // right, its left edge when moving left, in agreement with HeaderReleased.
    if (box->pressedField->x < box->dropField->x) x += box->dropField->width + columnPadding;
    surface->SetForeground(Opaque(dropBlue));
    surface->VLine(0, box->rowHeight - 1, x - box->scroll.x - 2);
    surface->VLine(0, box->rowHeight - 1, x - box->scroll.x);
  }
  DrawSortArrow(box, surface);
}

}  // namespace

// ---- Mouse ----

namespace {

bool Shift(uint mods) { return mods & Modifiers::shift; }
bool Ctrl(uint mods) { return mods & Modifiers::ctrl; }

// The row whose band holds client y, walking from the top row shown.
DataRow* RowAtY(const ListBox* box, int y) {
  int band = y - box->HeaderHeight();
  // Points in the header belong to no row. With a header of 16 and rows of 16, y = 50 is 34 below
  // the header, so the row two below the first one shown.
  if (band < 0 || !box->rowHeight) return nullptr;
  return RowBelow(box->firstRowShown, band / box->rowHeight);
}

int BandTop(const ListBox* box, const DataRow* row) {
  int shown = box->firstRowShown ? box->firstRowShown->index : 0;
  // The reverse of RowAtY. A row scrolled off the top gets a value above the header's bottom edge
  // or a negative one.
  return box->HeaderHeight() + (row->index - shown) * box->rowHeight;
}

// The collapse box's zone of a row, from the left edge.
bool InCollapseZone(const ListBox* box, const DataRow* row, int x, int y) {
  if (!box->Has(ListBoxBits::collapse) || !row) return false;
  int depth = 0;
  if (box->Has(ListBoxBits::treeBranch)) {
    depth = 4;
    // Builds up the left edge at which DrawCollapseBox draws: with root boxes and one ordinary
    // parent that is 4 + 20 = 24, which equals the row's indentation of 40 less 16. Without root
    // boxes the top level adds no step, so counting starts one ancestor higher.
    const DataRow* from = box->Has(ListBoxBits::rootCollapse) ? row->parent
                                                              : row->parent ? row->parent->parent
                                                                            : nullptr;
    for (; from; from = from->parent)
      if (!from->isHeader) depth += iconColumn;
  }
  int left = -box->scroll.x;
  int top = BandTop(box, row);
  return x >= left && x <= left + 18 + depth && y >= top && y < top + 2 * box->rowHeight &&
         ShowsCollapseBox(box, row) && x >= depth;
}

void EndRowDrag(ListBox* box) {
  box->dragRow = box->reclickRow = nullptr;
  box->dragMoved = false;
  box->dropIndex = -1;
  box->Redraw();
}

// The press in multiple-selection mode, on a row or below the last one.
void PressSelection(ListBox* box, DataRow* row, uint mods, bool right) {
  // A press below the rows clears the selection and leaves the anchor at the last row, from where
  // a following Shift press draws its range.
  if (!row) {
    ClearSelection(box);
    box->anchorRow = box->LastVisibleRow();
    return;
  }
  if (right) {
    // A right press on a row that is already selected keeps the whole selection, so a menu can
    // apply to all of it.
    if (!row->IsSelected()) {
      ClearSelection(box);
      row->selectedFlag = selected;
    }
    box->anchorRow = row;
    return;
  }
  DataRow* anchor = box->anchorRow;
  if (!Shift(mods)) {
    if (!Ctrl(mods)) {
      ClearSelection(box);
      // A temporary mark and not a settled one: while the button is held, each move reverts the
      // temporary marks and works the range out again.
      row->selectedFlag = tempSelected;
    } else {
      // Leaves the anchor's own mark alone, since it came from the press before. The pressed row
      // is then turned round and becomes the new anchor.
      Revert(box, anchor);
      Toggle(row);
    }
    box->anchorRow = row;
  } else if (!Ctrl(mods)) {
    ClearSelection(box);
    // Shift alone replaces the selection by the range from the anchor, which stays where it is for
    // the next Shift press. Without an anchor the range is the row alone.
    ForEachRowBetween(anchor ? anchor : row, row, [](DataRow* r) { r->selectedFlag = selected; });
  } else {
    Revert(box, anchor);
    ForEachRowBetween(row, anchor ? anchor : row, [&](DataRow* r) {
      // The anchor already has the state the range is meant to spread, so it is not toggled again.
      if (r != anchor) Toggle(r);
    });
  }
}

void Track(ListBox* box, int x, int y) {
  // Without dragging, the mouse is not captured and moves with the button held do not change the
  // selection.
  if (!box->Has(ListBoxBits::noDragging)) {
    box->mouseTracking = true;
    box->Capture();
  }
  box->mouseInside = x >= 0 && y >= 0 && x < box->clientSize.w && y < box->clientSize.h;
  box->Redraw();
}

// Declared ahead because HandleRowClick ends a refused press by running the release.
bool ListBox_OnLeftButtonUp(Window* window, int x, int y, uint mods);

bool ResizesGrid(const ListBox* box) {
  return box->Has(ListBoxBits::alwaysEdit) && box->Has(ListBoxBits::resizable);
}

// The drawn grid line within a pixel of x: the field before it is resized.
DataField* GridEdge(const ListBox* box, int x) {
  bool collapseColumn = box->Has(ListBoxBits::collapse) && !box->Has(ListBoxBits::treeBranch);
  int line = collapseColumn ? -box->scroll.x + 14 : -box->scroll.x - 1;
  for (DataField* field = box->FirstField(); field; field = field->next) {
    // The line to a field's left is the edge of the field before it. With an unscrolled list and a
    // first column taking 100, the line is at 99 and is caught from 98 to 100. The first column
    // has no such line.
    if (field->prev && x >= line - 1 && x <= line + 1) return field->prev;
    line += Extent(box, field);
  }
  return nullptr;
}

void StartGridResize(ListBox* box, int x) {
  DataField* field = GridEdge(box, x);
  if (!field) return;
  box->resizeField = field;
  box->resizeStartX = x;
  box->resizeStartWidth = field->width;
  box->Capture();
  box->SetMouseRangeToClient();
}

void ReclickWithoutDragging(ListBox* box, DataRow* row, uint mods) {
  // Where dragging is off, a repeated click is told at the press. Otherwise it waits for the
  // release, which shows whether it became a drag.
  if (box->Has(ListBoxBits::noDragging) && row) Tell(listBox_NotifyReclick, box, row, mods);
}

bool EditorOpenAlways(const ListBox* box) {
  return box->Has(ListBoxBits::alwaysEdit) && box->EditorShown();
}

// A press that selected `row` (null below the rows): in always-edit mode
// the editor opens on the field under the pointer, ready for typing.
void EditSelectedRow(ListBox* box, DataRow* row, int x, uint mods) {
  if (!box->Has(ListBoxBits::alwaysEdit) || !box->currentRow) {
    ReclickWithoutDragging(box, row, mods);
    return;
  }
  if (row) box->currentField = FieldAt(box, row, x);
  // Edit falls back to the first editable field if the pointer was not on one, so currentField is
  // read again below.
  box->currentRow->Edit(box->currentField);
  if (!box->EditorShown() || !row) return;
  if (box->currentField)
    Activate(box->editData);
  else
    ReclickWithoutDragging(box, row, mods);
}

// A left press on the current row again, or on a selection kept for a drag.
// With the editor open in always-edit mode, a press on its own field hands
// the keys back to the list, and a press on another field moves the
// editor there. The click that activates the list turns to the editor only
// when it lands on the editor's field.
void PressAgain(ListBox* box, DataRow* row, int x, uint mods, int selectedBefore) {
  DataField* pressed = FieldAt(box, row, x);
  if (mods & Modifiers::isActivate) {
    if (box->EditorShown() && pressed == box->currentField) Activate(box->editData);
  } else {
    // Prepares a drag that begins only when DragOver sees another row. Until then the press can
    // still turn out to be a click.
    if (box->Has(ListBoxBits::moveRows)) {
      box->dropIndex = -1;
      box->dragMoved = false;
      box->dragRow = box->currentRow;
    }
    if (!EditorOpenAlways(box)) {
      // Remembers the row, so a release on it opens the editor or tells the owner of a repeated
      // click. With several rows selected or Ctrl held, the click has another meaning.
      if (!Ctrl(mods) && selectedBefore < 2) box->reclickRow = box->currentRow;
    } else if (pressed == box->currentField) {
      Deactivate(box->editData);
    } else {
      box->currentRow->Edit(pressed);
      if (box->EditorShown()) Activate(box->editData);
    }
  }
  ReclickWithoutDragging(box, row, mods);
}

bool HandleRowClick(ListBox* box, int x, int y, uint mods, bool right) {
  if (!right && ResizesGrid(box)) StartGridResize(box, x);
  bool multiple = box->Has(ListBoxBits::multiSelect);
  // In free selection the rows follow the pointer, and the choice is told on release, so the press
  // only starts the tracking.
  if (box->Has(ListBoxBits::freeSelect)) {
    Track(box, x, y);
    return true;
  }
  int selectedBefore = 0;
  if (multiple && !right && !Shift(mods)) {
    // Settles the marks of the last gesture before a new one begins. A Shift press continues the
    // old gesture, so its marks stay temporary and can still be reverted.
    Commit(box);
    selectedBefore = box->GetNumSelections();
  }
  DataRow* row = RowAtY(box, y);
  if (InCollapseZone(box, row, x, y)) {
    // The click is used up by folding the row and does not change the selection.
    row->SetCollapsed(!row->collapsed);
    return false;
  }
  bool activating = mods & Modifiers::isActivate;
  // In multiple selection with movable rows, pressing a selected row may be the start of dragging
  // all of them, so the selection is left whole. DropRow reduces it to the one row if nothing was
  // dragged.
  bool kept = multiple && row && box->Has(ListBoxBits::moveRows) && !Shift(mods) &&
              row->IsSelected() && !right && !activating;
  if (multiple && !kept) PressSelection(box, row, mods, right);
  DataRow* old = box->currentRow;
  // Saving the editor tells the owner, who may delete the row clicked: the
  // reference taken here shows whether anyone else still holds it.
  if (row) com::oInstance_IncRef(row);
  if (row != box->currentRow) box->EndCellEditing(true, true, false);
  // Only the reference taken above is left, so the list has let go of the row. It is released for
  // good and the press goes on as if it had hit no row.
  if (row && row->_refCount == 1) {
    com::oInstance_DecRef(row);
    row = nullptr;
  } else if (!multiple) {
    if (box->currentRow) box->currentRow->selectedFlag = unselected;
    if (row) row->selectedFlag = selected;
  }
  if (row != box->currentRow) {
    box->currentRow = row;
    // Scrolling waits until the current row is final, and is skipped when it did not change.
    box->BringCurrentRowIntoView(false);
  }
  bool result = true;
  // A changed selection, a press below the rows and a Shift press are told to the owner. What
  // remains is a press on the same row again, handled by PressAgain.
  if ((!kept && (multiple || box->currentRow != old)) || !row || Shift(mods)) {
    result = Tell(listBox_NotifySelect, box, box->currentRow, mods);
    // The owner refused: the reference is returned and the gesture closed as by a release, with
    // tracking already off so that no drag starts.
    if (!result) {
      if (row) com::oInstance_DecRef(row);
      box->mouseTracking = false;
      ListBox_OnLeftButtonUp(box, x, y, mods);
      return false;
    }
    EditSelectedRow(box, row, x, mods);
  } else if (!right) {
    PressAgain(box, row, x, mods, selectedBefore);
  }
  if (row) com::oInstance_DecRef(row);
  Track(box, x, y);
  return result;
}

bool ListBox_OnLeftButtonDown(Window* window, int x, int y, uint mods) {
  return HandleRowClick(static_cast<ListBox*>(window), x, y, mods, false);
}

bool ListBox_OnRightButtonDown(Window* window, int x, int y, uint mods) {
  return HandleRowClick(static_cast<ListBox*>(window), x, y, mods, true);
}

// Starts or stops the timer that scrolls while the pointer is held outside.
void AutoScroll(ListBox* box, int x, int y) {
  bool outside = false;
  if (box->mouseTracking) {
    // With both scroll bars showing, the vertical one decides. Without a scroll bar there is
    // nowhere to scroll to, and the timer is stopped.
    if (box->sbv && box->sbv->IsVisible())
      outside = y < 0 || y >= box->clientSize.h;
    else if (box->sbh && box->sbh->IsVisible())
      outside = x < 0 || x >= box->clientSize.w;
  }
  if (outside)
    box->scrollTimer->Start();
  else
    box->scrollTimer->Stop();
}

void DragOver(ListBox* box, DataRow* row) {
  // Over a selected row there is nothing to drop on, and -1 hides the marker.
  int drop = -1;
  if (!row->IsSelected()) {
    drop = row->index;
    if (box->Has(ListBoxBits::multiSelect))
      for (DataRow* before = row->GetPrevRow(); before; before = before->GetPrevRow())
        if (before->IsSelected()) {
          // With a selected row above the target, the rows will land behind it, as
          // MoveSelectedBeside does, so the marker goes one line lower: target 5 with row 2
          // selected gives 6.
          drop++;
          break;
        }
  }
  if (drop == box->dropIndex) return;
  box->dropIndex = drop;
  // From now on the gesture is a drag, and its release must not be taken for a click on the row.
  box->reclickRow = nullptr;
  box->Redraw();
  box->dragMoved = true;
}

bool ListBox_OnMouseMove(Window* window, int x, int y, uint mods) {
  auto* box = static_cast<ListBox*>(window);
  // The owner's handler for the selection can cause further mouse moves, which would change the
  // selection under the notification still running.
  if (box->notifying) return true;
  if (ResizesGrid(box)) {
    if (DataField* field = box->resizeField; field && !(mods & Modifiers::isSideEffect)) {
      // Worked out from the width and position at the press, so the edge stays under the pointer.
      // Moves marked as side effects are not the user's and leave the width alone.
      field->SetWidth(x + box->resizeStartWidth - box->resizeStartX);
      ColumnWidthChanged(box, field);
    }
    ShowEdgeCursor(box, GridEdge(box, x));
  }
  if (box->EditorShown() || box->Has(ListBoxBits::alwaysEdit)) return true;
  // The auto-scroll timer has no pointer position of its own. The last real one is used, under
  // which other rows lie after the scrolling.
  if (x == tickPosition && y == tickPosition) {
    x = box->lastMouseX;
    y = box->lastMouseY;
  }
  // Tracking began with the pointer outside, and nothing follows it until it has entered the list.
  if (box->mouseTracking && !box->mouseInside) return true;
  box->lastMouseX = x;
  box->lastMouseY = y;
  AutoScroll(box, x, y);
  // With the pointer above or below the window the nearest row in view is taken, which extends a
  // selection while the list scrolls.
  int clampedY = y < 0 ? 0 : y >= box->clientSize.h ? box->clientSize.h - 1 : y;
  DataRow* row = RowAtY(box, clampedY);
  if (!row || row == box->currentRow) return true;
  if (box->dragRow && box->Has(ListBoxBits::moveRows)) {
    DragOver(box, row);
    return true;
  }
  if (!box->Has(ListBoxBits::freeSelect) && !box->mouseTracking) return true;
  bool inside = x >= 0 && y >= 0 && x < box->clientSize.w && y < box->clientSize.h;
  if (!inside && !box->mouseInside) return true;
  if (!box->Has(ListBoxBits::multiSelect)) {
    if (box->currentRow) box->currentRow->selectedFlag = unselected;
    row->selectedFlag = selected;
    box->currentRow = row;
  } else {
    box->currentRow = row;
    // The range is worked out afresh at each move: the temporary marks are taken back and the rows
    // from the anchor to the pointer turned round. Rows the pointer has left again thus return to
    // what they were.
    Revert(box);
    ForEachRowBetween(box->anchorRow ? box->anchorRow : row, row, [](DataRow* r) {
      r->selectedFlag = r->selectedFlag == selected ? tempUnselected : tempSelected;
    });
  }
  box->Redraw();
  if (box->Has(ListBoxBits::freeSelect)) return Tell(listBox_NotifyHighlight, box, row, mods);
  box->notifying = true;
  Tell(listBox_NotifySelect, box, row, mods);
  box->notifying = false;
  return true;
}

bool ListBox_OnMouseOver(Window* window, int, int, uint) {
  auto* box = static_cast<ListBox*>(window);
  if (box->mouseTracking) box->mouseInside = true;
  return true;
}

// Moves the selected rows next to `target`, in display order.
void MoveSelectedBeside(ListBox* box, DataRow* target) {
  DataRow* firstSelected = nullptr;
  for (DataRow* row = box->FirstRow(); row && !firstSelected; row = row->GetNextRow())
    if (row->IsSelected()) firstSelected = row;
  if (!firstSelected) return;
  // Dragging down puts the rows behind the target, dragging up before it. With A to E, A and C
  // selected and dropped on D, the result is B, D, A, C, E.
  if (firstSelected->index < target->index) {
    DataRow* after = target;
    for (DataRow* row = box->FirstRow(); row && row != target;) {
      // Read before the move, which would lead the walk to the row's new neighbours.
      DataRow* next = NextAfterSubtree(row);
      if (row->IsSelected() && !row->parent) {
        row->Move(after);
        // The next selected row goes behind the one just moved, so the rows keep their order among
        // themselves.
        after = row;
      }
      row = next;
    }
  } else {
    DataRow* after = target->prev;
    // Starts below the target, as the first selected row is not above it. With D and E dropped on
    // B, D goes behind A and E behind D, giving A, D, E, B, C.
    for (DataRow* row = NextAfterSubtree(target); row;) {
      DataRow* next = NextAfterSubtree(row);
      if (row->IsSelected() && !row->parent) {
        row->Move(after);
        after = row;
      }
      row = next;
    }
  }
}

void DropRow(ListBox* box, DataRow* target, uint mods) {
  // The press kept the selection in case of a drag, and no drag came. What a click would have done
  // to the marks is made up for here.
  if (target == box->dragRow && !box->dragMoved) {
    if (!Ctrl(mods))
      ClearSelection(box);
    else
      Revert(box, box->anchorRow);
    if (Ctrl(mods))
      Toggle(target);
    else
      target->selectedFlag = tempSelected;
    box->anchorRow = target;
  } else if (!box->Has(ListBoxBits::multiSelect)) {
    DataRow* dragged = box->dragRow;
    // Dragged up, the row takes the target's place; dragged down, it goes behind the target. Row 5
    // dropped on row 2 is told to go behind row 1, and ends up as row 2. The owner can refuse.
    DataRow* after = target->index < dragged->index ? target->prev : target;
    if (Tell(listBox_NotifyMove, box, after, mods)) dragged->Move(after);
  } else if (target->selectedFlag == unselected) {
    MoveSelectedBeside(box, target);
  }
}

bool ListBox_OnLeftButtonUp(Window* window, int x, int y, uint mods) {
  auto* box = static_cast<ListBox*>(window);
  if (box->Has(ListBoxBits::alwaysEdit) && box->resizeField) {
    FreeMouseRange();
    box->ReleaseCapture();
    box->resizeField = nullptr;
  }
  if (box->dragRow || box->reclickRow) {
    DataRow* target = RowAtY(box, y);
    // Released below the rows, the drag means the end of the list.
    if (!target && y >= box->HeaderHeight()) target = box->LastRow();
    // Pressed and released on the same row without a drag: the second click on a row opens its
    // editor, or is reported when the field cannot be edited.
    if (target && target == box->reclickRow && y >= 0) {
      DataField* field = FieldAt(box, target, x);
      if (field && field->editable) {
        box->EndCellEditing(true, true, false);
        box->StartCellEditing(field, false);
      } else if (!box->Has(ListBoxBits::noDragging)) {
        Tell(listBox_NotifyReclick, box, box->currentRow, mods);
      }
    } else if (box->Has(ListBoxBits::moveRows) && target && box->dragRow) {
      DropRow(box, target, mods);
    }
    EndRowDrag(box);
  }
  // No scrolling without a held button, wherever the release took place.
  box->scrollTimer->Stop();
  if (!box->mouseTracking) {
    if (!box->Has(ListBoxBits::freeSelect)) return true;
  } else {
    box->mouseTracking = box->mouseInside = false;
  }
  bool inside = x >= 0 && y >= 0 && x < box->clientSize.w && y < box->clientSize.h;
  box->ReleaseCapture();
  // In free selection this is the moment of choice: the row last followed is told, provided the
  // release was inside the window.
  if (!box->Has(ListBoxBits::freeSelect) || !inside || !box->currentRow) return true;
  bool result = Tell(listBox_NotifySelect, box, box->currentRow, mods);
  if (box->Has(ListBoxBits::alwaysEdit) && box->currentRow)
    box->currentRow->Edit(box->currentField);
  return result;
}

bool ListBox_OnLeftDoubleClick(Window* window, int x, int y, uint mods) {
  auto* box = static_cast<ListBox*>(window);
  // The second press has started a gesture of its own, which has to end before the double click
  // changes anything.
  ListBox_OnLeftButtonUp(box, x, y, mods);
  // With the editor always open, a double click goes into it. Presses at the far left are left out
  // when there are collapse boxes there.
  if (EditorOpenAlways(box) && !(box->Has(ListBoxBits::collapse) && x < 16)) {
    Activate(box->editData);
    Tell(listBox_NotifyDoubleClick, box, x, y, mods);
    return false;
  }
  DataRow* row = RowAtY(box, y);
  // On the collapse box the owner is not asked, so fast clicks on it keep folding and unfolding
  // the row.
  if (!InCollapseZone(box, row, x, y) && !Tell(listBox_NotifyDoubleClick, box, x, y, mods))
    return false;
  if (box->Has(ListBoxBits::collapse) && row && row->FirstSubRow()) {
    row->SetCollapsed(!row->collapsed);
    return false;
  }
  return true;
}

bool ListBox_OnRightButtonUp(Window* window, int x, int y, uint mods) {
  auto* box = static_cast<ListBox*>(window);
  ListBox_OnLeftButtonUp(box, x, y, mods);
  return Tell(listBox_NotifyRightClick, box, x, y, mods);
}

// ---- Keys ----

bool IsTyped(com::unichar ch, uint key) {
  // A character counts as typed only without Alt and Ctrl, so shortcuts do not start a search or
  // an edit.
  return ch && ch != noCharacter && !(key & (keyAlt | keyCtrl));
}

DataField* FirstEditableField(const ListBox* box) {
  for (DataField* field = box->FirstField(); field; field = field->next)
    if (field->editable) return field;
  return nullptr;
}

DataField* ChooseEditableField(ListBox* box) {
  // Also stores its choice. With no editable field it clears currentField, and CollapseKey reads
  // that as permission to use the arrows for folding.
  if (!box->currentField || !box->currentField->editable)
    box->currentField = FirstEditableField(box);
  return box->currentField;
}

void EndGestures(ListBox* box) {
  if (DataField* field = box->resizeField) {
    box->resizeField = nullptr;
    // Escape during a resize puts back the width the column had at the press.
    field->SetWidth(box->resizeStartWidth);
    ColumnWidthChanged(box, field);
    FreeMouseRange();
    box->ReleaseCapture();
  }
  box->dragRow = nullptr;
  if (box->mouseTracking) {
    box->mouseTracking = false;
    box->ReleaseCapture();
  }
  box->fieldMoved = false;
  box->pressedField = nullptr;
  box->Redraw();
}

bool ListBox_OnKeyDown(Window* window, uint key, com::unichar ch) {
  auto* box = static_cast<ListBox*>(window);
  bool editing = box->EditorShown();
  bool editorActive = editing && box->editData->active;
  uint folded = FoldKey(key);
  // Closes the editor with saving. In always-edit mode it reopens on the same cell.
  if (folded == KeyValue(KeyCode::enter) && editorActive) {
    box->EndCellEditing(true, false, false);
    return false;
  }
  if (key == KeyValue(KeyCode::escape) &&
      (box->resizeField || box->pressedField || box->dragRow || box->mouseTracking || editing)) {
    // The editor is open but the user is not in it, so there is nothing to cancel and the key goes
    // on to whoever else wants it.
    if (editing && !editorActive && box->Has(ListBoxBits::alwaysEdit)) return true;
    box->EndCellEditing(false, false, false);
    EndGestures(box);
    return false;
  }
  DataField* editable = ChooseEditableField(box);
  if (key == KeyValue(KeyCode::f2) && editable) {
    box->StartCellEditing(editable, false);
    if (box->EditorShown() && box->Has(ListBoxBits::alwaysEdit)) {
      Activate(box->editData);
      return false;
    }
  }
  // The owner hears of the key before the list uses it for searching, and can keep it by answering
  // false.
  if (!Tell(listBox_NotifyKeyDown, box, box->currentRow, key, ch)) return false;
  // Letters search the list only where no field can be edited; otherwise ListBox_OnKeyHit sends
  // them to the editor.
  if (!editable && IsTyped(ch, key) && box->TypeAheadFind(ch, false)) return false;
  if (editable && box->Has(ListBoxBits::alwaysEdit) && box->EditorShown())
    return window_OnKeyDown(box->editData, key, ch);
  return true;
}

// The multiple-selection marks after a keyboard move.
void KeySelection(ListBox* box, uint key) {
  bool shift = key & keyShift;
  bool ctrl = key & keyCtrl;
  // Ctrl with a plain move leaves the selection as it is and moves only the current row and the
  // anchor. Settling the marks first keeps the Revert below from undoing them.
  if (ctrl && !shift) Commit(box);
  if (!ctrl)
    ClearSelection(box);
  else
    Revert(box);
  if (!shift) {
    if (!ctrl) box->currentRow->selectedFlag = selected;
    box->anchorRow = box->currentRow;
  } else {
    // Shift marks everything from the anchor to the new row. With Ctrl held as well, the range is
    // turned round on top of the settled selection, as with the mouse.
    ForEachRowBetween(box->anchorRow ? box->anchorRow : box->currentRow, box->currentRow,
                      [&](DataRow* row) {
                        if (ctrl)
                          Toggle(row);
                        else
                          row->selectedFlag = selected;
                      });
  }
}

DataRow* NavigationTarget(ListBox* box, KeyCode code) {
  DataRow* current = box->currentRow;
  // With no current row, any navigation key starts at the first row. The result is null only for
  // an empty list.
  if (!current || code == KeyCode::home) return box->FirstRow();
  bool single = !box->Has(ListBoxBits::multiSelect);
  // When the current row has lost its mark, the first arrow key only marks it again and does not
  // move on.
  if ((code == KeyCode::up || code == KeyCode::down) && single && !current->IsSelected())
    return current;
  int view = box->clientSize.h - box->HeaderHeight() + 1;
  // A page is the number of whole rows that fit: 180 / 16 = 11. Moving stops at the first or last
  // row when fewer remain.
  int page = box->rowHeight ? view / box->rowHeight : 1;
  DataRow* target = current;
  switch (code) {
    case KeyCode::up:
      return current->GetPrevRow() ? current->GetPrevRow() : current;
    case KeyCode::down:
      return current->GetNextRow() ? current->GetNextRow() : current;
    case KeyCode::pageUp:
      for (int i = 0; i < page && target->GetPrevRow(); i++) target = target->GetPrevRow();
      return target;
    case KeyCode::pageDown:
      for (int i = 0; i < page && target->GetNextRow(); i++) target = target->GetNextRow();
      return target;
    default:
      return box->LastVisibleRow();
  }
}

bool Navigate(ListBox* box, uint key) {
  box->EndCellEditing(false, true, false);
  DataRow* target = NavigationTarget(box, static_cast<KeyCode>(KeyCodeOf(key)));
  if (!target) return false;
  bool single = !box->Has(ListBoxBits::multiSelect);
  if (single && box->currentRow) box->currentRow->selectedFlag = unselected;
  box->currentRow = target;
  box->BringCurrentRowIntoView(false);
  if (single)
    target->selectedFlag = selected;
  else
    KeySelection(box, key);
  TellSelection(box, target, 0);
  if (box->Has(ListBoxBits::alwaysEdit)) target->Edit(box->currentField);
  box->Redraw();
  return false;
}

bool IsNavigation(KeyCode code) {
  switch (code) {
    case KeyCode::home:
    case KeyCode::up:
    case KeyCode::pageUp:
    case KeyCode::end:
    case KeyCode::down:
    case KeyCode::pageDown:
      return true;
    default:
      return false;
  }
}

bool CollapseKey(ListBox* box, KeyCode code) {
  DataRow* row = box->currentRow;
  // The arrows fold only when no field is being worked on; with an editable field they belong to
  // the cells.
  if (!box->Has(ListBoxBits::collapse) || !row || box->currentField) return false;
  if (code == KeyCode::left) {
    // Left closes an open branch first. On a row that is closed or has no sub-rows it goes up to
    // the parent.
    if (!row->FirstSubRow() || row->collapsed) {
      if (row->parent) box->SetCurrentRowAndScroll(row->parent, true);
    } else {
      row->SetCollapsed(true);
    }
    return true;
  }
  if (!row->FirstSubRow()) return false;
  // Right is the counterpart: it opens a closed row, and on an open one steps to the first
  // sub-row.
  if (row->collapsed)
    row->SetCollapsed(false);
  else
    box->SetCurrentRowAndScroll(row->FirstSubRow(), true);
  return true;
}

// In always-edit mode the arrows move the editor to the editable field
// before or after the current one; false when there is none.
bool EditNeighbourField(ListBox* box, bool forward) {
  if (!box->Has(ListBoxBits::alwaysEdit) || !box->currentField) return false;
  DataField* field = box->currentField;
  do
    field = forward ? field->next : field->prev;
  while (field && !field->editable);
  if (!field) return false;
  box->currentField = field;
  box->EndCellEditing(true, true, false);
  box->StartCellEditing(field, false);
  return true;
}

// A letter typed on the list goes into the cell where the editor, built
// for an inactive box, put its caret: at the start of the text. Activation
// would have the edit box select its whole text for the letter to replace.
void ActivateForTyping(ListBox* box) {
  Activate(box->editData);
  Window* typed = box->editData->editor;
  // The data box may hold another kind of editor, for which selection and caret have no meaning.
  if (!typed || !class_EditBox || !com::oInstance_IsDerived(typed, class_EditBox)) return;
  auto* edit = static_cast<EditBox*>(typed);
  edit->Deselect();
  edit->Home();
}

bool ListBox_OnKeyHit(Window* window, uint key, com::unichar ch) {
  auto* box = static_cast<ListBox*>(window);
  if (ch > 31 && IsTyped(ch, key) && ChooseEditableField(box)) {
    // The active editor takes the letter by itself; using it here as well would enter it twice.
    if (box->EditorShown() && box->editData->active) return false;
    box->StartCellEditing(box->currentField, false);
    if (box->EditorShown()) {
      ActivateForTyping(box);
      // The editor was not open when the key was struck, so the letter is handed on to it and
      // becomes the first one typed.
      window_OnKeyHit(box->editData, key, ch);
    }
    return false;
  }
  bool multiple = box->Has(ListBoxBits::multiSelect);
  // In single selection Ctrl has no use for moving or marking, so such keys are passed on.
  if (!multiple && (key & keyCtrl)) return true;
  if (box->EditorShown() && box->editData->active && IsTyped(ch, key)) return false;
  auto code = static_cast<KeyCode>(KeyCodeOf(key));
  if (code == KeyCode::left && EditNeighbourField(box, false)) return false;
  if ((code == KeyCode::left || code == KeyCode::right) && CollapseKey(box, code)) return false;
  if (code == KeyCode::right) EditNeighbourField(box, true);
  // Space marks the current row, and with Ctrl takes the mark off again, without disturbing other
  // rows. The key goes on to the tests below.
  if (code == KeyCode::space && multiple && box->currentRow) {
    DataRow* row = box->currentRow;
    if (row->selectedFlag == unselected)
      row->selectedFlag = selected;
    else if (key & keyCtrl)
      row->selectedFlag = unselected;
    box->Redraw();
    TellSelection(box, row, 0);
  }
  if (IsNavigation(code)) return Navigate(box, key);
  if (!Tell(listBox_NotifyKeyHit, box, box->currentRow, key, ch)) return false;
  if (IsTyped(ch, key) && box->TypeAheadFind(ch, true)) return false;
  return true;
}

}  // namespace

bool ListBox::TypeAheadFind(com::unichar ch, bool fresh) {
  if (!ch) return false;
  // A fresh search looks for this letter alone and forgets it again at the end.
  if (fresh) typedString[0] = 0;
  size_t length = strlen(typedString);
  // Room for the new letter and the terminator. Only the low byte of the character is kept, in
  // lower case, to suit the comparison without case.
  typedString = static_cast<char*>(com::oSystem_Renew(typedString, uint(length + 2)));
  typedString[length] = char(tolower(int(ch & 0xFF)));
  typedString[length + 1] = 0;
  DataRow* start = currentRow ? currentRow : FirstRow();
  // The first letter looks from the row below, so the same letter again goes on to the next match.
  // Further letters begin with the current row, which may still match the longer text.
  if (length == 0 && currentRow) start = currentRow->GetNextRow() ? currentRow->GetNextRow()
                                                                  : FirstRow();
  // Start and stop are the same row, so the search goes once round all visible rows and comes to
  // this one last or first, but does test it.
  DataRow* found = FindFirst(this, {start, start, true}, BeginsWithIgnoringCase, typedString);
  if (found) {
    if (Has(ListBoxBits::multiSelect)) {
      anchorRow = found;
      ClearSelection(this);
      found->selectedFlag = selected;
    }
    SetCurrentRowAndScroll(found, true);
  }
  // Stopped and started for each letter, so the delay counts from the last one and not from the
  // first.
  typingTimer->Stop();
  if (typingTimeout != 0 && !fresh) typingTimer->Start();
  // A letter that leads nowhere is taken off again: after "ca" an unmatched "x" leaves "ca" to go
  // on from. Without a timeout, or with a fresh search, letters are not collected at all.
  if (!found || typingTimeout == 0 || fresh) typedString[length] = 0;
  return found != nullptr;
}

namespace {

bool ListBox_OnActivate(Window* window, bool active, Window* other, bool32*, bool) {
  auto* box = static_cast<ListBox*>(window);
  // A modal window opening on top, such as a message of the owner's, is not the end of editing:
  // the editor stays as it is.
  bool towardsModal = other && other->style.Has(WindowBits::modal);
  if (!active && !towardsModal) box->EndCellEditing(true, true, false);
  if (towardsModal) return true;
  if (active && box->Has(ListBoxBits::alwaysEdit) && box->currentRow)
    box->currentRow->Edit(box->currentField);
  box->Redraw();
  return true;
}

// ---- Timers ----

bool ScrollTick(void* object) {
  auto* box = static_cast<ListBox*>(static_cast<Window*>(object));
  uint mods = 0;
  // A timer carries no key state, so the modifiers are asked for; a range being extended with
  // Shift or Ctrl keeps its meaning while the list scrolls.
  if (guiApp) {
    if (guiApp->GetKeyState(KeyValue(KeyCode::shift))) mods |= Modifiers::shift;
    if (guiApp->GetKeyState(KeyValue(KeyCode::control))) mods |= Modifiers::ctrl;
    if (guiApp->GetKeyState(KeyValue(KeyCode::alt))) mods |= Modifiers::alt;
  }
  bool vertical = box->sbv && box->sbv->IsVisible();
  int along = vertical ? box->lastMouseY : box->lastMouseX;
  ScrollBarAction(vertical ? box->sbv : box->sbh, along < 0 ? scrollUp : scrollDown, 0, 0);
  window_OnMouseMove(box, tickPosition, tickPosition, mods);
  return true;
}

bool TypingPaused(void* object) {
  auto* box = static_cast<ListBox*>(static_cast<Window*>(object));
  // A pause in typing ends the word, so the next letter begins a new search.
  box->typedString[0] = 0;
  box->typingTimer->Stop();
  return true;
}

Timer* NewTimer(ListBox* box, sys::Seconds delay, bool (*expired)(void*)) {
  auto* timer = static_cast<Timer*>(com::oInstance_New(class_Timer));
  if (!timer) return nullptr;
  com::oInstance_IncRef(timer);
  timer->SetDelay(delay);
  // Stored as a Window pointer, and both tick functions cast it back through the same type;
  // changing one side alone would break the other.
  timer->SetUserData(static_cast<Window*>(box));
  TimerBodies bodies;
  bodies.DelayExpired = expired;
  com::FillInstance(timer, bodies);
  return timer;
}

// ---- Self-watchers ----

void VisibleChanged(void* instance) {
  auto* box = static_cast<ListBox*>(static_cast<Window*>(static_cast<com::Instance*>(instance)));
  // A free-selecting list that is hidden while following the pointer must give up the mouse, as no
  // release will reach it any more.
  if (box->IsVisible() || !box->Has(ListBoxBits::freeSelect)) return;
  box->ReleaseCapture();
  box->mouseTracking = box->mouseInside = false;
}

// Header rows are written in a bold copy of the window's font, made anew
// whenever the font changes; the automatic size follows the new font.
void FontChanged(void* instance) {
  auto* box = static_cast<ListBox*>(static_cast<Window*>(static_cast<com::Instance*>(instance)));
  gfx::FontResource* bold = nullptr;
  if (gfx::FontResource* font = box->ownFont) {
    bold = static_cast<gfx::FontResource*>(com::oInstance_New(gfx::class_FontResource));
    if (bold) {
      bold->SetFaceName(font->GetFaceName());
      bold->SetSize(font->GetSize());
      bold->SetBold(true);
      AddResource(box, bold);
    }
  }
  if (box->boldFont) RemoveResource(box, box->boldFont);
  box->boldFont = bold;
  // The row height depends on the font unless it was set, and the automatic size depends on the
  // row height, so they are brought up to date in this order.
  window_OnLoadGraphics(box);
  ApplyInitialSize(box, box->sizeAnchor.size);
}

}  // namespace

// ---- Properties ----

void ListBox::SetFreeSelect(bool32 value) {
  options.Set(ListBoxBits::freeSelect, value);
  com::FirePropertyWatchers(this, property_ListBox_bit<ListBoxBits::freeSelect>);
}

void ListBox::SetCurrentRow(DataRow* value) {
  // A row of another list box is refused. Setting the property does not notify the owner, in
  // contrast to SelectRow.
  if (value && value->listBox != this) return;
  SetCurrentRowAndScroll(value, false);
  com::FirePropertyWatchers(this, property_ListBox_currentRow);
}

void ListBox::SetRowHeight(int value) {
  if (value) {
    rowHeight = value;
    options.Set(ListBoxBits::heightSet, true);
    SetScrollLineStep(this, columnPadding, value);
  } else {
    // Zero returns to the automatic height. The mark has to go first, because
    // ListBox_OnLoadGraphics leaves the height alone while it is set.
    options.Set(ListBoxBits::heightSet, false);
    window_OnLoadGraphics(this);
    window_OnApplyGraphics(this);
  }
  com::FirePropertyWatchers(this, property_ListBox_rowHeight);
}

void ListBox::SetTypingTimeout(sys::Seconds value) {
  typingTimeout = value;
  // Letters collected under the old timeout do not carry over.
  typedString[0] = 0;
  typingTimer->SetDelay(value);
  com::FirePropertyWatchers(this, property_ListBox_typingTimeout);
}

void ListBox::SetHasHeader(bool32 value) {
  // The end bevel is made once, when the header is first switched on, and kept from then on.
  // Buttons for the columns are made as the fields are added.
  if (value && !Has(ListBoxBits::header) && !endBevel) {
    endBevel = NewHeaderButton(this, nullptr);
    if (endBevel) endBevel->SetVisible(false);
  }
  options.Set(ListBoxBits::header, value);
  com::FirePropertyWatchers(this, property_ListBox_bit<ListBoxBits::header>);
}

void ListBox::SetHasClearHeader(bool32 value) {
  // Set before the header is switched on, because NewHeaderButton reads it to decide on the bevel.
  // Switching it off leaves the header on.
  options.Set(ListBoxBits::clearHeader, value);
  if (value) SetHasHeader(true);
  com::FirePropertyWatchers(this, property_ListBox_bit<ListBoxBits::clearHeader>);
}

void ListBox::SetSelectionColor(gfx::Color value) {
  selectionColor = value;
  com::FirePropertyWatchers(this, property_ListBox_selectionColor);
}

void DataField::SetAlignment(gfx::Alignment value) {
  alignment = value;
  if (headButton) headButton->SetAlignment(value);
  if (listBox) listBox->Redraw();
  com::FirePropertyWatchers(this, property_DataField_alignment);
}

void DataField::SetHeader(const char* value) {
  header = value;
  if (headButton) headButton->SetTextProperty(value);
  com::FirePropertyWatchers(this, property_DataField_header);
}

// ---- Construction ----

bool ListBox::Construct(void* instance) {
  auto* box = static_cast<ListBox*>(static_cast<Window*>(static_cast<com::Instance*>(instance)));
  // Both lists have to know where their items keep the links before the placeholder field is added
  // below.
  box->fields.offset = linkOffset;
  box->rows.offset = linkOffset;
  box->scrollTimer = NewTimer(box, 0.1, ScrollTick);
  box->typingTimer = NewTimer(box, 0.5, TypingPaused);
  box->typedString = static_cast<char*>(com::oSystem_New0(1));
  if (!box->scrollTimer || !box->typingTimer || !box->typedString) return false;
  box->style.Set(WindowBits::hasVertScroll, true);
  box->SetBorderStyle(WindowBits::deep);
  box->scrollFlags.value |= ScrollFlags::snapY;
  if (const SkinData* skin = com::ClassData<SkinData>(CurrentSkin()))
    box->selectionColor = skin->selectionColor;
  box->typingTimeout = 0.5;
  box->options.Set(ListBoxBits::fullRowSelect | ListBoxBits::fillLastField, true);
  box->rowHeight = defaultRowHeight;
  box->maxAutoRows = defaultMaxAutoRows;
  // Gives every new list one plain text column, so rows and strings can be added without declaring
  // any field. AddField takes it out when the first field of the program's own arrives.
  auto* placeholder = static_cast<DataField*>(com::oInstance_New(class_DataField));
  if (!placeholder) return false;
  placeholder->defaultField = true;
  box->AddField(placeholder);
  // Zero would be a valid place for the drop marker, so none is written as -1.
  box->dropIndex = -1;
  return true;
}

void ListBox::Destruct(void* instance) {
  auto* box = static_cast<ListBox*>(static_cast<Window*>(static_cast<com::Instance*>(instance)));
  // The editor goes before the rows, since it points into a cell's memory.
  com::oInstance_DecRef(reinterpret_cast<com::Instance*>(box->editData));
  box->editData = nullptr;
  com::oSystem_Delete(box->typedString);
  box->typedString = nullptr;
  com::oInstance_DecRef(box->endBevel);
  box->endBevel = nullptr;
  // A row someone else still holds outlives the list: its values go now,
  // while the fields that know their types exist, and it forgets the list.
  ForEachRowIn(box->rows, [](DataRow* row) {
    FreeCells(row);
    row->listBox = nullptr;
  });
  // Cleared before the rows they name are released.
  box->currentRow = box->firstRowShown = box->anchorRow = nullptr;
  while (DataRow* row = box->FirstRow()) ReleaseRow(&box->rows, row);
  // Rows before fields: with no rows left, detaching a field finds no cells to look for. The end
  // bevel is already gone and its pointer null, which the layout code run from there tests.
  box->ClearFields();
  com::oInstance_DecRef(box->scrollTimer);
  com::oInstance_DecRef(box->typingTimer);
  box->scrollTimer = box->typingTimer = nullptr;
}

}  // namespace ovrin::gui::controls

// ---- Registration ----

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

template <uint Bit>
void SetBit(ListBox* box, bool32 value) {
  // Only stores the bit and calls the watchers. Options that need more done when they change, such
  // as the header, have a setter of their own.
  box->options.Set(Bit, value);
  FirePropertyWatchers(box, property_ListBox_bit<Bit>);
}

template <uint Bit>
bool32 GetBit(const ListBox* box) {
  return box->Has(Bit);
}

template <uint Bit>
PropertyDecl BitProperty(const char* name, const char* group) {
  return {name, "bool", SetBit<Bit>, GetBit<Bit>, &property_ListBox_bit<Bit>, group};
}

template <auto Getter>
PropertyDecl Read(const char* name, const char* type) {
  // No setter and no watcher record, so the property can only be read.
  return {name, type, nullptr, MethodThunk<Getter>::Call, nullptr};
}

// Given to the rowHeight property as its test for being set, which tells a height chosen by the
// program from one computed from the font.
bool RowHeightIsSet(const ListBox* box) { return box->Has(ListBoxBits::heightSet); }

#define LIST_BOX_ACCESSOR(member) MethodThunk<&ListBox::member>::Call
#define FIELD_ACCESSOR(member) MethodThunk<&DataField::member>::Call
#define ROW_ACCESSOR(member) MethodThunk<&DataRow::member>::Call

const PropertyDecl listBoxProperties[] = {
    {"freeSelect", "bool", LIST_BOX_ACCESSOR(SetFreeSelect), GetBit<ListBoxBits::freeSelect>,
     &property_ListBox_bit<ListBoxBits::freeSelect>, category::behavior},
    {"currentRow", "ovrin::gui::controls::DataRow", LIST_BOX_ACCESSOR(SetCurrentRow),
     LIST_BOX_ACCESSOR(GetCurrentRow), &property_ListBox_currentRow, category::hidden},
    Read<&ListBox::GetCurrentField>("currentField", "ovrin::gui::controls::DataField"),
    {"rowHeight", "int", LIST_BOX_ACCESSOR(SetRowHeight), LIST_BOX_ACCESSOR(GetRowHeight),
     &property_ListBox_rowHeight, category::appearance, RowHeightIsSet},
    {"typingTimeout", "ovrin::sys::Seconds", LIST_BOX_ACCESSOR(SetTypingTimeout),
     LIST_BOX_ACCESSOR(GetTypingTimeout), &property_ListBox_typingTimeout, category::behavior},
    BitProperty<ListBoxBits::moveRows>("moveRows", category::behavior),
    BitProperty<ListBoxBits::moveFields>("moveFields", category::behavior),
    BitProperty<ListBoxBits::resizable>("resizable", category::behavior),
    BitProperty<ListBoxBits::autoScroll>("autoScroll", category::behavior),
    BitProperty<ListBoxBits::multiSelect>("multiSelect", category::behavior),
    BitProperty<ListBoxBits::alwaysEdit>("alwaysEdit", category::behavior),
    BitProperty<ListBoxBits::sortable>("sortable", category::behavior),
    BitProperty<ListBoxBits::noDragging>("noDragging", category::behavior),
    BitProperty<ListBoxBits::fillLastField>("fillLastField", category::behavior),
    BitProperty<ListBoxBits::alwaysHL>("alwaysHighLight", category::appearance),
    BitProperty<ListBoxBits::fullRowSelect>("fullRowSelect", category::appearance),
    BitProperty<ListBoxBits::collapse>("collapseControl", category::appearance),
    BitProperty<ListBoxBits::treeBranch>("treeBranches", category::appearance),
    BitProperty<ListBoxBits::rootCollapse>("rootCollapseButton", category::appearance),
    {"hasHeader", "bool", LIST_BOX_ACCESSOR(SetHasHeader), GetBit<ListBoxBits::header>,
     &property_ListBox_bit<ListBoxBits::header>, category::appearance},
    {"hasClearHeader", "bool", LIST_BOX_ACCESSOR(SetHasClearHeader),
     GetBit<ListBoxBits::clearHeader>, &property_ListBox_bit<ListBoxBits::clearHeader>,
     category::appearance},
    Read<&ListBox::GetNumSelections>("numSelections", "int"),
    Read<&ListBox::GetCurrentIndex>("currentIndex", "int"),
    Read<&ListBox::GetFirstRow>("firstRow", "ovrin::gui::controls::DataRow"),
    Read<&ListBox::GetLastRow>("lastRow", "ovrin::gui::controls::DataRow"),
    Read<&ListBox::GetRowCount>("rowCount", "int"),
    Read<&ListBox::GetFirstField>("firstField", "ovrin::gui::controls::DataField"),
    {"selectionColor", "ovrin::gfx::Color", LIST_BOX_ACCESSOR(SetSelectionColor),
     LIST_BOX_ACCESSOR(GetSelectionColor), &property_ListBox_selectionColor},
};

const PropertyDecl dataFieldProperties[] = {
    {"dataType", "ovrin::com::Class", FIELD_ACCESSOR(SetDataType), FIELD_ACCESSOR(GetDataType),
     &property_DataField_dataType},
    {"editable", "bool", FIELD_ACCESSOR(SetEditable), nullptr, &property_DataField_editable},
    {"alignment", "ovrin::gfx::Alignment", FIELD_ACCESSOR(SetAlignment), nullptr,
     &property_DataField_alignment},
    {"width", "int", FIELD_ACCESSOR(SetWidth), FIELD_ACCESSOR(GetWidth),
     &property_DataField_width},
    Read<&DataField::GetIndex>("index", "int"),
    {"position", "int", FIELD_ACCESSOR(SetPosition), FIELD_ACCESSOR(GetPosition),
     &property_DataField_position},
    Read<&DataField::GetSortOrder>("sortOrder", "int"),
    {"header", "char *", FIELD_ACCESSOR(SetHeader), nullptr, &property_DataField_header},
    {"userData", "void *", FIELD_ACCESSOR(SetUserData), FIELD_ACCESSOR(GetUserData),
     &property_DataField_userData},
    Read<&DataField::GetPrev>("prev", "ovrin::gui::controls::DataField"),
    Read<&DataField::GetNext>("next", "ovrin::gui::controls::DataField"),
};

const PropertyDecl dataRowProperties[] = {
    {"tag", "int", ROW_ACCESSOR(SetTag), ROW_ACCESSOR(GetTag), &property_DataRow_tag},
    Read<&DataRow::GetPrevious>("previous", "ovrin::gui::controls::DataRow"),
    Read<&DataRow::GetNext>("next", "ovrin::gui::controls::DataRow"),
    Read<&DataRow::GetIndex>("index", "int"),
    {"string", "char *", ROW_ACCESSOR(SetString), ROW_ACCESSOR(GetString),
     &property_DataRow_string},
    {"isHeader", "bool", ROW_ACCESSOR(SetIsHeader), ROW_ACCESSOR(GetIsHeader),
     &property_DataRow_isHeader},
    {"icon", "ovrin::gfx::BitmapResource", ROW_ACCESSOR(SetIcon), ROW_ACCESSOR(GetIcon),
     &property_DataRow_icon},
    {"collapsed", "bool", ROW_ACCESSOR(SetCollapsed), ROW_ACCESSOR(GetCollapsed),
     &property_DataRow_collapsed},
    {"selected", "bool", ROW_ACCESSOR(SetSelected), ROW_ACCESSOR(GetSelected),
     &property_DataRow_selected},
    {"parent", "ovrin::gui::controls::DataRow", ROW_ACCESSOR(SetParent), ROW_ACCESSOR(GetParent),
     &property_DataRow_parent},
    Read<&DataRow::GetFirstRow>("firstRow", "ovrin::gui::controls::DataRow"),
    Read<&DataRow::GetLastRow>("lastRow", "ovrin::gui::controls::DataRow"),
};

#define OVRIN_IMPORT_LIST_BOX_SLOT(name, declaration, ...) \
  ImportSlot(&listBox_##name, "ovrin::gui::controls::ListBox", #name),
// The list box's own methods are imported too: the slots that Tell calls through are resolved by
// name like any other import.
const ImportDecl listBoxImports[] = {
    OVRIN_LIST_BOX_METHODS(OVRIN_IMPORT_LIST_BOX_SLOT)
        ImportClass(&class_charPointer, "char *"),
    ImportProperty(&property_Window_cursor, "ovrin::gui::Window", "cursor"),
    ImportClass(&class_String, "String"),
};
#undef OVRIN_IMPORT_LIST_BOX_SLOT

void RegisterSmallTypes(Module* module) {
  DeclareEnum("ovrin::gui::controls::SelectedFlag",
              {{"unselected", unselected},
               {"selected", selected},
               {"tempSelected", tempSelected},
               {"tempUnselected", tempUnselected}},
              module);
  AddBitMembers(DeclareRecord<ListBoxBits>(bitClass, "ovrin::gui::controls::ListBoxBits", module,
                                           "bool")
                    .cls,
                {{"header", "bool", 1},
                 {"freeSelect", "bool", 1},
                 {"fullRowSelect", "bool", 1},
                 {"multiSelect", "bool", 1},
                 {"autoScroll", "bool", 1},
                 {"alwaysHL", "bool", 1},
                 {"moveRows", "bool", 1},
                 {"resizable", "bool", 1},
                 {"moveFields", "bool", 1},
                 {"clearHeader", "bool", 1},
                 {"alwaysEdit", "bool", 1},
                 {"collapse", "bool", 1},
                 {"treeBranch", "bool", 1},
                 {"rootCollapse", "bool", 1},
                 {"heightSet", "bool", 1},
                 {"sortable", "bool", 1},
                 {"noDragging", "bool", 1},
                 {"fillLastField", "bool", 1}});
  AddBitMembers(DeclareRecord<uint>(bitClass, "ovrin::gui::controls::DataDisplayFlags", module,
                                    "bool")
                    .cls,
                {{"selected", "bool", 1},
                 {"fullRow", "bool", 1},
                 {"current", "bool", 1},
                 {"active", "bool", 1},
                 {"dropBox", "bool", 1},
                 {"header", "bool", 1},
                 {"firstField", "bool", 1}});
  DeclareRecord<ListBoxCell>(structClass, "ListBox_ovc}ovrin::gui::controls::ListBoxCell", module,
                             "", privateAccess);
}

void RegisterDataField(Module* module) {
  ClassRegistration field =
      DeclareClass<DataField>(&class_DataField, "ovrin::gui::controls::DataField", "", module);
  field.Method("Move", "void Move(ovrin::gui::controls::DataField after)",
               MethodThunk<&DataField::Move>::Call);
  AddProperties(field.cls, dataFieldProperties);
}

void RegisterDataRow(Module* module) {
  ClassRegistration row =
      DeclareClass<DataRow>(&class_DataRow, "ovrin::gui::controls::DataRow", "", module);
  row.Method("AddRow", "ovrin::gui::controls::DataRow AddRow(void)", ROW_ACCESSOR(AddRow));
  row.Method("AddRowAfter",
             "ovrin::gui::controls::DataRow AddRowAfter(ovrin::gui::controls::DataRow after)",
             ROW_ACCESSOR(AddRowAfter));
  row.Method("AddString", "ovrin::gui::controls::DataRow AddString(char * string)",
             ROW_ACCESSOR(AddString));
  // Takes variable arguments, so a plain function is registered and not a thunk for a member.
  row.Method("AddStringf", "ovrin::gui::controls::DataRow AddStringf(char * format, ...)",
             DataRow_AddStringf);
  row.Method("SetData",
             "void * SetData(ovrin::gui::controls::DataField field, void * newData)",
             ROW_ACCESSOR(SetData));
  row.Method("GetData", "void * GetData(ovrin::gui::controls::DataField field)",
             ROW_ACCESSOR(GetData));
  row.Method("UnsetData", "void UnsetData(ovrin::gui::controls::DataField field)",
             ROW_ACCESSOR(UnsetData));
  row.Method("GetNextRow", "ovrin::gui::controls::DataRow GetNextRow(void)",
             ROW_ACCESSOR(GetNextRow));
  row.Method("GetPrevRow", "ovrin::gui::controls::DataRow GetPrevRow(void)",
             ROW_ACCESSOR(GetPrevRow));
  row.Method("Move", "void Move(ovrin::gui::controls::DataRow after)", ROW_ACCESSOR(Move));
  row.Method("Edit", "void Edit(ovrin::gui::controls::DataField field)", ROW_ACCESSOR(Edit));
  row.Method("FindRow", "ovrin::gui::controls::DataRow FindRow(int tag)", ROW_ACCESSOR(FindRow));
  row.Method("FindSubRow", "ovrin::gui::controls::DataRow FindSubRow(int tag)",
             ROW_ACCESSOR(FindSubRow));
  AddProperties(row.cls, dataRowProperties);
}

void RegisterListBoxMethods(const ClassRegistration& box) {
  box.Method("AddField", "void AddField(ovrin::gui::controls::DataField addedField)",
             LIST_BOX_ACCESSOR(AddField));
  box.Method("ClearFields", "void ClearFields(void)", LIST_BOX_ACCESSOR(ClearFields));
  box.Method("AddRow", "ovrin::gui::controls::DataRow AddRow(void)", LIST_BOX_ACCESSOR(AddRow));
  box.Method("AddRowAfter",
             "ovrin::gui::controls::DataRow AddRowAfter(ovrin::gui::controls::DataRow after)",
             LIST_BOX_ACCESSOR(AddRowAfter));
  box.Method("AddRowNone", "ovrin::gui::controls::DataRow AddRowNone(void)",
             LIST_BOX_ACCESSOR(AddRowNone));
  box.Method("AddString", "ovrin::gui::controls::DataRow AddString(char * string)",
             LIST_BOX_ACCESSOR(AddString));
  box.Method("AddStringf", "ovrin::gui::controls::DataRow AddStringf(char * format, ...)",
             ListBox_AddStringf);
  box.Method("DeleteRow", "void DeleteRow(ovrin::gui::controls::DataRow row)",
             LIST_BOX_ACCESSOR(DeleteRow));
  box.Method("Clear", "void Clear(void)", LIST_BOX_ACCESSOR(Clear));
  box.Method("GetData", "void * GetData(ovrin::gui::controls::DataField field)",
             LIST_BOX_ACCESSOR(GetData));
  box.Method("SetData", "void * SetData(ovrin::gui::controls::DataField field, void * data)",
             LIST_BOX_ACCESSOR(SetData));
  box.Method("GetTag", "int GetTag(void)", LIST_BOX_ACCESSOR(GetTag));
  box.Method("GetMultiSelection", "void GetMultiSelection(ovrin::sys::List list)",
             LIST_BOX_ACCESSOR(GetMultiSelection));
  box.Method("SelectRow", "void SelectRow(ovrin::gui::controls::DataRow row)",
             LIST_BOX_ACCESSOR(SelectRow));
  box.Method("FindRow", "ovrin::gui::controls::DataRow FindRow(int tag)",
             LIST_BOX_ACCESSOR(FindRow));
  box.Method("FindSubRow", "ovrin::gui::controls::DataRow FindSubRow(int tag)",
             LIST_BOX_ACCESSOR(FindSubRow));
  box.Method("FindString", "ovrin::gui::controls::DataRow FindString(char * searchedString)",
             LIST_BOX_ACCESSOR(FindString));
  box.Method("FindSubString", "ovrin::gui::controls::DataRow FindSubString(char * subString)",
             LIST_BOX_ACCESSOR(FindSubString));
  box.Method("FindSubStringi", "ovrin::gui::controls::DataRow FindSubStringi(char * subString)",
             LIST_BOX_ACCESSOR(FindSubStringi));
  box.Method("FindSubStringAfter",
             "ovrin::gui::controls::DataRow FindSubStringAfter(ovrin::gui::controls::DataRow "
             "after, char * subString)",
             LIST_BOX_ACCESSOR(FindSubStringAfter));
  box.Method("Sort", "void Sort(ovrin::gui::controls::DataField field, int order)",
             LIST_BOX_ACCESSOR(Sort));
  box.Method("StopEditing", "void StopEditing(bool save)", LIST_BOX_ACCESSOR(StopEditing));
  box.Method("TypeAheadFind", "bool TypeAheadFind(ovrin::com::unichar ch, bool fresh)",
             LIST_BOX_ACCESSOR(TypeAheadFind));
}

void RegisterListBox(Module* module) {
  ClassRegistration box = DeclareClass<ListBox, Window>(
      &class_ListBox, "ovrin::gui::controls::ListBox", "ovrin::gui::CommonControl", module);
  // Everything below fills in the class, so without one there is nothing to do.
  if (!box.cls) return;
  // The notifications become part of the class with their default bodies, before the window
  // handlers are filled in.
  box.DeclareSlots(ListBoxBodies{});
  WindowBodies bodies;
  bodies.OnResizing = ListBox_OnResizing;
  bodies.OnResize = ListBox_OnResize;
  bodies.OnLoadGraphics = ListBox_OnLoadGraphics;
  bodies.OnApplyGraphics = ListBox_OnApplyGraphics;
  bodies.OnRedraw = ListBox_OnRedraw;
  bodies.OnActivate = ListBox_OnActivate;
  bodies.OnKeyDown = ListBox_OnKeyDown;
  bodies.OnKeyHit = ListBox_OnKeyHit;
  bodies.OnMouseOver = ListBox_OnMouseOver;
  bodies.OnMouseMove = ListBox_OnMouseMove;
  bodies.OnLeftButtonDown = ListBox_OnLeftButtonDown;
  bodies.OnLeftButtonUp = ListBox_OnLeftButtonUp;
  bodies.OnLeftDoubleClick = ListBox_OnLeftDoubleClick;
  bodies.OnRightButtonDown = ListBox_OnRightButtonDown;
  bodies.OnRightButtonUp = ListBox_OnRightButtonUp;
  bodies.OnHScroll = ListBox_OnHScroll;
  bodies.OnVScroll = ListBox_OnVScroll;
  bodies.OnDrawOverChildren = ListBox_OnDrawOverChildren;
  box.Fill(bodies);
  RegisterListBoxMethods(box);
  AddProperties(box.cls, listBoxProperties);
  oClass_SetProperty(box.cls, "icon", ToClassValue("<:ovrin>controls/listbox.png"));
  // These two react to properties inherited from the window, whose setters know nothing of list
  // boxes.
  oProperty_SelfWatch(box.cls, "visible", VisibleChanged);
  oProperty_SelfWatch(box.cls, "font", FontChanged);
}

}  // namespace

// Fields and rows come before the list box, whose constructor makes a field. The imports come
// last, because some of them name the list box class that has just been declared.
void RegisterModule_ListBox(Module* module) {
  RegisterSmallTypes(module);
  RegisterDataField(module);
  RegisterDataRow(module);
  RegisterListBox(module);
  DeclareImports(module, listBoxImports);
}

void UnregisterModule_ListBox(Module* module) {
  ForgetImports(module, listBoxImports);
  ForgetProperties(module, listBoxProperties);
  ForgetProperties(module, dataFieldProperties);
  ForgetProperties(module, dataRowProperties);
  // The class pointers are shared by all users of this code in the program, so they are cleared
  // only when the module leaving is the program's own.
  if (BelongsToProgram(module)) class_ListBox = class_DataField = class_DataRow = nullptr;
}
