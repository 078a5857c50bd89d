// The user's regional settings that shape number, money, date and time texts.
//
// One set for the whole program in each charset of the documents
// (ProgramRegionalSettings), read at start and again when the user's locale
// changes. The formatters take a set as an argument and read no global state;
// the table producer is given its set. Texts and marks are in the set's
// charset: Windows-1252 (the forms of the locale's characters there), or
// UTF-8 (the locale's characters as they are). A mark that is empty stands
// for an empty locale value and writes nothing.
// How each setting is read from the user's locale: html/LocaleReader.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "db/text/Codepage.h"

// One character of a mark: a byte in Windows-1252, one to four bytes in
// UTF-8; or none, for an empty locale value, which writes nothing.
//   TMark('.')                    -> "."
//   TMark('\0'), TMark()          -> ""               none
//   TMark::Of("\xE2\x80\xAF")     -> U+202F in UTF-8: three bytes
class TMark {
 public:
  constexpr TMark() = default;
  // A mark of one byte; '\0' is none. Implicit, so that a mark reads as the
  // character it is: settings.DecimalMark = ','.
  constexpr TMark(char c) : bytes_{c, 0, 0, 0}, size_(c == '\0' ? 0 : 1) {}
  // The mark of the bytes of one character (at most four are kept).
  static TMark Of(std::string_view character) {
    TMark mark;
    mark.size_ = static_cast<std::uint8_t>(character.size() < 4 ? character.size() : 4);
    std::memcpy(mark.bytes_, character.data(), mark.size_);
    return mark;
  }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::string_view View() const { return {bytes_, size_}; }
  // Stores four bytes at `p`, which must have room for them, and returns the
  // end of the mark: one store for the mark of any length.
  char* CopyTo(char* p) const {
    std::memcpy(p, bytes_, sizeof bytes_);
    return p + size_;
  }

  friend bool operator==(const TMark& a, const TMark& b) { return a.View() == b.View(); }

 private:
  char bytes_[4] = {};
  std::uint8_t size_ = 0;
};

// For test output: the mark's bytes.
std::ostream& operator<<(std::ostream& out, const TMark& mark);

struct RegionalSettings {
  // The charset of every text and mark below (the fallbacks are ASCII: the
  // same bytes in both).
  Charset charset = Charset::kWindows1252;
  TMark DecimalMark = '.';
  TMark GroupMark = ',';
  std::string MoneySymbol;
  int MoneyPositiveLayout = 0;  // 0..3, a larger value counts as 3
  int MoneyNegativeLayout = 0;  // 0..15, a larger value counts as 15
  int MoneyDigits = 0;
  TMark DateMark = '/';
  std::string ShortDatePattern = "m/d/yy";
  std::string LongDatePattern = "mmmm d, yyyy";
  TMark TimeMark = ':';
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

// The program's one set for the documents of `charset`, read at start and
// again when the user's locale changes. Only LoadRegionalSettings and
// StoreProgramRegionalSettings write it; everything else reads it, and the
// export hands it to the table producer (html/TableProducer.h), which follows
// its generation.
const TRegionalSettingsSource& ProgramRegionalSettingsSource(Charset charset = Charset::kWindows1252);
// ProgramRegionalSettingsSource(charset).Settings().
const RegionalSettings& ProgramRegionalSettings(Charset charset = Charset::kWindows1252);

// Reads the user's settings, in both charsets, and stores them as the
// program's; never fails: a value that cannot be read takes its fallback (the
// member initialisers above). The locale is taken from the environment
// (LC_ALL, LC_NUMERIC / LC_MONETARY / LC_TIME, LANG) at every call, so
// calling it again re-reads the settings.
void LoadRegionalSettings();

// Stores `settings` as the program's of its charset and raises that set's generation.
void StoreProgramRegionalSettings(RegionalSettings settings);
