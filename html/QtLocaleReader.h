// The values of the named locales from Qt's built-in locale data, for the
// groups whose locale the C library does not have installed. Qt's data needs
// no generated system locales. html's only user of Qt.
//
//   Separators: the first character of decimalPoint() and groupSeparator().
//   Money: currencySymbol(); MoneyDigits and both layouts from the shapes of
//     toCurrencyString(1234.5) and of -1234.5 ("$*", "* $", "-* $", "($*)" ...);
//     a positive shape of no row takes the nearest by the symbol's side and a
//     blank, a negative one the minus-first row of the positive layout.
//   Dates: dateFormat(Short/Long) translated (DatePatternFromQt); DateMark is
//     the first separator after the first field of the short format.
//   Times: the three clock flags from timeFormat(Short): the hour written
//     "HH"/"hh" (leading zero), an AM/PM marker (12-hour clock), the marker
//     before the hour. TimeMark is the character right after the hour, unless
//     that is a blank, a letter or a quote, as in fr_CA's "HH 'h' mm": then it
//     keeps its fallback ":". AmText and PmText from amText() and pmText().
//   Names: standaloneMonthName and standaloneDayName, long and short.
// Every pattern is Gregorian: Japanese, Chinese and Korean ones lose "g"/"G".
// Texts are in the charset asked for (html/LocaleText.h).
#pragma once

#include <string>
#include <string_view>

#include "html/LocaleValues.h"

// A group is absent when its name is empty, C or POSIX, or unknown to Qt.
LocaleValues ReadQtLocaleValues(const LocaleNames& names, Charset charset = Charset::kWindows1252);

// A date pattern in Qt's pattern language (UTF-8; d dd ddd dddd M MM MMM MMMM
// yy yyyy, 'quoted text', '' a quote) in ours: month letters become "m", and
// every other letter and all quoted text is quoted so it is written as itself.
//   "dd.MM.yyyy" -> "dd.mm.yyyy"   "d 'de' MMMM" -> "d 'de' mmmm"   "yyyy年M月" -> "yyyy?m?"
//   (UTF-8: "yyyy年M月" -> "yyyy年m月", the characters written as themselves)
std::string DatePatternFromQt(std::string_view qtPattern, Charset charset = Charset::kWindows1252);
