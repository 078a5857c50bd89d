// Texts held as lists of lines, and the line breaks of a document's bytes.
//
// A line ends at CR LF, at a CR alone or at an LF alone; a break at the very
// end of a text starts no further line. Joined, every line is followed by CR LF:
//   "a\r\nb"   -> lines "a", "b"       -> "a\r\nb\r\n"
//   "a\n\rb"   -> lines "a", "", "b"   -> "a\r\n\r\nb\r\n"   (LF then CR: two breaks)
//   "a\r"      -> lines "a"            -> "a\r\n"
//   ""         -> no line              -> ""
// Every other byte, NUL included, is kept as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "html/CopyPiece.h"

// Replaces `lines` with the lines of `text`.
void SplitLines(std::string_view text, std::vector<std::string>& lines);
// Every line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// Appends `text` to `out` with every line break of it made CR LF; nothing is
// added at its end. Used for every text that goes into a document, so the
// document needs no second pass before it is saved.
void AppendWithCrLf(std::string& out, std::string_view text);

// Writes `text` to `out` with every line break of it made CR LF, as
// AppendWithCrLf does, and returns the end of what was written: at most
// 2 * text.size() bytes (a lone CR or LF becomes two).
char* CopyWithCrLf(char* out, std::string_view text);

// A text that comes in pieces (a memo read from its file piece by piece),
// written with its line breaks made CR LF as CopyWithCrLf makes them of the
// whole text: a CR that ends a piece is held until the next piece (or the
// end) tells whether an LF follows it.
//   Copy("a\r"), Copy("\nb"), End()  -> "a\r\nb"     (one break across the pieces)
//   Copy("a\r"), Copy("\rb"), End()  -> "a\r\n\r\nb"
//   Copy("a\r"), End()               -> "a\r\n"
class TCrLfPieces {
 public:
  // The most a piece of `n` bytes writes.
  static constexpr std::size_t Room(std::size_t n) { return 2 * n + 2; }
  // Writes `piece` to `out`; returns the end of what was written.
  char* Copy(char* out, std::string_view piece);
  // Writes what is held (at most 2 bytes) and starts afresh.
  char* End(char* out);

 private:
  bool heldCr_ = false;
};

// The size of what CopyWithCrLf makes of `text`.
std::size_t CrLfTextSize(std::string_view text);

// True when `text` holds a CR or an LF.
bool HasLineBreak(std::string_view text);

// True when `text` is already what the line rule makes of it: every break is
// CR LF and the text is empty or ends with CR LF.
bool IsCrLfText(std::string_view text);
// Replaces `out` with the lines of `text`, each followed by CR LF.
void ToCrLfText(std::string_view text, std::string& out);

#if defined(__SSE2__)
// One bit for each of the sixteen `bytes`, set for a CR or an LF.
[[gnu::always_inline]] inline unsigned LineBreakBits(__m128i bytes) {
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))));
}
#endif

// The copies of a cell text that holds no line break, which the table
// producer makes for nearly every cell: the text goes into the document as it
// is. Each returns the end of the copy, or nullptr when the text holds a CR or
// an LF, which then still has to be copied by CopyWithCrLf (whatever was
// written at `p` meanwhile does not count). Sixteen bytes at a time where the
// processor has SSE2 (every x86-64 one); inline, as they run once per cell.
//   CopyShortWithoutBreak(p, "Bolt")   -> p + 4, "Bolt" at p
//   CopyShortWithoutBreak(p, "a\nb")   -> nullptr

// For a text of fewer than 16 bytes; nullptr for a longer one too. The text
// is read and `p` written sixteen bytes at once: a std::string always keeps
// at least 16 bytes of storage (capacity() >= 15 plus its NUL), and `p` must
// have 16 bytes of room.
[[gnu::always_inline]] inline char* CopyShortWithoutBreak(char* p, const std::string& text) {
  const std::size_t n = text.size();
#if defined(__SSE2__)
  if (n < 16 && text.capacity() >= 15) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
    if ((LineBreakBits(bytes) & ((1u << n) - 1u)) != 0) return nullptr;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
    return p + n;
  }
#endif
  if (n >= 16 || HasLineBreak(text)) return nullptr;
  return CopyPiece(p, text);
}

// For a text of any size, best for 16 bytes or more: sixteen bytes at a time,
// the last step overlapping the one before it. `p` needs room for the text only.
[[gnu::always_inline]] inline char* CopyLongWithoutBreak(char* p, std::string_view text) {
  const std::size_t n = text.size();
#if defined(__SSE2__)
  if (n >= 16) {
    const char* const s = text.data();
    auto step = [&](std::size_t at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
      if (LineBreakBits(bytes) != 0) return false;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at), bytes);
      return true;
    };
    for (std::size_t at = 0; at + 16 < n; at += 16) {
      if (!step(at)) return nullptr;
    }
    if (!step(n - 16)) return nullptr;
    return p + n;
  }
#endif
  if (HasLineBreak(text)) return nullptr;
  return CopyPiece(p, text);
}
