// How much memory the program may still take, and the failures when a piece
// of work needs more than that.
//
// The figure is the smallest of every limit that can end the process:
//   - what the kernel reports as available (MemAvailable in /proc/meminfo:
//     free memory plus the page cache and the other memory it can reclaim
//     without swapping);
//   - what the address-space limit (RLIMIT_AS) leaves beside the address
//     space in use (VmSize), and what the data limit (RLIMIT_DATA) leaves
//     beside the private writable memory in use (VmData);
//   - what each memory cgroup of the process leaves, its own and every one
//     above it (a container, a systemd unit with MemoryMax): its limit less
//     its usage, the page cache it can reclaim counted as free (below).
// Where a figure cannot be read it does not count; with none, the answer is
// "unlimited" (UINT64_MAX). The answer is a snapshot: callers ask again as
// they grow.
//
// Tests put a probe of their own in place of the system's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/Exception.h"

std::uint64_t AvailableMemoryBytes();

// nullptr restores the system's probe. Not thread-safe; set it before use.
using TMemoryProbe = std::uint64_t (*)();
void SetAvailableMemoryProbe(TMemoryProbe probe);

// What the memory cgroups named in `selfCgroup` (the text of /proc/self/cgroup)
// leave, in bytes; UINT64_MAX when none of them has a limit. The unified
// hierarchy's line ("0::/a/b") is read under `unifiedRoot` (memory.max,
// memory.current, memory.stat), a line of the version 1 memory controller
// ("4:memory:/a/b") under `memoryRoot` (memory.limit_in_bytes,
// memory.usage_in_bytes, memory.stat); each cgroup from the process's own up
// to the root counts. Reclaimable: the inactive file pages and half the
// active ones (total_inactive_file and total_active_file in version 1), as
// the kernel's MemAvailable counts the page cache.
//   limit 768 MiB, usage 700 MiB of which 100 MiB inactive and 40 MiB active
//   file pages -> 768 - 700 + 100 + 20 = 188 MiB
std::uint64_t CgroupMemoryLeft(std::string_view selfCgroup, const std::string& unifiedRoot,
                               const std::string& memoryRoot);

// Work that would need `needed` bytes where `available` are left. The
// message names the sizes only; whoever knows what the memory was for (a
// document, a memo) says so in a message of their own.
class ENotEnoughMemory : public Exception {
 public:
  ENotEnoughMemory(std::uint64_t needed, std::uint64_t available);
  std::uint64_t Needed() const { return needed_; }
  std::uint64_t Available() const { return available_; }

 private:
  std::uint64_t needed_;
  std::uint64_t available_;
};

// An allocation of `size` bytes (0: of a size not known) that the system
// refused after the work had taken `after` bytes: what failed, where a
// forecast's figures would contradict it.
class EAllocationFailed : public Exception {
 public:
  EAllocationFailed(std::uint64_t size, std::uint64_t after);
  std::uint64_t Size() const { return size_; }
  std::uint64_t After() const { return after_; }

 private:
  std::uint64_t size_;
  std::uint64_t after_;
};

// "(268,000 MB needed, 6,100 MB available)": megabytes of 10^6 bytes,
// the need rounded up and what is available rounded down, grouped by ",".
std::string MemorySizesText(std::uint64_t needed, std::uint64_t available);

// "(an allocation of 3 MB failed after 1,204 MB)", the size rounded up and
// what was taken before down; without "of N MB" for a size not known (0),
// without "after M MB" when less than a megabyte was taken before.
std::string AllocationFailedText(std::uint64_t size, std::uint64_t after);

// Megabytes (10^6 bytes) grouped by ",": MegabytesText(1'234'567'890, false) -> "1,234";
// rounded up when `up`.
std::string MegabytesText(std::uint64_t bytes, bool up);
