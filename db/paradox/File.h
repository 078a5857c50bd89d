// Read-only files of the Paradox reader.
//
// A table is read with positioned reads (pread) into the reader's own
// buffers: never mapped (a file truncated while it is open would fault) and
// never copied whole into memory. The size is taken once, at open; a read
// that comes back short means the file was truncated or changed since, and
// fails with EDBEngineError. Every error names the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/EDBEngineError.h"

namespace paradox {

class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  const std::string& Path() const { return path_; }
  // The context line of errors about this file: "Table: /data/ORDERS.DB".
  const std::string& ContextLine() const { return contextLine_; }
  // "table" or "memo file", for the text of messages.
  const std::string& Role() const { return role_; }
  // The size at open.
  std::uint64_t Size() const { return size_; }

  // Reads exactly `n` bytes at `offset` into `out`. REQUIRES: offset + n <= Size().
  // Fails with EDBEngineError on an error or a short read.
  virtual void ReadExactly(std::uint64_t offset, std::size_t n, std::uint8_t* out) const = 0;

 protected:
  RandomAccessFile(std::string path, std::string_view role, std::uint64_t size);

 private:
  std::string path_;
  std::string role_;
  std::string contextLine_;
  std::uint64_t size_;
};

// ReadExactly with its failure returned instead of thrown: for a read whose
// failure is damage to report (see Damage.h) rather than to throw.
std::optional<EDBEngineError> ReadOrFailure(const RandomAccessFile& file, std::uint64_t offset, std::size_t n,
                                            std::uint8_t* out);

// Opens `path` read-only (O_RDONLY | O_CLOEXEC, and O_NONBLOCK so that a FIFO
// in its place cannot block the open). `role` names the file in messages:
// "Table" or "Memo file". Fails with EDBEngineError (with the system's
// reason) when it cannot be opened or is not a regular file.
std::unique_ptr<RandomAccessFile> OpenReadOnlyFile(const std::string& path, std::string_view role);

// A file whose bytes are held by the caller (for the fuzzer and the corpus
// test). `bytes` must outlive the file.
std::unique_ptr<RandomAccessFile> MemoryFile(const std::string& path, std::string_view role,
                                             std::string_view bytes);

}  // namespace paradox
