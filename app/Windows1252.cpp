/*
 * Builds Qt strings from byte text, through the Windows-1252 table alone or trying UTF-8 at each
 * position first.
 */
#include "app/Windows1252.h"

QString Windows1252ToQString(std::string_view text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  // Without the cast, bytes from 0x80 up would be negative where char is signed.
  for (const char c : text) out.append(QChar(Windows1252ToUnicode(static_cast<unsigned char>(c))));
  return out;
}

QString DisplayTextToQString(std::string_view text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8Sequence(text, pos, codePoint);
    if (length >= 2) {
      const char32_t units[1] = {codePoint};
      // Code points above U+FFFF need two UTF-16 units, more than one QChar holds.
      out.append(QString::fromUcs4(units, 1));
      pos += length;
    } else {
      out.append(QChar(Windows1252ToUnicode(static_cast<unsigned char>(text[pos]))));
      ++pos;
    }
  }
  return out;
}
