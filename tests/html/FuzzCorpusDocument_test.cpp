// Replays the document fuzzer's corpus through its entry point: the valid
// tables render to a whole document, every other input fails with
// EDBEngineError naming the file, or renders. The inputs named crash-* are
// what the fuzzer found.
#include <gtest/gtest.h>

#include "support/FuzzCorpus.h"
#include "tools/fuzz/DocumentFuzzEntries.h"

namespace {

TEST(FuzzCorpusDocument, EveryInputRendersOrFailsWithAnEngineError) {
  EXPECT_GE(ReplayTableCorpus("document", fuzz::FuzzDocument), 5);
}

}  // namespace
