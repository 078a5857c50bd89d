// The values of the named locales as the C library has them installed: the
// first source of every group. A group's locale is installed when newlocale()
// opens its category (with LC_CTYPE of the same name, whose character set the
// texts are in); the locales are searched as the C library searches them, so
// LOCPATH is honoured.
//
//   Separators (localeconv() under uselocale()): DecimalMark from the first
//     character of decimal_point, GroupMark from thousands_sep; an empty
//     thousands_sep stays empty, and no group mark is written.
//   Money (localeconv()): MoneySymbol from currency_symbol, MoneyDigits from
//     frac_digits, the layouts from the p_ and n_ fields (MoneyLayoutFromPosix).
//   Dates (nl_langinfo_l()): the short date pattern and DateMark from D_FMT
//     (DateFromPosix). The C library has no long date format.
//   Times: the clock flags and TimeMark from T_FMT (ClockFromPosix); AmText and
//     PmText from AM_STR and PM_STR (empty in 24-hour locales); names from
//     MON_n, ABMON_n, DAY_n and ABDAY_n.
// A field the C library marks unavailable (CHAR_MAX) is absent. Texts are in
// the charset asked for (html/LocaleText.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "html/LocaleValues.h"

// A group is absent when its name is empty or its locale is not installed.
// The C locale's own values are read as any other's.
LocaleValues ReadPosixLocaleValues(const LocaleNames& names, Charset charset = Charset::kWindows1252);

// The positive or the negative money fields of localeconv(): cs_precedes,
// sep_by_space and sign_posn.
struct PosixMoneyFields {
  int CsPrecedes = 0;
  int SepBySpace = 0;
  int SignPosn = 0;
};

// The layout row of the money fields; absent when a field is out of range
// (CHAR_MAX included). A blank parts symbol and number when sep_by_space is 1,
// and when it is 2 where the sign lies between them (sign_posn 4 with the
// symbol first, 3 with it last). Negative rows by sign_posn, without / with
// the blank:
//   symbol first: 0 -> 0 / 14   1 -> 1 / 9    2 -> 3 / 11   3 -> 1 / 9    4 -> 2 / 12
//   symbol last:  0 -> 4 / 15   1 -> 5 / 8    2 -> 7 / 10   3 -> 6 / 13   4 -> 7 / 10
// Positive rows: symbol first 0 / 2, symbol last 1 / 3.
//   negative {1, 0, 1} -> 1 "-$*"   {0, 1, 1} -> 8 "-* $"   {1, 2, 4} -> 12 "$ -*"   {1, 2, 1} -> 1
std::optional<int> MoneyLayoutFromPosix(const PosixMoneyFields& fields, bool negative);

struct PosixDate {
  std::optional<std::string> Pattern;  // absent when D_FMT writes no date field
  std::optional<TMark> DateMark;
  bool Unwritable = false;  // literal text that the charset cannot write: both absent
};

// D_FMT (UTF-8) as our short date pattern. %d %m give "dd" "mm", %e "d", %y
// "yy", %Y "yyyy", %a %A %b %h %B the name tokens; the flags "-" and "_" take
// the leading zero away, "0" adds it; %D and %F are expanded; %% %n %t are
// text; other conversions write nothing. DateMark is the first character of
// the text between the first two date fields; each text equal to that one is
// written as the "/" token, the rest of a longer one quoted; all other text is
// quoted.
//   "%d.%m.%Y" -> "dd/mm/yyyy" '.'   "%Y. %m. %d." -> "yyyy/' 'mm/' 'dd'.'" '.'
//   "%-d %B %Y" -> "d/mmmm/yyyy" ' '   "%Y%m%d" -> "yyyymmdd", no DateMark
//   "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5" (ja_JP) -> unwritable; in UTF-8
//     "yyyy/mm'\xE6\x9C\x88'dd'\xE6\x97\xA5'", DateMark "\xE5\xB9\xB4" (the year sign)
PosixDate DateFromPosix(std::string_view dFmt, Charset charset = Charset::kWindows1252);

struct PosixClock {
  std::optional<ClockFlags> Clock;  // absent when T_FMT has no hour
  std::optional<TMark> TimeMark;
};

// T_FMT (UTF-8), with %r expanded to T_FMT_AMPM and %T, %R to their fields.
// The first hour conversion decides: %H and %I have a leading zero, %k and %l
// none (the flags "-", "_" and "0" as for dates); %I and %l are the 12-hour
// clock; %p or %P before the hour puts the marker first. TimeMark is the
// character right after the hour, ":" when a conversion or the end follows.
//   "%T" -> hh, 24-hour, ':'   "%r" with "%I:%M:%S %p" -> hh, 12-hour, marker last, ':'
//   "%p %l.%M" -> h, 12-hour, marker first, '.'
PosixClock ClockFromPosix(std::string_view tFmt, std::string_view tFmtAmPm, Charset charset = Charset::kWindows1252);
