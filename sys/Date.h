// Calendar dates: their weekday, their long text form and the parser that
// reads the many ways people write a date.
#pragma once

#include "sys/Time.h"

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
                       bool* needClass);
// Reads a month name and numbers in any usual order against today's date;
// false, leaving the date as it was, for text that is not a valid date.
bool Date_OnGetDataFromString(com::Class* cls, Date* value, const char* string);

}  // namespace ovrin::sys
