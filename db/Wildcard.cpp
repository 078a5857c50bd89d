/*
 * Matches a whole name against a mask, returning to the latest star on a mismatch.
 */
#include "db/Wildcard.h"

#include <cstddef>

#include "db/text/Ascii.h"

bool MatchesMask(std::string_view name, std::string_view mask) {
  // Greedy matching with one backtrack point: linear in practice, never exponential.
  std::size_t n = 0, m = 0;
  std::size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && (mask[m] == '?' || AsciiLower(mask[m]) == AsciiLower(name[n]))) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      // Lets the latest star take one more character: for "a.b.db" and "*.db" it grows from "" to
      // "a.b".
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}
