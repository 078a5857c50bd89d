// Date-time patterns. A pattern text is read into raw tokens (the letters of
// the pattern and what they stand for), then compiled for a set of settings:
// the nested patterns are read and compiled into it, the marks, names and
// AM/PM texts are copied into it, so that one writer, with one case per
// token, makes every text. Every decision that depends only on the pattern
// (month or minute, 12-hour clock) is made when it is read.
#include "html/DatePattern.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "db/text/Ascii.h"
#include "db/text/Utf8.h"
#include "html/DateDecode.h"
#include "html/DigitPairs.h"

namespace {

constexpr std::size_t kMaxPatternText = 256;
constexpr std::string_view kEraName = "A.D.";
// The longest text of a number token: a sign and ten digits.
constexpr std::size_t kMaxNumberText = 11;
// The longest literal a token writes after its own text, and the bytes that
// the writing into room stores at once: the room holds that many more bytes
// than the text, and the texts copied from are followed by as many.
constexpr std::size_t kTail = 8;

// What a pattern's letters stand for, before the settings are read.
enum class Raw : std::uint8_t {
  Literal,     // text[offset, offset + length)
  DateMark,
  TimeMark,
  Day,         // width 1 or 2
  DayAbbrev,
  DayName,
  Month,       // width 1 or 2
  MonthAbbrev,
  MonthName,
  Minute,      // width 1 or 2
  Year2,
  Year4,
  Hour,        // width 1 or 2; twelveHour
  Second,      // width 1 or 2
  Millisecond, // width 1 to 3
  ShortDate,
  LongDate,
  ShortTime,
  LongTime,
  DateTime,    // "c"
  AmPmLetters, // text[offset, +2) before noon, text[offset + 2, +2) from noon
  APLetter,    // text[offset] before noon, text[offset + 1] from noon
  AmPmText,
  Era,
  EraYear,     // width 1 or 2
};

struct RawToken {
  Raw kind;
  std::uint8_t width = 0;
  bool twelveHour = false;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct RawPattern {
  std::vector<RawToken> tokens;
  std::string text;  // literal texts of the tokens
};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (AsciiLower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// Whether an "AM/PM", "A/P" or "AMPM" token begins at `at`.
bool BeginsMarker(std::string_view p, std::size_t at) {
  return StartsWithNoCase(p, at, "am/pm") || StartsWithNoCase(p, at, "a/p") || StartsWithNoCase(p, at, "ampm");
}

// The 12-hour test for an "h" token that ends before `from`: the first "a"
// after it outside quotes, before any further "h", begins a marker token.
bool MarkerFollows(std::string_view p, std::size_t from) {
  std::size_t j = from;
  while (j < p.size()) {
    const char c = p[j];
    if (c == '\'' || c == '"') {
      const std::size_t close = p.find(c, j + 1);
      if (close == std::string_view::npos) return false;
      j = close + 1;
      continue;
    }
    const char lc = AsciiLower(c);
    if (lc == 'h') return false;
    if (lc == 'a') return BeginsMarker(p, j);
    ++j;
  }
  return false;
}

// Reads a pattern text into raw tokens.
class PatternReader {
 public:
  explicit PatternReader(std::string_view pattern) : p_(pattern) {}

  RawPattern Run() {
    std::size_t i = 0;
    while (i < p_.size()) {
      const char c = p_[i];
      if (c == '\'' || c == '"') {
        const std::size_t close = p_.find(c, i + 1);
        const std::size_t end = close == std::string_view::npos ? p_.size() : close;
        AddLiteral(p_.substr(i + 1, end - i - 1));
        i = close == std::string_view::npos ? p_.size() : close + 1;
        continue;
      }
      if (c == '/') {
        Add(Raw::DateMark);
        ++i;
        continue;
      }
      if (c == ':') {
        Add(Raw::TimeMark);
        ++i;
        continue;
      }
      if (!IsAsciiLetter(c)) {
        AddLiteral(p_.substr(i, 1));
        ++i;
        continue;
      }
      const char lc = AsciiLower(c);
      if (lc == 'a') {
        i = CompileA(i);
        lastWasHour_ = false;
        continue;
      }
      std::size_t run = 1;
      while (i + run < p_.size() && AsciiLower(p_[i + run]) == lc) ++run;
      CompileRun(lc, run, i + run, i);
      lastWasHour_ = lc == 'h';
      i += run;
    }
    return std::move(out_);
  }

 private:
  void Add(Raw kind, int width = 0) {
    RawToken t{kind};
    t.width = static_cast<std::uint8_t>(width);
    out_.tokens.push_back(t);
  }

  void AddLiteral(std::string_view s) {
    if (s.empty()) return;
    if (!out_.tokens.empty()) {
      RawToken& last = out_.tokens.back();
      if (last.kind == Raw::Literal && last.offset + last.length == out_.text.size()) {
        out_.text.append(s);
        last.length += static_cast<std::uint32_t>(s.size());
        return;
      }
    }
    RawToken t{Raw::Literal};
    t.offset = static_cast<std::uint32_t>(out_.text.size());
    t.length = static_cast<std::uint32_t>(s.size());
    out_.text.append(s);
    out_.tokens.push_back(t);
  }

  std::size_t CompileA(std::size_t i) {
    if (StartsWithNoCase(p_, i, "am/pm")) {
      RawToken t{Raw::AmPmLetters};
      t.offset = static_cast<std::uint32_t>(out_.text.size());
      out_.text.append(p_.substr(i, 2));
      out_.text.append(p_.substr(i + 3, 2));
      out_.tokens.push_back(t);
      markerSeen_ = true;
      return i + 5;
    }
    if (StartsWithNoCase(p_, i, "a/p")) {
      RawToken t{Raw::APLetter};
      t.offset = static_cast<std::uint32_t>(out_.text.size());
      out_.text.push_back(p_[i]);
      out_.text.push_back(p_[i + 2]);
      out_.tokens.push_back(t);
      markerSeen_ = true;
      return i + 3;
    }
    if (StartsWithNoCase(p_, i, "ampm")) {
      Add(Raw::AmPmText);
      markerSeen_ = true;
      return i + 4;
    }
    if (StartsWithNoCase(p_, i, "aaaa")) {
      Add(Raw::DayName);
      return i + 4;
    }
    if (StartsWithNoCase(p_, i, "aaa")) {
      Add(Raw::DayAbbrev);
      return i + 3;
    }
    AddLiteral(p_.substr(i, 1));
    return i + 1;
  }

  void CompileRun(char lc, std::size_t run, std::size_t end, std::size_t start) {
    const int n = static_cast<int>(std::min<std::size_t>(run, 8));
    switch (lc) {
      case 'c': Add(Raw::DateTime); break;
      case 'd':
        if (n <= 2) Add(Raw::Day, n);
        else if (n == 3) Add(Raw::DayAbbrev);
        else if (n == 4) Add(Raw::DayName);
        else if (n == 5) Add(Raw::ShortDate);
        else Add(Raw::LongDate);
        break;
      case 'm':
        if (lastWasHour_) Add(Raw::Minute, n <= 2 ? n : 2);
        else if (n <= 2) Add(Raw::Month, n);
        else if (n == 3) Add(Raw::MonthAbbrev);
        else Add(Raw::MonthName);
        break;
      case 'y': Add(n <= 2 ? Raw::Year2 : Raw::Year4); break;
      case 'h': {
        RawToken t{Raw::Hour};
        t.width = static_cast<std::uint8_t>(n <= 2 ? n : 2);
        t.twelveHour = markerSeen_ || MarkerFollows(p_, end);
        out_.tokens.push_back(t);
        break;
      }
      case 'n': Add(Raw::Minute, n <= 2 ? n : 2); break;
      case 's': Add(Raw::Second, n <= 2 ? n : 2); break;
      case 'z': Add(Raw::Millisecond, n <= 3 ? n : 3); break;
      case 't': Add(n == 1 ? Raw::ShortTime : Raw::LongTime); break;
      case 'g': Add(Raw::Era); break;
      case 'e': Add(Raw::EraYear, n == 1 ? 1 : 2); break;
      default: AddLiteral(p_.substr(start, run)); break;  // a letter that is no token
    }
  }

  std::string_view p_;
  RawPattern out_;
  bool lastWasHour_ = false;
  bool markerSeen_ = false;
};

// `value` with at least `width` digits (at most 4), zeros before it; at most
// kMaxNumberText bytes. The unusual numbers (the year, a millisecond, a value
// out of range) in a call of their own.
[[gnu::noinline]] char* WriteLongNumber(char* p, int value, int width);

[[gnu::always_inline]] inline char* WriteNumber(char* p, int value, int width) {
  if (static_cast<unsigned>(value) < 100 && width <= 2) {
    // Every part of a date and a time but the year.
    const char* const pair = kDigitPairs + 2 * value;
    if (value >= 10 || width == 2) {
      std::memcpy(p, pair, 2);
      return p + 2;
    }
    p[0] = pair[1];
    return p + 1;
  }
  return WriteLongNumber(p, value, width);
}

char* WriteLongNumber(char* p, int value, int width) {
  char digits[16];
  char* const end = digits + sizeof digits;
  char* d = end;
  const bool negative = value < 0;
  // The magnitude; INT_MIN counts as -2147483647.
  auto rest = static_cast<unsigned>(negative ? -std::max(value, -2147483647) : value);
  do {
    *--d = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  while (end - d < width && d != digits) *--d = '0';
  if (negative) *p++ = '-';
  const std::size_t n = static_cast<std::size_t>(end - d);
  std::memcpy(p, d, n);
  return p + n;
}

// Writing at a place with room for the longest text of the tokens written
// and kTail bytes more: no check per piece, and a short piece is copied as
// kTail bytes at once (its source is followed by kTail readable bytes).
class RoomyText {
 public:
  explicit RoomyText(char* p) : p_(p) {}
  static constexpr bool Full() { return false; }
  char* End() const { return p_; }
  void Put(const char* s, std::size_t n) {
    if (n <= kTail) {
      std::memcpy(p_, s, kTail);  // one store
    } else {
      std::memcpy(p_, s, n);
    }
    p_ += n;
  }
  void PutNumber(int value, int width) { p_ = WriteNumber(p_, value, width); }
  // A token's tail: kTail bytes, of which the first `n` count.
  void PutTail(const char* tail, std::size_t n) {
    std::memcpy(p_, tail, kTail);
    p_ += n;
  }

 private:
  char* p_;
};

// The text of one pattern, at most kMaxPatternText characters: whatever
// would go past that is cut off, so a piece cut here gives the same text as
// the whole piece cut at the end. A character is a byte in Windows-1252; in
// UTF-8 it is a byte that is no continuation byte and those that follow it,
// so that no character is cut in half.
class BoundedText {
 public:
  explicit BoundedText(bool utf8) : utf8_(utf8) {}
  bool Full() const { return characters_ >= kMaxPatternText; }
  std::string_view View() const { return {buffer_, size_}; }

  void Put(const char* s, std::size_t n) {
    if (!utf8_) {
      n = std::min(n, kMaxPatternText - size_);
      std::memcpy(buffer_ + size_, s, n);
      size_ += n;
      characters_ = size_;
      return;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const bool continuation = IsUtf8Continuation(static_cast<unsigned char>(s[i]));
      if (!continuation && characters_ == kMaxPatternText) break;
      if (size_ == sizeof buffer_) break;  // more than four bytes of one character: not from UTF-8 texts
      buffer_[size_++] = s[i];
      characters_ += continuation ? 0 : 1;
    }
  }
  // `value` with at least `width` digits, zeros before it, as WriteNumber writes it.
  void PutNumber(int value, int width) {
    char digits[kMaxNumberText];
    Put(digits, static_cast<std::size_t>(WriteNumber(digits, value, width) - digits));
  }
  void PutTail(const char* tail, std::size_t n) { Put(tail, n); }

 private:
  bool utf8_;
  char buffer_[4 * kMaxPatternText];
  std::size_t size_ = 0;
  std::size_t characters_ = 0;
};

// The hour an "h" token writes on the 12-hour clock: 0 is 12 and 13..23 are 1..11.
int ClockHour(int hour) {
  if (hour == 0) return 12;
  return hour >= 13 && hour <= 23 ? hour - 12 : hour;
}

}  // namespace

enum class TCompiledPattern::Kind : std::uint8_t {
  Literal,        // text_[offset, offset + length)
  Year,           // width 1, 2 or 4
  YearOfCentury,  // Year % 100, at least 2 digits
  Month,          // width 1 or 2, and so on for the numbers
  Day,
  Hour,
  ClockHour,  // the hour on the 12-hour clock
  Minute,
  Second,
  Millisecond,
  DayName,    // pieces_[offset + day of the week], Sunday first
  MonthName,  // pieces_[offset + month - 1]; nothing for a month out of 1..12
  AmPm,       // pieces_[offset] before noon, pieces_[offset + 1] from noon
  TimeGroup,  // the next `length` tokens are written only when the hour,
              // the minute or the second is not 0 (the time of "c")
};

struct TCompiledPattern::Token {
  Kind kind;
  std::uint8_t width = 0;
  std::uint8_t tailLength = 0;  // a literal written after the token's own text: tail[0, tailLength)
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  char tail[kTail] = {};
};

// Compiles raw tokens, and the patterns they name, into a TCompiledPattern.
class TCompiledPattern::Builder {
 public:
  Builder(TCompiledPattern& out, const RegionalSettings& settings) : out_(out), s_(settings) {}

  // `depth` 0 for the pattern applied, 1 for a pattern it names: a pattern
  // named from inside another writes nothing.
  void Add(std::string_view pattern, int depth) {
    const RawPattern raw = PatternReader(pattern).Run();
    for (const RawToken& t : raw.tokens) {
      switch (t.kind) {
        case Raw::Literal: AddLiteral(std::string_view(raw.text).substr(t.offset, t.length)); break;
        case Raw::DateMark: AddMark(s_.DateMark); break;
        case Raw::TimeMark: AddMark(s_.TimeMark); break;
        case Raw::Day: AddNumber(Kind::Day, t.width); break;
        case Raw::DayAbbrev: AddNames(Kind::DayName, s_.DayAbbrevs.data(), 7); break;
        case Raw::DayName: AddNames(Kind::DayName, s_.DayNames.data(), 7); break;
        case Raw::Month: AddNumber(Kind::Month, t.width); break;
        case Raw::MonthAbbrev: AddNames(Kind::MonthName, s_.MonthAbbrevs.data(), 12); break;
        case Raw::MonthName: AddNames(Kind::MonthName, s_.MonthNames.data(), 12); break;
        case Raw::Minute: AddNumber(Kind::Minute, t.width); break;
        case Raw::Year2: AddNumber(Kind::YearOfCentury, 2); break;
        case Raw::Year4: AddNumber(Kind::Year, 4); break;
        case Raw::Hour: AddNumber(t.twelveHour ? Kind::ClockHour : Kind::Hour, t.width); break;
        case Raw::Second: AddNumber(Kind::Second, t.width); break;
        case Raw::Millisecond: AddNumber(Kind::Millisecond, t.width); break;
        case Raw::ShortDate: Nested(s_.ShortDatePattern, depth); break;
        case Raw::LongDate: Nested(s_.LongDatePattern, depth); break;
        case Raw::ShortTime: Nested(s_.ShortTimePattern, depth); break;
        case Raw::LongTime: Nested(s_.LongTimePattern, depth); break;
        case Raw::DateTime:
          if (depth != 0) break;
          Nested(s_.ShortDatePattern, depth);
          {
            const std::size_t group = out_.tokens_.size();
            out_.tokens_.push_back(Token{Kind::TimeGroup});
            AddLiteral(" ");
            Nested(s_.LongTimePattern, depth);
            out_.tokens_[group].length = static_cast<std::uint32_t>(out_.tokens_.size() - group - 1);
            // What follows the group is not part of it.
            mergeFrom_ = out_.tokens_.size();
          }
          break;
        case Raw::AmPmLetters: {
          const std::string_view letters = std::string_view(raw.text).substr(t.offset, 4);
          AddAmPm(letters.substr(0, 2), letters.substr(2, 2));
          break;
        }
        case Raw::APLetter: {
          const std::string_view letters = std::string_view(raw.text).substr(t.offset, 2);
          AddAmPm(letters.substr(0, 1), letters.substr(1, 1));
          break;
        }
        case Raw::AmPmText: AddAmPm(s_.AmText, s_.PmText); break;
        case Raw::Era: AddLiteral(kEraName); break;
        case Raw::EraYear: AddNumber(Kind::Year, t.width); break;
      }
    }
  }

  // Sets what tells how the tokens are written.
  void Finish() {
    std::size_t bound = 0;
    for (const Token& t : out_.tokens_) {
      switch (t.kind) {
        case Kind::Literal: bound += t.length; break;
        case Kind::Year:
        case Kind::YearOfCentury:
        case Kind::Month:
        case Kind::Day:
          bound += kMaxNumberText;
          break;
        case Kind::Hour:
        case Kind::ClockHour:
        case Kind::Minute:
        case Kind::Second:
        case Kind::Millisecond:
          bound += kMaxNumberText;
          break;
        case Kind::DayName:
        case Kind::MonthName:
          bound += LongestPiece(t.offset, t.kind == Kind::DayName ? 7 : 12);
          break;
        case Kind::AmPm: bound += LongestPiece(t.offset, 2); break;
        case Kind::TimeGroup: break;
      }
      bound += t.tailLength;
    }
    out_.bound_ = bound;
    // Room for the reads of kTail bytes from the last piece.
    out_.text_.append(kTail, '\0');
  }

 private:
  void Nested(std::string_view pattern, int depth) {
    if (depth == 0) Add(pattern, depth + 1);
  }

  // A literal goes into the literal token before it, or into the tail of the
  // token before it when it fits there, or into a token of its own.
  void AddLiteral(std::string_view s) {
    if (s.empty()) return;
    std::vector<Token>& tokens = out_.tokens_;
    if (tokens.size() > mergeFrom_) {
      Token& last = tokens.back();
      if (last.kind == Kind::Literal && last.offset + last.length == out_.text_.size()) {
        out_.text_.append(s);
        last.length += static_cast<std::uint32_t>(s.size());
        return;
      }
      if (last.kind != Kind::Literal && last.tailLength + s.size() <= kTail) {
        std::memcpy(last.tail + last.tailLength, s.data(), s.size());
        last.tailLength = static_cast<std::uint8_t>(last.tailLength + s.size());
        return;
      }
    }
    Token t{Kind::Literal};
    t.offset = static_cast<std::uint32_t>(out_.text_.size());
    t.length = static_cast<std::uint32_t>(s.size());
    out_.text_.append(s);
    tokens.push_back(t);
  }

  // An empty mark writes nothing.
  void AddMark(const TMark& mark) { AddLiteral(mark.View()); }

  void AddNumber(Kind kind, int width) {
    Token t{kind};
    t.width = static_cast<std::uint8_t>(width);
    out_.tokens_.push_back(t);
  }

  std::uint32_t AddPiece(std::string_view s) {
    const auto index = static_cast<std::uint32_t>(out_.pieces_.size());
    out_.pieces_.push_back(Piece{static_cast<std::uint32_t>(out_.text_.size()), static_cast<std::uint32_t>(s.size())});
    out_.text_.append(s);
    return index;
  }

  void AddNames(Kind kind, const std::string* names, int count) {
    Token t{kind};
    t.offset = AddPiece(names[0]);
    for (int i = 1; i < count; ++i) AddPiece(names[i]);
    out_.tokens_.push_back(t);
  }

  void AddAmPm(std::string_view am, std::string_view pm) {
    Token t{Kind::AmPm};
    t.offset = AddPiece(am);
    AddPiece(pm);
    out_.tokens_.push_back(t);
  }

  std::size_t LongestPiece(std::uint32_t first, std::uint32_t count) const {
    std::size_t longest = 0;
    for (std::uint32_t i = 0; i < count; ++i) longest = std::max<std::size_t>(longest, out_.pieces_[first + i].length);
    return longest;
  }

  TCompiledPattern& out_;
  const RegionalSettings& s_;
  std::size_t mergeFrom_ = 0;  // a literal after the token before this one starts a token of its own
};

TCompiledPattern::TCompiledPattern() = default;
TCompiledPattern::~TCompiledPattern() = default;
TCompiledPattern::TCompiledPattern(const TCompiledPattern&) = default;
TCompiledPattern& TCompiledPattern::operator=(const TCompiledPattern&) = default;
TCompiledPattern::TCompiledPattern(TCompiledPattern&&) noexcept = default;
TCompiledPattern& TCompiledPattern::operator=(TCompiledPattern&&) noexcept = default;

TCompiledPattern::TCompiledPattern(std::string_view pattern, const RegionalSettings& settings)
    : utf8_(settings.charset == Charset::kUtf8) {
  Builder builder(*this, settings);
  builder.Add(pattern, 0);
  builder.Finish();
}

// The one writer of the tokens [from, to): into room for their longest text
// (RoomyText), or cut after 256 characters (BoundedText). The sink is a value
// of its own here, so that its end stays in a register while bytes are stored.
template <class Sink>
[[gnu::always_inline]] inline Sink TCompiledPattern::Write(Sink out, std::size_t from, std::size_t to,
                                                           const TDateTimeParts& v) const {
  const char* const text = text_.data();
  const Token* const end = tokens_.data() + to;
  auto putPiece = [&](std::uint32_t index) {
    const Piece& piece = pieces_[index];
    out.Put(text + piece.offset, piece.length);
  };
  for (const Token* t = tokens_.data() + from; t < end; ++t) {
    if (out.Full()) break;
    switch (t->kind) {
      case Kind::Literal: out.Put(text + t->offset, t->length); break;
      case Kind::Year: out.PutNumber(v.Year, t->width); break;
      case Kind::YearOfCentury: out.PutNumber(v.Year % 100, 2); break;
      case Kind::Month: out.PutNumber(v.Month, t->width); break;
      case Kind::Day: out.PutNumber(v.Day, t->width); break;
      case Kind::Hour: out.PutNumber(v.Hour, t->width); break;
      case Kind::ClockHour: out.PutNumber(ClockHour(v.Hour), t->width); break;
      case Kind::Minute: out.PutNumber(v.Minute, t->width); break;
      case Kind::Second: out.PutNumber(v.Second, t->width); break;
      case Kind::Millisecond: out.PutNumber(v.Millisecond, t->width); break;
      case Kind::DayName: putPiece(t->offset + static_cast<std::uint32_t>(DayOfWeek(v))); break;
      case Kind::MonthName:
        if (v.Month >= 1 && v.Month <= 12) putPiece(t->offset + static_cast<std::uint32_t>(v.Month - 1));
        break;
      case Kind::AmPm: putPiece(t->offset + (v.Hour < 12 ? 0 : 1)); break;
      case Kind::TimeGroup:
        if (v.Hour == 0 && v.Minute == 0 && v.Second == 0) {
          t += t->length;  // the group's tail with it
          continue;
        }
        break;
    }
    out.PutTail(t->tail, t->tailLength);
  }
  return out;
}

void TCompiledPattern::Append(std::string& out, const TDateTimeParts& value) const {
  if (bound_ <= kMaxPatternText) {
    char buffer[kMaxPatternText + kTail];
    out.append(buffer, Write(RoomyText(buffer), 0, tokens_.size(), value).End());
    return;
  }
  out.append(Write(BoundedText(utf8_), 0, tokens_.size(), value).View());
}

void TCompiledPattern::AppendDate(std::string& out, std::int32_t dayNumber) const {
  Append(out, DecodeDate(dayNumber));
}

void TCompiledPattern::AppendTimestamp(std::string& out, std::int32_t dayNumber, const TDateTimeParts& time) const {
  TDateTimeParts value = DecodeDate(dayNumber);
  value.Hour = time.Hour;
  value.Minute = time.Minute;
  value.Second = time.Second;
  value.Millisecond = time.Millisecond;
  Append(out, value);
}

void AppendPattern(std::string& out, std::string_view pattern, const TDateTimeParts& value,
                   const RegionalSettings& settings) {
  TCompiledPattern(pattern, settings).Append(out, value);
}

std::string ApplyPattern(std::string_view pattern, const TDateTimeParts& value, const RegionalSettings& settings) {
  std::string text;
  AppendPattern(text, pattern, value, settings);
  return text;
}
