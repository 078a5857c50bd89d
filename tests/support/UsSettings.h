// Regional settings as on a US desktop: US marks, money and patterns, a
// 12-hour time with its marker last.
#pragma once

#include "html/RegionalSettings.h"

inline RegionalSettings UsSettings() {
  RegionalSettings s;
  s.DecimalMark = '.';
  s.GroupMark = ',';
  s.MoneySymbol = "$";
  s.MoneyDigits = 2;
  s.ShortDatePattern = "M/d/yyyy";
  s.LongDatePattern = "mmmm d, yyyy";
  s.DateMark = '/';
  s.ShortTimePattern = "h:mm AMPM";
  s.LongTimePattern = "h:mm:ss AMPM";
  s.TimeMark = ':';
  s.AmText = "AM";
  s.PmText = "PM";
  return s;
}
