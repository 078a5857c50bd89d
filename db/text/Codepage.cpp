#include "db/text/Codepage.h"

#include <iconv.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr int kWindowsLatin1 = 1252;
constexpr std::uint8_t kLead = 1;
constexpr std::uint8_t kTrail = 2;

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

}  // namespace

CodepageTable::CodepageTable(int codePage) {
  for (int b = 0; b < 256; ++b) map_[b] = static_cast<std::uint8_t>(b);
  if (codePage == kWindowsLatin1 || codePage <= 0) return;
  for (const DoubleByteCodePage& page : kDoubleByte) {
    if (page.codePage != codePage) continue;
    doubleByte_ = true;
    identity_ = false;
    for (const ByteRange& r : page.lead) {
      for (int b = r.first; r.first != 0 && b <= r.last; ++b) kind_[b] |= kLead;
    }
    for (const ByteRange& r : page.trail) {
      for (int b = r.first; r.first != 0 && b <= r.last; ++b) kind_[b] |= kTrail;
    }
  }
  const std::string source = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("WINDOWS-1252", source.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return;  // unknown to iconv: taken as 1252
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char out[8];
    char* inPtr = &in;
    char* outPtr = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
    const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Flushed: the converters of 1255 and 1258 hold a letter back in case a
    // combining mark follows, and would give nothing for it otherwise.
    if (r != static_cast<std::size_t>(-1)) iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    const std::size_t produced = sizeof out - outLeft;
    map_[b] = (r != static_cast<std::size_t>(-1) && inLeft == 0 && produced == 1)
                  ? static_cast<std::uint8_t>(out[0])
                  : static_cast<std::uint8_t>('?');
    if (map_[b] != b) identity_ = false;
  }
  iconv_close(cd);
}

void CodepageTable::ConvertDoubleByte(const std::uint8_t* text, std::size_t n, char* dest) const {
  for (std::size_t i = 0; i < n; ++i) {
    if ((kind_[text[i]] & kLead) == 0) {
      dest[i] = static_cast<char>(map_[text[i]]);
    } else if (i + 1 < n && (kind_[text[i + 1]] & kTrail) != 0) {
      dest[i] = dest[i + 1] = '?';
      ++i;
    } else {
      dest[i] = '?';
    }
  }
}

const CodepageTable& CodepageTable::For(int codePage) {
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<CodepageTable>> tables;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = tables[codePage];
  if (!slot) slot = std::make_unique<CodepageTable>(codePage);
  return *slot;
}
