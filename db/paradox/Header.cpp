/*
 * Turns the start of a table file into a checked TableHeader, or throws. ReadTableHeader reads the
 * fixed part first, because the header's full size is stored there, and rejects values that rule
 * out a table. It then reads the whole header and takes from it the encryption value, the code
 * page, the names and the descriptors. The version byte decides the layout: where the variable
 * part starts and how wide the table name is. LookUpType gives each column its field type and
 * length, and the lengths must add up to the record size.
 */
#include "db/paradox/Header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "db/EDBEngineError.h"
#include "db/paradox/Bytes.h"
#include "db/paradox/Damage.h"
#include "db/text/Codepage.h"

namespace paradox {

namespace {

// Header layout (all little-endian).
constexpr std::size_t kFixedHeaderSize = 0x58;     // every version; the variable part follows in 3.x
constexpr std::size_t kExtendedHeaderSize = 0x78;  // version byte >= 5: the extension 0x58-0x77
constexpr std::size_t kOffRecordSize = 0x00;
constexpr std::size_t kOffHeaderSize = 0x02;
constexpr std::size_t kOffFileType = 0x04;
constexpr std::size_t kOffBlockKiB = 0x05;
constexpr std::size_t kOffNumRecords = 0x06;
constexpr std::size_t kOffFileBlocks = 0x0C;
constexpr std::size_t kOffFirstBlock = 0x0E;
constexpr std::size_t kOffLastBlock = 0x10;
constexpr std::size_t kOffModifiedFlags1 = 0x14;
constexpr std::size_t kOffModifiedFlags2 = 0x2A;
constexpr std::size_t kOffIndexUpdateRequired = 0x4F;
constexpr std::size_t kOffNumFields = 0x21;
constexpr std::size_t kOffEncryption1 = 0x25;
constexpr std::size_t kOffVersion = 0x39;
constexpr std::size_t kOffEncryption2 = 0x5C;
constexpr std::size_t kOffCodePage = 0x6A;
constexpr std::uint32_t kSeeEncryption2 = 0xFF00FF00;  // marker at 0x25 in 4+ tables
constexpr std::uint8_t kFileTypeKeyed = 0;
constexpr std::uint8_t kFileTypeUnkeyed = 2;
constexpr int kFirstVersion = 3;    // 3.0
constexpr int kLastVersion = 12;    // 7.x
constexpr int kExtendedVersion = 5; // 4.x and later carry the extension
constexpr int kLongNameVersion = 12;
constexpr std::size_t kTableNameSize = 79;
constexpr std::size_t kLongTableNameSize = 261;
constexpr int kDosCodePage = 437;  // 3.x tables have no code-page field
constexpr int kMaxFields = 255;
constexpr std::size_t kBlockHeaderSize = 6;  // a record must fit in a block after the block's header

using namespace typecode;
// One leading byte for sign and scale, then 16 bytes of two digits each, which makes the 32 digits
// below.
constexpr std::size_t kBcdSize = 17;
constexpr int kBcdDigits = 32;

struct TypeInfo {
  TFieldType fieldType;
  int fixedLength;  // 0: the size byte gives it
};

// Leaves `info` untouched and returns false for an unknown code, which ReadTableHeader turns into
// an error naming the field.
bool LookUpType(std::uint8_t code, TypeInfo& info) {
  switch (code) {
    case kAlpha: info = {ftString, 0}; return true;
    case kDate: info = {ftDate, 4}; return true;
    case kShort: info = {ftSmallint, 2}; return true;
    case kLong: info = {ftInteger, 4}; return true;
    case kMoney: info = {ftCurrency, 8}; return true;
    case kNumber: info = {ftFloat, 8}; return true;
    case kLogical: info = {ftBoolean, 1}; return true;
    case kMemo: info = {ftMemo, 0}; return true;
    case kBlob: info = {ftBlob, 0}; return true;
    case kFmtMemo: info = {ftFmtMemo, 0}; return true;
    case kOle: info = {ftParadoxOle, 0}; return true;
    case kGraphic: info = {ftGraphic, 0}; return true;
    case kTime: info = {ftTime, 4}; return true;
    case kTimestamp: info = {ftDateTime, 8}; return true;
    case kAutoInc: info = {ftAutoInc, 4}; return true;
    case kBcd: info = {ftBCD, static_cast<int>(kBcdSize)}; return true;
    case kBytes: info = {ftBytes, 0}; return true;
    default: return false;
  }
}

}  // namespace

bool IsBlobType(std::uint8_t code) {
  return code == kMemo || code == kBlob || code == kFmtMemo || code == kOle || code == kGraphic;
}

int FieldDesc::DeclaredSize() const {
  switch (typeCode) {
    case kAlpha:
    case kBytes: return sizeByte;
    // The size byte of a BCD column is no length, as the value takes 17 bytes whatever it says. A
    // size byte of 40 is cut to 32 places.
    case kBcd: return std::min<int>(sizeByte, kBcdDigits);
    // ReadTableHeader rejects a blob shorter than its tail, so for its fields this cannot go
    // negative: a memo of 20 bytes gives 10.
    default: return IsBlobType(typeCode) ? length - static_cast<int>(kBlobTail) : 0;
  }
}

TableHeader ReadTableHeader(const RandomAccessFile& file, const TTextOptions& text) {
  const std::string& context = file.ContextLine();
  // Only builds the error; the caller has to throw it.
  auto notATable = [&](const std::string& why) -> EDBEngineError {
    return CorruptError("Not a Paradox table (" + why + ").", context);
  };
  const std::uint64_t fileSize = file.Size();
  if (fileSize < kFixedHeaderSize) throw notATable("the file is too short for a table header");

  TableHeader h;
  std::uint8_t fixed[kExtendedHeaderSize] = {};
  // A file may end before 0x78, so the read is cut to its size and the rest of the buffer stays
  // zero. The values taken from this buffer lie below 0x58, which the size check above guarantees
  // to exist.
  file.ReadExactly(0, static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kExtendedHeaderSize)), fixed);
  h.recordSize = Le16(fixed + kOffRecordSize);
  h.headerSize = Le16(fixed + kOffHeaderSize);
  h.fileType = fixed[kOffFileType];
  const unsigned blockKiB = fixed[kOffBlockKiB];
  h.fileBlocks = Le16(fixed + kOffFileBlocks);
  h.firstBlock = Le16(fixed + kOffFirstBlock);
  h.lastBlock = Le16(fixed + kOffLastBlock);
  // One nonzero byte of the three is enough to make this false. It is only recorded here; the
  // table is still read.
  h.closedCleanly = fixed[kOffModifiedFlags1] == 0 && fixed[kOffModifiedFlags2] == 0 &&
                    fixed[kOffIndexUpdateRequired] == 0;
  h.recordCount = Le32(fixed + kOffNumRecords);
  const unsigned numFields = Le16(fixed + kOffNumFields);
  h.version = fixed[kOffVersion];

  if (h.fileType != kFileTypeKeyed && h.fileType != kFileTypeUnkeyed) {
    throw notATable("file type " + std::to_string(h.fileType) + " is not a table");
  }
  if (h.version < kFirstVersion || h.version > kLastVersion) {
    throw EDBEngineError("Unsupported table version (version byte " + std::to_string(h.version) +
                             "; versions 3 to 12 are read).",
                         {context});
  }
  if (blockKiB < 1 || blockKiB > 32) throw notATable("block size code " + std::to_string(blockKiB));
  h.blockSize = std::size_t{blockKiB} * 1024;
  if (numFields < 1 || numFields > kMaxFields) throw notATable(std::to_string(numFields) + " fields");
  // The block size is at least 1024 by now, so the subtraction cannot wrap. Blocks of 2048 bytes
  // allow records of up to 2042.
  if (h.recordSize == 0 || h.recordSize > h.blockSize - kBlockHeaderSize) {
    throw notATable("record size " + std::to_string(h.recordSize) + " does not fit in a block of " +
                    std::to_string(h.blockSize) + " bytes");
  }
  const bool extended = h.version >= kExtendedVersion;
  const std::size_t varStart = extended ? kExtendedHeaderSize : kFixedHeaderSize;
  const std::size_t n = numFields;
  // Steps over two descriptor bytes per field, four bytes, four more per field, and the table
  // name. With 3 fields, version 4 gives 88 + 6 + 4 + 12 + 79 = 189, version 7 gives 120 + 6 + 4 +
  // 12 + 79 = 221, and version 12 gives 403.
  const std::size_t namesStart =
      varStart + 2 * n + 4 + 4 * n + (h.version >= kLongNameVersion ? kLongTableNameSize : kTableNameSize);
  // A name takes at least its zero byte, so n bytes is the least the names can need. Passing this
  // also puts the descriptors and the extension inside the buffer read below.
  if (h.headerSize < namesStart + n) {
    throw notATable("the field names run past the header of " + std::to_string(h.headerSize) + " bytes");
  }
  // ReadExactly requires the range to lie within the file, so this must come before the second
  // read.
  if (fileSize < h.headerSize) {
    throw CorruptError("The table is truncated (its header needs " + std::to_string(h.headerSize) +
                           " bytes, the file has " + std::to_string(fileSize) + ").",
                       context);
  }

  // Read again from offset 0, so that file offsets index the buffer directly.
  std::vector<std::uint8_t> header(h.headerSize);
  file.ReadExactly(0, header.size(), header.data());

  const std::uint32_t encryption1 = Le32(header.data() + kOffEncryption1);
  // The marker at 0x25 means that the value lies in the extension at 0x5C. A 3.x table has no
  // extension, so its four bytes at 0x25 are the value as they stand.
  h.encryption = (extended && encryption1 == kSeeEncryption2) ? Le32(header.data() + kOffEncryption2) : encryption1;
  h.codePage = extended ? Le16(header.data() + kOffCodePage) : kDosCodePage;
  // h.codePage keeps what the file says even when the options choose another code page for the
  // conversion.
  h.codepage = &CodepageTable::For(text.codePage.value_or(h.codePage), text.charset);

  h.fields.resize(n);
  // The names come before the descriptors because the errors of the next loop quote them.
  std::size_t pos = namesStart;
  for (std::size_t i = 0; i < n; ++i) {
    const auto* begin = header.data() + pos;
    // The search stops at the end of the buffer, so a name without a zero byte fails instead of
    // running on. `pos` can reach that end but not pass it, since the zero byte found lies inside.
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(begin, 0, header.size() - pos));
    if (!end) throw notATable("the field names run past the header of " + std::to_string(h.headerSize) + " bytes");
    h.namesLost += h.codepage->Convert(begin, static_cast<std::size_t>(end - begin), h.fields[i].name);
    pos += static_cast<std::size_t>(end - begin) + 1;
  }

  std::size_t offset = 0;
  for (std::size_t i = 0; i < n; ++i) {
    FieldDesc& f = h.fields[i];
    f.typeCode = header[varStart + 2 * i];
    f.sizeByte = header[varStart + 2 * i + 1];
    TypeInfo info{};
    if (!LookUpType(f.typeCode, info)) {
      char code[8];
      std::snprintf(code, sizeof code, "$%02X", f.typeCode);
      throw EDBEngineError("Unsupported field type " + std::string(code) + " of field '" + f.name + "'.",
                           {"Field: " + f.name, context});
    }
    f.fieldType = info.fieldType;
    // A fixed length wins over the size byte, which stays in f.sizeByte for DeclaredSize. An Alpha
    // with size byte 20 takes 20 bytes; a Long takes 4 whatever its size byte.
    std::size_t length = info.fixedLength ? static_cast<std::size_t>(info.fixedLength) : f.sizeByte;
    // The memo code computes the leader as length - kBlobTail without a sign, so a blob of 9 bytes
    // would wrap to a huge leader.
    if (length == 0 || (IsBlobType(f.typeCode) && length < kBlobTail)) {
      throw notATable("field '" + f.name + "' has the size " + std::to_string(f.sizeByte));
    }
    // At most 255 fields of at most 255 bytes make 65025, so the cap does not change an offset.
    f.offset = static_cast<std::uint16_t>(std::min<std::size_t>(offset, 0xFFFF));
    f.length = static_cast<std::uint16_t>(length);
    offset += length;
  }
  // Equality puts each field wholly inside the record, so later reads of a value need no bounds
  // check of their own.
  if (offset != h.recordSize) {
    throw notATable("the field sizes add up to " + std::to_string(offset) + " bytes, the record size is " +
                    std::to_string(h.recordSize));
  }
  return h;
}

}  // namespace paradox
