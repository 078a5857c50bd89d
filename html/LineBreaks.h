// Texts held as lists of lines, and the line breaks of a document's bytes.
//
// A line ends at CR LF, at a CR alone or at an LF alone; a break at the very
// end of a text starts no further line. Joined, every line is followed by CR LF:
//   "a\r\nb"   -> lines "a", "b"       -> "a\r\nb\r\n"
//   "a\n\rb"   -> lines "a", "", "b"   -> "a\r\n\r\nb\r\n"   (LF then CR: two breaks)
//   "a\r"      -> lines "a"            -> "a\r\n"
//   ""         -> no line              -> ""
// Every other byte, NUL included, is kept as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Replaces `lines` with the lines of `text`.
void SplitLines(std::string_view text, std::vector<std::string>& lines);
// Every line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// Appends `text` to `out` with every line break of it made CR LF; nothing is
// added at its end. Used for every text that goes into a document, so the
// document needs no second pass before it is saved.
void AppendWithCrLf(std::string& out, std::string_view text);

// Writes `text` to `out` with every line break of it made CR LF, as
// AppendWithCrLf does, and returns the end of what was written: at most
// 2 * text.size() bytes (a lone CR or LF becomes two).
char* CopyWithCrLf(char* out, std::string_view text);

// The size of what CopyWithCrLf makes of `text`.
std::size_t CrLfTextSize(std::string_view text);

// True when `text` holds a CR or an LF.
bool HasLineBreak(std::string_view text);

// True when `text` is already what the line rule makes of it: every break is
// CR LF and the text is empty or ends with CR LF.
bool IsCrLfText(std::string_view text);
// Replaces `out` with the lines of `text`, each followed by CR LF.
void ToCrLfText(std::string_view text, std::string& out);
