// Date-time patterns compiled for one set of regional settings.
//
// A pattern is compiled once into tokens, and every setting it reads is taken
// into it then: the patterns it names ("c", "ddddd", "dddddd", "t", "tt")
// become tokens of their own, and so do the date and time marks, the day and
// month names and the AM and PM texts. Applying it reads nothing but the value
// and gives the text ApplyPattern gives for the same pattern and settings
// (html/Formatting.h):
//
//   settings: ShortDatePattern "M/d/yyyy", LongTimePattern "h:mm:ss AMPM", AmText "AM"
//   TCompiledPattern stamp("c", settings);
//   stamp.Append(out, 7 March 2024 00:00:01)       -> "3/7/2024 12:00:01 AM"
//   stamp.Append(out, 7 March 2024 00:00:00.500)   -> "3/7/2024"
//   A later change of `settings` does not reach `stamp`: compile it again.
//
// TDayTexts keeps, by day number, the part of a pattern's text that depends on
// the day alone, for a column whose days repeat: AppendDate and
// AppendTimestamp take that part from it when the day was met before and
// write only the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/Formatting.h"
#include "html/RegionalSettings.h"

// The texts of one compiled pattern's days, by day number: a slot for each of
// 16384 days in a row (any 44 years), each text of at most 27 characters; a
// day that shares its slot with another one met later, or a longer text, is
// made again when it comes back. The slots (512 KiB) are taken at the first
// text kept. A TDayTexts serves one pattern, and either its dates or its
// timestamps, until Clear().
class TDayTexts {
 public:
  TDayTexts();
  ~TDayTexts();
  TDayTexts(TDayTexts&&) noexcept;
  TDayTexts& operator=(TDayTexts&&) noexcept;

  // Forgets every text and gives back the slots.
  void Clear();

 private:
  friend class TCompiledPattern;
  static constexpr std::size_t kSlots = 16384;
  static constexpr std::size_t kTextSize = 27;
  struct Slot {
    std::int32_t day;  // 0: empty (a day number below 1 is never kept)
    std::uint8_t size;
    char text[kTextSize];
  };
  struct FreeSlots {
    void operator()(Slot* slots) const;
  };
  // The slot of `dayNumber` (1 or more), or nullptr when no memory could be had.
  Slot* SlotOf(std::int32_t dayNumber);

  std::unique_ptr<Slot[], FreeSlots> slots_;
};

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
  // `days` holds this pattern's dates and nothing else.
  void AppendDate(std::string& out, std::int32_t dayNumber, TDayTexts& days) const;
  // Appends the text of the date of `dayNumber` at the time of day of `time`,
  // whose year, month and day are not read. `days` holds this pattern's
  // timestamps and nothing else.
  void AppendTimestamp(std::string& out, std::int32_t dayNumber, const TDateTimeParts& time, TDayTexts& days) const;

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
  // The text of the tokens before `covered` from `days` or made and kept
  // there, then the text of the rest; `time` gives the time of day.
  void AppendDay(std::string& out, std::int32_t dayNumber, const TDateTimeParts& time, std::size_t covered,
                 TDayTexts& days) const;

  std::vector<Token> tokens_;
  std::string text_;            // the literal texts and the pieces
  std::vector<Piece> pieces_;   // names and AM/PM texts, in runs of 7, 12 or 2
  std::size_t bound_ = 0;       // the longest text the tokens can write
  std::size_t dayTokens_ = 0;   // the tokens at the start that read the date alone
  bool restReadsDate_ = false;  // a token after those reads the date
};
