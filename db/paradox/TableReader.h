// The reader of one Paradox table (.DB) and its memo file (.MB): the one
// face of the three parts of the format (Header.h, BlockChain.h, MemoFile.h)
// for the dataset over it (db/ParadoxDataSet.h).
//
// Life of a reader (OpenTable runs the first four steps):
//   TableReader(file, text) reads and checks the header: fields, block size,
//                          code page, encryption value (headers stay in clear)
//   AttachMemoFile(...)    when NeedsMemoFile(): the .MB file, or nullptr when
//                          it is missing (only memos kept in it then fail)
//   (unlock)               the owner unlocks a protected table before the chain
//   LoadChain()            walks the block chain and counts the records
//   First()/Next()         move through the records in chain order
//   IsNull()/Integer()...  decode one value of the current record on demand
//
// Nothing is allocated per record or per value. Every failure is an
// EDBEngineError whose first line says what is wrong and whose context names
// the file and, where known, the block, the record or the field. Damage met
// in the blocks or the memos (and read errors of them) goes to the reader's
// DamageReporter (Damage.h); damage of the header or the field list fails the
// constructor directly.
//
// Values, by the field's type code (the encodings are in Bytes.h):
//   Short 80 01, Long 80 00 01 00       -> Integer 1, 256; all zero: null
//   Logical 80 / 81 / 00                -> Integer 0 / 1 / null
//   Number C0 28 AE 14 7A E1 47 AE      -> Float 12.34; all zero: null
//   Date, Time, Autoincrement as Long   -> the day number, ms, the number
//   Timestamp as Number                 -> ms (day number * 86400000 + time of day)
//   BCD                                 -> the 32 stored digits (TBcd)
//   Alpha "Caf\x82" of code page 850    -> Text "Caf\xE9"; up to the first NUL
//                                          (UTF-8: "Caf\xC3\xA9"; TTextOptions)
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
#include "db/paradox/BlockChain.h"
#include "db/paradox/Bytes.h"
#include "db/paradox/Damage.h"
#include "db/paradox/File.h"
#include "db/paradox/Header.h"
#include "db/paradox/MemoFile.h"

namespace paradox {

class TableReader {
 public:
  // Reads and checks the header of `file`; its text (field names, Alpha and
  // memo values) is read and converted by `text`.
  explicit TableReader(std::unique_ptr<RandomAccessFile> file, const TTextOptions& text = {});
  ~TableReader();
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  // Where damage goes from now on; nullptr: ThrowingReporter(). Not owned.
  // A damaged memo is reported when its text is read; when the reporter
  // returns (salvage), the text is empty and the record is kept.
  void SetDamageReporter(DamageReporter* reporter);

  const std::string& Path() const { return file_->Path(); }
  int Version() const { return header_.version; }
  // The code page the header names (437 for a 3.x table).
  int CodePage() const { return header_.codePage; }
  // The conversion of the table's text: of CodePage(), or of the code page
  // the text options give in its place.
  const CodepageTable& TextConversion() const { return *header_.codepage; }
  // The characters without a Windows-1252 form, written as '?', in the field
  // names and in the values read so far (0 when the text is read into UTF-8).
  std::uint64_t LostCharacters() const { return header_.namesLost + lost_; }
  std::size_t BlockSize() const { return header_.blockSize; }
  bool Keyed() const { return header_.Keyed(); }
  // 0 when the table is not protected.
  std::uint32_t EncryptionValue() const { return header_.encryption; }
  const std::vector<FieldDesc>& Fields() const { return header_.fields; }

  // True when a memo (M) field may keep its text in the .MB file.
  bool NeedsMemoFile() const;
  // `file` may be nullptr: the file `expectedPath` is missing.
  void AttachMemoFile(std::unique_ptr<RandomAccessFile> file, std::string expectedPath);

  // Walks the block chain and counts the records.
  void LoadChain() { blocks_.Load(); }
  // The records that First()/Next() will visit.
  std::int64_t RecordCount() const { return blocks_.RecordCount(); }
  // The record count that the header gives; it may lag behind the blocks.
  std::uint32_t HeaderRecordCount() const { return header_.recordCount; }
  // False when the header says the table was not closed cleanly (it was
  // being changed); its blocks are read as they are all the same.
  bool ClosedCleanly() const { return header_.closedCleanly; }

  // The first record of the chain becomes current; false when there is none.
  bool First() { return blocks_.First(); }
  // The following record becomes current; false at the end (the current one stays).
  bool Next() { return blocks_.Next(); }
  // 1-based number of the current record in chain order.
  std::int64_t RecNo() const { return blocks_.RecNo(); }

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
  // Alpha (up to its first NUL) and Memo (the whole text), converted.
  void Text(int field, std::string& out);
  // A Memo longer than one piece of the memo file (MemoFile::kPieceSize) in
  // pieces, converted as Text converts the whole (a lead byte at the end of a
  // piece is held for the next, see CodepageTable::AppendPiece): true when it
  // went to `pieces`; false, and nothing given, for a shorter memo or a field
  // of another type. Fails as Text does, also after some pieces were given.
  bool TextPieces(int field, TTextPieces& pieces);

 private:
  // Where the text of memo `field` of the current record lies; its damage
  // goes to the reporter, and the text is empty when the reporter returns.
  MemoFile::Span MemoSpan(const FieldDesc& field, std::size_t textCapacity);
  const std::uint8_t* Value(const FieldDesc& field) const { return blocks_.Record() + field.offset; }

  std::unique_ptr<RandomAccessFile> file_;
  TableHeader header_;
  BlockChain blocks_;
  MemoFile memo_;
  DamageReporter* reporter_;
  std::string piece_;  // a memo's piece, converted
  std::uint64_t lost_ = 0;  // of the values read
};

// The value reads are inline: they are called for every cell.

inline bool TableReader::IsNull(int field) const {
  using namespace typecode;
  const FieldDesc& f = header_.fields[static_cast<std::size_t>(field)];
  const std::uint8_t* p = Value(f);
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
  const FieldDesc& f = header_.fields[static_cast<std::size_t>(field)];
  const std::uint8_t* p = Value(f);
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
  const FieldDesc& f = header_.fields[static_cast<std::size_t>(field)];
  const std::uint8_t* p = Value(f);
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
  // For a protected table, called with its encryption value before its
  // blocks are read; it throws to refuse the open. Unset: no password asked.
  std::function<void(std::uint32_t encryptionValue)> unlock;
  // How the table's text is read.
  TTextOptions text;
};

// The one open sequence of a table: the header, the memo file (`memo` is
// called only when the table needs one), the unlock, the chain walk. Fails
// with EDBEngineError when the header, the field list or the password fails,
// and with what the reporter throws for damage of the chain.
std::unique_ptr<TableReader> OpenTable(std::unique_ptr<RandomAccessFile> table,
                                       const std::function<MemoFileLookup()>& memo, const OpenOptions& options = {});

}  // namespace paradox
