/*
 * Checks how memory sizes are worded, how cgroup files turn into a number of bytes left, and how a
 * probe and the process limits change the reported figure. The cgroup tests write the files into a
 * temporary folder and pass its roots to CgroupMemoryLeft, so their results do not depend on the
 * machine. The last two tests ask the running system; the probe is global and has to be taken off
 * again, and limits are set in a child process.
 */
#include "db/os/Memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

// A megabyte is 1,000,000 bytes here. Rounding the two sides apart keeps a need above what is left
// visibly larger: 1,500,000 against 1,400,000 would read 2 MB and 1 MB.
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

// The failed size is rounded up and the total before it down. A size of 0 drops out of the text,
// and so does a total below one megabyte.
TEST(Memory, AFailedAllocationSaysWhatFailed) {
  struct Case {
    std::uint64_t size, after;
    const char* text;
  } cases[] = {
      {2'097'152, 1'204'999'999, "(an allocation of 3 MB failed after 1,204 MB)"},
      {0, 3'000'000, "(an allocation failed after 3 MB)"},
      {1, 999'999, "(an allocation of 1 MB failed)"},
      {0, 0, "(an allocation failed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AllocationFailedText(c.size, c.after), c.text);
  }
  EXPECT_STREQ(EAllocationFailed(5'000'000, 20'000'000).what(),
               "Not enough memory (an allocation of 5 MB failed after 20 MB)");
}

// Cgroup folders of our own making, with the files the kernel gives them.
class CgroupMemory : public testing::Test {
 protected:
  // Replaces just the files named; others from an earlier call stay in the folder, so a test can
  // change one value and keep the rest.
  void Files(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files) {
    std::filesystem::create_directories(dir_.path() / folder);
    for (const auto& [name, text] : files) WriteFileBytes((dir_.path() / folder / name).string(), text);
  }
  std::string Root(const std::string& name) const { return (dir_.path() / name).string(); }

  TempDir dir_;
};

TEST_F(CgroupMemory, UnifiedLimitLessUsageCountsReclaimablePageCache) {
  Files("v2/user.slice/job.scope",
        {{"memory.max", "805306368\n"},  // 768 MiB
         {"memory.current", "734003200\n"},  // 700 MiB
         {"memory.stat", "anon 1000\nfile 146800640\ninactive_file 104857600\nactive_file 41943040\n"}});
  Files("v2/user.slice", {{"memory.max", "max\n"}, {"memory.current", "900000000\n"}});
  EXPECT_EQ(CgroupMemoryLeft("0::/user.slice/job.scope\n", Root("v2"), Root("v1")),
            std::uint64_t{188} << 20);  // 768 - 700 + 100 + 40 / 2 MiB
  // A tighter limit above it counts too.
  Files("v2/user.slice", {{"memory.max", "950000000\n"}, {"memory.current", "900000000\n"}, {"memory.stat", ""}});
  // The parent leaves 950,000,000 - 900,000,000 = 50,000,000, less than the 188 MiB of the job
  // itself, and the smallest figure on the path wins.
  EXPECT_EQ(CgroupMemoryLeft("0::/user.slice/job.scope\n", Root("v2"), Root("v1")), 50'000'000u);
  // No limit anywhere, or nothing to read: unlimited.
  EXPECT_EQ(CgroupMemoryLeft("0::/\n", Root("v2"), Root("v1")), UINT64_MAX);
  EXPECT_EQ(CgroupMemoryLeft("0::/elsewhere\n", Root("v2"), Root("v1")), UINT64_MAX);
  EXPECT_EQ(CgroupMemoryLeft("", Root("v2"), Root("v1")), UINT64_MAX);
}

TEST_F(CgroupMemory, Version1ControllerAmongOthers) {
  Files("v1/box",
        {{"memory.limit_in_bytes", "805306368\n"},
         {"memory.usage_in_bytes", "900000000\n"},
         {"memory.stat", "cache 5\ninactive_file 1\ntotal_inactive_file 200000000\ntotal_active_file 0\n"}});
  // The root's "no limit" is a huge number rounded to pages.
  Files("v1", {{"memory.limit_in_bytes", "9223372036854771712\n"}, {"memory.usage_in_bytes", "5000000000\n"}});
  const std::string self = "12:pids:/box\n4:cpu,memory,cpuacct:/box\n1:name=systemd:/box\n0::/box\n";
  // Usage is above the limit, so the page cache has to be added before the result is cut off at
  // zero. The total_ counters are the ones used: the plain inactive_file of 1 would leave nothing.
  EXPECT_EQ(CgroupMemoryLeft(self, Root("v2"), Root("v1")), 105'306'368u);  // 805,306,368 - 900,000,000 + 200,000,000
  // Usage beyond the limit leaves nothing.
  Files("v1/box", {{"memory.stat", ""}});
  EXPECT_EQ(CgroupMemoryLeft(self, Root("v2"), Root("v1")), 0u);
}

TEST(Memory, TheSystemReportsSomethingAndAProbeTakesItsPlace) {
  SetAvailableMemoryProbe(nullptr);
  EXPECT_GT(AvailableMemoryBytes(), 0u);  // a machine that runs the tests has some memory left
  SetAvailableMemoryProbe([]() -> std::uint64_t { return 42; });
  EXPECT_EQ(AvailableMemoryBytes(), 42u);
  SetAvailableMemoryProbe(nullptr);
  EXPECT_NE(AvailableMemoryBytes(), 42u);
}

// RLIMIT_AS against VmSize, RLIMIT_DATA against VmData: what the limit
// leaves caps what is available.
TEST(Memory, ResourceLimitsCapWhatIsAvailable) {
  struct Case {
    const char* name;
    int resource;
    const char* used;
  } cases[] = {{"address space", RLIMIT_AS, "VmSize: %llu"}, {"data", RLIMIT_DATA, "VmData: %llu"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In a child, so that the limit stays there: 64 MiB above what it uses now.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::FILE* status = std::fopen("/proc/self/status", "r");
      unsigned long long kilobytes = 0;
      char line[256];
      while (status && std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, c.used, &kilobytes) == 1) break;
      }
      if (status) std::fclose(status);
      // Exit codes tell the parent what went wrong: 2 for no usage figure, 3 for a limit that
      // could not be set, 1 for a result out of range.
      if (kilobytes == 0) _exit(2);
      const rlim_t cap = static_cast<rlim_t>(kilobytes * 1024 + (64ull << 20));
      const rlimit limit{cap, cap};
      if (setrlimit(c.resource, &limit) != 0) _exit(3);
      const std::uint64_t available = AvailableMemoryBytes();
      // The usage was read before the limit was set and may have grown since, so anything above 32
      // MiB and up to 64 MiB is accepted.
      _exit(available <= (64ull << 20) && available > (32ull << 20) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
