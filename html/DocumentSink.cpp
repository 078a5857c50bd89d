/*
 * Grows a text at its end and holds it in a string, a file buffer or a list of memory blocks. The
 * sinks share one set of pointers: the caller writes at next_, and when the run up to end_ is too
 * short, MakeRoom repoints start_, next_ and end_ without changing Size(). Forecast reserves or
 * checks room for what is still to come and sets forecastAt_, the size at which it wants to be
 * told again. A file sink needs Finish() after the last piece, since its destructor writes
 * nothing.
 */
#include "html/DocumentSink.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

#include "db/os/Memory.h"
#include "db/os/Posix.h"

TStringSink::TStringSink(std::string& out) : out_(out) { Repoint(out.size()); }

TStringSink::~TStringSink() { out_.resize(static_cast<std::size_t>(Size())); }

// Needed after each resize or reserve of the string, which may move its bytes and leave the three
// pointers dangling.
void TStringSink::Repoint(std::size_t size) {
  start_ = out_.data();
  next_ = start_ + size;
  end_ = start_ + out_.size();
}

void TStringSink::MakeRoom(std::size_t n) {
  // The tail grows in steps within the capacity reserved, and beyond it only
  // as far as the piece needs (the string then doubles as strings do).
  constexpr std::size_t kStep = std::size_t{64} << 10;
  const std::size_t size = static_cast<std::size_t>(Size());
  std::size_t target = size + std::max(n, kStep);
  // With 100 bytes of text and a capacity of 200, a piece of 10 takes the target to 65636, which
  // is cut back to 200, so nothing is moved.
  if (target > out_.capacity()) target = std::max(out_.capacity(), size + n);
  out_.resize(target);
  Repoint(size);
}

void TStringSink::Forecast(std::uint64_t rest, std::size_t largestPiece) {
  constexpr std::uint64_t kMostAdded = std::uint64_t{1} << 30;
  constexpr std::uint64_t kSlack = 4096;  // the end of the table and the footer
  const std::size_t size = static_cast<std::size_t>(Size());
  // Capped before the sum below, so that a huge forecast cannot overflow it. A rest of 8000 with
  // pieces of 100 gives 8000 + 1000 + 200 + 4096 = 13296 bytes.
  rest = std::min(rest, kMostAdded);
  std::uint64_t added = rest + rest / 8 + 2 * std::uint64_t{largestPiece} + kSlack;
  added = std::min(std::max<std::uint64_t>(added, size / 8), kMostAdded);
  const std::uint64_t wanted = size + added;
  if (wanted > out_.capacity()) {
    try {
      out_.reserve(static_cast<std::size_t>(wanted));
    } catch (const std::bad_alloc&) {
      // The string grows as it goes instead.
    } catch (const std::length_error&) {
      // Likewise.
    }
    Repoint(size);
  }
  // Asked again when the room left falls short of two of the largest pieces.
  const std::uint64_t margin = 2 * std::uint64_t{largestPiece} + kSlack;
  forecastAt_ = out_.capacity() > margin ? out_.capacity() - margin : 0;
}

void TRoomGauge::Check(std::uint64_t expected, std::uint64_t onDisk) const {
  if (fd_ < 0 || expected <= onDisk) return;
  std::uint64_t free = 0;
  if (posix::FreeRoom(fd_, free) != 0) return;
  // Bytes on disk already have their room, so only the remainder must fit. With 100 expected, 30
  // on disk and 50 free, 70 will not fit, and the error reports 80 as the room for the whole.
  if (expected - onDisk > free) throw ENotEnoughRoom(expected, free > UINT64_MAX - onDisk ? UINT64_MAX : free + onDisk);
}

ENotEnoughRoom::ENotEnoughRoom(std::uint64_t needed, std::uint64_t free)
    : Exception("Not enough room (" + MegabytesText(needed, true) + " MB needed, " + MegabytesText(free, false) +
                " MB free)"),
      needed_(needed),
      free_(free) {}

TFileSink::TFileSink(int fd, std::size_t bufferSize)
    : fd_(fd), bufferSize_(std::max<std::size_t>(bufferSize, 1)), room_(fd) {}

TFileSink::~TFileSink() = default;

std::uint64_t TFileSink::ExpectedSize() const { return std::max(expected_, Size()); }

void TFileSink::Forecast(std::uint64_t rest, std::size_t /*largestPiece*/) {
  const std::uint64_t size = Size();
  expected_ = rest > UINT64_MAX - size ? UINT64_MAX : size + rest;
  // Measured against written_ and not Size(), because text still in the buffer has yet to take
  // room on the file system.
  room_.Check(expected_, written_);
  // Asked again after half a buffer: a few readings of the room per MiB written at most.
  forecastAt_ = size + bufferSize_ / 2;
}

void TFileSink::Flush() {
  if (writeErrno_ != 0) throw EWriteError("Stream write error");
  const std::string_view text(start_, static_cast<std::size_t>(next_ - start_));
  const posix::WriteResult result = posix::WriteAll(fd_, text, kBufferSize);
  written_ += result.written;
  // The text moves from the pointers' share into before_, so Size() stays the same. After a failed
  // write before_ still counts the lost part, while written_ does not.
  before_ += text.size();
  next_ = start_;
  if (result.error != 0) {
    writeErrno_ = result.error;
    end_ = start_;  // no more room: every later piece comes here and fails
    throw EWriteError("Stream write error");
  }
}

void TFileSink::MakeRoom(std::size_t n) {
  if (start_) Flush();
  if (writeErrno_ != 0) throw EWriteError("Stream write error");
  const std::size_t wanted = std::max(n, bufferSize_);
  if (wanted != capacity_) {
    // The usual buffer, or one of its own for a piece larger than it, given
    // back at the next piece that fits the usual one.
    start_ = next_ = end_ = nullptr;
    // The old buffer goes first, so that the two are never held together. A capacity_ of 0 makes
    // the next call allocate again if this allocation fails.
    buffer_.reset();
    capacity_ = 0;
    try {
      buffer_ = std::make_unique_for_overwrite<char[]>(wanted);
    } catch (const std::bad_alloc&) {
      throw EAllocationFailed(wanted, Size());
    }
    capacity_ = wanted;
  }
  start_ = next_ = buffer_.get();
  end_ = start_ + capacity_;
}

void TFileSink::Finish() {
  if (start_ && next_ != start_) Flush();
  // A failed Flush leaves the buffer empty, so without this check a Finish() after it would seem
  // to succeed.
  if (writeErrno_ != 0) throw EWriteError("Stream write error");
}

TBlockDocument::BlockBytes::BlockBytes(std::size_t capacity) : capacity_(capacity) {
  if (capacity < kMappedFrom) {
    bytes_ = static_cast<char*>(std::malloc(std::max<std::size_t>(capacity, 1)));
    if (!bytes_) throw std::bad_alloc();
    return;
  }
  // Mapped, so that the memory goes back to the kernel with the block.
  bytes_ = static_cast<char*>(posix::MapMemory(capacity));
  if (!bytes_) throw std::bad_alloc();
}

TBlockDocument::BlockBytes::BlockBytes(BlockBytes&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

TBlockDocument::BlockBytes& TBlockDocument::BlockBytes::operator=(BlockBytes&& other) noexcept {
  if (this != &other) {
    BlockBytes old(std::move(*this));
    bytes_ = std::exchange(other.bytes_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

TBlockDocument::BlockBytes::~BlockBytes() {
  if (!bytes_) return;
  // The same test as in the constructor, so that memory goes back the way it came.
  if (capacity_ < kMappedFrom) {
    std::free(bytes_);
  } else {
    posix::UnmapMemory(bytes_, capacity_);
  }
}

TBlockDocument::TBlockDocument(std::size_t blockSize) : blockSize_(std::max<std::size_t>(blockSize, 1)) {}

TBlockDocument::~TBlockDocument() = default;

std::string_view TBlockDocument::Block(std::size_t index) const {
  // The last block's stored size lags behind, as it is set only when the next block is added; the
  // pointers give the true length.
  if (index + 1 == blocks_.size()) return {start_, static_cast<std::size_t>(next_ - start_)};
  return {blocks_[index].bytes.get(), blocks_[index].size};
}

std::string TBlockDocument::Text() const {
  std::string text;
  text.reserve(static_cast<std::size_t>(Size()));
  for (std::size_t i = 0; i < BlockCount(); ++i) text.append(Block(i));
  return text;
}

std::uint64_t TBlockDocument::ExpectedSize() const { return std::max(expected_, Size()); }

void TBlockDocument::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  start_ = next_ = end_ = nullptr;
  before_ = 0;
  forecastAt_ = 0;
  expected_ = 0;
  room_ = TRoomGauge();
  read_ = false;
}

void TBlockDocument::CheckMemory(std::uint64_t need) {
  const std::uint64_t size = Size();
  const std::uint64_t more = need > size ? need - size : 0;
  if (more == 0) return;
  const std::uint64_t grown = size > sizeAtRead_ ? size - sizeAtRead_ : 0;
  const std::uint64_t left = availableAtRead_ > grown ? availableAtRead_ - grown : 0;
  // With 800 available at a document size of 100 and a size of 150 now, grown is 50 and left is
  // 750: up to 375 more passes on the old reading, and beyond that a new one is taken.
  if (read_ && grown <= availableAtRead_ / 8 && more <= left / 2) return;
  const std::uint64_t available = AvailableMemoryBytes();
  read_ = true;
  availableAtRead_ = available;
  sizeAtRead_ = size;
  if (more > available) throw ENotEnoughMemory(need, available);
}

void TBlockDocument::Forecast(std::uint64_t rest, std::size_t /*largestPiece*/) {
  const std::uint64_t size = Size();
  expected_ = rest > UINT64_MAX - size ? UINT64_MAX : size + rest;
  CheckMemory(expected_);
  room_.Check(expected_, 0);
  forecastAt_ = size + blockSize_;
}

void TBlockDocument::MakeRoom(std::size_t n) {
  const std::uint64_t size = Size();
  if (n > blockSize_) {
    const std::uint64_t need = std::max(expected_, size + n);
    expected_ = need;
    CheckMemory(need);
  }
  const std::size_t capacity = std::max(n, blockSize_);
  // Must come before the pointers leave this block, as its length is known only from them. What is
  // left of its room stays unused.
  if (!blocks_.empty()) blocks_.back().size = static_cast<std::size_t>(next_ - start_);
  try {
    // Reserved ahead, so that adding the new block cannot fail once it is made.
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(std::max<std::size_t>(16, 2 * blocks_.size()));
    blocks_.push_back({BlockBytes(capacity), 0});
  } catch (const std::bad_alloc&) {
    throw EAllocationFailed(capacity, size);
  }
  // Reached only once the new block exists, so a refused block leaves the pointers and the text as
  // they were.
  before_ = size;
  start_ = next_ = blocks_.back().bytes.get();
  end_ = start_ + capacity;
}
