// Replays the formatter fuzzers' corpora through their entry points, which
// check their rules themselves (an ApplyPattern text of at most 256
// characters, a GeneralNumberText that reads back to its own digits) and abort
// when one is broken. The inputs named crash-* are what the fuzzers found.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/TempDir.h"
#include "tools/fuzz/FormatFuzzEntries.h"

namespace {

std::filesystem::path CorpusFolder(const std::string& target) {
  const char* source = std::getenv("ZERV_TEST_SOURCE_DIR");
  return source ? std::filesystem::path(source) / "tests/fuzz-corpus" / target
                : std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz-corpus" / target;
}

int Replay(const std::string& target, const std::function<void(std::string_view)>& entry) {
  const std::filesystem::path corpus = CorpusFolder(target);
  EXPECT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  if (!std::filesystem::is_directory(corpus)) return 0;
  int inputs = 0;
  for (const auto& file : std::filesystem::directory_iterator(corpus)) {
    SCOPED_TRACE(target + "/" + file.path().filename().string());
    EXPECT_NO_THROW(entry(ReadFileBytes(file.path().string())));
    ++inputs;
  }
  return inputs;
}

TEST(FuzzCorpusFormat, ApplyPatternCorpus) { EXPECT_GE(Replay("pattern", fuzz::FuzzApplyPattern), 10); }
TEST(FuzzCorpusFormat, GeneralNumberCorpus) { EXPECT_GE(Replay("number", fuzz::FuzzGeneralNumber), 10); }
TEST(FuzzCorpusFormat, MoneyCorpus) { EXPECT_GE(Replay("money", fuzz::FuzzMoney), 10); }

// The fuzzer's first find, on input outside what the date decoder gives: a
// month of INT_MIN made the month-name index (Month - 1) overflow a signed int
// in the pattern writer. A month out of range writes no name.
TEST(FuzzCorpusFormat, MonthOfTheLowestInteger) {
  RegionalSettings settings;
  TDateTimeParts parts;
  parts.Year = 2024;
  parts.Month = INT_MIN;
  parts.Day = 7;
  EXPECT_EQ(ApplyPattern("mmmm|mmm", parts, settings), "|");
}

}  // namespace
