#include "db/paradox/TableReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "db/text/Codepage.h"
#include "db/EDBEngineError.h"
#include "db/os/Memory.h"
#include "db/crypt/Cipher.h"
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
constexpr std::size_t kOffNumRecords = 0x06;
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
constexpr std::uint32_t kMaxBlockNumber = 0xFFFF;  // block numbers are 16-bit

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
// A memo read that grows the buffers by at least this much first asks how much memory is left.
constexpr std::uint64_t kMemoryCheckBytes = 1 << 20;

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

EDBEngineError Corrupt(const std::string& text, const std::string& context) {
  return EDBEngineError(TDBErrorKind::kCorrupt, text, {context});
}

// A read whose failure is damage to report rather than to throw.
std::optional<EDBEngineError> ReadChecked(const RandomAccessFile& file, std::uint64_t offset, std::size_t n,
                                          std::uint8_t* out) {
  try {
    file.ReadExactly(offset, n, out);
  } catch (const EDBEngineError& error) {
    return error;
  }
  return std::nullopt;
}

std::uint64_t RoundUp(std::uint64_t n, std::uint64_t unit) { return (n + unit - 1) / unit * unit; }

class Thrower final : public DamageReporter {
 public:
  void Corruption(const EDBEngineError& error) override { throw error; }
};

}  // namespace

DamageReporter& ThrowingReporter() {
  static Thrower thrower;
  return thrower;
}

int FieldDesc::DeclaredSize() const {
  switch (typeCode) {
    case kAlpha:
    case kBytes: return sizeByte;
    case kBcd: return std::min<int>(sizeByte, kBcdDigits);
    default: return IsBlobType(typeCode) ? length - static_cast<int>(kBlobTailSize) : 0;
  }
}

TableReader::TableReader(std::unique_ptr<RandomAccessFile> file)
    : file_(std::move(file)), reporter_(&ThrowingReporter()) {
  ParseHeader();
}

void TableReader::SetDamageReporter(DamageReporter* reporter, bool checkMemosOnMove) {
  reporter_ = reporter ? reporter : &ThrowingReporter();
  checkMemosOnMove_ = checkMemosOnMove;
}

TableReader::~TableReader() = default;

void TableReader::ParseHeader() {
  const std::string& context = file_->ContextLine();
  auto notATable = [&](const std::string& why) -> EDBEngineError {
    return Corrupt("Not a Paradox table (" + why + ").", context);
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
  headerRecords_ = Le32(fixed + kOffNumRecords);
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
    throw Corrupt("The table is truncated (its header needs " + std::to_string(headerSize_) + " bytes, the file has " +
                      std::to_string(fileSize) + ").",
                  context);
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

std::uint64_t TableReader::BlockStart(std::uint32_t number) const {
  return headerSize_ + std::uint64_t{number - 1} * blockSize_;
}

// The bytes of block `number` that the file holds, 0 when it begins at or past
// the end. A protected block deciphers in whole units: a unit cut by the end
// of the file cannot be read.
std::size_t TableReader::BlockExtent(std::uint32_t number) const {
  const std::uint64_t start = BlockStart(number);
  if (start >= file_->Size()) return 0;
  std::size_t extent = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, file_->Size() - start));
  if (encryption_) extent -= extent % kCipherUnit;
  return extent;
}

// Decodes the header of block `number` at `head` (deciphered) into `block`;
// what is wrong with it otherwise. The records it counts must lie inside the
// file: the block itself may end early (a writer of whole sectors).
//   addDataSize -recordSize -> empty; (k - 1) * recordSize -> k records
std::optional<EDBEngineError> TableReader::DecodeBlockHeader(const std::uint8_t* head, std::uint32_t number,
                                                             ChainBlock& block) const {
  const std::string& context = file_->ContextLine();
  auto name = [number] { return "Corrupt data block " + std::to_string(number); };
  const auto addDataSize = static_cast<std::int16_t>(Le16(head + 4));
  std::size_t count = 0;
  if (addDataSize < 0 && addDataSize != -static_cast<int>(recordSize_)) {
    return Corrupt(name() + " (its last record at offset " + std::to_string(addDataSize) + " is negative but not -" +
                       std::to_string(recordSize_) + ", the mark of an empty block).",
                   context);
  }
  if (addDataSize >= 0) {
    if (addDataSize % recordSize_ != 0) {
      return Corrupt(name() + " (its last record at offset " + std::to_string(addDataSize) +
                         " is not a multiple of the record size " + std::to_string(recordSize_) + ").",
                     context);
    }
    count = static_cast<std::size_t>(addDataSize) / recordSize_ + 1;
    const std::size_t capacity = (blockSize_ - kBlockHeaderSize) / recordSize_;
    if (count > capacity) {
      return Corrupt(name() + " (it claims " + std::to_string(count) + " records, it holds at most " +
                         std::to_string(capacity) + ").",
                     context);
    }
  }
  const std::size_t recordsEnd = kBlockHeaderSize + count * recordSize_;
  if (recordsEnd > BlockExtent(number)) {
    const std::uint64_t needed = encryption_ ? RoundUp(recordsEnd, kCipherUnit) : recordsEnd;
    return Corrupt("The table is truncated (data block " + std::to_string(number) + " ends at byte " +
                       std::to_string(BlockStart(number) + needed) + ", the file has " + std::to_string(file_->Size()) +
                       ").",
                   context);
  }
  block.number = static_cast<std::uint16_t>(number);
  block.next = Le16(head);
  block.prev = Le16(head + 2);
  block.count = block.kept = static_cast<std::uint16_t>(count);
  return std::nullopt;
}

void TableReader::LoadChain() {
  const std::string& context = file_->ContextLine();
  chain_.clear();
  recordCount_ = 0;
  loadedCount_ = 0;
  // A protected block's header lies in its first cipher unit, which deciphers on its own.
  const std::size_t headBytes = encryption_ ? kCipherUnit : kBlockHeaderSize;
  // The bound of the chain: the header's block count, or the blocks in the
  // file when there are more (a header may lag behind its own chain). Past
  // the header's count a block must lie in the file and point back.
  const std::uint64_t blocksInFile =
      file_->Size() > headerSize_ ? RoundUp(file_->Size() - headerSize_, blockSize_) / blockSize_ : 0;
  const std::uint32_t lastBlock = std::max<std::uint32_t>(
      fileBlocks_, static_cast<std::uint32_t>(std::min<std::uint64_t>(blocksInFile, kMaxBlockNumber)));
  auto pastTheEnd = [&](std::uint32_t n) { return n > lastBlock || (n > fileBlocks_ && BlockExtent(n) < headBytes); };
  const std::string tableBlocks = "the table has " + std::to_string(fileBlocks_) + " blocks";
  if (pastTheEnd(firstBlock_)) {
    throw Corrupt(
        "Corrupt table header (first block " + std::to_string(firstBlock_) + " is past the end; " + tableBlocks + ").",
        context);
  }
  std::vector<bool> visited(std::size_t{lastBlock} + 1, false);
  std::uint8_t head[kCipherUnit];
  std::uint32_t prev = 0;
  for (std::uint32_t n = firstBlock_; n != 0;) {
    if (BlockExtent(n) < headBytes) {  // within the header's count: a copy cut short
      reporter_->Corruption(Corrupt("The table is truncated (data block " + std::to_string(n) + " ends at byte " +
                                        std::to_string(BlockStart(n) + blockSize_) + ", the file has " +
                                        std::to_string(file_->Size()) + ").",
                                    context));
      break;
    }
    if (auto failed = ReadChecked(*file_, BlockStart(n), headBytes, head)) {
      reporter_->Corruption(*failed);
      break;
    }
    if (encryption_) pxcrypt::DecryptDataBlock(head, kCipherUnit, encryption_, n);
    ChainBlock block;
    if (auto damage = DecodeBlockHeader(head, n, block)) {
      reporter_->Corruption(*damage);
      break;
    }
    if (n > fileBlocks_ && block.prev != prev) {
      if (prev == 0) {
        throw Corrupt("Corrupt table header (first block " + std::to_string(n) +
                          " is past the table's blocks and does not begin a chain; " + tableBlocks + ").",
                      context);
      }
      reporter_->Corruption(Corrupt("Corrupt data block " + std::to_string(prev) + " (next block " + std::to_string(n) +
                                        " is past the table's blocks and does not point back to it; " + tableBlocks +
                                        ").",
                                    context));
      break;
    }
    visited[n] = true;
    chain_.push_back(block);
    recordCount_ += block.count;
    const std::uint32_t next = block.next;
    if (next != 0 && pastTheEnd(next)) {
      reporter_->Corruption(Corrupt("Corrupt data block " + std::to_string(n) + " (next block " + std::to_string(next) +
                                        " is past the end; " + tableBlocks + ").",
                                    context));
      break;
    }
    if (next != 0 && visited[next]) {
      reporter_->Corruption(Corrupt("Corrupt data block " + std::to_string(n) + " (next block " + std::to_string(next) +
                                        " was read before: the block chain loops).",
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
void TableReader::EndTableBefore(std::size_t chainIndex, std::uint16_t recordInBlock) {
  chain_[chainIndex].kept = recordInBlock;
  if (chainIndex == chainIndex_) stepLimit_ = std::min(stepLimit_, recordInBlock);
  chain_.resize(chainIndex + 1);
  if (loadedFirst_ + loadedCount_ > chain_.size()) loadedCount_ = chain_.size() - std::min(loadedFirst_, chain_.size());
  recordCount_ = 0;
  for (const ChainBlock& block : chain_) recordCount_ += block.kept;
}

// Loads the run of blocks that starts at chain entry `chainIndex`. False when
// that block cannot be had; a damaged block later in the run ends the table there.
bool TableReader::LoadRun(std::size_t chainIndex) {
  std::size_t count = 1;
  const std::size_t maxCount = buffer_.size() / blockSize_;
  while (count < maxCount && chainIndex + count < chain_.size() &&
         chain_[chainIndex + count].number == chain_[chainIndex].number + count) {
    ++count;
  }
  const std::uint64_t start = BlockStart(chain_[chainIndex].number);
  // The last block of the file may end early, after its records.
  const std::size_t bytes =
      static_cast<std::size_t>(std::min<std::uint64_t>(count * blockSize_, file_->Size() - start));
  loadedCount_ = 0;
  if (auto failed = ReadChecked(*file_, start, bytes, buffer_.data())) {
    reporter_->Corruption(*failed);
    EndTableBefore(chainIndex, 0);
    return false;
  }
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(bytes),
            buffer_.begin() + static_cast<std::ptrdiff_t>(count * blockSize_), 0);
  loadedFirst_ = chainIndex;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* block = buffer_.data() + i * blockSize_;
    const ChainBlock& expected = chain_[chainIndex + i];
    if (encryption_) pxcrypt::DecryptDataBlock(block, blockSize_, encryption_, expected.number);
    ChainBlock now;
    if (DecodeBlockHeader(block, expected.number, now) || now.next != expected.next || now.count != expected.count) {
      reporter_->Corruption(
          Corrupt("Data block " + std::to_string(expected.number) + " changed while the table was read.",
                  file_->ContextLine()));
      EndTableBefore(chainIndex + i, 0);
      loadedCount_ = i;
      return i > 0;
    }
  }
  loadedCount_ = count;
  return true;
}

const std::uint8_t* TableReader::BlockData(std::size_t chainIndex) {
  if (chainIndex < loadedFirst_ || chainIndex >= loadedFirst_ + loadedCount_) {
    if (!LoadRun(chainIndex)) return nullptr;
  }
  return buffer_.data() + (chainIndex - loadedFirst_) * blockSize_;
}

// True when every memo of `record` can be read; reports the first that cannot.
bool TableReader::MemosIntact(const std::uint8_t* record, std::int64_t recNo) {
  for (const FieldDesc& f : fields_) {
    if (f.typeCode != kMemo) continue;
    if (auto damage = LocateMemo(f, record, recNo, 0, nullptr)) {
      reporter_->Corruption(*damage);
      return false;
    }
  }
  return true;
}

bool TableReader::First() {
  recNo_ = 0;
  record_ = nullptr;
  stepLimit_ = 0;
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    if (chain_[i].kept == 0) continue;
    const std::uint8_t* block = BlockData(i);
    if (!block) return false;
    const std::uint8_t* record = block + kBlockHeaderSize;
    if (checkMemosOnMove_ && !MemosIntact(record, 1)) {
      EndTableBefore(i, 0);
      return false;
    }
    EnterBlock(i, record);
    recNo_ = 1;
    return true;
  }
  return false;
}

void TableReader::EnterBlock(std::size_t chainIndex, const std::uint8_t* record) {
  chainIndex_ = chainIndex;
  recordInBlock_ = 0;
  record_ = record;
  stepLimit_ = checkMemosOnMove_ ? 0 : chain_[chainIndex].kept;
}

bool TableReader::Next() {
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
    if (checkMemosOnMove_ && !MemosIntact(record, recNo_ + 1)) {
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
    if (record && checkMemosOnMove_ && !MemosIntact(record, recNo_ + 1)) {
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

// Finds the text of memo field `f` of `record` (number `recNo`): in the
// leader, or in the memo file, whose block head (and, with `span`, the whole
// text) is read into memoBuffer_. Without `span` it only checks. What is wrong
// otherwise; `textCapacity` is what the caller's text holds already.
std::optional<EDBEngineError> TableReader::LocateMemo(const FieldDesc& f, const std::uint8_t* record,
                                                      std::int64_t recNo, std::size_t textCapacity, MemoSpan* span) {
  const std::size_t leader = f.length - kBlobTailSize;
  const std::uint8_t* p = record + f.offset;
  const std::uint32_t ptr = Le32(p + leader);
  const std::uint32_t length = Le32(p + leader + 4);
  if (length <= leader) {  // length 0: null or empty
    if (span) *span = {p, length};
    return std::nullopt;
  }
  const std::vector<std::string> context = {"Memo file: " + memoPath_, "Field: " + f.name,
                                            "Record: " + std::to_string(recNo), file_->ContextLine()};
  if (!memo_) return EDBEngineError(TDBErrorKind::kFileAccess, "The memo file is missing.", context);
  auto mismatch = [&](const std::string& what) {
    return EDBEngineError(TDBErrorKind::kCorrupt, "The memo file does not match the table (" + what + ").", context);
  };
  const std::uint64_t offset = ptr & 0xFFFFFF00u;
  const unsigned index = ptr & 0xFFu;
  const std::uint64_t mbSize = memo_->Size();
  const std::string block = "the block at " + Hex(offset);
  if (offset == 0) return mismatch("the memo of " + std::to_string(length) + " bytes has no block");
  if (offset >= mbSize) return mismatch(block + " is past the end of the memo file");
  // The bytes from the block on that can be read: a protected memo file
  // deciphers in whole units, and a unit cut by the end of the file cannot be.
  std::uint64_t extent = mbSize - offset;
  if (encryption_) extent -= extent % kCipherUnit;
  const std::size_t headLength = static_cast<std::size_t>(std::min<std::uint64_t>(kMemoUnit, extent));
  if (headLength == 0) return mismatch(block + " is cut short");
  if (auto failed = ReadMemoRange(offset, headLength)) return failed;
  const std::uint8_t type = memoBuffer_[0];
  if (type == kMemoSingle) {
    if (index != kSingleIndex) return mismatch(block + " holds one memo, not entry " + std::to_string(index));
    if (headLength < kSingleHeaderSize) return mismatch(block + " is cut short");
    const std::uint32_t stored = Le32(memoBuffer_.data() + 3);
    const std::uint64_t units = Le16(memoBuffer_.data() + 1);
    if (stored != length) {
      return mismatch(block + " holds " + std::to_string(stored) + " bytes, the record says " + std::to_string(length));
    }
    const std::uint64_t total = kSingleHeaderSize + std::uint64_t{length};
    if (units * kMemoUnit < total || total > extent) {
      return mismatch("the memo of " + std::to_string(length) + " bytes runs past its block at " + Hex(offset));
    }
    if (!span) return std::nullopt;
    if (total > headLength) {
      const std::size_t n = static_cast<std::size_t>(encryption_ ? RoundUp(total, kCipherUnit) : total);
      // The text is about to take `length` bytes beside the buffer: both must fit in what is left.
      const std::uint64_t growth =
          (n > memoBuffer_.size() ? n - memoBuffer_.size() : 0) + (length > textCapacity ? length - textCapacity : 0);
      if (growth >= kMemoryCheckBytes) {
        const std::uint64_t available = AvailableMemoryBytes();
        if (growth > available) throw ENotEnoughMemory(growth, available);
      }
      if (auto failed = ReadMemoRange(offset, n)) return failed;
    }
    *span = {memoBuffer_.data() + kSingleHeaderSize, length};
    return std::nullopt;
  }
  if (type == kMemoSubAllocated) {
    if (index >= kSubEntries) return mismatch("entry " + std::to_string(index) + " of " + block + " does not exist");
    const std::size_t entryAt = kSubEntriesStart + kSubEntrySize * index;
    if (headLength < entryAt + kSubEntrySize) return mismatch(block + " is cut short");
    const std::uint8_t* entry = memoBuffer_.data() + entryAt;
    const std::size_t dataAt = std::size_t{entry[0]} * 16;
    const std::size_t lastUnit = entry[4];
    const std::size_t stored = entry[1] == 0 || lastUnit == 0 ? 0 : (std::size_t{entry[1]} - 1) * 16 + lastUnit;
    if (dataAt == 0 || lastUnit > 16 || stored != length) {
      return mismatch("entry " + std::to_string(index) + " of " + block + " holds " + std::to_string(stored) +
                      " bytes, the record says " + std::to_string(length));
    }
    if (dataAt + length > headLength) {
      return mismatch("entry " + std::to_string(index) + " of " + block + " runs past its block");
    }
    if (span) *span = {memoBuffer_.data() + dataAt, length};
    return std::nullopt;
  }
  return mismatch(block + " has the type " + std::to_string(type) + ", not a memo block");
}

// Reads the `n` bytes at `offset` of the memo file into memoBuffer_,
// deciphered. REQUIRES: they lie in the file, in whole units when protected.
std::optional<EDBEngineError> TableReader::ReadMemoRange(std::uint64_t offset, std::size_t n) {
  if (memoBuffer_.size() < n) memoBuffer_.resize(n);
  if (auto failed = ReadChecked(*memo_, offset, n, memoBuffer_.data())) return failed;
  if (encryption_) pxcrypt::DecryptMemoUnits(memoBuffer_.data(), n, encryption_);
  return std::nullopt;
}

void TableReader::MemoText(const FieldDesc& f, std::string& out) {
  MemoSpan span;
  if (auto damage = LocateMemo(f, record_, recNo_, out.capacity(), &span)) {
    reporter_->Corruption(*damage);
    throw *damage;  // kept by a salvaging reporter; the cell still cannot be given
  }
  codepage_->Convert(span.text, span.length, out);
}

std::unique_ptr<TableReader> OpenTable(std::unique_ptr<RandomAccessFile> table,
                                       const std::function<MemoFileLookup()>& memo, const OpenOptions& options) {
  auto reader = std::make_unique<TableReader>(std::move(table));
  reader->SetDamageReporter(options.reporter, options.checkMemosOnMove);
  if (reader->NeedsMemoFile()) {
    MemoFileLookup found = memo ? memo() : MemoFileLookup{};
    reader->AttachMemoFile(std::move(found.file), std::move(found.path));
  }
  if (reader->EncryptionValue() != 0 && options.unlock) options.unlock(reader->EncryptionValue());
  reader->LoadChain();
  return reader;
}

}  // namespace paradox
