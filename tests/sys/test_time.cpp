// Calendar arithmetic, text forms and the parser checked against known dates
// and against the system's own time conversions.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <string>

#include "sys/Date.h"
#include "sys/Time.h"

using namespace ovrin;
using namespace ovrin::sys;

namespace {

// The weekday defaults to sunday and the last member is 0 whatever the date, so only tests that
// print or compare the weekday have to pass a right one.
DateTime MakeDateTime(int year, Month month, int day, int hour = 0, int minute = 0, int second = 0,
                      DayOfTheWeek weekday = sunday) {
  return {year, month, day, hour, minute, second, weekday, 0};
}

// The formatter writes into the local array; building the returned std::string copies the
// characters out before that array goes out of scope.
std::string TextOf(const DateTime& value) {
  char text[1024];
  return DateTime_OnGetString(nullptr, &value, text, nullptr, nullptr);
}

std::string TextOf(const Date& value) {
  char text[1024];
  return Date_OnGetString(nullptr, &value, text, nullptr, nullptr);
}

std::string TextOfTime(Time value) {
  char text[1024];
  return Time_OnGetString(nullptr, &value, text, nullptr, nullptr);
}

// Reads the local clock, so the years expected for dates written without one move with the
// calendar.
int ThisYear() {
  DateTime today;
  today.GetLocalTime();
  return today.year;
}

// The system's reading of a timestamp, through a file time (no time zone).
SYSTEMTIME SystemReading(SecSince1970 seconds) {
  // A file time counts 100-nanosecond ticks from 1601: 11644473600 seconds lead up to 1970, and a
  // second holds 10000000 ticks. The sum passes 32 bits, hence the uint64.
  ULARGE_INTEGER ticks;
  ticks.QuadPart = (uint64(seconds) + 11644473600ull) * 10000000ull;
  FILETIME fileTime = {ticks.LowPart, ticks.HighPart};
  SYSTEMTIME time;
  FileTimeToSystemTime(&fileTime, &time);
  return time;
}

// The inverse of SystemReading. Division drops any part of a second before the 1601 offset is
// taken off again.
SecSince1970 SecondsOf(const SYSTEMTIME& time) {
  FILETIME fileTime;
  SystemTimeToFileTime(&time, &fileTime);
  // The inner braces fill the low and high halves of the union, low half first; QuadPart then
  // reads both as one 64-bit number.
  ULARGE_INTEGER ticks = {{fileTime.dwLowDateTime, fileTime.dwHighDateTime}};
  return SecSince1970(ticks.QuadPart / 10000000ull - 11644473600ull);
}

}  // namespace

// Each row is checked in both directions: the seconds must break down into the listed fields, and
// those fields must add up to the same seconds again.
TEST(SecondsToDateTime, KnownMoments) {
  // dayInTheYear counts from 0, so 29 February is 31 + 28 = 59. The last two rows lie above
  // 2147483647 and would turn negative if the seconds were read as a signed 32-bit number.
  struct Case {
    SecSince1970 seconds;
    int year;
    Month month;
    int day, hour, minute, second;
    DayOfTheWeek weekday;
    int dayInTheYear;
  } cases[] = {
      {0, 1970, january, 1, 0, 0, 0, thursday, 0},
      {951782400, 2000, february, 29, 0, 0, 0, tuesday, 59},
      {68169600, 1972, february, 29, 0, 0, 0, tuesday, 59},
      {1767618309, 2026, january, 5, 13, 5, 9, monday, 4},
      {2147483648u, 2038, january, 19, 3, 14, 8, tuesday, 18},
      {4294967295u, 2106, february, 7, 6, 28, 15, sunday, 37},
  };
  for (const Case& c : cases) {
    DateTime t = DateTime::FromSecSince1970(c.seconds);
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(t.year, c.year);
    EXPECT_EQ(t.month, c.month);
    EXPECT_EQ(t.day, c.day);
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    EXPECT_EQ(t.second, c.second);
    EXPECT_EQ(t.dayOfTheWeek, c.weekday);
    EXPECT_EQ(t.dayInTheYear, c.dayInTheYear);
    EXPECT_EQ(t.ToSecSince1970(), c.seconds);
  }
}

TEST(SecondsToDateTime, AgreesWithTheSystemAcrossTheWholeRange) {
  // A step that is prime and not a whole number of days walks through every
  // time of day, weekday and leap-year case up to 2106.
  for (uint64 s = 0; s <= 0xFFFFFFFFull; s += 1000003ull * 97) {
    SecSince1970 seconds = SecSince1970(s);
    DateTime t = DateTime::FromSecSince1970(seconds);
    SYSTEMTIME expected = SystemReading(seconds);
    ASSERT_EQ(t.year, expected.wYear) << seconds;
    // Month counts from january = 0, while the system's wMonth counts from 1.
    ASSERT_EQ(t.month + 1, expected.wMonth) << seconds;
    ASSERT_EQ(t.day, expected.wDay) << seconds;
    ASSERT_EQ(t.hour, expected.wHour) << seconds;
    ASSERT_EQ(t.minute, expected.wMinute) << seconds;
    ASSERT_EQ(t.second, expected.wSecond) << seconds;
    // Compared without an adjustment because both sides number the days from Sunday = 0.
    ASSERT_EQ(t.dayOfTheWeek, expected.wDayOfWeek) << seconds;
    ASSERT_EQ(t.ToSecSince1970(), seconds);
  }
}

// Months outside 0 to 11 carry into the neighbouring years: month 12 of 1999 is January 2000, and
// month -1 of 2000 is December 1999, 31 days or 2678400 seconds earlier. Moments before 1970 give
// 0 instead of wrapping to a large unsigned number.
TEST(DateTimeToSeconds, NormalisesMonthsAndStopsAtTheEpoch) {
  struct Case {
    DateTime value;
    SecSince1970 seconds;
  } cases[] = {
      {MakeDateTime(1969, december, 31, 23, 59, 59), 0},
      {MakeDateTime(1999, Month(12), 1), 946684800},  // January 2000
      {MakeDateTime(2000, Month(-1), 1), 944006400},  // December 1999
      {MakeDateTime(1971, Month(-13), 1), 0},         // December 1969
      {MakeDateTime(1970, january, 1, 0, 0, 1), 1},
      {MakeDateTime(2026, january, 5, 13, 5, 9), 1767618309},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.ToSecSince1970(), c.seconds);
}

TEST(DateTimeToSeconds, WrapsInUnsignedArithmeticPast2106) {
  // One second after 4294967295, the largest value 32 bits can hold, so the sum comes round to 0.
  DateTime first = MakeDateTime(2106, february, 7, 6, 28, 16);
  EXPECT_EQ(first.ToSecSince1970(), 0u);
  // The result for this year is not compared; the test passes as long as the call returns.
  DateTime distant = MakeDateTime(2000000000, january, 1);
  distant.ToSecSince1970();  // defined wrap-around, no overflow trap
}

// The count starts at 0, so 1 March gives 31 + 29 = 60 in a leap year and 59 otherwise. 2000 is a
// leap year, but 1900 and 2100 are not, since a century year has to be divisible by 400.
TEST(DateTime, FixDayOfYearCountsLeapDays) {
  struct Case {
    int year;
    Month month;
    int day;
    int dayInTheYear;
  } cases[] = {
      {2000, march, 1, 60},      {2100, march, 1, 59}, {2024, december, 31, 365},
      {2023, december, 31, 364}, {1900, march, 1, 59}, {2026, january, 1, 0},
  };
  for (const Case& c : cases) {
    DateTime t = MakeDateTime(c.year, c.month, c.day);
    EXPECT_TRUE(t.FixDayOfYear());
    EXPECT_EQ(t.dayInTheYear, c.dayInTheYear) << c.year << " " << c.month << " " << c.day;
  }
}

TEST(DateTime, GetLocalTimeReadsTheSystemClock) {
  SYSTEMTIME before;
  // This is the Windows function. It runs before the member function of the same name, so the year
  // read second can be equal or later, even across New Year.
  GetLocalTime(&before);
  DateTime now;
  EXPECT_TRUE(now.GetLocalTime());
  EXPECT_GE(now.year, before.wYear);
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, january);
  EXPECT_LE(now.month, december);
  // FixDayOfYear works the day out from the date again, so a match shows that GetLocalTime had
  // already filled it in correctly.
  DateTime fixed = now;
  fixed.FixDayOfYear();
  EXPECT_EQ(now.dayInTheYear, fixed.dayInTheYear);
  EXPECT_EQ(Date({now.year, now.month, now.day}).GetDayOfTheWeek(), now.dayOfTheWeek);
}

TEST(TextForms, DateTimeOnATwelveHourClock) {
  struct Case {
    DateTime value;
    const char* text;
  } cases[] = {
      {MakeDateTime(2026, january, 5, 13, 5, 9, monday), "Mon Jan  5  1:05:09 PM 2026"},
      {MakeDateTime(2026, january, 5, 0, 30, 0, monday), "Mon Jan  5 12:30:00 AM 2026"},
      {MakeDateTime(2026, january, 5, 12, 30, 0, monday), "Mon Jan  5 12:30:00 PM 2026"},
      {MakeDateTime(2026, december, 31, 23, 59, 59, thursday), "Thu Dec 31 11:59:59 PM 2026"},
      {MakeDateTime(99, june, 15, 11, 0, 0, saturday), "Sat Jun 15 11:00:00 AM 0099"},
      // Names outside their tables, as a record read from a channel may hold.
      {MakeDateTime(2026, Month(12), 1, 0, 0, 0, DayOfTheWeek(-1)), "??? ???  1 12:00:00 AM 2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.value), c.text);
}

// The value 0 stands for no time, so it prints as an empty text and not as 1 January 1970.
TEST(TextForms, SecSince1970IsEmptyForNoTime) {
  char text[1024] = "untouched";
  SecSince1970 none = 0;
  EXPECT_STREQ(SecSince1970_OnGetString(nullptr, &none, text, nullptr, nullptr), "");
  SecSince1970 leapDay = 951782400;
  EXPECT_STREQ(SecSince1970_OnGetString(nullptr, &leapDay, text, nullptr, nullptr),
               "Tue Feb 29 12:00:00 AM 2000");
}

// 90061 seconds are 86400 + 3600 + 60 + 1, printed as 1:1:1:01. Only the seconds are padded,
// minutes stay even when 0, and fractions are cut, not rounded: 59.9 gives 0:59.
TEST(TextForms, DurationsDropLeadingZeroParts) {
  struct Case {
    Time value;
    const char* text;
  } cases[] = {
      {3725, "1:2:05"},    {65, "1:05"},        {0, "0:00"},      {59.9, "0:59"},
      {86400, "1:0:0:00"}, {90061, "1:1:1:01"}, {3600, "1:0:00"}, {7.5, "0:07"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOfTime(c.value), c.text) << c.value;
}

// A Date holds no weekday, so the name is calculated. Month 40 of 2026 has no name, but its
// weekday is still found by carrying three years: 40 = 3 * 12 + 4, May 2029, whose 5th is a
// Saturday. The printed year stays 2026.
TEST(TextForms, DateWithFullNames) {
  EXPECT_EQ(TextOf(Date{2026, january, 5}), "Monday, January  5, 2026");
  EXPECT_EQ(TextOf(Date{2000, february, 29}), "Tuesday, February 29, 2000");
  EXPECT_EQ(TextOf(Date{2026, Month(40), 5}), "Saturday, ???  5, 2026");
}

// Because 0 matches anything, the relation is not transitive: 4 and 5 both equal 0, yet 4 sorts
// before 5. The last row would give -1 if the values were compared as signed numbers.
TEST(SecSince1970Compare, NoTimeEqualsEverything) {
  struct Case {
    SecSince1970 a, b;
    int result;
  } cases[] = {
      {0, 5, 0},  {5, 0, 0}, {0, 0, 0},           {5, 5, 0},
      {4, 5, -1}, {6, 5, 1}, {0x80000000u, 1, 1},  // unsigned order
  };
  for (const Case& c : cases)
    EXPECT_EQ(SecSince1970_OnCompare(nullptr, &c.a, &c.b), c.result) << c.a << " " << c.b;
}

// Several of these dates lie outside what SecSince1970 can hold, so the weekday has to come from
// calendar arithmetic on the date itself. 1900 and 2400 cover both kinds of century year.
TEST(Date, DayOfTheWeekBeforeAndAfterTheEpoch) {
  struct Case {
    Date date;
    DayOfTheWeek weekday;
  } cases[] = {
      {{1970, january, 1}, thursday},  {{1969, december, 31}, wednesday},
      {{1900, january, 1}, monday},    {{1600, march, 1}, wednesday},
      {{2400, february, 29}, tuesday}, {{2026, january, 5}, monday},
      {{2025, Month(12), 5}, monday},  // month 12 is January of the next year
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.date.GetDayOfTheWeek(), c.weekday) << c.date.year << " " << c.date.month;
}

// A number above 12 cannot be a month, which settles 25/12 and 12/25 alike; where both readings
// are possible, as in 3/4, the month comes first. A missing year is taken from the clock, and a
// written weekday does not disturb the result.
TEST(DateParser, ReadsTheUsualOrders) {
  int thisYear = ThisYear();
  struct Case {
    const char* text;
    int year;
    Month month;
    int day;
  } cases[] = {
      {"Dec 25", thisYear, december, 25},   {"25 december", thisYear, december, 25},
      {"Dec 25.", thisYear, december, 25},  {"2026 12 25", 2026, december, 25},
      {"2026-12-25", 2026, december, 25},   {"25 12 2026", 2026, december, 25},
      {"12 25 2026", 2026, december, 25},   {"2026 25 12", 2026, december, 25},
      {"12/25", thisYear, december, 25},    {"25/12", thisYear, december, 25},
      {"3/4", thisYear, march, 4},          {"Monday, January  5, 2026", 2026, january, 5},
      {"January 5 2026", 2026, january, 5}, {"2026 January 5", 2026, january, 5},
      {"Jan 05 5", 2005, january, 5},  // a day written with a leading zero is a year
      {"Feb 29 2024", 2024, february, 29},
  };
  for (const Case& c : cases) {
    // Year 1 and day 1 occur in no row, so a field the parser failed to store shows up.
    Date date = {1, january, 1};
    EXPECT_TRUE(Date_OnGetDataFromString(nullptr, &date, c.text)) << c.text;
    EXPECT_EQ(date.year, c.year) << c.text;
    EXPECT_EQ(date.month, c.month) << c.text;
    EXPECT_EQ(date.day, c.day) << c.text;
  }
}

// Two digits select the year from 50 before to 49 after the current one. With 2026 as the current
// year, 75 becomes 2075 and 76 becomes 1976.
TEST(DateParser, TwoDigitYearsLandNearestTheCurrentYear) {
  int thisYear = ThisYear();
  for (int written : {0, 30, 49, 50, 75, 76, 99}) {
    char text[32];
    sprintf(text, "Jan 1 %02d", written);
    Date date = {};
    ASSERT_TRUE(Date_OnGetDataFromString(nullptr, &date, text)) << text;
    // NearestYear supplies the expected value here; the two bounds below check the window without
    // relying on it.
    EXPECT_EQ(date.year, NearestYear(written, thisYear)) << text;
    EXPECT_LE(date.year - thisYear, 49) << text;
    EXPECT_LE(thisYear - date.year, 50) << text;
  }
  Date date = {};
  ASSERT_TRUE(Date_OnGetDataFromString(nullptr, &date, "Jan 1 075"));
  EXPECT_EQ(date.year, 75);  // three digits are taken as written
}

// A date must pass as a whole before anything is stored, so a failure leaves the old value intact.
// In 13 13 neither number can be a month; 7 and Dec lack a partner; the long digit run is too
// large for an int.
TEST(DateParser, RejectsWhatIsNotADateAndKeepsTheOldValue) {
  const char* texts[] = {
      "02 30",        // no 30 February
      "31 4",         // April has 30 days
      "Feb 29 2023",  // not a leap year
      "Dec 0",       "Dec 32", "Dec",
      "hello world", "",       "13 13",
      "40 40 40",    "7",      "99999999999999999999999999999999999999 1",
  };
  for (const char* text : texts) {
    Date date = {1999, july, 4};
    EXPECT_FALSE(Date_OnGetDataFromString(nullptr, &date, text)) << text;
    EXPECT_EQ(date.year, 1999);
    EXPECT_EQ(date.month, july);
    EXPECT_EQ(date.day, 4);
  }
  // A null text counts as a failed parse, with the same promise about the old value.
  Date date = {1999, july, 4};
  EXPECT_FALSE(Date_OnGetDataFromString(nullptr, &date, nullptr));
  EXPECT_EQ(date.year, 1999);
}

// The runs of 1000 letters and 600 digits are far longer than any month name or year. The result
// is ignored, so passing means only that the call came back.
TEST(DateParser, LongRunsAreCutNotOverrun) {
  std::string text = "Dec " + std::string(1000, 'x') + " 25 " + std::string(600, '7');
  Date date = {1999, july, 4};
  Date_OnGetDataFromString(nullptr, &date, text.c_str());
  SUCCEED();
}

TEST(TimeZones, LocalAndUniversalAgreeWithTheSystem) {
  // Every 7 hours and 13 minutes through two years, both summer and winter
  // (where the zone has them) and every hour of the day.
  for (SecSince1970 universal = 1735689600; universal < 1798761600; universal += 7 * 3600 + 780) {
    // The null zone argument in the two system calls below selects the machine's current time
    // zone, so the cases exercised depend on where the test runs.
    SYSTEMTIME universalTime = SystemReading(universal);
    SYSTEMTIME localTime;
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &universalTime, &localTime));
    SecSince1970 local = UniversalToLocal(universal);
    ASSERT_EQ(local, SecondsOf(localTime)) << universal;

    SYSTEMTIME back;
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &localTime, &back));
    // Compared with the system's own way back and not with the starting value: when clocks are set
    // back, two universal times share one local time, and the round trip can return only one of
    // them.
    ASSERT_EQ(LocalToUniversal(local), SecondsOf(back)) << universal;
  }
}

TEST(TimeZones, DateTimeRoundTrips) {
  // 946684800 is midnight at the start of 2000 in universal time. In zones west of Greenwich the
  // local date is still in 1999, so the year and the day in the year must change too.
  for (SecSince1970 universal : {946684800u, 1751328000u, 1767618309u, 2147483647u}) {
    DateTime utc = DateTime::FromSecSince1970(universal);
    DateTime local;
    ASSERT_TRUE(utc.ToLocal(&local));
    EXPECT_EQ(local.ToSecSince1970(), UniversalToLocal(universal));
    DateTime fixed = local;
    fixed.FixDayOfYear();
    EXPECT_EQ(local.dayInTheYear, fixed.dayInTheYear);
    DateTime back;
    ASSERT_TRUE(local.ToUniversal(&back));
    EXPECT_EQ(back.ToSecSince1970(), universal);
    EXPECT_EQ(back.dayOfTheWeek, utc.dayOfTheWeek);
  }
}

TEST(TimeZones, UnconvertibleDatesFailCleanly) {
  // Month 20, day 40 and hour 99 are beyond what the conversion accepts. It must report failure
  // and leave the output record alone, which the year 1 set below makes visible.
  DateTime invalid = MakeDateTime(2026, Month(20), 40, 99);
  DateTime result = MakeDateTime(1, january, 1);
  EXPECT_FALSE(invalid.ToUniversal(&result));
  EXPECT_EQ(result.year, 1);
}

TEST(Clock, SleepAdvancesGetTime) {
  Time start = GetTime();
  EXPECT_GT(start, 0.0);
  // The argument is in seconds. The Windows Sleep, also visible here, counts milliseconds and
  // would turn 0.05 into 0. The limit of 0.04 below leaves 10 ms of slack for clock granularity.
  Sleep(0.05);
  EXPECT_GE(GetTime() - start, 0.04);
}

// A negative or undefined number converted to an unsigned wait could become a very long one, so
// these values must not reach such a conversion.
TEST(Clock, NegativeOrUndefinedSleepsReturnAtOnce) {
  Time start = GetTime();
  Sleep(-5.0);
  Sleep(std::nan(""));
  Sleep(0.0);
  EXPECT_LT(GetTime() - start, 1.0);
}

// Both bounds can be returned, equal bounds leave one possible value, and with reversed bounds the
// first argument comes back.
TEST(Random, StaysWithinItsBounds) {
  RandomSeed(12345);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(GetRandom(5, 5), 5);
    EXPECT_EQ(GetRandom(-5, -5), -5);  // truncation toward zero would give -4
    EXPECT_EQ(GetRandom(7, 3), 7);
  }
  // One flag for each of the six values from -3 to 2, shifted by 3 to index from 0. With 2000
  // draws a value that stays unseen points to a bound that cannot be reached.
  bool seen[6] = {};
  for (int i = 0; i < 2000; ++i) {
    int value = GetRandom(-3, 2);
    ASSERT_GE(value, -3);
    ASSERT_LE(value, 2);
    seen[value + 3] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
  for (int i = 0; i < 200; ++i) {
    // This range holds 2^32 values, a count that does not fit in 32 bits.
    int value = GetRandom(INT32_MIN, INT32_MAX);
    (void)value;  // the full range neither overflows nor traps
  }
}

// Seeding again with the same number must restart the sequence, so the second loop has to draw the
// same eight values in the same order.
TEST(Random, SameSeedSameSequence) {
  RandomSeed(7);
  int first[8];
  for (int& value : first) value = GetRandom(0, 1000000);
  RandomSeed(7);
  for (int value : first) EXPECT_EQ(GetRandom(0, 1000000), value);
}
