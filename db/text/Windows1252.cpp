#include "db/text/Windows1252.h"

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <array>
#include <cstdint>

#include "db/text/Utf8.h"

namespace {

// Bytes 0x80..0x9F; the bytes that Windows-1252 leaves unassigned (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) keep their own value, as the system's converter does.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

constexpr std::array<char16_t, 256> MakeTable() {
  std::array<char16_t, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char16_t>(i);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) table[0x80 + i] = kHighControls[i];
  return table;
}

constexpr std::array<char16_t, 256> kWindows1252 = MakeTable();

struct SingleFormRun {
  char32_t first;
  char32_t last;
  std::uint8_t byte;
};
struct LongForm {
  char32_t codePoint;
  const char* form;
};
struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "db/text/Windows1252Forms.inc"

// The entry of a table sorted by code point whose range holds `c`, or nullptr.
template <typename T, std::size_t N>
const T* FindRange(const T (&table)[N], char32_t c) {
  const T* it = std::upper_bound(std::begin(table), std::end(table), c,
                                 [](char32_t value, const T& entry) { return value < entry.first; });
  if (it == std::begin(table)) return nullptr;
  --it;
  return c <= it->last ? it : nullptr;
}

}  // namespace

char16_t Windows1252ToUnicode(unsigned char byte) { return kWindows1252[byte]; }

bool IsFormatCharacter(char32_t codePoint) { return FindRange(kFormatCharacters, codePoint) != nullptr; }

std::optional<unsigned char> UnicodeToWindows1252(char32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return static_cast<unsigned char>(codePoint);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == codePoint) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

bool AppendLocaleCharWindows1252(char32_t codePoint, std::string& out) {
  if (codePoint < 0x80 || codePoint > 0x9F) {
    if (const std::optional<unsigned char> byte = UnicodeToWindows1252(codePoint)) {
      out.push_back(static_cast<char>(*byte));
      return true;
    }
  }
  if ((codePoint >= 0x2000 && codePoint <= 0x200A) || codePoint == 0x202F || codePoint == 0x205F) {
    out.push_back('\xA0');
    return true;
  }
  if (codePoint == 0x2212 || codePoint == 0x2010 || codePoint == 0x2011) {
    out.push_back('-');
    return true;
  }
  if (IsFormatCharacter(codePoint)) return true;
  if (const SingleFormRun* run = FindRange(kSingleFormRuns, codePoint)) {
    out.push_back(static_cast<char>(run->byte + (codePoint - run->first)));
    return true;
  }
  const LongForm* form =
      std::lower_bound(std::begin(kLongForms), std::end(kLongForms), codePoint,
                       [](const LongForm& entry, char32_t value) { return entry.codePoint < value; });
  if (form != std::end(kLongForms) && form->codePoint == codePoint) {
    out += form->form;
    return true;
  }
  return false;
}

namespace {

// Appends `text` as Windows-1252 to `out`. A character without a byte there
// becomes "?" when `replaceMissing`; otherwise it ends the conversion: false.
bool ConvertUtf8(std::string_view text, std::string& out, bool replaceMissing) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8Sequence(text, pos, codePoint);
    if (length == 0) {
      out.push_back(text[pos]);
      ++pos;
      continue;
    }
    const std::optional<unsigned char> byte = UnicodeToWindows1252(codePoint);
    if (!byte && !replaceMissing) return false;
    out.push_back(byte ? static_cast<char>(*byte) : '?');
    pos += length;
  }
  return true;
}

}  // namespace

std::string Utf8ToEngineText(std::string_view text) {
  std::string out;
  out.reserve(text.size());  // the converted text is never longer: no copy of it is left behind
  if (ConvertUtf8(text, out, false)) return out;
  explicit_bzero(out.data(), out.size());  // the bytes converted so far may be part of a secret
  out.assign(text);
  return out;
}

std::string Utf8ToWindows1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ConvertUtf8(text, out, true);
  return out;
}
