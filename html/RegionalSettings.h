// The user's regional settings that shape number, money, date and time texts.
//
// One set for the whole program (ProgramRegionalSettings), read at start and
// again when the user's locale changes. The formatters take a set as an
// argument and read no global state; the table producer is given its set.
// Texts are Windows-1252. A mark of the value '\0' stands for an empty locale
// value and writes nothing.
// How each setting is read from the user's locale: html/LocaleReader.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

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

// A set of settings that may be stored again while it is read, with a
// generation count that every store raises. What is made from the settings
// and kept, such as the compiled cell formats (html/CellText.h), holds the
// count it was made at and is made again once the count has moved, so a
// store in the middle of a document reaches every cell after it:
//   TRegionalSettingsSource source;      // the fallbacks, generation 0
//   source.Store(german);                // Settings() is german, generation 1
// The set stays at its address for the source's life: a reference to
// Settings() reads what was stored last.
class TRegionalSettingsSource {
 public:
  TRegionalSettingsSource() = default;
  explicit TRegionalSettingsSource(RegionalSettings settings) : settings_(std::move(settings)) {}
  TRegionalSettingsSource(const TRegionalSettingsSource&) = delete;
  TRegionalSettingsSource& operator=(const TRegionalSettingsSource&) = delete;

  const RegionalSettings& Settings() const { return settings_; }
  std::uint64_t Generation() const { return generation_; }
  void Store(RegionalSettings settings) {
    settings_ = std::move(settings);
    ++generation_;
  }

 private:
  RegionalSettings settings_;
  std::uint64_t generation_ = 0;
};

// The program's one set, read at start and again when the user's locale
// changes. Only LoadRegionalSettings and StoreProgramRegionalSettings write
// it; everything else reads it, and the export hands it to the table
// producer (html/TableProducer.h), which follows its generation.
const TRegionalSettingsSource& ProgramRegionalSettingsSource();
// ProgramRegionalSettingsSource().Settings().
const RegionalSettings& ProgramRegionalSettings();

// Reads the user's settings and stores them as the program's; never fails: a
// value that cannot be read takes its fallback (the member initialisers
// above). The locale is taken from the environment (LC_ALL, LC_NUMERIC /
// LC_MONETARY / LC_TIME, LANG) at every call, so calling it again re-reads
// the settings.
void LoadRegionalSettings();

// Stores `settings` as the program's and raises its generation.
void StoreProgramRegionalSettings(RegionalSettings settings);
