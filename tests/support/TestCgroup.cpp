/*
 * Makes a cgroup folder, sets its memory limit and talks to the kernel through the control files
 * in it. WithMemoryLimit tries version 1 first and the unified hierarchy second; its choice, kept
 * in unified_, decides which files PeakBytes and OomKills read. An empty folder_ means there is no
 * group to enter, measure or remove.
 */
#include "support/TestCgroup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace {

// A file that cannot be opened reads as empty, which the callers take as "not there".
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // The kernel accepts or refuses a value when it is written, so the buffer must go out before the
  // stream's state is tested.
  out.flush();
  return static_cast<bool>(out);
}

// The path of the process's cgroup in the hierarchy of the line whose
// controllers are `controllers` ("memory" for version 1, "" for the unified one).
std::string OwnCgroup(const std::string& controllers) {
  // A line is number:controllers:path; "4:memory:/a" gives "/a" for "memory", and "0::/b" gives
  // "/b" for the unified hierarchy.
  std::istringstream lines(ReadText("/proc/self/cgroup"));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string list = line.substr(first + 1, second - first - 1);
    // The added commas make whole names match: "memory" is found in "cpu,memory" but not in a
    // longer name that contains it.
    const bool match = controllers.empty() ? list.empty() && line.compare(0, first, "0") == 0
                                           : ("," + list + ",").find("," + controllers + ",") != std::string::npos;
    if (match) return line.substr(second + 1);
  }
  return {};
}

std::uint64_t NumberIn(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (key.empty()) return std::stoull(line);
    // The space after the key matters: "oom_kill 3" gives 3, while "oom_kill_disable 0" is passed
    // over.
    if (line.compare(0, key.size() + 1, key + " ") == 0) return std::stoull(line.substr(key.size() + 1));
  }
  return 0;
}

}  // namespace

TestCgroup TestCgroup::WithMemoryLimit(std::uint64_t bytes) {
  // One name per process: a second group under the same parent fails at mkdir while the first
  // still exists.
  const std::string name = "/zerv-test-" + std::to_string(::getpid());
  const std::string limit = std::to_string(bytes);
  // Version 1: any folder of the memory controller takes a limit.
  const std::string v1 = OwnCgroup("memory");
  if (!v1.empty()) {
    const std::string folder = "/sys/fs/cgroup/memory" + (v1 == "/" ? std::string() : v1) + name;
    if (::mkdir(folder.c_str(), 0755) == 0) {
      if (WriteText(folder + "/memory.limit_in_bytes", limit)) return TestCgroup(folder, false, {});
      ::rmdir(folder.c_str());
    }
  }
  // The unified hierarchy: only where the process's cgroup gives the memory controller to its children.
  const std::string v2 = OwnCgroup("");
  // cgroup.controllers lies at the top of a unified mount; without it there, the unified hierarchy
  // is looked for in its own subfolder.
  const std::string root = ReadText("/sys/fs/cgroup/cgroup.controllers").empty() ? "/sys/fs/cgroup/unified"
                                                                                  : "/sys/fs/cgroup";
  if (!v2.empty()) {
    const std::string parent = root + (v2 == "/" ? std::string() : v2);
    if (ReadText(parent + "/cgroup.subtree_control").find("memory") != std::string::npos) {
      const std::string folder = parent + name;
      if (::mkdir(folder.c_str(), 0755) == 0) {
        if (WriteText(folder + "/memory.max", limit)) return TestCgroup(folder, true, {});
        ::rmdir(folder.c_str());
      }
    }
  }
  return TestCgroup({}, false,
                    "no memory cgroup of our own could be made here (neither the version 1 memory controller nor "
                    "a unified cgroup that gives the memory controller to its children)");
}

// The source's folder_ is emptied so that its destructor does not remove the group now owned here.
TestCgroup::TestCgroup(TestCgroup&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), unified_(other.unified_), why_(std::move(other.why_)) {}

TestCgroup::~TestCgroup() {
  if (folder_.empty()) return;
  // Its last process may still be leaving.
  for (int i = 0; i < 50 && ::rmdir(folder_.c_str()) != 0 && errno == EBUSY; ++i) {
    // Only EBUSY is retried, 50 times at most, so the wait is about one second.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TestCgroup::Enter() const {
  return !folder_.empty() && WriteText(folder_ + "/cgroup.procs", std::to_string(::getpid()));
}

std::uint64_t TestCgroup::PeakBytes() const {
  if (folder_.empty()) return 0;
  const std::string text = ReadText(folder_ + (unified_ ? "/memory.peak" : "/memory.max_usage_in_bytes"));
  return text.empty() ? 0 : NumberIn(text, "");
}

long TestCgroup::OomKills() const {
  if (folder_.empty()) return -1;
  const std::string text = ReadText(folder_ + (unified_ ? "/memory.events" : "/memory.oom_control"));
  if (text.empty()) return -1;
  return static_cast<long>(NumberIn(text, "oom_kill"));
}
