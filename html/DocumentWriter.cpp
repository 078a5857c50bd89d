/*
 * Saves documents as new files through POSIX descriptors. Both SaveDocument overloads end in
 * SaveFile, which creates the file relative to the folder's descriptor, lets a callback write the
 * bytes and then checks the close. The block overload writes into a folder the caller holds; the
 * text overload opens one for that call alone. A folder that failed to open keeps the descriptor
 * -1, which is tested before each use.
 */
#include "html/DocumentWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "db/Exception.h"
#include "html/DocumentSink.h"
#include "html/LineBreaks.h"

namespace {

constexpr std::size_t kMostPerWrite = std::size_t{1} << 20;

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
  // Closes now; false when the system reports a failure (a write that did not
  // reach the disk after all).
  bool Close() {
    // Cleared before closing, so the destructor cannot close the same number again after the
    // system has reused it.
    const int fd = fd_;
    fd_ = -1;
    // On Linux the descriptor is already released after EINTR, so this counts as closed and is not
    // retried.
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

[[noreturn]] void WriteFailed() { throw EWriteError("Stream write error"); }

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), kMostPerWrite));
    if (written < 0) {
      if (errno == EINTR) continue;
      WriteFailed();
    }
    // Without this, a write that takes nothing would loop forever.
    if (written == 0) WriteFailed();
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

int OpenFolder(const std::string& path) {
  const char* const name = path.empty() ? "." : path.c_str();
  int fd;
  do {
    fd = ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Creates `name` in `folder`, hands its descriptor to `write` and closes it.
template <class Write>
void SaveFile(const TDestinationFolder& folder, const std::string& name, Write write) {
  // If `write` throws, the destructor closes the file; on success the explicit Close reports
  // errors the destructor would swallow.
  FileHandle file(folder.CreateFile(name));
  write(file.get());
  if (!file.Close()) WriteFailed();
}

}  // namespace

// OpenFolder reads path_, so path_ must stay declared before fd_.
TDestinationFolder::TDestinationFolder(std::string path) : path_(std::move(path)), fd_(OpenFolder(path_)) {}

TDestinationFolder::~TDestinationFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> TDestinationFolder::Entries() const {
  std::vector<std::string> names;
  if (fd_ < 0) return names;
  // An O_PATH descriptor cannot be read, so the folder is reopened through it as "."; each listing
  // thus starts at the beginning.
  const int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return names;
  // On success the stream owns `listing` and closes it; on failure it must be closed by hand.
  const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listing));
  if (!dir) {
    ::close(listing);
    return names;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  return names;
}

bool TDestinationFolder::IsFolderEntry(const std::string& name) const {
  struct stat info {};
  return fd_ >= 0 && ::fstatat(fd_, name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
}

int TDestinationFolder::CreateFile(const std::string& name) const {
  int fd = -1;
  if (fd_ >= 0 && name.find('/') == std::string::npos) {
    do {
      fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) throw EFCreateError("Cannot create file " + path_ + name);
  return fd;
}

void SaveDocument(const TBlockDocument& document, const TDestinationFolder& folder, const std::string& name) {
  SaveFile(folder, name, [&](int fd) {
    for (std::size_t i = 0; i < document.BlockCount(); ++i) WriteAll(fd, document.Block(i));
  });
}

void SaveDocument(std::string_view text, const std::string& path) {
  std::string normalized;
  std::string_view bytes = text;
  // Text already in CR LF form is written without a copy; otherwise `bytes` views `normalized`,
  // which must outlive the save.
  if (!IsCrLfText(text)) {
    ToCrLfText(text, normalized);
    bytes = normalized;
  }
  const std::size_t slash = path.rfind('/');
  // "out/a.htm" gives folder "out/" and name "a.htm"; "a.htm" gives an empty folder path, opened
  // as ".".
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const TDestinationFolder folder(path.substr(0, nameStart));
  SaveFile(folder, path.substr(nameStart), [&](int fd) { WriteAll(fd, bytes); });
}
