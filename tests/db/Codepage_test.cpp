#include "db/Codepage.h"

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

}  // namespace
