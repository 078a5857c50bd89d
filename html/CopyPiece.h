// Copies of short pieces of a document (tags, most cell texts) into room that
// a sink handed out, without a call for pieces of up to 16 bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// Copies `piece` to `p` and returns the end of the copy.
[[gnu::always_inline]] inline char* CopyPiece(char* p, std::string_view piece) {
  const char* s = piece.data();
  const std::size_t n = piece.size();
  if (n > 16) {
    std::memcpy(p, s, n);
  } else if (n >= 8) {
    // Two overlapping words.
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(p, &a, 8);
    std::memcpy(p + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a;
    std::uint32_t b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(p, &a, 4);
    std::memcpy(p + n - 4, &b, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) p[i] = s[i];
  }
  return p + n;
}
