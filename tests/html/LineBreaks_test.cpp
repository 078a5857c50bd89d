// The line rule of document texts, with breaks at every place the search for
// them treats apart: the first byte, inside and at the edges of 16-byte blocks,
// the last byte, and long texts without any; whole and in pieces cut anywhere.
#include "html/LineBreaks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string X(std::size_t n) { return std::string(n, 'x'); }

TEST(LineBreaks, AppendWithCrLfMakesEveryBreakCrLf) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"\n", "\r\n"},
      {"\r", "\r\n"},
      {"\r\n", "\r\n"},
      {"\n\r", "\r\n\r\n"},
      {"a\tb\x0b\x0c" "c", "a\tb\x0b\x0c" "c"},  // bytes near CR and LF are no breaks
      {X(15) + "\n", X(15) + "\r\n"},
      {X(16) + "\n", X(16) + "\r\n"},
      {X(17) + "\r" + X(3), X(17) + "\r\n" + X(3)},
      {X(31) + "\r\n" + X(40), X(31) + "\r\n" + X(40)},
      {X(15) + "\r\n" + X(16), X(15) + "\r\n" + X(16)},  // CR LF across two blocks
      {X(32) + "\n\n" + X(1) + "\r", X(32) + "\r\n\r\n" + X(1) + "\r\n"},
      {X(100), X(100)},
      {X(5000) + "\n", X(5000) + "\r\n"},
      {std::string("a\0b", 3) + X(20), std::string("a\0b", 3) + X(20)},
      {"\n\n\n\n", "\r\n\r\n\r\n\r\n"},
      {"\r\r\n\n" + X(20) + "\r", "\r\n\r\n\r\n" + X(20) + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::string out = "<";
    AppendWithCrLf(out, c.text);
    EXPECT_EQ(out, "<" + c.expected);
    std::string room(2 * c.text.size() + 1, '#');
    const std::size_t written = static_cast<std::size_t>(CopyWithCrLf(room.data(), c.text) - room.data());
    EXPECT_EQ(room.substr(0, written), c.expected);
    EXPECT_EQ(room.back(), '#');  // nothing past twice the text
    EXPECT_EQ(CrLfTextSize(c.text), c.expected.size());
    EXPECT_EQ(HasLineBreak(c.text), c.expected != c.text || c.text.find('\r') != std::string::npos);
    // The same text in two pieces, cut at every place, and in pieces of one byte.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      TCrLfPieces pieces;
      std::string piecewise(TCrLfPieces::Room(c.text.size()) + 2, '#');
      char* p = pieces.Copy(piecewise.data(), std::string_view(c.text).substr(0, cut));
      p = pieces.Copy(p, std::string_view(c.text).substr(cut));
      p = pieces.End(p);
      ASSERT_EQ(piecewise.substr(0, static_cast<std::size_t>(p - piecewise.data())), c.expected) << "cut at " << cut;
    }
    TCrLfPieces pieces;
    std::string bytewise;
    for (const char c1 : c.text) {
      char one[TCrLfPieces::Room(1)];
      bytewise.append(one, pieces.Copy(one, std::string_view(&c1, 1)));
    }
    char end[TCrLfPieces::Room(0)];
    bytewise.append(end, pieces.End(end));
    EXPECT_EQ(bytewise, c.expected);
  }
}

TEST(LineBreaks, HasLineBreakFindsABreakAnywhere) {
  for (std::size_t size : {1, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 64}) {
    EXPECT_FALSE(HasLineBreak(X(size))) << size;
    for (std::size_t at = 0; at < size; ++at) {
      for (char brk : {'\r', '\n'}) {
        std::string text = X(size);
        text[at] = brk;
        EXPECT_TRUE(HasLineBreak(text)) << size << " " << at;
      }
    }
  }
}

// The copies of texts without breaks, at every size around the 16-byte steps
// and with a break at every place: a text without one is copied whole and
// nothing past its room is written; a text with one gives nullptr.
TEST(LineBreaks, CopiesWithoutBreakCopyOnlyTextsWithoutOne) {
  for (std::size_t size = 0; size <= 50; ++size) {
    SCOPED_TRACE(size);
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char>('a' + i % 26));
    std::string room(size + 16 + 1, '#');
    char* end = CopyLongWithoutBreak(room.data(), text);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(room.data(), end), text);
    EXPECT_EQ(room.substr(size), std::string(17, '#'));  // the room of the text only
    if (size < 16) {
      room.assign(size + 16 + 1, '#');
      end = CopyShortWithoutBreak(room.data(), text);
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(std::string(room.data(), end), text);
      EXPECT_EQ(room.back(), '#');  // sixteen bytes of room at most
    } else {
      EXPECT_EQ(CopyShortWithoutBreak(room.data(), text), nullptr);
    }
    for (std::size_t at = 0; at < size; ++at) {
      for (char brk : {'\r', '\n'}) {
        std::string broken = text;
        broken[at] = brk;
        EXPECT_EQ(CopyLongWithoutBreak(room.data(), broken), nullptr) << at;
        EXPECT_EQ(CopyShortWithoutBreak(room.data(), broken), nullptr) << at;
      }
    }
  }
}

// A text is saved as it is only when every break in it is CR LF and it ends
// with one; the breaks sit across and inside 16-byte blocks.
TEST(LineBreaks, IsCrLfTextAcrossBlocks) {
  struct Case {
    std::string text;
    bool crLf;
  };
  const Case cases[] = {
      {"", true},
      {"\r\n", true},
      {"a\r\n", true},
      {"a", false},
      {"a\n", false},
      {"a\r", false},
      {"\n\r\n", false},
      {X(15) + "\r\n", true},                       // CR ends a block, LF starts the next
      {X(15) + "\r" + X(1) + "\r\n", false},       // CR at a block's end, no LF after it
      {X(16) + "\n" + X(3) + "\r\n", false},       // LF at a block's start, no CR before it
      {X(14) + "\r\n" + X(30) + "\r\n", true},
      {X(31) + "\r\n" + X(31) + "\r\n", true},
      {X(40) + "\r\r\n", false},
      {X(40) + "\r\n\n", false},
      {X(3) + "\n" + X(40) + "\r\n", false},       // a lone LF early, in a short tail-free block
      {std::string("a\0\r\n", 4), true},
      {X(100) + "\r\n" + X(100) + "\r\n" + X(7) + "\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(IsCrLfText(c.text), c.crLf);
  }
}

}  // namespace
