#include "html/DocumentSink.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "db/os/Memory.h"
#include "db/os/Posix.h"

TStringSink::TStringSink(std::string& out) : out_(out) { Repoint(out.size()); }

TStringSink::~TStringSink() { out_.resize(static_cast<std::size_t>(Size())); }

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
  if (target > out_.capacity()) target = std::max(out_.capacity(), size + n);
  out_.resize(target);
  Repoint(size);
}

void TStringSink::Forecast(std::uint64_t rest, std::size_t largestPiece) {
  constexpr std::uint64_t kMostAdded = std::uint64_t{1} << 30;
  constexpr std::uint64_t kSlack = 4096;  // the end of the table and the footer
  const std::size_t size = static_cast<std::size_t>(Size());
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

TBlockDocument::BlockBytes::BlockBytes(std::size_t capacity, bool touch) : capacity_(capacity) {
  if (capacity < kMappedFrom) {
    bytes_ = static_cast<char*>(std::malloc(std::max<std::size_t>(capacity, 1)));
    if (!bytes_) throw std::bad_alloc();
    return;
  }
  // Mapped, so that the memory goes back to the kernel with the block.
  // MAP_POPULATE makes every page present in the one call, a fraction of
  // what a fault per page costs; without it the pages come as they are
  // first written.
  bytes_ = static_cast<char*>(posix::MapMemory(capacity, touch));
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
  if (capacity_ < kMappedFrom) {
    std::free(bytes_);
  } else {
    posix::UnmapMemory(bytes_, capacity_);
  }
}

// The thread that makes blocks ready ahead of the composer.
class TBlockDocument::TSupply {
 public:
  explicit TSupply(std::size_t blockSize) : blockSize_(blockSize), thread_([this] { Run(); }) {}

  ~TSupply() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }

  TSupply(const TSupply&) = delete;
  TSupply& operator=(const TSupply&) = delete;

  // About `blocks` more blocks will be taken.
  void Expect(std::size_t blocks) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      expected_ = blocks;
    }
    changed_.notify_one();
  }

  // A ready block, or an empty one when none is ready.
  BlockBytes Take() {
    BlockBytes block;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (expected_ > 0) --expected_;
      if (ready_.empty()) return block;
      block = std::move(ready_.front());
      ready_.pop_front();
    }
    changed_.notify_one();
    return block;
  }

 private:
  // REQUIRES: mutex_ held.
  bool HasWork() const { return stop_ || (!failed_ && ready_.size() < std::min(expected_, kBlocksAhead)); }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return HasWork(); });
      if (stop_) return;
      lock.unlock();
      BlockBytes block;
      try {
        block = BlockBytes(blockSize_, true);
      } catch (const std::bad_alloc&) {
        // The composer maps its own blocks from now on, and meets the failure itself.
      }
      lock.lock();
      if (block.get()) {
        ready_.push_back(std::move(block));
      } else {
        failed_ = true;
      }
    }
  }

  const std::size_t blockSize_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<BlockBytes> ready_;
  std::size_t expected_ = 0;
  bool failed_ = false;
  bool stop_ = false;
  // Last, so that everything the thread uses exists before it starts.
  std::thread thread_;
};

TBlockDocument::TBlockDocument(std::size_t blockSize) : blockSize_(std::max<std::size_t>(blockSize, 1)) {}

TBlockDocument::~TBlockDocument() = default;

std::string_view TBlockDocument::Block(std::size_t index) const {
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
  supply_.reset();
  takenReady_ = 0;
  blocks_.clear();
  blocks_.shrink_to_fit();
  start_ = next_ = end_ = nullptr;
  before_ = 0;
  forecastAt_ = 0;
  expected_ = 0;
  read_ = false;
}

void TBlockDocument::CheckMemory(std::uint64_t need) {
  const std::uint64_t size = Size();
  const std::uint64_t more = need > size ? need - size : 0;
  if (more == 0) return;
  const std::uint64_t grown = size > sizeAtRead_ ? size - sizeAtRead_ : 0;
  const std::uint64_t left = availableAtRead_ > grown ? availableAtRead_ - grown : 0;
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
  forecastAt_ = size + blockSize_;
  PlanSupply();
}

void TBlockDocument::PlanSupply() {
  const std::uint64_t have = Size() + static_cast<std::uint64_t>(end_ - next_);
  const std::uint64_t toCome = expected_ > have ? expected_ - have : 0;
  const std::uint64_t blocks = toCome / blockSize_ + (toCome % blockSize_ != 0);
  if (!supply_) {
    if (blocks < kSupplyFrom || blockSize_ < BlockBytes::kMappedFrom) return;
    try {
      supply_ = std::make_unique<TSupply>(blockSize_);
    } catch (const std::system_error&) {
      return;  // no thread to be had: the composer maps every block itself
    }
  }
  supply_->Expect(static_cast<std::size_t>(std::min<std::uint64_t>(blocks, SIZE_MAX)));
}

void TBlockDocument::MakeRoom(std::size_t n) {
  const std::uint64_t size = Size();
  if (n > blockSize_) {
    const std::uint64_t need = std::max(expected_, size + n);
    expected_ = need;
    CheckMemory(need);
  }
  const std::size_t capacity = std::max(n, blockSize_);
  if (!blocks_.empty()) blocks_.back().size = static_cast<std::size_t>(next_ - start_);
  // Reserved ahead, so that adding the new block cannot fail once it is made.
  if (blocks_.size() == blocks_.capacity()) blocks_.reserve(std::max<std::size_t>(16, 2 * blocks_.size()));
  BlockBytes bytes;
  if (supply_ && capacity == blockSize_) {
    bytes = supply_->Take();
    if (bytes.get()) ++takenReady_;
  }
  if (!bytes.get()) bytes = BlockBytes(capacity, false);
  blocks_.push_back({std::move(bytes), 0});
  before_ = size;
  start_ = next_ = blocks_.back().bytes.get();
  end_ = start_ + capacity;
}
