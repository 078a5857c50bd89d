// Replays the table fuzzers' corpora through their entry points: the valid
// tables read without error, every other input fails with EDBEngineError or
// not at all. The inputs named crash-* are what the fuzzers found; each stays
// as a regression case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "db/EDBEngineError.h"
#include "support/TempDir.h"
#include "tools/fuzz/TableFuzzEntries.h"

namespace {

std::filesystem::path CorpusFolder(const std::string& target) {
  // The source folder from the environment, else from where this file was compiled.
  const char* source = std::getenv("ZERV_TEST_SOURCE_DIR");
  return source ? std::filesystem::path(source) / "tests/fuzz-corpus" / target
                : std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz-corpus" / target;
}

// Runs every input of the corpus; returns how many were valid tables.
int Replay(const std::string& target, const std::function<void(std::string_view)>& entry) {
  const std::filesystem::path corpus = CorpusFolder(target);
  EXPECT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  if (!std::filesystem::is_directory(corpus)) return 0;
  int valid = 0;
  for (const auto& file : std::filesystem::directory_iterator(corpus)) {
    const std::string name = file.path().filename().string();
    SCOPED_TRACE(target + "/" + name);
    const std::string bytes = ReadFileBytes(file.path().string());
    if (name.rfind("valid-", 0) == 0) {
      ++valid;
      EXPECT_NO_THROW(entry(bytes));
    } else {
      try {
        entry(bytes);
      } catch (const EDBEngineError& e) {
        // Reported as damaged: fine, as long as the message names the file.
        EXPECT_NE(std::string(e.what()).find("fuzz."), std::string::npos) << e.what();
      }
    }
  }
  return valid;
}

TEST(FuzzCorpus, EveryInputReadsOrFailsWithAnEngineError) {
  EXPECT_GE(Replay("table", fuzz::FuzzTable), 5);
}

// The same tables, enciphered by the entry: they still read, so decryption
// undoes the cipher on blocks and memos alike.
TEST(FuzzCorpus, EveryProtectedInputReadsOrFailsWithAnEngineError) {
  EXPECT_GE(Replay("table_protected", fuzz::FuzzProtectedTable), 5);
}

}  // namespace
