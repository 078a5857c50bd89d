// Field values of the date and time types as a date and a time of day, in
// the proleptic Gregorian calendar (day 1 is 1 January of year 1).
//
//   DecodeDate(1)           -> 0001-01-01 00:00:00.000
//   DecodeDate(0)           -> year, month, day 0 (a day number below 1)
//   DecodeTime(45296999)    -> 12:34:56.999 (the second is cut, never rounded)
//   DecodeTimestamp(ms)     -> ms rounded to a whole number (a tie to the even one),
//                              then day number = ms / 86400000, time = the remainder.
// A negative timestamp gives year, month, day 0 and 00:00:00; so do a value
// that is not a number and one whose day number does not fit in 32 bits.
// A negative time of day (only damaged data holds one) gives 00:00:00.
//   SplitTimestamp(ms)      -> the day number and the time of day that
//                              DecodeTimestamp decodes: DecodeTimestamp(ms) is
//                              DecodeDate(dayNumber) at that time.
#pragma once

#include <cstdint>

// A date and a time of day, as the pattern tokens see them. A date whose year,
// month and day are 0 stands for a day number below 1.
struct TDateTimeParts {
  int Year = 0;
  int Month = 0;  // 1..12, or 0
  int Day = 0;    // 1..31, or 0
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
};

TDateTimeParts DecodeDate(std::int32_t dayNumber);
TDateTimeParts DecodeTime(std::int32_t milliseconds);
TDateTimeParts DecodeTimestamp(double milliseconds);

struct TTimestampParts {
  std::int32_t dayNumber = 0;  // 0 for every timestamp that gives year, month and day 0
  TDateTimeParts time;         // the time of day; year, month and day 0
};
TTimestampParts SplitTimestamp(double milliseconds);

// The day of the week of a date, 0 = Sunday .. 6 = Saturday. A date that is
// not a real one (year, month or day 0, a month above 12) gives 0.
//   DayOfWeek(2024-03-07) -> 4 (Thursday)   DayOfWeek(0001-01-01) -> 1 (Monday)
int DayOfWeek(const TDateTimeParts& value);
