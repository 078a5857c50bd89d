/*
 * Estimates how much memory the process can still get and words the errors for running short. The
 * estimate is the smallest of the system's available memory, what the process's resource limits
 * leave and what its cgroups leave; a source that cannot be read counts as unlimited and so never
 * lowers it. A probe, once set, replaces the whole measurement. Sizes in the texts are megabytes
 * of 1,000,000 bytes, with needs rounded up and available amounts down.
 */
#include "db/os/Memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// Stands both for "no limit" and for "could not be read". As the largest value it drops out of
// every std::min below.
constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMegabyte = 1000 * 1000;

TMemoryProbe g_probe = nullptr;

// The whole of a small file (at most 64 KiB), or nullopt when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (!file) return std::nullopt;
  std::string text;
  char buffer[4096];
  std::size_t n;
  // Reads until the end instead of asking for the size, since files under /proc report a size of
  // 0. The limit is 16 buffers of 4096 bytes, so the text cannot grow past it.
  while (text.size() < (std::size_t{64} << 10) && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, n);
  }
  // Asked before fclose, after which the stream may no longer be used.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return text;
}

// The number that follows `key` at the start of a line of `text` ("MemAvailable:",
// "inactive_file "), or nullopt.
std::optional<std::uint64_t> KeyedNumber(std::string_view text, std::string_view key) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The key has to open the line and carries its own delimiter: "inactive_file " matches neither
    // a "total_inactive_file" line nor a longer name that begins with "inactive_file".
    if (!line.starts_with(key)) continue;
    unsigned long long value = 0;
    // sscanf needs a terminated string, which a string_view does not promise, hence the copy.
    // "%llu" skips the blanks before the number and stops ahead of a unit such as " kB".
    if (std::sscanf(std::string(line.substr(key.size())).c_str(), "%llu", &value) != 1) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

// A file that holds one number, or "max" (unlimited).
std::optional<std::uint64_t> NumberFile(const std::string& path) {
  const std::optional<std::string> text = ReadSmallFile(path);
  if (!text) return std::nullopt;
  if (text->starts_with("max")) return kUnlimited;
  unsigned long long value = 0;
  if (std::sscanf(text->c_str(), "%llu", &value) != 1) return std::nullopt;
  return value;
}

// The value of `key` in kB in a /proc file, as bytes; kUnlimited when it cannot be read.
std::uint64_t ProcKilobytes(const char* path, std::string_view key) {
  const std::optional<std::string> text = ReadSmallFile(path);
  const std::optional<std::uint64_t> kilobytes = text ? KeyedNumber(*text, key) : std::nullopt;
  return kilobytes ? *kilobytes * 1024 : kUnlimited;
}

// What the resource limit `resource` leaves beside `used` (from /proc/self/status), or kUnlimited.
std::uint64_t LimitLeft(int resource, std::string_view used) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
  const std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
  const std::uint64_t inUse = ProcKilobytes("/proc/self/status", used);
  // With the usage unknown the whole limit counts as left. Below, usage at or over the limit gives
  // 0 instead of wrapping around.
  if (inUse == kUnlimited) return cap;
  return inUse < cap ? cap - inUse : 0;
}

// The files of one version of the cgroup memory controller.
struct CgroupFiles {
  const char* limit;
  const char* usage;
  std::string_view inactiveFile;
  std::string_view activeFile;
};
constexpr CgroupFiles kUnified{"memory.max", "memory.current", "inactive_file ", "active_file "};
constexpr CgroupFiles kVersion1{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file ",
                                "total_active_file "};

// What the cgroup at `folder` and every one above it, up to `root`, leave.
std::uint64_t CgroupChainLeft(const std::string& root, std::string path, const CgroupFiles& files) {
  // A parent's limit binds its children too, so the smallest remainder on the way up counts. For
  // "/a/b" the loop visits "/a/b", "/a" and then "", the root itself; a level without a readable
  // limit and usage is passed over.
  std::uint64_t left = kUnlimited;
  for (;;) {
    const std::string folder = root + path;
    const std::optional<std::uint64_t> limit = NumberFile(folder + "/" + files.limit);
    const std::optional<std::uint64_t> usage = NumberFile(folder + "/" + files.usage);
    // Version 1 gives "no limit" as a huge number rounded to pages.
    if (limit && usage && *limit < (std::uint64_t{1} << 62)) {
      std::uint64_t reclaimable = 0;
      if (const std::optional<std::string> stat = ReadSmallFile(folder + "/memory.stat")) {
        // File cache counts in the usage though the kernel can take it back: the inactive part is
        // credited in full, the active part by half. With limit 1000, usage 900, inactive 200 and
        // active 100, 250 is reclaimable, 650 is held and 350 is left.
        reclaimable = KeyedNumber(*stat, files.inactiveFile).value_or(0) + KeyedNumber(*stat, files.activeFile).value_or(0) / 2;
      }
      // The files are read one after another and may disagree, so the credit is capped at the
      // usage to keep the unsigned subtraction from wrapping.
      const std::uint64_t held = *usage - std::min(reclaimable, *usage);
      left = std::min(left, *limit > held ? *limit - held : 0);
    }
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.rfind('/');
    path.resize(slash == std::string::npos ? 0 : slash);
  }
  return left;
}

std::uint64_t SystemAvailableMemory() {
  std::uint64_t available = ProcKilobytes("/proc/meminfo", "MemAvailable:");
  available = std::min(available, LimitLeft(RLIMIT_AS, "VmSize:"));
  available = std::min(available, LimitLeft(RLIMIT_DATA, "VmData:"));
  if (const std::optional<std::string> cgroups = ReadSmallFile("/proc/self/cgroup")) {
    // The unified hierarchy at the root of /sys/fs/cgroup, or beside the
    // version 1 controllers (a hybrid layout).
    const bool unifiedAtRoot = ReadSmallFile("/sys/fs/cgroup/cgroup.controllers").has_value();
    available = std::min(available, CgroupMemoryLeft(*cgroups, unifiedAtRoot ? "/sys/fs/cgroup" : "/sys/fs/cgroup/unified",
                                                     "/sys/fs/cgroup/memory"));
  }
  return available;
}

std::string Grouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: "1234567" gets one
    // before the 2 (six left) and the 5 (three left), giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace

std::uint64_t AvailableMemoryBytes() { return g_probe ? g_probe() : SystemAvailableMemory(); }

void SetAvailableMemoryProbe(TMemoryProbe probe) { g_probe = probe; }

// Picks the hierarchies that govern memory from the lines of /proc/self/cgroup and returns the
// smallest remainder. "0::/user.slice" is a unified line, looked up under `unifiedRoot`;
// "4:memory:/a" is a version 1 line, looked up under `memoryRoot`. Malformed lines are skipped,
// and with no usable line the result is kUnlimited.
std::uint64_t CgroupMemoryLeft(std::string_view selfCgroup, const std::string& unifiedRoot,
                               const std::string& memoryRoot) {
  std::uint64_t left = kUnlimited;
  for (std::size_t at = 0; at < selfCgroup.size();) {
    std::size_t end = selfCgroup.find('\n', at);
    if (end == std::string_view::npos) end = selfCgroup.size();
    const std::string_view line = selfCgroup.substr(at, end - at);
    at = end + 1;
    // "hierarchy-ID:controllers:path"; the path may hold ':' itself.
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (path.empty() || path.front() != '/') continue;
    if (id == "0" && controllers.empty()) {
      left = std::min(left, CgroupChainLeft(unifiedRoot, path, kUnified));
      continue;
    }
    for (std::size_t c = 0; c <= controllers.size();) {
      std::size_t comma = controllers.find(',', c);
      if (comma == std::string_view::npos) comma = controllers.size();
      // Compares whole list items, so "cpu,memory" is found by its second item, while a controller
      // whose name merely contains "memory" is not.
      if (controllers.substr(c, comma - c) == "memory") {
        left = std::min(left, CgroupChainLeft(memoryRoot, path, kVersion1));
      }
      c = comma + 1;
    }
  }
  return left;
}

// The exact byte counts are kept beside the message, whose megabytes are rounded.
ENotEnoughMemory::ENotEnoughMemory(std::uint64_t needed, std::uint64_t available)
    : Exception("Not enough memory " + MemorySizesText(needed, available)), needed_(needed), available_(available) {}

EAllocationFailed::EAllocationFailed(std::uint64_t size, std::uint64_t after)
    : Exception("Not enough memory " + AllocationFailedText(size, after)), size_(size), after_(after) {}

std::string MegabytesText(std::uint64_t bytes, bool up) {
  // Adding the 1 after the division cannot overflow, as adding to `bytes` first could. 1,500,000
  // bytes give "2" with `up` and "1" without.
  return Grouped(bytes / kMegabyte + (up && bytes % kMegabyte != 0 ? 1 : 0));
}

std::string MemorySizesText(std::uint64_t needed, std::uint64_t available) {
  std::string text = "(";  // appended piece by piece: GCC 12 warns wrongly about "(" + a temporary
  text += MegabytesText(needed, true);
  text += " MB needed, ";
  text += MegabytesText(available, false);
  text += " MB available)";
  return text;
}

std::string AllocationFailedText(std::uint64_t size, std::uint64_t after) {
  std::string text = "(an allocation";
  // A size of 0 leaves the amount out, and so does an `after` below one megabyte, which would read
  // "after 0 MB". Size 2,500,000 after 7,900,000 gives "(an allocation of 3 MB failed after 7
  // MB)".
  if (size > 0) {
    text += " of ";
    text += MegabytesText(size, true);
    text += " MB";
  }
  text += " failed";
  if (after >= kMegabyte) {
    text += " after ";
    text += MegabytesText(after, false);
    text += " MB";
  }
  text += ")";
  return text;
}
