/*
 * Converts between second counts, calendar fields and the system's time records, shifts both forms
 * between local and universal time, and adds a clock, a sleep, random numbers and text forms.
 * Calendar arithmetic runs through day counts from 1970, with floored division so that months
 * outside 0-11 still land in the right year. Zone shifts work on SYSTEMTIME and FILETIME; a
 * timestamp reaches them by way of a DateTime. Neither form records which frame it is in, so the
 * caller must keep track. The registration functions at the end publish the types, their
 * properties and the functions to the object system.
 */
#include "sys/Time.h"
#include "sys/System.h"

#include <windows.h>

#include <mmsystem.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin::sys {

namespace {

constexpr int secondsPerDay = 86400;
// Subtracted by DaysSinceEpoch so that 1 January 1970 is day 0: 365 x 1970 is 719050, and
// LeapDaysBefore(1970) gives 492 - 19 + 4 = 477.
constexpr int epochDaysFromYearZero = 719527;  // 365 x 1970 plus the leap days before it

// Row 1 is for leap years. The thirteenth entry is the length of the year, which lets MonthLength
// subtract neighbours for December too: 365 - 334 = 31.
constexpr int daysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

constexpr const char* shortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* shortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A record read from text or from a channel may hold any number: a name
// outside its table prints as a mark instead of whatever lies past the table.
const char* NameIn(const char* const* names, int count, int index) {
  return index >= 0 && index < count ? names[index] : "???";
}

// Built-in division truncates toward zero, which would leave month -1 in the current year. Here -1
// / 12 is 0 with a remainder and unlike signs, so the result is -1 and FloorMod gives 11: December
// of the year before.
int64 FloorDiv(int64 a, int64 b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
int64 FloorMod(int64 a, int64 b) { return a - FloorDiv(a, b) * b; }

bool IsLeap(int64 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Leap years from year 1 up to, not including, `year`.
int64 LeapDaysBefore(int64 year) {
  // Floored division keeps the count continuous below year 1: year 0 gives -1 + 1 - 1 = -1, which
  // accounts for year 0 being a leap year itself.
  return FloorDiv(year - 1, 4) - FloorDiv(year - 1, 100) + FloorDiv(year - 1, 400);
}

int YearLength(int64 year) { return IsLeap(year) ? 366 : 365; }

SYSTEMTIME ToSystemTime(const DateTime& dateTime) {
  // Zeroed first because DateTime has no milliseconds to supply. Nothing is range-checked here;
  // the system calls that take the record may refuse it.
  SYSTEMTIME time = {};
  time.wYear = WORD(dateTime.year);
  time.wMonth = WORD(dateTime.month + 1);
  time.wDayOfWeek = WORD(dateTime.dayOfTheWeek);
  time.wDay = WORD(dateTime.day);
  time.wHour = WORD(dateTime.hour);
  time.wMinute = WORD(dateTime.minute);
  time.wSecond = WORD(dateTime.second);
  return time;
}

DateTime FromSystemTime(const SYSTEMTIME& time) {
  DateTime dateTime = {};
  dateTime.year = time.wYear;
  dateTime.month = Month(time.wMonth - 1);
  dateTime.day = time.wDay;
  dateTime.hour = time.wHour;
  dateTime.minute = time.wMinute;
  dateTime.second = time.wSecond;
  dateTime.dayOfTheWeek = DayOfTheWeek(time.wDayOfWeek);
  // SYSTEMTIME carries no day of the year, so it is derived, and only once year, month and day are
  // set.
  dateTime.FixDayOfYear();
  return dateTime;
}

bool ReadTimeZone(TIME_ZONE_INFORMATION* zone) {
  // TIME_ZONE_ID_UNKNOWN counts as success: the system returns it for a zone without daylight
  // time.
  return GetTimeZoneInformation(zone) != TIME_ZONE_ID_INVALID;
}

// The day of the month on which a transition falls in the month of `time`:
// a weekday rule (week 1-4, or 5 for the last) or a fixed day.
int TransitionDay(const SYSTEMTIME& transition, const SYSTEMTIME& time) {
  if (transition.wDayOfWeek > 6) return transition.wDay;
  // Steps from the known weekday of `time` to the first wanted one. If the 15th is a Wednesday (3)
  // and the rule says Sunday (0), (0 - 3 + 15 + 6) % 7 + 1 is 5. The added 6 keeps the dividend
  // positive, since the day is at least 1.
  int firstSuchWeekday = (transition.wDayOfWeek - time.wDayOfWeek + time.wDay + 6) % 7 + 1;
  int day = firstSuchWeekday + 7 * (transition.wDay - 1);
  // Week 5 means the last one. With a first Sunday on the 5th it gives 33, brought back to 26 in a
  // 31-day month. One step is enough, as the largest possible day, 35, becomes 28.
  if (day > MonthLength(time.wYear, time.wMonth - 1)) day -= 7;
  return day;
}

// Negative, zero or positive as `time` lies before, at or after the transition.
int CompareWithTransition(const SYSTEMTIME& time, const SYSTEMTIME& transition) {
  // Differing months settle the order. TransitionDay may only be asked within the transition's own
  // month, because it takes the weekday and the month length from `time`.
  if (time.wMonth != transition.wMonth) return time.wMonth < transition.wMonth ? -1 : 1;
  int timeOfMonth =
      time.wDay * secondsPerDay + time.wHour * 3600 + time.wMinute * 60 + time.wSecond;
  int transitionOfMonth = TransitionDay(transition, time) * secondsPerDay +
                          transition.wHour * 3600 + transition.wMinute * 60;
  return (timeOfMonth > transitionOfMonth) - (timeOfMonth < transitionOfMonth);
}

bool IsDaylightTime(const TIME_ZONE_INFORMATION& zone, const SYSTEMTIME& local) {
  bool afterDaylightStart = CompareWithTransition(local, zone.DaylightDate) >= 0;
  bool beforeStandardStart = CompareWithTransition(local, zone.StandardDate) < 0;
  // When daylight time begins later in the year than it ends, it runs across the new year, so
  // either condition suffices. With a start in October and an end in April, January is before the
  // end and counts as daylight time.
  if (zone.DaylightDate.wMonth < zone.StandardDate.wMonth)
    return afterDaylightStart && beforeStandardStart;
  return afterDaylightStart || beforeStandardStart;
}

bool IsWeekOfMonth(WORD week) { return week >= 1 && week <= 5; }

// Minutes to add to a local time of the zone to reach universal time.
bool BiasAt(const TIME_ZONE_INFORMATION& zone, const FILETIME& local, LONG* bias) {
  *bias = zone.Bias;
  // A zero month marks a zone without transitions, so the base bias stands alone.
  if (zone.DaylightDate.wMonth == 0) return true;
  if (zone.StandardDate.wMonth == 0 || !IsWeekOfMonth(zone.DaylightDate.wDay) ||
      !IsWeekOfMonth(zone.StandardDate.wDay)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Going back through the file time yields a weekday computed from the date. TransitionDay
  // depends on it, and the dayOfTheWeek in the caller's DateTime may not match its date.
  SYSTEMTIME normalised;
  if (!FileTimeToSystemTime(&local, &normalised)) return false;
  *bias += IsDaylightTime(zone, normalised) ? zone.DaylightBias : zone.StandardBias;
  return true;
}

FILETIME MovedByMinutes(const FILETIME& time, LONG minutes) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  // A minute is 600000000 file time units of 100 ns. A negative shift becomes a large unsigned
  // number, and the wrapping addition then subtracts it.
  value.QuadPart += uint64(int64(minutes) * 600000000);
  FILETIME moved;
  moved.dwLowDateTime = value.LowPart;
  moved.dwHighDateTime = value.HighPart;
  return moved;
}

}  // namespace

bool IsLeapYear(int year) { return IsLeap(year); }

int DaysBeforeMonth(int year, int month) {
  // The carried year picks the table row: month 12 of 2023 is January 2024, and month -1 of 2024
  // is December 2023.
  int64 normalisedYear = year + FloorDiv(month, 12);
  return daysBeforeMonth[IsLeap(normalisedYear)][FloorMod(month, 12)];
}

int MonthLength(int year, int month) {
  int64 normalisedYear = year + FloorDiv(month, 12);
  int index = int(FloorMod(month, 12));
  const int* table = daysBeforeMonth[IsLeap(normalisedYear)];
  return table[index + 1] - table[index];
}

bool DateTime::FixDayOfYear() {
  // Relies on year, month and day being set already. 1 March 2024 gives 1 - 1 + 60 = 60. The month
  // itself is not normalised.
  dayInTheYear = day - 1 + DaysBeforeMonth(year, month);
  return true;
}

bool DateTime::GetLocalTime() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  *this = FromSystemTime(now);
  return true;
}

int64 DaysSinceEpoch(int year, int month, int day) {
  int64 normalisedYear = year + FloorDiv(month, 12);
  // For 1 March 2000: 730000 + 484 - 719527 = 10957 days before the year, then 60 before the
  // month, giving 11017. The day is simply added, so one outside the month runs on into its
  // neighbours.
  int64 daysBeforeYear =
      normalisedYear * 365 + LeapDaysBefore(normalisedYear) - epochDaysFromYearZero;
  return daysBeforeYear + DaysBeforeMonth(year, month) + day - 1;
}

SecSince1970 DateTime::ToSecSince1970() const {
  // The year is tested after the month is carried into it, so month -1 of 1970 counts as 1969 and
  // gives 0.
  if (year + FloorDiv(month, 12) < EPOCH_YEAR) return 0;
  // Unsigned from here on: far years wrap instead of overflowing.
  uint days = uint(DaysSinceEpoch(year, month, day));
  return ((days * 24 + uint(hour)) * 60 + uint(minute)) * 60 + uint(second);
}

void DateTime::SetFromSecSince1970(SecSince1970 seconds) {
  uint secondsOfDay = seconds % secondsPerDay;
  hour = int(secondsOfDay / 3600);
  minute = int(secondsOfDay % 3600 / 60);
  second = int(seconds % 60);
  // Day 0 was a Thursday (4), so day 3 gives (3 + 4) % 7 = 0, a Sunday.
  dayOfTheWeek = DayOfTheWeek((seconds / secondsPerDay + EPOCH_WEEKDAY) % 7);

  int64 days = seconds / secondsPerDay;
  int64 y = EPOCH_YEAR;
  // Dividing by 365 ignores leap days and may overshoot, leaving `days` negative; the next round
  // steps back. Day 10956 first guesses 2000 with 10956 - 10950 - 7 = -1, then 1999 with -1 + 365
  // = 364, which is 31 December.
  while (days < 0 || days >= YearLength(y)) {
    int64 guess = y + FloorDiv(days, 365);
    days -= (guess - y) * 365 + LeapDaysBefore(guess) - LeapDaysBefore(y);
    y = guess;
  }
  year = int(y);
  dayInTheYear = int(days);
  const int* table = daysBeforeMonth[IsLeap(y)];
  // Searches down from December. It stops at January at the latest, because that entry is 0 and
  // `days` is not negative by now.
  int m = 11;
  while (table[m] > days) --m;
  month = Month(m);
  day = int(days) - table[m] + 1;
}

DateTime DateTime::FromSecSince1970(SecSince1970 seconds) {
  // Needs no initial values: SetFromSecSince1970 writes all eight fields.
  DateTime dateTime;
  dateTime.SetFromSecSince1970(seconds);
  return dateTime;
}

bool DateTime::ToLocal(DateTime* result) const {
  TIME_ZONE_INFORMATION zone;
  // Copied before `result` is written, so `result` may be this same record.
  SYSTEMTIME universal = ToSystemTime(*this);
  SYSTEMTIME local;
  if (!ReadTimeZone(&zone) || !SystemTimeToTzSpecificLocalTime(&zone, &universal, &local))
    return false;
  *result = FromSystemTime(local);
  return true;
}

// The zone's bias at the moment converted, not today's: a summer time read
// in winter must not come out an hour off.
bool DateTime::ToUniversal(DateTime* result) const {
  SYSTEMTIME local = ToSystemTime(*this);
  FILETIME localFileTime;
  TIME_ZONE_INFORMATION zone;
  LONG bias;
  // The order matters: BiasAt needs both the file time and the zone. In July, a zone with a bias
  // of -60 and a daylight bias of -60 yields -120, so 14:00 local becomes 12:00 universal.
  if (!SystemTimeToFileTime(&local, &localFileTime) || !ReadTimeZone(&zone) ||
      !BiasAt(zone, localFileTime, &bias))
    return false;
  FILETIME universalFileTime = MovedByMinutes(localFileTime, bias);
  SYSTEMTIME universal;
  if (!FileTimeToSystemTime(&universalFileTime, &universal)) return false;
  *result = FromSystemTime(universal);
  return true;
}

SecSince1970 UniversalToLocal(SecSince1970 universal) {
  DateTime local;
  // A result of 0 can also come from a successful conversion: 01:00 on 1 January 1970, five hours
  // behind universal time, falls in 1969, which ToSecSince1970 turns into 0.
  if (!DateTime::FromSecSince1970(universal).ToLocal(&local)) return 0;
  return local.ToSecSince1970();
}

SecSince1970 LocalToUniversal(SecSince1970 local) {
  DateTime universal;
  if (!DateTime::FromSecSince1970(local).ToUniversal(&universal)) return 0;
  return universal.ToSecSince1970();
}

// The multimedia timer's millisecond clock, its library loaded on first use.
Time GetTime() {
  static auto* clock = SystemEntry<decltype(timeGetTime)>("winmm.dll", "timeGetTime");
  // Both clocks count milliseconds in 32 bits, so the reading starts again from zero after about
  // 49.7 days. Dividing by 1000.0 keeps the fraction.
  return (clock ? clock() : GetTickCount()) / 1000.0;
}

void Sleep(Seconds seconds) {
  // A negative or undefined request sleeps not at all, and no request may
  // turn into the system's "forever".
  constexpr double longestSleep = double(INFINITE - 1);
  double milliseconds = seconds * 1000;
  // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
  if (!(milliseconds > 0)) milliseconds = 0;
  if (milliseconds > longestSleep) milliseconds = longestSleep;
  ::Sleep(DWORD(milliseconds));
}

void RandomSeed(uint seed) { srand(seed); }

int GetRandom(int lo, int hi) {
  if (hi < lo) return lo;
  // Floored, not truncated: with a negative lo, truncation toward zero could
  // step one past hi.
  double span = double(hi) - double(lo) + 1;
  // Both ends are included: for -2 to 2 the span is 5, and the quotient stays below 1, so the sum
  // lies from -2 to just under 3. A span wider than RAND_MAX + 1 leaves some values unreachable.
  // The span is a double because hi - lo could overflow an int.
  return int(std::floor(lo + rand() * span / (RAND_MAX + 1.0)));
}

char* Time_OnGetString(com::Class* cls, const Time* value, char* tempString, void* fieldData,
                       bool* needClass) {
  double rest = *value;
  char* end = tempString;
  // Each unit is taken off `rest` before the next is computed. 93784 seconds prints as 1:2:3:04,
  // 3600 as 1:0:00 and 5 as 0:05: the minutes always appear, and a fraction of a second is
  // dropped.
  int days = int(rest / secondsPerDay);
  if (days) {
    end += sprintf(end, "%d:", days);
    rest -= double(days) * secondsPerDay;
  }
  int hours = int(rest / 3600);
  // Once days are shown the hours must be too, or one day would read as one hour.
  if (hours || days) {
    end += sprintf(end, "%d:", hours);
    rest -= double(hours) * 3600;
  }
  int minutes = int(rest / 60);
  end += sprintf(end, "%d:", minutes);
  rest -= double(minutes) * 60;
  sprintf(end, "%02d", int(rest));
  return tempString;
}

char* SecSince1970_OnGetString(com::Class* cls, const SecSince1970* value, char* tempString,
                               void* fieldData, bool* needClass) {
  // Zero prints as empty text rather than as the first moment of 1970. Other values print as
  // stored, with no zone shift.
  if (!*value) {
    tempString[0] = '\0';
    return tempString;
  }
  DateTime dateTime = DateTime::FromSecSince1970(*value);
  return DateTime_OnGetString(nullptr, &dateTime, tempString, fieldData, needClass);
}

char* DateTime_OnGetString(com::Class* cls, const DateTime* value, char* tempString,
                           void* fieldData, bool* needClass) {
  int hour = value->hour;
  // On the 12-hour clock 0 shows as 12 and 13 as 1. An hour outside 0-23 is printed as it is.
  // Midnight at the epoch reads "Thu Jan  1 12:00:00 AM 1970".
  int hourOnClock = hour == 0 ? 12 : (hour >= 13 && hour <= 23 ? hour - 12 : hour);
  sprintf(tempString, "%s %s %2d %2d:%02d:%02d %s %04d",
          NameIn(shortDayNames, 7, value->dayOfTheWeek), NameIn(shortMonthNames, 12, value->month),
          value->day, hourOnClock, value->minute, value->second, hour >= 12 ? "PM" : "AM",
          value->year);
  return tempString;
}

int SecSince1970_OnCompare(com::Class* cls, const SecSince1970* a, const SecSince1970* b) {
  if (!*a || !*b) return 0;
  // Compared rather than subtracted: the values are unsigned, so 1 - 2 would wrap to a large
  // positive number.
  return *a > *b ? 1 : (*a < *b ? -1 : 0);
}

}  // namespace ovrin::sys

using namespace ovrin::com;
using namespace ovrin::sys;

namespace {

// Setter and getter for properties between units that hold the same number, where no conversion is
// needed.
template <typename T>
T Unchanged(T value) {
  return value;
}

// A struct-valued property reads into the caller's record and is set from one.
// A moment the system cannot convert leaves the record as it was.
void DateTime_GetLocal(const DateTime* self, DateTime* value) { self->ToLocal(value); }
// In the setters the argument is the source and `self` the destination, so each converts the
// opposite way to its getter. Setting `global` stores local time, and reading `global` turns it
// back.
void DateTime_SetGlobal(DateTime* self, const DateTime* value) { value->ToLocal(self); }
void DateTime_GetGlobal(const DateTime* self, DateTime* value) { self->ToUniversal(value); }
void DateTime_SetLocal(DateTime* self, const DateTime* value) { value->ToUniversal(self); }

// These values are text and repeat the constants in Time.h; a change there must be made here too.
const DefineDecl timeDefines[] = {
    {"ovrin::sys::EPOCH_YEAR", "1970"},
    {"ovrin::sys::EPOCH_WEEKDAY", "thursday"},
};

// Each signature is a string the compiler cannot check against the function beside it, so the two
// must be changed together.
const FunctionDecl timeFunctions[] = {
    {"ovrin::sys::GetTime", "ovrin::sys::Time ovrin::sys::GetTime(void)", GetTime},
    {"ovrin::sys::Sleep", "void ovrin::sys::Sleep(ovrin::sys::Seconds seconds)", ovrin::sys::Sleep},
    {"ovrin::sys::RandomSeed", "void ovrin::sys::RandomSeed(uint seed)", RandomSeed},
    {"ovrin::sys::GetRandom", "int ovrin::sys::GetRandom(int lo, int hi)", GetRandom},
};

void RegisterUnits(Module* module) {
  DeclareRecord<Time>(unitClass, "ovrin::sys::Time", module, "double")
      .Override("OnGetString", Time_OnGetString);

  ClassRegistration seconds =
      DeclareRecord<Seconds>(unitClass, "ovrin::sys::Seconds", module, "ovrin::sys::Time");
  AddProperties(seconds.cls,
                {{nullptr, "ovrin::sys::Time", Unchanged<Time>, Unchanged<Time>, nullptr}});

  // A timestamp's `local` reads it as universal time made local, its `global`
  // as local time made universal; setting either stores the other frame.
  ClassRegistration secSince1970 =
      DeclareRecord<SecSince1970>(unitClass, "ovrin::sys::SecSince1970", module, "uint");
  secSince1970.Override("OnGetString", SecSince1970_OnGetString);
  secSince1970.Override("OnCompare", SecSince1970_OnCompare);
  // The setter comes before the getter in each entry. Both functions have the same type, so
  // swapping them would still compile and reverse the conversion.
  AddProperties(
      secSince1970.cls,
      {
          {"global", "ovrin::sys::SecSince1970", UniversalToLocal, LocalToUniversal, nullptr},
          {"local", "ovrin::sys::SecSince1970", LocalToUniversal, UniversalToLocal, nullptr},
      });

  ClassRegistration timeStamp = DeclareRecord<TimeStamp>(unitClass, "ovrin::sys::TimeStamp", module,
                                                         "ovrin::sys::SecSince1970");
  AddProperties(timeStamp.cls, {{nullptr, "ovrin::sys::SecSince1970", Unchanged<SecSince1970>,
                                 Unchanged<SecSince1970>, nullptr}});
}

void RegisterDateTime(Module* module) {
  ClassRegistration dateTime = DeclareRecord<DateTime>(structClass, "ovrin::sys::DateTime", module);
  dateTime.Override("OnGetString", DateTime_OnGetString);
  dateTime.Method("FixDayOfYear", "bool FixDayOfYear()",
                  MethodThunk<&DateTime::FixDayOfYear>::Call);
  dateTime.Method("GetLocalTime", "bool GetLocalTime()",
                  MethodThunk<&DateTime::GetLocalTime>::Call);
  AddDataMembers(dateTime.cls,
                 {
                     OVRIN_MEMBER(DateTime, year, "int"),
                     OVRIN_MEMBER(DateTime, month, "ovrin::sys::Month"),
                     OVRIN_MEMBER(DateTime, day, "int"),
                     OVRIN_MEMBER(DateTime, hour, "int"),
                     OVRIN_MEMBER(DateTime, minute, "int"),
                     OVRIN_MEMBER(DateTime, second, "int"),
                     OVRIN_MEMBER(DateTime, dayOfTheWeek, "ovrin::sys::DayOfTheWeek"),
                     OVRIN_MEMBER(DateTime, dayInTheYear, "int"),
                 });
  // The unnamed entry converts the whole record to and from seconds, without a zone shift.
  AddProperties(
      dateTime.cls,
      {
          {"global", "ovrin::sys::DateTime", DateTime_SetGlobal, DateTime_GetGlobal, nullptr},
          {"local", "ovrin::sys::DateTime", DateTime_SetLocal, DateTime_GetLocal, nullptr},
          {nullptr, "ovrin::sys::SecSince1970", MethodThunk<&DateTime::SetFromSecSince1970>::Call,
           MethodThunk<&DateTime::ToSecSince1970>::Call, nullptr},
      });
}

}  // namespace

// Units and weekdays are registered before DateTime, whose members and properties name
// SecSince1970 and DayOfTheWeek. The EPOCH_WEEKDAY define also refers to the weekday `thursday`.
void RegisterModule_Time(Module* module) {
  RegisterUnits(module);
  DeclareEnum("ovrin::sys::DayOfTheWeek",
              {{"sunday", sunday},
               {"monday", monday},
               {"tuesday", tuesday},
               {"wednesday", wednesday},
               {"thursday", thursday},
               {"friday", friday},
               {"saturday", saturday}},
              module);
  RegisterDateTime(module);
  RegisterDefines(module, timeDefines);
  RegisterFunctions(module, timeFunctions);
}

void UnregisterModule_Time(Module* module) {}
