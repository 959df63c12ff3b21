/*
 * Turns a calendar date into text and back, works out its weekday, and supplies the control that
 * edits it inside a data box. Typed text is cut into words and numbers, one of three resolvers
 * decides which number is the day, month or year, and the date is stored only if that day exists
 * in that month. The editor is a drop box that owns a calendar, and the calendar's dateValue is
 * the date being edited: typing and picking both end there and are passed on to the data box. A
 * separate button class repeats its click while held, driven by two timers. Registration at the
 * end ties these functions to their classes.
 */
#include "sys/Date.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gui/Key.h"
#include "gui/Timer.h"
#include "gui/controls/CalendarControl.h"
#include "gui/controls/DataBox.h"
#include "gui/controls/EditBox.h"
#include "sys/String.h"

namespace ovrin::sys {

com::Class* class_RepButton;
com::Class* class_DateDropBox;

namespace {

// The fallback type for showing a date when the editor has no data box, or one without a type;
// typed text is parsed under it too.
com::Class* class_Date;

constexpr const char* dayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
// Used in both directions: printing indexes it with the zero-based month, and MonthOfWord matches
// typed words against the first three letters of each name.
constexpr const char* monthNames[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};

// A record read from text or from a channel may hold any number: a name
// outside its table prints as a mark instead of whatever lies past the table.
const char* NameIn(const char* const* names, int count, int index) {
  return index >= 0 && index < count ? names[index] : "???";
}

// The digit count is kept beside the value because leading zeros carry meaning: "05" and "5" are
// both 5, but only the first can be taken for a year.
struct WrittenNumber {
  long value;
  int digits;
};

bool InRange(long value, long lo, long hi) { return value >= lo && value <= hi; }

bool HasLetter(const char* run) {
  // The cast matters: isalpha is undefined for negative values, which a plain char above 127 can
  // be.
  for (; *run; ++run)
    if (isalpha(static_cast<unsigned char>(*run))) return true;
  return false;
}

// The month whose name starts like the word, or -1.
int MonthOfWord(const char* word) {
  // Three letters decide, whatever the case: "Sept" and "september" both give 8, while "Ma" is too
  // short to match March or May.
  for (int month = january; month <= december; ++month)
    if (!_strnicmp(word, monthNames[month], 3)) return month;
  return -1;
}

// Only a year written with exactly two digits is moved to a nearby century; "2024" and "5" are
// taken literally.
int YearAsWritten(const WrittenNumber& number, int thisYear) {
  return number.digits == 2 ? NearestYear(int(number.value), thisYear) : int(number.value);
}

// The month is already zero-based here, but the day is unchecked: the resolvers may leave a day
// the month doesn't have, and Date_OnGetDataFromString refuses it.
struct ParsedDate {
  int year;
  int month;
  long day;
};

// One number is the day in the current year; with two, one is the year, and a third is ignored. "5
// March 24" is day 5 of year 24, moved to the nearest century, but in "05 March 24" the 05 is the
// year and 24 the day.
bool ResolveWithMonthWord(int month, const WrittenNumber* numbers, int count, int thisYear,
                          ParsedDate* date) {
  if (count == 0) return false;
  if (count == 1) {
    *date = {thisYear, month, numbers[0].value};
    return true;
  }
  const WrittenNumber& first = numbers[0];
  const WrittenNumber& second = numbers[1];
  // "05" is read as a year, as is anything that cannot be a day.
  bool firstIsYear = !InRange(first.value, 1, 31) || (first.digits == 2 && first.value < 10);
  if (firstIsYear)
    *date = {YearAsWritten(first, thisYear), month, second.value};
  else
    *date = {YearAsWritten(second, thisYear), month, first.value};
  return true;
}

// Month first wins when both readings fit: "3/4" is March 4, and "25/3" falls through to the
// second test as March 25. A pair such as "3/2024" fits neither and is refused.
bool ResolveTwoNumbers(const WrittenNumber* numbers, int thisYear, ParsedDate* date) {
  long first = numbers[0].value;
  long second = numbers[1].value;
  if (InRange(first, 1, 12) && InRange(second, 1, 31)) {
    *date = {thisYear, int(first - 1), second};
    return true;
  }
  if (InRange(first, 1, 31) && InRange(second, 1, 12)) {
    *date = {thisYear, int(second - 1), first};
    return true;
  }
  return false;
}

// The order of the tests settles ambiguous input: year-month-day, year-day-month, day-month-year,
// then month-day-year. "25/12/2024" fails the first two because 2024 is neither a day nor a month,
// and the third makes it December 25. Reordering the tests changes what existing input means.
bool ResolveThreeNumbers(const WrittenNumber* numbers, int thisYear, ParsedDate* date) {
  const WrittenNumber& first = numbers[0];
  const WrittenNumber& second = numbers[1];
  const WrittenNumber& third = numbers[2];
  if (InRange(second.value, 1, 12) && InRange(third.value, 1, 31))
    *date = {YearAsWritten(first, thisYear), int(second.value - 1), third.value};
  else if (InRange(second.value, 1, 31) && InRange(third.value, 1, 12))
    *date = {YearAsWritten(first, thisYear), int(third.value - 1), second.value};
  else if (InRange(first.value, 1, 31) && InRange(second.value, 1, 12))
    *date = {YearAsWritten(third, thisYear), int(second.value - 1), first.value};
  else if (InRange(first.value, 1, 12) && InRange(second.value, 1, 31))
    *date = {YearAsWritten(third, thisYear), int(first.value - 1), second.value};
  else
    return false;
  return true;
}

}  // namespace

// Symmetric about the current year, so that late in a century a two-digit
// year can name the next one as well as the one before.
int NearestYear(int twoDigits, int thisYear) {
  // The result lies from 50 years before thisYear to 49 after, so each two-digit number names
  // exactly one year. In 2024, 73 stays 2073 and 74 becomes 1974; in 2080, 30 stays 2030 and 29
  // becomes 2129.
  int year = thisYear / 100 * 100 + twoDigits;
  if (year - thisYear > 49) return year - 100;
  if (thisYear - year > 50) return year + 100;
  return year;
}

Date Today() {
  DateTime now;
  now.GetLocalTime();
  return {now.year, now.month, now.day};
}

DayOfTheWeek Date::GetDayOfTheWeek() const {
  // The C++ remainder takes the sign of the dividend, so a date far enough before the epoch gives
  // a negative weekday: -3 becomes 4.
  int weekday = int((DaysSinceEpoch(year, month, day) + EPOCH_WEEKDAY) % 7);
  return DayOfTheWeek(weekday < 0 ? weekday + 7 : weekday);
}

char* Date_OnGetString(com::Class* cls, const Date* value, char* tempString, void* fieldData,
                       bool32* needClass) {
  // The day is padded with a space, not a zero, and that lets the text be read back: "05" after a
  // month name would be parsed as a year. sprintf knows no limit, so the caller's buffer must hold
  // the longest result.
  sprintf(tempString, "%s, %s %2d, %d", NameIn(dayNames, 7, value->GetDayOfTheWeek()),
          NameIn(monthNames, 12, value->month), value->day, value->year);
  return tempString;
}

// Works in two passes: gather the runs, then resolve them by how many numbers there are and
// whether a month was named. The caller's date is written only at the very end, so refused text
// leaves it untouched.
bool Date_OnGetDataFromString(com::Class* cls, Date* value, const char* string) {
  if (!string) return false;
  Date today = Today();

  int monthWord = -1;
  WrittenNumber numbers[3];
  int count = 0;
  const char* cursor = string;
  char run[256];
  while (GetAlNum(&cursor, run, sizeof run)) {
    if (!run[0]) continue;  // a separator at the very end yields an empty run, not a number
    // Any run with a letter counts as a word, and one that names no month is skipped, which lets a
    // leading weekday through. The last month named wins.
    if (HasLetter(run)) {
      int month = MonthOfWord(run);
      if (month >= 0) monthWord = month;
    } else if (count < 3) {
      // Base 10 is explicit so that "08" is not taken as octal. Numbers after the third are
      // dropped.
      numbers[count++] = {strtol(run, nullptr, 10), int(strlen(run))};
    }
  }

  ParsedDate date;
  bool resolved = false;
  if (monthWord >= 0)
    resolved = ResolveWithMonthWord(monthWord, numbers, count, today.year, &date);
  else if (count == 2)
    resolved = ResolveTwoNumbers(numbers, today.year, &date);
  else if (count == 3)
    resolved = ResolveThreeNumbers(numbers, today.year, &date);
  // The day can be checked only once year and month are known: "31/4" resolves to April 31 and
  // fails here. The resolved test must come first, as date is otherwise unset.
  if (!resolved || !InRange(date.day, 1, MonthLength(date.year, date.month))) return false;

  value->year = date.year;
  value->month = Month(date.month);
  value->day = int(date.day);
  return true;
}

// ---- The repeat button ----

namespace {

using gui::controls::Button;

RepButton* AsRepButton(void* instance) {
  return static_cast<RepButton*>(static_cast<com::Instance*>(instance));
}

// The master gets the same notification as for an ordinary click; repeats and hot keys pass zeros
// for the position and modifiers.
bool ClickedAgain(RepButton* button, int x, int y, uint mods) {
  return com::Notify(gui::controls::button_NotifyClicked, button->GetMaster(), button, x, y, mods);
}

bool Repeat_Expired(void* userData) {
  ClickedAgain(AsRepButton(userData), 0, 0, 0);
  return true;
}

// Fires once for each press: it stops itself, starts the faster timer and clicks at once. With the
// delays set in Construct, clicks come at about 0, 0.5, 0.6 and 0.7 seconds.
bool Delay_Expired(void* userData) {
  RepButton* button = AsRepButton(userData);
  button->delayTimer->Stop();
  button->repeatTimer->Start();
  return Repeat_Expired(button);
}

// The first click comes with the press itself, and the initial delay starts counting only after
// the master has handled it.
bool RepButton_NotifyPushed(gui::Window*, Button* pushed, int x, int y, uint mods) {
  RepButton* button = AsRepButton(pushed);
  button->held = true;
  gui::Held hold(button);
  ClickedAgain(button, x, y, mods);
  button->delayTimer->Start();
  return true;
}

// The pointer off the button pauses the repeats; back on it while the
// button is still pressed, they go on.
bool RepButton_NotifyMouseLeave(gui::Window*, Button* left, uint) {
  RepButton* button = AsRepButton(left);
  button->delayTimer->Stop();
  button->repeatTimer->Stop();
  return true;
}

bool RepButton_NotifyMouseOver(gui::Window*, Button* over, int, int, uint) {
  RepButton* button = AsRepButton(over);
  // Resuming goes straight to the repeat timer, without the longer first delay. The held flag
  // tells a return during a press from mere hovering.
  if (button->held) button->repeatTimer->Start();
  return true;
}

// The press clicked already: the release adds no click of its own.
bool RepButton_NotifyReleased(gui::Window* master, Button* released, int, int, uint mods) {
  // Cleared first, so that the pointer coming back over the button can't restart the repeats; the
  // leave handler then stops whichever timer is running.
  AsRepButton(released)->held = false;
  RepButton_NotifyMouseLeave(master, released, mods);
  return false;
}

bool IsHotKey(uint key) { return gui::KeyCodeOf(key) == uint(gui::KeyCode::hotKey); }

// The hot key clicks once for each hit and touches neither the held flag nor the timers.
bool RepButton_OnKeyHit(gui::Window* window, uint key, com::unichar) {
  if (!IsHotKey(key)) return true;
  ClickedAgain(AsRepButton(window), 0, 0, 0);
  return false;
}

bool RepButton_OnKeyDown(gui::Window*, uint, com::unichar) { return true; }

// A button taken down while held (its calendar closing under the pointer)
// clicks no more.
void RepButton_OnDestroy(gui::Window* window) {
  RepButton* button = AsRepButton(window);
  button->held = false;
  RepButton_NotifyMouseLeave(button->GetMaster(), button, 0);
}

bool RepButton_OnKeyUp(gui::Window*, uint key, com::unichar) { return !IsHotKey(key); }

// The timer comes back stopped, with one reference that RepButton::Destruct gives up. The expiry
// function is filled into this one instance, which lets two timers of the same class act
// differently.
gui::Timer* NewRepeatTimer(RepButton* button, Seconds delay, bool (*expired)(void*)) {
  auto* timer = static_cast<gui::Timer*>(com::oInstance_New(gui::class_Timer));
  if (!timer) return nullptr;
  com::oInstance_IncRef(timer);
  timer->SetUserData(button);
  timer->SetDelay(delay);
  gui::TimerBodies bodies;
  bodies.DelayExpired = expired;
  com::FillInstance(timer, bodies);
  return timer;
}

}  // namespace

// The plain delay is the interval between repeats; delay0 is the wait before the first one.
void RepButton::SetDelay(Seconds value) { repeatTimer->SetDelay(value); }
void RepButton::SetDelay0(Seconds value) { delayTimer->SetDelay(value); }

bool RepButton::Construct(void* instance) {
  RepButton* button = AsRepButton(instance);
  button->delayTimer = NewRepeatTimer(button, 0.5, Delay_Expired);
  button->repeatTimer = NewRepeatTimer(button, 0.1, Repeat_Expired);
  // No focus rectangle: the button is pressed, never focused.
  button->style.Set(gui::WindowBits::isRemote, true);
  return button->delayTimer && button->repeatTimer;
}

void RepButton::Destruct(void* instance) {
  RepButton* button = AsRepButton(instance);
  for (gui::Timer** timer : {&button->delayTimer, &button->repeatTimer}) {
    // Stopped before the release, because an expiry would use the button pointer stored as user
    // data while the button is being torn down.
    if (*timer) (*timer)->Stop();
    com::oInstance_DecRef(*timer);
    *timer = nullptr;
  }
}

// ---- The date drop box ----

namespace {

using gui::controls::CalendarControl;
using gui::controls::DataBox;
using gui::controls::DropBox;

DateDropBox* AsDateDropBox(void* instance) {
  return static_cast<DateDropBox*>(static_cast<DropBox*>(static_cast<gui::Window*>(instance)));
}

// The data box the editor works for; null when it is hosted elsewhere.
DataBox* HostOf(DropBox* box) {
  gui::Window* master = box->GetMaster();
  if (!master || !com::oClass_IsDerived(master->_class, gui::controls::class_DataBox))
    return nullptr;
  return static_cast<DataBox*>(master);
}

// The data box's own type is preferred, so that the editor shows the date in that type's string
// form.
void ShowDate(DateDropBox* box, const Date& date) {
  DataBox* host = HostOf(box);
  char text[com::dataStringSize];
  const char* shown = gui::controls::ValueText(host && host->type ? host->type : class_Date,
                                               &date, text, nullptr);
  box->SetContents(shown ? shown : "");
}

// Typed text that reads as a date is stored; what the box shows afterwards
// is always the date held, so text that does not read is put right.
bool DateDropBox_NotifyTextEntry(gui::Window*, DropBox* entered, char* string, bool confirmed) {
  // Works on a copy of the held date, which the parser changes only on success. Calling it with no
  // string and confirmed false, as Calendar_NotifyChanged does, just rewrites the box's text from
  // the calendar.
  DateDropBox* box = AsDateDropBox(entered);
  Date date = box->calendar->dateValue;
  if (confirmed && string && Date_OnGetDataFromString(class_Date, &date, string)) {
    if (DataBox* host = HostOf(box)) gui::controls::dataBox_SetData(host, &date, false);
    box->calendar->dateValue = date;
  }
  ShowDate(box, date);
  return true;
}

// The calendar's master is the drop box, as set in DateDropBox::Construct. The text is refreshed
// before the date goes to the data box, and a closing choice then sends the box an Enter key as if
// it had been typed.
void Calendar_NotifyChanged(gui::Window* master, bool close) {
  DateDropBox* box = AsDateDropBox(master);
  gui::Held hold(box);
  DateDropBox_NotifyTextEntry(box->GetMaster(), box, nullptr, false);
  if (DataBox* host = HostOf(box))
    gui::controls::dataBox_SetData(host, &box->calendar->dateValue, false);
  if (close) gui::window_OnKeyDown(box, gui::KeyValue(gui::KeyCode::enter), 0);
}

gui::Window* DateDropBox_OnDropDown(DropBox* dropBox) {
  CalendarControl* calendar = AsDateDropBox(dropBox)->calendar;
  return calendar->Create() ? calendar : nullptr;
}

void DateDropBox_OnCloseDropDown(DropBox* dropBox, gui::Window*) {
  if (gui::Window* master = dropBox->GetMaster()) master->Update(nullptr);
  // Only the window goes; the reference taken in Construct keeps the calendar object and its date
  // for the next opening.
  AsDateDropBox(dropBox)->calendar->Destroy(0);
}

}  // namespace

bool DateDropBox::Construct(void* instance) {
  DateDropBox* box = AsDateDropBox(instance);
  if (!gui::controls::class_CalendarControl) return false;
  box->calendar = static_cast<CalendarControl*>(
      com::oInstance_New(gui::controls::class_CalendarControl));
  if (!box->calendar) return false;
  com::oInstance_IncRef(box->calendar);
  box->calendar->SetMaster(box);
  // The calendar's window is left for DateDropBox_OnDropDown to create each time the box opens.
  box->calendar->autoCreate = false;
  box->calendar->style.Set(gui::WindowBits::interim, true);
  gui::controls::CalendarBodies bodies;
  bodies.NotifyChanged = Calendar_NotifyChanged;
  com::FillInstance(box->calendar, bodies);
  return true;
}

void DateDropBox::Destruct(void* instance) {
  DateDropBox* box = AsDateDropBox(instance);
  // A calendar still open is taken down first, while the box that serves as its master still
  // exists.
  if (box->calendar && box->calendar->created) box->calendar->Destroy(0);
  com::oInstance_DecRef(box->calendar);
  box->calendar = nullptr;
}

// ---- The editor of a Date ----

namespace {

// January is month 0, so the month alone can't show that a date is missing; a day of 0 occurs in
// no real date.
bool IsUnset(const Date& date) { return !date.year && !date.month && !date.day; }

gui::Window* Date_OnEdit(com::Class* type, Date* value, DataBox* dataBox, DataBox*, int, int, int,
                         int, void*) {
  if (!class_DateDropBox || !dataBox || !value) return nullptr;
  auto* box = static_cast<DateDropBox*>(com::oInstance_New(class_DateDropBox));
  if (!box) return nullptr;
  // Keeps the box alive through the setup below; given up after Create, whether or not that
  // succeeded.
  com::oInstance_IncRef(box);
  box->SetParent(dataBox);
  box->SetEditText(true);
  gui::Anchor filled{};
  // Offset zero on all four sides makes the editor fill the data box.
  filled.left = filled.top = filled.right = filled.bottom = {gui::anchorOffset, {0}};
  gui::SetAnchor(box, &filled);
  box->SetBorderStyle(0);
  // This writes to the caller's record itself, so an unset date becomes today as soon as the
  // editor opens, even if nothing is then typed.
  if (IsUnset(*value)) *value = Today();
  CalendarControl* calendar = box->calendar;
  // The calendar must hold the date before the box is created, since text entry starts from
  // dateValue; month and year also choose the page it opens on.
  calendar->dateValue = *value;
  calendar->shownMonth = value->month;
  calendar->shownYear = value->year;
  ShowDate(box, *value);
  // Creating the editor activates it; whether the box was active is asked first.
  bool boxWasActive = dataBox->active;
  bool created = box->Create();
  if (created && !boxWasActive) ShowDate(box, *value);
  // Created, the window tree holds the editor.
  com::oInstance_DecRef(box);
  return created ? box : nullptr;
}

bool Date_OnSaveEdit(com::Class*, Date*, gui::Window* editor, void*) {
  // The cast relies on the editor being the box that Date_OnEdit returned.
  return editor && static_cast<DropBox*>(editor)->Save();
}

}  // namespace

}  // namespace ovrin::sys

using namespace ovrin::com;
using namespace ovrin::sys;
using ovrin::gui::controls::Button;
using ovrin::gui::controls::DropBox;

namespace {

void RegisterRepButton(Module* module) {
  ClassRegistration button = DeclareClass<RepButton, Button>(
      &class_RepButton, "ovrin::sys::RepButton", "ovrin::gui::controls::Button", module,
      privateAccess);
  ovrin::gui::controls::ButtonBodies own;
  own.NotifyPushed = RepButton_NotifyPushed;
  own.NotifyReleased = RepButton_NotifyReleased;
  own.NotifyMouseOver = RepButton_NotifyMouseOver;
  own.NotifyMouseLeave = RepButton_NotifyMouseLeave;
  button.Fill(own);
  ovrin::gui::WindowBodies windowSlots;
  windowSlots.OnKeyDown = RepButton_OnKeyDown;
  windowSlots.OnKeyUp = RepButton_OnKeyUp;
  windowSlots.OnKeyHit = RepButton_OnKeyHit;
  windowSlots.OnDestroy = RepButton_OnDestroy;
  button.Fill(windowSlots);
  if (!button.cls) return;
  // Both properties can only be set: they have no getter, and the values live in the timers.
  const PropertyDecl delays[] = {
      {"delay", "ovrin::sys::Seconds", MethodThunk<&RepButton::SetDelay>::Call, nullptr, nullptr,
       privateAccess},
      {"delay0", "ovrin::sys::Seconds", MethodThunk<&RepButton::SetDelay0>::Call, nullptr,
       nullptr, privateAccess},
  };
  AddProperties(button.cls, delays);
}

void RegisterDateDropBox(Module* module) {
  ClassRegistration box = DeclareClass<DateDropBox, DropBox>(
      &class_DateDropBox, "ovrin::sys::DateDropBox", "ovrin::gui::controls::DropBox", module,
      privateAccess);
  ovrin::gui::controls::DropBoxBodies own;
  own.OnDropDown = DateDropBox_OnDropDown;
  own.OnCloseDropDown = DateDropBox_OnCloseDropDown;
  own.NotifyTextEntry = DateDropBox_NotifyTextEntry;
  box.Fill(own);
}

// The controls of the Date editor, whose bases register later: they wait
// under placeholders until then.
void RegisterDateControls(Module* module) {
  RegisterRepButton(module);
  RegisterDateDropBox(module);
}

}  // namespace

void RegisterModule_Date(Module* module) {
  // Declared ahead of the record, whose month member refers to it by name.
  DeclareEnum("ovrin::sys::Month",
              {{"january", january},
               {"february", february},
               {"march", march},
               {"april", april},
               {"may", may},
               {"june", june},
               {"july", july},
               {"august", august},
               {"september", september},
               {"october", october},
               {"november", november},
               {"december", december}},
              module);

  ClassRegistration date =
      DeclareRecord<Date>(&class_Date, structClass, "ovrin::sys::Date", module);
  DataTypeBodies editing;
  editing.OnGetString = Date_OnGetString;
  editing.OnGetDataFromString = Date_OnGetDataFromString;
  editing.OnEdit = Date_OnEdit;
  editing.OnSaveEdit = Date_OnSaveEdit;
  date.Fill(editing);
  AddDataMembers(date.cls, {
                               OVRIN_MEMBER(Date, year, "int"),
                               OVRIN_MEMBER(Date, month, "ovrin::sys::Month"),
                               OVRIN_MEMBER(Date, day, "int"),
                           });
  // Computed from the three stored fields on each reading, so it has no setter.
  AddProperties(date.cls, {{"dayOfTheWeek", "ovrin::sys::DayOfTheWeek", nullptr,
                            MethodThunk<&Date::GetDayOfTheWeek>::Call, nullptr}});
  RegisterDateControls(module);
}

void UnregisterModule_Date(Module* module) {
  if (!BelongsToProgram(module)) return;
  // With these null, Date_OnEdit declines to make an editor.
  class_RepButton = nullptr;
  class_DateDropBox = nullptr;
}
