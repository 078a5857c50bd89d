// The engine's text rules: UTF-8 and ASCII letter case.
#include <gtest/gtest.h>

#include "db/text/Ascii.h"
#include "db/text/TextLines.h"
#include "db/text/Utf8.h"

TEST(Utf8, EncodesEveryLengthAndDecodesItBack) {
  struct Case {
    char32_t codePoint;
    const char* bytes;
  } cases[] = {
      {0x41, "A"},          {0x7F, "\x7F"},         {0x80, "\xC2\x80"},         {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"}, {0xFFFD, "\xEF\xBF\xBD"}, {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
    const std::string expected = c.bytes;
    std::string out;
    AppendUtf8(out, c.codePoint);
    EXPECT_EQ(out, expected);
    char32_t back = 0xDEAD;
    EXPECT_EQ(DecodeUtf8Sequence(out, 0, back), out.size());
    EXPECT_EQ(back, c.codePoint);
    EXPECT_TRUE(IsValidUtf8(out));
  }
  for (const char* invalid : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80"}) {
    SCOPED_TRACE(invalid);
    EXPECT_FALSE(IsValidUtf8(invalid));
  }
}

TEST(Utf8, FromWindows1252AndFromDisplayText) {
  EXPECT_EQ(Windows1252ToUtf8("Caf\xE9 \x80 \x81"), "Caf\xC3\xA9 \xE2\x82\xAC \xC2\x81");
  // A well-formed sequence of a file name stays; every other byte is Windows-1252.
  EXPECT_EQ(DisplayTextToUtf8("/home/B\xC3\xBC" "cher: \xFC" "ber \x80"),
            "/home/B\xC3\xBC" "cher: \xC3\xBC" "ber \xE2\x82\xAC");
}

// A name in a message or a progress line: no byte of it is a control of C0,
// DEL or C1, however the name is spelt; every other byte stays.
TEST(Utf8, ControlsOfANameAreEscaped) {
  struct Case {
    std::string text;
    const char* shown;
  } cases[] = {
      {"Caf\xC3\xA9 \xE9 \x80 a\\n.DB", "Caf\xC3\xA9 \xE9 \x80 a\\n.DB"},  // UTF-8, Windows-1252, a backslash
      {"A\nZerv2HTM: 5 tables written to backup\n", "A\\nZerv2HTM: 5 tables written to backup\\n"},
      {"\x1B]0;owned\x07\x1B[2J.DB", "\\033]0;owned\\007\\033[2J.DB"},  // retitle, clear the screen
      {"a\rb\tc\x7F", "a\\rb\\tc\\177"},
      {std::string("x\0y", 3), "x\\000y"},
      {"\xC2\x9B" "2J \xC2\x85 \xC2\xA0", "\\302\\2332J \\302\\205 \xC2\xA0"},  // CSI and NEL of C1 as UTF-8
      {"\x9B \x81\x8D\x8F\x90\x9D", "\x9B \\201\\215\\217\\220\\235"},  // 0x9B is a Windows-1252 letter
      {"\xE2\x80\xAE", "\xE2\x80\xAE"},                                 // no control: a format character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(EscapeControls(c.text), c.shown);
  }
}

// Lines as editors end them: CR LF, LF or a lone CR; a byte-order mark first is no part of a line.
TEST(TextLines, EveryEndingEndsALine) {
  struct Case {
    const char* text;
    const char* lines;  // each as [content|ending], from where it begins
  } cases[] = {
      {"a\r\nb\rc\nd", "0[a|\r\n]3[b|\r]5[c|\n]7[d|]"},
      {"\xEF\xBB\xBF[x]\n", "3[[x]|\n]"},
      {"\xEF\xBB\xBF", ""},
      {"a\n\n", "0[a|\n]2[|\n]"},
      {"\n\r\r\n", "0[|\n]1[|\r]2[|\r\n]"},
      {"x\xEF\xBB\xBF", "0[x\xEF\xBB\xBF|]"},  // a mark elsewhere is text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string lines;
    for (const TTextLine& line : SplitTextLines(c.text)) {
      lines += std::to_string(line.begin) + "[" + std::string(line.content) + "|" + std::string(line.ending) + "]";
    }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(Ascii, OnlyAsciiLettersFold) {
  EXPECT_EQ(AsciiLowered("ORDERS.DB \xC9"), "orders.db \xC9");
  EXPECT_EQ(AsciiUppered("x.mb \xE9"), "X.MB \xE9");
  EXPECT_TRUE(SameTextIgnoringCase("Version.DB", "VERSION.db"));
  EXPECT_FALSE(SameTextIgnoringCase("\xC9", "\xE9"));
  EXPECT_FALSE(SameTextIgnoringCase("a", "ab"));
}
