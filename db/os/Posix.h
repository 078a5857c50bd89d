// The program's calls into the system for files, folders and memory, made in
// one place (LevelDB's util/env_posix.cc is the model): each call is retried
// when a signal interrupts it, and each failure comes back as its errno, so
// that whoever reports it names the file and the system's reason.
//
//   ErrorText(ENOSPC)                        -> "No space left on device"
//   ErrorMessage("Cannot read /x/a.ini", EACCES) -> "Cannot read /x/a.ini: Permission denied"
//
// Nothing here throws: a call that fails returns its errno (or an invalid
// descriptor with the errno beside it), and the caller decides what it means.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace posix {

// The system's words for `error`.
std::string ErrorText(int error);
// "<context>: <ErrorText(error)>".
std::string ErrorMessage(std::string_view context, int error);

// A file descriptor, closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  explicit operator bool() const { return Valid(); }
  // Gives the descriptor up without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now: 0, or the errno of a close that reports a failure (a write
  // that did not reach the disk after all). An interrupted close counts as
  // done: the descriptor is gone either way on Linux.
  int Close();

 private:
  int fd_ = -1;
};

// open(2) and openat(2). `error` (when given) is set to the errno of a failure.
UniqueFd Open(const std::string& path, int flags, mode_t mode = 0, int* error = nullptr);
UniqueFd OpenAt(int folderFd, const std::string& name, int flags, mode_t mode = 0, int* error = nullptr);

// A folder held open to look into and to make files in (O_PATH | O_DIRECTORY;
// `path` empty: the working folder).
UniqueFd OpenFolder(const std::string& path, int* error = nullptr);

// One entry of a folder listing: its name and its type as the listing gives
// it (DT_REG, DT_DIR, DT_LNK, ...; DT_UNKNOWN where the file system does not say).
struct FolderEntry {
  std::string name;
  unsigned char type;
};

// Every entry of the folder but "." and "..", in the order the system lists
// them, appended to `entries`: 0, or the errno when the folder cannot be
// opened or read (the entries read before a read error stay).
int ListFolder(const std::string& path, std::vector<FolderEntry>& entries);
// The same for a folder held open (OpenFolder); the descriptor stays open.
int ListFolderAt(int folderFd, std::vector<FolderEntry>& entries);

// A file without a name in the folder held open as `folderFd`, open for
// writing (openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode)): no
// other program sees it in the folder, and it vanishes with its last
// descriptor unless LinkUnnamedFile gives it a name first. `error` (when
// given) is set to the errno of a failure; a file system without unnamed
// files gives one for which UnnamedFilesUnsupported is true.
UniqueFd OpenUnnamedFile(int folderFd, mode_t mode, int* error = nullptr);
// Whether `error` from OpenUnnamedFile says only that the folder's file
// system (or the kernel) has no unnamed files: EOPNOTSUPP, EISDIR (a kernel
// that knows no O_TMPFILE takes it for O_DIRECTORY) or EINVAL.
bool UnnamedFilesUnsupported(int error);
// Gives the unnamed file `fd` the name `name` in the folder `folderFd`
// (linkat with AT_EMPTY_PATH where the process may, else through
// /proc/self/fd). Never replaces and never follows anything of that name:
// 0, or the errno (EEXIST when the name is taken).
int LinkUnnamedFile(int fd, int folderFd, const std::string& name);

// The bytes free for an unprivileged user (statvfs f_bavail) on the file
// system of `fd`: 0 and `bytes` set, or the errno.
int FreeRoom(int fd, std::uint64_t& bytes);

// What WriteAll did: the bytes written, and 0 or the errno that stopped it.
struct WriteResult {
  std::uint64_t written = 0;
  int error = 0;
};

// Writes every byte of `bytes` to `fd`, in writes of at most `mostPerWrite`
// bytes, each continued while the system takes less. A write that takes
// nothing (which only a full device does) stops it with ENOSPC.
WriteResult WriteAll(int fd, std::string_view bytes, std::size_t mostPerWrite = std::size_t{1} << 20);

// Appends what `fd` gives until its end to `out`, so that `out` holds at most
// `most` bytes: 0; the errno of a read that failed; EFBIG when there is more
// (then `out` holds one byte more than `most`). A device that never ends
// (/dev/zero) costs `most` bytes, no more. Reads into `out`'s own room, so a
// caller that reserves `most` + 1 bytes first leaves no copy of the bytes in
// memory that was given back.
int ReadAll(int fd, std::size_t most, std::string& out);

// What a type of file (of st_mode) is called in a message: "a folder", "a
// symbolic link", "a named pipe", "a socket", "a device", else "a file".
std::string_view FileTypeName(mode_t mode);

// What tells one state of a file from another: which file it is (device and
// inode), its type and mode, its size, and the times of its last change of
// content and of status (nanoseconds, as the file system keeps them).
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileState Of(const struct stat& info);
  bool operator==(const FileState& other) const;
};

// Makes the folder `path` and every missing folder above it (mode 0777 less
// the umask): 0, also when it exists already, or the errno (ENOTDIR where a
// file stands in the way).
int MakeFolders(const std::string& path);

// Puts `bytes` in place of the content of the file `path`, so that the file
// holds either all of the old bytes or all of the new ones: a new file beside
// it (its name and ".XXXXXX"), every write, the mode `mode` and the fsync
// checked, then renamed over it. When `path` is a symbolic link (or a chain of
// them) the file it leads to is replaced and the links stay; a file that does
// not exist yet is made. 0, or the errno of the first step that failed; the new
// file is then removed and the old one is as it was. `stillCurrent`, when
// given, is asked once the new file is whole on disk, right before the
// rename: false (the old file changed since its bytes were read, say) removes
// the new file and gives ECANCELED.
int ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode,
                const std::function<bool()>& stillCurrent = {});

// The user's home folder: $HOME when it is set and not empty, else the home
// folder of the user's entry in the password database (a job started by cron
// or a system service may have no HOME); empty when neither gives one.
std::string HomeFolder();

// Private anonymous memory of `size` bytes from the kernel (mmap), given back
// with UnmapMemory; nullptr when the kernel refuses it.
void* MapMemory(std::size_t size);
void UnmapMemory(void* memory, std::size_t size) noexcept;

}  // namespace posix
