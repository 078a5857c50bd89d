#include "db/Codepage.h"

#include <iconv.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr int kWindowsLatin1 = 1252;

}  // namespace

CodepageTable::CodepageTable(int codePage) {
  for (int b = 0; b < 256; ++b) map_[b] = static_cast<std::uint8_t>(b);
  if (codePage == kWindowsLatin1 || codePage <= 0) return;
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
    const std::size_t produced = sizeof out - outLeft;
    map_[b] = (r != static_cast<std::size_t>(-1) && inLeft == 0 && produced == 1)
                  ? static_cast<std::uint8_t>(out[0])
                  : static_cast<std::uint8_t>('?');
    if (map_[b] != b) identity_ = false;
  }
  iconv_close(cd);
}

const CodepageTable& CodepageTable::For(int codePage) {
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<CodepageTable>> tables;
  std::lock_guard<std::mutex> lock(mutex);
  // A new key starts as a null slot; if building the table throws, the slot stays null and the
  // next call tries again.
  auto& slot = tables[codePage];
  if (!slot) slot = std::make_unique<CodepageTable>(codePage);
  return *slot;
}
