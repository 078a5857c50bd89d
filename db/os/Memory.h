// How much memory the program may still take, and the failure when a piece
// of work needs more than that.
//
// The figure is the smaller of two: what the kernel reports as available
// (MemAvailable in /proc/meminfo: free memory plus the page cache and the
// other memory it can reclaim without swapping), and what the address-space
// limit (RLIMIT_AS) leaves beside the address space in use. Where a figure
// cannot be read it does not count; with neither, the answer is "unlimited"
// (UINT64_MAX). The answer is a snapshot: callers ask again as they grow.
//
// Tests put a probe of their own in place of the system's.
#pragma once

#include <cstdint>
#include <string>

#include "db/Exception.h"

std::uint64_t AvailableMemoryBytes();

// nullptr restores the system's probe. Not thread-safe; set it before use.
using TMemoryProbe = std::uint64_t (*)();
void SetAvailableMemoryProbe(TMemoryProbe probe);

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

// "(268,000 MB needed, 6,100 MB available)": megabytes of 10^6 bytes,
// the need rounded up and what is available rounded down, grouped by ",".
std::string MemorySizesText(std::uint64_t needed, std::uint64_t available);
