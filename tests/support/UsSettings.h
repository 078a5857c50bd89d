// Regional settings of the cell-text tests: US marks and patterns.
#pragma once

#include "html/RegionalSettings.h"

inline RegionalSettings UsSettings() {
  RegionalSettings s;
  s.DecimalMark = '.';
  s.GroupMark = ',';
  s.MoneySymbol = "$";
  s.MoneyDigits = 2;
  s.ShortDatePattern = "M/d/yyyy";
  s.DateMark = '/';
  s.LongTimePattern = "h:mm:ss AMPM";
  s.TimeMark = ':';
  s.AmText = "AM";
  s.PmText = "PM";
  return s;
}
