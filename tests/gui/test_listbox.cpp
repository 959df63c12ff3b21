// The list box in the whole loaded runtime: its columns and the cells every
// row keeps in step with them, the row tree and its numbering in display
// order, searching and sorting, the rows' values through their types, the
// automatic size and the painted bands on a software display, and the
// selection through pointer and key events routed from the root window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "com/dataTypes.h"
#include "com/memory.h"
#include "gfx/FontResource.h"
#include "gui/GuiApplication.h"
#include "gui/Key.h"
#include "gui/PlatformEntry.h"
#include "gui/Timer.h"
#include "gui/Window.h"
#include "gui/controls/DataBox.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/ListBox.h"
#include "sys/List.h"
#include "sys/unicode.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

// The tests give white as the background of the windows they place, so the paint checks can count
// a pixel that differs from it as drawn. grey is the band expected behind a header row.
constexpr uint white = 0xFFFFFF;
constexpr uint grey = 0xD4D0C8;

// The notification bodies are plain functions with no fixture to write to, so they share this log.
// SetUp empties it, and a test empties it again right before the step it checks, so that the
// comparison covers the order and number of notifications from that step alone.
std::vector<std::string> heard;

// A null row and a row without text both read as "-", so a notification that carries no row, such
// as the one from Clear, is logged as "select -".
std::string RowName(DataRow* row) {
  const char* text = row ? row->GetString() : nullptr;
  return text ? text : "-";
}

bool HeardSelect(Window*, ListBox*, DataRow* row, uint) {
  heard.push_back("select " + RowName(row));
  return true;
}
bool HeardHighlight(Window*, ListBox*, DataRow* row, uint) {
  heard.push_back("highlight " + RowName(row));
  return true;
}
bool HeardReclick(Window*, ListBox*, DataRow* row, uint) {
  heard.push_back("reclick " + RowName(row));
  return true;
}
bool HeardCollapse(Window*, ListBox*, DataRow* row, bool collapsed) {
  heard.push_back(std::string(collapsed ? "collapse " : "expand ") + RowName(row));
  return true;
}
// This is the answer HeardMove gives back. With false the dragged row stays where it was, with
// true it moves. SetUp puts it back to true so that one test's choice does not reach the next.
bool moveAnswer = true;
// The row passed in is the one the dragged row would land after, not the dragged row itself:
// dragging a onto c logs "move after c".
bool HeardMove(Window*, ListBox*, DataRow* row, uint) {
  heard.push_back("move after " + RowName(row));
  return moveAnswer;
}

bool HeardEditing(Window*, ListBox*, DataRow* row) {
  heard.push_back("editing " + RowName(row));
  return true;
}
bool HeardEdited(Window*, ListBox*, DataRow* row) {
  heard.push_back("edited " + RowName(row));
  return true;
}
bool HeardEditDone(Window*, ListBox*, DataRow* row) {
  heard.push_back("edit done " + RowName(row));
  return true;
}

// The header is appended to a std::string, so the field must have a header set before it is moved
// by dragging.
bool HeardMovedField(Window*, ListBox*, DataField* field, uint) {
  heard.push_back(std::string("moved field ") + field->header);
  return true;
}
bool HeardDoubleClick(Window*, ListBox*, int, int, uint) {
  heard.push_back("double click");
  return true;
}

// Each test starts with a created root window and a list box that is placed but not yet created.
// Most of the setup, such as options, fields, border and size, can therefore be done first, and a
// test that needs painting, header buttons or routed input then calls box->Create() itself.
class ListBoxTest : public test::SkinDisplayFixture {
 protected:
  // AddStrings, Shown, SetOption, Mouse and Key all work on whatever box points at. A test that
  // makes a second list box must assign it here before it uses them.
  ListBox* box = nullptr;

  void SetUp() override {
    SkinDisplayFixture::SetUp();
    heard.clear();
    moveAnswer = true;
    ASSERT_NE(class_ListBox, nullptr);
    root = Place(class_Window, nullptr, 0, 0, 200, 200, white);
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
    box = NewListBox();
  }

  // A list box over the root's left part, its notifications recorded.
  ListBox* NewListBox() {
    // The height of 101 leaves room for the rows the tests click: with rows 16 high, the middle of
    // row 4 is at y 72.
    auto* listBox = static_cast<ListBox*>(Place(class_ListBox, root, 10, 10, 120, 101, white));
    // The bodies are filled into this one object, not into the class, so a list box has to be made
    // through this method for its notifications to reach the log.
    ListBoxBodies bodies;
    bodies.NotifySelect = HeardSelect;
    bodies.NotifyHighlight = HeardHighlight;
    bodies.NotifyReclick = HeardReclick;
    bodies.NotifyCollapse = HeardCollapse;
    bodies.NotifyMove = HeardMove;
    bodies.NotifyEditing = HeardEditing;
    bodies.NotifyEdited = HeardEdited;
    bodies.NotifyEditDone = HeardEditDone;
    bodies.NotifyMovedField = HeardMovedField;
    bodies.NotifyDoubleClick = HeardDoubleClick;
    FillInstance(listBox, bodies);
    return listBox;
  }

  // The data type is looked up by its name in the loaded runtime. The field belongs to no list box
  // yet, so a test can set its header, width and editable flag before AddField.
  DataField* NewField(const char* typeName) {
    auto* field = static_cast<DataField*>(oInstance_New(class_DataField));
    field->SetDataType(oSystem_FindClass(test::LoadedRuntime::runtime, typeName));
    return field;
  }

  // Rows are added in the order of the texts, at the top level or under parent when one is given.
  // The returned pointers let a test name a row after sorting, moving or collapsing has changed
  // its place.
  std::vector<DataRow*> AddStrings(std::initializer_list<const char*> texts, DataRow* parent = nullptr) {
    std::vector<DataRow*> added;
    for (const char* text : texts) added.push_back(parent ? parent->AddString(text) : box->AddString(text));
    return added;
  }

  // The texts of the visible rows in display order, each with its index.
  std::string Shown() {
    // GetNextRow goes down into the sub-rows of an open row and past those of a collapsed one,
    // while the next pointer used elsewhere stays among siblings. With b open over b1, the result
    // reads "b:1 b1:2".
    std::string shown;
    for (DataRow* row = box->FirstRow(); row; row = row->GetNextRow())
      shown += (shown.empty() ? "" : " ") + RowName(row) + ":" + std::to_string(row->GetIndex());
    return shown;
  }

  int CellCount(DataRow* row) { return row->cells.count; }

  // The assertion returns from this helper only: a name the class does not have is reported as a
  // failure, but the calling test goes on without the option.
  void SetOption(const char* name, bool on) {
    Property* property = oClass_FindProperty(class_ListBox, name, test::LoadedRuntime::runtime);
    ASSERT_NE(property, nullptr) << name;
    SetProperty<bool32>(property, box, on);
  }

  // One pointer event at a point of the list box's client area, routed from the root.
  // With `activate`, a press on a window outside the active chain activates it first.
  void Mouse(int slot, int x, int y, uint mods = 0, bool activate = false) {
    // The point is given relative to the client area and turned into root coordinates by adding
    // the box's absolute position and the start of its client area. A negative y or one past the
    // client height is allowed and stands for a pointer outside the list.
    int ax = box->absPosition.x + box->clientStart.x + x;
    int ay = box->absPosition.y + box->clientStart.y + y;
    // The slot is a virtual method's index, taken from its vid, and tells MouseMessage which event
    // to deliver. mods goes by pointer, but to this call's own copy, so a change made to it during
    // routing does not reach the caller.
    MouseMessage(root, uint(slot), ax, ay, &mods, false, activate);
  }
  void Click(int y, uint mods = 0) {
    Mouse(window_OnLeftButtonDown.vid, 5, y, mods);
    Mouse(window_OnLeftButtonUp.vid, 5, y, mods);
  }
  // The tests pass 128 as the character with keys that type none, such as the arrows, and the
  // letter itself with a letter key.
  void Key(uint key, com::unichar ch = 128) {
    DispatchKey(box, window_OnKeyHit.vid, key, ch);
  }
  // This is the middle of a row's band, counted from the top of the client area: with rows 16
  // high, index 2 gives 2 * 16 + 8 = 40. The index counts bands on screen, so it equals the row's
  // own index only while the list is not scrolled.
  int RowY(int index) { return index * box->rowHeight + box->rowHeight / 2; }
};

// ---- Fields and their cells ----

TEST_F(ListBoxTest, ANewListBoxTakesStringsInItsPlaceholderColumnUntilAFieldReplacesIt) {
  // No field has been added, so AddString has to make a placeholder column for the text by itself.
  // The defaultField flag marks it as one that a real field may replace.
  DataRow* row = box->AddString("first");
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->GetString(), "first");
  ASSERT_NE(box->FirstField(), nullptr);
  EXPECT_TRUE(box->FirstField()->defaultField);

  box->Clear();
  DataField* name = NewField("char *");
  // The count of 1 below shows that the placeholder was replaced and not kept beside the new
  // field. The index counts from 0 and the position from 1, so the only field has index 0 and
  // position 1.
  box->AddField(name);
  EXPECT_EQ(box->FirstField(), name);
  EXPECT_EQ(box->fields.count, 1);
  EXPECT_EQ(name->GetIndex(), 0);
  EXPECT_EQ(name->GetPosition(), 1);
  // Comparing with a std::string makes this a comparison of texts. Two char pointers in EXPECT_EQ
  // would be compared by address.
  EXPECT_EQ(box->AddString("second")->GetString(), std::string("second"));
}

// Rows made before a field arrives or leaves keep one cell per field, each
// read and freed as its own field's type.
TEST_F(ListBoxTest, RowsKeepTheirCellsInStepWhenFieldsComeAndGoAndChangeType) {
  AddStrings({"one", "two"});
  DataField* number = NewField("int");
  box->AddField(number);  // replaces the placeholder: the strings' cells go with it
  DataRow* row = box->FirstRow();
  EXPECT_EQ(CellCount(row), 1);
  EXPECT_EQ(row->GetData(number), nullptr) << "a fresh cell, not a string read as an int";
  // A word-sized type without a registered size travels by value.
  ASSERT_NE(row->SetData(number, reinterpret_cast<void*>(7)), nullptr);

  // The int field is a real one, so this second field joins it and the existing row grows from one
  // cell to two.
  DataField* label = NewField("char *");
  box->AddField(label);
  EXPECT_EQ(CellCount(row), 2);
  row->SetData(label, "seven");
  // GetData gives the address of the value in the cell, not the value, so an int is read through
  // an int* and a string through a char**. It is null for a cell that was not set. Reading number
  // after label was written shows that the cells do not overlap.
  EXPECT_EQ(*static_cast<int*>(row->GetData(number)), 7);
  EXPECT_STREQ(*static_cast<char**>(row->GetData(label)), "seven");

  label->SetDataType(oSystem_FindClass(test::LoadedRuntime::runtime, "int"));
  EXPECT_EQ(row->GetData(label), nullptr) << "values of the old type are freed, not reread";

  // Removing the fields keeps the rows but takes their cells. The row pointer therefore stays
  // usable, and the null passed to AddField below makes the list box supply a field of its own,
  // which gives the old row a cell again.
  box->ClearFields();
  EXPECT_EQ(CellCount(row), 0);
  EXPECT_EQ(box->numFields, 0);
  EXPECT_EQ(box->AddRow(), nullptr) << "no row without a field";
  box->AddField(nullptr);
  EXPECT_EQ(CellCount(row), 1);
  EXPECT_EQ(box->FirstField()->GetIndex(), 0);
}

TEST_F(ListBoxTest, MovingAFieldChangesItsPlaceButNotTheCellItReads) {
  DataField* a = NewField("char *");
  DataField* b = NewField("char *");
  DataField* c = NewField("char *");
  for (DataField* field : {a, b, c}) box->AddField(field);
  DataRow* row = box->AddRow();
  row->SetData(a, "A");
  // The order starts as a, b, c. Moving c to position 1 gives c, a, b, so a is at 2; moving a to 3
  // then gives c, b, a, so b is at 2. The index of a stays 0 through both moves because it names
  // the cell and not the place on screen.
  c->SetPosition(1);
  EXPECT_EQ(box->FirstField(), c);
  EXPECT_EQ(a->GetPosition(), 2);
  a->SetPosition(3);
  EXPECT_EQ(a->GetPosition(), 3);
  EXPECT_EQ(b->GetPosition(), 2);
  EXPECT_EQ(a->GetIndex(), 0);
  EXPECT_STREQ(*static_cast<char**>(row->GetData(a)), "A");
  EXPECT_EQ(c->x, 0);
  // A column takes up its width plus 8 more, so the second one starts at the first one's width +
  // 8.
  EXPECT_EQ(b->x, c->width + 8);

  // With the 8 that is added to each column, a width of -8 means a column that takes no room at
  // all. Anything smaller, such as -30, is stored as -8.
  struct {
    int asked, stored;
  } widths[] = {{40, 40}, {-8, -8}, {-30, -8}};
  for (auto w : widths) {
    b->SetWidth(w.asked);
    EXPECT_EQ(b->GetWidth(), w.stored) << w.asked;
  }
}

TEST_F(ListBoxTest, FormattedStringsLongerThanTheBufferAreCutAtAWholeCharacter) {
  std::string longText;
  // The 700 characters make 1400 bytes, well past the limit of 1024 checked below. A plain cut
  // after 1023 bytes would keep 511 whole characters and half of the next one, which the checks on
  // even length and valid UTF-8 would catch.
  for (int i = 0; i < 700; i++) longText += "\xC3\xA9";  // é, two bytes each
  // AddStringf takes a variable argument list, so the method is fetched by name and cast to its
  // full signature, with the list box as an explicit first argument.
  DataRow* row = reinterpret_cast<DataRow* (*)(ListBox*, const char*, ...)>(
      oClass_FindMethod(class_ListBox, "AddStringf", test::LoadedRuntime::runtime)->function)(
      box, "%s", longText.c_str());
  ASSERT_NE(row, nullptr);
  const char* stored = row->GetString();
  ASSERT_NE(stored, nullptr);
  EXPECT_LT(strlen(stored), 1024u);
  EXPECT_EQ(strlen(stored) % 2, 0u) << "no half of a character left at the end";
  EXPECT_TRUE(UTF8Validate(stored));
}

// ---- The row tree ----

TEST_F(ListBoxTest, VisibleRowsAreNumberedInDisplayOrderThroughCollapseAndExpand) {
  auto top = AddStrings({"a", "b", "c"});
  auto subs = AddStrings({"b1", "b2"}, top[1]);
  // b1x lies two levels deep, which makes the numbering go down through b1 and come back up to b2
  // before it reaches c.
  subs[0]->AddString("b1x");
  EXPECT_EQ(Shown(), "a:0 b:1 b1:2 b1x:3 b2:4 c:5");
  EXPECT_EQ(box->rowCount, 6);

  // Collapsing b hides b1, b2 and also b1x below b1, so the count falls from 6 to 3 and c is
  // renumbered from 5 to 2. rowCount counts the visible rows only.
  top[1]->SetCollapsed(true);
  EXPECT_EQ(Shown(), "a:0 b:1 c:2");
  EXPECT_EQ(box->rowCount, 3);
  EXPECT_EQ(subs[1]->GetIndex(), -1) << "a hidden row answers -1";
  DataRow* late = top[1]->AddString("b3");
  EXPECT_EQ(box->rowCount, 3) << "a row added under a collapsed one stays hidden";

  top[1]->SetCollapsed(false);
  EXPECT_EQ(Shown(), "a:0 b:1 b1:2 b1x:3 b2:4 b3:5 c:6");
  EXPECT_EQ(late->GetPrevRow(), subs[1]);
  // The rows have no tag set yet, and a search for 0 answers the first of them.
  EXPECT_EQ(box->FindSubRow(0), top[0]);
  // The tag is set while b is open and searched for after b is collapsed, so the two searches
  // differ only in whether they look at hidden rows.
  subs[0]->SetTag(42);
  top[1]->SetCollapsed(true);
  EXPECT_EQ(box->FindSubRow(42), subs[0]) << "searches by tag look into collapsed rows";
  EXPECT_EQ(box->FindRow(42), nullptr);
}

TEST_F(ListBoxTest, CollapsingOverTheCurrentSubRowMakesTheParentCurrentFirst) {
  auto top = AddStrings({"a", "b"});
  auto subs = AddStrings({"b1"}, top[1]);
  // The current row is placed inside the branch that is about to close. The order of the log
  // matters: the parent is selected before the collapse is announced, so the master does not hear
  // of a collapse while a hidden row is still current.
  box->SelectRow(subs[0]);
  heard.clear();
  top[1]->SetCollapsed(true);
  EXPECT_EQ(box->currentRow, top[1]);
  EXPECT_TRUE(top[1]->GetSelected());
  EXPECT_FALSE(subs[0]->GetSelected());
  EXPECT_EQ(heard, (std::vector<std::string>{"select b", "collapse b"}));
}

TEST_F(ListBoxTest, DeletingRowsMovesTheCurrentRowBesideThem) {
  auto rows = AddStrings({"a", "b", "c"});
  auto subs = AddStrings({"b1", "b2"}, rows[1]);
  // Current goes from b2 to c when b is deleted with its sub-rows, from c to a when c is deleted
  // with nothing after it, and to null when the last row goes.
  box->SelectRow(subs[1]);
  box->DeleteRow(rows[1]);  // the current row was inside it
  EXPECT_EQ(box->currentRow, rows[2]);
  EXPECT_EQ(Shown(), "a:0 c:1");
  // A null argument stands for the current row.
  box->DeleteRow(nullptr);
  EXPECT_EQ(box->currentRow, rows[0]) << "no next row: the previous one";
  box->DeleteRow(nullptr);
  EXPECT_EQ(box->currentRow, nullptr);
  EXPECT_EQ(box->rowCount, 0);
  box->DeleteRow(nullptr);  // no current row: nothing
}

TEST_F(ListBoxTest, ClearLeavesNoRowBehindAndTellsTheMaster) {
  SetOption("multiSelect", true);
  auto rows = AddStrings({"a", "b", "c"});
  box->SelectRow(rows[1]);
  // SetSelected adds c to the selection and leaves b as the current row, so Clear has to drop a
  // selection that is wider than the current row.
  rows[2]->SetSelected(true);
  EXPECT_EQ(box->GetNumSelections(), 2);
  heard.clear();
  box->Clear();
  EXPECT_EQ(box->GetNumSelections(), 0);
  EXPECT_EQ(box->currentRow, nullptr);
  EXPECT_EQ(box->anchorRow, nullptr);
  EXPECT_EQ(box->firstRowShown, nullptr);
  EXPECT_EQ(box->rowCount, 0);
  // Although two rows were selected, the master hears once, with a null row.
  EXPECT_EQ(heard, (std::vector<std::string>{"select -"}));
}

TEST_F(ListBoxTest, AMultipleSelectionIsHandedOutAsLinksAndAskingAgainFreesTheOldOnes) {
  SetOption("multiSelect", true);
  auto rows = AddStrings({"a", "b", "c", "d"});
  rows[1]->SetSelected(true);
  rows[3]->SetSelected(true);
  sys::List list{};
  box->GetMultiSelection(&list);
  ASSERT_EQ(list.count, 2);
  // The list holds links whose data points at the rows, in display order. The rows themselves stay
  // with the list box.
  EXPECT_EQ(static_cast<sys::Link*>(list.first)->data, rows[1]);
  EXPECT_EQ(static_cast<sys::Link*>(list.last)->data, rows[3]);
  // The pooled and the heap blocks are added up because the count must not depend on where a link
  // was allocated. The second call replaces two links with two new ones, so the sum stays equal;
  // links that were dropped without being freed would raise it.
  auto blocks = [] {
    MemoryStats stats = oSystem_GetMemoryStats();
    return stats.pooledBlocks + stats.heapBlocks;
  };
  uint before = blocks();
  box->GetMultiSelection(&list);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(blocks(), before) << "the first call's links were freed, not dropped";
  // The last set of links has no later call to free it, so the caller does.
  list.Free(nullptr);
}

TEST_F(ListBoxTest, AReparentedRowJoinsItsNewParentAndTheListIsSortedOnItsFirstField) {
  auto rows = AddStrings({"c", "a", "b"});
  // The future parent is collapsed while it still has no sub-rows, so that the check below can
  // show that receiving one opens it.
  rows[0]->SetCollapsed(true);
  rows[2]->SetParent(rows[0]);
  EXPECT_FALSE(rows[0]->GetCollapsed()) << "the new parent opens";
  EXPECT_EQ(Shown(), "a:0 c:1 b:2");
  EXPECT_EQ(box->sortField, box->FirstField());
  EXPECT_EQ(box->sortField->GetSortOrder(), 1);
  // Accepting this would make c and b each other's ancestor and cut both off from the list, so the
  // call leaves c at the top level.
  rows[0]->SetParent(rows[2]);  // under its own child: refused
  EXPECT_EQ(rows[0]->GetParent(), nullptr);
  // A null parent moves the row back to the top level. The sort set by the first SetParent is
  // still in force, so b lands between a and c and not at the end.
  rows[2]->SetParent(nullptr);
  EXPECT_EQ(Shown(), "a:0 b:1 c:2");
}

// ---- Sorting and searching ----

TEST_F(ListBoxTest, SortingIsStableKeepsTheNoneRowFirstAndReachesCollapsedSubRows) {
  DataField* key = NewField("int");
  DataField* name = NewField("char *");
  box->AddField(key);
  box->AddField(name);
  // The two pairs of equal keys are x and z with 2, and y and w with 1. They are what shows
  // whether the sort is stable.
  struct {
    int key;
    const char* name;
  } table[] = {{2, "x"}, {1, "y"}, {2, "z"}, {1, "w"}};
  for (auto entry : table) {
    DataRow* row = box->AddRow();
    row->SetData(key, reinterpret_cast<void*>(entry.key));
    row->SetData(name, entry.name);
  }
  DataRow* unset = box->AddRow();
  unset->SetData(name, "u");
  // This is the row x. It is taken before the none row joins the list, because FirstRow answers
  // that row once the list is sorted.
  DataRow* parent = box->FirstRow();
  for (const char* sub : {"s3", "s1", "s2"}) parent->AddRow()->SetData(name, sub);
  parent->SetCollapsed(true);
  box->AddRowNone();

  // The walk follows next, so it sees top-level rows only and the names of the sub-rows stay out
  // of the result. The none row is written as "0" without its cell being read.
  auto names = [&] {
    std::string order;
    for (DataRow* row = box->FirstRow(); row; row = row->next)
      order += row->noneRow ? "0" : *static_cast<char**>(row->GetData(name));
    return order;
  };
  // An order of 0 keeps the direction the field already has, which is ascending for a new field.
  // That gives y and w with 1, x and z with 2, then u without a key.
  box->Sort(key, 0);
  EXPECT_EQ(key->GetSortOrder(), 1);
  EXPECT_EQ(names(), "0ywxzu") << "equal keys keep their order; an unset cell is null, last";
  // Descending is not the ascending result read backwards, which would be "uzxwy0". Equal keys
  // still keep the order they were added in, and the none row stays in front.
  box->Sort(key, -1);
  EXPECT_EQ(names(), "0uxzyw");
  // The sort runs while the parent is collapsed. The sub-rows are read after it is opened, which
  // shows that they were sorted although hidden, and the index checks show that the rows were
  // numbered afresh.
  box->Sort(name, 1);
  parent->SetCollapsed(false);
  std::string subs;
  for (DataRow* row = parent->FirstSubRow(); row; row = row->next)
    subs += *static_cast<char**>(row->GetData(name));
  EXPECT_EQ(subs, "s1s2s3");
  EXPECT_EQ(box->FirstRow()->GetIndex(), 0);
  EXPECT_EQ(parent->FirstSubRow()->GetIndex(), parent->GetIndex() + 1);
}

// The column is chosen for the whole list and not row by row. While every cell of the first field
// is an empty string the second field is searched; one text in a single row of the first field is
// enough to switch all rows to it.
TEST_F(ListBoxTest, TextSearchesReadTheFirstFieldThatShowsAnyText) {
  DataField* empty = NewField("char *");
  DataField* name = NewField("char *");
  box->AddField(empty);
  box->AddField(name);
  std::vector<DataRow*> rows;
  for (const char* text : {"Abz", "abc", "ABA", "beta"}) {
    rows.push_back(box->AddRow());
    rows.back()->SetData(empty, "");
    rows.back()->SetData(name, text);
  }
  EXPECT_EQ(box->FindString("abc"), rows[1]);
  // This search respects case, so "A" finds Abz and not abc.
  EXPECT_EQ(box->FindSubString("A"), rows[0]);
  EXPECT_EQ(box->FindSubString(""), nullptr);
  EXPECT_EQ(box->FindSubStringi("ab"), rows[2]) << "all match two; ABA orders first";
  EXPECT_EQ(box->FindSubStringAfter(rows[3], "A"), rows[0]) << "wraps to the first row";
  EXPECT_EQ(box->FindSubStringAfter(rows[0], "Abz"), nullptr) << "never the row it starts after";
  rows[0]->SetData(empty, "zzz");
  EXPECT_EQ(box->FindString("abc"), nullptr) << "the first field now has text: only it is read";

  box->Clear();
  box->ClearFields();
  box->AddField(NewField("char *"));
  DataRow* a = box->AddString("a");
  DataRow* abc = box->AddString("abc");
  // A row can match with only the beginning of the searched text: a agrees with "ab" in one
  // letter, abc in two.
  EXPECT_EQ(box->FindSubStringi("ab"), abc) << "the longer match wins";
  DataRow* hidden = a->AddString("abd");
  a->SetCollapsed(true);
  EXPECT_EQ(box->FindString("abd"), nullptr) << "text searches skip collapsed rows";
  EXPECT_NE(hidden, nullptr);
}

// ---- Size and painting ----

TEST_F(ListBoxTest, WithoutAHeightTheListSizesItselfToItsRowsUpToTen) {
  EXPECT_EQ(box->rowHeight, 16);
  // With rows 16 high, an empty list asks for the height of five rows (80), three rows ask for
  // exactly their own 48, and 25 rows are held at ten (160).
  struct {
    int rows;
    int height;
  } cases[] = {{0, 5 * 16}, {3, 3 * 16}, {25, 10 * 16}};
  for (auto c : cases) {
    box->Clear();
    for (int i = 0; i < c.rows; i++) box->AddString("row");
    int width = 0, height = 0;
    // Width and height go in as 0, which leaves both for the list box to work out.
    window_OnResizing(box, &width, &height);
    EXPECT_EQ(height, c.height) << c.rows << " rows";
    if (!c.rows) {
      EXPECT_EQ(width, 5 * 16);
    }
  }
}

TEST_F(ListBoxTest, CreatedWithTheDefaultFontRowsAreSixteenHighAndSeventeenInAlwaysEdit) {
  ASSERT_TRUE(box->Create());
  EXPECT_EQ(box->rowHeight, 16);
  EXPECT_LE(box->fontHeight, 14);
  SetOption("alwaysEdit", true);
  // A height of 0 asks for the automatic one. In always-edit mode that is one more than the usual
  // 16, and the extra line at the bottom of the band is the one the open editor does not cover.
  box->SetRowHeight(0);
  EXPECT_EQ(box->rowHeight, 17);
  box->SetRowHeight(20);
  EXPECT_EQ(box->rowHeight, 20);
  EXPECT_TRUE(box->Has(ListBoxBits::heightSet));
}

TEST_F(ListBoxTest, SelectedRowsAndHeaderRowsPaintTheirBands) {
  box->SetBorderStyle(0);
  ASSERT_TRUE(box->Create());
  SetOption("alwaysHighLight", true);
  auto rows = AddStrings({"plain", "chosen", "group"});
  rows[2]->SetIsHeader(true);
  box->SelectRow(rows[1]);
  box->SetSelectionColor(gfx::Color{0x0A246A});
  Pass();
  // The sample column lies close to the right edge, beyond the short texts, so the pixel read is
  // the band's colour and not a letter's.
  int x = box->clientSize.w - 10;
  EXPECT_EQ(At(box, x, RowY(0)), white);
  EXPECT_EQ(At(box, x, RowY(1)), 0x0A246Au);
  EXPECT_EQ(At(box, x, RowY(2)), grey);
  // Any pixel in the first 40 columns of the unselected first row that is not white must come from
  // its text. The threshold is low so that the check does not depend on exact glyph shapes.
  int inked = 0;
  for (int y = 0; y < box->rowHeight; y++)
    for (int px = 0; px < 40; px++) inked += At(box, px, y) != white;
  EXPECT_GT(inked, 10) << "the row's text is drawn through its type";
}

// ---- Header ----

TEST_F(ListBoxTest, HeaderClicksSortTheColumnThenReverseItAndAnotherColumnKeepsItsOrder) {
  SetOption("hasHeader", true);
  SetOption("sortable", true);
  DataField* first = NewField("char *");
  DataField* second = NewField("char *");
  first->SetHeader("First");
  second->SetHeader("Second");
  box->AddField(first);
  box->AddField(second);
  ASSERT_TRUE(box->Create());
  ASSERT_NE(first->headButton, nullptr);
  for (const char* text : {"b", "c", "a"}) box->AddRow()->SetData(first, text);
  // The three notifications come in the order of a real click and are sent to the list box as if
  // by the header button. Sorting happens on the way to the last one.
  auto press = [&](DataField* field) {
    Button* button = field->headButton;
    Notify(button_NotifyPushed, box, button, 5, 5, 0u);
    Notify(button_NotifyReleased, box, button, 5, 5, 0u);
    Notify(button_NotifyClicked, box, button, 5, 5, 0u);
  };
  auto order = [&] {
    std::string text;
    for (DataRow* row = box->FirstRow(); row; row = row->next)
      text += *static_cast<char**>(row->GetData(first));
    return text;
  };
  // The first press sorts ascending, which is a new field's order, and the second flips only this
  // field to -1. The direction is kept per field, so pressing second starts with its own 1 and
  // does not take over the -1.
  press(first);
  EXPECT_EQ(box->sortField, first);
  EXPECT_EQ(order(), "abc");
  press(first);
  EXPECT_EQ(first->GetSortOrder(), -1);
  EXPECT_EQ(order(), "cba");
  press(second);
  EXPECT_EQ(box->sortField, second);
  EXPECT_EQ(second->GetSortOrder(), 1) << "a new column keeps the order it last had";
}

// In text mode the header buttons are flat and green and no sort arrow is
// drawn over them.
TEST_F(ListBoxTest, InTextModeHeaderButtonsAreGreenAndShowNoSortArrow) {
  for (bool textMode : {false, true}) {
    SCOPED_TRACE(textMode ? "text mode" : "graphics");
    // The mode is set before the new list box exists, so its header buttons are made under it.
    gui->textMode = textMode;
    // The earlier list box occupies the same place on the root, so it is hidden to keep it out of
    // the pixels compared below.
    box->SetVisible(false);
    box = NewListBox();
    box->SetBorderStyle(0);
    SetOption("hasHeader", true);
    SetOption("sortable", true);
    DataField* field = NewField("char *");
    field->SetHeader("N");
    field->SetWidth(80);
    box->AddField(field);
    ASSERT_TRUE(box->Create());
    for (const char* text : {"b", "a"}) box->AddRow()->SetData(field, text);
    Button* button = field->headButton;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetBevel(), !textMode);
    EXPECT_EQ(button->GetBackground().value == 0x00AA00u, textMode);
    // This takes every pixel of the top band, one row high and as wide as the client area. The
    // rows lie below it, so their change of order through sorting does not affect the comparison.
    auto header = [&] {
      Pass();
      std::vector<uint> band;
      for (int y = 0; y < box->rowHeight; y++)
        for (int x = 0; x < box->clientSize.w; x++) band.push_back(At(box, x, y));
      return band;
    };
    std::vector<uint> unsorted = header();
    Notify(button_NotifyClicked, box, button, 5, 5, 0u);
    ASSERT_EQ(box->sortField, field);
    EXPECT_EQ(header() == unsorted, textMode) << "the arrow is drawn only in graphics";
  }
  // gui is shared by the whole program, so a mode left on would carry over into the tests that run
  // later.
  gui->textMode = false;
}

// Each of the three columns is 40 wide and takes up 48, so A starts at 0, B at 48 and C at 96. The
// distances in the drags below follow from these numbers.
class HeaderTest : public ListBoxTest {
 protected:
  DataField* fields[3] = {};

  void SetUp() override {
    ListBoxTest::SetUp();
    SetOption("hasHeader", true);
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; i++) {
      fields[i] = NewField("char *");
      fields[i]->SetHeader(names[i]);
      fields[i]->SetWidth(40);
      box->AddField(fields[i]);
    }
    ASSERT_TRUE(box->Create());
  }

  // from and to are measured from the left edge of the field's own button, so a negative value
  // lies to the left of it. The result is the answer to the release, which is false when the
  // movement was taken as a drag.
  bool Drag(DataField* field, int from, int to) {
    Button* button = field->headButton;
    Notify(button_NotifyPushed, box, button, from, 5, 0u);
    Notify(button_NotifyMouseMove, box, button, to, 5, 0u);
    return Notify(button_NotifyReleased, box, button, to, 5, 0u);
  }

  std::string Order() {
    std::string order;
    for (DataField* field = box->FirstField(); field; field = field->next) order += field->header;
    return order;
  }
};

TEST_F(HeaderTest, DraggingAHeaderPastTwoColumnsMovesItAfterTheOneUnderThePointer) {
  SetOption("moveFields", true);
  SetOption("sortable", true);
  // The button of A starts at 0, so the pointer ends at 100, inside C, which begins at 96. A is
  // therefore placed after C. sortField stays null although sorting is on, because a drag does not
  // count as a click on the header.
  EXPECT_FALSE(Drag(fields[0], 5, 100)) << "the release after a move is no click";
  EXPECT_EQ(Order(), "BCA");
  EXPECT_EQ(heard, (std::vector<std::string>{"moved field A"}));
  EXPECT_EQ(box->sortField, nullptr);
  EXPECT_EQ(fields[0]->GetIndex(), 0) << "the column still reads its own cells";
}

TEST_F(HeaderTest, AnEdgeDraggedLeftStopsAtMinusEightAndEscapeRestoresTheWidth) {
  SetOption("resizable", true);
  // Moving from 2 to -200 asks for 40 - 202 = -162, which is held at -8.
  Drag(fields[1], 2, -200);  // the left edge of B sizes A
  EXPECT_EQ(fields[0]->GetWidth(), -8);
  Button* button = fields[1]->headButton;
  Notify(button_NotifyPushed, box, button, 1, 5, 0u);
  // The move from 1 to 30 adds 29 to the starting width of -8, which gives 21. The button is not
  // released, so the resize is still in progress when Escape arrives.
  Notify(button_NotifyMouseMove, box, button, 30, 5, 0u);
  EXPECT_EQ(fields[0]->GetWidth(), 21);
  DispatchKey(box, window_OnKeyDown.vid, KeyValue(KeyCode::escape), 128);
  EXPECT_EQ(fields[0]->GetWidth(), -8) << "back to the width before this resize";
  EXPECT_EQ(box->resizeField, nullptr);
}

TEST_F(HeaderTest, SettingAFontGivesHeaderRowsABoldCopyOfIt) {
  auto* font = static_cast<gfx::FontResource*>(oInstance_New(gfx::class_FontResource));
  font->SetFaceName("Tahoma");
  font->SetSize(12);
  SetProperty(oClass_FindProperty(class_Window, "font", test::LoadedRuntime::runtime), box, font);
  ASSERT_NE(box->boldFont, nullptr);
  EXPECT_TRUE(box->boldFont->GetBold());
  EXPECT_STREQ(box->boldFont->GetFaceName(), "Tahoma");
  EXPECT_EQ(box->boldFont->GetSize(), 12.0f);
  // This pointer is kept only to be compared with null at the end. It must not be read after the
  // font has been taken away, since the bold copy goes with it.
  gfx::FontResource* first = box->boldFont;
  SetProperty(oClass_FindProperty(class_Window, "font", test::LoadedRuntime::runtime), box,
              static_cast<gfx::FontResource*>(nullptr));
  EXPECT_EQ(box->boldFont, nullptr);
  EXPECT_NE(first, nullptr);
}

// ---- Pointer and keys ----

TEST_F(ListBoxTest, AClickSelectsOnceAndASecondClickOnlyReclicks) {
  ASSERT_TRUE(box->Create());
  auto rows = AddStrings({"a", "b", "c"});
  Click(RowY(1));
  EXPECT_EQ(box->currentRow, rows[1]);
  EXPECT_TRUE(rows[1]->GetSelected());
  EXPECT_EQ(heard, (std::vector<std::string>{"select b"}));
  heard.clear();
  // The row is already current, so the second click changes nothing in the selection and is
  // reported as a reclick.
  Click(RowY(1));
  EXPECT_EQ(heard, (std::vector<std::string>{"reclick b"}));
  heard.clear();
  Click(RowY(0));
  EXPECT_FALSE(rows[1]->GetSelected());
  EXPECT_EQ(heard, (std::vector<std::string>{"select a"}));
}

TEST_F(ListBoxTest, ShiftAndCtrlClicksBuildAMultipleSelectionFromTheAnchor) {
  SetOption("multiSelect", true);
  ASSERT_TRUE(box->Create());
  auto rows = AddStrings({"r0", "r1", "r2", "r3", "r4", "r5"});
  Click(RowY(1));
  // The click on r1 sets the anchor, and the shift click selects from there to r4, which makes
  // four rows. Shift leaves the anchor in place.
  Click(RowY(4), Modifiers::shift);
  EXPECT_EQ(box->GetNumSelections(), 4);
  EXPECT_EQ(box->anchorRow, rows[1]);
  // The ctrl click takes r2 out of the four and moves the anchor to it. The row is marked
  // tempUnselected and not unselected; GetNumSelections leaves it out all the same, so three
  // remain.
  Click(RowY(2), Modifiers::ctrl);
  EXPECT_EQ(rows[2]->selectedFlag, tempUnselected);
  EXPECT_EQ(box->anchorRow, rows[2]);
  EXPECT_EQ(box->GetNumSelections(), 3);
}

TEST_F(ListBoxTest, DraggingWithTheButtonHeldSelectsEveryRowReached) {
  SetOption("multiSelect", true);
  ASSERT_TRUE(box->Create());
  AddStrings({"r0", "r1", "r2", "r3", "r4"});
  Mouse(window_OnLeftButtonDown.vid, 5, RowY(0));
  // The left modifier tells the list box that the button is still down. The pointer visits the
  // rows one at a time, and each one reached becomes current and is announced.
  for (int i = 1; i <= 3; i++) Mouse(window_OnMouseMove.vid, 5, RowY(i), Modifiers::left);
  Mouse(window_OnLeftButtonUp.vid, 5, RowY(3));
  EXPECT_EQ(box->GetNumSelections(), 4);
  EXPECT_EQ(heard, (std::vector<std::string>{"select r0", "select r1", "select r2",
                                             "select r3"}));
}

// Held below or above the list, the pointer scrolls it a row per tick of
// the scroll timer, and the row at the edge becomes current.
TEST_F(ListBoxTest, DraggingOutsideTheListScrollsItOneRowPerTick) {
  box->SetBorderStyle(0);
  ASSERT_TRUE(box->Create());
  std::vector<DataRow*> rows;
  for (int i = 0; i < 20; i++) rows.push_back(box->AddString(("r" + std::to_string(i)).c_str()));
  ASSERT_TRUE(box->sbv && box->sbv->IsVisible());
  // This is the band that holds the last line of the client area. With a client height of 101 and
  // rows 16 high it is 100 / 16 = 6, a row that is only partly shown, so after two ticks r2 is on
  // top and r8 is current.
  int bottomBand = (box->clientSize.h - 1) / box->rowHeight;
  // The timer's expiry method is called by hand with the timer's own userData, so that the test
  // controls the number of ticks and does not wait for real time.
  auto tick = [&] { timer_DelayExpired.Entry(box->scrollTimer->_vTbl)(box->scrollTimer->userData); };
  Mouse(window_OnLeftButtonDown.vid, 5, RowY(0));
  EXPECT_FALSE(box->scrollTimer->GetStarted());
  Mouse(window_OnMouseMove.vid, 5, box->clientSize.h + 10, Modifiers::left);
  EXPECT_TRUE(box->scrollTimer->GetStarted());
  heard.clear();
  tick();
  tick();
  EXPECT_EQ(box->firstRowShown, rows[2]);
  EXPECT_EQ(box->currentRow, rows[2 + bottomBand]) << "the row at the bottom edge";
  EXPECT_EQ(heard.back(), "select " + RowName(rows[2 + bottomBand]));

  // Above the list the same tick scrolls the other way, from r2 back to r1, and the row at the top
  // edge becomes current.
  Mouse(window_OnMouseMove.vid, 5, -10, Modifiers::left);
  tick();
  EXPECT_EQ(box->firstRowShown, rows[1]);
  EXPECT_EQ(box->currentRow, rows[1]);
  Mouse(window_OnMouseMove.vid, 5, RowY(1), Modifiers::left);
  EXPECT_FALSE(box->scrollTimer->GetStarted()) << "back inside, the scrolling stops";
  // The drag leaves the list once more to start the timer again, so that the release has a running
  // timer to stop. No tick runs in between, so r1 stays on top.
  Mouse(window_OnMouseMove.vid, 5, -10, Modifiers::left);
  Mouse(window_OnLeftButtonUp.vid, 5, -10);
  EXPECT_FALSE(box->scrollTimer->GetStarted()) << "the release stops it too";
  EXPECT_EQ(box->firstRowShown, rows[1]);
}

TEST_F(ListBoxTest, InFreeModeMovesOnlyHighlightAndTheReleaseSelects) {
  SetOption("freeSelect", true);
  ASSERT_TRUE(box->Create());
  AddStrings({"a", "b", "c"});
  Mouse(window_OnLeftButtonDown.vid, 5, RowY(0));
  Mouse(window_OnMouseMove.vid, 5, RowY(1), Modifiers::left);
  Mouse(window_OnMouseMove.vid, 5, RowY(2), Modifiers::left);
  Mouse(window_OnLeftButtonUp.vid, 5, RowY(2));
  // The press on a is not reported at all, the moves only highlight, and the one selection comes
  // with the release on the row under the pointer.
  EXPECT_EQ(heard, (std::vector<std::string>{"highlight b", "highlight c", "select c"}));
}

TEST_F(ListBoxTest, ThePressOnACollapseBoxFlipsTheRowWithoutSelecting) {
  SetOption("collapseControl", true);
  ASSERT_TRUE(box->Create());
  auto rows = AddStrings({"a", "b"});
  rows[0]->AddString("a1");
  // At x 7 the press falls on the collapse box of a top-level row. The release at the same point
  // must add nothing to the log, neither a selection nor a reclick.
  Mouse(window_OnLeftButtonDown.vid, 7, RowY(0));
  Mouse(window_OnLeftButtonUp.vid, 7, RowY(0));
  EXPECT_TRUE(rows[0]->GetCollapsed());
  EXPECT_EQ(box->currentRow, nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"collapse a"}));
}

TEST_F(ListBoxTest, DraggingTheCurrentRowAsksTheMasterBeforeMovingIt) {
  SetOption("moveRows", true);
  ASSERT_TRUE(box->Create());
  auto rows = AddStrings({"a", "b", "c", "d"});
  // The refusal is tried first because it leaves the order as it was, so the second round starts
  // from the same rows.
  for (bool answer : {false, true}) {
    moveAnswer = answer;
    // Only the current row can be dragged, so this click makes a current before the drag begins.
    // The log is cleared afterwards to drop what the click itself reported.
    Click(RowY(0));
    heard.clear();
    Mouse(window_OnLeftButtonDown.vid, 5, RowY(0));
    Mouse(window_OnMouseMove.vid, 5, RowY(2), Modifiers::left);
    Mouse(window_OnLeftButtonUp.vid, 5, RowY(2));
    EXPECT_EQ(heard, (std::vector<std::string>{"move after c"}));
    EXPECT_EQ(Shown(), answer ? "b:0 c:1 a:2 d:3" : "a:0 b:1 c:2 d:3");
  }
}

TEST_F(ListBoxTest, PageKeysStepByTheWholeRowsShownAndEndReachesTheLastVisibleRow) {
  box->SetBorderStyle(0);
  sys::Size size{120, 10 * 16 - 1};
  box->SetSize(&size);
  ASSERT_TRUE(box->Create());
  std::vector<DataRow*> rows;
  for (int i = 0; i < 15; i++) rows.push_back(box->AddString(("r" + std::to_string(i)).c_str()));
  // The sub-row is the last visible row, so End and the second Page Down have to go past r14, the
  // last top-level row, and into its branch.
  DataRow* inner = rows[14]->AddString("inner");
  box->SelectRow(rows[0]);
  Key(KeyValue(KeyCode::pageDown));
  EXPECT_EQ(box->currentRow, rows[10]);
  // From r10 only r11 to r14 and inner are left, fewer than a page, so the step ends on inner.
  Key(KeyValue(KeyCode::pageDown));
  EXPECT_EQ(box->currentRow, inner) << "fewer at the end";
  Key(KeyValue(KeyCode::home));
  EXPECT_EQ(box->currentRow, rows[0]);
  Key(KeyValue(KeyCode::end));
  EXPECT_EQ(box->currentRow, inner);
  Key(KeyValue(KeyCode::up));
  EXPECT_EQ(box->currentRow, rows[14]);
  EXPECT_FALSE(inner->GetSelected());

  // The flag is changed directly, which leaves r14 current but not selected. In that state an
  // arrow key selects the current row first and does not move.
  rows[14]->selectedFlag = unselected;
  Key(KeyValue(KeyCode::up));
  EXPECT_EQ(box->currentRow, rows[14]) << "an unselected current row is selected in place";
  EXPECT_TRUE(rows[14]->GetSelected());
}

TEST_F(ListBoxTest, TypedLettersFindRowsAndTheSameLetterMovesOn) {
  ASSERT_TRUE(box->Create());
  auto rows = AddStrings({"apple", "Banana", "blueberry", "cherry"});
  // With a timeout of 0 letters are not gathered into a longer text, so each b is a search of its
  // own that starts after the current row. Case is ignored, which is why b finds Banana.
  box->SetTypingTimeout(0);
  Key(KeyValue(KeyCode::b), 'b');
  EXPECT_EQ(box->currentRow, rows[1]);
  Key(KeyValue(KeyCode::b), 'b');
  EXPECT_EQ(box->currentRow, rows[2]) << "the same letter again: the next row with it";
  Key(KeyValue(KeyCode::b), 'b');
  EXPECT_EQ(box->currentRow, rows[1]) << "wrapping round";
  Key(KeyValue(KeyCode::z), 'z');
  EXPECT_EQ(box->currentRow, rows[1]) << "a letter that matches nothing is dropped";
  EXPECT_STREQ(box->typedString, "");

  // With half a second allowed, a letter that follows at once is added to the text, so c and then
  // h search for "ch".
  box->SetTypingTimeout(0.5);
  EXPECT_TRUE(box->TypeAheadFind('c', false));
  EXPECT_STREQ(box->typedString, "c");
  EXPECT_TRUE(box->TypeAheadFind('h', false));
  EXPECT_STREQ(box->typedString, "ch");
  EXPECT_EQ(box->currentRow, rows[3]);
}

// ---- Editing in place ----

const char* CellString(DataRow* row) { return *static_cast<char**>(row->GetData(nullptr)); }

// The list box must have an editor open, and its field must be of a type that is edited in an
// EditBox. A test that needs the text after the editor has closed copies it into a std::string
// first.
const char* EditorText(ListBox* box) {
  return static_cast<EditBox*>(box->editData->editor)->GetContents();
}

TEST_F(ListBoxTest, F2OpensTheEditorOverTheCellAndEnterStoresTheText) {
  DataField* name = NewField("char *");
  name->SetEditable(true);
  box->AddField(name);
  ASSERT_TRUE(box->Create());
  auto rows = AddStrings({"first", "old"});
  box->SelectRow(rows[1]);
  heard.clear();
  DispatchKey(box, window_OnKeyDown.vid, KeyValue(KeyCode::f2), 128);
  ASSERT_TRUE(box->EditorShown());
  EXPECT_EQ(heard, (std::vector<std::string>{"editing old", "edited old"}));
  DataBox* editor = box->editData;
  // The editor's client area, not its outer edge, lines up with the top of the second row, so its
  // position lies higher by the size of clientStart.
  EXPECT_EQ(editor->position.y + editor->clientStart.y, box->rowHeight) << "over the second row";
  EXPECT_STREQ(EditorText(box), "old");

  // The key goes to the editor itself, while Escape and F2 go to the list box, which opens and
  // closes the editor.
  DispatchKey(editor, window_OnKeyHit.vid, KeyValue(KeyCode::n), 'n');
  EXPECT_STREQ(EditorText(box), "n") << "the shown editor's text is selected: typing replaces it";
  heard.clear();
  DispatchKey(box, window_OnKeyDown.vid, KeyValue(KeyCode::escape), 128);
  EXPECT_FALSE(box->EditorShown());
  EXPECT_STREQ(CellString(rows[1]), "old") << "Escape keeps the cell's value";
  EXPECT_EQ(heard, (std::vector<std::string>{"edit done old"}));

  DispatchKey(box, window_OnKeyDown.vid, KeyValue(KeyCode::f2), 128);
  DispatchKey(box->editData, window_OnKeyHit.vid, KeyValue(KeyCode::n), 'n');
  // The text is copied because closing the editor below ends the life of the one it was read from.
  std::string typed = EditorText(box);
  EXPECT_NE(typed, "old");
  window_OnKeyDown(box->editData, KeyValue(KeyCode::enter), 13);
  box->EndCellEditing(true, false, false);
  EXPECT_EQ(CellString(rows[1]), typed);
  EXPECT_FALSE(box->EditorShown());
}

// The editor is built for an inactive box with its caret at the start; the
// letter that opens it goes in there, and the keys after it reach the
// editor, whether the editor was closed or open and waiting.
TEST_F(ListBoxTest, ATypedLetterOpensTheEditableCellAndGoesInAtTheStartOfItsText) {
  for (bool alwaysEdit : {false, true}) {
    SCOPED_TRACE(alwaysEdit ? "always edit" : "closed editor");
    // Each round gets its own list box in the same place, and the option is set before Create, so
    // the old box is hidden first.
    box->SetVisible(false);
    box = NewListBox();
    SetOption("alwaysEdit", alwaysEdit);
    DataField* name = NewField("char *");
    name->SetEditable(true);
    box->AddField(name);
    ASSERT_TRUE(box->Create());
    DataRow* row = box->AddString("ell");
    box->SelectRow(row);
    // Selecting the row is enough to open the editor in always-edit mode. In the other round it is
    // still closed and the first letter has to open it.
    EXPECT_EQ(box->EditorShown(), alwaysEdit);
    DispatchKey(box, window_OnKeyHit.vid, KeyValue(KeyCode::b), 'b');
    ASSERT_TRUE(box->EditorShown());
    EXPECT_EQ(box->currentField, name);
    EXPECT_TRUE(box->editData->active);
    // The b goes in before "ell", which gives "bell". The r that follows goes in behind the b and
    // makes "brell", so the caret moved on and the text was not selected again.
    EXPECT_STREQ(EditorText(box), "bell");
    DispatchKey(box, window_OnKeyHit.vid, KeyValue(KeyCode::r), 'r');
    EXPECT_STREQ(EditorText(box), "brell");
    EXPECT_EQ(box->typedString[0], 0) << "no type-ahead with an editable field";
  }
}

TEST_F(ListBoxTest, AFieldThatIsNotEditableNeverOpens) {
  ASSERT_TRUE(box->Create());
  DataRow* row = box->AddString("fixed");
  box->SelectRow(row);
  // The three ways of opening an editor are tried in turn: the F2 key, the row's own Edit and a
  // direct StartCellEditing.
  DispatchKey(box, window_OnKeyDown.vid, KeyValue(KeyCode::f2), 128);
  row->Edit(nullptr);
  box->StartCellEditing(box->FirstField(), false);
  EXPECT_FALSE(box->EditorShown());
}

TEST_F(ListBoxTest, InAlwaysEditTheEditorFollowsTheCurrentRowAndTheColumn) {
  SetOption("alwaysEdit", true);
  DataField* name = NewField("char *");
  name->SetEditable(true);
  name->SetWidth(60);
  box->AddField(name);
  DataField* note = NewField("char *");
  note->SetEditable(true);
  box->AddField(note);
  ASSERT_TRUE(box->Create());
  auto rows = AddStrings({"r0", "r1", "r2"});
  box->SelectRow(rows[0]);
  ASSERT_TRUE(box->EditorShown());
  EXPECT_EQ(box->editData->position.y, 0);
  DispatchKey(box->editData, window_OnKeyHit.vid, KeyValue(KeyCode::x), 'x');
  // The typed text is copied because the click moves the editor to another row, and the cell left
  // behind is compared with it.
  std::string typed = EditorText(box);
  Click(RowY(1));
  EXPECT_EQ(CellString(rows[0]), typed) << "a click on another row saves the cell";
  ASSERT_TRUE(box->EditorShown());
  EXPECT_EQ(box->editData->position.y, box->rowHeight);

  // This edit is given up by the key move, in contrast to the one above that a click saved. Cell
  // r1 must keep its text while the editor goes on to the third row.
  DispatchKey(box->editData, window_OnKeyHit.vid, KeyValue(KeyCode::x), 'x');
  Key(KeyValue(KeyCode::down));
  EXPECT_STREQ(CellString(rows[1]), "r1") << "a key move drops the edit";
  EXPECT_EQ(box->editData->position.y, 2 * box->rowHeight);

  // With the list holding the keys (the editor, once typed into, takes the arrows itself).
  window_OnKeyHit(box, KeyValue(KeyCode::right), 128);
  EXPECT_EQ(box->currentField, note);
  // The second column starts after the first one's width of 60 and its extra 8. The editor covers
  // that extra part too, which is why its width is 30 + 8 further down.
  EXPECT_EQ(box->editData->position.x, 60 + 8);
  window_OnKeyHit(box, KeyValue(KeyCode::left), 128);
  EXPECT_EQ(box->currentField, name);
  name->SetWidth(30);
  EXPECT_EQ(box->editData->size.w, 30 + 8) << "the editor follows the column's width";
}

class CellEditingTest : public ListBoxTest {
 protected:
  DataField* name = nullptr;
  DataField* note = nullptr;
  std::vector<DataRow*> rows;
  // These two points are the middles of the columns. The first column is 40 wide and takes up 48,
  // so the middle of the second is at 48 + 20 = 68.
  static constexpr int nameX = 20;
  static constexpr int noteX = 40 + 8 + 20;

  // This is a method of its own and not part of SetUp so that a test can set further options
  // before the list box is created, as the one for free mode does. It ends with r0 current and the
  // editor open on it but waiting.
  void Build() {
    SetOption("alwaysEdit", true);
    for (DataField** field : {&name, &note}) {
      *field = NewField("char *");
      (*field)->SetEditable(true);
      (*field)->SetWidth(40);
      box->AddField(*field);
    }
    ASSERT_TRUE(box->Create());
    rows = AddStrings({"r0", "r1", "r2"});
    box->SelectRow(rows[0]);
    ASSERT_TRUE(box->EditorShown());
  }
  // The last line of a row's band: the always-open editor leaves it to the list.
  int RowGap(int index) { return (index + 1) * box->rowHeight - 1; }
  // An open editor can be waiting, with the keys still going to the list, or active, with the keys
  // going to it. Most tests here turn on the difference between EditorShown and this.
  bool EditorActive() { return box->EditorShown() && box->editData->active; }
  // activate matters only for the press, since by the time of the release the window is already
  // active.
  void Press(int x, int y, bool activate = false) {
    Mouse(window_OnLeftButtonDown.vid, x, y, 0, activate);
    Mouse(window_OnLeftButtonUp.vid, x, y);
  }
};

TEST_F(CellEditingTest, TheAlwaysOpenEditorLeavesTheKeysToTheListUntilTheUserTurnsToIt) {
  Build();
  // The editor is visible but is neither active nor the active child of the list box, so a key
  // dispatched to the list box stays there.
  EXPECT_FALSE(box->editData->active);
  EXPECT_NE(box->activeChild, box->editData);
  EXPECT_TRUE(window_OnKeyDown(box, KeyValue(KeyCode::escape), 128))
      << "Escape leaves a waiting editor alone";
  EXPECT_TRUE(box->EditorShown());
  DispatchKey(box, window_OnKeyHit.vid, KeyValue(KeyCode::down), 128);
  EXPECT_EQ(box->currentRow, rows[1]) << "the list took the arrow";
  EXPECT_FALSE(box->editData->active);

  DispatchKey(box, window_OnKeyDown.vid, KeyValue(KeyCode::f2), 128);
  EXPECT_TRUE(EditorActive());
  DispatchKey(box, window_OnKeyHit.vid, KeyValue(KeyCode::n), 'n');
  EXPECT_STREQ(EditorText(box), "n") << "turned to with F2, the editor selected its text";
  // Enter stores the text and opens the editor again on the same cell in its waiting state, so the
  // arrows move through the rows once more.
  DispatchKey(box, window_OnKeyDown.vid, KeyValue(KeyCode::enter), 13);
  EXPECT_STREQ(CellString(rows[1]), "n");
  EXPECT_TRUE(box->EditorShown()) << "reopened at once";
  EXPECT_FALSE(box->editData->active);
}

TEST_F(CellEditingTest, PressesTurnToTheEditorMoveItOrHandTheKeysBack) {
  Build();
  Press(noteX, RowY(1));
  EXPECT_EQ(box->currentRow, rows[1]);
  EXPECT_EQ(box->currentField, note);
  EXPECT_TRUE(EditorActive()) << "a press on another row turns to the cell under it";

  // At the last line of the band the press reaches the list and not the editor. On the editor's
  // own field that hands the keys back to the list, while on another field, as below, it moves the
  // editor there and makes it active.
  Press(noteX, RowGap(1));
  EXPECT_FALSE(EditorActive()) << "a press beside the editor on its own field";
  EXPECT_TRUE(box->EditorShown());
  EXPECT_EQ(box->currentField, note);

  Press(nameX, RowGap(1));
  EXPECT_EQ(box->currentField, name);
  EXPECT_EQ(box->editData->position.x, 0);
  EXPECT_TRUE(EditorActive()) << "another field of the same row";

  // The editor is active after the previous press, so this one puts it back to waiting. The double
  // click then has something to change.
  Press(nameX, RowGap(1));
  heard.clear();
  Mouse(window_OnLeftDoubleClick.vid, nameX, RowGap(1));
  EXPECT_TRUE(EditorActive());
  EXPECT_EQ(heard, (std::vector<std::string>{"double click"}));
}

// The click that activates the list reopens the editor on its field; it
// turns to the editor only when it lands on that field.
TEST_F(CellEditingTest, TheActivatingClickTurnsToTheEditorOnlyOnItsField) {
  Build();
  Window* other = Place(class_Window, root, 140, 10, 40, 40, white);
  ASSERT_TRUE(other->Create());
  struct {
    int x;
    bool active;
  } cases[] = {{noteX, false}, {nameX, true}};
  for (auto c : cases) {
    SCOPED_TRACE(c.x);
    // Activating the neighbour takes the activation from the list box and closes its editor, so
    // each round starts with no editor open.
    Activate(other);
    EXPECT_FALSE(box->EditorShown()) << "leaving the list closes the editor";
    // The gap below r0 belongs to the current row and is not covered by the editor. In both rounds
    // the editor comes back on name, even when the press lands on note.
    Press(c.x, RowGap(0), true);
    ASSERT_TRUE(box->EditorShown());
    EXPECT_EQ(box->currentField, name);
    EXPECT_EQ(box->editData->active, c.active);
  }
}

TEST_F(CellEditingTest, InFreeModeTheReleaseReopensTheEditor) {
  SetOption("freeSelect", true);
  Build();
  // The editor that Build opened is closed first, so the log shows it being opened again by the
  // release.
  box->EndCellEditing(true, true, false);
  heard.clear();
  Press(nameX, RowY(0));
  EXPECT_EQ(heard, (std::vector<std::string>{"select r0", "editing r0", "edited r0"}));
  EXPECT_TRUE(box->EditorShown());
}

// ---- The data box ----

std::vector<std::string> boxHeard;
bool BoxModified(Window*) {
  boxHeard.push_back("modified");
  return true;
}
bool BoxChanged(Window*, bool closing) {
  boxHeard.push_back(closing ? "changed closing" : "changed");
  return true;
}

// A value kept as a record of its own, whose text reads back only from digits.
struct Blob {
  int value;
};
// Addresses are recorded here as the values are freed. They serve for comparison only and must not
// be read through.
std::vector<const Blob*> freedBlobs;

// The text is written into the caller's buffer, cut to dataStringSize, and the same buffer is
// returned. A null value reads as "0".
char* Blob_OnGetString(Class*, const Blob* blob, char* text, void*, bool32*) {
  snprintf(text, dataStringSize, "%d", blob ? blob->value : 0);
  return text;
}
// Only a text made of digits alone is accepted: "15" gives a new Blob with 15, while "x5" and an
// empty text return false and leave *address as it was. On success the caller owns the new block,
// and any value held before is not freed here.
bool Blob_OnGetDataFromString(Class*, Blob** address, const char* text) {
  if (!text || !*text || strspn(text, "0123456789") != strlen(text)) return false;
  auto* blob = static_cast<Blob*>(oSystem_New0(sizeof(Blob)));
  blob->value = atoi(text);
  *address = blob;
  return true;
}
void Blob_OnFree(Class*, Blob* blob) {
  freedBlobs.push_back(blob);
  oSystem_Delete(blob);
}

// The data box is placed but not created. A test sets type and data first, because Create builds
// the editor from them.
class DataBoxTest : public ListBoxTest {
 protected:
  DataBox* data = nullptr;

  void SetUp() override {
    ListBoxTest::SetUp();
    boxHeard.clear();
    freedBlobs.clear();
    data = static_cast<DataBox*>(Place(class_DataBox, root, 10, 150, 120, 20, white));
    DataBoxBodies bodies;
    bodies.NotifyModified = BoxModified;
    bodies.NotifyChanged = BoxChanged;
    FillInstance(data, bodies);
  }

  const char* Shows() { return static_cast<EditBox*>(data->editor)->GetContents(); }
  // A typed character is dispatched so that it finds its way to the editor inside, while Press
  // calls the data box's own key method, where Enter and Escape are handled.
  void Type(com::unichar ch) { DispatchKey(data, window_OnKeyHit.vid, 0, ch); }
  void Press(KeyCode code) { window_OnKeyDown(data, KeyValue(code), 0); }

  static Class* BlobType() {
    // The class is registered in a runtime that lives longer than a single test, so it is declared
    // once and handed out again on later calls.
    static Class* type = nullptr;
    if (type) return type;
    type = DeclareRecord<Blob>(noHeadClass, "ListBoxTestBlob", test::LoadedRuntime::runtime).cls;
    DataTypeBodies bodies;
    bodies.OnGetString = Blob_OnGetString;
    bodies.OnGetDataFromString = Blob_OnGetDataFromString;
    bodies.OnFree = Blob_OnFree;
    ClassRegistration{type}.Fill(bodies);
    return type;
  }
};

TEST_F(DataBoxTest, AnIntegerIsEditedInPlaceAndEnterStoresIt) {
  int value = 42;
  data->type = oSystem_FindClass(test::LoadedRuntime::runtime, "int");
  // The data box holds the address of the variable and writes the edited value back through it, so
  // the test sees the result in value without asking the box.
  data->data = &value;
  ASSERT_TRUE(data->Create());
  ASSERT_NE(data->editor, nullptr);
  EXPECT_STREQ(Shows(), "42");
  // The caret starts before the text, so 7 in front of 42 gives 742.
  Type('7');
  EXPECT_STREQ(Shows(), "742");
  EXPECT_EQ(boxHeard, (std::vector<std::string>{"modified"}));
  Press(KeyCode::enter);
  EXPECT_EQ(value, 742);
  EXPECT_EQ(boxHeard, (std::vector<std::string>{"modified", "changed"}));
  EXPECT_STREQ(Shows(), "742") << "a fresh editor shows the stored value";

  boxHeard.clear();
  // Typing reports a modification, but Escape brings in the stored value again. The Enter after it
  // finds nothing to save, so no "changed" follows.
  Type('1');
  Press(KeyCode::escape);
  EXPECT_STREQ(Shows(), "742");
  EXPECT_EQ(value, 742);
  Press(KeyCode::enter);
  EXPECT_EQ(boxHeard, (std::vector<std::string>{"modified"})) << "an untouched editor saves nothing";
}

// The text is parsed before the old value goes, so a text that does not
// read leaves the stored value whole.
TEST_F(DataBoxTest, ATextThatDoesNotParseLeavesTheStoredValueAlive) {
  // The block comes from the runtime's allocator because Blob_OnFree gives it back with
  // oSystem_Delete.
  auto* stored = static_cast<Blob*>(oSystem_New0(sizeof(Blob)));
  stored->value = 5;
  // The box works on held, while stored keeps the original address, so a replaced value shows as a
  // difference between the two.
  Blob* held = stored;
  data->type = BlobType();
  data->data = &held;
  ASSERT_TRUE(data->Create());
  EXPECT_STREQ(Shows(), "5");
  Type('x');
  Press(KeyCode::enter);
  EXPECT_EQ(held, stored);
  EXPECT_TRUE(freedBlobs.empty()) << "the value the box points at was not freed";
  EXPECT_EQ(held->value, 5);

  Press(KeyCode::escape);
  EXPECT_STREQ(Shows(), "5");
  Type('1');
  // The expected number is read from the editor before Enter, so the test does not depend on where
  // in the text the 1 went in.
  int typed = atoi(Shows());
  Press(KeyCode::enter);
  ASSERT_NE(held, stored);
  EXPECT_EQ(held->value, typed);
  // The old value is freed exactly once, after the new one has been parsed. The new Blob is held
  // by the test's variable, so the test frees it itself.
  EXPECT_EQ(freedBlobs, (std::vector<const Blob*>{stored}));
  oSystem_Delete(held);
}

TEST_F(DataBoxTest, ReadOnlyOnlyDrawsTheValue) {
  const char* text = "shown";
  // data expects the address of a char*, so the constant text needs the cast. A read-only box only
  // reads it and makes no editor that could write it back.
  char* value = const_cast<char*>(text);
  data->type = oSystem_FindClass(test::LoadedRuntime::runtime, "char *");
  data->data = &value;
  data->readOnly = true;
  data->SetBorderStyle(0);
  ASSERT_TRUE(data->Create());
  EXPECT_EQ(data->editor, nullptr);
  // Without an editor there is nothing to store, so Save answers false.
  EXPECT_FALSE(data->Save());
  Pass();
  int inked = 0;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 3; x++) inked += At(data, x, y) != white;
  // The first three columns must be blank. The count is still 0 here, so the loop below can go on
  // with the same variable.
  EXPECT_EQ(inked, 0) << "the text starts at x 3";
  for (int y = 0; y < 16; y++)
    for (int x = 3; x < 40; x++) inked += At(data, x, y) != white;
  EXPECT_GT(inked, 10);
}

}  // namespace

// The runtime is registered as a global environment, so it is loaded before the first fixture
// looks up a class. GoogleTest takes ownership of the object, so it is not deleted here.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
