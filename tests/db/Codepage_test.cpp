#include "db/text/Codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Codepage, MapsEachByteToWindows1252OrAQuestionMark) {
  struct Case {
    int codePage;
    int byte;
    int expected;
  } cases[] = {
      {850, 0x82, 0xE9},  // e acute
      {850, 0x81, 0xFC},  // u umlaut
      {850, 0xB0, '?'},   // light shade: no form in 1252
      {437, 0x82, 0xE9},
      {437, 0xE1, 0xDF},  // sharp s
      {437, 'A', 'A'},
      {866, 0x80, '?'},   // Cyrillic A
      {1250, 0x8A, 0x8A}, // S caron is the same byte in both
      {1250, 0xA5, '?'},  // A ogonek
      {1258, 'C', 'C'},   // held back by the C library in case a tone mark follows
      {1258, 0xE1, 0xE1}, // a acute
      {1258, 0xC3, '?'},  // A breve
      {1258, 0xEC, '?'},  // the combining acute accent on its own
      {1252, 0x81, 0x81}, // the identity keeps even unassigned bytes
      {4711, 0x82, 0x82}, // unknown: taken as 1252
      {0, 0x9F, 0x9F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " byte " + std::to_string(c.byte));
    EXPECT_EQ(CodepageTable::For(c.codePage).Map(static_cast<std::uint8_t>(c.byte)), c.expected);
  }
  EXPECT_TRUE(CodepageTable::For(1252).Identity());
  EXPECT_TRUE(CodepageTable::For(4711).Identity());
  EXPECT_FALSE(CodepageTable::For(850).Identity());
  std::string out = "old";
  const std::uint8_t text[] = {'C', 'a', 'f', 0x82, 0};
  CodepageTable::For(850).Convert(text, 5, out);
  EXPECT_EQ(out, std::string("Caf\xE9\0", 5));  // same length, NUL kept
}

// A double-byte character keeps its two places as "??"; a lead byte without
// its trail byte is one '?' and the next byte stands on its own.
TEST(Codepage, DoubleByteCharactersBecomeTwoQuestionMarks) {
  struct Case {
    int codePage;
    std::string bytes;
    std::string text;
  } cases[] = {
      {936,
       "A\x81\x41"
       "B",
       "A??B"},  // the trail byte 0x41 is no letter "A"
      {936, "\x81 x", "? x"},
      {936, "ab\x81", "ab?"},  // the value ends after the lead byte
      {936, "\x81\x81\x81\x1F", "???\x1F"},
      // Cyrillic text in a table labelled 936: pairs vanish, the blank stays.
      {936, "\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0", "?????? ???"},
      {932, "\xE0\x40\x81\x7F", "???\x7F"},  // 0x7F is no trail byte of 932
      {932,
       "\xB1"
       "A",
       "?A"},                                // a single-byte katakana
      {949, "\x81\x41\x81\x5B", "???["},     // 0x5B is no trail byte of 949
      {950, "\xA4\x40\x81\x7F", "???\x7F"},  // nor 0x7F of 950
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.text);
    std::string out;
    CodepageTable::For(c.codePage).Convert(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), out);
    EXPECT_EQ(out, c.text);
  }
}

}  // namespace
