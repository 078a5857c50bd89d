// UTF-8, the form of file names on disk, of the terminal and of the system's
// locale texts: the one decoder and the one encoder of the program.
//
//   DecodeUtf8Sequence("\xC3\xA9", 0, c)   -> 2, c = U+00E9
//   DecodeUtf8Sequence("\xC0\xAF", 0, c)   -> 0          an overlong form is no sequence
//   DecodeUtf8Sequence("\xED\xA0\x80", 0, c) -> 0        nor is a surrogate
//   AppendUtf8(out, U+20AC)                -> out += "\xE2\x82\xAC"
//   Windows1252ToUtf8("Caf\xE9 \x80")      -> "Caf\xC3\xA9 \xE2\x82\xAC"
//   DisplayTextToUtf8("\xE9 \xC3\xA9")      -> "\xC3\xA9 \xC3\xA9"   a byte that begins no sequence is Windows-1252
//   EscapeControls("A\nB\x1B[2J")           -> "A\\nB\\033[2J"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether `byte` continues a UTF-8 sequence (10xxxxxx): every other byte
// begins a character, so counting those counts a UTF-8 text's characters.
inline bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence that begins at text[pos]
// (1 to 4), its code point in `codePoint`; 0 when none begins there.
// Overlong forms, surrogates and code points above U+10FFFF are not well formed.
std::size_t DecodeUtf8Sequence(std::string_view text, std::size_t pos, char32_t& codePoint);

// Appends the UTF-8 form of `codePoint`. REQUIRES: a code point (at most
// U+10FFFF); a lone surrogate is written as its three bytes.
void AppendUtf8(std::string& out, char32_t codePoint);

// Whether every byte of `text` belongs to a well-formed sequence.
bool IsValidUtf8(std::string_view text);

// A Windows-1252 text as UTF-8 (the five unassigned bytes keep their value
// as code points U+0081, U+008D, U+008F, U+0090, U+009D).
std::string Windows1252ToUtf8(std::string_view text);

// A text for the user's eyes that may mix Windows-1252 bytes with file names
// in UTF-8 (a message naming a path, a table name), as UTF-8: a well-formed
// multi-byte sequence stays as it is, every other byte is read as Windows-1252.
std::string DisplayTextToUtf8(std::string_view text);

// A text for the user's eyes in which no byte is a control: every control
// character written as C writes it, so that a name put into a message or a
// progress line can neither break it into lines nor send the terminal a
// command (retitle it, clear it, move the cursor). The controls are those of
// C0 (0x00-0x1F), DEL (0x7F) and C1 (U+0080-U+009F) as DisplayTextToUtf8
// reads the text: a C1 character as UTF-8, or one of the five bytes that
// Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D). LF, CR and
// tab become \n, \r and \t, every other byte of a control a backslash and
// its three octal digits; everything else stays, the backslash too.
//   EscapeControls("ORDERS.DB")               -> "ORDERS.DB"
//   EscapeControls("\x1B]0;x\x07")             -> "\\033]0;x\\007"
//   EscapeControls("a\r\n\tb\x7F")             -> "a\\r\\n\\tb\\177"
//   EscapeControls("\xC2\x9B" "2J \x9D \xE9")    -> "\\302\\2332J \\235 \xE9"
std::string EscapeControls(std::string_view text);
