// The rooms of the engine by their includes: the cipher, the text rules and
// the system calls build on nothing else of ours; the reader of the format
// knows no session, login or dataset; and no product file includes code
// that only the tests and the fuzzers use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

fs::path SourceFolder() {
  const char* source = std::getenv("ZERV_TEST_SOURCE_DIR");
  return source ? fs::path(source) : fs::path(__FILE__).parent_path().parent_path().parent_path();
}

// The files named by `#include "..."` in `file`.
std::vector<std::string> OwnIncludes(const fs::path& file) {
  std::vector<std::string> names;
  const std::string text = ReadFileBytes(file.string());
  const std::string directive = "#include \"";
  for (std::size_t at = 0; (at = text.find(directive, at)) != std::string::npos; at += directive.size()) {
    if (at != 0 && text[at - 1] != '\n') continue;
    const std::size_t begin = at + directive.size();
    const std::size_t end = text.find('"', begin);
    if (end != std::string::npos) names.push_back(text.substr(begin, end - begin));
  }
  return names;
}

bool IsSource(const fs::path& file) {
  const std::string ext = file.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".inc";
}

TEST(Includes, EachRoomOfTheEngineIncludesOnlyWhatItBuildsOn) {
  struct Case {
    const char* folder;
    std::vector<std::string> allowed;  // prefixes of the includes it may have
  } cases[] = {
      {"db/crypt", {"db/crypt/"}},
      {"db/text", {"db/text/"}},
      {"db/os", {"db/os/", "db/Exception.h"}},
      {"db/paradox",
       {"db/paradox/", "db/crypt/", "db/text/", "db/os/", "db/EDBEngineError.h", "db/Exception.h", "db/FieldTypes.h"}},
  };
  for (const Case& c : cases) {
    const fs::path folder = SourceFolder() / c.folder;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (!IsSource(entry.path())) continue;
      ++files;
      SCOPED_TRACE(std::string(c.folder) + "/" + entry.path().filename().string());
      for (const std::string& name : OwnIncludes(entry.path())) {
        bool allowed = false;
        for (const std::string& prefix : c.allowed) allowed = allowed || name.rfind(prefix, 0) == 0;
        EXPECT_TRUE(allowed) << "includes " << name;
      }
    }
    EXPECT_GT(files, 0) << c.folder;
  }
}

TEST(Includes, NoProductFileIncludesTestOnlyCode) {
  for (const char* layer : {"db", "html", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(SourceFolder() / layer)) {
      if (!IsSource(entry.path())) continue;
      SCOPED_TRACE(entry.path().string());
      for (const std::string& name : OwnIncludes(entry.path())) {
        EXPECT_NE(name.rfind("support/", 0), 0u) << "includes " << name;
        EXPECT_NE(name.rfind("tools/", 0), 0u) << "includes " << name;
        EXPECT_NE(name.rfind("tests/", 0), 0u) << "includes " << name;
      }
    }
  }
}

}  // namespace
