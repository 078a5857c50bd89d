/*
 * Mounts a tmpfs by system call or a FAT image by shell commands. A failure comes back as an
 * object with an empty at_ and a reason, not as an exception; otherwise the destructor unmounts
 * at_ in the way fuse_ tells.
 */
#include "support/TestFileSystem.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The quotes keep the shell from splitting a path at spaces.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

TestFileSystem TestFileSystem::Tmpfs(const std::filesystem::path& at, std::uint64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    return TestFileSystem({}, false, std::string("no tmpfs could be mounted here: ") + std::strerror(errno));
  }
  return TestFileSystem(at, false, {});
}

TestFileSystem TestFileSystem::Fat(const std::filesystem::path& at, const std::filesystem::path& image,
                                   unsigned kibibytes) {
  const std::string mount = "mkfs.vfat -C " + Quoted(image) + " " + std::to_string(kibibytes) + " >/dev/null 2>&1 && fusefat -o rw+ " +
                            Quoted(image) + " " + Quoted(at) + " >/dev/null 2>&1";
  // The commands are joined by &&, so a failure of either gives a non-zero status.
  if (std::system(mount.c_str()) != 0) {
    return TestFileSystem({}, true, "no FAT file system could be mounted here (mkfs.vfat, then fusefat over /dev/fuse)");
  }
  return TestFileSystem(at, true, {});
}

// Emptying the source's at_ leaves one object to unmount the folder.
TestFileSystem::TestFileSystem(TestFileSystem&& other) noexcept
    : at_(std::exchange(other.at_, {})), fuse_(other.fuse_), why_(std::move(other.why_)) {}

TestFileSystem::~TestFileSystem() {
  if (at_.empty()) return;
  if (fuse_) {
    const std::string unmount = "fusermount -u " + Quoted(at_) + " >/dev/null 2>&1";
    // MNT_DETACH takes the mount out of the tree at once, even while files on it are still open.
    if (std::system(unmount.c_str()) != 0) ::umount2(at_.c_str(), MNT_DETACH);
  } else {
    ::umount2(at_.c_str(), MNT_DETACH);
  }
}
