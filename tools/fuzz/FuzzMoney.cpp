// MoneyText with any value and settings (fuzz::FuzzMoney).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/fuzz/FormatFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzMoney(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
