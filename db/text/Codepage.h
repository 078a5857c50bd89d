// Conversion of table text into the charset of the documents.
//
// A table's text (Alpha values, memo texts, field names) is in the table's
// code page; a document is in Windows-1252 (one byte per character, the
// default) or in UTF-8. There is one CodepageTable per code page and charset,
// built on first use with iconv, each byte (and each pair of a double-byte
// code page) converted on its own and the converter flushed after it; text is
// then converted by lookup.
//
// Windows-1252: every byte of the text gives one byte, the byte of its
// character, or '?' when the character has none there or the byte has no
// character. Code page 1252 itself, and a code page the engine does not know,
// is the identity: even the five bytes that 1252 leaves unassigned stay.
//   For(850):   "Caf\x82"   -> "Caf\xE9"
//   For(850):   "\xB0"      -> "?"        (light shade; counted, see Convert)
//   For(866):   "\x8F\xE0"  -> "??"       (Cyrillic "Пр"; two counted)
//   For(1258):  "Code\xC3"  -> "Code?"    (A with breve; one counted)
// UTF-8: every byte gives its character in UTF-8, or U+FFFD when it has none.
//   For(866, kUtf8):   "\x8F\xE0"   -> "\xD0\x9F\xD1\x80"     "Пр"
//   For(1252, kUtf8):  "\x80\x81"   -> "\xE2\x82\xAC\xEF\xBF\xBD"   the euro sign, U+FFFD
//   For(874, kUtf8):   "\xDB"       -> U+FFFD                 unassigned in 874
//
// Double-byte code pages (932, 936, 949, 950): a lead byte followed by a
// trail byte of its code page is one pair, even when the trail byte lies in
// 0x40-0x7E, where it would look like a letter. A pair is one character in
// UTF-8, or U+FFFD U+FFFD when it has none; in Windows-1252 it is "??". A lead
// byte before anything else, or at the end of the text, gives one U+FFFD or
// '?', and the byte after it is converted on its own.
//                                 Windows-1252       UTF-8
//   936: 41 C4 E3 42              "A??B"             "A" U+4F60 "B"   (one counted)
//   936: 81 20                    "? "               U+FFFD " "
//   936: 61 81 (at the end)       "a?"               "a" U+FFFD
//   936: A2 40 (no character)     "??"               U+FFFD U+FFFD
//
// Code pages 1255 and 1258: the C library's converter holds a letter back in
// case a combining mark follows; since every byte is flushed on its own, a
// combining mark byte is a character of its own, never joined to the letter
// before it: in UTF-8 the combining character itself (U+0301 after "a"
// still shows as an accented a), in Windows-1252 '?' (counted).
//   For(1258):         "a\xEC"  -> "a?"
//   For(1258, kUtf8):  "a\xEC"  -> "a\xCC\x81"   "a" U+0301
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The charset of the documents.
enum class Charset { kWindows1252, kUtf8 };

// How a table's text is read: in the code page `codePage` (none: the one its
// header names, as CodepageTable::For takes it) and converted into `charset`.
struct TTextOptions {
  Charset charset = Charset::kWindows1252;
  std::optional<int> codePage = std::nullopt;
};

// Whether the engine decodes `codePage` whole: a single-byte code page that
// iconv knows, or one of the double-byte code pages 932, 936, 949 and 950.
// False for a number iconv does not know (such a table is read as 1252) and
// for the other multi-byte and stateful code pages iconv knows (1361, the
// EBCDIC double-byte pages), whose text the engine reads only byte by byte.
bool CanDecodeCodePage(int codePage);

class CodepageTable {
 public:
  // The converter of `codePage` (a DOS or Windows code page number) into
  // `charset`. Safe to call from several threads; the converter is built
  // once and lives until the program ends.
  static const CodepageTable& For(int codePage, Charset charset = Charset::kWindows1252);

  // The code page asked for, and whether the engine did not know it, so that
  // its text is read as 1252.
  int CodePage() const { return codePage_; }
  bool TakenAs1252() const { return takenAs1252_; }

  // Replaces `out` with the `n` bytes at `text`, converted. Returns how many
  // characters had no Windows-1252 form and were written as '?' (a pair that
  // is "??" counts once); a byte or pair that is no character of the code
  // page is not counted, nor is anything in UTF-8, which keeps every character.
  std::size_t Convert(const std::uint8_t* text, std::size_t n, std::string& out) const;

  // A text converted in pieces as it is read: AppendPiece for every piece,
  // then FinishPieces, give the text that Convert gives for the whole, with
  // the same count (the sum of the counts returned). A lead byte at the end
  // of a piece is held in the state until the next piece shows whether a
  // trail byte follows it. A state serves one text at a time.
  struct PieceState {
    int heldLead = -1;
  };
  std::size_t AppendPiece(const std::uint8_t* text, std::size_t n, PieceState& state, std::string& out) const;
  std::size_t FinishPieces(PieceState& state, std::string& out) const;

  Charset TargetCharset() const { return charset_; }

  CodepageTable(int codePage, Charset charset);
  CodepageTable(const CodepageTable&) = delete;
  CodepageTable& operator=(const CodepageTable&) = delete;

 private:
  friend bool CanDecodeCodePage(int codePage);

  // A character in UTF-8: `length` bytes of `bytes`, written four at a time.
  struct Utf8Form {
    char bytes[3];
    std::uint8_t length;
  };

  // `asciiPrefix`: how many of the bytes are known to be ASCII before the
  // first that is not (UTF-8 only), or kUnknown.
  static constexpr std::size_t kUnknown = ~std::size_t{0};
  std::size_t Append(const std::uint8_t* text, std::size_t n, int& heldLead, bool last, std::string& out,
                     std::size_t asciiPrefix = kUnknown) const;
  char* SingleByteToUtf8(const std::uint8_t* text, std::size_t n, char* dest) const;
  template <bool kUtf8>
  char* DoubleByte(const std::uint8_t* text, std::size_t n, int& heldLead, bool last, char* dest,
                   std::size_t& lost) const;
  template <bool kUtf8>
  char* Pair(std::uint8_t lead, std::uint8_t trail, char* dest, std::size_t& lost) const;
  template <bool kUtf8>
  char* Lone(std::uint8_t byte, char* dest, std::size_t& lost) const;
  bool MapBytes(const std::uint8_t* text, std::size_t n, char* dest) const;
  // How many of the `n` bytes at `text` are ASCII before the first that is not.
  static std::size_t AsciiPrefix(const std::uint8_t* text, std::size_t n);
  // The characters of the `n` bytes at `text` that had no form, given their
  // Windows-1252 bytes at `converted`.
  std::size_t CountLost(const std::uint8_t* text, std::size_t n, const char* converted) const;

  int codePage_;
  Charset charset_;
  bool takenAs1252_ = false;
  bool decodesWhole_ = false;
  bool identity_ = false;       // Windows-1252 of 1252 or of an unknown code page: the bytes as they are
  bool asciiIdentity_ = false;  // bytes 0x00-0x7F are themselves (and never lead bytes)
  bool anyLost_ = false;        // some byte has a character without a Windows-1252 form
  // A '?' in the result is a lost character unless the text had '?' there or
  // one of these few bytes, which have no character and become '?' too
  // (0x98 of 1251). False when there are more of them.
  bool lostWhereQuestion_ = false;
  std::uint8_t noCharacterQuestions_[4] = {};
  int noCharacterQuestionCount_ = 0;
  bool doubleByte_ = false;
  bool windows1252Bytes_ = false;  // a byte gives a byte: Windows-1252 of a single-byte code page
  std::uint8_t map_[256];       // Windows-1252
  std::uint8_t lost_[256] = {}; // 1: the byte's character has no Windows-1252 form
  std::uint8_t kind_[256] = {}; // double-byte code pages: bit 0 a lead byte, bit 1 a trail byte
  Utf8Form utf8_[256];
  // UTF-8 of a double-byte code page: the pair (lead, trail) at (lead - 0x80) * 256 + trail; length 0: no
  // character.
  std::vector<Utf8Form> pairs_;
  // Windows-1252 of a double-byte code page: a bit for each pair that is a character.
  std::vector<std::uint64_t> pairCharacters_;
};

// A file name as it is on disk (a table's, for the title of its document), as
// text of the charset of `table`, the conversion of the table's text. Each
// well-formed UTF-8 sequence is its character: in Windows-1252 its byte, or
// '?' when it has none (counted, as Convert counts). Each run of other bytes
// is the table's own code page, as an old system named the file: converted by
// `table` into UTF-8, or kept as it is in Windows-1252. Replaces `out`;
// returns the count.
//   1251 table, Windows-1252:  "\xD0\x91anks.DB" -> "?anks.DB" (1)   "Caf\xE9" -> "Caf\xE9"
//   1251 table, UTF-8:         "\xD0\x91anks.DB" -> "\xD0\x91anks.DB"  "\xC1anks" -> "\xD0\x91anks"
std::size_t ConvertFileName(std::string_view name, const CodepageTable& table, std::string& out);

// Inline: the conversion of every string cell of a Windows-1252 document.
inline std::size_t CodepageTable::Convert(const std::uint8_t* text, std::size_t n, std::string& out) const {
  if (windows1252Bytes_) {
    if (identity_) {
      out.assign(reinterpret_cast<const char*>(text), n);
      return 0;
    }
    out.resize(n);
    // Only a '?' in the result can stand for a character without a form.
    return MapBytes(text, n, out.data()) && anyLost_ ? CountLost(text, n, out.data()) : 0;
  }
  // UTF-8: the ASCII bytes before the first other one are themselves, and
  // most texts are ASCII to their end.
  std::size_t ascii = kUnknown;
  if (asciiIdentity_) {
    ascii = AsciiPrefix(text, n);
    if (ascii == n) {
      out.assign(reinterpret_cast<const char*>(text), n);
      return 0;
    }
  }
  out.clear();
  int heldLead = -1;
  return Append(text, n, heldLead, true, out, ascii);
}

inline std::size_t CodepageTable::AsciiPrefix(const std::uint8_t* text, std::size_t n) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time, after whole runs of 64 that are ASCII: the high
  // bits of a chunk, and the first one set; the last sixteen bytes once more
  // for those after the whole chunks.
  const auto chunk = [text](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)); };
  const auto high = [&](std::size_t at) { return static_cast<unsigned>(_mm_movemask_epi8(chunk(at))); };
  if (n >= 16) {
    for (; i + 64 <= n; i += 64) {
      const __m128i any =
          _mm_or_si128(_mm_or_si128(chunk(i), chunk(i + 16)), _mm_or_si128(chunk(i + 32), chunk(i + 48)));
      if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; i + 16 <= n; i += 16) {
      if (const unsigned bits = high(i)) return i + static_cast<std::size_t>(std::countr_zero(bits));
    }
    if (i == n) return n;
    const unsigned rest = high(n - 16) >> (i - (n - 16));
    return rest == 0 ? n : i + static_cast<std::size_t>(std::countr_zero(rest));
  }
  // A short text: its first and last eight (or four) bytes, which overlap,
  // tell an ASCII one at once; any other is looked at byte by byte.
  if (n >= 8) {
    std::uint64_t first, last;
    std::memcpy(&first, text, 8);
    std::memcpy(&last, text + n - 8, 8);
    if (((first | last) & kHigh) == 0) return n;
  } else if (n >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, text, 4);
    std::memcpy(&last, text + n - 4, 4);
    if (((first | last) & static_cast<std::uint32_t>(kHigh)) == 0) return n;
  }
#else
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text + i, 8);
    if ((w & kHigh) != 0) break;
  }
#endif
  while (i < n && text[i] < 0x80) ++i;
  return i;
}

// Writes the Windows-1252 byte of each of the `n` bytes at `text` to `dest`;
// whether a '?' is among them. Eight at a time, stored as one word and
// searched for '?' there.
inline bool CodepageTable::MapBytes(const std::uint8_t* text, std::size_t n, char* dest) const {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  std::uint64_t question = 0;  // the high bit of a byte that was '?', among others
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      const std::uint8_t* p = text + i;
      const std::uint64_t w =
          std::uint64_t{map_[p[0]]} | std::uint64_t{map_[p[1]]} << 8 | std::uint64_t{map_[p[2]]} << 16 |
          std::uint64_t{map_[p[3]]} << 24 | std::uint64_t{map_[p[4]]} << 32 | std::uint64_t{map_[p[5]]} << 40 |
          std::uint64_t{map_[p[6]]} << 48 | std::uint64_t{map_[p[7]]} << 56;
      std::memcpy(dest + i, &w, 8);
      const std::uint64_t zeroWhereQuestion = w ^ (kOnes * '?');
      question |= (zeroWhereQuestion - kOnes) & ~zeroWhereQuestion & (kOnes << 7);
    }
  }
  for (; i < n; ++i) {
    dest[i] = static_cast<char>(map_[text[i]]);
    question |= dest[i] == '?';
  }
  return question != 0;
}
