// The rules that both readers of locale data share for turning its texts into
// our values: texts and marks in the charset of the documents, date patterns,
// the calendar rule.
//
// Texts come in UTF-8. For Windows-1252 documents each character becomes its Windows-1252 form by
// AppendLocaleCharWindows1252 (db/text/Windows1252.h): its own byte, 0xA0 for the
// narrow and thin spaces, nothing for a direction mark, else its compatibility
// form (NFKC). A character that still has no form, or a byte that is no UTF-8,
// is written "?" in names and symbols, and makes a mark or a designator take
// its fallback instead:
//   LocaleText("M\xC3\xA4rz")             -> "M\xE4rz"
//   LocaleText("\xE2\x82\xA9 1")          -> "? 1"        the won sign has no form
//   WritableLocaleText("\xEF\xBF\xA5")    -> "\xA5"       fullwidth yen -> yen
//   WritableLocaleText("\xE5\x8D\x88\xE5\x89\x8D") -> nullopt
//   LocaleMark("\xE2\x80\xAF")            -> '\xA0'       the first character only
//   LocaleMark("")                        -> '\0'         an empty value stays empty
//   LocaleMark("\xD9\xAB")                -> nullopt      the Arabic decimal separator
// For UTF-8 documents every character stays as it is, and only a byte that is
// no UTF-8 has no form: U+FFFD in names and symbols, the fallback for a mark
// or a designator. A mark is the first character that is no format character
// (a direction mark before it is dropped):
//   LocaleText("\xE2\x82\xA9 1", kUtf8)               -> "\xE2\x82\xA9 1"  the won sign
//   LocaleText("a\xFF", kUtf8)                         -> "a\xEF\xBF\xBD"
//   WritableLocaleText("\xE5\x8D\x88\xE5\x89\x8D", kUtf8) -> "\xE5\x8D\x88\xE5\x89\x8D"
//   LocaleMark("\xE2\x80\xAF", kUtf8)                 -> U+202F, three bytes
//   LocaleMark("\xE2\x80\x8F\xD9\xAB", kUtf8)         -> U+066B, after the right-to-left mark
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "html/RegionalSettings.h"

std::string LocaleText(std::string_view utf8, Charset charset = Charset::kWindows1252);
// nullopt when a character has no form.
std::optional<std::string> WritableLocaleText(std::string_view utf8, Charset charset = Charset::kWindows1252);
// The form of the first character that is not dropped: none when there is
// none, nullopt when it has no form. In Windows-1252 a form of several bytes
// gives its first.
std::optional<TMark> LocaleMark(std::string_view utf8, Charset charset = Charset::kWindows1252);
// Where the character that LocaleMark takes ends in `utf8` (the rest of a
// text after its mark begins there), or 0 when it takes none.
std::size_t LocaleMarkEnd(std::string_view utf8);

// Builds a pattern of ours (html/Formatting.h) from tokens and literal text.
//   Token('d', 2) Literal(".") Token('m', 2)   -> "dd'.'mm"
//   Token('d', 2) Separator('/') Token('m', 2) -> "dd/mm"    "/" stands for DateMark
//   Token('d', 2) Token('d', 1)                -> "dd''d"    kept apart: two tokens
//   Literal("o'clock")                         -> "\"o'clock\""
class PatternWriter {
 public:
  // `letter` is one of our lower-case token letters, `count` its length.
  void Token(char letter, std::size_t count);
  // Text of the documents' charset written as itself: quoted, so no letter of it is a token.
  void Literal(std::string_view text);
  // One character written outside quotes: a separator, or a token such as "/".
  void Separator(char c);
  std::string Finish();

 private:
  void Flush();

  std::string out_;
  std::string pending_;  // literal text not yet written
};

// The calendar rule for a translated date pattern: calendar types 3, 4 and 5
// write the year within the era ("gg" -> "ggg", "yyyy" -> "eeee", "yy" -> "ee",
// "y" -> "e", ignoring case); otherwise a Japanese, Chinese or Korean locale
// loses every "g" and "G".
std::string ApplyCalendarRule(std::string_view pattern, int calendarType, bool cjkLanguage);
// Calendar types: both sources give the patterns of the Gregorian calendar.
inline constexpr int kGregorianCalendar = 1;

// Whether a locale name ("ja_JP.UTF-8") is of Japanese, Chinese or Korean.
bool IsCjkLanguage(std::string_view localeName);
