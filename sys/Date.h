// Calendar dates: their weekday, their long text form, the parser that reads
// the many ways people write a date, and their editor: a drop box whose
// pull-down is a calendar. The repeat button lives here too, beside the
// calendar's arrows that use it.
#pragma once

#include <cstddef>

#include "gui/controls/Button.h"
#include "gui/controls/DropBox.h"
#include "sys/Time.h"

namespace ovrin::gui::controls {
struct CalendarControl;
}

namespace ovrin::sys {

struct Date {
  int year;
  Month month;
  int day;

  DayOfTheWeek GetDayOfTheWeek() const;
};

static_assert(sizeof(Date) == 12 && offsetof(Date, month) == 4 && offsetof(Date, day) == 8,
              "Date fields in registered order");

// "Monday, January  5, 2026".
char* Date_OnGetString(com::Class* cls, const Date* value, char* tempString, void* fieldData,
                       bool32* needClass);
// Reads a month name and numbers in any usual order against today's date;
// false, leaving the date as it was, for text that is not a valid date.
bool Date_OnGetDataFromString(com::Class* cls, Date* value, const char* string);

// The year a two-digit year stands for: the one of the current century, or
// of the century before or after, that lies from 50 years before `thisYear`
// to 49 years after it.
int NearestYear(int twoDigits, int thisYear);
// Today's date on the system's clock, local time.
Date Today();

// A button that clicks once when pressed and again on a timer for as long as
// it stays pressed under the pointer: first after `delay0`, then every
// `delay`.
struct RepButton : gui::controls::Button {
  bool32 held;
  gui::Timer* delayTimer;   // held
  gui::Timer* repeatTimer;  // held

  void SetDelay(Seconds value);
  void SetDelay0(Seconds value);

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(RepButton, held) == sizeof(gui::controls::Button) &&
                        sizeof(RepButton) == sizeof(gui::controls::Button) + 12,
                    "RepButton is Button plus three 32-bit members in registered order");

// The editor of a Date inside a data box, its master: typed text or a day
// picked in the calendar goes to the data box's SetData.
struct DateDropBox : gui::controls::DropBox {
  gui::controls::CalendarControl* calendar;  // held

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(sizeof(DateDropBox) == sizeof(gui::controls::DropBox) + 4,
                    "DateDropBox is DropBox plus its calendar");

extern com::Class* class_RepButton;
extern com::Class* class_DateDropBox;

}  // namespace ovrin::sys
