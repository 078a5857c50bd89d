// A file system of its own, mounted on a folder for one test and unmounted
// afterwards: a tmpfs of a given size (a small or full disk, whose free room
// is known), or a FAT image through FUSE (names that ignore letter case, no
// files without a name). Mounting needs root (CI runs as root) and, for FAT,
// mkfs.vfat, fusefat and /dev/fuse (tools/install-deps); where it cannot be
// had, Mounted() is false and Why() says what is missing, for a skip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

class TestFileSystem {
 public:
  // A tmpfs of `bytes` (a multiple of 4096) on the existing empty folder `at`.
  static TestFileSystem Tmpfs(const std::filesystem::path& at, std::uint64_t bytes);
  // A FAT file system of `kibibytes` in the image file `image`, on the existing empty folder `at`.
  static TestFileSystem Fat(const std::filesystem::path& at, const std::filesystem::path& image,
                            unsigned kibibytes = 1024);

  TestFileSystem(TestFileSystem&& other) noexcept;
  TestFileSystem& operator=(TestFileSystem&&) = delete;
  ~TestFileSystem();

  bool Mounted() const { return !at_.empty(); }
  const std::string& Why() const { return why_; }

 private:
  TestFileSystem(std::filesystem::path at, bool fuse, std::string why)
      : at_(std::move(at)), fuse_(fuse), why_(std::move(why)) {}

  std::filesystem::path at_;  // empty when not mounted
  bool fuse_ = false;
  std::string why_;
};
