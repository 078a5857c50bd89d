// Number, money and date-time texts by the regional settings.
//
// GeneralNumberText (P = 15, DecimalMark "."):
//   1 -> "1"   -2.5 -> "-2.5"   1/3 -> "0.333333333333333"   1E15 -> "1E15"
//   0.0001 -> "0.0001"   0.00001 -> "1E-5"   inf -> "INF"   nan -> "NAN"
// MoneyText (symbol "$", two digits, group ",", decimal ".", layouts 0):
//   1234.5 -> "$1,234.50"   -1234.5 -> "($1,234.50)"   -0.004 -> "$0.00"   1E16 -> "1E16"
// ApplyPattern (ShortDatePattern "M/d/yyyy", LongTimePattern "h:mm:ss AMPM"):
//   "c" of 7 March 2024 00:00:01 -> "3/7/2024 12:00:01 AM"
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

// `precision`: significant digits, 2..18.
std::string GeneralNumberText(double value, int precision, const RegionalSettings& settings);
std::string MoneyText(double value, const RegionalSettings& settings);
// At most 256 characters.
std::string ApplyPattern(std::string_view pattern, const TDateTimeParts& value, const RegionalSettings& settings);
