// Where the table producer composes a document: the text grows at its end,
// piece by piece, into room that the sink hands out.
//
//   char* p = sink.Room(n);   // room for at least n bytes, in one run
//   ... write k <= n bytes at p ...
//   sink.Advance(k);          // the k bytes join the text
//
// Room(n) is an inline comparison of two pointers; only when the room left
// is too small does the sink's slow path (MakeRoom) run. The room given by
// Room(n) stays valid until the next Room, Append or Forecast.
//
// Forecasts: whenever WantsForecast() says so (an inline comparison), the
// producer tells the sink how much is still to come (Forecast). The string
// sink reserves room for it ahead, so the text is not moved again and again;
// the block document checks that it will fit in the memory there is, and the
// file sink that it will fit in the room left on its file system.
//
// Three sinks:
//   TStringSink     the text in one std::string, for tests and the fuzzers;
//                   the string is moved as it grows, as strings are.
//   TFileSink       the text written to a file as it is composed, in writes
//                   of at most 1 MiB from one buffer of that size: the
//                   export's way, into a file without a name (DocumentWriter.h).
//   TBlockDocument  the text in a list of blocks of 2 MiB, for the export
//                   into a folder that has no unnamed files: a byte, once
//                   taken in, is never moved or copied again (a piece larger
//                   than a block gets a block of its own), and the document
//                   is saved block by block once whole.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Exception.h"

class TDocumentSink {
 public:
  TDocumentSink(const TDocumentSink&) = delete;
  TDocumentSink& operator=(const TDocumentSink&) = delete;

  // Room for `n` more bytes at the end of the text, in one run.
  char* Room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - next_) < n) [[unlikely]] {
      MakeRoom(n);
    }
    return next_;
  }
  // Takes the next `n` bytes of the room in. REQUIRES: n <= the room last given.
  void Advance(std::size_t n) { next_ += n; }
  void Append(std::string_view piece) {
    if (piece.empty()) return;
    std::memcpy(Room(piece.size()), piece.data(), piece.size());
    next_ += piece.size();
  }
  // The bytes taken in so far.
  std::uint64_t Size() const { return before_ + static_cast<std::uint64_t>(next_ - start_); }

  // True when the sink wants to hear what is still to come.
  bool WantsForecast() const { return Size() >= forecastAt_; }
  // About `rest` more bytes will follow, in pieces of up to about `largestPiece`.
  // Only a hint: a wrong forecast never changes the text. The block document
  // fails with ENotEnoughMemory when the rest will not fit in memory.
  virtual void Forecast(std::uint64_t rest, std::size_t largestPiece) = 0;

 protected:
  TDocumentSink() = default;
  ~TDocumentSink() = default;

  // Makes start_, next_ and end_ describe room for at least `n` bytes; the
  // text already taken in stays as it is (Size() is unchanged).
  virtual void MakeRoom(std::size_t n) = 0;

  // The run of memory the text currently grows in: [start_, next_) is text,
  // [next_, end_) room. before_ counts the text held before start_.
  char* start_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::uint64_t before_ = 0;
  // WantsForecast() once the text has reached this size.
  std::uint64_t forecastAt_ = 0;
};

// The text in one std::string: out[0, Size()). While the sink lives, the
// string runs ahead of the text with a zero-filled tail; the sink cuts it
// back to the text when it ends, on every path. What the string held before
// stays in front of the text.
class TStringSink final : public TDocumentSink {
 public:
  explicit TStringSink(std::string& out);
  ~TStringSink();

  // Reserves room for the rest (an eighth more, and two of the largest
  // pieces), at most 1 GiB at once and at least an eighth of the text so far,
  // so that the copies stay linear in the text however wrong the forecasts.
  // A reservation that fails is let go: the string then grows as it goes.
  void Forecast(std::uint64_t rest, std::size_t largestPiece) override;

 private:
  void MakeRoom(std::size_t n) override;
  void Repoint(std::size_t size);

  std::string& out_;
};

// The free room of a file system, against which the forecasts of a document
// saved there are checked: a document that will not fit fails before it
// outgrows the room (ENotEnoughRoom), rather than with a write that falls
// short. The room is read (fstatvfs, f_bavail: what `df` shows as available)
// at most once per forecast.
class TRoomGauge {
 public:
  // `fd`: a file or folder on that file system; -1 checks nothing.
  explicit TRoomGauge(int fd = -1) : fd_(fd) {}
  // Fails with ENotEnoughRoom(expected, the room for it) when the document,
  // expected to take `expected` bytes of which `onDisk` are there already,
  // will not fit. A file system that does not tell its room passes.
  void Check(std::uint64_t expected, std::uint64_t onDisk) const;

 private:
  int fd_;
};

// A document of `needed` bytes where its file system has `free` bytes for it.
class ENotEnoughRoom : public Exception {
 public:
  ENotEnoughRoom(std::uint64_t needed, std::uint64_t free);
  std::uint64_t Needed() const { return needed_; }
  std::uint64_t Free() const { return free_; }

 private:
  std::uint64_t needed_;
  std::uint64_t free_;
};

// The text written to the file `fd` as it is composed: it gathers in one
// buffer of kBufferSize bytes, which is written whenever it is full (a piece
// larger than the buffer gets a buffer of its size for as long as it is
// composed), each write continued while the system takes less. The file
// receives the text in order and nothing else; Finish() writes the rest.
//
// Room: every forecast is checked against the file system's free room (see
// TRoomGauge), the first one before anything is written.
//
// Failures: EWriteError "Stream write error" when a write cannot complete (a
// full disk, a size limit); the bytes written before it stay in the file
// (Written()), the text after them is lost and the sink takes no more.
// ENotEnoughRoom from a forecast. The descriptor is not owned.
class TFileSink final : public TDocumentSink {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  explicit TFileSink(int fd, std::size_t bufferSize = kBufferSize);
  ~TFileSink();

  void Forecast(std::uint64_t rest, std::size_t largestPiece) override;
  // Writes what the buffer still holds. Fails as a write does.
  void Finish();

  // The bytes the file has received.
  std::uint64_t Written() const { return written_; }
  // The errno of the write that failed, 0 while none has.
  int WriteErrno() const { return writeErrno_; }
  // The document's expected size: the largest of its size and the last forecast.
  std::uint64_t ExpectedSize() const;

 private:
  void MakeRoom(std::size_t n) override;
  // Writes [start_, next_) and starts the buffer afresh.
  void Flush();

  int fd_;
  std::size_t bufferSize_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;  // of buffer_
  std::uint64_t written_ = 0;
  int writeErrno_ = 0;
  std::uint64_t expected_ = 0;
  TRoomGauge room_;
};

// The text in blocks of `blockSize` bytes (a piece larger than that gets a
// block of its own), never moved once taken in. Memory: before each block of
// its own, and when a forecast says what is still to come, the document
// checks that what it will need fits in what AvailableMemoryBytes() reports,
// and fails with ENotEnoughMemory(the whole document's expected size, the
// bytes available) when it does not. A fresh reading is taken only when the
// last one does not answer clearly (the document grew by an eighth of what
// was available then, or the need comes within half of it). A block the
// system refuses fails with EAllocationFailed(its size, the text so far).
// Room: the forecasts are checked against the room of the file system it
// will be saved on too, when one is given (SetRoom).
class TBlockDocument final : public TDocumentSink {
 public:
  // Each block is saved in two writes of 1 MiB.
  static constexpr std::size_t kBlockSize = std::size_t{2} << 20;

  explicit TBlockDocument(std::size_t blockSize = kBlockSize);
  ~TBlockDocument();

  void Forecast(std::uint64_t rest, std::size_t largestPiece) override;
  // The document's expected size: the largest of its size and what the last
  // forecast or room asked for added up to.
  std::uint64_t ExpectedSize() const;
  // The room the document will be saved in; kept until Clear().
  void SetRoom(TRoomGauge room) { room_ = room; }

  // The text in order, as the blocks hold it: Block(0) .. Block(BlockCount() - 1).
  std::size_t BlockCount() const { return blocks_.size(); }
  std::string_view Block(std::size_t index) const;
  // A copy of the whole text (for tests).
  std::string Text() const;

  // Empties the document and gives its memory back.
  void Clear();

 private:
  // A block's memory, mapped from the kernel, or from malloc when it is
  // smaller than kMappedFrom.
  class BlockBytes {
   public:
    static constexpr std::size_t kMappedFrom = std::size_t{64} << 10;

    BlockBytes() = default;
    // Fails with std::bad_alloc.
    explicit BlockBytes(std::size_t capacity);
    BlockBytes(BlockBytes&& other) noexcept;
    BlockBytes& operator=(BlockBytes&& other) noexcept;
    ~BlockBytes();

    char* get() const { return bytes_; }

   private:
    char* bytes_ = nullptr;
    std::size_t capacity_ = 0;
  };

  struct Storage {
    BlockBytes bytes;
    std::size_t size;  // bytes of text; of the last block, as of its last MakeRoom
  };

  void MakeRoom(std::size_t n) override;
  // Fails when `need`, the whole document's bytes, will not fit beside what it holds.
  void CheckMemory(std::uint64_t need);

  std::size_t blockSize_;
  std::vector<Storage> blocks_;
  std::uint64_t expected_ = 0;
  TRoomGauge room_;
  // The last reading of the memory available and the document's size then.
  bool read_ = false;
  std::uint64_t availableAtRead_ = 0;
  std::uint64_t sizeAtRead_ = 0;
};
