// The data blocks of a Paradox table (.DB) in chain order, and the cursor
// over their records.
//
// Block n (1-based) lies at headerSize + (n - 1) * blockSize. It begins with
// a header of 6 bytes, little-endian: next u16 (0: the last block), prev u16
// (0: the first block), addDataSize i16, the offset of the block's last record
// from its first; the records follow. In a protected table the whole block is
// enciphered, its header too.
//   addDataSize -recordSize     -> an empty block
//   addDataSize (k - 1) * size  -> k records, at most (blockSize - 6) / recordSize
//   anything else               -> "Corrupt data block 12 (...)."
//
// The chain is doubly linked and both links are checked. The blocks are
// trusted over the header's counters: the chain may run past the header's
// block count and its last block while each further block lies in the file,
// was not visited before and points back to its predecessor; the record
// count is the sum of the blocks' counts (a stale count in the header is
// not damage); a last block cut short by the end of the file is read when
// the records it counts lie inside the file. What only damage leaves, never
// the end of the table:
//   a chain that ends before the header's last block (0x10) while that block
//   lies in the file
//     -> "Corrupt data block 50 (the chain ends with it, before the table's last block 108)."
//   a previous pointer that does not name the block the chain came from
//     -> "Corrupt data block 51 (its previous block is 7, the chain came from block 50)."
//   a block of zero bytes only (but the one block of a table of one blank
//   record, as its header tells it)
//     -> "Corrupt data block 50 (every byte of it is zero)."
//   a next pointer past the end of the file, a loop, a count that does not fit
//     -> "Corrupt data block 12 (next block 9000 is past the end; the table has 40 blocks)."
//   a chain that runs on into the block after the end of the file (a copy of
//   a table taken while it grew)
//     -> "The table is truncated (data block 41 ends at byte 86016, the file has 83968)."
//
// Salvage (a reporter that returns, Damage.h) goes on past the damage:
//   1. forward from the first block as far as the links agree: what the read
//      without salvage has when it fails;
//   2. backward from the header's last block through the previous pointers,
//      each block's next pointer naming the block the walk came back from,
//      down to the damage;
//   3. the two joined in chain order where their links meet: at the block the
//      forward walk would have taken next, or where the backward walk's first
//      block names the forward walk's last block, or the damaged block after
//      it, as its previous one. With two breaks or more, the runs of blocks
//      between them that neither walk reached are found by their links and
//      taken only when they bridge the whole gap, one way only;
//   4. past the header's last block, the chain followed on (a header that
//      lags behind its chain).
// A block whose header is damaged or zero is left out whole; one whose
// pointers only are damaged keeps its records; a block cut by the end of the
// file keeps the records that lie whole in it. Each damage is reported once.
//
// Load() walks the chain, reading only each block's header (and the whole
// of a block whose header is zero), and counts the records. The cursor then
// reads the blocks with positioned reads into one reusable buffer, in runs of
// blocks that follow each other both in the chain and in the file (up to
// about 1 MiB), and deciphers them once when they are read; a block that
// reads otherwise than at the walk "changed while the table was read", and
// the table ends before it. Nothing is allocated per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/EDBEngineError.h"
#include "db/paradox/Damage.h"
#include "db/paradox/File.h"
#include "db/paradox/Header.h"

namespace paradox {

class BlockChain {
 public:
  // `file` must outlive the chain; `header` is its checked header.
  BlockChain(const RandomAccessFile& file, const TableHeader& header);
  BlockChain(const BlockChain&) = delete;
  BlockChain& operator=(const BlockChain&) = delete;

  // Where damage goes. Not owned; never nullptr.
  void SetDamageReporter(DamageReporter* reporter) { reporter_ = reporter; }

  // Walks the chain and counts the records.
  void Load();
  // The records that First()/Next() will visit.
  std::int64_t RecordCount() const { return recordCount_; }

  // The first record of the chain becomes current; false when there is none.
  bool First();
  // The following record becomes current; false at the end (the current one stays).
  bool Next();
  // 1-based number of the current record in chain order.
  std::int64_t RecNo() const { return recNo_; }
  // The current record's recordSize bytes, deciphered. REQUIRES: a current record.
  const std::uint8_t* Record() const { return record_; }

 private:
  struct Block {
    std::uint16_t number = 0;
    std::uint16_t prev = 0;
    std::uint16_t next = 0;
    std::uint16_t count = 0;  // the records the block header counts
    std::uint16_t kept = 0;   // of them, the records read (fewer in a block cut short)
  };
  // What a look at a block's header found.
  enum class Head {
    kGood,
    kCut,  // the file ends inside its records: `kept` of them lie whole in it
    kBad,  // it cannot be used: past the end, unreadable, zero, or its count damaged
  };
  // Where a forward walk stopped.
  struct WalkEnd {
    bool damaged = false;
    std::uint32_t last = 0;  // the last block taken (0: none)
    std::uint32_t next = 0;  // the block it would have taken next (0: none)
    bool nextBad = false;    // that block cannot be used (Head::kBad, or past the end)
    bool met = false;        // `next` is a block of the backward walk
  };
  // Which walk holds a block.
  enum Mark : std::uint8_t { kFree, kTaken, kBack };

  std::uint64_t BlockStart(std::uint32_t number) const;
  std::size_t BlockExtent(std::uint32_t number) const;
  bool PastTheEnd(std::uint32_t number) const;
  EDBEngineError Truncated(std::uint32_t number, std::uint64_t endsAt) const;
  std::optional<EDBEngineError> DecodeBlockHeader(const std::uint8_t* head, std::uint32_t number,
                                                  Block& block) const;
  Head ReadHead(std::uint32_t number, Block& block, std::optional<EDBEngineError>& damage) const;
  void Report(const EDBEngineError& damage);
  void Take(const Block& block);
  WalkEnd WalkForward(std::uint32_t number, std::uint32_t from);
  std::vector<Block> WalkBackward();
  void Salvage(const WalkEnd& forward);
  void Bridge(WalkEnd end, std::vector<Block>& back);
  void CutBackBefore(std::vector<Block>& back, std::uint32_t number);

  bool LoadRun(std::size_t chainIndex);
  const std::uint8_t* BlockData(std::size_t chainIndex);
  void EnterBlock(std::size_t chainIndex, const std::uint8_t* record);
  void EndTableBefore(std::size_t chainIndex);

  const RandomAccessFile& file_;
  DamageReporter* reporter_;

  // The geometry, from the header.
  std::uint16_t recordSize_;
  std::uint16_t headerSize_;
  std::size_t blockSize_;
  std::uint16_t fileBlocks_;
  std::uint16_t firstBlock_;
  std::uint16_t lastBlock_;
  std::uint32_t headerRecords_;
  std::uint32_t encryption_;
  std::size_t headBytes_;  // what is read of a block's header: its first cipher unit when protected

  std::vector<Block> chain_;
  std::int64_t recordCount_ = 0;

  // While Load() walks: the highest block number a chain may use, which walk
  // holds each block, the damage reported (each once), and the damage of a
  // bridge not yet known to hold (nullptr: report at once).
  std::uint32_t maxBlock_ = 0;
  std::vector<Mark> marks_;
  std::vector<std::string> reported_;
  std::vector<EDBEngineError>* deferred_ = nullptr;

  // The buffer of loaded blocks: chain entries [loadedFirst_, loadedFirst_ + loadedCount_).
  std::vector<std::uint8_t> buffer_;
  std::size_t blocksPerRun_ = 1;
  std::size_t loadedFirst_ = 0;
  std::size_t loadedCount_ = 0;

  // The cursor.
  std::size_t chainIndex_ = 0;
  std::uint16_t recordInBlock_ = 0;
  std::int64_t recNo_ = 0;
  const std::uint8_t* record_ = nullptr;
  std::uint16_t stepLimit_ = 0;      // the records of the current block
  std::vector<std::uint8_t> stash_;  // the current record while the next run loads
};

}  // namespace paradox
