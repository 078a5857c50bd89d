#include "db/os/Memory.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMegabyte = 1000 * 1000;

TMemoryProbe g_probe = nullptr;

// The value of `key` ("MemAvailable:") in kB in a /proc file, as bytes;
// kUnlimited when it cannot be read.
std::uint64_t ProcKilobytes(const char* path, const char* key) {
  std::FILE* file = std::fopen(path, "re");
  if (!file) return kUnlimited;
  const std::size_t keyLength = std::strlen(key);
  std::uint64_t bytes = kUnlimited;
  char line[256];
  while (std::fgets(line, sizeof line, file)) {
    if (std::strncmp(line, key, keyLength) != 0) continue;
    unsigned long long kilobytes = 0;
    if (std::sscanf(line + keyLength, "%llu", &kilobytes) == 1) bytes = kilobytes * 1024;
    break;
  }
  std::fclose(file);
  return bytes;
}

std::uint64_t SystemAvailableMemory() {
  std::uint64_t available = ProcKilobytes("/proc/meminfo", "MemAvailable:");
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const std::uint64_t used = ProcKilobytes("/proc/self/status", "VmSize:");
    const std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
    const std::uint64_t left = used == kUnlimited ? cap : (used < cap ? cap - used : 0);
    if (left < available) available = left;
  }
  return available;
}

std::string Grouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace

std::uint64_t AvailableMemoryBytes() { return g_probe ? g_probe() : SystemAvailableMemory(); }

void SetAvailableMemoryProbe(TMemoryProbe probe) { g_probe = probe; }

ENotEnoughMemory::ENotEnoughMemory(std::uint64_t needed, std::uint64_t available)
    : Exception("Not enough memory " + MemorySizesText(needed, available)), needed_(needed), available_(available) {}

std::string MemorySizesText(std::uint64_t needed, std::uint64_t available) {
  const std::uint64_t neededMb = needed / kMegabyte + (needed % kMegabyte != 0 ? 1 : 0);
  std::string text = "(";  // appended piece by piece: GCC 12 warns wrongly about "(" + a temporary
  text += Grouped(neededMb);
  text += " MB needed, ";
  text += Grouped(available / kMegabyte);
  text += " MB available)";
  return text;
}
