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

std::string Number(std::uint32_t n) { return std::to_string(n); }

}  // namespace

BlockChain::BlockChain(const RandomAccessFile& file, const TableHeader& header)
    : file_(file),
      reporter_(&ThrowingReporter()),
      recordSize_(header.recordSize),
      headerSize_(header.headerSize),
      blockSize_(header.blockSize),
      fileBlocks_(header.fileBlocks),
      firstBlock_(header.firstBlock),
      lastBlock_(header.lastBlock),
      headerRecords_(header.recordCount),
      encryption_(header.encryption),
      // A protected block's header lies in its first cipher unit, which deciphers on its own.
      headBytes_(header.encryption ? kCipherUnit : kBlockHeaderSize),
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

// A block no chain can reach: past the header's count and the file's blocks,
// or past the header's count and not in the file. (Within the header's count
// a block missing from the file is a copy cut short: ReadHead says so.)
bool BlockChain::PastTheEnd(std::uint32_t number) const {
  return number > maxBlock_ || (number > fileBlocks_ && BlockExtent(number) < headBytes_);
}

EDBEngineError BlockChain::Truncated(std::uint32_t number, std::uint64_t endsAt) const {
  return CorruptError("The table is truncated (data block " + Number(number) + " ends at byte " +
                          std::to_string(endsAt) + ", the file has " + std::to_string(file_.Size()) + ").",
                      file_.ContextLine());
}

// Decodes the header of block `number` at `head` (deciphered) into `block`;
// what is wrong with its record count otherwise.
//   addDataSize -recordSize -> empty; (k - 1) * recordSize -> k records
std::optional<EDBEngineError> BlockChain::DecodeBlockHeader(const std::uint8_t* head, std::uint32_t number,
                                                            Block& block) const {
  const std::string& context = file_.ContextLine();
  auto name = [number] { return "Corrupt data block " + Number(number); };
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
  block.number = static_cast<std::uint16_t>(number);
  block.next = Le16(head);
  block.prev = Le16(head + 2);
  block.count = block.kept = static_cast<std::uint16_t>(count);
  return std::nullopt;
}

// Reads and decodes the header of block `number`. The records it counts must
// lie inside the file: the block itself may end early (a writer of whole
// sectors). A header of zero bytes is looked at whole: a block that is zero
// throughout is damage (a sector that never reached the disk), not one
// record, unless it is all the header knows of the table: its one block,
// holding one record (a table of one blank record looks just so).
BlockChain::Head BlockChain::ReadHead(std::uint32_t number, Block& block,
                                      std::optional<EDBEngineError>& damage) const {
  const std::size_t extent = BlockExtent(number);
  if (extent < headBytes_) {
    damage = Truncated(number, BlockStart(number) + blockSize_);
    return Head::kBad;
  }
  std::uint8_t head[kCipherUnit];
  if ((damage = ReadOrFailure(file_, BlockStart(number), headBytes_, head))) return Head::kBad;
  const bool loneRecord = number == firstBlock_ && number == lastBlock_ && headerRecords_ == 1;
  if (AllZero(head, headBytes_) && !loneRecord) {
    std::vector<std::uint8_t> whole(extent);
    if ((damage = ReadOrFailure(file_, BlockStart(number), extent, whole.data()))) return Head::kBad;
    if (AllZero(whole.data(), extent)) {
      damage =
          CorruptError("Corrupt data block " + Number(number) + " (every byte of it is zero).", file_.ContextLine());
      return Head::kBad;
    }
  }
  if (encryption_) pxcrypt::DecryptDataBlock(head, kCipherUnit, encryption_, number);
  if ((damage = DecodeBlockHeader(head, number, block))) return Head::kBad;
  const std::size_t recordsEnd = kBlockHeaderSize + std::size_t{block.count} * recordSize_;
  if (recordsEnd > extent) {
    const std::uint64_t needed = encryption_ ? RoundUp(recordsEnd, kCipherUnit) : recordsEnd;
    damage = Truncated(number, BlockStart(number) + needed);
    block.kept = static_cast<std::uint16_t>((extent - kBlockHeaderSize) / recordSize_);
    return Head::kCut;
  }
  return Head::kGood;
}

// Each damage once, however many walks meet it; held back while a bridge is tried.
void BlockChain::Report(const EDBEngineError& damage) {
  if (deferred_) {
    deferred_->push_back(damage);
    return;
  }
  const std::string text = damage.what();
  if (std::find(reported_.begin(), reported_.end(), text) != reported_.end()) return;
  reported_.push_back(text);
  reporter_->Corruption(damage);
}

void BlockChain::Take(const Block& block) {
  chain_.push_back(block);
  marks_[block.number] = kTaken;
}

void BlockChain::Load() {
  chain_.clear();
  recordCount_ = 0;
  loadedCount_ = 0;
  reported_.clear();
  // The bound of the chain: the header's block count, or the blocks in the
  // file when there are more (a header may lag behind its own chain). Past
  // the header's count a block must lie in the file and point back.
  const std::uint64_t blocksInFile =
      file_.Size() > headerSize_ ? RoundUp(file_.Size() - headerSize_, blockSize_) / blockSize_ : 0;
  maxBlock_ = std::max<std::uint32_t>(
      fileBlocks_, static_cast<std::uint32_t>(std::min<std::uint64_t>(blocksInFile, kMaxBlockNumber)));
  if (PastTheEnd(firstBlock_)) {
    throw CorruptError("Corrupt table header (first block " + Number(firstBlock_) + " is past the end; the table has " +
                           Number(fileBlocks_) + " blocks).",
                       file_.ContextLine());
  }
  marks_.assign(std::size_t{maxBlock_} + 1, kFree);
  const WalkEnd forward = WalkForward(firstBlock_, 0);
  // Reached only when the reporter let the read go on.
  if (forward.damaged) Salvage(forward);
  marks_ = {};
  for (const Block& block : chain_) recordCount_ += block.kept;
  buffer_.assign(std::min(blocksPerRun_, std::max<std::size_t>(chain_.size(), 1)) * blockSize_, 0);
  stash_.assign(recordSize_, 0);
}

// Walks the chain from block `number`, reached from block `from` (0: it
// begins the chain), taking every block whose links agree, until the chain
// ends, meets the backward walk, or is damaged (reported).
BlockChain::WalkEnd BlockChain::WalkForward(std::uint32_t number, std::uint32_t from) {
  const std::string& context = file_.ContextLine();
  const std::string tableBlocks = "the table has " + Number(fileBlocks_) + " blocks";
  WalkEnd end;
  end.last = from;
  const auto stop = [&](std::uint32_t next, bool nextBad) {
    end.damaged = true;
    end.next = next;
    end.nextBad = nextBad;
    return end;
  };
  for (std::uint32_t n = number; n != 0;) {
    if (end.last != 0) {  // n is the next pointer of the block taken last
      if (PastTheEnd(n)) {
        // The block right after the end of the file: the table grew after the copy was taken.
        Report(BlockStart(n) <= file_.Size()
                   ? Truncated(n, BlockStart(n) + blockSize_)
                   : CorruptError("Corrupt data block " + Number(end.last) + " (next block " + Number(n) +
                                      " is past the end; " + tableBlocks + ").",
                                  context));
        return stop(n, true);
      }
      if (marks_[n] == kTaken) {
        Report(CorruptError("Corrupt data block " + Number(end.last) + " (next block " + Number(n) +
                                " was read before: the block chain loops).",
                            context));
        return stop(n, false);
      }
      if (marks_[n] == kBack) {
        end.met = true;
        end.next = n;
        return end;
      }
    }
    Block block;
    std::optional<EDBEngineError> damage;
    const Head head = ReadHead(n, block, damage);
    if (head == Head::kBad) {
      Report(*damage);
      return stop(n, true);
    }
    if (head == Head::kCut) {
      Report(*damage);
      if (block.prev != end.last) return stop(n, true);  // the cut is its damage
    }
    if (block.prev != end.last) {
      if (n > fileBlocks_) {
        // Past the header's count the previous pointer decides whether the block is the table's at all.
        if (end.last == 0) {
          throw CorruptError("Corrupt table header (first block " + Number(n) +
                                 " is past the table's blocks and does not begin a chain; " + tableBlocks + ").",
                             context);
        }
        Report(CorruptError("Corrupt data block " + Number(end.last) + " (next block " + Number(n) +
                                " is past the table's blocks and does not point back to it; " + tableBlocks + ").",
                            context));
      } else {
        Report(CorruptError("Corrupt data block " + Number(n) + " (its previous block is " + Number(block.prev) +
                                (end.last == 0 ? ", the chain begins with it)." : ", the chain came from block " +
                                                                                        Number(end.last) + ")."),
                            context));
      }
      return stop(n, false);
    }
    Take(block);
    end.last = n;
    if (head == Head::kCut) return stop(0, false);  // the file ends inside it
    n = block.next;
  }
  // A chain that ends without passing the table's last block, while that block lies in the file.
  if (end.last != 0 && lastBlock_ != 0 && lastBlock_ <= maxBlock_ && marks_[lastBlock_] != kTaken &&
      BlockExtent(lastBlock_) >= headBytes_) {
    Report(CorruptError("Corrupt data block " + Number(end.last) +
                            " (the chain ends with it, before the table's last block " + Number(lastBlock_) + ").",
                        context));
    return stop(0, false);
  }
  return end;
}

// The blocks from the header's last block back through the previous
// pointers, in that order (the chain's reversed), each one's next pointer
// naming the block the walk came back from. It stops before a block taken
// already, a block that cannot be used and a block whose next pointer
// disagrees.
std::vector<BlockChain::Block> BlockChain::WalkBackward() {
  std::vector<Block> back;
  std::uint32_t n = lastBlock_;
  if (n == 0 || n > maxBlock_ || marks_[n] != kFree || BlockExtent(n) < headBytes_) return back;
  for (;;) {
    Block block;
    std::optional<EDBEngineError> damage;
    const Head head = ReadHead(n, block, damage);
    if (head != Head::kGood) Report(*damage);
    if (head == Head::kBad || (!back.empty() && block.next != back.back().number)) break;
    back.push_back(block);
    marks_[n] = kBack;
    n = block.prev;
    if (n == 0 || n > maxBlock_ || marks_[n] != kFree) break;
  }
  return back;
}

// Drops the blocks of the backward walk before block `number` in chain order.
void BlockChain::CutBackBefore(std::vector<Block>& back, std::uint32_t number) {
  while (!back.empty() && back.back().number != number) {
    marks_[back.back().number] = kFree;
    back.pop_back();
  }
}

void BlockChain::Salvage(const WalkEnd& forward) {
  std::vector<Block> back = WalkBackward();
  if (back.empty()) return;
  const Block& first = back.back();
  const bool links = first.prev == forward.last || (forward.nextBad && forward.next != 0 && first.prev == forward.next);
  const bool nextIsBack = forward.next != 0 && std::any_of(back.begin(), back.end(), [&](const Block& b) {
    return b.number == forward.next;
  });
  if (nextIsBack) {
    CutBackBefore(back, forward.next);
  } else if (!links) {
    Bridge(forward, back);
  }
  for (auto it = back.rbegin(); it != back.rend(); ++it) Take(*it);
  // A header that lags behind its chain: the chain goes on past its last block.
  const Block last = chain_.back();
  if (last.next != 0) WalkForward(last.next, last.number);
}

// Two breaks or more: the runs of blocks between the forward walk's end and
// the backward walk's first block that neither walk reached, found by their
// links. Each run begins with the one unused block that names the block
// before the gap as its previous one (the last block taken, or the damaged
// block after it) and is followed forward as the chain is; the runs are
// taken only when the last of them meets the backward walk the same way.
void BlockChain::Bridge(WalkEnd end, std::vector<Block>& back) {
  struct Unused {
    std::uint32_t prev;
    std::uint32_t number;
  };
  std::vector<Unused> unused;
  const std::uint32_t inFile = std::min<std::uint32_t>(maxBlock_, static_cast<std::uint32_t>(
      (file_.Size() - headerSize_ + blockSize_ - 1) / blockSize_));
  for (std::uint32_t n = 1; n <= inFile; ++n) {
    Block block;
    std::optional<EDBEngineError> damage;
    if (marks_[n] == kFree && ReadHead(n, block, damage) == Head::kGood) unused.push_back({block.prev, n});
  }
  const std::size_t taken = chain_.size();
  std::vector<EDBEngineError> damages;
  deferred_ = &damages;
  bool bridged = false;
  for (std::size_t runs = 0; runs < unused.size() && !bridged; ++runs) {
    std::uint32_t start = 0, from = 0;
    int candidates = 0;
    for (const Unused& u : unused) {
      if (marks_[u.number] != kFree) continue;
      if ((end.last != 0 && u.prev == end.last) || (end.nextBad && end.next != 0 && u.prev == end.next)) {
        ++candidates;
        start = u.number;
        from = u.prev;
      }
    }
    if (candidates != 1) break;
    end = WalkForward(start, from);
    const Block& first = back.back();
    if (end.met) {
      CutBackBefore(back, end.next);
      bridged = true;
    } else {
      bridged = end.damaged && (first.prev == end.last || (end.nextBad && end.next != 0 && first.prev == end.next));
      if (!end.damaged) break;
    }
  }
  deferred_ = nullptr;
  if (!bridged) {
    for (std::size_t i = taken; i < chain_.size(); ++i) marks_[chain_[i].number] = kFree;
    chain_.resize(taken);
    return;
  }
  for (const EDBEngineError& damage : damages) Report(damage);
}

// Ends the table before chain entry `chainIndex`: what came before stays
// readable, the rest of the chain is gone.
void BlockChain::EndTableBefore(std::size_t chainIndex) {
  chain_.resize(chainIndex);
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
    EndTableBefore(chainIndex);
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
    if (DecodeBlockHeader(block, expected.number, now) || now.next != expected.next || now.prev != expected.prev ||
        now.count != expected.count) {
      reporter_->Corruption(CorruptError(
          "Data block " + Number(expected.number) + " changed while the table was read.", file_.ContextLine()));
      EndTableBefore(chainIndex + i);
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
    EnterBlock(i, block + kBlockHeaderSize);
    recNo_ = 1;
    return true;
  }
  return false;
}

void BlockChain::EnterBlock(std::size_t chainIndex, const std::uint8_t* record) {
  chainIndex_ = chainIndex;
  recordInBlock_ = 0;
  record_ = record;
  stepLimit_ = chain_[chainIndex].kept;
}

bool BlockChain::Next() {
  // The common case: the next record of the block.
  if (recordInBlock_ + 1u < stepLimit_) {
    ++recordInBlock_;
    record_ += recordSize_;
    ++recNo_;
    return true;
  }
  if (!record_) return false;
  for (std::size_t i = chainIndex_ + 1; i < chain_.size(); ++i) {
    if (chain_[i].kept == 0) continue;
    // Loading the next run overwrites the current record: a move that then
    // fails keeps it from the copy.
    if (i < loadedFirst_ || i >= loadedFirst_ + loadedCount_) std::memcpy(stash_.data(), record_, recordSize_);
    const std::uint8_t* block = BlockData(i);
    if (!block) {
      record_ = stash_.data();
      return false;
    }
    EnterBlock(i, block + kBlockHeaderSize);
    ++recNo_;
    return true;
  }
  return false;
}

}  // namespace paradox
