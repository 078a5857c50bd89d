// The user's regional settings that shape number, money, date and time texts.
//
// One set for the whole program (ProgramRegionalSettings), read at start and
// again when the user's locale changes. The formatters take a set as an
// argument and read no global state. Texts are Windows-1252. A mark of the
// value '\0' stands for an empty locale value and writes nothing.
// How each setting is read from the user's locale: html/LocaleReader.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct RegionalSettings {
  char DecimalMark = '.';
  char GroupMark = ',';
  std::string MoneySymbol;
  int MoneyPositiveLayout = 0;  // 0..3, a larger value counts as 3
  int MoneyNegativeLayout = 0;  // 0..15, a larger value counts as 15
  int MoneyDigits = 0;
  char DateMark = '/';
  std::string ShortDatePattern = "m/d/yy";
  std::string LongDatePattern = "mmmm d, yyyy";
  char TimeMark = ':';
  std::string AmText = "am";
  std::string PmText = "pm";
  std::string ShortTimePattern = "h:mm AMPM";
  std::string LongTimePattern = "h:mm:ss AMPM";
  std::array<std::string, 12> MonthAbbrevs = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> MonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  std::array<std::string, 7> DayAbbrevs = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};  // Sunday first
  std::array<std::string, 7> DayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};
};

// The program's one set. The cell texts read it at the moment a text is made;
// a store that a document being composed must follow goes through
// StoreProgramRegionalSettings.
RegionalSettings& ProgramRegionalSettings();

// Reads the user's settings into ProgramRegionalSettings(); never fails: a value
// that cannot be read takes its fallback (the member initialisers above).
// The locale is taken from the environment (LC_ALL, LC_NUMERIC / LC_MONETARY /
// LC_TIME, LANG) at every call, so calling it again re-reads the settings.
void LoadRegionalSettings();

// Stores `settings` as ProgramRegionalSettings() and raises the generation;
// LoadRegionalSettings stores what it reads through it.
void StoreProgramRegionalSettings(RegionalSettings settings);

// The generation of ProgramRegionalSettings(): a count raised by every store of
// the program's settings (StoreProgramRegionalSettings). What is made from the
// settings and kept, such as the compiled cell formats (html/CellText.h),
// holds the count it was made at and is made again once the count has moved.
// The reference stays valid and always reads the current count.
const std::uint64_t& ProgramRegionalSettingsGeneration();
