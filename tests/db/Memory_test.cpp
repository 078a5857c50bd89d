#include "db/os/Memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

TEST(Memory, SizesAreWholeMegabytesGrouped) {
  struct Case {
    std::uint64_t needed, available;
    const char* text;
  } cases[] = {
      {268'000'000'000, 6'100'000'000, "(268,000 MB needed, 6,100 MB available)"},
      {1, 999'999, "(1 MB needed, 0 MB available)"},  // the need rounded up, what is left down
      {1'000'000, 1'999'999, "(1 MB needed, 1 MB available)"},
      {123'456'789'000'001, 0, "(123,456,790 MB needed, 0 MB available)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MemorySizesText(c.needed, c.available), c.text);
  }
  EXPECT_STREQ(ENotEnoughMemory(5'000'000, 2'000'000).what(), "Not enough memory (5 MB needed, 2 MB available)");
}

TEST(Memory, TheSystemReportsSomethingAndAProbeTakesItsPlace) {
  SetAvailableMemoryProbe(nullptr);
  EXPECT_GT(AvailableMemoryBytes(), 0u);  // a machine that runs the tests has some memory left
  SetAvailableMemoryProbe([]() -> std::uint64_t { return 42; });
  EXPECT_EQ(AvailableMemoryBytes(), 42u);
  SetAvailableMemoryProbe(nullptr);
  EXPECT_NE(AvailableMemoryBytes(), 42u);
}

TEST(Memory, AnAddressSpaceLimitCapsWhatIsAvailable) {
  // In a child, so that the limit stays there: 64 MiB above what it uses now.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    unsigned long long kilobytes = 0;
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
      if (std::sscanf(line, "VmSize: %llu", &kilobytes) == 1) break;
    }
    if (status) std::fclose(status);
    if (kilobytes == 0) _exit(2);
    const rlim_t cap = static_cast<rlim_t>(kilobytes * 1024 + (64ull << 20));
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    const std::uint64_t available = AvailableMemoryBytes();
    _exit(available <= (64ull << 20) && available > (32ull << 20) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
