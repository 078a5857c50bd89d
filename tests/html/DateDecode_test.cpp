// The times of day of time fields and timestamps, at the edges of each part,
// and the day of the week of a date.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "html/DateDecode.h"

namespace {

struct Time {
  int hour, minute, second, millisecond;
};

void ExpectTime(const TDateTimeParts& parts, const Time& time) {
  EXPECT_EQ(parts.Year, 0);
  EXPECT_EQ(parts.Month, 0);
  EXPECT_EQ(parts.Day, 0);
  EXPECT_EQ(parts.Hour, time.hour);
  EXPECT_EQ(parts.Minute, time.minute);
  EXPECT_EQ(parts.Second, time.second);
  EXPECT_EQ(parts.Millisecond, time.millisecond);
}

TEST(DecodeTime, EachPartCutAtItsEdge) {
  struct Case {
    std::int32_t milliseconds;
    Time time;
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0}},
      {999, {0, 0, 0, 999}},
      {1000, {0, 0, 1, 0}},
      {59999, {0, 0, 59, 999}},
      {60000, {0, 1, 0, 0}},
      {3599999, {0, 59, 59, 999}},
      {3600000, {1, 0, 0, 0}},
      {45296999, {12, 34, 56, 999}},
      {86399999, {23, 59, 59, 999}},
      // Past a day (damaged data): the hours go on counting.
      {86400000, {24, 0, 0, 0}},
      {2147483647, {596, 31, 23, 647}},
      // Negative: midnight.
      {-1, {0, 0, 0, 0}},
      {-2147483647 - 1, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.milliseconds));
    ExpectTime(DecodeTime(c.milliseconds), c.time);
  }
}

TEST(SplitTimestamp, DayNumberAndTimeOfDay) {
  constexpr double kDay = 86400000.0;
  struct Case {
    double milliseconds;
    std::int32_t dayNumber;
    Time time;
  };
  const Case cases[] = {
      {738952 * kDay, 738952, {0, 0, 0, 0}},
      {738952 * kDay + 45296999, 738952, {12, 34, 56, 999}},
      {738952 * kDay + kDay - 1, 738952, {23, 59, 59, 999}},
      // Rounded to whole milliseconds, a tie to the even one, before the split.
      {738952 * kDay + kDay - 0.5, 738953, {0, 0, 0, 0}},
      {738952 * kDay + 0.5, 738952, {0, 0, 0, 0}},
      {738952 * kDay + 1.5, 738952, {0, 0, 0, 2}},
      {-1, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.milliseconds));
    const TTimestampParts parts = SplitTimestamp(c.milliseconds);
    EXPECT_EQ(parts.dayNumber, c.dayNumber);
    ExpectTime(parts.time, c.time);
  }
}

TEST(DayOfWeek, ProlepticGregorian) {
  struct Case {
    int year, month, day;
    int dayOfWeek;
  } cases[] = {
      {1, 1, 1, 1},    {2024, 3, 7, 4},   {2000, 2, 29, 2}, {1900, 1, 1, 1},
      {9999, 12, 31, 5}, {1970, 1, 1, 4}, {0, 0, 0, 0},     {2024, 13, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    EXPECT_EQ(DayOfWeek(TDateTimeParts{c.year, c.month, c.day}), c.dayOfWeek);
  }
}

}  // namespace
