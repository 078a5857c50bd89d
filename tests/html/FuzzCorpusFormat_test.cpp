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

#include "support/FuzzCorpus.h"
#include "tools/fuzz/FormatFuzzEntries.h"

namespace {

int Replay(const std::string& target, const std::function<void(std::string_view)>& entry) {
  return ForEachCorpusInput(target, [&](const std::string&, const std::string& bytes) {
    EXPECT_NO_THROW(entry(bytes));
  });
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
