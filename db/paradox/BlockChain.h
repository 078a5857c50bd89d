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
// The blocks are trusted over the header: the chain may run past the header's
// block count while each further block lies in the file, was not visited
// before and points back to its predecessor; the record count is the sum of
// the blocks' counts; a last block cut short by the end of the file is read
// when the records it counts lie inside the file.
//
// Load() walks the chain from the header's first block, reading only each
// block's header, and counts the records. The cursor then reads the blocks
// with positioned reads into one reusable buffer, in runs of blocks that
// follow each other both in the chain and in the file (up to about 1 MiB),
// and deciphers them once when they are read; a block that reads otherwise
// than at the walk "changed while the table was read". Nothing is allocated
// per record. Damage goes to the damage reporter (Damage.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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

  // Called for each record before it becomes current, with its 1-based number:
  // false when the record is damaged, which the check has reported; the table
  // then ends before that record. Unset: records are not checked.
  using RecordCheck = std::function<bool(const std::uint8_t* record, std::int64_t recNo)>;
  void SetRecordCheck(RecordCheck check) { check_ = std::move(check); }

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
    std::uint16_t kept = 0;   // of them, the records read (fewer after damage)
  };

  std::uint64_t BlockStart(std::uint32_t number) const;
  std::size_t BlockExtent(std::uint32_t number) const;
  std::optional<EDBEngineError> DecodeBlockHeader(const std::uint8_t* head, std::uint32_t number,
                                                  Block& block) const;
  bool LoadRun(std::size_t chainIndex);
  const std::uint8_t* BlockData(std::size_t chainIndex);
  void EnterBlock(std::size_t chainIndex, const std::uint8_t* record);
  void EndTableBefore(std::size_t chainIndex, std::uint16_t recordInBlock);

  const RandomAccessFile& file_;
  DamageReporter* reporter_;
  RecordCheck check_;

  // The geometry, from the header.
  std::uint16_t recordSize_;
  std::uint16_t headerSize_;
  std::size_t blockSize_;
  std::uint16_t fileBlocks_;
  std::uint16_t firstBlock_;
  std::uint32_t encryption_;

  std::vector<Block> chain_;
  std::int64_t recordCount_ = 0;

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
  std::uint16_t stepLimit_ = 0;      // Next() steps within the block below this without a check
  std::vector<std::uint8_t> stash_;  // the current record while the next run loads
};

}  // namespace paradox
