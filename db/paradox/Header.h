// The header of a Paradox table (.DB): the table's geometry and its field
// descriptors.
//
// The header is the start of the file and is never enciphered, not even in a
// protected table. ReadTableHeader reads and checks all of it before any
// block is touched; every value that a later read takes from it (the record
// size, the header size, the block size, each field's offset and length) is
// checked here, so the blocks and the memo file can trust them. Damage of the
// header or the field list fails at once: such a table has no records to keep.
//   record size 0                    -> "Not a Paradox table (record size 0 does not
//                                        fit in a block of 2048 bytes)."
//   version byte 13                  -> "Unsupported table version (version byte 13;
//                                        versions 3 to 12 are read)."
//   field type 0x07                  -> "Unsupported field type $07 of field 'Code'."
//   field sizes 4 + 20, record 30    -> "Not a Paradox table (the field sizes add up
//                                        to 24 bytes, the record size is 30)."
//   header of 2048 bytes, file 1000  -> "The table is truncated (its header needs
//                                        2048 bytes, the file has 1000)."
// Each message has the context line of the file ("Table: /data/ORDERS.DB"),
// and a field type also the field ("Field: Code"). The field names are
// converted as the table's text is (TTextOptions), messages included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/FieldTypes.h"
#include "db/paradox/File.h"
#include "db/text/Codepage.h"

namespace paradox {

// The format's type codes.
namespace typecode {
enum : std::uint8_t {
  kAlpha = 0x01, kDate = 0x02, kShort = 0x03, kLong = 0x04, kMoney = 0x05, kNumber = 0x06,
  kLogical = 0x09, kMemo = 0x0C, kBlob = 0x0D, kFmtMemo = 0x0E, kOle = 0x0F, kGraphic = 0x10,
  kTime = 0x14, kTimestamp = 0x15, kAutoInc = 0x16, kBcd = 0x17, kBytes = 0x18,
};
}  // namespace typecode

// True for the types whose value is a blob: a leader, then the 10-byte tail
// that says where the rest lies (Memo, Blob, FmtMemo, Ole, Graphic).
bool IsBlobType(std::uint8_t typeCode);

// The tail of a blob value in the record (little-endian): ptr u32, length
// u32, modification u16. The leader is the value's first length - 10 bytes.
inline constexpr std::size_t kBlobTail = 10;

// One column of the table.
struct FieldDesc {
  std::string name;             // converted into the charset of the text (TTextOptions)
  std::uint8_t typeCode = 0;    // the format's type code (0x01 Alpha ... 0x18 Bytes)
  std::uint8_t sizeByte = 0;    // the descriptor's size byte
  TFieldType fieldType = ftUnknown;
  std::uint16_t offset = 0;     // of the value in the record
  std::uint16_t length = 0;     // physical bytes in the record
  // The declared size handed to the field: characters of Alpha, bytes of
  // Bytes, decimal places of BCD, the leader of a blob; 0 otherwise.
  int DeclaredSize() const;
};

// What the header says, checked.
struct TableHeader {
  std::uint16_t recordSize = 0;   // 1 .. blockSize - 6: every record fits a block
  std::uint16_t headerSize = 0;   // where block 1 begins; the file holds at least this much
  std::uint8_t fileType = 0;      // 0 keyed, 2 not keyed
  std::size_t blockSize = 0;      // 1 to 32 KiB
  std::uint16_t fileBlocks = 0;   // the blocks the header counts (it may lag behind the chain)
  std::uint16_t firstBlock = 0;   // 0: no blocks
  std::uint16_t lastBlock = 0;    // the chain's last block as the header last saw it (0x10)
  std::uint32_t recordCount = 0;  // the records the header counts (it may lag behind the blocks)
  int version = 0;                // the version byte, 3 to 12
  int codePage = 0;               // 437 for a 3.x table, which has no code-page field
  std::uint32_t encryption = 0;   // 0 when the table is not protected
  // False when the header says the table was being changed when it was last
  // closed: a modified flag (0x14, 0x2A) or "index update required" (0x4F) set.
  bool closedCleanly = true;
  // The conversion of the text: of codePage, or of the code page the text
  // options give in its place; never nullptr.
  const CodepageTable* codepage = nullptr;
  std::uint64_t namesLost = 0;    // characters of the field names without a Windows-1252 form
  std::vector<FieldDesc> fields;  // 1 to 255, their lengths adding up to recordSize

  bool Keyed() const { return fileType == 0; }
};

// Reads and checks the header of `file`, its field names converted by
// `text`. Fails with EDBEngineError (see above).
TableHeader ReadTableHeader(const RandomAccessFile& file, const TTextOptions& text = {});

}  // namespace paradox
