// The calendar, the Date and enumeration editors inside a data box, and the
// repeat button, in windows of the loaded runtime on a software display
// under the "Windows" skin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/dataTypes.h"
#include "gui/Key.h"
#include "gui/PlatformEntry.h"
#include "gui/Timer.h"
#include "gui/Window.h"
#include "gui/controls/CalendarControl.h"
#include "gui/controls/DataBox.h"
#include "gui/controls/DropBox.h"
#include "gui/controls/EditBox.h"
#include "sys/Date.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;
using sys::Date;

namespace {

// Filled by both change handlers below. Tests clear it just before the step they examine, so that
// notifications from creation or opening do not count.
std::vector<std::string> heard;

// The month enumeration starts at zero, hence the added one. Nothing is padded: 1 February 2026
// reads "2026-2-1".
std::string Text(const Date& date) {
  return std::to_string(date.year) + "-" + std::to_string(int(date.month) + 1) + "-" +
         std::to_string(date.day);
}

// The flag is written into the entry, so a test can tell a mere change from one that also asks the
// editor to close.
void Calendar_Changed(Window*, bool close) { heard.push_back(close ? "changed close" : "changed"); }
bool Box_Changed(Window*, bool closing) {
  heard.push_back(closing ? "box changed closing" : "box changed");
  return true;
}
int clicks = 0;
// The comma expression counts first and then answers true.
bool Counted(Window*, Button*, int, int, uint) { return ++clicks, true; }

// Calls the timer's expiry method directly through its method table, with the user data it was set
// up with. The repeat test can thus step through the delays without waiting.
void Expire(Timer* timer) { timer_DelayExpired.Entry(timer->_vTbl)(timer->userData); }

Class* Named(const char* name) { return oSystem_FindClass(test::LoadedRuntime::runtime, name); }

// The grid opens with the Sunday one week before the week that holds the 1st, so the 1st lies in
// the second row. 1 January 2026 is a Thursday: its week starts on 28 December, and the grid on 21
// December.
TEST(CalendarGrid, StartsOnTheSundayBeforeTheFirstWeekAndStepsOverMonthsAndYears) {
  const struct {
    int year;
    sys::Month month;
    const char* first;
  } grids[] = {
      {2026, sys::march, "2026-2-22"},    // 1 March 2026 is a Sunday: a whole row of February
      {2026, sys::january, "2025-12-21"}, // back into December of the year before
      {2024, sys::march, "2024-2-18"},    // back over a leap day
      {2026, sys::Month(12), "2026-12-20"},  // a thirteenth month is January of the next year
  };
  for (const auto& grid : grids)
    EXPECT_EQ(Text(FirstCell(grid.year, grid.month)), grid.first) << grid.first;

  // Steps in both directions over the ends of months and years. Day 99 of April is first brought
  // back to 30, and one day more gives 1 May.
  const struct {
    Date from;
    int days;
    const char* to;
  } moves[] = {
      {{2026, sys::january, 31}, 1, "2026-2-1"},   {{2026, sys::february, 28}, 1, "2026-3-1"},
      {{2024, sys::february, 28}, 1, "2024-2-29"}, {{2026, sys::january, 1}, -1, "2025-12-31"},
      {{2026, sys::march, 3}, -7, "2026-2-24"},    {{2026, sys::december, 28}, 7, "2027-1-4"},
      {{2026, sys::april, 99}, 1, "2026-5-1"},  // a day past the month counts as its last
  };
  for (const auto& move : moves) EXPECT_EQ(Text(MovedBy(move.from, move.days)), move.to) << move.to;
}

// The range is exactly a hundred years long, so each pair of digits matches one year in it. For
// 2026 it runs from 1976 to 2075, which puts 75 and 76 a century apart; for 2090 it runs from 2040
// to 2139.
TEST(TwoDigitYears, LieFromFiftyYearsBeforeToFortyNineAfterTheCurrentYear) {
  const struct {
    int written, thisYear, year;
  } cases[] = {
      {30, 2026, 2030}, {80, 2026, 1980}, {75, 2026, 2075}, {76, 2026, 1976}, {0, 2026, 2000},
      // Late in a century the next one is reached as well as the one before.
      {20, 2090, 2120}, {39, 2090, 2139}, {40, 2090, 2040}, {95, 2090, 2095},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sys::NearestYear(c.written, c.thisYear), c.year) << c.written << " in " << c.thisYear;
}

class Editors : public test::SkinDisplayFixture {
 protected:
  void SetUp() override {
    heard.clear();
    clicks = 0;
    SkinDisplayFixture::SetUp();
    root = Place(class_Window, nullptr, 0, 0, 400, 300, 0xD4D0C8);
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
  }

  CalendarControl* NewCalendar(Date date) {
    auto* calendar =
        static_cast<CalendarControl*>(Place(class_CalendarControl, root, 10, 10, 168, 198, 0xC3D9FF));
    // The selected date and the month on show are separate fields, so all three are set to agree
    // before Create builds the grid and the two boxes from them.
    calendar->dateValue = date;
    calendar->shownMonth = date.month;
    calendar->shownYear = date.year;
    CalendarBodies bodies;
    bodies.NotifyChanged = Calendar_Changed;
    FillInstance(calendar, bodies);
    EXPECT_TRUE(calendar->Create());
    return calendar;
  }

  DataBox* NewDataBox(Class* type, void* data) {
    auto* box = static_cast<DataBox*>(Place(class_DataBox, root, 10, 250, 200, 20, 0xFFFFFF));
    // The box works on the caller's variable through this pointer, so the tests read the stored
    // result from their own local.
    box->type = type;
    box->data = data;
    DataBoxBodies bodies;
    bodies.NotifyChanged = Box_Changed;
    FillInstance(box, bodies);
    EXPECT_TRUE(box->Create());
    return box;
  }

  // The grid's point at the middle of the cell `index` places after the first.
  static int CellX(int index) { return 12 + 24 * (index % 7); }
  static int CellY(int index) { return 25 + 20 * (index / 7) + 8; }

  static void Type(Window* window, const char* text) {
    // Sends one key hit per character, with no key code and only the character filled in. Keys
    // such as Enter therefore have to be sent separately, through window_OnKeyDown.
    for (; *text; text++) DispatchKey(window, window_OnKeyHit.vid, 0, com::unichar(*text));
  }
};

// An empty date is handed in, and the calendar has to replace it with today in the selected date
// as well as in the month on show.
TEST_F(Editors, AnUnsetDateShowsTodaysMonthWithTodayHighlighted) {
  CalendarControl* calendar = NewCalendar({});
  Date today = sys::Today();
  EXPECT_EQ(Text(calendar->dateValue), Text(today));
  EXPECT_EQ(calendar->shownMonth, today.month);
  EXPECT_EQ(calendar->shownYear, today.year);
  // Walks from the first cell to today one day at a time, so the count gives the position today
  // has in the grid.
  Date cell = FirstCell(today.year, today.month);
  int index = 0;
  while (Text(cell) != Text(today)) cell = MovedBy(cell, 1), index++;
  Pass();
  // Nine left and seven up from the middle is near the corner of the cell, clear of the figures,
  // so it shows the highlight's own colour.
  EXPECT_EQ(At(calendar->daysGrid, CellX(index) - 9, CellY(index) - 7), 0x000080u);
}

TEST_F(Editors, TheGridIsDrawnWithWeekendsOtherMonthsAndTheSelectedDay) {
  CalendarControl* calendar = NewCalendar({2026, sys::march, 1});
  Pass();
  Window* grid = calendar->daysGrid;
  // Counts the pixels of one colour in the 21 by 16 area around a cell's middle, 336 in all. The
  // checks use rough minimums, since the exact shape of the figures depends on the font.
  auto count = [&](int index, uint color) {
    int n = 0;
    for (int y = CellY(index) - 8; y <= CellY(index) + 7; y++)
      for (int x = CellX(index) - 10; x <= CellX(index) + 10; x++) n += At(grid, x, y) == color;
    return n;
  };
  EXPECT_EQ(At(grid, 1, 2), 0xC3D9FFu) << "the header band";
  EXPECT_EQ(At(grid, 60, 20), 0xD3D3D3u) << "the line under it";
  EXPECT_EQ(At(grid, 3, 24), 0xEEEEEEu) << "Sunday's column";
  EXPECT_EQ(At(grid, 150, 24), 0xEEEEEEu) << "Saturday's column";
  EXPECT_EQ(At(grid, 30, 24), 0xFFFFFFu) << "weekdays keep the window's white";
  // 1 March, the first cell of the second row, in its box with white figures.
  EXPECT_GT(count(7, 0x000080), 200);
  EXPECT_GT(count(7, 0xFFFFFF), 5);
  // 22 February, outside the month, grey on the weekend column.
  EXPECT_GT(count(0, 0x808080), 5);
  // The first cell shows a day that is not selected, so the highlight colour must be missing there
  // altogether.
  EXPECT_EQ(count(0, 0x000080), 0);
  // 2 March, a weekday of the month, black.
  EXPECT_GT(count(8, 0x000000), 5);
}

TEST_F(Editors, ArrowKeysMoveTheSelectedDayAcrossMonthsAndYears) {
  const struct {
    Date from;
    KeyCode key;
    uint modifiers;
    const char* to;
  } cases[] = {
      {{2026, sys::march, 31}, KeyCode::right, 0, "2026-4-1"},
      {{2026, sys::january, 1}, KeyCode::left, 0, "2025-12-31"},
      {{2026, sys::march, 3}, KeyCode::up, 0, "2026-2-24"},
      {{2026, sys::december, 30}, KeyCode::down, 0, "2027-1-6"},
      {{2026, sys::march, 31}, KeyCode::right, keyShift, "2026-3-31"},
  };
  // Each row gets a calendar of its own, destroyed at the end of the round, so no selection or
  // focus carries over.
  for (const auto& c : cases) {
    CalendarControl* calendar = NewCalendar(c.from);
    // The arrows move the day only while the grid is active. Clearing the log after this leaves
    // just what the key itself causes.
    Activate(calendar->daysGrid);
    heard.clear();
    // False means that the key was taken. The modifiers are joined to the key value in the same
    // word.
    EXPECT_FALSE(window_OnKeyHit(calendar, KeyValue(c.key) | c.modifiers, 0));
    EXPECT_EQ(Text(calendar->dateValue), c.to);
    // The month on show has to follow the selected day, or a step over the end of a month would
    // move the selection out of sight.
    EXPECT_EQ(calendar->shownMonth, calendar->dateValue.month) << c.to;
    EXPECT_EQ(calendar->shownYear, calendar->dateValue.year) << c.to;
    // Shift with an arrow leaves the date where it was, yet it tells one "changed" like the plain
    // arrows.
    EXPECT_EQ(heard, (std::vector<std::string>{"changed"})) << c.to;
    EXPECT_TRUE(window_OnKeyHit(calendar, KeyValue(KeyCode::a), 'a')) << "other keys pass";
    calendar->Destroy(0);
  }
  // Without the grid active the arrows are taken and do nothing.
  CalendarControl* calendar = NewCalendar({2026, sys::march, 31});
  // Now the month box holds the focus. The arrow is still consumed, but neither the date nor the
  // master hears of it.
  Activate(calendar->monthBox);
  heard.clear();
  EXPECT_FALSE(window_OnKeyHit(calendar, KeyValue(KeyCode::right), 0));
  EXPECT_EQ(Text(calendar->dateValue), "2026-3-31");
  EXPECT_TRUE(heard.empty());
}

TEST_F(Editors, TheYearBoxReadsTwoDigitsAsTheNearestYearAndTheArrowsStepTheMonth) {
  CalendarControl* calendar = NewCalendar({2026, sys::january, 15});
  auto* yearEdit = static_cast<EditBox*>(calendar->yearBox->editor);
  ASSERT_NE(yearEdit, nullptr);
  EXPECT_STREQ(yearEdit->GetContents(), "2026");
  EXPECT_FALSE(yearEdit->style.Has(EditBoxBits::hScroll));
  int thisYear = sys::Today().year;
  for (const char* typed : {"30", "80", "1900"}) {
    // The editor is fetched anew each time instead of being kept in yearEdit, so the test does not
    // rely on the same object surviving Enter.
    static_cast<EditBox*>(calendar->yearBox->editor)->SetContents("");
    Type(calendar->yearBox, typed);
    window_OnKeyDown(calendar->yearBox, KeyValue(KeyCode::enter), 0);
    // Only values below 100 are taken as two digits; 1900 is kept as written. The box then shows
    // the full year in place of the typed digits.
    int expected = atoi(typed) < 100 ? sys::NearestYear(atoi(typed), thisYear) : atoi(typed);
    EXPECT_EQ(calendar->shownYear, expected) << typed;
    EXPECT_EQ(atoi(static_cast<EditBox*>(calendar->yearBox->editor)->GetContents()), expected);
  }
  if (thisYear / 100 == 20) {
    EXPECT_EQ(sys::NearestYear(30, thisYear), 2030);
    EXPECT_EQ(sys::NearestYear(80, thisYear), 1980);
  }

  // Puts the view back to January 2026 after the typed years. The selected date is still 15
  // January, which the last check relies on.
  calendar->shownYear = 2026;
  calendar->shownMonth = sys::january;
  auto* monthEdit = static_cast<DropBox*>(calendar->monthBox->editor);
  ASSERT_NE(monthEdit, nullptr);
  EXPECT_FALSE(monthEdit->GetShowButton());
  EXPECT_EQ(monthEdit->GetAlignment(), gfx::right);
  EXPECT_STREQ(calendar->prevButton->text, "\xC2\xAB");
  EXPECT_EQ(calendar->prevButton->GetHotKey(), KeyValue(KeyCode::pageUp));
  // A hit of the hot key stands for a click on the arrow button. Back from January 2026 leads to
  // December 2025, so the year box has to change too.
  window_OnKeyHit(calendar->prevButton, KeyValue(KeyCode::hotKey), 0);
  EXPECT_EQ(calendar->shownMonth, sys::december);
  EXPECT_EQ(calendar->shownYear, 2025);
  EXPECT_STREQ(static_cast<EditBox*>(calendar->yearBox->editor)->GetContents(), "2025");
  // Stepping hands the focus to the grid, so the arrow keys work on the days straight away.
  EXPECT_TRUE(calendar->daysGrid->active);
  // Two steps forward cross the year again: December 2025, January 2026, February 2026.
  window_OnKeyHit(calendar->nextButton, KeyValue(KeyCode::hotKey), 0);
  window_OnKeyHit(calendar->nextButton, KeyValue(KeyCode::hotKey), 0);
  EXPECT_EQ(calendar->shownMonth, sys::february);
  EXPECT_EQ(calendar->shownYear, 2026);
  EXPECT_EQ(Text(calendar->dateValue), "2026-1-15") << "stepping shows, it does not select";
}

TEST_F(Editors, ADateIsEditedInADropBoxWhoseCalendarClosesOnTheSelectedDay) {
  Date date{2026, sys::march, 10};
  // The type is looked up by name in the runtime, and it is the type that makes the data box
  // choose a DateDropBox as its editor.
  DataBox* box = NewDataBox(Named("ovrin::sys::Date"), &date);
  auto* dropBox = static_cast<sys::DateDropBox*>(box->editor);
  ASSERT_NE(dropBox, nullptr);
  ASSERT_EQ(dropBox->_class, sys::class_DateDropBox);
  EXPECT_STREQ(dropBox->GetContents(), "Tuesday, March 10, 2026");

  window_OnLeftButtonDown(dropBox, 5, 5, 0);
  ASSERT_TRUE(dropBox->IsOpen());
  CalendarControl* calendar = dropBox->calendar;
  // The calendar is the drop box's pull-down window, so closing the one ends the other.
  ASSERT_EQ(dropBox->pulledWindow, calendar);
  EXPECT_EQ(Text(calendar->dateValue), "2026-3-10");
  // 12 March lies 18 cells after 22 February. Another day only selects it.
  Window* grid = calendar->daysGrid;
  heard.clear();
  window_OnLeftButtonDown(grid, CellX(18), CellY(18), Modifiers::left);
  window_OnLeftButtonUp(grid, CellX(18), CellY(18), 0);
  EXPECT_TRUE(dropBox->IsOpen());
  EXPECT_EQ(Text(date), "2026-3-12");
  EXPECT_STREQ(dropBox->GetContents(), "Thursday, March 12, 2026");
  // Press and release together tell two changes, neither of them closing: picking a different day
  // stores it at once but leaves the calendar open for another choice.
  EXPECT_EQ(heard, (std::vector<std::string>{"box changed", "box changed"}));
  // A day of February is not taken by a press in March.
  window_OnLeftButtonDown(grid, CellX(0), CellY(0), Modifiers::left);
  EXPECT_EQ(Text(date), "2026-3-12");
  // The selected day again closes the pull-down.
  window_OnLeftButtonDown(grid, CellX(18), CellY(18), Modifiers::left);
  EXPECT_FALSE(dropBox->IsOpen());
  EXPECT_FALSE(calendar->created);
  EXPECT_EQ(Text(date), "2026-3-12");

  // Typed text that reads as a date is stored on Enter; text that does not
  // is put back to the date held.
  for (const char* typed : {"Dec 25 2026", "no date"}) {
    dropBox = static_cast<sys::DateDropBox*>(box->editor);
    dropBox->editBox->SetContents("");
    Type(dropBox->editBox, typed);
    // Enter goes to the data box rather than to the edit field, since the box is what stores the
    // value.
    window_OnKeyDown(box, KeyValue(KeyCode::enter), 0);
    EXPECT_EQ(Text(date), "2026-12-25") << typed;
    EXPECT_STREQ(static_cast<DropBox*>(box->editor)->GetContents(), "Friday, December 25, 2026");
  }
}

TEST_F(Editors, AnUnsetDateIsEditedFromToday) {
  Date date{};
  DataBox* box = NewDataBox(Named("ovrin::sys::Date"), &date);
  ASSERT_NE(box->editor, nullptr);
  // Creating the editor already writes today into the variable, so the box, its calendar and the
  // caller's data agree before anything is typed.
  EXPECT_EQ(Text(date), Text(sys::Today()));
  EXPECT_EQ(Text(static_cast<sys::DateDropBox*>(box->editor)->calendar->dateValue), Text(date));
}

TEST_F(Editors, AnEnumerationIsPickedFromADropBoxOfItsValues) {
  sys::Month month = sys::march;
  DataBox* box = NewDataBox(Named("ovrin::sys::Month"), &month);
  auto* dropBox = static_cast<DropBox*>(box->editor);
  ASSERT_NE(dropBox, nullptr);
  ASSERT_TRUE(oClass_IsDerived(dropBox->_class, class_DropBox));
  // One row per month, each holding the enumeration's value from 0 for January to 11 for December,
  // in that order.
  ASSERT_EQ(dropBox->GetRowCount(), 12);
  int index = 0;
  for (DataRow* row = dropBox->GetFirstRow(); row; row = row->GetNextRow(), index++)
    EXPECT_EQ(*static_cast<int*>(row->GetData(dropBox->firstField)), index);
  // The list has to open on the value already stored, here March, and not on its first row.
  ASSERT_NE(dropBox->currentRow, nullptr);
  EXPECT_EQ(*static_cast<int*>(dropBox->currentRow->GetData(dropBox->firstField)), sys::march);

  // Pressed on the box, dragged down the list and let go on a row: stored
  // at once, closing the list.
  window_OnLeftButtonDown(dropBox, 5, 5, 0);
  ListBox* list = dropBox->listBox;
  ASSERT_TRUE(dropBox->IsOpen());
  // The middle of the row with index 5, June, less the distance the list is scrolled, since the
  // handlers take positions in the visible part.
  int y = 5 * list->rowHeight + list->rowHeight / 2 - list->scroll.y;
  heard.clear();
  // The pointer enters with the left button still held from the press on the box, so the release
  // below counts as the end of one drag.
  window_OnMouseOver(list, 5, y, Modifiers::left);
  window_OnMouseMove(list, 5, y, Modifiers::left);
  window_OnLeftButtonUp(list, 5, y, 0);
  EXPECT_EQ(month, sys::june);
  EXPECT_FALSE(dropBox->IsOpen());
  // Picking from the list tells a single change that also closes, unlike a day in the calendar,
  // which first only selects.
  EXPECT_EQ(heard, (std::vector<std::string>{"box changed closing"}));
  EXPECT_FALSE(box->Save()) << "nothing typed, nothing left to save";
}

TEST_F(Editors, ARepeatButtonClicksOnThePressThenAfterHalfASecondThenEveryTenth) {
  auto* button = static_cast<sys::RepButton*>(Place(sys::class_RepButton, root, 10, 10, 20, 20, 0));
  ButtonBodies bodies;
  bodies.NotifyClicked = Counted;
  FillInstance(button, bodies);
  ASSERT_TRUE(button->Create());
  // The first timer covers the wait after the press, the second the steady repeats. The two take
  // turns and are not running together at any point checked here.
  Timer* first = button->delayTimer;
  Timer* next = button->repeatTimer;
  EXPECT_DOUBLE_EQ(first->delay, 0.5);
  EXPECT_DOUBLE_EQ(next->delay, 0.1);

  window_OnLeftButtonDown(button, 5, 5, Modifiers::left);
  // The press clicks at once, before any timer has run out, and starts only the first delay.
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(first->started);
  EXPECT_FALSE(next->started);
  // Running out gives the second click and hands over: the delay timer stops and the repeat timer
  // starts. Each expiry of that one adds a click, which makes four after two more.
  Expire(first);
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(first->started);
  EXPECT_TRUE(next->started);
  Expire(next);
  Expire(next);
  EXPECT_EQ(clicks, 4);
  // Off the button the repeats pause; back on it they go on.
  window_OnMouseLeave(button, Modifiers::left);
  EXPECT_FALSE(next->started);
  window_OnMouseOver(button, 5, 5, Modifiers::left);
  EXPECT_TRUE(next->started);
  // The release stops them and adds no click.
  window_OnLeftButtonUp(button, 5, 5, 0);
  EXPECT_EQ(clicks, 4);
  EXPECT_FALSE(next->started);
  EXPECT_FALSE(first->started);
  // The same entry as above but without the button held, so the repeats must not start again.
  window_OnMouseOver(button, 5, 5, 0);
  EXPECT_FALSE(next->started) << "no repeats once let go";
  // The hot key clicks once per hit.
  EXPECT_FALSE(window_OnKeyHit(button, KeyValue(KeyCode::hotKey), 0));
  EXPECT_EQ(clicks, 5);
  // Taken down while held, it stops repeating.
  window_OnLeftButtonDown(button, 5, 5, Modifiers::left);
  // Takes the button into the repeating phase first, so that Destroy has a running timer to stop.
  Expire(first);
  ASSERT_TRUE(next->started);
  button->Destroy(0);
  EXPECT_FALSE(next->started);
  EXPECT_FALSE(first->started);
}

}  // namespace

// GoogleTest owns the registered environment and deletes it after the run; it sets the runtime up
// before the first test, which the class lookups by name depend on.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
