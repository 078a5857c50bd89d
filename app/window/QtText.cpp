/*
 * Converts single-byte text to QString, either byte by byte through the Windows-1252 table or by
 * way of UTF-8.
 */
#include "app/window/QtText.h"

#include "db/text/Utf8.h"

QString Windows1252ToQString(std::string_view text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (const char c : text) out.append(QChar(Windows1252ToUnicode(static_cast<unsigned char>(c))));
  return out;
}

QString DisplayTextToQString(std::string_view text) { return QString::fromStdString(DisplayTextToUtf8(text)); }
