// Texts between the program's single-byte world and Qt's.
//
// Messages, field values and documents are Windows-1252 bytes; file names on
// disk are UTF-8 bytes (see db/text/Windows1252.h for the byte-level conversions).
#pragma once

#include <string_view>

#include <QString>

#include "db/text/Windows1252.h"

// Windows-1252 bytes as a QString, byte by byte through the table.
QString Windows1252ToQString(std::string_view text);

// A text for the user's eyes that may mix Windows-1252 bytes with file names
// in UTF-8 (an error message naming a path, a table name): a well-formed
// multi-byte UTF-8 sequence is read as UTF-8, every other byte as Windows-1252.
// For a text without such sequences this is Windows1252ToQString.
QString DisplayTextToQString(std::string_view text);
