// Reading the regional settings from the user's locale.
//
// The locale of each group of settings is resolved as the C library does for
// its categories: LC_ALL, then the category's own variable (LC_NUMERIC for the
// separators, LC_MONETARY for the money settings, LC_TIME for dates, times and
// names), then LANG; an empty variable counts as unset. The named locale's
// values come from Qt's locale data, which needs no generated system locales.
// A locale that is C or POSIX, unset, or unknown has no readable values: its
// settings keep their fallbacks (the member initialisers of RegionalSettings).
//
// Texts are converted to Windows-1252: a character without a form there
// becomes "?", invisible formatting characters (direction marks) are dropped,
// and the narrow and thin spaces become the no-break space 0xA0.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "html/RegionalSettings.h"

struct LocaleNames {
  std::string Numeric;   // DecimalMark, GroupMark
  std::string Monetary;  // MoneySymbol, MoneyPositiveLayout, MoneyNegativeLayout, MoneyDigits
  std::string Time;      // date and time marks, patterns, designators, month and day names
};

// `lookup` returns an environment variable's value, or nullptr when it is unset.
LocaleNames ResolveLocaleNames(const std::function<const char*(const char*)>& lookup);
// The names from the process environment.
LocaleNames LocaleNamesFromEnvironment();

// The settings of the named locales. Never fails.
RegionalSettings ReadRegionalSettings(const LocaleNames& names);

// A date pattern in Qt's pattern language (UTF-8; d dd ddd dddd M MM MMM MMMM
// yy yyyy, 'quoted text', '' a quote) in ours: month letters become "m", and
// every other letter and all quoted text is quoted so it is written as itself.
//   "dd.MM.yyyy" -> "dd.mm.yyyy"   "d 'de' MMMM" -> "d 'de' mmmm"   "yyyy年M月" -> "yyyy?m?"
std::string DatePatternFromQt(std::string_view qtPattern);

// The calendar rule for a translated date pattern: calendar types 3, 4 and 5
// write the year within the era ("gg" -> "ggg", "yyyy" -> "eeee", "yy" -> "ee",
// "y" -> "e", ignoring case); otherwise a Japanese, Chinese or Korean locale
// loses every "g" and "G".
std::string ApplyCalendarRule(std::string_view pattern, int calendarType, bool cjkLanguage);

// The time patterns built from the three clock flags:
//   leadingZero: "hh" instead of "h"; twelveHour: with "AMPM", before the hour
//   when markerFirst, else after the time.
//   (false, true, false) -> "h:mm AMPM" / "h:mm:ss AMPM"   (true, false, -) -> "hh:mm" / "hh:mm:ss"
void BuildTimePatterns(bool leadingZero, bool twelveHour, bool markerFirst, RegionalSettings& settings);
