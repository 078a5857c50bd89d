// The fuzzers' entry points over the regional formatters, callable from the
// normal build too (the corpus replay test runs them). Each takes any bytes,
// builds regional settings and a value from them, formats, and checks what is
// cheap to check; a broken rule aborts (std::abort), so the fuzzer and the
// replay test both stop on it.
//
// Input layouts (fuzz::InputReader; missing bytes read as 0):
//   FuzzSettings:        flags, marks, money layouts and digits, then the texts
//                        (symbol, AM/PM, the four patterns, one month name and
//                        one day name, each a length byte and its bytes)
//   FuzzApplyPattern:    settings, a flags byte, the date-time parts (in range,
//                        or raw 32-bit values when flag bit 0 is set), then the
//                        pattern: the rest of the input
//   FuzzGeneralNumber:   settings, precision byte, 8 bytes of a double
//   FuzzMoney:           settings, 8 bytes of a double
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "html/DatePattern.h"
#include "html/Formatting.h"
#include "html/RegionalSettings.h"
#include "tools/fuzz/FuzzInput.h"

namespace fuzz {

[[noreturn]] inline void Broken(const char* rule, const std::string& detail) {
  std::fprintf(stderr, "fuzz: %s: %s\n", rule, detail.c_str());
  std::abort();
}

inline RegionalSettings FuzzSettings(InputReader& in) {
  RegionalSettings s;
  const std::uint8_t flags = in.Byte();
  s.DecimalMark = static_cast<char>(in.Byte());
  s.GroupMark = static_cast<char>(in.Byte());
  s.DateMark = static_cast<char>(in.Byte());
  s.TimeMark = static_cast<char>(in.Byte());
  if (flags & 1) {
    // Anything the locale could hold, out of range included.
    s.MoneyPositiveLayout = in.I32();
    s.MoneyNegativeLayout = in.I32();
    s.MoneyDigits = in.Between(-1000, 1000);
  } else {
    s.MoneyPositiveLayout = in.Between(-2, 5);
    s.MoneyNegativeLayout = in.Between(-2, 17);
    s.MoneyDigits = in.Between(-2, 20);
  }
  s.MoneySymbol = in.Text(8);
  s.AmText = in.Text(8);
  s.PmText = in.Text(8);
  s.ShortDatePattern = in.Text(40);
  s.LongDatePattern = in.Text(40);
  s.ShortTimePattern = in.Text(40);
  s.LongTimePattern = in.Text(40);
  const std::size_t month = in.Byte() % 12;
  s.MonthNames[month] = in.Text(40);
  const std::size_t day = in.Byte() % 7;
  s.DayNames[day] = in.Text(40);
  return s;
}

// The formatted text is at most 256 characters, whatever the pattern, in
// either charset.
inline void FuzzApplyPattern(std::string_view bytes) {
  InputReader in(bytes);
  const RegionalSettings settings = FuzzSettings(in);
  const std::uint8_t flags = in.Byte();
  TDateTimeParts parts;
  if (flags & 1) {
    // Any value at all, far outside what decoded dates and times give.
    auto raw = [&in] { return in.I32(); };
    parts.Year = raw();
    parts.Month = raw();
    parts.Day = raw();
    parts.Hour = raw();
    parts.Minute = raw();
    parts.Second = raw();
    parts.Millisecond = raw();
  } else {
    // What decoded day numbers and times give: a real date, or the zero date.
    parts.Year = in.Between(0, 9999);
    parts.Month = in.Between(0, 12);
    parts.Day = in.Between(0, 31);
    parts.Hour = in.Between(0, 23);
    parts.Minute = in.Between(0, 59);
    parts.Second = in.Between(0, 59);
    parts.Millisecond = in.Between(0, 999);
  }
  const std::string_view pattern = in.Rest();
  const std::string text = ApplyPattern(pattern, parts, settings);
  if (text.size() > 256) Broken("ApplyPattern wrote more than 256 characters", std::to_string(text.size()));
  std::string appended = "x";
  AppendPattern(appended, pattern, parts, settings);
  if (appended != "x" + text) Broken("AppendPattern differs from ApplyPattern", text);
  // The same settings as UTF-8 texts: at most 256 characters, each a byte
  // that is no continuation byte and those after it.
  RegionalSettings utf8 = settings;
  utf8.charset = Charset::kUtf8;
  const std::string text8 = ApplyPattern(pattern, parts, utf8);
  std::size_t characters = 0;
  for (const char c : text8) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters > 256) Broken("ApplyPattern wrote more than 256 UTF-8 characters", std::to_string(characters));
  std::string appended8 = "x";
  AppendPattern(appended8, pattern, parts, utf8);
  if (appended8 != "x" + text8) Broken("AppendPattern differs from ApplyPattern in UTF-8", text8);
}

// For up to 15 digits of a normal value, the text read back (with a '.' mark)
// formats to the same text: it keeps the value to the digits shown.
inline void FuzzGeneralNumber(std::string_view bytes) {
  InputReader in(bytes);
  const RegionalSettings settings = FuzzSettings(in);
  const int precision = in.Between(-2, 21);  // clamped to 2..18 by the formatter
  const double value = in.Double();
  const std::string text = GeneralNumberText(value, precision, settings);
  if (text.size() > 64) Broken("GeneralNumberText is too long", text);

  if (!std::isfinite(value)) return;
  RegionalSettings plain = settings;
  plain.DecimalMark = '.';
  const int digits = precision < 2 ? 2 : precision;
  const std::string shown = GeneralNumberText(value, precision, plain);
  char* end = nullptr;
  const double back = std::strtod(shown.c_str(), &end);
  if (end != shown.c_str() + shown.size()) Broken("GeneralNumberText does not read back", shown);
  // Subnormal values have too few bits for the digits shown.
  if (digits > 15 || !std::isnormal(back) || !std::isnormal(value)) return;
  const std::string again = GeneralNumberText(back, precision, plain);
  if (again != shown) Broken("GeneralNumberText does not keep its digits", shown + " -> " + again);
}

inline void FuzzMoney(std::string_view bytes) {
  InputReader in(bytes);
  const RegionalSettings settings = FuzzSettings(in);
  const double value = in.Double();
  std::string text = MoneyText(value, settings);
  std::string appended = "x";
  AppendMoneyText(appended, value, settings);
  if (appended != "x" + text) Broken("AppendMoneyText differs from MoneyText", text);
}

}  // namespace fuzz
