// The calendar: one month as a grid of days under its month and year, with
// repeat buttons that step the month, the arrow keys that move the selected
// day and the pointer that picks one. An owner sets `dateValue` (and, if it
// likes, the month and year shown) before creating it and reads `dateValue`
// when NotifyChanged arrives on its master; `close` is true when the user
// clicked the day that was already selected.
#pragma once

#include <cstddef>

#include "com/registration.h"
#include "gui/Window.h"
#include "sys/Date.h"

namespace ovrin::gui::controls {

struct CalendarControl : Window {
  sys::Date dateValue;  // the selected day
  sys::Month shownMonth;
  int shownYear;
  sys::RepButton* prevButton;  // held, as are the four below
  sys::RepButton* nextButton;
  DataBox* monthBox;   // edits shownMonth
  DataBox* yearBox;    // edits shownYear
  Window* daysGrid;

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(CalendarControl, dateValue) == sizeof(Window) &&
                        offsetof(CalendarControl, shownYear) == sizeof(Window) + 16 &&
                        sizeof(CalendarControl) == sizeof(Window) + 40,
                    "CalendarControl is Window plus its fields in registered order");

// The slot CalendarControl adds after Window's: run on the master, through
// the calendar's own table, without the calendar.
#define OVRIN_CALENDAR_METHODS(M) \
  M(NotifyChanged, "void ovrin::gui::Window::NotifyChanged(bool close)", void(Window*, bool))

#define OVRIN_DECLARE_CALENDAR_SLOT(name, declaration, ...) \
  extern com::VirtualSlot<__VA_ARGS__> calendar_##name;
OVRIN_CALENDAR_METHODS(OVRIN_DECLARE_CALENDAR_SLOT)
#undef OVRIN_DECLARE_CALENDAR_SLOT

OVRIN_SLOT_BODIES(CalendarBodies, OVRIN_CALENDAR_METHODS)

extern com::Class* class_CalendarControl;

// ---- The grid's arithmetic ----

// The date of the grid's first cell (row 0, column 0, a Sunday) for a month.
sys::Date FirstCell(int year, sys::Month month);
// A date moved by `days` (a week or less either way), rolling over into
// the months and years around it.
sys::Date MovedBy(sys::Date date, int days);

}  // namespace ovrin::gui::controls
