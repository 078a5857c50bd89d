// Number and money texts by the regional settings. The date-time texts:
// html/DatePattern.h.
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
// Marks of the value '\0' stand for an empty setting and write nothing.
#pragma once

#include <string>
#include <string_view>

#include "html/RegionalSettings.h"

// The money layouts, indexed by MoneyPositiveLayout and MoneyNegativeLayout:
// "$" stands for the symbol, "*" for the number, every other character for itself.
inline constexpr const char* kMoneyPositiveLayouts[4] = {"$*", "*$", "$ *", "* $"};
inline constexpr const char* kMoneyNegativeLayouts[16] = {
    "($*)", "-$*", "$-*", "$*-", "(*$)", "-*$", "*-$", "*$-",
    "-* $", "-$ *", "* $-", "$ *-", "$ -*", "*- $", "($ *)", "(* $)"};

// `precision`: significant digits, 2..18 (a value outside is clamped).
std::string GeneralNumberText(double value, int precision, const RegionalSettings& settings);
std::string MoneyText(double value, const RegionalSettings& settings);

void AppendGeneralNumberText(std::string& out, double value, int precision, const RegionalSettings& settings);
void AppendMoneyText(std::string& out, double value, const RegionalSettings& settings);

// For tests: the significant digits and exponent (0.d1d2... x 10^E) a finite
// number's text is made from, as "-123e4", "5e-1", "e0" for none, by the path
// the texts take (the shortest form when it decides the digits) or by the
// 18-digit form alone. The two always agree.
enum class TDigitsPath { AsUsed, EighteenDigits };
std::string DecimalDigitsText(double value, int precision, int decimals, TDigitsPath path);
