// The reader of one Paradox table (.DB) and its memo file (.MB).
//
// Life of a reader:
//   TableReader(file)      reads and checks the header: fields, block size,
//                          code page, encryption value (headers stay in clear)
//   AttachMemoFile(...)    when NeedsMemoFile(): the .MB file, or nullptr when
//                          it is missing (only memos kept in it then fail)
//   LoadChain()            walks the block chain and counts the records; the
//                          owner unlocks a protected table before this
//   First()/Next()         move through the records in chain order
//   IsNull()/Integer()...  decode one value of the current record on demand
//
// Data blocks are read with positioned reads into one reusable buffer, in
// runs of blocks that follow each other both in the chain and in the file (up
// to about 1 MiB), and decrypted once when they are read. Nothing is
// allocated per record or per value. Every failure is an EDBEngineError whose
// first line says what is wrong and whose context names the file and, where
// known, the block, the record or the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  std::int64_t RecordCount() const { return recordCount_; }

  // The first record of the chain becomes current; false when there is none.
  bool First();
  // The following record becomes current; false at the end (the current one stays).
  bool Next();
  // 1-based number of the current record in chain order.
  std::int64_t RecNo() const { return recNo_; }

  // Values of the current record. `field` is the 0-based column.
  // REQUIRES: a current record.
  bool IsNull(int field) const;
  // Short, Long, Autoincrement, Date (day number), Time (ms), Logical (0/1).
  std::int64_t Integer(int field) const;
  // Number, Money, Timestamp (ms).
  double Float(int field) const;
  // BCD: the 32 stored digits with leading zeros before the decimal places
  // dropped; a digit above 9 is kept as read.
  TBcd Bcd(int field) const;
  // Alpha (up to its first NUL) and Memo (the whole text) in Windows-1252.
  void Text(int field, std::string& out);

 private:
  struct ChainBlock {
    std::uint16_t number;
    std::uint16_t next;
    std::uint16_t count;
  };

  void ParseHeader();
  void LoadRun(std::size_t chainIndex);
  const std::uint8_t* BlockData(std::size_t chainIndex);
  void MemoText(const FieldDesc& field, std::string& out);
  [[noreturn]] void MemoMismatch(const FieldDesc& field, const std::string& what) const;

  std::unique_ptr<RandomAccessFile> file_;
  std::unique_ptr<RandomAccessFile> memo_;
  std::string memoPath_;

  std::uint16_t recordSize_ = 0;
  std::uint16_t headerSize_ = 0;
  std::uint8_t fileType_ = 0;
  std::size_t blockSize_ = 0;
  std::uint16_t fileBlocks_ = 0;
  std::uint16_t firstBlock_ = 0;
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
    case kBcd: return p[0] == 0;
    case kMemo:
    case kBlob:
    case kFmtMemo:
    case kOle:
    case kGraphic: return Le32(p + f.length - kBlobTail + 4) == 0;
    default: return AllZero(p, f.length);
  }
}

inline std::int64_t TableReader::Integer(int field) const {
  using namespace typecode;
  const FieldDesc& f = fields_[static_cast<std::size_t>(field)];
  const std::uint8_t* p = record_ + f.offset;
  switch (f.typeCode) {
    case kShort:
    case kLong:
    case kAutoInc:
    case kDate:
    case kTime: return AllZero(p, f.length) ? 0 : DecodeSortableInt(p, f.length);
    case kLogical: return (p[0] == 0 || p[0] == 0x80) ? 0 : 1;
    default: return 0;
  }
}

inline double TableReader::Float(int field) const {
  using namespace typecode;
  const FieldDesc& f = fields_[static_cast<std::size_t>(field)];
  const std::uint8_t* p = record_ + f.offset;
  switch (f.typeCode) {
    case kNumber:
    case kMoney:
    case kTimestamp: return AllZero(p, 8) ? 0.0 : DecodeSortableDouble(p);
    default: return static_cast<double>(Integer(field));
  }
}

// Reads every value of every record of the table `db` with the memo file
// `mb` (nullptr: none), as an open table would; the fuzzer's and the corpus
// test's entry point. Fails only with EDBEngineError.
void ReadWholeTable(std::string_view db, const std::string_view* mb);

// The fuzzer's input: a u32 (little-endian) length n, then n bytes of the
// .DB file (fewer when the input ends), then the .MB file if any bytes are
// left. Reads it with ReadWholeTable.
void ReadFuzzInput(std::string_view input);

}  // namespace paradox
