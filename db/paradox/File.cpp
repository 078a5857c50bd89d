/*
 * Positioned reads of exactly n bytes, from a regular file on disk or from bytes already in
 * memory. Opening checks the file and fixes its size once; after that a read either fills the
 * whole output or throws an EDBEngineError carrying the file's context line. Running out of bytes
 * is kCorrupt, an error of the system is kFileAccess. ReadOrFailure turns the throw into a value
 * for callers that go on past damage.
 */
#include "db/paradox/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "db/EDBEngineError.h"
#include "db/os/Posix.h"
#include "db/text/Ascii.h"

namespace paradox {

namespace {

std::string Lowered(std::string_view role) {
  std::string text(role);
  if (!text.empty()) text[0] = AsciiLower(text[0]);
  return text;
}

}  // namespace

// contextLine_ is built from path_, since `path` has been moved from; path_ must therefore stay
// declared before contextLine_ in the class.
RandomAccessFile::RandomAccessFile(std::string path, std::string_view role, std::uint64_t size)
    : path_(std::move(path)), role_(Lowered(role)), contextLine_(std::string(role) + ": " + path_), size_(size) {}

namespace {

[[noreturn]] void ThrowShortRead(const RandomAccessFile& file, std::uint64_t offset) {
  throw EDBEngineError(TDBErrorKind::kCorrupt,
                       "Unexpected end of file at offset " + std::to_string(offset) +
                           " (the file was truncated or changed while it was read).",
                       {file.ContextLine()});
}

class PosixFile final : public RandomAccessFile {
 public:
  PosixFile(std::string path, std::string_view role, std::uint64_t size, posix::UniqueFd fd)
      : RandomAccessFile(std::move(path), role, size), fd_(std::move(fd)) {}

  void ReadExactly(std::uint64_t offset, std::size_t n, std::uint8_t* out) const override {
    std::size_t done = 0;
    // pread may give fewer bytes than asked: of 4096 wanted and 1000 got, the next turn asks for
    // 3096 at offset + 1000.
    while (done < n) {
      const ssize_t got = ::pread(fd_.get(), out + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        // Saved first, because building the message may change errno.
        const int error = errno;
        throw EDBEngineError(TDBErrorKind::kFileAccess, "Cannot read the " + Role() + ": " + posix::ErrorText(error),
                             {ContextLine()});
      }
      // Zero bytes means the end of the file; without this exit the loop would never finish. The
      // offset named is that of the first missing byte.
      if (got == 0) ThrowShortRead(*this, offset + done);
      done += static_cast<std::size_t>(got);
    }
  }

 private:
  posix::UniqueFd fd_;
};

class InMemoryFile final : public RandomAccessFile {
 public:
  InMemoryFile(const std::string& path, std::string_view role, std::string_view bytes)
      : RandomAccessFile(path, role, bytes.size()), bytes_(bytes) {}

  void ReadExactly(std::uint64_t offset, std::size_t n, std::uint8_t* out) const override {
    // Written as a subtraction so that offset + n cannot wrap. With 100 bytes, offset 90 and n 20,
    // 20 > 10 throws, naming offset 90, the start of the read.
    if (offset > bytes_.size() || n > bytes_.size() - offset) ThrowShortRead(*this, offset);
    if (n != 0) std::memcpy(out, bytes_.data() + offset, n);
  }

 private:
  // Not owned: the bytes must outlive this object.
  std::string_view bytes_;
};

}  // namespace

std::optional<EDBEngineError> ReadOrFailure(const RandomAccessFile& file, std::uint64_t offset, std::size_t n,
                                            std::uint8_t* out) {
  try {
    file.ReadExactly(offset, n, out);
  } catch (const EDBEngineError& error) {
    // After a failure `out` may hold part of the data, so its contents must not be used.
    return error;
  }
  return std::nullopt;
}

std::unique_ptr<RandomAccessFile> OpenReadOnlyFile(const std::string& path, std::string_view role) {
  const std::string context = std::string(role) + ": " + path;
  // O_NONBLOCK: a FIFO (or a device) of that name must not hang the open; it
  // is refused below. Reads of a regular file do not heed the flag.
  int error = 0;
  posix::UniqueFd fd = posix::Open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0, &error);
  if (!fd) {
    throw EDBEngineError(TDBErrorKind::kFileAccess, "Cannot open the " + Lowered(role) + ": " + posix::ErrorText(error),
                         {context});
  }
  // Asks the open descriptor, not the path, so the file checked is the one later read even if the
  // name is replaced meanwhile.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    error = errno;
    throw EDBEngineError(TDBErrorKind::kFileAccess, "Cannot open the " + Lowered(role) + ": " + posix::ErrorText(error),
                         {context});
  }
  if (!S_ISREG(info.st_mode)) {
    throw EDBEngineError(TDBErrorKind::kFileAccess, "Cannot open the " + Lowered(role) + ": it is not a regular file",
                         {context});
  }
  return std::make_unique<PosixFile>(path, role, static_cast<std::uint64_t>(info.st_size), std::move(fd));
}

std::unique_ptr<RandomAccessFile> MemoryFile(const std::string& path, std::string_view role,
                                             std::string_view bytes) {
  return std::make_unique<InMemoryFile>(path, role, bytes);
}

}  // namespace paradox
