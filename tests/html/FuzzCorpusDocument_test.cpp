// Replays the document fuzzer's corpus through its entry point: the valid
// tables render to a whole document, every other input fails with
// EDBEngineError naming the file, or renders. The inputs named crash-* are
// what the fuzzer found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/EDBEngineError.h"
#include "support/TempDir.h"
#include "tools/fuzz/DocumentFuzzEntries.h"

namespace {

TEST(FuzzCorpusDocument, EveryInputRendersOrFailsWithAnEngineError) {
  const char* source = std::getenv("ZERV_TEST_SOURCE_DIR");
  const std::filesystem::path corpus =
      source ? std::filesystem::path(source) / "tests/fuzz-corpus/document"
             : std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz-corpus/document";
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  int valid = 0;
  for (const auto& file : std::filesystem::directory_iterator(corpus)) {
    const std::string name = file.path().filename().string();
    SCOPED_TRACE(name);
    const std::string bytes = ReadFileBytes(file.path().string());
    if (name.rfind("valid-", 0) == 0) {
      ++valid;
      EXPECT_NO_THROW(fuzz::FuzzDocument(bytes));
    } else {
      try {
        fuzz::FuzzDocument(bytes);
      } catch (const EDBEngineError& e) {
        EXPECT_NE(std::string(e.what()).find("fuzz."), std::string::npos) << e.what();
      }
    }
  }
  EXPECT_GE(valid, 5);
}

}  // namespace
