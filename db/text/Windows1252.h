// Windows-1252, the code page of every text the program handles, and UTF-8,
// the form of file names on disk (db/text/Utf8.h). Our own tables: they do not depend on which
// code pages the C library or Qt happen to know.
//
//   Windows1252ToUnicode(0x80)            -> U+20AC   the euro sign
//   Windows1252ToUnicode(0x81)            -> U+0081   the five unassigned bytes keep their value
//   Utf8ToWindows1252("Caf\xC3\xA9")      -> "Caf\xE9"
//   Utf8ToWindows1252("\xE2\x82\xAC 5")   -> "\x80 5"
//   Utf8ToWindows1252("\xE4\xB8\xAD")     -> "?"        no Windows-1252 form
//   Utf8ToWindows1252("B\xFC" "cher")     -> "B\xFC" "cher"   invalid UTF-8 bytes stay as they are
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

char16_t Windows1252ToUnicode(unsigned char byte);

// The byte that stands for `codePoint` in Windows-1252, or nullopt when it has none.
std::optional<unsigned char> UnicodeToWindows1252(char32_t codePoint);

// A character of the system's locale data (names, marks, date and time texts)
// in Windows-1252, appended to `out`; false, and nothing appended, when none of
// these rules gives it a form:
//   the character's own byte (the C1 controls U+0080..U+009F have none);
//   the spaces U+2000..U+200A, U+202F and U+205F: the no-break space 0xA0;
//   the minus sign U+2212 and the hyphens U+2010, U+2011: "-";
//   a format character (direction marks, joiners): nothing, and true;
//   else its compatibility form (NFKC), when every character of it has a byte.
//   U+FFE5 -> "\xA5"   U+FF21 -> "A"   U+FB01 -> "fi"   U+2460 -> "1"   U+00B5 -> "\xB5"
//   U+202F -> "\xA0"   U+200F -> ""    U+20A9 -> false  U+5E74 -> false
bool AppendLocaleCharWindows1252(char32_t codePoint, std::string& out);

// Whether `codePoint` is a format character (direction marks, joiners), which
// AppendLocaleCharWindows1252 drops.
bool IsFormatCharacter(char32_t codePoint);

// A UTF-8 text (a file name as it is on disk) as Windows-1252: every
// well-formed sequence becomes its Windows-1252 byte, or "?" when it has
// none; a byte that begins no well-formed sequence is kept as it is.
std::string Utf8ToWindows1252(std::string_view text);

// Typed text (UTF-8, from a terminal or a file) as the engine's bytes, as a
// dialog gives it: Windows-1252 when every character has a byte there, else
// the UTF-8 bytes unchanged, so that no two typed texts become the same bytes.
// A byte that begins no well-formed sequence is kept as it is.
//   Utf8ToEngineText("Caf\xC3\xA9")   -> "Caf\xE9"
//   Utf8ToEngineText("\xE4\xB8\xAD")   -> "\xE4\xB8\xAD"
std::string Utf8ToEngineText(std::string_view text);
