// What a source of locale data tells of the three groups of settings, and the
// one place that turns such values into RegionalSettings.
//
// Two readers fill these values: the C library's (html/PosixLocaleReader.h),
// for the locales installed on the system, and Qt's (html/QtLocaleReader.h),
// for the others. A group is absent when its source does not know the group's
// locale; a member is absent when the source has no usable value for it. Texts
// are in the charset the reader was asked for already (html/LocaleText.h). MergeLocaleValues picks the
// source of each group and holds every fallback, so no reader decides what
// another one's values are worth.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "html/RegionalSettings.h"

// The locale of each group of settings, as named by the environment ("de_DE.UTF-8").
struct LocaleNames {
  std::string Numeric;   // DecimalMark, GroupMark
  std::string Monetary;  // MoneySymbol, MoneyPositiveLayout, MoneyNegativeLayout, MoneyDigits
  std::string Time;      // date and time marks, patterns, designators, month and day names
};

struct NumericValues {
  std::optional<TMark> DecimalMark;  // empty for an empty value
  std::optional<TMark> GroupMark;
};

struct MonetaryValues {
  std::optional<std::string> MoneySymbol;
  std::optional<int> MoneyPositiveLayout;
  std::optional<int> MoneyNegativeLayout;
  std::optional<int> MoneyDigits;
};

// The three flags that the time patterns are built from (BuildTimePatterns).
struct ClockFlags {
  bool LeadingZero = false;
  bool TwelveHour = false;
  bool MarkerFirst = false;
};

struct TimeValues {
  std::optional<TMark> DateMark;
  std::optional<std::string> ShortDatePattern;
  // The source's short date has literal text that the charset cannot write:
  // ShortDatePattern and DateMark are to come from the other source.
  bool ShortDateUnwritable = false;
  std::optional<std::string> LongDatePattern;
  std::optional<TMark> TimeMark;
  std::optional<ClockFlags> Clock;
  std::optional<std::string> AmText;
  std::optional<std::string> PmText;
  // Names, January and Sunday first; an empty one takes its English fallback.
  std::array<std::string, 12> MonthAbbrevs;
  std::array<std::string, 12> MonthNames;
  std::array<std::string, 7> DayAbbrevs;
  std::array<std::string, 7> DayNames;
};

struct LocaleValues {
  std::optional<NumericValues> Numeric;
  std::optional<MonetaryValues> Monetary;
  std::optional<TimeValues> Time;
};

// The settings from the installed locales' values (`system`) and Qt's (`qt`).
// Each group comes from `system` when it has the group, else from `qt`, else
// it keeps every fallback (the member initialisers of RegionalSettings); within
// the chosen group an absent member keeps its fallback, never the other
// source's value, with one exception: an unwritable short date takes the short
// date pattern and DateMark of the other source, or their fallbacks when that
// source lacks the group or cannot write them either.
//   system {Numeric: ',' '.'}, qt {Numeric: '?' '~', Time: ...} -> ',' '.' and qt's time settings
//   system {Numeric: ',' '\0'}                                   -> ',' and no group mark
//   system {Time: ShortDateUnwritable}, qt {Time: "yyyy/mm/dd" '/'} -> "yyyy/mm/dd" '/', the rest of system
RegionalSettings MergeLocaleValues(const LocaleValues& system, const LocaleValues& qt);

// The time patterns built from the three clock flags:
//   leadingZero: "hh" instead of "h"; twelveHour: with "AMPM", before the hour
//   when markerFirst, else after the time.
//   (false, true, false) -> "h:mm AMPM" / "h:mm:ss AMPM"   (true, false, -) -> "hh:mm" / "hh:mm:ss"
void BuildTimePatterns(bool leadingZero, bool twelveHour, bool markerFirst, RegionalSettings& settings);
