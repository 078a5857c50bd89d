// Date-time patterns: a pattern text is compiled once into tokens and the
// compiled form is kept in a small per-thread cache keyed by the text. Every
// decision that depends only on the pattern (month or minute, 12-hour clock)
// is made when it is compiled; settings are read when it is applied, so the
// nested patterns ("c", "ddddd", "t", ...) follow the settings of the moment.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "html/Formatting.h"

namespace {

constexpr std::size_t kMaxPatternText = 256;
constexpr const char* kEraName = "A.D.";

enum class Kind : std::uint8_t {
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

struct Token {
  Kind kind;
  std::uint8_t width = 0;
  bool twelveHour = false;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct CompiledPattern {
  std::vector<Token> tokens;
  std::string text;  // literal texts of the tokens
  // Every token writes at most a bounded text of its own (no nested
  // pattern, no name): the pattern can be written without a check per
  // piece when the room left holds its longest text, fixedBound plus
  // amPmTexts times the longer of the AM and PM texts.
  bool simple = false;
  std::size_t fixedBound = 0;
  std::size_t amPmTexts = 0;
};

// The longest text of a number token: a sign and ten digits.
constexpr std::size_t kMaxNumberText = 11;

// Sets the fields of `c` that tell whether and how it is written unchecked.
void ClassifySimple(CompiledPattern& c) {
  c.simple = true;
  c.fixedBound = 0;
  c.amPmTexts = 0;
  for (const Token& t : c.tokens) {
    switch (t.kind) {
      case Kind::Literal: c.fixedBound += t.length; break;
      case Kind::DateMark:
      case Kind::TimeMark:
      case Kind::APLetter: c.fixedBound += 1; break;
      case Kind::AmPmLetters: c.fixedBound += 2; break;
      case Kind::Day:
      case Kind::Month:
      case Kind::Minute:
      case Kind::Year2:
      case Kind::Year4:
      case Kind::Hour:
      case Kind::Second:
      case Kind::Millisecond: c.fixedBound += kMaxNumberText; break;
      case Kind::AmPmText: ++c.amPmTexts; break;
      default: c.simple = false; return;
    }
  }
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[at + i]) != word[i]) return false;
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
    const char lc = Lower(c);
    if (lc == 'h') return false;
    if (lc == 'a') return BeginsMarker(p, j);
    ++j;
  }
  return false;
}

class Compiler {
 public:
  explicit Compiler(std::string_view pattern) : p_(pattern) {}

  CompiledPattern Run() {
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
        Add(Kind::DateMark);
        ++i;
        continue;
      }
      if (c == ':') {
        Add(Kind::TimeMark);
        ++i;
        continue;
      }
      if (!IsAsciiLetter(c)) {
        AddLiteral(p_.substr(i, 1));
        ++i;
        continue;
      }
      const char lc = Lower(c);
      if (lc == 'a') {
        i = CompileA(i);
        lastWasHour_ = false;
        continue;
      }
      std::size_t run = 1;
      while (i + run < p_.size() && Lower(p_[i + run]) == lc) ++run;
      CompileRun(lc, run, i + run, i);
      lastWasHour_ = lc == 'h';
      i += run;
    }
    ClassifySimple(out_);
    return std::move(out_);
  }

 private:
  void Add(Kind kind, int width = 0) {
    Token t{kind};
    t.width = static_cast<std::uint8_t>(width);
    out_.tokens.push_back(t);
  }

  void AddLiteral(std::string_view s) {
    if (s.empty()) return;
    if (!out_.tokens.empty()) {
      Token& last = out_.tokens.back();
      if (last.kind == Kind::Literal && last.offset + last.length == out_.text.size()) {
        out_.text.append(s);
        last.length += static_cast<std::uint32_t>(s.size());
        return;
      }
    }
    Token t{Kind::Literal};
    t.offset = static_cast<std::uint32_t>(out_.text.size());
    t.length = static_cast<std::uint32_t>(s.size());
    out_.text.append(s);
    out_.tokens.push_back(t);
  }

  std::size_t CompileA(std::size_t i) {
    if (StartsWithNoCase(p_, i, "am/pm")) {
      Token t{Kind::AmPmLetters};
      t.offset = static_cast<std::uint32_t>(out_.text.size());
      out_.text.append(p_.substr(i, 2));
      out_.text.append(p_.substr(i + 3, 2));
      out_.tokens.push_back(t);
      markerSeen_ = true;
      return i + 5;
    }
    if (StartsWithNoCase(p_, i, "a/p")) {
      Token t{Kind::APLetter};
      t.offset = static_cast<std::uint32_t>(out_.text.size());
      out_.text.push_back(p_[i]);
      out_.text.push_back(p_[i + 2]);
      out_.tokens.push_back(t);
      markerSeen_ = true;
      return i + 3;
    }
    if (StartsWithNoCase(p_, i, "ampm")) {
      Add(Kind::AmPmText);
      markerSeen_ = true;
      return i + 4;
    }
    if (StartsWithNoCase(p_, i, "aaaa")) {
      Add(Kind::DayName);
      return i + 4;
    }
    if (StartsWithNoCase(p_, i, "aaa")) {
      Add(Kind::DayAbbrev);
      return i + 3;
    }
    AddLiteral(p_.substr(i, 1));
    return i + 1;
  }

  void CompileRun(char lc, std::size_t run, std::size_t end, std::size_t start) {
    const int n = static_cast<int>(std::min<std::size_t>(run, 8));
    switch (lc) {
      case 'c': Add(Kind::DateTime); break;
      case 'd':
        if (n <= 2) Add(Kind::Day, n);
        else if (n == 3) Add(Kind::DayAbbrev);
        else if (n == 4) Add(Kind::DayName);
        else if (n == 5) Add(Kind::ShortDate);
        else Add(Kind::LongDate);
        break;
      case 'm':
        if (lastWasHour_) Add(Kind::Minute, n <= 2 ? n : 2);
        else if (n <= 2) Add(Kind::Month, n);
        else if (n == 3) Add(Kind::MonthAbbrev);
        else Add(Kind::MonthName);
        break;
      case 'y': Add(n <= 2 ? Kind::Year2 : Kind::Year4); break;
      case 'h': {
        Token t{Kind::Hour};
        t.width = static_cast<std::uint8_t>(n <= 2 ? n : 2);
        t.twelveHour = markerSeen_ || MarkerFollows(p_, end);
        out_.tokens.push_back(t);
        break;
      }
      case 'n': Add(Kind::Minute, n <= 2 ? n : 2); break;
      case 's': Add(Kind::Second, n <= 2 ? n : 2); break;
      case 'z': Add(Kind::Millisecond, n <= 3 ? n : 3); break;
      case 't': Add(n == 1 ? Kind::ShortTime : Kind::LongTime); break;
      case 'g': Add(Kind::Era); break;
      case 'e': Add(Kind::EraYear, n == 1 ? 1 : 2); break;
      default: AddLiteral(p_.substr(start, run)); break;  // a letter that is no token
    }
  }

  std::string_view p_;
  CompiledPattern out_;
  bool lastWasHour_ = false;
  bool markerSeen_ = false;
};

// Whether `key` is `pattern`. Patterns are short: their bytes are compared
// in two overlapping words, or one by one, without a call.
bool SameText(const std::string& key, std::string_view pattern) {
  const std::size_t n = pattern.size();
  if (key.size() != n) return false;
  const char* const a = key.data();
  const char* const b = pattern.data();
  if (n > 16) return std::memcmp(a, b, n) == 0;
  if (n >= 8) {
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&a1, a + n - 8, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&b1, b + n - 8, 8);
    return a0 == b0 && a1 == b1;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// A few recently used patterns; a document uses two or three. A pattern
// being applied is never evicted by the patterns nested in it.
class PatternCache {
 public:
  // The compiled `pattern`, valid until the next Get that adds a pattern and
  // evicts it; `keep` (the pattern being applied, or null) is never evicted.
  const CompiledPattern* Get(std::string_view pattern, const CompiledPattern* keep) {
    for (const Entry& e : entries_) {
      if (e.compiled && SameText(e.key, pattern)) return e.compiled.get();
    }
    // Both parts are made before the slot is changed, so a failure leaves it whole.
    std::string key(pattern);
    auto compiled = std::make_unique<const CompiledPattern>(Compiler(pattern).Run());
    if (entries_[next_].compiled.get() == keep) next_ = (next_ + 1) % entries_.size();
    Entry& slot = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    slot.key.swap(key);
    slot.compiled = std::move(compiled);
    return slot.compiled.get();
  }

 private:
  struct Entry {
    std::string key;
    std::unique_ptr<const CompiledPattern> compiled;
  };
  std::array<Entry, 8> entries_;
  std::size_t next_ = 0;
};

PatternCache& Cache() {
  thread_local PatternCache cache;
  return cache;
}

// `value` with at least `width` digits (at most 4), zeros before it; at most
// kMaxNumberText bytes. The unusual numbers (the year, a millisecond, a value
// out of range) in a call of their own.
[[gnu::noinline]] char* WriteLongNumber(char* p, int value, int width);

[[gnu::always_inline]] inline char* WriteNumber(char* p, int value, int width) {
  if (value >= 0 && value < 100 && width <= 2) {
    // Every part of a date and a time but the year.
    if (value >= 10 || width == 2) {
      p[0] = static_cast<char>('0' + value / 10);
      p[1] = static_cast<char>('0' + value % 10);
      return p + 2;
    }
    p[0] = static_cast<char>('0' + value);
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

// The text of one pattern, at most kMaxPatternText characters: whatever
// would go past that is cut off, so a piece cut here gives the same text as
// the whole piece cut at the end.
class BoundedText {
 public:
  bool Full() const { return size_ >= kMaxPatternText; }
  std::size_t Left() const { return kMaxPatternText - size_; }
  // Raw writing: the end of the text, and the new end after writing at most Left() bytes there.
  char* End() { return buffer_ + size_; }
  void SetEnd(const char* end) { size_ = static_cast<std::size_t>(end - buffer_); }
  std::string_view View() const { return {buffer_, size_}; }

  void Put(char c) {
    if (size_ < kMaxPatternText) buffer_[size_++] = c;
  }
  void Put(const char* s, std::size_t n) {
    n = std::min(n, kMaxPatternText - size_);
    if (n <= 8) {
      for (std::size_t i = 0; i < n; ++i) buffer_[size_ + i] = s[i];  // marks, AM and PM: no call
    } else {
      std::memcpy(buffer_ + size_, s, n);
    }
    size_ += n;
  }
  void Put(std::string_view s) { Put(s.data(), s.size()); }
  // A mark of the value '\0' writes nothing.
  void PutMark(char mark) {
    if (mark != '\0') Put(mark);
  }
  // `value` with at least `width` digits, zeros before it, as WriteNumber writes it.
  void PutNumber(int value, int width) {
    if (Left() >= kMaxNumberText) {
      SetEnd(WriteNumber(End(), value, width));
      return;
    }
    char digits[kMaxNumberText];
    Put(digits, static_cast<std::size_t>(WriteNumber(digits, value, width) - digits));
  }

 private:
  char buffer_[kMaxPatternText];
  std::size_t size_ = 0;
};

void PutName(BoundedText& out, const std::string* names, int count, int index) {
  if (index >= 0 && index < count) out.Put(names[index]);
}

// The 0-based index of a month 1..12 among the names, -1 for any other value
// (the zero date has month 0; nothing is computed from a value out of range).
int MonthIndex(int month) { return month >= 1 && month <= 12 ? month - 1 : -1; }

// The hour an "h" token writes: on the 12-hour clock 0 is 12 and 13..23 are 1..11.
int ClockHour(int hour, bool twelveHour) {
  if (!twelveHour) return hour;
  if (hour == 0) return 12;
  return hour >= 13 && hour <= 23 ? hour - 12 : hour;
}

// Copies a short piece without a call.
char* CopyPiece(char* p, const char* s, std::size_t n) {
  if (n > 8) {
    std::memcpy(p, s, n);
    return p + n;
  }
  for (std::size_t i = 0; i < n; ++i) p[i] = s[i];
  return p + n;
}

// Writes a simple pattern (CompiledPattern::simple) at `p`, which has room
// for its longest text, and returns the end: the same text the token by
// token writing gives, without a check per piece. Works on local copies so
// that the byte stores need not reload anything.
char* WriteSimple(char* p, const CompiledPattern& c, const TDateTimeParts& v, const RegionalSettings& s) {
  const bool beforeNoon = v.Hour < 12;
  const char* const text = c.text.data();
  const Token* const end = c.tokens.data() + c.tokens.size();
  for (const Token* t = c.tokens.data(); t != end; ++t) {
    switch (t->kind) {
      case Kind::Literal: p = CopyPiece(p, text + t->offset, t->length); break;
      case Kind::DateMark:
        *p = s.DateMark;
        p += s.DateMark != '\0' ? 1 : 0;
        break;
      case Kind::TimeMark:
        *p = s.TimeMark;
        p += s.TimeMark != '\0' ? 1 : 0;
        break;
      case Kind::Day: p = WriteNumber(p, v.Day, t->width); break;
      case Kind::Month: p = WriteNumber(p, v.Month, t->width); break;
      case Kind::Minute: p = WriteNumber(p, v.Minute, t->width); break;
      case Kind::Year2: p = WriteNumber(p, v.Year % 100, 2); break;
      case Kind::Year4: p = WriteNumber(p, v.Year, 4); break;
      case Kind::Hour: p = WriteNumber(p, ClockHour(v.Hour, t->twelveHour), t->width); break;
      case Kind::Second: p = WriteNumber(p, v.Second, t->width); break;
      case Kind::Millisecond: p = WriteNumber(p, v.Millisecond, t->width); break;
      case Kind::AmPmLetters:
        std::memcpy(p, text + t->offset + (beforeNoon ? 0 : 2), 2);
        p += 2;
        break;
      case Kind::APLetter: *p++ = text[t->offset + (beforeNoon ? 0 : 1)]; break;
      case Kind::AmPmText: {
        const std::string& marker = beforeNoon ? s.AmText : s.PmText;
        p = CopyPiece(p, marker.data(), marker.size());
        break;
      }
      default: break;  // not in a simple pattern
    }
  }
  return p;
}

class Applier {
 public:
  Applier(BoundedText& out, const TDateTimeParts& v, const RegionalSettings& s) : out_(out), v_(v), s_(s) {}

  void Apply(std::string_view pattern, int depth) {
    const CompiledPattern* const compiled = Cache().Get(pattern, applying_);
    if (compiled->simple) {
      const std::size_t markerBound = std::max(s_.AmText.size(), s_.PmText.size());
      if (compiled->fixedBound + compiled->amPmTexts * markerBound <= out_.Left()) {
        out_.SetEnd(WriteSimple(out_.End(), *compiled, v_, s_));
        return;
      }
    }
    const CompiledPattern* const outer = applying_;
    applying_ = compiled;
    for (const Token& t : compiled->tokens) {
      if (out_.Full()) break;
      Write(*compiled, t, depth);
    }
    applying_ = outer;
  }

 private:
  void Nested(std::string_view pattern, int depth) {
    if (depth == 0) Apply(pattern, depth + 1);
  }

  void Write(const CompiledPattern& c, const Token& t, int depth) {
    const bool beforeNoon = v_.Hour < 12;
    switch (t.kind) {
      case Kind::Literal: out_.Put(c.text.data() + t.offset, t.length); break;
      case Kind::DateMark: out_.PutMark(s_.DateMark); break;
      case Kind::TimeMark: out_.PutMark(s_.TimeMark); break;
      case Kind::Day: out_.PutNumber(v_.Day, t.width); break;
      case Kind::DayAbbrev: PutName(out_, s_.DayAbbrevs.data(), 7, DayOfWeek(v_)); break;
      case Kind::DayName: PutName(out_, s_.DayNames.data(), 7, DayOfWeek(v_)); break;
      case Kind::Month: out_.PutNumber(v_.Month, t.width); break;
      case Kind::MonthAbbrev: PutName(out_, s_.MonthAbbrevs.data(), 12, MonthIndex(v_.Month)); break;
      case Kind::MonthName: PutName(out_, s_.MonthNames.data(), 12, MonthIndex(v_.Month)); break;
      case Kind::Minute: out_.PutNumber(v_.Minute, t.width); break;
      case Kind::Year2: out_.PutNumber(v_.Year % 100, 2); break;
      case Kind::Year4: out_.PutNumber(v_.Year, 4); break;
      case Kind::Hour: out_.PutNumber(ClockHour(v_.Hour, t.twelveHour), t.width); break;
      case Kind::Second: out_.PutNumber(v_.Second, t.width); break;
      case Kind::Millisecond: out_.PutNumber(v_.Millisecond, t.width); break;
      case Kind::ShortDate: Nested(s_.ShortDatePattern, depth); break;
      case Kind::LongDate: Nested(s_.LongDatePattern, depth); break;
      case Kind::ShortTime: Nested(s_.ShortTimePattern, depth); break;
      case Kind::LongTime: Nested(s_.LongTimePattern, depth); break;
      case Kind::DateTime:
        if (depth != 0) break;
        Nested(s_.ShortDatePattern, depth);
        if (v_.Hour != 0 || v_.Minute != 0 || v_.Second != 0) {
          out_.Put(' ');
          Nested(s_.LongTimePattern, depth);
        }
        break;
      case Kind::AmPmLetters: out_.Put(c.text.data() + t.offset + (beforeNoon ? 0 : 2), 2); break;
      case Kind::APLetter: out_.Put(c.text[t.offset + (beforeNoon ? 0 : 1)]); break;
      case Kind::AmPmText: out_.Put(beforeNoon ? s_.AmText : s_.PmText); break;
      case Kind::Era: out_.Put(kEraName); break;
      case Kind::EraYear: out_.PutNumber(v_.Year, t.width); break;
    }
  }

  BoundedText& out_;
  const TDateTimeParts& v_;
  const RegionalSettings& s_;
  const CompiledPattern* applying_ = nullptr;  // kept in the cache while nested patterns are applied
};

}  // namespace

int DayOfWeek(const TDateTimeParts& value) {
  if (value.Year < 1 || value.Month < 1 || value.Month > 12 || value.Day < 1) return 0;
  // Days from 1 January of year 1 (day 1, a Monday), by the proleptic Gregorian calendar.
  const long long m = value.Month;
  const long long y = value.Year - (m <= 2 ? 1 : 0);
  const long long era = y / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + value.Day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long daysFromMarch0000 = era * 146097 + doe;  // 0 = 1 March of year 0, a Wednesday
  return static_cast<int>((daysFromMarch0000 + 3) % 7);
}

void AppendPattern(std::string& out, std::string_view pattern, const TDateTimeParts& value,
                   const RegionalSettings& settings) {
  BoundedText text;
  Applier(text, value, settings).Apply(pattern, 0);
  out.append(text.View());
}

std::string ApplyPattern(std::string_view pattern, const TDateTimeParts& value, const RegionalSettings& settings) {
  std::string text;
  AppendPattern(text, pattern, value, settings);
  return text;
}
