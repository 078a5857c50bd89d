// Conversion of table text into Windows-1252, the code page of every text the
// engine hands out.
//
// A table's text (Alpha values, memo texts, field names) is in the table's
// code page. Each code page gets one 256-entry byte table, built once with
// iconv by converting each byte on its own; a byte with no form in
// Windows-1252 becomes '?'. Text is then converted by lookup, byte for byte,
// so its length never changes.
//   CodepageTable::For(850).Map(0x82) -> 0xE9   ("e" with acute accent)
//   CodepageTable::For(1252)          -> the identity
//   CodepageTable::For(4711)          -> the identity (an unknown code page is taken as 1252)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CodepageTable {
 public:
  // The table of `codePage` (a DOS or Windows code page number). Safe to call
  // from several threads; the returned table lives until the program ends.
  static const CodepageTable& For(int codePage);

  bool Identity() const { return identity_; }
  std::uint8_t Map(std::uint8_t byte) const { return map_[byte]; }

  // Replaces `out` with the `n` bytes at `text`, converted.
  void Convert(const std::uint8_t* text, std::size_t n, std::string& out) const {
    if (identity_) {
      out.assign(reinterpret_cast<const char*>(text), n);
      return;
    }
    out.resize(n);
    char* dest = out.data();
    for (std::size_t i = 0; i < n; ++i) dest[i] = static_cast<char>(map_[text[i]]);
  }

  explicit CodepageTable(int codePage);

 private:
  bool identity_ = true;
  std::uint8_t map_[256];
};
