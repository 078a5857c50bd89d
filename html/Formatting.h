// Number, money and date-time texts by the regional settings.
//
// The formatters read nothing but their arguments: the settings are a value
// passed in. Each std::string-returning function has an Append variant that
// writes onto the end of a caller's buffer without temporary allocations.
//
// GeneralNumberText (P = 15, DecimalMark "."):
//   1 -> "1"   -2.5 -> "-2.5"   1/3 -> "0.333333333333333"   1E15 -> "1E15"
//   0.0001 -> "0.0001"   0.00001 -> "1E-5"   1.5E-7 -> "1.5E-7"   -0 -> "0"
//   inf -> "INF"   -inf -> "-INF"   nan -> "NAN"
//   Digits are the 18-digit correctly rounded decimal form of the binary value,
//   then cut to P with a 5 or more rounding upward.
// MoneyText (symbol "$", two digits, group ",", decimal ".", layouts 0):
//   1234.5 -> "$1,234.50"   -1234.5 -> "($1,234.50)"   -0.004 -> "$0.00"
//   0.125 -> "$0.13"   2.675 -> "$2.67"   1E16 -> "1E16" (no symbol)
//   Layouts out of range are clamped: positive to 0..3, negative to 0..15.
//   MoneyDigits below 0 count as 0.
// ApplyPattern (ShortDatePattern "M/d/yyyy", LongTimePattern "h:mm:ss AMPM", AmText "AM", PmText "PM"):
//   "c" of 7 March 2024 00:00:01 -> "3/7/2024 12:00:01 AM"
//   "c" of 7 March 2024 00:00:00.500 -> "3/7/2024"
//   "dddd 'd' h:nn am/pm" of 7 March 2024 14:05 -> "Thursday d 2:05 pm"
//   Letters are matched without regard to case; a run of one letter is one token.
//   "m"/"mm"/"mmm..." after an "h" token is the minute. "g" writes the era name
//   "A.D.", "e" the year within the era (the year; "ee" and longer: at least 2 digits).
//   A date of year, month and day 0 has the day of week Sunday (the day before
//   1 January of year 1) and no month name.
// Marks of the value '\0' stand for an empty setting and write nothing.
#pragma once

#include <string>
#include <string_view>

#include "html/RegionalSettings.h"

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

// The money layouts, indexed by MoneyPositiveLayout and MoneyNegativeLayout:
// "$" stands for the symbol, "*" for the number, every other character for itself.
inline constexpr const char* kMoneyPositiveLayouts[4] = {"$*", "*$", "$ *", "* $"};
inline constexpr const char* kMoneyNegativeLayouts[16] = {
    "($*)", "-$*", "$-*", "$*-", "(*$)", "-*$", "*-$", "*$-",
    "-* $", "-$ *", "* $-", "$ *-", "$ -*", "*- $", "($ *)", "(* $)"};

// `precision`: significant digits, 2..18 (a value outside is clamped).
std::string GeneralNumberText(double value, int precision, const RegionalSettings& settings);
std::string MoneyText(double value, const RegionalSettings& settings);
// At most 256 characters.
std::string ApplyPattern(std::string_view pattern, const TDateTimeParts& value, const RegionalSettings& settings);

void AppendGeneralNumberText(std::string& out, double value, int precision, const RegionalSettings& settings);
void AppendMoneyText(std::string& out, double value, const RegionalSettings& settings);
// Appends at most 256 characters.
void AppendPattern(std::string& out, std::string_view pattern, const TDateTimeParts& value,
                   const RegionalSettings& settings);

// For tests: the significant digits and exponent (0.d1d2... x 10^E) a finite
// number's text is made from, as "-123e4", "5e-1", "e0" for none, by the path
// the texts take (the shortest form when it decides the digits) or by the
// 18-digit form alone. The two always agree.
enum class TDigitsPath { AsUsed, EighteenDigits };
std::string DecimalDigitsText(double value, int precision, int decimals, TDigitsPath path);

// The day of the week of a date, 0 = Sunday .. 6 = Saturday, in the proleptic
// Gregorian calendar. A date that is not a real one (year, month or day 0, a
// month above 12) gives 0.
int DayOfWeek(const TDateTimeParts& value);
