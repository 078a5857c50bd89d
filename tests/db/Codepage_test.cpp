#include "db/text/Codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/Iconv.h"

namespace {

using namespace std::string_view_literals;

struct Converted {
  std::string text;
  std::size_t lost;
};

Converted Whole(int codePage, Charset charset, std::string_view bytes) {
  Converted c{"old", 0};
  c.lost = CodepageTable::For(codePage, charset)
               .Convert(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), c.text);
  return c;
}

// The bytes in pieces that end at `cuts` (positions into `bytes`, ascending).
Converted InPieces(int codePage, Charset charset, std::string_view bytes, const std::vector<std::size_t>& cuts) {
  const CodepageTable& table = CodepageTable::For(codePage, charset);
  Converted c{"kept:", 0};
  CodepageTable::PieceState state;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    c.lost += table.AppendPiece(reinterpret_cast<const std::uint8_t*>(bytes.data()) + from, cut - from, state, c.text);
    from = cut;
  }
  c.lost += table.AppendPiece(reinterpret_cast<const std::uint8_t*>(bytes.data()) + from, bytes.size() - from, state,
                              c.text);
  c.lost += table.FinishPieces(state, c.text);
  return c;
}


// Bytes of a table in a code page, and what they become in each charset:
// `lost` counts the characters without a Windows-1252 form.
struct Case {
  int codePage;
  std::string_view bytes;
  std::string_view utf8;
  std::string_view windows1252;
  std::size_t lost;
};

// Every code page the engine names, into both charsets: U+FFFD for a byte
// with no character (not counted), '?' for a character without a
// Windows-1252 form (counted), nothing dropped, blanks and NUL kept.
TEST(Codepage, ConvertsEveryCodePageIntoBothCharsets) {
  const Case cases[] = {
      {437, "Caf\x82 \xE1 \xB0"sv, "Caf\xC3\xA9 \xC3\x9F \xE2\x96\x91"sv, "Caf\xE9 \xDF ?"sv, 1},  // light shade
      {737, "\x80\x97\x98"sv, "\xCE\x91\xCE\xA9\xCE\xB1"sv, "???"sv, 3},                             // Alpha Omega alpha
      {775, "\x80\x81"sv, "\xC4\x86\xC3\xBC"sv, "?\xFC"sv, 1},
      {850, "\x82\xD5\x9E\0?"sv, "\xC3\xA9\xC4\xB1\xC3\x97\0?"sv, "\xE9?\xD7\0?"sv, 1},  // a real '?' is not counted
      {850, "Caf\x82 or th\x82? \xB0"sv, "Caf\xC3\xA9 or th\xC3\xA9? \xE2\x96\x91"sv, "Caf\xE9 or th\xE9? ?"sv, 1},
      {852, "\xAC\x86\xD1\x9F"sv, "\xC4\x8C\xC4\x87\xC4\x90\xC4\x8D"sv, "????"sv, 4},     // C caron, c acute, D stroke
      {855, "\x80\x81\xA0\xA1"sv, "\xD1\x92\xD0\x82\xD0\xB0\xD0\x90"sv, "????"sv, 4},
      {857, "\x98\x9E\xA7\x8D\xD5"sv, "\xC4\xB0\xC5\x9E\xC4\x9F\xC4\xB1\xEF\xBF\xBD"sv, "?????"sv, 4},  // D5 unassigned
      {860, "\x84\x8E\x94"sv, "\xC3\xA3\xC3\x83\xC3\xB5"sv, "\xE3\xC3\xF5"sv, 0},
      {861, "\x8B\x8C\x95"sv, "\xC3\x90\xC3\xB0\xC3\xBE"sv, "\xD0\xF0\xFE"sv, 0},
      {862, "\x80\x9A"sv, "\xD7\x90\xD7\xAA"sv, "??"sv, 2},  // alef, tav
      {863, "\x84\x86"sv, "\xC3\x82\xC2\xB6"sv, "\xC2\xB6"sv, 0},
      {864, "\x80\x25\xA6"sv, "\xC2\xB0\xD9\xAA\xEF\xBF\xBD"sv, "\xB0??"sv, 1},  // 0x25 is the Arabic percent sign
      {865, "\x9B\x9D\xAF"sv, "\xC3\xB8\xC3\x98\xC2\xA4"sv, "\xF8\xD8\xA4"sv, 0},
      {866, "\x8F\xE0\xA8\xA2\xA5\xE2 \xF0"sv, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\x81"sv,
       "?????? ?"sv, 7},
      {869, "\x86\x80"sv, "\xCE\x86\xEF\xBF\xBD"sv, "??"sv, 1},
      {874, "\xA1\xDB\x80"sv, "\xE0\xB8\x81\xEF\xBF\xBD\xE2\x82\xAC"sv, "??\x80"sv, 1},
      {1250, "\x8A\xA5\xE8\x81"sv, "\xC5\xA0\xC4\x84\xC4\x8D\xEF\xBF\xBD"sv, "\x8A???"sv, 2},
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\x98"sv,
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\x81\xEF\xBF\xBD"sv, "?????? ??"sv, 7},
      {1252, "Caf\xE9 \x80\x81"sv, "Caf\xC3\xA9 \xE2\x82\xAC\xEF\xBF\xBD"sv, "Caf\xE9 \x80\x81"sv, 0},
      {1253, "\xC1\xA2\xAA"sv, "\xCE\x91\xCE\x86\xEF\xBF\xBD"sv, "???"sv, 2},
      {1254, "\xD0\xDD\xFE\xF0"sv, "\xC4\x9E\xC4\xB0\xC5\x9F\xC4\x9F"sv, "????"sv, 4},
      // The C library holds Hebrew letters and Vietnamese letters back for a combining mark.
      {1255, "\xE0\xE1 \xA4"sv, "\xD7\x90\xD7\x91 \xE2\x82\xAA"sv, "?? ?"sv, 3},
      {1256, "\xC7\x81"sv, "\xD8\xA7\xD9\xBE"sv, "??"sv, 2},
      {1257, "\xC0\xE8\xD0"sv, "\xC4\x84\xC4\x8D\xC5\xA0"sv, "??\x8A"sv, 2},
      {1258, "Code \xC3\xE1 a\xEC"sv, "Code \xC4\x82\xC3\xA1 a\xCC\x81"sv, "Code ?\xE1 a?"sv, 2},  // a lone U+0301
      {932, "\x82\xA0\xB1\\"sv, "\xE3\x81\x82\xEF\xBD\xB1\\"sv, "???\\"sv, 2},  // a pair, a half-width katakana
      {936, "\xC4\xE3\xBA\xC3\x80"sv, "\xE4\xBD\xA0\xE5\xA5\xBD\xE2\x82\xAC"sv, "????\x80"sv, 2},
      {949, "\xC7\xD1\xB0\xA1"sv, "\xED\x95\x9C\xEA\xB0\x80"sv, "????"sv, 2},
      {950, "\xA4\xA4\xA4\x40"sv, "\xE4\xB8\xAD\xE4\xB8\x80"sv, "????"sv, 2},
      {4711, "\xE9\x81"sv, "\xC3\xA9\xEF\xBF\xBD"sv, "\xE9\x81"sv, 0},  // unknown: taken as 1252
      {0, "\xE9\x81"sv, "\xC3\xA9\xEF\xBF\xBD"sv, "\xE9\x81"sv, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    const Converted utf8 = Whole(c.codePage, Charset::kUtf8, c.bytes);
    EXPECT_EQ(utf8.text, c.utf8);
    EXPECT_EQ(utf8.lost, 0u);
    const Converted ansi = Whole(c.codePage, Charset::kWindows1252, c.bytes);
    EXPECT_EQ(ansi.text, c.windows1252);
    EXPECT_EQ(ansi.lost, c.lost);
    const bool unknown = c.codePage == 4711 || c.codePage == 0;
    EXPECT_EQ(CodepageTable::For(c.codePage, Charset::kUtf8).TakenAs1252(), unknown);
    EXPECT_EQ(CodepageTable::For(c.codePage).TakenAs1252(), unknown);
    EXPECT_EQ(CanDecodeCodePage(c.codePage), !unknown);
  }
  // Known to the C library, but neither single-byte nor one of the four double-byte pages.
  for (int notWhole : {1361, 930, -1, 65535}) {
    SCOPED_TRACE(notWhole);
    EXPECT_FALSE(CanDecodeCodePage(notWhole));
  }
  // Longer than the 512 bytes converted at a time.
  std::string bytes, utf8, windows1252;
  for (int i = 0; i < 100; ++i) {
    bytes += "\x8F\xE0\xA8\xA2\xA5\xE2 ";
    utf8 += "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ";
    windows1252 += "?????? ";
  }
  EXPECT_EQ(Whole(866, Charset::kUtf8, bytes).text, utf8);
  const Converted lossy = Whole(866, Charset::kWindows1252, bytes);
  EXPECT_EQ(lossy.text, windows1252);
  EXPECT_EQ(lossy.lost, 600u);
  // Long texts are counted sixteen bytes at a time: a '?' of the text and a
  // byte with no character become '?' too, and only the third byte of each
  // triple counts (in 874, with its 31 bytes without a character, one at a time).
  struct Long {
    int codePage;
    std::string_view triple;
  } longs[] = {{1251, "?\x98\xC0"sv}, {857, "?\xD5\x98"sv}, {874, "?\xDB\xA1"sv}, {866, "??\x8F"sv}};
  for (const Long& l : longs) {
    SCOPED_TRACE(l.codePage);
    std::string text;
    for (int i = 0; i < 21; ++i) text += l.triple;  // 63 bytes: the last fifteen after the sixteens
    const Converted counted = Whole(l.codePage, Charset::kWindows1252, text);
    EXPECT_EQ(counted.text, std::string(63, '?'));
    EXPECT_EQ(counted.lost, 21u);
  }
  EXPECT_EQ(Whole(850, Charset::kWindows1252, "").text, "");
  EXPECT_EQ(Whole(866, Charset::kUtf8, "").text, "");
}

// The ASCII bytes before the first other one are copied as they are, found
// in steps of 64, 16, 8 and 4 bytes: one Cyrillic letter of 1251 anywhere in
// texts of every length up to 140, and ASCII texts of every length.
TEST(Codepage, AsciiRunsOfEveryLengthIntoUtf8) {
  for (std::size_t n = 0; n <= 140; ++n) {
    SCOPED_TRACE(n);
    const std::string ascii(n, 'a');
    EXPECT_EQ(Whole(1251, Charset::kUtf8, ascii).text, ascii);
    for (std::size_t at = 0; at < n; ++at) {
      std::string bytes = ascii;
      bytes[at] = '\xC6';  // Zhe
      const std::string expected = std::string(at, 'a') + "\xD0\x96" + std::string(n - at - 1, 'a');
      ASSERT_EQ(Whole(1251, Charset::kUtf8, bytes).text, expected) << "at " << at;
      ASSERT_EQ(InPieces(1251, Charset::kUtf8, bytes, {n / 2}).text, "kept:" + expected) << "at " << at;
    }
  }
}

// A lead byte and a trail byte are one pair; a lead byte without one is a
// character of its own and the byte after it is read alone. Cut anywhere,
// the pieces give the same text.
TEST(Codepage, DoubleBytePairsWholeAndInPieces) {
  const std::string kLong936 = std::string(511, 'a') + "\xC4\xE3";
  const std::string kLong936Utf8 = std::string(511, 'a') + "\xE4\xBD\xA0";
  const std::string kLong936Windows1252 = std::string(511, 'a') + "??";
  const Case cases[] = {
      {936, "A\x81\x41"
            "B"sv,
       "A\xE4\xB8\x84"
       "B"sv,
       "A??B"sv, 1},                                          // the trail byte 0x41 is no letter "A"
      {936, "\x81 x"sv, "\xEF\xBF\xBD x"sv, "? x"sv, 0},     // a lead byte before a blank
      {936, "ab\x81"sv, "ab\xEF\xBF\xBD"sv, "ab?"sv, 0},     // the value ends after the lead byte
      {936, "\xA2\x40!"sv, "\xEF\xBF\xBD\xEF\xBF\xBD!"sv, "??" "!"sv, 0},  // a pair with no character
      {932, "\xE0\x40\x81\x7F"sv, "\xE6\xBC\xBE\xEF\xBF\xBD\x7F"sv, "???\x7F"sv, 1},  // 0x7F is no trail byte of 932
      {949, "\x81\x41\x81\x5B"sv, "\xEA\xB0\x82\xEF\xBF\xBD["sv, "???["sv, 1},        // nor 0x5B of 949
      {950, "\xA4\x40\x81\x7F"sv, "\xE4\xB8\x80\xEF\xBF\xBD\x7F"sv, "???\x7F"sv, 1},  // nor 0x7F of 950
      // Longer than the eight bytes that an ASCII run is copied by.
      {950, "Ten letters \xA4\xA4 and \x81"sv, "Ten letters \xE4\xB8\xAD and \xEF\xBF\xBD"sv,
       "Ten letters ?? and ?"sv, 1},
      // A pair across the 512 bytes that are converted at a time.
      {936, kLong936, kLong936Utf8, kLong936Windows1252, 1},
  };
  for (const Case& c : cases) {
    for (const Charset charset : {Charset::kUtf8, Charset::kWindows1252}) {
      const std::string_view expected = charset == Charset::kUtf8 ? c.utf8 : c.windows1252;
      const std::size_t lost = charset == Charset::kUtf8 ? 0 : c.lost;
      SCOPED_TRACE(std::to_string(c.codePage) + (charset == Charset::kUtf8 ? " UTF-8 " : " 1252 ") +
                   std::string(expected));
      const Converted whole = Whole(c.codePage, charset, c.bytes);
      EXPECT_EQ(whole.text, expected);
      EXPECT_EQ(whole.lost, lost);
      for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Converted two = InPieces(c.codePage, charset, c.bytes, {cut, cut});  // an empty piece between
        EXPECT_EQ(two.text, "kept:" + std::string(expected));
        EXPECT_EQ(two.lost, lost);
      }
      std::vector<std::size_t> everyByte;
      for (std::size_t i = 1; i < c.bytes.size(); ++i) everyByte.push_back(i);
      EXPECT_EQ(InPieces(c.codePage, charset, c.bytes, everyByte).text, "kept:" + std::string(expected));
    }
  }
}

// Where a code page round-trips, the UTF-8 text decodes back through the C
// library to the table's bytes: every byte of each single-byte page (but
// those with no character, as many as the code page leaves unassigned) and
// every pair of 936 and 949 (932 and 950 give some characters two codes).
TEST(Codepage, Utf8DecodesBackToTheTablesBytes) {
  struct Page {
    int codePage;
    int unassigned;
  } pages[] = {
      {437, 0},  {737, 0},  {775, 0},   {850, 0},   {852, 0},   {855, 0},   {857, 3},   {860, 0},   {861, 0},
      {862, 0},  {863, 0},  {864, 6},   {865, 0},   {866, 0},   {869, 9},   {874, 31},  {1250, 5},  {1251, 1},
      {1252, 5}, {1253, 17}, {1254, 7}, {1255, 23}, {1256, 0},  {1257, 12}, {1258, 9},
  };
  for (const Page& c : pages) {
    SCOPED_TRACE(c.codePage);
    const CodepageTable& table = CodepageTable::For(c.codePage, Charset::kUtf8);
    std::string bytes;
    int unassigned = 0;
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      std::string one;
      table.Convert(&byte, 1, one);
      if (one == "\xEF\xBF\xBD") {
        ++unassigned;
      } else {
        bytes.push_back(static_cast<char>(b));
      }
    }
    EXPECT_EQ(unassigned, c.unassigned);
    std::string utf8;
    table.Convert(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), utf8);
    EXPECT_EQ(IconvText("CP" + std::to_string(c.codePage), "UTF-8", utf8), bytes);
  }
  for (int codePage : {936, 949}) {
    SCOPED_TRACE(codePage);
    const CodepageTable& table = CodepageTable::For(codePage, Charset::kUtf8);
    std::string pairs;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        const std::uint8_t pair[2] = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
        std::string one;
        table.Convert(pair, 2, one);
        if (one.find("\xEF\xBF\xBD") == std::string::npos) pairs.append(pair, pair + 2);
      }
    }
    EXPECT_GT(pairs.size(), 2u * 17000);  // GBK and Unified Hangul have more characters than that
    std::string utf8;
    table.Convert(reinterpret_cast<const std::uint8_t*>(pairs.data()), pairs.size(), utf8);
    EXPECT_EQ(IconvText("CP" + std::to_string(codePage), "UTF-8", utf8), pairs);
  }
}

}  // namespace
