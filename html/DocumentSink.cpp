#include "html/DocumentSink.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "db/Memory.h"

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

namespace {

// The size of a transparent huge page on x86-64 and most other systems.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void TBlockDocument::FreeBytes::operator()(char* bytes) const { std::free(bytes); }

// A block of a huge page or more is aligned to one and offered to the kernel
// as huge pages (where they are enabled, or enabled on request): a document
// of 200 MB then takes about a hundred page faults instead of fifty thousand.
// The advice is only a hint; without it the block is the same, in small pages.
TBlockDocument::BlockBytes TBlockDocument::AllocateBlock(std::size_t capacity) {
  if (capacity < kHugePage) {
    void* bytes = std::malloc(capacity);
    if (!bytes) throw std::bad_alloc();
    return BlockBytes(static_cast<char*>(bytes));
  }
  const std::size_t rounded = (capacity + kHugePage - 1) / kHugePage * kHugePage;
  if (rounded < capacity) throw std::bad_alloc();
  void* bytes = std::aligned_alloc(kHugePage, rounded);
  if (!bytes) throw std::bad_alloc();
  ::madvise(bytes, rounded, MADV_HUGEPAGE);
  return BlockBytes(static_cast<char*>(bytes));
}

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
  blocks_.push_back({AllocateBlock(capacity), 0});
  before_ = size;
  start_ = next_ = blocks_.back().bytes.get();
  end_ = start_ + capacity;
}
