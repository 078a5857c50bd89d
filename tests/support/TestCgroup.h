// A memory cgroup of its own for one test, with a limit, made under the
// process's own memory cgroup and removed afterwards: a child of the version
// 1 memory controller's folder (/sys/fs/cgroup/memory/...), or of the
// unified hierarchy's where the memory controller is given to children
// there. Making one needs root (CI runs as root); where none can be made,
// Made() is false and Why() says why, for a skip. Programs run in it as a
// container's or a systemd unit's with MemoryMax would: the kernel kills
// what outgrows the limit.
#pragma once

#include <cstdint>
#include <string>

class TestCgroup {
 public:
  static TestCgroup WithMemoryLimit(std::uint64_t bytes);

  TestCgroup(TestCgroup&& other) noexcept;
  TestCgroup& operator=(TestCgroup&&) = delete;
  ~TestCgroup();

  bool Made() const { return !folder_.empty(); }
  const std::string& Why() const { return why_; }
  // Moves the calling process into the cgroup (a child between fork and
  // exec): true when it is in.
  bool Enter() const;
  // The most memory its processes held at once, in bytes (0 when not told).
  std::uint64_t PeakBytes() const;
  // Times the kernel's OOM killer ended one of its processes (-1 when not told).
  long OomKills() const;

 private:
  TestCgroup(std::string folder, bool unified, std::string why)
      : folder_(std::move(folder)), unified_(unified), why_(std::move(why)) {}

  std::string folder_;  // empty when none was made
  bool unified_ = false;
  std::string why_;
};
