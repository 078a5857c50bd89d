// The table reader with salvage against the same bytes read as they are
// (fuzz::FuzzSalvage): salvage keeps what the plain read had before it failed
// and names the same damage, so the two are one reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "db/EDBEngineError.h"
#include "tools/fuzz/TableFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    fuzz::FuzzSalvage(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EDBEngineError&) {
    // A table that cannot be opened is reported, as it should be.
  }
  return 0;
}
