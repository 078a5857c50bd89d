// Replaying a fuzz target's corpus, tests/fuzz-corpus/<target>/, through the
// target's entry point in the normal test suite.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "db/EDBEngineError.h"
#include "support/TempDir.h"

inline std::filesystem::path CorpusFolder(const std::string& target) {
  // The source folder from the environment, else from where this file lies.
  const char* source = std::getenv("ZERV_TEST_SOURCE_DIR");
  return source ? std::filesystem::path(source) / "tests/fuzz-corpus" / target
                : std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz-corpus" / target;
}

// Runs `entry` on every input of the corpus, each under its own trace;
// returns how many inputs there were.
inline int ForEachCorpusInput(const std::string& target,
                              const std::function<void(const std::string& name, const std::string& bytes)>& entry) {
  const std::filesystem::path corpus = CorpusFolder(target);
  EXPECT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  if (!std::filesystem::is_directory(corpus)) return 0;
  int inputs = 0;
  for (const auto& file : std::filesystem::directory_iterator(corpus)) {
    const std::string name = file.path().filename().string();
    SCOPED_TRACE(target + "/" + name);
    entry(name, ReadFileBytes(file.path().string()));
    ++inputs;
  }
  return inputs;
}

// For the targets that read tables: an input named valid-* must go through;
// any other may also fail with EDBEngineError, whose message must name the
// file ("fuzz.DB" or "fuzz.MB"). Returns how many inputs were valid tables.
inline int ReplayTableCorpus(const std::string& target, const std::function<void(std::string_view)>& entry) {
  int valid = 0;
  ForEachCorpusInput(target, [&](const std::string& name, const std::string& bytes) {
    if (name.rfind("valid-", 0) == 0) {
      ++valid;
      EXPECT_NO_THROW(entry(bytes));
      return;
    }
    try {
      entry(bytes);
    } catch (const EDBEngineError& e) {
      EXPECT_NE(std::string(e.what()).find("fuzz."), std::string::npos) << e.what();
    }
  });
  return valid;
}
