/*
 * Decodes, encodes and checks UTF-8, and rewrites mixed text as UTF-8 or with its controls
 * escaped. The scanning functions step by the length DecodeUtf8Sequence returns, and each has its
 * own answer to 0: IsValidUtf8 stops, while DisplayTextToUtf8 and EscapeControls read one byte as
 * Windows-1252 and go on. No state is kept between calls.
 */
#include "db/text/Utf8.h"

#include "db/text/Windows1252.h"

namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void AppendEscaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    // Always three digits, so a digit that follows in the text cannot join the escape: 0x1B gives
    // 0, 3, 3.
    default:
      out += '\\';
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
  }
}

}  // namespace

std::size_t DecodeUtf8Sequence(std::string_view text, std::size_t pos, char32_t& codePoint) {
  if (pos >= text.size()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // 0xC0 and 0xC1 could only begin overlong forms, so they end in the last branch, like stray
  // continuation bytes and 0xF5 and above.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Must come before byte(1) is read; pos is below the size here, so the subtraction cannot wrap.
  if (text.size() - pos < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsUtf8Continuation(byte(i))) return 0;
  }
  // The mask keeps the lead's payload bits. For E2 82 AC it is 0x0F, and the value grows from 2 to
  // 0x82 to 0x20AC.
  char32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3F);
  codePoint = value;
  return length;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8Sequence(text, pos, codePoint);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  // Only a first estimate: a byte can need three, as 0x80 does, and the string then grows.
  out.reserve(text.size() + text.size() / 2);
  for (const char c : text) AppendUtf8(out, Windows1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string DisplayTextToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8Sequence(text, pos, codePoint);
    // ASCII (length 1) shares the other branch with undecodable bytes, since Windows-1252 gives it
    // the same code point.
    if (length >= 2) {
      out.append(text.substr(pos, length));
      pos += length;
    } else {
      AppendUtf8(out, Windows1252ToUnicode(static_cast<unsigned char>(text[pos])));
      ++pos;
    }
  }
  return out;
}

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t codePoint = 0;
    std::size_t length = DecodeUtf8Sequence(text, pos, codePoint);
    if (length < 2) {
      length = 1;
      codePoint = Windows1252ToUnicode(static_cast<unsigned char>(text[pos]));
    }
    if (IsControl(codePoint)) {
      for (std::size_t i = 0; i < length; ++i) AppendEscaped(out, static_cast<unsigned char>(text[pos + i]));
    } else {
      // The source bytes are copied unconverted, so a lone 0xE9 stays one byte and the result need
      // not be valid UTF-8.
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
  return out;
}
