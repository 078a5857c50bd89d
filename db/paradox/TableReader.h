// The reader of one Paradox table (.DB) and its memo file (.MB).
//
// Life of a reader (OpenTable runs the first four steps):
//   TableReader(file)      reads and checks the header: fields, block size,
//                          code page, encryption value (headers stay in clear)
//   AttachMemoFile(...)    when NeedsMemoFile(): the .MB file, or nullptr when
//                          it is missing (only memos kept in it then fail)
//   (unlock)               the owner unlocks a protected table before the chain
//   LoadChain()            walks the block chain and counts the records
//   First()/Next()         move through the records in chain order
//   IsNull()/Integer()...  decode one value of the current record on demand
//
// Data blocks are read with positioned reads into one reusable buffer, in
// runs of blocks that follow each other both in the chain and in the file (up
// to about 1 MiB), and decrypted once when they are read. Nothing is
// allocated per record or per value. Every failure is an EDBEngineError whose
// first line says what is wrong and whose context names the file and, where
// known, the block, the record or the field.
//
// The blocks are trusted over the header: the chain may run past the header's
// block count while each further block lies in the file, was not visited
// before and points back to its predecessor; the record count is the sum of
// the blocks' counts; a last block cut short by the end of the file is read
// when the records it counts lie inside the file.
//
// Damage met in the blocks or the memos (and read errors of them) goes to the
// reader's DamageReporter, at the place where it is found and before any byte
// of the damaged part is used. Damage of the header or the field list fails
// the constructor directly: such a table has no records to keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/EDBEngineError.h"
#include "db/FieldTypes.h"
#include "db/paradox/Bytes.h"
#include "db/paradox/File.h"

class CodepageTable;

namespace paradox {

// The format's type codes.
namespace typecode {
enum : std::uint8_t {
  kAlpha = 0x01, kDate = 0x02, kShort = 0x03, kLong = 0x04, kMoney = 0x05, kNumber = 0x06,
  kLogical = 0x09, kMemo = 0x0C, kBlob = 0x0D, kFmtMemo = 0x0E, kOle = 0x0F, kGraphic = 0x10,
  kTime = 0x14, kTimestamp = 0x15, kAutoInc = 0x16, kBcd = 0x17, kBytes = 0x18,
};
}  // namespace typecode

// Where a reader sends the damage it finds (LevelDB's log::Reader::Reporter
// is the model). Damage is an EDBEngineError of the kind kCorrupt (a block
// cut short, a chain that runs past the end of the file or loops, a block
// whose records do not fit, a memo pointer out of range), or kFileAccess (a
// read error, a missing memo file). The reporter decides what it means:
//   - it throws: the read fails there (ThrowingReporter(), the default, throws
//     the error itself, so callers see the same error as without a reporter);
//   - it returns: the read stops at the damage and keeps what came before it.
//     The chain walk ends before the damaged block (the block itself is kept
//     when only its next pointer is wrong); a move meets the end of the table
//     and the current record stays; a record whose memo is damaged (checked as
//     the record becomes current when the reader is told so) is never made
//     current. RecordCount() then counts the records that are kept.
class DamageReporter {
 public:
  virtual ~DamageReporter() = default;
  virtual void Corruption(const EDBEngineError& error) = 0;
};

// Throws every error it is given.
DamageReporter& ThrowingReporter();

// Keeps the first error it is given and lets the read stop there (salvage).
class SalvageReporter final : public DamageReporter {
 public:
  void Corruption(const EDBEngineError& error) override {
    if (!first_) first_ = error;
  }
  // The first damage, nullptr while there was none.
  const EDBEngineError* First() const { return first_ ? &*first_ : nullptr; }

 private:
  std::optional<EDBEngineError> first_;
};

// One column of the table.
struct FieldDesc {
  std::string name;             // converted to Windows-1252
  std::uint8_t typeCode = 0;    // the format's type code (0x01 Alpha ... 0x18 Bytes)
  std::uint8_t sizeByte = 0;    // the descriptor's size byte
  TFieldType fieldType = ftUnknown;
  std::uint16_t offset = 0;     // of the value in the record
  std::uint16_t length = 0;     // physical bytes in the record
  // The declared size handed to the field: characters of Alpha, bytes of
  // Bytes, decimal places of BCD, the leader of a blob; 0 otherwise.
  int DeclaredSize() const;
};

class TableReader {
 public:
  // Reads and checks the header of `file`.
  explicit TableReader(std::unique_ptr<RandomAccessFile> file);
  ~TableReader();
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  // Where damage goes from now on; nullptr: ThrowingReporter(). Not owned.
  // With `checkMemosOnMove`, the memo pointers of a record are checked as it
  // becomes current, so that a damaged memo stops the read before its record
  // (salvage: no partial row); without, a damaged memo fails when it is read.
  void SetDamageReporter(DamageReporter* reporter, bool checkMemosOnMove);

  const std::string& Path() const { return file_->Path(); }
  int Version() const { return version_; }
  int CodePage() const { return codePage_; }
  std::size_t BlockSize() const { return blockSize_; }
  bool Keyed() const { return fileType_ == 0; }
  // 0 when the table is not protected.
  std::uint32_t EncryptionValue() const { return encryption_; }
  const std::vector<FieldDesc>& Fields() const { return fields_; }

  // True when a memo (M) field may keep its text in the .MB file.
  bool NeedsMemoFile() const;
  // `file` may be nullptr: the file `expectedPath` is missing.
  void AttachMemoFile(std::unique_ptr<RandomAccessFile> file, std::string expectedPath);

  // Walks the block chain and counts the records.
  void LoadChain();
  // The records that First()/Next() will visit.
  std::int64_t RecordCount() const { return recordCount_; }
  // The record count that the header gives; it may lag behind the blocks.
  std::uint32_t HeaderRecordCount() const { return headerRecords_; }

  // The first record of the chain becomes current; false when there is none.
  bool First();
  // The following record becomes current; false at the end (the current one stays).
  bool Next();
  // 1-based number of the current record in chain order.
  std::int64_t RecNo() const { return recNo_; }

  // Values of the current record. `field` is the 0-based column.
  // REQUIRES: a current record.
  bool IsNull(int field) const;
  // The null flag and the value from one look at the record: nothing for
  // null. Short, Long, Autoincrement, Date (day number), Time (ms), Logical
  // (0/1); a value of any other type is 0.
  std::optional<std::int64_t> IntegerIfNotNull(int field) const;
  // Number, Money, Timestamp (ms); a value of any other type as Integer.
  std::optional<double> FloatIfNotNull(int field) const;
  // The value, 0 for null.
  std::int64_t Integer(int field) const { return IntegerIfNotNull(field).value_or(0); }
  double Float(int field) const { return FloatIfNotNull(field).value_or(0.0); }
  // BCD: the 32 stored digits with leading zeros before the decimal places
  // dropped; a digit above 9 is kept as read.
  TBcd Bcd(int field) const;
  // Alpha (up to its first NUL) and Memo (the whole text) in Windows-1252.
  void Text(int field, std::string& out);

 private:
  struct ChainBlock {
    std::uint16_t number = 0;
    std::uint16_t prev = 0;
    std::uint16_t next = 0;
    std::uint16_t count = 0;  // the records the block header counts
    std::uint16_t kept = 0;   // of them, the records read (fewer after damage)
  };
  // Where a memo's text lies: `length` bytes at `text`, in the record's
  // leader or in memoBuffer_.
  struct MemoSpan {
    const std::uint8_t* text = nullptr;
    std::size_t length = 0;
  };

  void ParseHeader();
  std::uint64_t BlockStart(std::uint32_t number) const;
  std::size_t BlockExtent(std::uint32_t number) const;
  std::optional<EDBEngineError> DecodeBlockHeader(const std::uint8_t* head, std::uint32_t number,
                                                  ChainBlock& block) const;
  bool LoadRun(std::size_t chainIndex);
  const std::uint8_t* BlockData(std::size_t chainIndex);
  void EnterBlock(std::size_t chainIndex, const std::uint8_t* record);
  void EndTableBefore(std::size_t chainIndex, std::uint16_t recordInBlock);
  bool MemosIntact(const std::uint8_t* record, std::int64_t recNo);
  std::optional<EDBEngineError> LocateMemo(const FieldDesc& field, const std::uint8_t* record, std::int64_t recNo,
                                           std::size_t textCapacity, MemoSpan* span);
  std::optional<EDBEngineError> ReadMemoRange(std::uint64_t offset, std::size_t n);
  void MemoText(const FieldDesc& field, std::string& out);

  std::unique_ptr<RandomAccessFile> file_;
  DamageReporter* reporter_;
  bool checkMemosOnMove_ = false;
  std::unique_ptr<RandomAccessFile> memo_;
  std::string memoPath_;

  std::uint16_t recordSize_ = 0;
  std::uint16_t headerSize_ = 0;
  std::uint8_t fileType_ = 0;
  std::size_t blockSize_ = 0;
  std::uint16_t fileBlocks_ = 0;
  std::uint16_t firstBlock_ = 0;
  std::uint32_t headerRecords_ = 0;
  int version_ = 0;
  int codePage_ = 0;
  std::uint32_t encryption_ = 0;
  const CodepageTable* codepage_ = nullptr;
  std::vector<FieldDesc> fields_;

  std::vector<ChainBlock> chain_;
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

  std::vector<std::uint8_t> memoBuffer_;
};

// The value reads are inline: they are called for every cell.
inline constexpr std::size_t kBlobTail = 10;  // ptr u32, length u32, modification u16

inline bool TableReader::IsNull(int field) const {
  using namespace typecode;
  const FieldDesc& f = fields_[static_cast<std::size_t>(field)];
  const std::uint8_t* p = record_ + f.offset;
  switch (f.typeCode) {
    case kAlpha:
    case kLogical:
      return p[0] == 0;
    // Writers set bit 6 in every value; one stores a blank as the scale alone
    // (06 and zero digits), which is no value of either sign.
    case kBcd:
      return p[0] == 0 || ((p[0] & 0x40) == 0 && AllZero(p + 1, 16));
    case kMemo:
    case kBlob:
    case kFmtMemo:
    case kOle:
    case kGraphic: return Le32(p + f.length - kBlobTail + 4) == 0;
    default: return AllZero(p, f.length);
  }
}

inline std::optional<std::int64_t> TableReader::IntegerIfNotNull(int field) const {
  using namespace typecode;
  const FieldDesc& f = fields_[static_cast<std::size_t>(field)];
  const std::uint8_t* p = record_ + f.offset;
  switch (f.typeCode) {
    case kShort:  // 2 bytes
      if (AllZero(p, 2)) return std::nullopt;
      return DecodeSortableInt(p, 2);
    case kLong:  // 4 bytes
    case kAutoInc:
    case kDate:
    case kTime:
      if (AllZero(p, 4)) return std::nullopt;
      return DecodeSortableInt(p, 4);
    case kLogical:  // 1 byte
      if (p[0] == 0) return std::nullopt;
      return p[0] == 0x80 ? 0 : 1;
    default:
      if (IsNull(field)) return std::nullopt;
      return 0;
  }
}

inline std::optional<double> TableReader::FloatIfNotNull(int field) const {
  using namespace typecode;
  const FieldDesc& f = fields_[static_cast<std::size_t>(field)];
  const std::uint8_t* p = record_ + f.offset;
  switch (f.typeCode) {
    case kNumber:
    case kMoney:
    case kTimestamp:  // 8 bytes
      if (AllZero(p, 8)) return std::nullopt;
      return DecodeSortableDouble(p);
    default:
      if (const std::optional<std::int64_t> value = IntegerIfNotNull(field)) return static_cast<double>(*value);
      return std::nullopt;
  }
}

// The memo file of a table: the file, or nullptr when it is missing, and the
// path it has or would have (for messages).
struct MemoFileLookup {
  std::unique_ptr<RandomAccessFile> file;
  std::string path;
};

struct OpenOptions {
  // Where damage goes; nullptr: ThrowingReporter(). Not owned.
  DamageReporter* reporter = nullptr;
  // See TableReader::SetDamageReporter.
  bool checkMemosOnMove = false;
  // For a protected table, called with its encryption value before its
  // blocks are read; it throws to refuse the open. Unset: no password asked.
  std::function<void(std::uint32_t encryptionValue)> unlock;
};

// The one open sequence of a table: the header, the memo file (`memo` is
// called only when the table needs one), the unlock, the chain walk. Fails
// with EDBEngineError when the header, the field list or the password fails,
// and with what the reporter throws for damage of the chain.
std::unique_ptr<TableReader> OpenTable(std::unique_ptr<RandomAccessFile> table,
                                       const std::function<MemoFileLookup()>& memo, const OpenOptions& options = {});

}  // namespace paradox
