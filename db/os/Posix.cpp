#include "db/os/Posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace posix {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Lists the open folder `dir` and closes it.
int ReadListing(DIR* opened, std::vector<FolderEntry>& entries) {
  const std::unique_ptr<DIR, DirCloser> dir(opened);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) return errno;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), entry->d_type});
  }
}

}  // namespace

std::string ErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r: the text may be in the buffer or a static string.
  return ::strerror_r(error, buffer, sizeof buffer);
}

std::string ErrorMessage(std::string_view context, int error) {
  std::string message(context);
  message += ": ";
  message += ErrorText(error);
  return message;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Close() {
  const int fd = Release();
  if (fd < 0) return 0;
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

UniqueFd Open(const std::string& path, int flags, mode_t mode, int* error) {
  return OpenAt(AT_FDCWD, path, flags, mode, error);
}

UniqueFd OpenAt(int folderFd, const std::string& name, int flags, mode_t mode, int* error) {
  int fd;
  do {
    fd = ::openat(folderFd, name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && error) *error = errno;
  return UniqueFd(fd);
}

UniqueFd OpenFolder(const std::string& path, int* error) {
  return Open(path.empty() ? "." : path, O_PATH | O_DIRECTORY, 0, error);
}

int ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  int error = 0;
  UniqueFd fd = Open(path, O_RDONLY | O_DIRECTORY, 0, &error);
  if (!fd) return error;
  DIR* dir = ::fdopendir(fd.get());
  if (!dir) return errno;
  fd.Release();  // the listing owns it now
  return ReadListing(dir, entries);
}

int ListFolderAt(int folderFd, std::vector<FolderEntry>& entries) {
  // A descriptor of O_PATH cannot be read: the listing opens the folder anew through it.
  int error = 0;
  UniqueFd fd = OpenAt(folderFd, ".", O_RDONLY | O_DIRECTORY, 0, &error);
  if (!fd) return error;
  DIR* dir = ::fdopendir(fd.get());
  if (!dir) return errno;
  fd.Release();
  return ReadListing(dir, entries);
}

UniqueFd OpenUnnamedFile(int folderFd, mode_t mode, int* error) {
  return OpenAt(folderFd, ".", O_TMPFILE | O_WRONLY, mode, error);
}

bool UnnamedFilesUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

int LinkUnnamedFile(int fd, int folderFd, const std::string& name) {
  // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; without it the call says ENOENT
  // and the link through /proc, which needs no privilege, is tried.
  if (::linkat(fd, "", folderFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT) return errno;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

int FreeRoom(int fd, std::uint64_t& bytes) {
  struct statvfs info {};
  int result;
  do {
    result = ::fstatvfs(fd, &info);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return errno;
  bytes = static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
  return 0;
}

WriteResult WriteAll(int fd, std::string_view bytes, std::size_t mostPerWrite) {
  WriteResult result;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), mostPerWrite));
    if (written < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      return result;
    }
    if (written == 0) {
      result.error = ENOSPC;
      return result;
    }
    result.written += static_cast<std::uint64_t>(written);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return result;
}

int ReadAll(int fd, std::size_t most, std::string& out) {
  const std::size_t limit = most + 1;  // one byte more tells a file that is too large
  while (out.size() < limit) {
    if (out.size() == out.capacity()) {
      out.reserve(std::min(limit, std::max<std::size_t>(4096, 2 * out.capacity())));
    }
    const std::size_t start = out.size();
    const std::size_t room = std::min(out.capacity(), limit) - start;
    out.resize(start + room);
    ssize_t got;
    do {
      got = ::read(fd, out.data() + start, room);
    } while (got < 0 && errno == EINTR);
    const int error = got < 0 ? errno : 0;
    out.resize(start + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got <= 0) return error;
  }
  return EFBIG;
}

std::string_view FileTypeName(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a file";
}

FileState FileState::Of(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_mode, info.st_size, info.st_mtim, info.st_ctim};
}

bool FileState::operator==(const FileState& other) const {
  const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  return device == other.device && inode == other.inode && mode == other.mode && size == other.size &&
         same(modified, other.modified) && same(changed, other.changed);
}

int MakeFolders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return error.value();
}

int ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode,
                const std::function<bool()>& stillCurrent) {
  // The file at the end of the links, each relative to the folder of its link.
  std::string target = path;
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    if (links == 40) return ELOOP;
    std::string next(std::max<std::size_t>(static_cast<std::size_t>(info.st_size), PATH_MAX) + 1, '\0');
    const ssize_t length = ::readlink(target.c_str(), next.data(), next.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) == next.size()) return ENAMETOOLONG;
    next.resize(static_cast<std::size_t>(length));
    const std::size_t slash = target.rfind('/');
    if (!next.empty() && next.front() != '/' && slash != std::string::npos) next.insert(0, target, 0, slash + 1);
    target = std::move(next);
  }

  std::string fresh = target + ".XXXXXX";
  UniqueFd fd(::mkostemp(fresh.data(), O_CLOEXEC));
  if (!fd) return errno;
  int error = WriteAll(fd.get(), bytes).error;
  if (error == 0 && ::fchmod(fd.get(), mode) != 0) error = errno;
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (error == 0) error = fd.Close();
  if (error == 0 && stillCurrent && !stillCurrent()) error = ECANCELED;
  if (error == 0 && ::rename(fresh.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(fresh.c_str());
  return error;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (std::size_t{1} << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  return found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

void* MapMemory(std::size_t size) {
  void* const memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void UnmapMemory(void* memory, std::size_t size) noexcept {
  if (memory) ::munmap(memory, size);
}

}  // namespace posix
