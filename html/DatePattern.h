// Date-time texts by the regional settings: a pattern applied to a date and
// a time of day (ApplyPattern), and patterns compiled once for one set of
// settings (TCompiledPattern), which the cell texts use.
//
// ApplyPattern (ShortDatePattern "M/d/yyyy", LongTimePattern "h:mm:ss AMPM", AmText "AM", PmText "PM"):
//   "c" of 7 March 2024 00:00:01 -> "3/7/2024 12:00:01 AM"
//   "c" of 7 March 2024 00:00:00.500 -> "3/7/2024"
//   "dddd 'd' h:nn am/pm" of 7 March 2024 14:05 -> "Thursday d 2:05 pm"
//   Letters are matched without regard to case; a run of one letter is one token.
//   "m"/"mm"/"mmm..." after an "h" token is the minute. "g" writes the era name
//   "A.D.", "e" the year within the era (the year; "ee" and longer: at least 2 digits).
//   A date of year, month and day 0 has the day of week Sunday (the day before
//   1 January of year 1) and no month name.
//   Marks that are empty stand for an empty setting and write nothing.
//   In UTF-8 (settings of that charset) the 256 characters are counted as
//   characters, never cutting one.
//
// A pattern is compiled once into tokens, and every setting it reads is taken
// into it then: the patterns it names ("c", "ddddd", "dddddd", "t", "tt")
// become tokens of their own, and so do the date and time marks, the day and
// month names and the AM and PM texts. Applying it reads nothing but the value
// and gives the text ApplyPattern gives for the same pattern and settings:
//
//   settings: ShortDatePattern "M/d/yyyy", LongTimePattern "h:mm:ss AMPM", AmText "AM"
//   TCompiledPattern stamp("c", settings);
//   stamp.Append(out, 7 March 2024 00:00:01)       -> "3/7/2024 12:00:01 AM"
//   stamp.Append(out, 7 March 2024 00:00:00.500)   -> "3/7/2024"
//   A later change of `settings` does not reach `stamp`: compile it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/DateDecode.h"
#include "html/RegionalSettings.h"

// The text of `pattern` applied to `value`: at most 256 characters.
std::string ApplyPattern(std::string_view pattern, const TDateTimeParts& value, const RegionalSettings& settings);
// The same appended to `out`.
void AppendPattern(std::string& out, std::string_view pattern, const TDateTimeParts& value,
                   const RegionalSettings& settings);

class TCompiledPattern {
 public:
  // The empty pattern: it writes nothing.
  TCompiledPattern();
  TCompiledPattern(std::string_view pattern, const RegionalSettings& settings);
  ~TCompiledPattern();
  TCompiledPattern(const TCompiledPattern&);
  TCompiledPattern& operator=(const TCompiledPattern&);
  TCompiledPattern(TCompiledPattern&&) noexcept;
  TCompiledPattern& operator=(TCompiledPattern&&) noexcept;

  // Appends the text of `value`: at most 256 characters.
  void Append(std::string& out, const TDateTimeParts& value) const;
  // Appends the text of the date of `dayNumber` (DecodeDate) at 00:00:00.000.
  void AppendDate(std::string& out, std::int32_t dayNumber) const;
  // Appends the text of the date of `dayNumber` at the time of day of `time`,
  // whose year, month and day are not read.
  void AppendTimestamp(std::string& out, std::int32_t dayNumber, const TDateTimeParts& time) const;

 private:
  enum class Kind : std::uint8_t;
  struct Token;
  struct Piece {
    std::uint32_t offset;
    std::uint32_t length;
  };
  class Builder;
  template <class Sink>
  Sink Write(Sink out, std::size_t from, std::size_t to, const TDateTimeParts& value) const;

  std::vector<Token> tokens_;
  std::string text_;           // the literal texts and the pieces
  std::vector<Piece> pieces_;  // names and AM/PM texts, in runs of 7, 12 or 2
  std::size_t bound_ = 0;      // the longest text the tokens can write, in bytes
  bool utf8_ = false;          // the texts are UTF-8: the cut counts characters
};
