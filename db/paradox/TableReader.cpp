#include "db/paradox/TableReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "db/Codepage.h"
#include "db/EDBEngineError.h"
#include "db/crypt/Cipher.h"
#include "db/crypt/Protection.h"
#include "db/paradox/Bytes.h"

namespace paradox {

namespace {

// Header layout (all little-endian).
constexpr std::size_t kFixedHeaderSize = 0x58;     // every version; the variable part follows in 3.x
constexpr std::size_t kExtendedHeaderSize = 0x78;  // version byte >= 5: the extension 0x58-0x77
constexpr std::size_t kOffRecordSize = 0x00;
constexpr std::size_t kOffHeaderSize = 0x02;
constexpr std::size_t kOffFileType = 0x04;
constexpr std::size_t kOffBlockKiB = 0x05;
constexpr std::size_t kOffFileBlocks = 0x0C;
constexpr std::size_t kOffFirstBlock = 0x0E;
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

// Data blocks.
constexpr std::size_t kBlockHeaderSize = 6;  // next u16, prev u16, addDataSize i16
constexpr std::size_t kRunBytes = 1 << 20;   // read consecutive blocks in runs of about this size

// Blob tail in the record (little-endian): ptr u32, length u32, modification u16.
constexpr std::size_t kBlobTailSize = kBlobTail;
// The .MB file.
constexpr std::size_t kMemoUnit = 4096;
constexpr std::uint8_t kMemoSingle = 2;
constexpr std::uint8_t kMemoSubAllocated = 3;
constexpr std::size_t kSingleHeaderSize = 9;   // type, units u16, length u32, modification u16
constexpr std::size_t kSubEntriesStart = 12;
constexpr std::size_t kSubEntrySize = 5;
constexpr std::size_t kSubEntries = 64;
constexpr std::uint8_t kSingleIndex = 0xFF;
constexpr std::size_t kCipherUnit = pxcrypt::kUnitSize;

using namespace typecode;
constexpr std::size_t kBcdSize = 17;
constexpr int kBcdDigits = 32;

struct TypeInfo {
  TFieldType fieldType;
  int fixedLength;  // 0: the size byte gives it
};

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

bool IsBlobType(std::uint8_t code) {
  return code == kMemo || code == kBlob || code == kFmtMemo || code == kOle || code == kGraphic;
}

std::string Hex(std::uint64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

}  // namespace

int FieldDesc::DeclaredSize() const {
  switch (typeCode) {
    case kAlpha:
    case kBytes: return sizeByte;
    case kBcd: return std::min<int>(sizeByte, kBcdDigits);
    default: return IsBlobType(typeCode) ? length - static_cast<int>(kBlobTailSize) : 0;
  }
}

TableReader::TableReader(std::unique_ptr<RandomAccessFile> file) : file_(std::move(file)) { ParseHeader(); }

TableReader::~TableReader() = default;

void TableReader::ParseHeader() {
  const std::string& context = file_->ContextLine();
  auto notATable = [&](const std::string& why) -> EDBEngineError {
    return EDBEngineError("Not a Paradox table (" + why + ").", {context});
  };
  const std::uint64_t fileSize = file_->Size();
  if (fileSize < kFixedHeaderSize) throw notATable("the file is too short for a table header");

  std::uint8_t fixed[kExtendedHeaderSize] = {};
  file_->ReadExactly(0, static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kExtendedHeaderSize)), fixed);
  recordSize_ = Le16(fixed + kOffRecordSize);
  headerSize_ = Le16(fixed + kOffHeaderSize);
  fileType_ = fixed[kOffFileType];
  const unsigned blockKiB = fixed[kOffBlockKiB];
  fileBlocks_ = Le16(fixed + kOffFileBlocks);
  firstBlock_ = Le16(fixed + kOffFirstBlock);
  const unsigned numFields = Le16(fixed + kOffNumFields);
  version_ = fixed[kOffVersion];

  if (fileType_ != kFileTypeKeyed && fileType_ != kFileTypeUnkeyed) {
    throw notATable("file type " + std::to_string(fileType_) + " is not a table");
  }
  if (version_ < kFirstVersion || version_ > kLastVersion) {
    throw EDBEngineError("Unsupported table version (version byte " + std::to_string(version_) +
                             "; versions 3 to 12 are read).",
                         {context});
  }
  if (blockKiB < 1 || blockKiB > 32) throw notATable("block size code " + std::to_string(blockKiB));
  blockSize_ = std::size_t{blockKiB} * 1024;
  if (numFields < 1 || numFields > kMaxFields) throw notATable(std::to_string(numFields) + " fields");
  if (recordSize_ == 0 || recordSize_ > blockSize_ - kBlockHeaderSize) {
    throw notATable("record size " + std::to_string(recordSize_) + " does not fit in a block of " +
                    std::to_string(blockSize_) + " bytes");
  }
  const bool extended = version_ >= kExtendedVersion;
  const std::size_t varStart = extended ? kExtendedHeaderSize : kFixedHeaderSize;
  const std::size_t n = numFields;
  const std::size_t namesStart =
      varStart + 2 * n + 4 + 4 * n + (version_ >= kLongNameVersion ? kLongTableNameSize : kTableNameSize);
  if (headerSize_ < namesStart + n) {
    throw notATable("the field names run past the header of " + std::to_string(headerSize_) + " bytes");
  }
  if (fileSize < headerSize_) {
    throw EDBEngineError("The table is truncated (its header needs " + std::to_string(headerSize_) +
                             " bytes, the file has " + std::to_string(fileSize) + ").",
                         {context});
  }

  std::vector<std::uint8_t> header(headerSize_);
  file_->ReadExactly(0, header.size(), header.data());

  const std::uint32_t encryption1 = Le32(header.data() + kOffEncryption1);
  encryption_ = (extended && encryption1 == kSeeEncryption2) ? Le32(header.data() + kOffEncryption2) : encryption1;
  codePage_ = extended ? Le16(header.data() + kOffCodePage) : kDosCodePage;
  codepage_ = &CodepageTable::For(codePage_);

  fields_.resize(n);
  std::size_t pos = namesStart;
  for (std::size_t i = 0; i < n; ++i) {
    const auto* begin = header.data() + pos;
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(begin, 0, header.size() - pos));
    if (!end) throw notATable("the field names run past the header of " + std::to_string(headerSize_) + " bytes");
    codepage_->Convert(begin, static_cast<std::size_t>(end - begin), fields_[i].name);
    pos += static_cast<std::size_t>(end - begin) + 1;
  }

  std::size_t offset = 0;
  for (std::size_t i = 0; i < n; ++i) {
    FieldDesc& f = fields_[i];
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
    std::size_t length = info.fixedLength ? static_cast<std::size_t>(info.fixedLength) : f.sizeByte;
    if (length == 0 || (IsBlobType(f.typeCode) && length < kBlobTailSize)) {
      throw notATable("field '" + f.name + "' has the size " + std::to_string(f.sizeByte));
    }
    f.offset = static_cast<std::uint16_t>(std::min<std::size_t>(offset, 0xFFFF));
    f.length = static_cast<std::uint16_t>(length);
    offset += length;
  }
  if (offset != recordSize_) {
    throw notATable("the field sizes add up to " + std::to_string(offset) + " bytes, the record size is " +
                    std::to_string(recordSize_));
  }
  blocksPerRun_ = std::max<std::size_t>(1, kRunBytes / blockSize_);
}

bool TableReader::NeedsMemoFile() const {
  return std::any_of(fields_.begin(), fields_.end(), [](const FieldDesc& f) { return f.typeCode == kMemo; });
}

void TableReader::AttachMemoFile(std::unique_ptr<RandomAccessFile> file, std::string expectedPath) {
  memo_ = std::move(file);
  memoPath_ = std::move(expectedPath);
}

void TableReader::LoadChain() {
  const std::string& context = file_->ContextLine();
  chain_.clear();
  recordCount_ = 0;
  loadedCount_ = 0;
  if (firstBlock_ > fileBlocks_) {
    throw EDBEngineError("Corrupt table header (first block " + std::to_string(firstBlock_) +
                             " is past the end; the table has " + std::to_string(fileBlocks_) + " blocks).",
                         {context});
  }
  const std::size_t capacity = (blockSize_ - kBlockHeaderSize) / recordSize_;
  std::vector<bool> visited(std::size_t{fileBlocks_} + 1, false);
  // A protected block's header lies in its first cipher unit, which deciphers on its own.
  std::uint8_t head[kCipherUnit];
  std::uint32_t n = firstBlock_;
  while (n != 0) {
    const std::uint64_t start = headerSize_ + std::uint64_t{n - 1} * blockSize_;
    if (start + blockSize_ > file_->Size()) {
      throw EDBEngineError("The table is truncated (data block " + std::to_string(n) + " ends at byte " +
                               std::to_string(start + blockSize_) + ", the file has " +
                               std::to_string(file_->Size()) + ").",
                           {context});
    }
    if (encryption_) {
      file_->ReadExactly(start, kCipherUnit, head);
      DecryptDataBlock(head, kCipherUnit, encryption_, n);
    } else {
      file_->ReadExactly(start, kBlockHeaderSize, head);
    }
    const std::uint16_t next = Le16(head);
    const auto addDataSize = static_cast<std::int16_t>(Le16(head + 4));
    std::size_t count = 0;
    if (addDataSize >= 0) {
      if (addDataSize % recordSize_ != 0) {
        throw EDBEngineError("Corrupt data block " + std::to_string(n) + " (its last record at offset " +
                                 std::to_string(addDataSize) + " is not a multiple of the record size " +
                                 std::to_string(recordSize_) + ").",
                             {context});
      }
      count = static_cast<std::size_t>(addDataSize) / recordSize_ + 1;
      if (count > capacity) {
        throw EDBEngineError("Corrupt data block " + std::to_string(n) + " (it claims " + std::to_string(count) +
                                 " records, it holds at most " + std::to_string(capacity) + ").",
                             {context});
      }
    }
    visited[n] = true;
    chain_.push_back({static_cast<std::uint16_t>(n), next, static_cast<std::uint16_t>(count)});
    recordCount_ += static_cast<std::int64_t>(count);
    if (next > fileBlocks_) {
      throw EDBEngineError("Corrupt data block " + std::to_string(n) + " (next block " + std::to_string(next) +
                               " is past the end; the table has " + std::to_string(fileBlocks_) + " blocks).",
                           {context});
    }
    if (next != 0 && visited[next]) {
      throw EDBEngineError("Corrupt data block " + std::to_string(n) + " (next block " + std::to_string(next) +
                               " was read before: the block chain loops).",
                           {context});
    }
    n = next;
  }
  buffer_.assign(std::min(blocksPerRun_, std::max<std::size_t>(chain_.size(), 1)) * blockSize_, 0);
}

void TableReader::LoadRun(std::size_t chainIndex) {
  std::size_t count = 1;
  const std::size_t maxCount = buffer_.size() / blockSize_;
  while (count < maxCount && chainIndex + count < chain_.size() &&
         chain_[chainIndex + count].number == chain_[chainIndex].number + count) {
    ++count;
  }
  const std::uint64_t start = headerSize_ + std::uint64_t{chain_[chainIndex].number - 1u} * blockSize_;
  loadedCount_ = 0;
  file_->ReadExactly(start, count * blockSize_, buffer_.data());
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* block = buffer_.data() + i * blockSize_;
    const ChainBlock& expected = chain_[chainIndex + i];
    if (encryption_) DecryptDataBlock(block, blockSize_, encryption_, expected.number);
    const auto addDataSize = static_cast<std::int16_t>(Le16(block + 4));
    const std::size_t count2 = addDataSize >= 0 ? static_cast<std::size_t>(addDataSize) / recordSize_ + 1 : 0;
    if (Le16(block) != expected.next || count2 != expected.count) {
      throw EDBEngineError("Data block " + std::to_string(expected.number) + " changed while the table was read.",
                           {file_->ContextLine()});
    }
  }
  loadedFirst_ = chainIndex;
  loadedCount_ = count;
}

const std::uint8_t* TableReader::BlockData(std::size_t chainIndex) {
  if (chainIndex < loadedFirst_ || chainIndex >= loadedFirst_ + loadedCount_) LoadRun(chainIndex);
  return buffer_.data() + (chainIndex - loadedFirst_) * blockSize_;
}

bool TableReader::First() {
  recNo_ = 0;
  record_ = nullptr;
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    if (chain_[i].count == 0) continue;
    chainIndex_ = i;
    recordInBlock_ = 0;
    record_ = BlockData(i) + kBlockHeaderSize;
    recNo_ = 1;
    return true;
  }
  return false;
}

bool TableReader::Next() {
  if (!record_) return false;
  if (recordInBlock_ + 1u < chain_[chainIndex_].count) {
    ++recordInBlock_;
    record_ += recordSize_;
    ++recNo_;
    return true;
  }
  for (std::size_t i = chainIndex_ + 1; i < chain_.size(); ++i) {
    if (chain_[i].count == 0) continue;
    const std::uint8_t* block = BlockData(i);
    chainIndex_ = i;
    recordInBlock_ = 0;
    record_ = block + kBlockHeaderSize;
    ++recNo_;
    return true;
  }
  return false;
}

TBcd TableReader::Bcd(int field) const {
  const FieldDesc& f = fields_[static_cast<std::size_t>(field)];
  TBcd bcd;
  if (f.typeCode != kBcd) return bcd;
  const std::uint8_t* p = record_ + f.offset;
  bcd.negative = (p[0] & 0x80) == 0;
  const unsigned storedScale = p[0] & 0x3F;
  const unsigned scale = storedScale <= kBcdDigits ? storedScale : std::min<unsigned>(f.sizeByte, kBcdDigits);
  const std::uint8_t flip = bcd.negative ? 0x0F : 0x00;
  std::uint8_t digits[kBcdDigits];
  for (int i = 0; i < kBcdDigits; ++i) {
    const std::uint8_t byte = p[1 + i / 2];
    digits[i] = static_cast<std::uint8_t>(((i % 2 == 0) ? (byte >> 4) : byte) & 0x0F) ^ flip;
  }
  // Leading zeros of the integer part carry nothing; at least one digit stays.
  int first = 0;
  const int lastLeading = std::max(0, kBcdDigits - static_cast<int>(scale) - 1);
  while (first < lastLeading && digits[first] == 0) ++first;
  bcd.precision = static_cast<std::uint8_t>(kBcdDigits - first);
  bcd.scale = static_cast<std::uint8_t>(scale);
  std::copy(digits + first, digits + kBcdDigits, bcd.digits);
  return bcd;
}

void TableReader::Text(int field, std::string& out) {
  const FieldDesc& f = fields_[static_cast<std::size_t>(field)];
  const std::uint8_t* p = record_ + f.offset;
  if (f.typeCode == kAlpha) {
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(p, 0, f.length));
    codepage_->Convert(p, end ? static_cast<std::size_t>(end - p) : f.length, out);
  } else if (f.typeCode == kMemo) {
    MemoText(f, out);
  } else {
    out.clear();
  }
}

void TableReader::MemoMismatch(const FieldDesc& field, const std::string& what) const {
  throw EDBEngineError("The memo file does not match the table (" + what + ").",
                       {"Memo file: " + memoPath_, "Field: " + field.name, "Record: " + std::to_string(recNo_),
                        file_->ContextLine()});
}

void TableReader::MemoText(const FieldDesc& f, std::string& out) {
  const std::size_t leader = f.length - kBlobTailSize;
  const std::uint8_t* p = record_ + f.offset;
  const std::uint32_t ptr = Le32(p + leader);
  const std::uint32_t length = Le32(p + leader + 4);
  if (length == 0) {
    out.clear();
    return;
  }
  if (length <= leader) {
    codepage_->Convert(p, length, out);
    return;
  }
  if (!memo_) {
    throw EDBEngineError("The memo file is missing.",
                         {"Memo file: " + memoPath_, "Field: " + f.name, "Record: " + std::to_string(recNo_),
                          file_->ContextLine()});
  }
  const std::uint64_t offset = ptr & 0xFFFFFF00u;
  const unsigned index = ptr & 0xFFu;
  const std::uint64_t mbSize = memo_->Size();
  if (offset == 0) MemoMismatch(f, "the memo of " + std::to_string(length) + " bytes has no block");
  if (offset >= mbSize) MemoMismatch(f, "the block at " + Hex(offset) + " is past the end of the memo file");

  // Reads [offset, offset + n) into memoBuffer_, decrypted in whole 256-byte units.
  auto readRange = [&](std::size_t n) {
    std::size_t padded = n;
    if (encryption_) padded = (n + kCipherUnit - 1) / kCipherUnit * kCipherUnit;
    if (memoBuffer_.size() < padded) memoBuffer_.resize(padded);
    const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(padded, mbSize - offset));
    memo_->ReadExactly(offset, available, memoBuffer_.data());
    std::fill(memoBuffer_.begin() + static_cast<std::ptrdiff_t>(available),
              memoBuffer_.begin() + static_cast<std::ptrdiff_t>(padded), 0);
    if (encryption_) DecryptMemoUnits(memoBuffer_.data(), padded, encryption_);
  };

  const std::size_t headLength = static_cast<std::size_t>(std::min<std::uint64_t>(kMemoUnit, mbSize - offset));
  readRange(headLength);
  const std::uint8_t type = memoBuffer_[0];
  if (type == kMemoSingle) {
    if (index != kSingleIndex) MemoMismatch(f, "the block at " + Hex(offset) + " holds one memo, not entry " + std::to_string(index));
    if (headLength < kSingleHeaderSize) MemoMismatch(f, "the block at " + Hex(offset) + " is cut short");
    const std::uint32_t stored = Le32(memoBuffer_.data() + 3);
    const std::uint64_t units = Le16(memoBuffer_.data() + 1);
    if (stored != length) {
      MemoMismatch(f, "the block at " + Hex(offset) + " holds " + std::to_string(stored) + " bytes, the record says " +
                          std::to_string(length));
    }
    if (units * kMemoUnit < kSingleHeaderSize + std::uint64_t{length} ||
        offset + kSingleHeaderSize + length > mbSize) {
      MemoMismatch(f, "the memo of " + std::to_string(length) + " bytes runs past its block at " + Hex(offset));
    }
    const std::size_t total = kSingleHeaderSize + length;
    if (total > headLength) readRange(total);
    codepage_->Convert(memoBuffer_.data() + kSingleHeaderSize, length, out);
    return;
  }
  if (type == kMemoSubAllocated) {
    if (index >= kSubEntries) MemoMismatch(f, "entry " + std::to_string(index) + " of the block at " + Hex(offset) + " does not exist");
    const std::size_t entryAt = kSubEntriesStart + kSubEntrySize * index;
    if (headLength < entryAt + kSubEntrySize) MemoMismatch(f, "the block at " + Hex(offset) + " is cut short");
    const std::uint8_t* entry = memoBuffer_.data() + entryAt;
    const std::size_t dataAt = std::size_t{entry[0]} * 16;
    const std::size_t lastUnit = entry[4];
    const std::size_t stored = entry[1] == 0 || lastUnit == 0 ? 0 : (std::size_t{entry[1]} - 1) * 16 + lastUnit;
    if (dataAt == 0 || lastUnit > 16 || stored != length) {
      MemoMismatch(f, "entry " + std::to_string(index) + " of the block at " + Hex(offset) + " holds " +
                          std::to_string(stored) + " bytes, the record says " + std::to_string(length));
    }
    if (dataAt + length > headLength) {
      MemoMismatch(f, "entry " + std::to_string(index) + " of the block at " + Hex(offset) + " runs past its block");
    }
    codepage_->Convert(memoBuffer_.data() + dataAt, length, out);
    return;
  }
  MemoMismatch(f, "the block at " + Hex(offset) + " has the type " + std::to_string(type) + ", not a memo block");
}

void ReadWholeTable(std::string_view db, const std::string_view* mb) {
  TableReader reader(MemoryFile("fuzz.DB", "Table", db));
  if (reader.NeedsMemoFile()) {
    reader.AttachMemoFile(mb ? MemoryFile("fuzz.MB", "Memo file", *mb) : nullptr, "fuzz.MB");
  }
  reader.LoadChain();
  const int fieldCount = static_cast<int>(reader.Fields().size());
  std::string text;
  volatile std::int64_t sink = 0;
  for (bool more = reader.First(); more; more = reader.Next()) {
    for (int i = 0; i < fieldCount; ++i) {
      if (reader.IsNull(i)) continue;
      switch (reader.Fields()[static_cast<std::size_t>(i)].fieldType) {
        case ftString:
        case ftMemo:
          reader.Text(i, text);
          sink = sink + static_cast<std::int64_t>(text.size());
          break;
        case ftFloat:
        case ftCurrency:
        case ftDateTime: sink = sink + static_cast<std::int64_t>(reader.Float(i) != 0); break;
        case ftBCD: sink = sink + reader.Bcd(i).precision; break;
        default: sink = sink + reader.Integer(i); break;
      }
    }
    sink = sink + reader.RecNo();
  }
  (void)sink;
}

void ReadFuzzInput(std::string_view input) {
  if (input.size() < 4) return;
  const std::size_t n = std::min<std::size_t>(Le32(reinterpret_cast<const std::uint8_t*>(input.data())),
                                              input.size() - 4);
  const std::string_view db = input.substr(4, n);
  const std::string_view mb = input.substr(4 + n);
  ReadWholeTable(db, mb.empty() ? nullptr : &mb);
}

}  // namespace paradox
