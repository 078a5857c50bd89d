#include "db/paradox/MemoFile.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "db/crypt/Cipher.h"
#include "db/os/Memory.h"
#include "db/paradox/Bytes.h"

namespace paradox {

namespace {

// The .MB file.
constexpr std::size_t kMemoUnit = 4096;
constexpr std::uint8_t kMemoSingle = 2;
constexpr std::uint8_t kMemoSubAllocated = 3;
constexpr std::size_t kSingleHeaderSize = 9;  // type, units u16, length u32, modification u16
constexpr std::size_t kSubEntriesStart = 12;
constexpr std::size_t kSubEntrySize = 5;
constexpr std::size_t kSubEntries = 64;
constexpr std::uint8_t kSingleIndex = 0xFF;
constexpr std::size_t kCipherUnit = pxcrypt::kUnitSize;
// A memo read that grows the buffers by at least this much first asks how much memory is left.
constexpr std::uint64_t kMemoryCheckBytes = 1 << 20;

std::string Hex(std::uint64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

}  // namespace

MemoFile::MemoFile(std::unique_ptr<RandomAccessFile> file, std::string path, std::uint32_t encryption)
    : file_(std::move(file)), path_(std::move(path)), encryption_(encryption) {}

// The block head (and, with `span`, the whole text) is read into buffer_.
std::optional<EDBEngineError> MemoFile::Locate(const FieldDesc& f, const std::uint8_t* record, std::int64_t recNo,
                                               const std::string& tableContext, std::size_t textCapacity, Span* span) {
  const std::size_t leader = f.length - kBlobTail;
  const std::uint8_t* p = record + f.offset;
  const std::uint32_t ptr = Le32(p + leader);
  const std::uint32_t length = Le32(p + leader + 4);
  if (length <= leader) {  // length 0: null or empty
    if (span) *span = {p, length};
    return std::nullopt;
  }
  const std::vector<std::string> context = {"Memo file: " + path_, "Field: " + f.name,
                                            "Record: " + std::to_string(recNo), tableContext};
  if (!file_) return EDBEngineError(TDBErrorKind::kFileAccess, "The memo file is missing.", context);
  auto mismatch = [&](const std::string& what) {
    return EDBEngineError(TDBErrorKind::kCorrupt, "The memo file does not match the table (" + what + ").", context);
  };
  const std::uint64_t offset = ptr & 0xFFFFFF00u;
  const unsigned index = ptr & 0xFFu;
  const std::uint64_t mbSize = file_->Size();
  const std::string block = "the block at " + Hex(offset);
  if (offset == 0) return mismatch("the memo of " + std::to_string(length) + " bytes has no block");
  if (offset >= mbSize) return mismatch(block + " is past the end of the memo file");
  // The bytes from the block on that can be read: a protected memo file
  // deciphers in whole units, and a unit cut by the end of the file cannot be.
  std::uint64_t extent = mbSize - offset;
  if (encryption_) extent -= extent % kCipherUnit;
  const std::size_t headLength = static_cast<std::size_t>(std::min<std::uint64_t>(kMemoUnit, extent));
  if (headLength == 0) return mismatch(block + " is cut short");
  if (auto failed = ReadRange(offset, headLength)) return failed;
  const std::uint8_t type = buffer_[0];
  if (type == kMemoSingle) {
    if (index != kSingleIndex) return mismatch(block + " holds one memo, not entry " + std::to_string(index));
    if (headLength < kSingleHeaderSize) return mismatch(block + " is cut short");
    const std::uint32_t stored = Le32(buffer_.data() + 3);
    const std::uint64_t units = Le16(buffer_.data() + 1);
    if (stored != length) {
      return mismatch(block + " holds " + std::to_string(stored) + " bytes, the record says " + std::to_string(length));
    }
    const std::uint64_t total = kSingleHeaderSize + std::uint64_t{length};
    if (units * kMemoUnit < total || total > extent) {
      return mismatch("the memo of " + std::to_string(length) + " bytes runs past its block at " + Hex(offset));
    }
    if (!span) return std::nullopt;
    if (total > headLength) {
      const std::size_t n = static_cast<std::size_t>(encryption_ ? RoundUp(total, kCipherUnit) : total);
      // The text is about to take `length` bytes beside the buffer: both must fit in what is left.
      const std::uint64_t growth =
          (n > buffer_.size() ? n - buffer_.size() : 0) + (length > textCapacity ? length - textCapacity : 0);
      if (growth >= kMemoryCheckBytes) {
        const std::uint64_t available = AvailableMemoryBytes();
        if (growth > available) throw ENotEnoughMemory(growth, available);
      }
      if (auto failed = ReadRange(offset, n)) return failed;
    }
    *span = {buffer_.data() + kSingleHeaderSize, length};
    return std::nullopt;
  }
  if (type == kMemoSubAllocated) {
    if (index >= kSubEntries) return mismatch("entry " + std::to_string(index) + " of " + block + " does not exist");
    const std::size_t entryAt = kSubEntriesStart + kSubEntrySize * index;
    if (headLength < entryAt + kSubEntrySize) return mismatch(block + " is cut short");
    const std::uint8_t* entry = buffer_.data() + entryAt;
    const std::size_t dataAt = std::size_t{entry[0]} * 16;
    const std::size_t lastUnit = entry[4];
    const std::size_t stored = entry[1] == 0 || lastUnit == 0 ? 0 : (std::size_t{entry[1]} - 1) * 16 + lastUnit;
    if (dataAt == 0 || lastUnit > 16 || stored != length) {
      return mismatch("entry " + std::to_string(index) + " of " + block + " holds " + std::to_string(stored) +
                      " bytes, the record says " + std::to_string(length));
    }
    if (dataAt + length > headLength) {
      return mismatch("entry " + std::to_string(index) + " of " + block + " runs past its block");
    }
    if (span) *span = {buffer_.data() + dataAt, length};
    return std::nullopt;
  }
  return mismatch(block + " has the type " + std::to_string(type) + ", not a memo block");
}

std::uint32_t MemoFile::TextLength(const FieldDesc& f, const std::uint8_t* record) {
  return Le32(record + f.offset + (f.length - kBlobTail) + 4);
}

std::optional<EDBEngineError> MemoFile::ReadPieces(const FieldDesc& f, const std::uint8_t* record,
                                                   std::int64_t recNo, const std::string& tableContext,
                                                   const PieceFn& piece) {
  const std::size_t leader = f.length - kBlobTail;
  const std::uint8_t* p = record + f.offset;
  const std::uint32_t length = Le32(p + leader + 4);
  const std::uint64_t offset = Le32(p + leader) & 0xFFFFFF00u;
  // Checked without the text; the block's head is in buffer_ then.
  if (auto failed = Locate(f, record, recNo, tableContext, 0, nullptr)) return failed;
  if (length <= leader || buffer_[0] != kMemoSingle || kSingleHeaderSize + std::uint64_t{length} <= kMemoUnit) {
    Span span;
    if (auto failed = Locate(f, record, recNo, tableContext, 0, &span)) return failed;
    if (span.length > 0) piece(span.text, span.length);
    return std::nullopt;
  }
  // The block from its start in steps of a piece (whole cipher units), the
  // text from byte 9 of it on.
  const std::uint64_t total = kSingleHeaderSize + std::uint64_t{length};
  for (std::uint64_t at = 0; at < total; at += kPieceSize) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, total - at));
    // Locate checked that the block's units, rounded up, lie in the file.
    if (auto failed = ReadRange(offset + at, encryption_ ? RoundUp(n, kCipherUnit) : n)) return failed;
    const std::size_t skip = at == 0 ? kSingleHeaderSize : 0;
    piece(buffer_.data() + skip, n - skip);
  }
  return std::nullopt;
}

// Reads the `n` bytes at `offset` of the memo file into buffer_,
// deciphered. REQUIRES: they lie in the file, in whole units when protected.
std::optional<EDBEngineError> MemoFile::ReadRange(std::uint64_t offset, std::size_t n) {
  if (buffer_.size() < n) buffer_.resize(n);
  if (auto failed = ReadOrFailure(*file_, offset, n, buffer_.data())) return failed;
  if (encryption_) pxcrypt::DecryptMemoUnits(buffer_.data(), n, encryption_);
  return std::nullopt;
}

}  // namespace paradox
