// Replays the fuzzer's corpus through its entry point: the valid tables read
// without error, every other input fails with EDBEngineError or not at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/EDBEngineError.h"
#include "db/paradox/TableReader.h"
#include "support/TempDir.h"

namespace {

TEST(FuzzCorpus, EveryInputReadsOrFailsWithAnEngineError) {
  // The source folder from the environment, else from where this file was compiled.
  const char* source = std::getenv("ZERV_TEST_SOURCE_DIR");
  const std::filesystem::path corpus =
      source ? std::filesystem::path(source) / "tests/fuzz-corpus/table"
             : std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz-corpus/table";
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  int valid = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string bytes = ReadFileBytes(entry.path().string());
    if (name.rfind("valid-", 0) == 0) {
      ++valid;
      EXPECT_NO_THROW(paradox::ReadFuzzInput(bytes));
    } else {
      try {
        paradox::ReadFuzzInput(bytes);
      } catch (const EDBEngineError&) {
        // reported as damaged: fine
      }
    }
  }
  EXPECT_GE(valid, 5);
}

}  // namespace
