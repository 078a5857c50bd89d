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
//
// In the double-byte code pages (932, 936, 949, 950) a character of two bytes
// has no form in Windows-1252: a lead byte and a valid trail byte become "??"
// together (the trail byte may lie in 0x40-0x7E, where it would look like a
// letter); a lead byte before anything else is one '?', and the byte after it
// is converted on its own.
//   936: 41 81 41 42 -> "A??B"    81 20 -> "? "    81 at the end -> "?"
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
    if (doubleByte_) {
      ConvertDoubleByte(text, n, dest);
      return;
    }
    for (std::size_t i = 0; i < n; ++i) dest[i] = static_cast<char>(map_[text[i]]);
  }

  explicit CodepageTable(int codePage);

 private:
  void ConvertDoubleByte(const std::uint8_t* text, std::size_t n, char* dest) const;

  bool identity_ = true;
  bool doubleByte_ = false;
  std::uint8_t map_[256];
  // Double-byte code pages: bit 0 marks a lead byte, bit 1 a trail byte.
  std::uint8_t kind_[256] = {};
};
