// Clocks, durations, timestamps and broken-down date-times, with the local
// and universal readings of both over the system's current time zone.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"

namespace ovrin::sys {

// A duration or clock reading in seconds.
using Time = double;
using Seconds = Time;
// Whole seconds since 1 January 1970 00:00:00, local or universal as the
// holder decides. 0 stands for no time.
using SecSince1970 = uint;
using TimeStamp = SecSince1970;

constexpr int EPOCH_YEAR = 1970;

enum DayOfTheWeek : int32_t { sunday, monday, tuesday, wednesday, thursday, friday, saturday };

constexpr DayOfTheWeek EPOCH_WEEKDAY = thursday;

enum Month : int32_t {
  january,
  february,
  march,
  april,
  may,
  june,
  july,
  august,
  september,
  october,
  november,
  december
};

bool IsLeapYear(int year);
// Months outside 0-11 count into the neighbouring years.
int DaysBeforeMonth(int year, int month);
int MonthLength(int year, int month);
// Days from 1 January 1970 to the date, negative before it.
int64 DaysSinceEpoch(int year, int month, int day);

struct DateTime {
  int year;
  Month month;  // 0-based
  int day;      // 1-based
  int hour;     // 0-23
  int minute;
  int second;
  DayOfTheWeek dayOfTheWeek;
  int dayInTheYear;  // 0-based

  bool FixDayOfYear();
  // Today's date and the time of day on the system's clock, local time.
  bool GetLocalTime();

  // The conversion to seconds: 0 before 1970, wrapping past 2106.
  SecSince1970 ToSecSince1970() const;
  void SetFromSecSince1970(SecSince1970 seconds);
  static DateTime FromSecSince1970(SecSince1970 seconds);

  // The same moment read in the other frame. False, leaving `result` as it
  // was, when the system cannot convert.
  bool ToLocal(DateTime* result) const;
  bool ToUniversal(DateTime* result) const;
};

static_assert(sizeof(DateTime) == 32, "DateTime is eight 32-bit fields");
static_assert(offsetof(DateTime, month) == 4 && offsetof(DateTime, second) == 20 &&
                  offsetof(DateTime, dayOfTheWeek) == 24 && offsetof(DateTime, dayInTheYear) == 28,
              "DateTime fields in registered order");

// Universal to local time and back over the current zone's rules; 0 (no
// time) when the zone cannot be read or its transition dates are invalid.
SecSince1970 UniversalToLocal(SecSince1970 universal);
SecSince1970 LocalToUniversal(SecSince1970 local);

Time GetTime();
void Sleep(Seconds seconds);
void RandomSeed(uint seed);
int GetRandom(int lo, int hi);

// Text forms, written into the caller's buffer, which is returned.
char* Time_OnGetString(com::Class* cls, const Time* value, char* tempString, void* fieldData,
                       bool* needClass);
char* SecSince1970_OnGetString(com::Class* cls, const SecSince1970* value, char* tempString,
                               void* fieldData, bool* needClass);
char* DateTime_OnGetString(com::Class* cls, const DateTime* value, char* tempString,
                           void* fieldData, bool* needClass);
// Two timestamps compare equal when either is no time.
int SecSince1970_OnCompare(com::Class* cls, const SecSince1970* a, const SecSince1970* b);

}  // namespace ovrin::sys
