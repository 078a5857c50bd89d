// A whole document from fuzzer bytes opened as a table (fuzz::FuzzDocument):
// the reader, the table producer and every cell text rule together.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "db/EDBEngineError.h"
#include "tools/fuzz/DocumentFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    fuzz::FuzzDocument(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EDBEngineError&) {
    // A damaged table is reported, as it should be.
  }
  return 0;
}
