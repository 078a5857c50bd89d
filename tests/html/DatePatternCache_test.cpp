// Patterns applied one after the other: many patterns in turn, a pattern whose
// nested pattern changes between calls, and settings that change between
// calls all give the texts of the patterns as they stand at the moment.
#include <gtest/gtest.h>

#include <string>

#include "html/DatePattern.h"

namespace {

TDateTimeParts At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return TDateTimeParts{year, month, day, hour, minute, second, 0};
}

TEST(DatePatternCache, ManyPatternsInTurnKeepTheirTexts) {
  RegionalSettings s;
  s.ShortDatePattern = "d";
  s.LongTimePattern = "h";
  const TDateTimeParts v = At(2024, 3, 7, 14, 5, 9);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 20; ++i) {
      const std::string pattern = "'" + std::to_string(i) + "' yyyy";
      EXPECT_EQ(ApplyPattern(pattern, v, s), std::to_string(i) + " 2024");
    }
    EXPECT_EQ(ApplyPattern("ddddd'!'c", v, s), "7!7 14");
  }
}

TEST(DatePatternCache, NestedPatternCompiledWhileTheCacheIsFull) {
  RegionalSettings s;
  s.ShortDatePattern = "d";
  const TDateTimeParts v = At(2024, 3, 7);
  // The outer pattern and its nested one first, then enough others to fill
  // the cache, so the outer one is the next to be replaced.
  EXPECT_EQ(ApplyPattern("ddddd'<'m'>'", v, s), "7<3>");
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ApplyPattern("'f" + std::to_string(i) + "'", v, s), "f" + std::to_string(i));
  }
  // A nested pattern not seen before is compiled while the outer one is applied.
  struct Case {
    const char* nested;
    const char* text;
  };
  const Case cases[] = {{"yyyy", "2024<3>"}, {"mm", "03<3>"},  {"'x'd", "x7<3>"},     {"dd.mm", "07.03<3>"},
                        {"yy", "24<3>"},     {"m", "3<3>"},    {"d/m", "7/3<3>"},     {"mmm", "Mar<3>"},
                        {"yyyy'y'", "2024y<3>"}, {"dd", "07<3>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nested);
    s.ShortDatePattern = c.nested;
    EXPECT_EQ(ApplyPattern("ddddd'<'m'>'", v, s), c.text);
  }
}

}  // namespace
