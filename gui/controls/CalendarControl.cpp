// The calendar. Sections: the grid's arithmetic, telling the master, the
// grid (drawing and picking), the keys, the month and year, construction
// and registration.
#include "gui/controls/CalendarControl.h"

#include "com/runtimeFiles.h"
#include "gfx/FontResource.h"
#include "gfx/Surface.h"
#include "gui/Key.h"
#include "gui/controls/DataBox.h"
#include "gui/controls/DropBox.h"
#include "gui/controls/EditBox.h"

namespace ovrin::gui::controls {

// Draws a seven-by-seven grid of days under a month box, a year box and two arrow buttons, and
// lets the user pick a day by mouse or arrow key. Two pieces of state are kept apart: dateValue is
// the selected day, while shownMonth and shownYear say which page the grid shows. The arrows and
// boxes change only the page; a pick or an arrow key changes both and then tells the master. The
// boxes edit the page fields in place through pointers, so code that changes those fields itself
// must refresh them. Registration has to run before an instance is built, because it fills the
// class and property pointers that construction uses.
com::Class* class_CalendarControl;

#define OVRIN_DEFINE_CALENDAR_SLOT(name, declaration, ...) \
  com::VirtualSlot<__VA_ARGS__> calendar_##name;
OVRIN_CALENDAR_METHODS(OVRIN_DEFINE_CALENDAR_SLOT)
#undef OVRIN_DEFINE_CALENDAR_SLOT

namespace {

// These three stay null until DeclareImports fills them from the table at the end; GiveFont and
// NewChild check for null before using what they are given.
com::Property* property_font;
com::Class* class_Month;
com::Class* class_int;

constexpr uint calendarBlue = 0xC3D9FF;
constexpr uint ink = 0x000080;
constexpr uint weekend = 0xEEEEEE;
constexpr uint gridLine = 0xD3D3D3;
constexpr uint otherMonth = 0x808080;
constexpr uint white = 0xFFFFFF;
constexpr uint black = 0x000000;

// Seven rows are enough for any month: the grid starts at most 13 days before the 1st, which
// leaves 49 - 13 = 36 cells for at most 31 days.
constexpr int rows = 7;
constexpr int columns = 7;
constexpr int headerHeight = 20;

}  // namespace

// ---- [arithmetic] ----

namespace {

// Rounds towards minus infinity where C++ division rounds towards zero: -1 / 12 is 0 with a
// remainder, and the signs differ, so the result becomes -1.
int FloorDiv(int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Months outside 0-11 counted into the years around, and a day outside the
// month brought inside it, so that an owner's odd date never walks far.
sys::Date Normalised(sys::Date date) {
  // Month 14 of a year becomes month 2 of the next, and month -1 becomes month 11 of the year
  // before. The month has to be settled first, since the day is then clamped to that month's
  // length.
  int month = int(date.month);
  int year = date.year + FloorDiv(month, 12);
  month -= FloorDiv(month, 12) * 12;
  int length = sys::MonthLength(year, month);
  int day = date.day < 1 ? 1 : date.day > length ? length : date.day;
  return {year, sys::Month(month), day};
}

// Good for steps of one month either way: crossing the end of a year sets January or December
// outright instead of carrying a remainder over.
void StepMonth(int* year, int* month, int by) {
  *month += by;
  if (*month > sys::december) {
    *month = sys::january;
    ++*year;
  } else if (*month < sys::january) {
    *month = sys::december;
    --*year;
  }
}

bool SameDay(const sys::Date& a, const sys::Date& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

}  // namespace

// Finds the Sunday that opens the grid, always at least a full week before the 1st, so days of the
// previous month can be picked even when the 1st is itself a Sunday. If the 1st is a Wednesday,
// day is 1 - 3 - 7 = -9, and after a 31-day month the grid starts on the 22nd.
sys::Date FirstCell(int year, sys::Month month) {
  sys::Date first = Normalised({year, month, 1});
  int day = 1 - int(first.GetDayOfTheWeek()) - 7;
  int y = first.year, m = int(first.month);
  if (day <= 0) {
    StepMonth(&y, &m, -1);
    day += sys::MonthLength(y, m);
  }
  return {y, sys::Month(m), day};
}

// Adds the days to the day number, then walks month by month until it fits. The walk is short for
// the steps used here, 1 and 7 days. From 3 March, -7 gives -4, and adding a 28-day February gives
// the 24th.
sys::Date MovedBy(sys::Date date, int days) {
  date = Normalised(date);
  int y = date.year, m = int(date.month);
  int day = date.day + days;
  while (day > sys::MonthLength(y, m)) {
    // The length taken off is that of the month being left, so it must be subtracted before the
    // step; going backwards the order is reversed, because there the length of the month being
    // entered is added.
    day -= sys::MonthLength(y, m);
    StepMonth(&y, &m, 1);
  }
  while (day <= 0) {
    StepMonth(&y, &m, -1);
    day += sys::MonthLength(y, m);
  }
  return {y, sys::Month(m), day};
}

// ---- [master] ----

namespace {

CalendarControl* AsCalendar(Window* window) { return static_cast<CalendarControl*>(window); }

// The grid's and the boxes' handlers run on the child; the calendar is its parent.
CalendarControl* CalendarOf(Window* child) { return AsCalendar(child->parent); }

// Looks the slot up in the calendar's own table but runs it on the master, with the close flag as
// argument. Without a master nobody is told.
void TellChanged(CalendarControl* calendar, bool close) {
  if (Window* master = calendar->GetMaster())
    calendar_NotifyChanged.Entry(calendar->_vTbl)(master, close);
}

void ShowMonthOf(CalendarControl* calendar, const sys::Date& date) {
  calendar->shownMonth = date.month;
  calendar->shownYear = date.year;
}

// The boxes show shownMonth and shownYear through pointers and don't notice when the fields are
// written directly, so this follows a ShowMonthOf on a calendar already in use.
void RefreshBoxes(CalendarControl* calendar) {
  calendar->monthBox->Refresh();
  calendar->yearBox->Refresh();
}

}  // namespace

// ---- [grid] ----

namespace {

gfx::ColorAlpha Opaque(uint rgb) { return gfx::ColorAlpha::FromColor(255, gfx::Color{rgb}); }

// The centre of a column 24 pixels wide: 12 for the first, 156 for the last, and seven columns
// fill the 168 pixels of the client width. CellY, by contrast, gives the top of a row.
int CellX(int column) { return 12 + 24 * column; }
int CellY(int row) { return 25 + 20 * row; }

void DrawHeader(gfx::Surface* surface, int w) {
  static const char* const weekdays[columns] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  surface->SetBackground(Opaque(calendarBlue));
  surface->Area(0, 0, w, headerHeight - 1);
  surface->SetForeground(Opaque(black));
  for (int column = 0; column < columns; column++)
    gfx::Surface::CenterTextf(surface, CellX(column), 0, "%c", weekdays[column][0]);
}

void DrawFrame(gfx::Surface* surface, int w, int h) {
  surface->SetBackground(Opaque(weekend));
  // The two shaded strips are the columns of Sunday, 0 to 24, and Saturday, 144 to 168. They are
  // painted before the lines and the days, which would otherwise be covered.
  surface->Area(0, headerHeight, 24, h);
  surface->Area(144, headerHeight, 168, h);
  surface->SetForeground(Opaque(gridLine));
  surface->DrawLine(0, headerHeight, w, headerHeight);
  surface->DrawLine(0, headerHeight, 0, h);
  surface->SetForeground(Opaque(calendarBlue));
  surface->DrawLine(w - 1, headerHeight, w - 1, h);
  surface->DrawLine(0, h - 1, w, h - 1);
}

void DrawCell(const CalendarControl* calendar, gfx::Surface* surface, const sys::Date& cell,
              int x, int y) {
  // Comparing the month alone is enough, as the 49 days of the grid can't reach the same month of
  // another year.
  bool inMonth = cell.month == calendar->shownMonth;
  uint color = inMonth ? black : otherMonth;
  // The selected day is marked wherever it appears, also among the grey days of a neighbouring
  // month, where its number stays grey on the dark box.
  if (SameDay(cell, calendar->dateValue)) {
    surface->SetBackground(Opaque(ink));
    surface->Area(x - 10, y, x + 10, y + 15);
    color = inMonth ? white : otherMonth;
  }
  surface->SetForeground(Opaque(color));
  gfx::Surface::CenterTextf(surface, x, y, "%d", cell.day);
}

void Grid_OnRedraw(Window* grid, gfx::Surface* surface) {
  CalendarControl* calendar = CalendarOf(grid);
  const int w = grid->clientSize.w, h = grid->clientSize.h;
  surface->TextOpacity(false);
  DrawHeader(surface, w);
  DrawFrame(surface, w, h);
  sys::Date cell = FirstCell(calendar->shownYear, calendar->shownMonth);
  for (int row = 0; row < rows; row++)
    for (int column = 0; column < columns; column++) {
      DrawCell(calendar, surface, cell, CellX(column), CellY(row));
      cell = MovedBy(cell, 1);
    }
}

// The cell under a point of the grid; false when the point misses every
// cell's box, or the cell lies outside the shown month and that counts.
bool CellAt(const CalendarControl* calendar, int px, int py, bool anyMonth, sys::Date* found) {
  // Walks the cells in the same order and from the same start as Grid_OnRedraw, so a hit yields
  // the date drawn there; a change to one loop must be made in the other.
  sys::Date cell = FirstCell(calendar->shownYear, calendar->shownMonth);
  for (int row = 0; row < rows; row++)
    for (int column = 0; column < columns; column++) {
      int x = CellX(column), y = CellY(row);
      // A box is 21 by 16 pixels, edges included, with gaps between boxes that hit nothing. The
      // point (40, 50) lies in column 1 (26 to 46) and row 1 (45 to 60), the ninth cell.
      bool inside = px >= x - 10 && px <= x + 10 && py >= y && py <= y + 15;
      if (inside) {
        *found = cell;
        // The date has been stored by now even if the answer is false, so callers may use it only
        // after true.
        return anyMonth || cell.month == calendar->shownMonth;
      }
      cell = MovedBy(cell, 1);
    }
  return false;
}

// Selects the day under the point, turns the page to its month and tells the master. The master is
// told even when the day is the one already selected, so a press and its release on one day notify
// twice.
void Pick(Window* grid, int px, int py, bool anyMonth, bool click) {
  CalendarControl* calendar = CalendarOf(grid);
  sys::Date cell;
  if (!CellAt(calendar, px, py, anyMonth, &cell)) return;
  // The hold lasts to the end of the function and so spans the master's handler, which runs the
  // owner's code.
  Held hold(calendar);
  // Must be worked out before dateValue is overwritten, or it would hold for every click. Pressing
  // the day that is already selected asks the master to close; pressing another day only selects
  // it.
  bool close = click && SameDay(cell, calendar->dateValue);
  calendar->dateValue = cell;
  ShowMonthOf(calendar, cell);
  calendar->Update(nullptr);
  RefreshBoxes(calendar);
  TellChanged(calendar, close);
}

bool Grid_OnLeftButtonDown(Window* grid, int x, int y, uint) {
  // A press takes days of the shown month only. Taking a neighbouring month's day would turn the
  // page while the button is down, and the next move would pick whatever date had slid under the
  // pointer.
  Pick(grid, x, y, false, true);
  return true;
}

bool Grid_OnLeftButtonUp(Window* grid, int x, int y, uint) {
  // The release also accepts days of the neighbouring months, so clicking a grey day selects it
  // and turns the page at this point.
  Pick(grid, x, y, true, false);
  return true;
}

bool Grid_OnMouseMove(Window* grid, int x, int y, uint mods) {
  if ((mods & Modifiers::left) && !(mods & Modifiers::isSideEffect)) Pick(grid, x, y, false, false);
  return true;
}

}  // namespace

// ---- [keys] ----

namespace {

// The day step of an arrow key, 0 for any other key.
int DayStep(uint code) {
  switch (static_cast<KeyCode>(code)) {
    case KeyCode::left: return -1;
    case KeyCode::right: return 1;
    case KeyCode::up: return -7;
    case KeyCode::down: return 7;
    default: return 0;
  }
}

// Moves the selection by arrow key while the grid is the active child. Other keys return true
// untouched; arrow keys return false, whether or not the grid was active to use them.
bool Calendar_OnKeyHit(Window* window, uint key, com::unichar) {
  int step = DayStep(KeyCodeOf(key));
  if (!step) return true;
  CalendarControl* calendar = AsCalendar(window);
  if (!calendar->daysGrid->active) return false;
  Held hold(calendar);
  bool withModifiers = (key & ~keyCodeMask) != 0;
  // With a modifier held the date stays, but the rest still runs: the page returns to the selected
  // day's month and the master is told.
  if (!withModifiers) calendar->dateValue = MovedBy(calendar->dateValue, step);
  ShowMonthOf(calendar, calendar->dateValue);
  TellChanged(calendar, false);
  RefreshBoxes(calendar);
  calendar->Update(nullptr);
  return false;
}

}  // namespace

// ---- [month and year] ----

namespace {

// Turns the page without touching dateValue or telling the master. The year box is refreshed only
// when the step crosses a year, as from December to January.
bool StepShownMonth(Window* master, int by) {
  CalendarControl* calendar = AsCalendar(master);
  int year = calendar->shownYear, month = int(calendar->shownMonth);
  StepMonth(&year, &month, by);
  calendar->shownMonth = sys::Month(month);
  if (year != calendar->shownYear) {
    calendar->shownYear = year;
    calendar->yearBox->Refresh();
  }
  calendar->monthBox->Refresh();
  calendar->Update(nullptr);
  // Clicking an arrow hands the focus back to the grid, because Calendar_OnKeyHit acts on arrow
  // keys only while the grid is active.
  Activate(calendar->daysGrid);
  return true;
}

bool Prev_NotifyClicked(Window* master, Button*, int, int, uint) {
  return StepShownMonth(master, -1);
}

bool Next_NotifyClicked(Window* master, Button*, int, int, uint) {
  return StepShownMonth(master, 1);
}

// The data box's own creation first: it builds the editor that is then set up.
bool BuildEditor(Window* box) { return window_OnPostCreate.OfClass(box->_class, box); }

bool MonthBox_OnPostCreate(Window* window) {
  bool built = BuildEditor(window);
  // The cast is unchecked and relies on the data box building a DropBox for the Month type; a
  // missing editor is simply skipped.
  if (auto* dropBox = static_cast<DropBox*>(static_cast<DataBox*>(window)->editor)) {
    dropBox->SetShowButton(false);
    dropBox->SetAlignment(gfx::right);
  }
  return built;
}

bool YearBox_OnPostCreate(Window* window) {
  bool built = BuildEditor(window);
  if (auto* editBox = static_cast<EditBox*>(static_cast<DataBox*>(window)->editor))
    editBox->style.Set(EditBoxBits::hScroll, false);
  return built;
}

bool MonthBox_NotifyChanged(Window* master, bool closingDropDown) {
  CalendarControl* calendar = AsCalendar(master);
  // The box has already written the new month into shownMonth, so a repaint is all that is left.
  // Focus moves to the grid only once the list closes, so that choosing within it isn't
  // interrupted.
  calendar->Update(nullptr);
  if (closingDropDown) Activate(calendar->daysGrid);
  return true;
}

bool YearBox_NotifyChanged(Window* master, bool) {
  CalendarControl* calendar = AsCalendar(master);
  // A year from 0 to 99 is taken as shorthand and resolved against today's year, then the box is
  // refreshed to show the result. A year of 100 or more stays as typed.
  if (calendar->shownYear >= 0 && calendar->shownYear < 100) {
    calendar->shownYear = sys::NearestYear(calendar->shownYear, sys::Today().year);
    calendar->yearBox->Refresh();
  }
  calendar->Update(nullptr);
  Activate(calendar->daysGrid);
  return true;
}

}  // namespace

// ---- [construction] ----

namespace {

void GiveFont(Window* window) {
  if (!property_font) return;
  auto* font = static_cast<gfx::FontResource*>(com::oInstance_New(gfx::class_FontResource));
  if (!font) return;
  font->SetFaceName("Verdana");
  font->SetSize(8.25f);
  font->SetBold(true);
  com::SetProperty<gfx::FontResource*>(property_font, window, font);
}

// A child held by the calendar, in its colours.
template <typename Child>
Child* NewChild(CalendarControl* calendar, com::Class* cls, int x, int y, int w, int h) {
  auto* child = static_cast<Child*>(cls ? com::oInstance_New(cls) : nullptr);
  if (!child) return nullptr;
  // This reference is the calendar's own, taken before the child gets a parent, and Destruct gives
  // it back. A null class or a failed creation returns null, which makes Construct fail.
  com::oInstance_IncRef(child);
  child->SetParent(calendar);
  const sys::Point at{x, y};
  const sys::Size size{w, h};
  child->SetPosition(&at);
  child->SetSize(&size);
  return child;
}

void Dress(Window* child) {
  child->SetBackground(gfx::Color{calendarBlue});
  child->SetForeground(gfx::Color{ink});
  GiveFont(child);
}

sys::RepButton* NewArrow(CalendarControl* calendar, int x, const char* caption, KeyCode hotKey,
                         bool (*clicked)(Window*, Button*, int, int, uint)) {
  auto* button = NewChild<sys::RepButton>(calendar, sys::class_RepButton, x, 8, 16, 16);
  if (!button) return nullptr;
  button->SetBevel(false);
  button->options.Set(ButtonBits::offset, false);
  button->SetInactive(true);
  Dress(button);
  button->SetTextProperty(caption);
  button->SetHotKey(KeyValue(hotKey));
  ButtonBodies bodies;
  bodies.NotifyClicked = clicked;
  // Binds the handler for this one button; other buttons of the class keep theirs.
  com::FillInstance(button, bodies);
  return button;
}

DataBox* NewBox(CalendarControl* calendar, com::Class* type, void* data, int x, int w,
                bool (*postCreate)(Window*), bool (*changed)(Window*, bool)) {
  auto* box = NewChild<DataBox>(calendar, class_DataBox, x, 5, w, 20);
  if (!box) return nullptr;
  box->type = type;
  // The pointer leads into the calendar itself, at shownMonth or shownYear, and must match the
  // type set beside it, as the box edits the value in place.
  box->data = data;
  Dress(box);
  WindowBodies creation;
  creation.OnPostCreate = postCreate;
  com::FillInstance(box, creation);
  DataBoxBodies notifications;
  notifications.NotifyChanged = changed;
  com::FillInstance(box, notifications);
  return box;
}

Window* NewGrid(CalendarControl* calendar) {
  // The zero size is a placeholder: the anchors stretch the grid over the client area from 30
  // pixels down, which gives 168 by 168 in the initial client size.
  auto* grid = NewChild<Window>(calendar, class_Window, 0, 0, 0, 0);
  if (!grid) return nullptr;
  Anchor anchor{};
  anchor.left = anchor.right = anchor.bottom = {anchorOffset, {0}};
  anchor.top = {anchorOffset, {30}};
  SetAnchor(grid, &anchor);
  WindowBodies bodies;
  bodies.OnRedraw = Grid_OnRedraw;
  bodies.OnLeftButtonDown = Grid_OnLeftButtonDown;
  bodies.OnLeftButtonUp = Grid_OnLeftButtonUp;
  bodies.OnMouseMove = Grid_OnMouseMove;
  com::FillInstance(grid, bodies);
  return grid;
}

bool Calendar_OnCreate(Window* window) {
  CalendarControl* calendar = AsCalendar(window);
  const sys::Date unset{};
  // An all-zero date counts as unset and becomes today. A date given beforehand is kept, and the
  // shown month and year are then left as they are.
  if (SameDay(calendar->dateValue, unset)) {
    calendar->dateValue = sys::Today();
    ShowMonthOf(calendar, calendar->dateValue);
  }
  return true;
}

bool Calendar_OnPostCreate(Window* window) {
  CalendarControl* calendar = AsCalendar(window);
  // The grid takes the focus from the start, so the arrow keys work without a click first.
  if (calendar->active) Activate(calendar->daysGrid);
  return true;
}

}  // namespace

bool CalendarControl::Construct(void* instance) {
  auto* calendar = AsCalendar(static_cast<Window*>(static_cast<com::Instance*>(instance)));
  // The width is seven columns of 24 pixels; the height is the 30 pixels of the button row plus
  // 168 for the grid.
  const sys::Size client{168, 198};
  calendar->SetClientSize(&client);
  calendar->SetBackground(gfx::Color{calendarBlue});
  calendar->style.Set(WindowBits::tabCycle, true);
  calendar->prevButton = NewArrow(calendar, 3, "\xC2\xAB", KeyCode::pageUp, Prev_NotifyClicked);
  calendar->nextButton = NewArrow(calendar, 0, "\xC2\xBB", KeyCode::pageDown, Next_NotifyClicked);
  // The x of 0 passed above doesn't matter, since the anchor places the button 8 pixels from the
  // right edge: 144 to 160 at the initial width, clear of the year box, which ends at 138.
  if (calendar->nextButton) {
    Anchor topRight{};
    topRight.top = topRight.right = {anchorOffset, {8}};
    SetAnchor(calendar->nextButton, &topRight);
  }
  calendar->monthBox = NewBox(calendar, class_Month, &calendar->shownMonth, 25, 75,
                              MonthBox_OnPostCreate, MonthBox_NotifyChanged);
  calendar->yearBox = NewBox(calendar, class_int, &calendar->shownYear, 100, 38,
                             YearBox_OnPostCreate, YearBox_NotifyChanged);
  calendar->daysGrid = NewGrid(calendar);
  return calendar->prevButton && calendar->nextButton && calendar->monthBox &&
         calendar->yearBox && calendar->daysGrid;
}

// Gives back the reference NewChild took on each child, then clears the pointers so that none is
// left to a child that may be gone.
void CalendarControl::Destruct(void* instance) {
  auto* calendar = AsCalendar(static_cast<Window*>(static_cast<com::Instance*>(instance)));
  com::oInstance_DecRef(calendar->prevButton);
  com::oInstance_DecRef(calendar->nextButton);
  com::oInstance_DecRef(calendar->monthBox);
  com::oInstance_DecRef(calendar->yearBox);
  com::oInstance_DecRef(calendar->daysGrid);
  calendar->prevButton = calendar->nextButton = nullptr;
  calendar->monthBox = calendar->yearBox = nullptr;
  calendar->daysGrid = nullptr;
}

}  // namespace ovrin::gui::controls

// ---- [register] ----

using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

#define OVRIN_IMPORT_CALENDAR_SLOT(name, declaration, ...) \
  ImportSlot(&calendar_##name, "ovrin::gui::controls::CalendarControl", #name),
// Each slot entry ends in its own comma, which is why the property follows the macro without one.
// Registering and unregistering share this table, so an import added here is also forgotten.
const ImportDecl calendarImports[] = {
    OVRIN_CALENDAR_METHODS(OVRIN_IMPORT_CALENDAR_SLOT)
        ImportProperty(&property_font, "ovrin::gui::Window", "font"),
    ImportClass(&class_Month, "ovrin::sys::Month"),
    ImportClass(&class_int, "int"),
};
#undef OVRIN_IMPORT_CALENDAR_SLOT

}  // namespace

void RegisterModule_CalendarControl(Module* module) {
  ClassRegistration calendar = DeclareClass<CalendarControl, Window>(
      &class_CalendarControl, "ovrin::gui::controls::CalendarControl",
      "ovrin::gui::CommonControl", module);
  if (!calendar.cls) return;
  // The slots must be declared on the class before DeclareImports runs, because the import table
  // looks up these same slots by the class's name.
  calendar.DeclareSlots(CalendarBodies{});
  WindowBodies bodies;
  bodies.OnCreate = Calendar_OnCreate;
  bodies.OnPostCreate = Calendar_OnPostCreate;
  bodies.OnKeyHit = Calendar_OnKeyHit;
  calendar.Fill(bodies);
  AddDataMembers(calendar.cls, {
                                   OVRIN_MEMBER(CalendarControl, dateValue, "ovrin::sys::Date"),
                                   OVRIN_MEMBER(CalendarControl, shownMonth, "ovrin::sys::Month"),
                                   OVRIN_MEMBER(CalendarControl, shownYear, "int"),
                               });
  oClass_SetProperty(calendar.cls, "icon", ToClassValue("<:ovrin>controls/calendar.png"));
  DeclareImports(module, calendarImports);
}

void UnregisterModule_CalendarControl(Module* module) {
  ForgetImports(module, calendarImports);
  if (BelongsToProgram(module)) class_CalendarControl = nullptr;
}
