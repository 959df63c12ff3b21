#include "sys/Date.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/String.h"

namespace ovrin::sys {

namespace {

constexpr const char* dayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* monthNames[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};

// A record read from text or from a channel may hold any number: a name
// outside its table prints as a mark instead of whatever lies past the table.
const char* NameIn(const char* const* names, int count, int index) {
  return index >= 0 && index < count ? names[index] : "???";
}

struct WrittenNumber {
  long value;
  int digits;
};

bool InRange(long value, long lo, long hi) { return value >= lo && value <= hi; }

bool HasLetter(const char* run) {
  for (; *run; ++run)
    if (isalpha(static_cast<unsigned char>(*run))) return true;
  return false;
}

// The month whose name starts like the word, or -1.
int MonthOfWord(const char* word) {
  for (int month = january; month <= december; ++month)
    if (!_strnicmp(word, monthNames[month], 3)) return month;
  return -1;
}

// A two-digit year lands in the current century, or in the one before when
// that would put it more than 49 years ahead.
int YearAsWritten(const WrittenNumber& number, int thisYear) {
  if (number.digits != 2) return int(number.value);
  int year = thisYear / 100 * 100 + int(number.value);
  return year - thisYear > 49 ? year - 100 : year;
}

struct ParsedDate {
  int year;
  int month;
  long day;
};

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

DayOfTheWeek Date::GetDayOfTheWeek() const {
  int weekday = int((DaysSinceEpoch(year, month, day) + EPOCH_WEEKDAY) % 7);
  return DayOfTheWeek(weekday < 0 ? weekday + 7 : weekday);
}

char* Date_OnGetString(com::Class* cls, const Date* value, char* tempString, void* fieldData,
                       bool* needClass) {
  sprintf(tempString, "%s, %s %2d, %d", NameIn(dayNames, 7, value->GetDayOfTheWeek()),
          NameIn(monthNames, 12, value->month), value->day, value->year);
  return tempString;
}

bool Date_OnGetDataFromString(com::Class* cls, Date* value, const char* string) {
  if (!string) return false;
  DateTime today;
  today.GetLocalTime();

  int monthWord = -1;
  WrittenNumber numbers[3];
  int count = 0;
  const char* cursor = string;
  char run[256];
  while (GetAlNum(&cursor, run, sizeof run)) {
    if (!run[0]) continue;  // a separator at the very end yields an empty run, not a number
    if (HasLetter(run)) {
      int month = MonthOfWord(run);
      if (month >= 0) monthWord = month;
    } else if (count < 3) {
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
  if (!resolved || !InRange(date.day, 1, MonthLength(date.year, date.month))) return false;

  value->year = date.year;
  value->month = Month(date.month);
  value->day = int(date.day);
  return true;
}

}  // namespace ovrin::sys

using namespace ovrin::com;
using namespace ovrin::sys;

void RegisterModule_Date(Module* module) {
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

  ClassRegistration date = DeclareRecord<Date>(structClass, "ovrin::sys::Date", module);
  date.Override("OnGetString", Date_OnGetString);
  date.Override("OnGetDataFromString", Date_OnGetDataFromString);
  AddDataMembers(date.cls, {
                               OVRIN_MEMBER(Date, year, "int"),
                               OVRIN_MEMBER(Date, month, "ovrin::sys::Month"),
                               OVRIN_MEMBER(Date, day, "int"),
                           });
  AddProperties(date.cls, {{"dayOfTheWeek", "ovrin::sys::DayOfTheWeek", nullptr,
                            MethodThunk<&Date::GetDayOfTheWeek>::Call, nullptr}});
}

void UnregisterModule_Date(Module* module) {}
