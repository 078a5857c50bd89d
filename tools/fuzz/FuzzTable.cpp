// Opens fuzzer bytes as a table (and its memo file) and reads every value of
// every record. The reader may fail with EDBEngineError, never otherwise.
// Input layout: see fuzz::SplitTableInput.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "db/EDBEngineError.h"
#include "tools/fuzz/TableFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    fuzz::FuzzTable(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EDBEngineError&) {
    // A damaged table is reported, as it should be.
  }
  return 0;
}
