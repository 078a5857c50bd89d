#include "html/DateDecode.h"

#include <cstdint>

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

void SetDate(std::int64_t dayNumber, TDateTimeParts& parts) {
  if (dayNumber < 1) return;  // year, month and day stay 0
  // Days since 1 March of year 0; day 1 (1 January of year 1) is day 306 of that count.
  const std::int64_t z = dayNumber - 1 + 306;
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  parts.Year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  parts.Month = static_cast<int>(month);
  parts.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
}

// In 32-bit unsigned steps, each from the one before: the whole seconds, the
// whole minutes, the whole hours.
void SetTime(std::int32_t ms, TDateTimeParts& parts) {
  if (ms < 0) return;
  const auto milliseconds = static_cast<std::uint32_t>(ms);
  const std::uint32_t seconds = milliseconds / 1000;
  const std::uint32_t minutes = seconds / 60;
  const std::uint32_t hours = minutes / 60;
  parts.Hour = static_cast<int>(hours);
  parts.Minute = static_cast<int>(minutes - hours * 60);
  parts.Second = static_cast<int>(seconds - minutes * 60);
  parts.Millisecond = static_cast<int>(milliseconds - seconds * 1000);
}

// For 0 <= v < 2^63: the cast truncates, which is the floor here, and the
// fraction is exact (v - floor(v) is representable; from 2^53 on v is whole).
std::int64_t RoundHalfToEven(double v) {
  const auto whole = static_cast<std::int64_t>(v);
  const double fraction = v - static_cast<double>(whole);
  if (fraction > 0.5) return whole + 1;
  if (fraction < 0.5) return whole;
  return (whole & 1) == 0 ? whole : whole + 1;
}

}  // namespace

TDateTimeParts DecodeDate(std::int32_t dayNumber) {
  TDateTimeParts parts;
  SetDate(dayNumber, parts);
  return parts;
}

TDateTimeParts DecodeTime(std::int32_t milliseconds) {
  TDateTimeParts parts;
  SetTime(milliseconds, parts);
  return parts;
}

TTimestampParts SplitTimestamp(double milliseconds) {
  // The last day number of 32 bits, as milliseconds.
  constexpr double kLimit = (2147483647.0 + 1.0) * static_cast<double>(kMsPerDay);
  TTimestampParts parts;
  if (!(milliseconds >= 0) || milliseconds >= kLimit) return parts;  // negative, NaN, too large
  const std::int64_t ms = RoundHalfToEven(milliseconds);
  parts.dayNumber = static_cast<std::int32_t>(ms / kMsPerDay);
  SetTime(static_cast<std::int32_t>(ms % kMsPerDay), parts.time);
  return parts;
}

TDateTimeParts DecodeTimestamp(double milliseconds) {
  const TTimestampParts split = SplitTimestamp(milliseconds);
  TDateTimeParts parts = split.time;
  SetDate(split.dayNumber, parts);
  return parts;
}

int DayOfWeek(const TDateTimeParts& value) {
  if (value.Year < 1 || value.Month < 1 || value.Month > 12 || value.Day < 1) return 0;
  // Days from 1 January of year 1 (day 1, a Monday), by the proleptic Gregorian calendar.
  const long long m = value.Month;
  const long long y = value.Year - (m <= 2 ? 1 : 0);
  const long long era = y / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + value.Day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long daysFromMarch0000 = era * 146097 + doe;  // 0 = 1 March of year 0, a Wednesday
  return static_cast<int>((daysFromMarch0000 + 3) % 7);
}
