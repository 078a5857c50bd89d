#include "html/LineBreaks.h"

#include <cstdint>
#include <cstring>

namespace {

// The first CR or LF at or after `p`, or `end`. Sixteen bytes at a time where
// the processor has SSE2 (every x86-64 one), a byte at a time otherwise and
// for the rest.
const char* FindBreak(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const unsigned found = LineBreakBits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (found != 0) return p + __builtin_ctz(found);
    p += 16;
  }
#endif
  while (p != end && *p != '\r' && *p != '\n') ++p;
  return p;
}

}  // namespace

char* CopyWithCrLf(char* out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* brk = FindBreak(p, end);
    std::memcpy(out, p, static_cast<std::size_t>(brk - p));
    out += brk - p;
    if (brk == end) break;
    *out++ = '\r';
    *out++ = '\n';
    p = brk + 1;
    if (*brk == '\r' && p != end && *p == '\n') ++p;
  }
  return out;
}

std::size_t CrLfTextSize(std::string_view text) {
  std::size_t size = text.size();
  const char* p = text.data();
  const char* const end = p + text.size();
  while ((p = FindBreak(p, end)) != end) {
    // A CR followed by an LF stays two bytes; a lone CR or LF becomes two.
    if (*p == '\r' && p + 1 != end && p[1] == '\n') {
      p += 2;
    } else {
      ++size;
      ++p;
    }
  }
  return size;
}

bool HasLineBreak(std::string_view text) {
  const char* const p = text.data();
  const std::size_t size = text.size();
  // Short texts, most cell texts, as two overlapping words; a word with a
  // byte below 0x0E in it (CR is 0x0D, LF 0x0A; a tab would do too) is looked
  // at byte by byte. (w - 0x0E0E...) & ~w has the high bit of a byte set for
  // the lowest byte below 0x0E, if any, and for no byte when there is none.
  if (size >= 8 && size <= 16) {
    std::uint64_t first;
    std::uint64_t last;
    std::memcpy(&first, p, 8);
    std::memcpy(&last, p + size - 8, 8);
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    const std::uint64_t low = ((first - kOnes * 0x0E) & ~first) | ((last - kOnes * 0x0E) & ~last);
    if ((low & (kOnes * 0x80)) == 0) return false;
  } else if (size >= 4 && size < 8) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + size - 4, 4);
    constexpr std::uint32_t kOnes = 0x01010101;
    const std::uint32_t low = ((first - kOnes * 0x0E) & ~first) | ((last - kOnes * 0x0E) & ~last);
    if ((low & (kOnes * 0x80)) == 0) return false;
  }
  return FindBreak(p, p + size) != p + size;
}

void SplitLines(std::string_view text, std::vector<std::string>& lines) {
  lines.clear();
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* lineEnd = FindBreak(p, end);
    lines.emplace_back(p, lineEnd);
    if (lineEnd == end) break;
    p = lineEnd + 1;
    if (*lineEnd == '\r' && p != end && *p == '\n') ++p;
  }
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return text;
}

void AppendWithCrLf(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* brk = FindBreak(p, end);
    out.append(p, brk);
    if (brk == end) break;
    out.append("\r\n");
    p = brk + 1;
    if (*brk == '\r' && p != end && *p == '\n') ++p;
  }
}

bool IsCrLfText(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() < 2 || text[text.size() - 2] != '\r' || text.back() != '\n') return false;
  // Every CR has an LF right after it and every LF a CR right before it: the
  // places of the LFs are the places of the CRs moved on by one.
  const char* p = text.data();
  const char* const end = p + text.size();
  unsigned carry = 0;  // a CR in the last byte looked at: an LF must come next
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    if (lfs != (((crs << 1) | carry) & 0xFFFF)) return false;
    carry = crs >> 15;
  }
#endif
  for (; p != end; ++p) {
    const unsigned isCr = *p == '\r' ? 1 : 0;
    const unsigned isLf = *p == '\n' ? 1 : 0;
    if (isLf != carry) return false;
    carry = isCr;
  }
  return carry == 0;
}

void ToCrLfText(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size() + text.size() / 16 + 2);
  AppendWithCrLf(out, text);
  // The last line gets its break too; a break at the very end already ended it.
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') out.append("\r\n");
}

char* TCrLfPieces::Copy(char* out, std::string_view piece) {
  if (piece.empty()) return out;
  if (heldCr_) {
    *out++ = '\r';
    *out++ = '\n';
    if (piece.front() == '\n') piece.remove_prefix(1);
    heldCr_ = false;
  }
  if (!piece.empty() && piece.back() == '\r') {
    heldCr_ = true;
    piece.remove_suffix(1);
  }
  return CopyWithCrLf(out, piece);
}

char* TCrLfPieces::End(char* out) {
  if (heldCr_) {
    *out++ = '\r';
    *out++ = '\n';
    heldCr_ = false;
  }
  return out;
}
