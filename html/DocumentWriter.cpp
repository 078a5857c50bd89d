#include "html/DocumentWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/Exception.h"
#include "html/LineBreaks.h"

namespace {

// Closes the descriptor when it goes out of scope, unless it was closed already.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor over without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now; false when the system reports a failure (a write that did not
  // reach the disk after all).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

[[noreturn]] void CannotCreate(const std::string& path) { throw EFCreateError("Cannot create file " + path); }
[[noreturn]] void WriteFailed() { throw EWriteError("Stream write error"); }

// Opens `path` for writing, created when missing, locked and emptied. An
// existing file is emptied only once it is open and locked, so a failure
// before that leaves it as it was.
int CreateLocked(const std::string& path) {
  int fd;
  do {
    // O_NONBLOCK: a FIFO of that name without a reader must not hang the open.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) CannotCreate(path);
  FileHandle file(fd);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) CannotCreate(path);
  // Another writer holding the file makes it a file that cannot be created.
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked < 0 && errno == EINTR);
  if (locked < 0 && errno != ENOLCK && errno != EINVAL && errno != EOPNOTSUPP) CannotCreate(path);
  struct stat info;
  if (::fstat(fd, &info) != 0) CannotCreate(path);
  if (S_ISREG(info.st_mode) && info.st_size != 0) {
    int truncated;
    do {
      truncated = ::ftruncate(fd, 0);
    } while (truncated < 0 && errno == EINTR);
    if (truncated < 0) CannotCreate(path);
  }
  return file.Release();
}

}  // namespace

void SaveDocument(std::string_view text, const std::string& path, TTextForm form) {
  std::string normalized;
  std::string_view bytes = text;
  if (form != TTextForm::kCrLf && !IsCrLfText(text)) {
    ToCrLfText(text, normalized);
    bytes = normalized;
  }

  FileHandle file(CreateLocked(path));
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(file.get(), p, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      WriteFailed();
    }
    if (written == 0) WriteFailed();
    p += written;
    left -= static_cast<std::size_t>(written);
  }
  if (!file.Close()) WriteFailed();
}
