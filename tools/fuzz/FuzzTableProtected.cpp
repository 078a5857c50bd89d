// The table reader on protected tables: the fuzzer's bytes are a table in
// clear that the entry enciphers first (fuzz::FuzzProtectedTable), so every
// block and memo read goes through the decryption.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "db/EDBEngineError.h"
#include "tools/fuzz/TableFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    fuzz::FuzzProtectedTable(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EDBEngineError&) {
    // A damaged table is reported, as it should be.
  }
  return 0;
}
