// Replays the table fuzzers' corpora through their entry points: the valid
// tables read without error, every other input fails with EDBEngineError or
// not at all. The inputs named crash-* are what the fuzzers found; each stays
// as a regression case.
#include <gtest/gtest.h>

#include "support/FuzzCorpus.h"
#include "tools/fuzz/TableFuzzEntries.h"

namespace {

TEST(FuzzCorpus, EveryInputReadsOrFailsWithAnEngineError) {
  EXPECT_GE(ReplayTableCorpus("table", fuzz::FuzzTable), 5);
}

// The same tables, enciphered by the entry: they still read, so decryption
// undoes the cipher on blocks and memos alike.
TEST(FuzzCorpus, EveryProtectedInputReadsOrFailsWithAnEngineError) {
  EXPECT_GE(ReplayTableCorpus("table_protected", fuzz::FuzzProtectedTable), 5);
}

// The same tables read with salvage and without: one reader, whose salvage
// keeps what the plain read had and names the damage it failed with.
TEST(FuzzCorpus, EveryInputSalvagesWhatThePlainReadHad) {
  EXPECT_GE(ReplayTableCorpus("table_salvage", fuzz::FuzzSalvage), 5);
}

}  // namespace
