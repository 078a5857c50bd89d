/*
 * Pins how two sets of optional locale values, one from the installed locale and one from Qt,
 * become one RegionalSettings. MergeLocaleValues picks a source for each of the numeric, money and
 * time groups, then fills what the chosen group lacks from the built-in fallbacks instead of the
 * other source; an unwritable short date is the exception. BuildTimePatterns is tested by itself
 * for the clock patterns that the merged time group also shows. The merge tests share OddQtValues
 * as the Qt side.
 */
#include "html/LocaleValues.h"

#include <gtest/gtest.h>

namespace {

// Odd values show which source a setting came from.
LocaleValues OddQtValues() {
  LocaleValues qt;
  qt.Numeric = NumericValues{'?', '~'};
  qt.Monetary = MonetaryValues{"QT", 3, 9, 4};
  TimeValues time;
  time.DateMark = '#';
  time.ShortDatePattern = "yyyy#mm#dd";
  time.LongDatePattern = "dddd d mmmm yyyy";
  time.TimeMark = ';';
  // With all three flags set the long time pattern becomes "AMPM hh:mm:ss", which differs from the
  // fallback "h:mm:ss AMPM" in both the marker's place and the leading zero.
  time.Clock = ClockFlags{true, true, true};
  time.AmText = "qa";
  time.PmText = "qp";
  time.MonthNames[0] = "Qanuary";
  time.DayAbbrevs[0] = "Qun";
  qt.Time = time;
  return qt;
}

TEST(MergeLocaleValues, EachGroupFromTheInstalledLocaleFirst) {
  LocaleValues system;
  system.Numeric = NumericValues{',', '.'};
  TimeValues time;
  time.DateMark = '.';
  time.ShortDatePattern = "dd/mm/yyyy";
  time.Clock = ClockFlags{true, false, false};
  // An empty text is a value, while PmText, left unset, counts as absent; the expectations below
  // tell the two apart.
  time.AmText = "";
  time.MonthNames[0] = "Januar";
  system.Time = time;
  const RegionalSettings s = MergeLocaleValues(system, OddQtValues());
  EXPECT_EQ(s.DecimalMark, ',');
  EXPECT_EQ(s.GroupMark, '.');
  // The money group is not in the installed locale: Qt's.
  EXPECT_EQ(s.MoneySymbol, "QT");
  EXPECT_EQ(s.MoneyPositiveLayout, 3);
  EXPECT_EQ(s.MoneyNegativeLayout, 9);
  EXPECT_EQ(s.MoneyDigits, 4);
  // Within the installed time group an absent value keeps its fallback, never Qt's.
  EXPECT_EQ(s.DateMark, '.');
  EXPECT_EQ(s.ShortDatePattern, "dd/mm/yyyy");
  EXPECT_EQ(s.LongDatePattern, "mmmm d, yyyy");
  EXPECT_EQ(s.TimeMark, ':');
  EXPECT_EQ(s.ShortTimePattern, "hh:mm");
  EXPECT_EQ(s.LongTimePattern, "hh:mm:ss");
  EXPECT_EQ(s.AmText, "");  // an empty designator stays empty
  EXPECT_EQ(s.PmText, "pm");
  EXPECT_EQ(s.MonthNames[0], "Januar");
  EXPECT_EQ(s.MonthNames[1], "February");  // an empty name: the English one
  EXPECT_EQ(s.DayAbbrevs[0], "Sun");
}

TEST(MergeLocaleValues, QtsGroupsWhenNothingIsInstalledAndFallbacksWithoutEither) {
  const RegionalSettings qt = MergeLocaleValues(LocaleValues{}, OddQtValues());
  EXPECT_EQ(qt.DecimalMark, '?');
  EXPECT_EQ(qt.DateMark, '#');
  EXPECT_EQ(qt.ShortDatePattern, "yyyy#mm#dd");
  EXPECT_EQ(qt.LongDatePattern, "dddd d mmmm yyyy");
  EXPECT_EQ(qt.TimeMark, ';');
  EXPECT_EQ(qt.LongTimePattern, "AMPM hh:mm:ss");
  EXPECT_EQ(qt.AmText, "qa");
  EXPECT_EQ(qt.MonthNames[0], "Qanuary");

  const RegionalSettings none = MergeLocaleValues(LocaleValues{}, LocaleValues{});
  const RegionalSettings fallbacks;
  EXPECT_EQ(none.DecimalMark, fallbacks.DecimalMark);
  EXPECT_EQ(none.GroupMark, fallbacks.GroupMark);
  EXPECT_EQ(none.MoneySymbol, fallbacks.MoneySymbol);
  EXPECT_EQ(none.ShortDatePattern, "m/d/yy");
  EXPECT_EQ(none.LongTimePattern, "h:mm:ss AMPM");
  EXPECT_EQ(none.AmText, "am");
  EXPECT_EQ(none.DayNames, fallbacks.DayNames);
}

TEST(MergeLocaleValues, EmptyGroupMarkAndAbsentMembersOfAnInstalledGroup) {
  LocaleValues system;
  // The null character is a present value meaning no grouping, while nullopt means the locale gave
  // nothing; so GroupMark becomes '\0' and DecimalMark the fallback '.', not Qt's '?'.
  system.Numeric = NumericValues{std::nullopt, '\0'};
  system.Monetary = MonetaryValues{"", std::nullopt, 8, std::nullopt};
  const RegionalSettings s = MergeLocaleValues(system, OddQtValues());
  EXPECT_EQ(s.DecimalMark, '.');
  EXPECT_EQ(s.GroupMark, '\0');
  EXPECT_EQ(s.MoneySymbol, "");
  EXPECT_EQ(s.MoneyPositiveLayout, 0);
  EXPECT_EQ(s.MoneyNegativeLayout, 8);
  EXPECT_EQ(s.MoneyDigits, 0);
}

TEST(MergeLocaleValues, AnUnwritableShortDateComesFromTheOtherSource) {
  LocaleValues system;
  TimeValues time;
  // The flag moves ShortDatePattern and DateMark together, since a pattern from one source with
  // the mark of the other could print a date that neither of them has. The rest of the time group
  // stays with the installed locale.
  time.ShortDateUnwritable = true;
  time.TimeMark = '.';
  time.MonthNames[2] = "3?";
  system.Time = time;
  const RegionalSettings s = MergeLocaleValues(system, OddQtValues());
  EXPECT_EQ(s.ShortDatePattern, "yyyy#mm#dd");
  EXPECT_EQ(s.DateMark, '#');
  EXPECT_EQ(s.LongDatePattern, "mmmm d, yyyy");  // only the short date
  EXPECT_EQ(s.TimeMark, '.');
  EXPECT_EQ(s.AmText, "am");
  EXPECT_EQ(s.MonthNames[2], "3?");

  const RegionalSettings alone = MergeLocaleValues(system, LocaleValues{});
  EXPECT_EQ(alone.ShortDatePattern, "m/d/yy");
  EXPECT_EQ(alone.DateMark, '/');
}

TEST(BuildTimePatterns, FromTheThreeFlags) {
  // Without the 12-hour flag the marker flag has no effect: zero and first set with twelve unset
  // give plain "hh:mm".
  struct Case {
    bool zero, twelve, first;
    const char* shortPattern;
    const char* longPattern;
  } cases[] = {
      {false, true, false, "h:mm AMPM", "h:mm:ss AMPM"}, {true, true, false, "hh:mm AMPM", "hh:mm:ss AMPM"},
      {false, true, true, "AMPM h:mm", "AMPM h:mm:ss"},  {true, false, true, "hh:mm", "hh:mm:ss"},
      {false, false, false, "h:mm", "h:mm:ss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longPattern);
    RegionalSettings s;
    BuildTimePatterns(c.zero, c.twelve, c.first, s);
    EXPECT_EQ(s.ShortTimePattern, c.shortPattern);
    EXPECT_EQ(s.LongTimePattern, c.longPattern);
  }
}

}  // namespace
