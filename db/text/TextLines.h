// The lines of a text file that people write and edit (the aliases file, a
// file of passwords), however the editor ended them.
//
// A line ends with CR LF, a lone LF or a lone CR (as on old Macs); the end of
// the text ends the last line, and a break at the very end starts no further
// line. A UTF-8 byte-order mark at the start, which editors on other systems
// write, is no part of the first line.
//   SplitTextLines("a\r\nb\rc\nd")      -> "a" "\r\n", "b" "\r", "c" "\n", "d" ""
//   SplitTextLines("\xEF\xBB\xBF[x]\n") -> "[x]" "\n" (beginning at 3)
//   SplitTextLines("a\n\n")             -> "a" "\n", "" "\n"
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// One line: where it begins in the text, its bytes without the ending, and the
// ending ("\r\n", "\n", "\r", or empty at the end of the text). Views into the text.
struct TTextLine {
  std::size_t begin;
  std::string_view content;
  std::string_view ending;
};

std::vector<TTextLine> SplitTextLines(std::string_view text);
