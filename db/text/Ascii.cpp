/*
 * Applies the header's per-byte case rules to whole strings: folding works on a copy, comparing
 * allocates nothing.
 */
#include "db/text/Ascii.h"

std::string AsciiLowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string AsciiUppered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  // Equal sizes keep b[i] in range below; two empty texts compare equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}
