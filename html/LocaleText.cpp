/*
 * Turns the UTF-8 texts of locale data into texts, marks and date patterns for the settings. Two
 * walkers take a text apart character by character, one handing out Windows-1252 forms, the other
 * the bytes as they are; the callbacks decide what a character without a form does to the result.
 * The pattern writer holds literal text back until a token, a separator or the end arrives, so
 * neighbouring literals are quoted together. The calendar rule and the language test work on plain
 * strings.
 */
#include "html/LocaleText.h"

#include "db/text/Ascii.h"
#include "db/text/Utf8.h"
#include "db/text/Windows1252.h"

namespace {

// Calls `each(form, known)` for every character of a UTF-8 text, with its
// Windows-1252 form (empty for a dropped one) or known = false; stops when
// `each` returns false.
template <typename Each>
void ForEachForm(std::string_view utf8, Each each) {
  // One buffer serves every character, so a callback has to copy the form if it wants to keep it.
  std::string form;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t codePoint = 0;
    std::size_t length = DecodeUtf8Sequence(utf8, pos, codePoint);
    form.clear();
    bool known = false;
    if (length == 0) {
      length = 1;  // a byte that begins no character has no form
    } else {
      known = AppendLocaleCharWindows1252(codePoint, form);
    }
    pos += length;
    if (!each(form, known)) return;
  }
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Calls `each(character, known)` for every character of a UTF-8 text, its
// bytes as they are, or known = false for a byte that begins no character;
// stops when `each` returns false.
template <typename Each>
void ForEachCharacter(std::string_view utf8, Each each) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8Sequence(utf8, pos, codePoint);
    // A byte that begins no character is handed on alone; a step of 0 would never end the loop.
    const std::string_view character = utf8.substr(pos, length == 0 ? 1 : length);
    pos += character.size();
    if (!each(character, codePoint, length != 0)) return;
  }
}

}  // namespace

std::string LocaleText(std::string_view utf8, Charset charset) {
  if (charset == Charset::kUtf8) {
    std::string out;
    out.reserve(utf8.size());
    ForEachCharacter(utf8, [&](std::string_view character, char32_t, bool known) {
      out += known ? character : kReplacement;
      return true;
    });
    return out;
  }
  std::string out;
  out.reserve(utf8.size());
  ForEachForm(utf8, [&](const std::string& form, bool known) {
    // A dropped character is known with an empty form, so it adds nothing rather than "?".
    out += known ? form : std::string("?");
    return true;
  });
  return out;
}

std::optional<std::string> WritableLocaleText(std::string_view utf8, Charset charset) {
  if (charset == Charset::kUtf8) {
    if (!IsValidUtf8(utf8)) return std::nullopt;
    return std::string(utf8);
  }
  std::string out;
  out.reserve(utf8.size());
  bool writable = true;
  ForEachForm(utf8, [&](const std::string& form, bool known) {
    // Overwriting is enough: the walk stops at the first unknown character, so the last value
    // speaks for the whole text. An empty text stays writable.
    writable = known;
    out += form;
    return known;
  });
  if (!writable) return std::nullopt;
  return out;
}

std::size_t LocaleMarkEnd(std::string_view utf8) {
  std::size_t end = 0;
  std::size_t pos = 0;
  // Skipped format characters move pos but not end. For "\xE2\x80\x8F\xD9\xAB" pos goes to 3, then
  // 5, and 5 is returned; with format characters alone the result stays 0.
  ForEachCharacter(utf8, [&](std::string_view character, char32_t codePoint, bool known) {
    pos += character.size();
    if (known && IsFormatCharacter(codePoint)) return true;
    end = pos;
    return false;
  });
  return end;
}

std::optional<TMark> LocaleMark(std::string_view utf8, Charset charset) {
  if (charset == Charset::kUtf8) {
    // Starts as an empty mark, not nullopt, so a text that is empty or holds only format
    // characters gives an empty mark.
    std::optional<TMark> mark = TMark();
    ForEachCharacter(utf8, [&](std::string_view character, char32_t codePoint, bool known) {
      if (!known) {
        mark.reset();
        return false;
      }
      if (IsFormatCharacter(codePoint)) return true;
      mark = TMark::Of(character);
      return false;
    });
    return mark;
  }
  std::optional<TMark> mark = TMark();
  ForEachForm(utf8, [&](const std::string& form, bool known) {
    if (!known) {
      mark.reset();
      return false;
    }
    if (form.empty()) return true;
    mark = form[0];
    return false;
  });
  return mark;
}

void PatternWriter::Token(char letter, std::size_t count) {
  Flush();
  // Without the empty quotes, two tokens of one letter would run together: "dd" and "d" would read
  // as "ddd". After a literal the last character is a quote, so nothing is added.
  if (!out_.empty() && AsciiLower(out_.back()) == letter) out_ += "''";
  out_.append(count, letter);
}

void PatternWriter::Literal(std::string_view text) { pending_ += text; }

void PatternWriter::Separator(char c) {
  Flush();
  out_ += c;
}

std::string PatternWriter::Finish() {
  Flush();
  // Moves the pattern out, so this is the last call on a writer.
  return std::move(out_);
}

void PatternWriter::Flush() {
  if (pending_.empty()) return;
  if (pending_.find('\'') == std::string::npos) {
    out_ += '\'';
    out_ += pending_;
    out_ += '\'';
  } else if (pending_.find('"') == std::string::npos) {
    out_ += '"';
    out_ += pending_;
    out_ += '"';
  } else {
    // With both kinds of quote in the text, no single pair can enclose it, so each character gets
    // its own: a'" becomes 'a'"'"'"'.
    for (const char c : pending_) {
      const char quote = c == '\'' ? '"' : '\'';
      out_ += quote;
      out_ += c;
      out_ += quote;
    }
  }
  pending_.clear();
}

std::string ApplyCalendarRule(std::string_view pattern, int calendarType, bool cjkLanguage) {
  std::string out;
  out.reserve(pattern.size() + 8);
  if (calendarType >= 3 && calendarType <= 5) {
    std::size_t i = 0;
    auto at = [&](std::size_t k, char letter) { return k < pattern.size() && AsciiLower(pattern[k]) == letter; };
    while (i < pattern.size()) {
      if (at(i, 'g') && at(i + 1, 'g')) {
        out += "ggg";
        i += 2;
      } else if (at(i, 'y') && at(i + 1, 'y') && at(i + 2, 'y') && at(i + 3, 'y')) {
        // The longest run of "y" is tried first, else "yyyy" would be taken as two pairs. A run of
        // three becomes "ee" and then "e".
        out += "eeee";
        i += 4;
      } else if (at(i, 'y') && at(i + 1, 'y')) {
        out += "ee";
        i += 2;
      } else if (at(i, 'y')) {
        out += 'e';
        i += 1;
      } else {
        out += pattern[i++];
      }
    }
  } else if (cjkLanguage) {
    for (const char c : pattern) {
      if (c != 'g' && c != 'G') out += c;
    }
  } else {
    out.assign(pattern);
  }
  return out;
}

bool IsCjkLanguage(std::string_view localeName) {
  // The whole language part has to match: "ja_JP.UTF-8" is cut to "ja", while a longer code that
  // merely begins with "ja" is not taken.
  const std::string_view language = localeName.substr(0, localeName.find_first_of("_.@"));
  return language == "ja" || language == "zh" || language == "ko" || language == "yue";
}
