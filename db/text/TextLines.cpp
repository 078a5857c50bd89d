/*
 * Cuts a text into lines in one forward pass, copying no bytes, so the text must outlive the
 * result.
 */
#include "db/text/TextLines.h"

#include <algorithm>

std::vector<TTextLine> SplitTextLines(std::string_view text) {
  std::vector<TTextLine> lines;
  std::size_t begin = text.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
  while (begin < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", begin), text.size());
    std::size_t next = end;
    // At the last byte compare sees one character, so a final CR counts 1.
    if (next < text.size()) next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
    lines.push_back({begin, text.substr(begin, end - begin), text.substr(end, next - end)});
    begin = next;
  }
  return lines;
}
