#include "db/paradox/BlockChain.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "db/crypt/Cipher.h"
#include "db/paradox/Bytes.h"

namespace paradox {

namespace {

constexpr std::size_t kBlockHeaderSize = 6;        // next u16, prev u16, addDataSize i16
constexpr std::size_t kRunBytes = 1 << 20;         // read consecutive blocks in runs of about this size
constexpr std::uint32_t kMaxBlockNumber = 0xFFFF;  // block numbers are 16-bit
constexpr std::size_t kCipherUnit = pxcrypt::kUnitSize;

}  // namespace

BlockChain::BlockChain(const RandomAccessFile& file, const TableHeader& header)
    : file_(file),
      reporter_(&ThrowingReporter()),
      recordSize_(header.recordSize),
      headerSize_(header.headerSize),
      blockSize_(header.blockSize),
      fileBlocks_(header.fileBlocks),
      firstBlock_(header.firstBlock),
      encryption_(header.encryption),
      blocksPerRun_(std::max<std::size_t>(1, kRunBytes / header.blockSize)) {}

std::uint64_t BlockChain::BlockStart(std::uint32_t number) const {
  return headerSize_ + std::uint64_t{number - 1} * blockSize_;
}

// The bytes of block `number` that the file holds, 0 when it begins at or past
// the end. A protected block deciphers in whole units: a unit cut by the end
// of the file cannot be read.
std::size_t BlockChain::BlockExtent(std::uint32_t number) const {
  const std::uint64_t start = BlockStart(number);
  if (start >= file_.Size()) return 0;
  std::size_t extent = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, file_.Size() - start));
  if (encryption_) extent -= extent % kCipherUnit;
  return extent;
}

// Decodes the header of block `number` at `head` (deciphered) into `block`;
// what is wrong with it otherwise. The records it counts must lie inside the
// file: the block itself may end early (a writer of whole sectors).
//   addDataSize -recordSize -> empty; (k - 1) * recordSize -> k records
std::optional<EDBEngineError> BlockChain::DecodeBlockHeader(const std::uint8_t* head, std::uint32_t number,
                                                            Block& block) const {
  const std::string& context = file_.ContextLine();
  auto name = [number] { return "Corrupt data block " + std::to_string(number); };
  const auto addDataSize = static_cast<std::int16_t>(Le16(head + 4));
  std::size_t count = 0;
  if (addDataSize < 0 && addDataSize != -static_cast<int>(recordSize_)) {
    return CorruptError(name() + " (its last record at offset " + std::to_string(addDataSize) +
                            " is negative but not -" + std::to_string(recordSize_) + ", the mark of an empty block).",
                        context);
  }
  if (addDataSize >= 0) {
    if (addDataSize % recordSize_ != 0) {
      return CorruptError(name() + " (its last record at offset " + std::to_string(addDataSize) +
                              " is not a multiple of the record size " + std::to_string(recordSize_) + ").",
                          context);
    }
    count = static_cast<std::size_t>(addDataSize) / recordSize_ + 1;
    const std::size_t capacity = (blockSize_ - kBlockHeaderSize) / recordSize_;
    if (count > capacity) {
      return CorruptError(name() + " (it claims " + std::to_string(count) + " records, it holds at most " +
                              std::to_string(capacity) + ").",
                          context);
    }
  }
  const std::size_t recordsEnd = kBlockHeaderSize + count * recordSize_;
  if (recordsEnd > BlockExtent(number)) {
    const std::uint64_t needed = encryption_ ? RoundUp(recordsEnd, kCipherUnit) : recordsEnd;
    return CorruptError("The table is truncated (data block " + std::to_string(number) + " ends at byte " +
                            std::to_string(BlockStart(number) + needed) + ", the file has " +
                            std::to_string(file_.Size()) + ").",
                        context);
  }
  block.number = static_cast<std::uint16_t>(number);
  block.next = Le16(head);
  block.prev = Le16(head + 2);
  block.count = block.kept = static_cast<std::uint16_t>(count);
  return std::nullopt;
}

void BlockChain::Load() {
  const std::string& context = file_.ContextLine();
  chain_.clear();
  recordCount_ = 0;
  loadedCount_ = 0;
  // A protected block's header lies in its first cipher unit, which deciphers on its own.
  const std::size_t headBytes = encryption_ ? kCipherUnit : kBlockHeaderSize;
  // The bound of the chain: the header's block count, or the blocks in the
  // file when there are more (a header may lag behind its own chain). Past
  // the header's count a block must lie in the file and point back.
  const std::uint64_t blocksInFile =
      file_.Size() > headerSize_ ? RoundUp(file_.Size() - headerSize_, blockSize_) / blockSize_ : 0;
  const std::uint32_t lastBlock = std::max<std::uint32_t>(
      fileBlocks_, static_cast<std::uint32_t>(std::min<std::uint64_t>(blocksInFile, kMaxBlockNumber)));
  auto pastTheEnd = [&](std::uint32_t n) { return n > lastBlock || (n > fileBlocks_ && BlockExtent(n) < headBytes); };
  const std::string tableBlocks = "the table has " + std::to_string(fileBlocks_) + " blocks";
  if (pastTheEnd(firstBlock_)) {
    throw CorruptError(
        "Corrupt table header (first block " + std::to_string(firstBlock_) + " is past the end; " + tableBlocks + ").",
        context);
  }
  std::vector<bool> visited(std::size_t{lastBlock} + 1, false);
  std::uint8_t head[kCipherUnit];
  std::uint32_t prev = 0;
  for (std::uint32_t n = firstBlock_; n != 0;) {
    if (BlockExtent(n) < headBytes) {  // within the header's count: a copy cut short
      reporter_->Corruption(CorruptError("The table is truncated (data block " + std::to_string(n) + " ends at byte " +
                                             std::to_string(BlockStart(n) + blockSize_) + ", the file has " +
                                             std::to_string(file_.Size()) + ").",
                                         context));
      break;
    }
    if (auto failed = ReadOrFailure(file_, BlockStart(n), headBytes, head)) {
      reporter_->Corruption(*failed);
      break;
    }
    if (encryption_) pxcrypt::DecryptDataBlock(head, kCipherUnit, encryption_, n);
    Block block;
    if (auto damage = DecodeBlockHeader(head, n, block)) {
      reporter_->Corruption(*damage);
      break;
    }
    if (n > fileBlocks_ && block.prev != prev) {
      if (prev == 0) {
        throw CorruptError("Corrupt table header (first block " + std::to_string(n) +
                               " is past the table's blocks and does not begin a chain; " + tableBlocks + ").",
                           context);
      }
      reporter_->Corruption(
          CorruptError("Corrupt data block " + std::to_string(prev) + " (next block " + std::to_string(n) +
                           " is past the table's blocks and does not point back to it; " + tableBlocks + ").",
                       context));
      break;
    }
    visited[n] = true;
    chain_.push_back(block);
    recordCount_ += block.count;
    const std::uint32_t next = block.next;
    if (next != 0 && pastTheEnd(next)) {
      reporter_->Corruption(CorruptError("Corrupt data block " + std::to_string(n) + " (next block " +
                                             std::to_string(next) + " is past the end; " + tableBlocks + ").",
                                         context));
      break;
    }
    if (next != 0 && visited[next]) {
      reporter_->Corruption(CorruptError("Corrupt data block " + std::to_string(n) + " (next block " +
                                             std::to_string(next) + " was read before: the block chain loops).",
                                         context));
      break;
    }
    prev = n;
    n = next;
  }
  buffer_.assign(std::min(blocksPerRun_, std::max<std::size_t>(chain_.size(), 1)) * blockSize_, 0);
  stash_.assign(recordSize_, 0);
}

// Ends the table before record `recordInBlock` of chain entry `chainIndex`:
// what came before stays readable, the rest of the chain is gone.
void BlockChain::EndTableBefore(std::size_t chainIndex, std::uint16_t recordInBlock) {
  chain_[chainIndex].kept = recordInBlock;
  if (chainIndex == chainIndex_) stepLimit_ = std::min(stepLimit_, recordInBlock);
  chain_.resize(chainIndex + 1);
  if (loadedFirst_ + loadedCount_ > chain_.size()) loadedCount_ = chain_.size() - std::min(loadedFirst_, chain_.size());
  recordCount_ = 0;
  for (const Block& block : chain_) recordCount_ += block.kept;
}

// Loads the run of blocks that starts at chain entry `chainIndex`. False when
// that block cannot be had; a damaged block later in the run ends the table there.
bool BlockChain::LoadRun(std::size_t chainIndex) {
  std::size_t count = 1;
  const std::size_t maxCount = buffer_.size() / blockSize_;
  while (count < maxCount && chainIndex + count < chain_.size() &&
         chain_[chainIndex + count].number == chain_[chainIndex].number + count) {
    ++count;
  }
  const std::uint64_t start = BlockStart(chain_[chainIndex].number);
  // The last block of the file may end early, after its records.
  const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(count * blockSize_, file_.Size() - start));
  loadedCount_ = 0;
  if (auto failed = ReadOrFailure(file_, start, bytes, buffer_.data())) {
    reporter_->Corruption(*failed);
    EndTableBefore(chainIndex, 0);
    return false;
  }
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(bytes),
            buffer_.begin() + static_cast<std::ptrdiff_t>(count * blockSize_), 0);
  loadedFirst_ = chainIndex;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* block = buffer_.data() + i * blockSize_;
    const Block& expected = chain_[chainIndex + i];
    if (encryption_) pxcrypt::DecryptDataBlock(block, blockSize_, encryption_, expected.number);
    Block now;
    if (DecodeBlockHeader(block, expected.number, now) || now.next != expected.next || now.count != expected.count) {
      reporter_->Corruption(CorruptError(
          "Data block " + std::to_string(expected.number) + " changed while the table was read.", file_.ContextLine()));
      EndTableBefore(chainIndex + i, 0);
      loadedCount_ = i;
      return i > 0;
    }
  }
  loadedCount_ = count;
  return true;
}

const std::uint8_t* BlockChain::BlockData(std::size_t chainIndex) {
  if (chainIndex < loadedFirst_ || chainIndex >= loadedFirst_ + loadedCount_) {
    if (!LoadRun(chainIndex)) return nullptr;
  }
  return buffer_.data() + (chainIndex - loadedFirst_) * blockSize_;
}

bool BlockChain::First() {
  recNo_ = 0;
  record_ = nullptr;
  stepLimit_ = 0;
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    if (chain_[i].kept == 0) continue;
    const std::uint8_t* block = BlockData(i);
    if (!block) return false;
    const std::uint8_t* record = block + kBlockHeaderSize;
    if (check_ && !check_(record, 1)) {
      EndTableBefore(i, 0);
      return false;
    }
    EnterBlock(i, record);
    recNo_ = 1;
    return true;
  }
  return false;
}

void BlockChain::EnterBlock(std::size_t chainIndex, const std::uint8_t* record) {
  chainIndex_ = chainIndex;
  recordInBlock_ = 0;
  record_ = record;
  stepLimit_ = check_ ? 0 : chain_[chainIndex].kept;
}

bool BlockChain::Next() {
  // The common case: the next record of the block, with nothing to check.
  if (recordInBlock_ + 1u < stepLimit_) {
    ++recordInBlock_;
    record_ += recordSize_;
    ++recNo_;
    return true;
  }
  if (!record_) return false;
  if (recordInBlock_ + 1u < chain_[chainIndex_].kept) {
    const std::uint8_t* record = record_ + recordSize_;
    if (check_ && !check_(record, recNo_ + 1)) {
      EndTableBefore(chainIndex_, static_cast<std::uint16_t>(recordInBlock_ + 1));
      return false;
    }
    ++recordInBlock_;
    record_ = record;
    ++recNo_;
    return true;
  }
  for (std::size_t i = chainIndex_ + 1; i < chain_.size(); ++i) {
    if (chain_[i].kept == 0) continue;
    // Loading the next run overwrites the current record: a move that then
    // fails keeps it from the copy.
    if (i < loadedFirst_ || i >= loadedFirst_ + loadedCount_) std::memcpy(stash_.data(), record_, recordSize_);
    const std::uint8_t* block = BlockData(i);
    const std::uint8_t* record = block ? block + kBlockHeaderSize : nullptr;
    if (record && check_ && !check_(record, recNo_ + 1)) {
      EndTableBefore(i, 0);
      record = nullptr;
    }
    if (!record) {
      record_ = stash_.data();
      return false;
    }
    EnterBlock(i, record);
    ++recNo_;
    return true;
  }
  return false;
}

}  // namespace paradox
