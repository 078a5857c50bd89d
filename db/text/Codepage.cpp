#include "db/text/Codepage.h"

#include <errno.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <iconv.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "db/text/Utf8.h"
#include "db/text/Windows1252.h"

namespace {

constexpr int kWindowsLatin1 = 1252;
constexpr std::uint8_t kLead = 1;
constexpr std::uint8_t kTrail = 2;
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
// Room past the converted text that the lookups may write into: a UTF-8 form
// is written four bytes at a time, whatever its length.
constexpr std::size_t kSlack = 3;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;
// The bytes converted at a time, into a buffer on the stack.
constexpr std::size_t kChunk = 512;

struct ByteRange {
  std::uint8_t first;
  std::uint8_t last;
};

// The lead and trail bytes of the double-byte code pages.
struct DoubleByteCodePage {
  int codePage;
  ByteRange lead[2];
  ByteRange trail[3];
};

constexpr DoubleByteCodePage kDoubleByte[] = {
    {932, {{0x81, 0x9F}, {0xE0, 0xFC}}, {{0x40, 0x7E}, {0x80, 0xFC}, {0, 0}}},  // Shift JIS
    {936, {{0x81, 0xFE}, {0, 0}}, {{0x40, 0x7E}, {0x80, 0xFE}, {0, 0}}},        // GBK
    {949, {{0x81, 0xFE}, {0, 0}}, {{0x41, 0x5A}, {0x61, 0x7A}, {0x81, 0xFE}}},  // Unified Hangul
    {950, {{0x81, 0xFE}, {0, 0}}, {{0x40, 0x7E}, {0xA1, 0xFE}, {0, 0}}},        // Big5
};

iconv_t Open(const char* to, int codePage) {
  const std::string source = "CP" + std::to_string(codePage);
  return iconv_open(to, source.c_str());
}

bool IsOpen(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

enum class Outcome {
  kCharacter,   // the bytes are characters; their form is in the buffer
  kNone,        // the bytes are no character of the code page, or the target has no form for it
  kIncomplete,  // the bytes begin a longer sequence, or only shift the converter's state
};

// Converts `n` bytes on their own, from the converter's initial state, and
// flushes it: a converter that holds a character back in case a combining
// mark follows (1255, 1258) gives it out now. The form goes to `out`, its
// length to `produced`.
Outcome ConvertAlone(iconv_t cd, const std::uint8_t* bytes, std::size_t n, char (&out)[16], std::size_t& produced) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2];
  std::memcpy(in, bytes, n);
  char* inPtr = in;
  char* outPtr = out;
  std::size_t inLeft = n, outLeft = sizeof out;
  const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  if (r == static_cast<std::size_t>(-1)) {
    produced = 0;
    return errno == EINVAL ? Outcome::kIncomplete : Outcome::kNone;
  }
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  produced = sizeof out - outLeft;
  if (inLeft != 0) return Outcome::kNone;
  return produced == 0 ? Outcome::kIncomplete : Outcome::kCharacter;
}

}  // namespace

CodepageTable::CodepageTable(int codePage, Charset charset) : codePage_(codePage), charset_(charset) {
  for (int b = 0; b < 256; ++b) {
    map_[b] = static_cast<std::uint8_t>(b);
    utf8_[b] = {{kReplacement[0], kReplacement[1], kReplacement[2]}, 3};
  }
  iconv_t toUtf8 = codePage > 0 && codePage != kWindowsLatin1 ? Open("UTF-8", codePage) : reinterpret_cast<iconv_t>(-1);
  if (!IsOpen(toUtf8)) {
    // 1252, or a code page the engine does not know, read as 1252; our own
    // table, so that it needs nothing of the C library. Windows-1252 keeps
    // every byte; UTF-8 has no character for the five bytes 1252 leaves unassigned.
    takenAs1252_ = codePage != kWindowsLatin1;
    decodesWhole_ = !takenAs1252_;
    identity_ = true;
    asciiIdentity_ = true;
    windows1252Bytes_ = charset_ == Charset::kWindows1252;
    for (int b = 0; b < 256; ++b) {
      const char16_t c = Windows1252ToUnicode(static_cast<unsigned char>(b));
      if (b >= 0x80 && b < 0xA0 && c == b) continue;  // unassigned
      std::string form;
      AppendUtf8(form, c);
      form.resize(3, '\0');
      utf8_[b] = {{form[0], form[1], form[2]}, static_cast<std::uint8_t>(c < 0x80 ? 1 : c < 0x800 ? 2 : 3)};
    }
    return;
  }
  for (const DoubleByteCodePage& page : kDoubleByte) {
    if (page.codePage != codePage) continue;
    doubleByte_ = true;
    for (const ByteRange& r : page.lead) {
      for (int b = r.first; r.first != 0 && b <= r.last; ++b) kind_[b] |= kLead;
    }
    for (const ByteRange& r : page.trail) {
      for (int b = r.first; r.first != 0 && b <= r.last; ++b) kind_[b] |= kTrail;
    }
  }
  windows1252Bytes_ = charset_ == Charset::kWindows1252 && !doubleByte_;

  // UTF-8: each byte on its own, then each pair.
  bool decodes[256] = {};
  bool singleBytes = true;  // every byte but a lead byte is a character on its own, or none
  asciiIdentity_ = true;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    char out[16];
    std::size_t produced = 0;
    const Outcome outcome = ConvertAlone(toUtf8, &byte, 1, out, produced);
    if (outcome == Outcome::kIncomplete && (kind_[b] & kLead) == 0) singleBytes = false;
    if (outcome == Outcome::kCharacter && produced <= 3) {
      decodes[b] = true;
      utf8_[b] = {{out[0], produced > 1 ? out[1] : '\0', produced > 2 ? out[2] : '\0'},
                  static_cast<std::uint8_t>(produced)};
    }
    if (b < 0x80 && (utf8_[b].length != 1 || utf8_[b].bytes[0] != static_cast<char>(b) || kind_[b] != 0)) {
      asciiIdentity_ = false;
    }
  }
  decodesWhole_ = doubleByte_ || singleBytes;
  if (doubleByte_) {
    if (charset_ == Charset::kWindows1252) {
      pairCharacters_.assign(128 * 256 / 64, 0);
    } else {
      pairs_.assign(128 * 256, Utf8Form{{0, 0, 0}, 0});
    }
    for (int lead = 0x80; lead < 256; ++lead) {
      if ((kind_[lead] & kLead) == 0) continue;
      for (int trail = 0; trail < 256; ++trail) {
        if ((kind_[trail] & kTrail) == 0) continue;
        const std::uint8_t pair[2] = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
        char out[16];
        std::size_t produced = 0;
        if (ConvertAlone(toUtf8, pair, 2, out, produced) != Outcome::kCharacter || produced > 3) continue;
        const std::size_t index = static_cast<std::size_t>(lead - 0x80) * 256 + static_cast<std::size_t>(trail);
        if (charset_ == Charset::kWindows1252) {
          pairCharacters_[index / 64] |= std::uint64_t{1} << (index % 64);
        } else {
          pairs_[index] = {{out[0], produced > 1 ? out[1] : '\0', produced > 2 ? out[2] : '\0'},
                           static_cast<std::uint8_t>(produced)};
        }
      }
    }
  }
  iconv_close(toUtf8);

  // Windows-1252: a byte for each byte, '?' where there is none.
  iconv_t to1252 = Open("WINDOWS-1252", codePage);
  if (!IsOpen(to1252)) {
    identity_ = true;
    return;
  }
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    char out[16];
    std::size_t produced = 0;
    const bool mapped = ConvertAlone(to1252, &byte, 1, out, produced) == Outcome::kCharacter && produced == 1;
    map_[b] = mapped ? static_cast<std::uint8_t>(out[0]) : static_cast<std::uint8_t>('?');
    lost_[b] = !mapped && decodes[b];
    anyLost_ = anyLost_ || lost_[b];
    if (b < 0x80 && map_[b] != b) asciiIdentity_ = false;
  }
  iconv_close(to1252);
  constexpr std::uint8_t kQuestion = '?';
  lostWhereQuestion_ = map_[kQuestion] == kQuestion && !lost_[kQuestion];
  for (int b = 0; b < 256; ++b) {
    if (b == kQuestion || map_[b] != kQuestion || lost_[b]) continue;
    if (noCharacterQuestionCount_ == static_cast<int>(sizeof noCharacterQuestions_)) {
      lostWhereQuestion_ = false;
      break;
    }
    noCharacterQuestions_[noCharacterQuestionCount_++] = static_cast<std::uint8_t>(b);
  }
}

std::size_t CodepageTable::AppendPiece(const std::uint8_t* text, std::size_t n, PieceState& state,
                                       std::string& out) const {
  return Append(text, n, state.heldLead, false, out);
}

std::size_t CodepageTable::FinishPieces(PieceState& state, std::string& out) const {
  static constexpr std::uint8_t kNothing = 0;
  return Append(&kNothing, 0, state.heldLead, true, out);
}

std::size_t CodepageTable::Append(const std::uint8_t* text, std::size_t n, int& heldLead, bool last,
                                  std::string& out, std::size_t asciiPrefix) const {
  if (windows1252Bytes_) {
    if (identity_) {
      out.append(reinterpret_cast<const char*>(text), n);
      return 0;
    }
    const std::size_t old = out.size();
    out.resize(old + n);
    return MapBytes(text, n, out.data() + old) && anyLost_ ? CountLost(text, n, out.data() + old) : 0;
  }
  std::size_t lost = 0;
  if (charset_ == Charset::kWindows1252) {  // a double-byte code page: at most one byte more than it is given
    const std::size_t old = out.size();
    out.resize(old + n + 1);
    const char* end = DoubleByte<false>(text, n, heldLead, last, out.data() + old, lost);
    out.resize(static_cast<std::size_t>(end - out.data()));
    return lost;
  }
  if (asciiIdentity_ && heldLead < 0) {
    // The ASCII bytes before the first other one, as they are.
    const std::size_t ascii = asciiPrefix != kUnknown ? asciiPrefix : AsciiPrefix(text, n);
    out.append(reinterpret_cast<const char*>(text), ascii);
    if (ascii == n) return 0;
    text += ascii;
    n -= ascii;
  }
  // A chunk at a time into a buffer with room for the longest forms, and
  // appended from there: `out` grows by what is written, without being filled
  // first. A pair across two chunks is carried as a held lead byte.
  char buffer[3 * (kChunk + 1) + kSlack];
  do {
    const std::size_t take = n < kChunk ? n : kChunk;
    const bool lastChunk = last && take == n;
    char* end;
    if (!doubleByte_) {
      end = SingleByteToUtf8(text, take, buffer);
    } else {
      end = DoubleByte<true>(text, take, heldLead, lastChunk, buffer, lost);
    }
    out.append(buffer, static_cast<std::size_t>(end - buffer));
    text += take;
    n -= take;
  } while (n > 0);
  return lost;
}

char* CodepageTable::SingleByteToUtf8(const std::uint8_t* text, std::size_t n, char* dest) const {
  const std::uint8_t* p = text;
  const std::uint8_t* const end = text + n;
  // Eight bytes at a time: an ASCII word is copied, any other converted byte
  // by byte without a branch on the bytes.
  if (asciiIdentity_) {
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if ((w & kHighBits) == 0) {
        std::memcpy(dest, &w, 8);
        p += 8;
        dest += 8;
        continue;
      }
      for (int i = 0; i < 8; ++i) {
        const Utf8Form& form = utf8_[p[i]];
        std::memcpy(dest, &form, 4);
        dest += form.length;
      }
      p += 8;
    }
  }
  while (p < end) {
    const Utf8Form& form = utf8_[*p++];
    std::memcpy(dest, &form, 4);
    dest += form.length;
  }
  return dest;
}

template <bool kUtf8>
char* CodepageTable::DoubleByte(const std::uint8_t* text, std::size_t n, int& heldLead, bool last, char* dest,
                                std::size_t& lost) const {
  const std::uint8_t* p = text;
  const std::uint8_t* const end = text + n;
  if (heldLead >= 0) {
    if (p == end && !last) return dest;
    const auto lead = static_cast<std::uint8_t>(heldLead);
    heldLead = -1;
    if (p != end && (kind_[*p] & kTrail) != 0) {
      dest = Pair<kUtf8>(lead, *p++, dest, lost);
    } else {
      dest = Lone<kUtf8>(lead, dest, lost);
    }
  }
  while (p < end) {
    const std::uint8_t b = *p;
    if ((kind_[b] & kLead) == 0) {
      dest = Lone<kUtf8>(b, dest, lost);
      ++p;
    } else if (p + 1 == end) {
      ++p;
      if (!last) {
        heldLead = b;
        break;
      }
      dest = Lone<kUtf8>(b, dest, lost);
    } else if ((kind_[p[1]] & kTrail) != 0) {
      dest = Pair<kUtf8>(b, p[1], dest, lost);
      p += 2;
    } else {
      dest = Lone<kUtf8>(b, dest, lost);
      ++p;
    }
  }
  return dest;
}

template <bool kUtf8>
char* CodepageTable::Pair(std::uint8_t lead, std::uint8_t trail, char* dest, std::size_t& lost) const {
  const std::size_t index = static_cast<std::size_t>(lead - 0x80) * 256 + trail;
  if constexpr (kUtf8) {
    const Utf8Form& form = pairs_[index];
    if (form.length != 0) {
      std::memcpy(dest, &form, 4);
      return dest + form.length;
    }
    std::memcpy(dest, kReplacement, 3);
    std::memcpy(dest + 3, kReplacement, 3);
    return dest + 6;
  } else {
    lost += (pairCharacters_[index / 64] >> (index % 64)) & 1;
    dest[0] = dest[1] = '?';
    return dest + 2;
  }
}

// A byte on its own; a lead byte here is one without its trail byte.
template <bool kUtf8>
char* CodepageTable::Lone(std::uint8_t byte, char* dest, std::size_t& lost) const {
  if constexpr (kUtf8) {
    const Utf8Form& form = utf8_[byte];
    std::memcpy(dest, &form, 4);
    return dest + form.length;
  } else {
    *dest = static_cast<char>(map_[byte]);
    lost += lost_[byte];
    return dest + 1;
  }
}

std::size_t CodepageTable::CountLost(const std::uint8_t* text, std::size_t n,
                                     [[maybe_unused]] const char* converted) const {
  std::size_t lost = 0;
  std::size_t i = 0;
  if (lostWhereQuestion_) {
    // The '?' of the result where the text had neither '?' nor a byte
    // without a character.
#if defined(__SSE2__)
    // Sixteen bytes at a time: a lane of 0xFF for each lost character, whose
    // ones are summed in two 64-bit lanes.
    const __m128i question = _mm_set1_epi8('?');
    const __m128i one = _mm_set1_epi8(1);
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
      const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i out = _mm_loadu_si128(reinterpret_cast<const __m128i*>(converted + i));
      __m128i kept = _mm_cmpeq_epi8(in, question);
      for (int k = 0; k < noCharacterQuestionCount_; ++k) {
        kept = _mm_or_si128(kept, _mm_cmpeq_epi8(in, _mm_set1_epi8(static_cast<char>(noCharacterQuestions_[k]))));
      }
      const __m128i lostHere = _mm_andnot_si128(kept, _mm_cmpeq_epi8(out, question));
      sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(lostHere, one), _mm_setzero_si128()));
    }
    lost += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
            static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
  }
  for (; i < n; ++i) lost += lost_[text[i]];
  return lost;
}

const CodepageTable& CodepageTable::For(int codePage, Charset charset) {
  static std::mutex mutex;
  static std::map<std::pair<int, Charset>, std::unique_ptr<CodepageTable>> tables;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = tables[{codePage, charset}];
  if (!slot) slot = std::make_unique<CodepageTable>(codePage, charset);
  return *slot;
}

bool CanDecodeCodePage(int codePage) { return CodepageTable::For(codePage, Charset::kUtf8).decodesWhole_; }

std::size_t ConvertFileName(std::string_view name, const CodepageTable& table, std::string& out) {
  out.clear();
  std::size_t lost = 0;
  std::size_t pos = 0;
  std::string run;
  while (pos < name.size()) {
    // The bytes up to the next well-formed sequence, then that sequence.
    std::size_t other = pos;
    char32_t codePoint = 0;
    std::size_t length = 0;
    while (other < name.size() && (length = DecodeUtf8Sequence(name, other, codePoint)) == 0) ++other;
    if (other > pos) {
      const std::string_view bytes = name.substr(pos, other - pos);
      if (table.TargetCharset() == Charset::kUtf8) {
        table.Convert(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), run);
        out += run;
      } else {
        out += bytes;
      }
    }
    if (other == name.size()) break;
    if (table.TargetCharset() == Charset::kUtf8) {
      out += name.substr(other, length);
    } else if (const std::optional<unsigned char> byte = UnicodeToWindows1252(codePoint)) {
      out.push_back(static_cast<char>(*byte));
    } else {
      out.push_back('?');
      ++lost;
    }
    pos = other + length;
  }
  return lost;
}
