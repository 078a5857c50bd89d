/*
 * Turns rows of values into a Paradox table: a .DB stream and, when a field is a BLOb, a .MB
 * stream beside it. Each row is encoded into one in-memory block, which goes to the sink when it
 * is full and another row arrives; BLOb data too long for its record goes to the memo file while
 * the row is encoded. The header is laid out at construction, because its size fixes where the
 * blocks start, but it is written last, when Finish knows the counts. Without Finish the last rows
 * and the header are missing from the output. Separate helpers count dates and overwrite parts of
 * finished tables.
 */
#include "tools/pxwriter/ParadoxWriter.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace pxwriter {

namespace {

// Layout constants of the .DB file.
constexpr int kBlockHeaderSize = 6;        // next, prev, addDataSize
constexpr int kFixedHeaderSize = 0x58;     // fields common to all levels
constexpr int kExtendedHeaderSize = 0x78;  // with the level 4+ extension
constexpr int kHeaderUnit = 0x800;         // default header size and its growth step
constexpr int kMaxBlocks = 65535;          // block numbers are 16-bit
constexpr std::uint32_t kEncryptionMarker = 0xFF00FF00;  // "see 0x5C" in level 4+ tables

// Layout constants of the .MB file.
constexpr int kMbUnit = 4096;
constexpr int kSubAllocUnit = 16;
constexpr int kSubAllocEntries = 64;
// The entry table ends at 12 + 64 * 5 = 332 bytes; the next multiple of 16 is 336 (0x150), so data
// starts at unit 21 of the block.
constexpr int kSubAllocFirstData = 0x150;
constexpr int kSubAllocThreshold = 2048;  // longer BLObs get a block of their own
constexpr int kSingleBlobHeader = 9;      // type, units, length, modification number
constexpr int kBlobTail = 10;             // ptr, length, modification number
// A 32-bit word and the 32-bit length of the picture data, put in front of it by EncodeBlob.
constexpr int kGraphicPrefix = 8;

constexpr std::int64_t kMsPerDay = 86400000;

// Low byte first, whatever the host's byte order. The headers, block links and BLOb tails are
// written this way.
void PutU16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}
void PutU32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Highest byte first, for numbers inside records. Together with the sign handling in EncodeInteger
// and EncodeDouble this makes a plain byte comparison follow numeric order.
void PutBigEndian(char* p, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    p[i] = static_cast<char>(v & 0xFF);
    v >>= 8;
  }
}

struct TypeInfo {
  char letter;
  std::uint8_t code;
  int fixedSize;  // 0: from the field's size
};

// Types with size 0 here take their length from the field's own size. A '#' field always fills 17
// bytes, and its size means decimals.
constexpr TypeInfo kTypes[] = {
    {'A', 0x01, 0}, {'D', 0x02, 4}, {'S', 0x03, 2}, {'I', 0x04, 4}, {'$', 0x05, 8},
    {'N', 0x06, 8}, {'L', 0x09, 1}, {'M', 0x0C, 0}, {'B', 0x0D, 0}, {'F', 0x0E, 0},
    {'O', 0x0F, 0}, {'G', 0x10, 0}, {'T', 0x14, 4}, {'@', 0x15, 8}, {'+', 0x16, 4},
    {'#', 0x17, 17}, {'Y', 0x18, 0},
};

// Decides whether a table needs a .MB sink and whether a value goes through EncodeBlob or
// EncodePlain, so a new BLOb type must be added here as well as to kTypes.
bool IsBlob(char type) {
  return type == 'M' || type == 'B' || type == 'F' || type == 'O' || type == 'G';
}

std::string FieldLabel(const Field& f) { return "field \"" + f.name + "\" (" + f.type + ")"; }

// A field checked and laid out.
struct Column {
  Field field;
  std::uint8_t code = 0;
  // What the header stores beside the type code: the length in the record, but the number of
  // decimals for '#'.
  std::uint8_t sizeByte = 0;
  int length = 0;  // bytes in the record
  int offset = 0;  // from the record start
};

// Checks one field by itself and works out its length. The offset stays 0 here; the Impl
// constructor sets it, since it depends on the fields before.
Column MakeColumn(const Field& f) {
  const TypeInfo* info = nullptr;
  for (const TypeInfo& t : kTypes)
    if (t.letter == f.type) info = &t;
  if (!info) throw Error("Unknown field type letter '" + std::string(1, f.type) + "' for " + FieldLabel(f));
  // The header stores field names one after the other, each ended by a NUL, so a NUL inside a name
  // would shift the names after it.
  if (f.name.find('\0') != std::string::npos) throw Error("NUL in the name of " + FieldLabel(f));
  Column c;
  c.field = f;
  c.code = info->code;
  if (f.type == 'A' || f.type == 'Y') {
    if (f.size < 1 || f.size > 255) throw Error("Size " + std::to_string(f.size) + " out of 1-255 for " + FieldLabel(f));
    c.length = f.size;
  } else if (IsBlob(f.type)) {
    // The 10-byte tail must fit in the record. A memo also needs at least one byte of leader text;
    // the other BLOb types may do without a leader.
    const int minSize = f.type == 'M' ? 11 : 10;
    if (f.size < minSize || f.size > 250)
      throw Error("Size " + std::to_string(f.size) + " out of " + std::to_string(minSize) + "-250 for " + FieldLabel(f));
    c.length = f.size;
  } else if (f.type == '#') {
    // The packed number holds 32 digits in total, so up to all of them may be decimals.
    if (f.size < 0 || f.size > 32) throw Error("Decimals " + std::to_string(f.size) + " out of 0-32 for " + FieldLabel(f));
    c.length = 17;
  } else {
    c.length = info->fixedSize;
  }
  c.sizeByte = static_cast<std::uint8_t>(f.type == '#' ? f.size : c.length);
  return c;
}

// Being noreturn lets the As... functions below end on this call without a return value.
[[noreturn]] void WrongKind(const Field& f, const char* wanted) {
  throw Error(std::string("Value for ") + FieldLabel(f) + " must be " + wanted);
}

std::int64_t AsInteger(const Field& f, const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  WrongKind(f, "an integer");
}

// Integers are accepted for floating-point fields too, so a caller may pass a whole amount without
// converting it.
double AsDouble(const Field& f, const Value& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  WrongKind(f, "a number");
}

const std::string& AsString(const Field& f, const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  WrongKind(f, "a string");
}

// Flips the sign bit after the range check, so negative values sort below positive ones as bytes.
// In two bytes, -1 becomes 7F FF, 0 becomes 80 00 and 1 becomes 80 01; zero thus differs from a
// null, which is all zero bytes.
void EncodeInteger(const Field& f, std::int64_t v, int bytes, char* out) {
  const std::int64_t lo = bytes == 2 ? INT16_MIN : INT32_MIN;
  const std::int64_t hi = bytes == 2 ? INT16_MAX : INT32_MAX;
  if (v < lo || v > hi) throw Error("Value " + std::to_string(v) + " out of range for " + FieldLabel(f));
  std::uint64_t u = static_cast<std::uint64_t>(v) & (bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu);
  u ^= bytes == 2 ? 0x8000u : 0x80000000u;
  PutBigEndian(out, u, bytes);
}

// A positive value gets its top bit set, and a negative one has all its bits inverted, so that
// larger magnitudes sort lower. 1.0 (3FF0...) becomes BFF0..., and -1.0 (BFF0...) becomes
// 400FFF....
void EncodeDouble(double d, char* out) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
  if (bits >> 63)
    bits = ~bits;
  else
    bits |= std::uint64_t{1} << 63;
  PutBigEndian(out, bits, 8);
}

// Packs decimal text into a sign-and-decimals byte and 32 digits, two to a byte, with the point at
// a fixed place. With 2 decimals "12.5" gives C2, fourteen zero bytes, then 12 50; "-12.5" gives
// 42, fourteen FF bytes, then ED AF.
void EncodeBcd(const Field& f, const std::string& text, char* out) {
  const int decimals = f.size;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string intDigits, fracDigits;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '.' && !point) {
      point = true;
    } else if (ch >= '0' && ch <= '9') {
      (point ? fracDigits : intDigits) += ch;
    } else {
      throw Error("Not a decimal number \"" + text + "\" for " + FieldLabel(f));
    }
  }
  // Refuses an empty text, a lone sign and a lone point, while "5." and ".5" pass.
  if (intDigits.empty() && fracDigits.empty()) throw Error("Not a decimal number \"" + text + "\" for " + FieldLabel(f));
  // Leading zeros must not count against the digit limit. For "000" the search finds nothing, and
  // the min turns that into erasing the whole text.
  intDigits.erase(0, std::min(intDigits.find_first_not_of('0'), intDigits.size()));
  // Nothing is rounded, and trailing zeros count: "1.500" is refused for a field of 2 decimals.
  if (static_cast<int>(fracDigits.size()) > decimals)
    throw Error("\"" + text + "\" has more than " + std::to_string(decimals) + " decimals for " + FieldLabel(f));
  if (static_cast<int>(intDigits.size()) > 32 - decimals)
    throw Error("\"" + text + "\" has too many digits for " + FieldLabel(f));
  int digits[32] = {};
  const int pointAt = 32 - decimals;  // index of the first fraction digit
  // Integer digits are aligned right against the point, fraction digits left after it. For "12.5"
  // with 2 decimals pointAt is 30, so 1 and 2 go to places 28 and 29 and 5 to place 30.
  for (std::size_t k = 0; k < intDigits.size(); ++k)
    digits[pointAt - static_cast<int>(intDigits.size()) + static_cast<int>(k)] = intDigits[k] - '0';
  for (std::size_t k = 0; k < fracDigits.size(); ++k) digits[pointAt + static_cast<int>(k)] = fracDigits[k] - '0';
  // "-0" is stored like "0", so zero has a single form.
  if (std::all_of(std::begin(digits), std::end(digits), [](int d) { return d == 0; })) negative = false;
  out[0] = static_cast<char>((negative ? 0x40 : 0xC0) | decimals);
  for (int b = 0; b < 16; ++b) {
    std::uint8_t byte = static_cast<std::uint8_t>(digits[2 * b] << 4 | digits[2 * b + 1]);
    if (negative) byte = static_cast<std::uint8_t>(~byte);
    out[1 + b] = static_cast<char>(byte);
  }
}

// Encodes a non-BLOb value into `out` (length bytes, zeroed by the caller).
void EncodePlain(const Column& c, const Value& v, char* out) {
  const Field& f = c.field;
  // A null is all zero bytes, which the caller has already put there.
  if (std::holds_alternative<std::monostate>(v)) return;
  // Raw bytes skip the encoding and its checks, so a test can store a pattern no value would give.
  // Their number must match the field; only 'A' and 'Y' take fewer and keep the zero padding.
  if (const auto* raw = std::get_if<Raw>(&v)) {
    const bool shorter = f.type == 'A' || f.type == 'Y';
    if (raw->bytes.size() > static_cast<std::size_t>(c.length) ||
        (!shorter && raw->bytes.size() != static_cast<std::size_t>(c.length)))
      throw Error(std::to_string(raw->bytes.size()) + " raw bytes for " + FieldLabel(f) + " of " +
                  std::to_string(c.length));
    std::memcpy(out, raw->bytes.data(), raw->bytes.size());
    return;
  }
  switch (f.type) {
    case 'A':
    case 'Y': {
      const std::string& s = AsString(f, v);
      // The limit counts bytes, not characters. A text that fills the field has no terminator
      // after it.
      if (static_cast<int>(s.size()) > c.length)
        throw Error(std::to_string(s.size()) + " bytes do not fit " + FieldLabel(f) + " of " + std::to_string(c.length));
      std::memcpy(out, s.data(), s.size());
      return;
    }
    case 'S': EncodeInteger(f, AsInteger(f, v), 2, out); return;
    case 'I':
    case '+':
    case 'D':
    case 'T': EncodeInteger(f, AsInteger(f, v), 4, out); return;
    case '$':
    case 'N':
    case '@': EncodeDouble(AsDouble(f, v), out); return;
    // Takes a bool, or an integer where nonzero means true. The high bit is set for both answers,
    // so false (80) differs from a null (00).
    case 'L': {
      bool b;
      if (const auto* pb = std::get_if<bool>(&v))
        b = *pb;
      else
        b = AsInteger(f, v) != 0;
      out[0] = static_cast<char>(b ? 0x81 : 0x80);
      return;
    }
    case '#': EncodeBcd(f, AsString(f, v), out); return;
    default: throw Error("Not a plain value: " + FieldLabel(f));
  }
}

// The .MB file: a header block, then sub-allocated and single-BLOb blocks in
// the order they are opened. The open sub-allocated block stays in memory
// until it is full.
class MemoFile {
 public:
  // The sink is borrowed: Impl owns it and must keep it alive while BLObs are stored.
  explicit MemoFile(Sink* sink) : sink_(sink) {}

  // Stores `data` and fills the 10-byte tail at `tail`.
  void Store(std::string_view data, char* tail) {
    // The number goes both beside the data and into the record's tail, so the two can be matched.
    const std::uint16_t mod = ++modCount_;
    std::uint32_t ptr;
    // 2048 bytes still share a block; 2049 get blocks of their own.
    if (data.size() > static_cast<std::size_t>(kSubAllocThreshold)) {
      // Rounds header and data up to whole 4096-byte units: 5000 bytes need 2 units, of which 3183
      // bytes are padding.
      const std::uint64_t units = (kSingleBlobHeader + data.size() + kMbUnit - 1) / kMbUnit;
      if (units > 0xFFFF) throw Error("BLOb of " + std::to_string(data.size()) + " bytes is too long");
      const std::uint64_t offset = end_;
      std::string head(kSingleBlobHeader, '\0');
      head[0] = 2;
      PutU16(&head[1], static_cast<std::uint16_t>(units));
      PutU32(&head[3], static_cast<std::uint32_t>(data.size()));
      PutU16(&head[7], mod);
      sink_->WriteAt(offset, head);
      sink_->WriteAt(offset + kSingleBlobHeader, data);
      const std::uint64_t pad = units * kMbUnit - kSingleBlobHeader - data.size();
      // The padding makes the file reach the end of the last unit, even when nothing follows.
      if (pad) sink_->WriteAt(offset + kSingleBlobHeader + data.size(), std::string(pad, '\0'));
      end_ += units * kMbUnit;
      // Block offsets are multiples of 4096, so the low byte is free: FF says the BLOb has its own
      // block, while 0 to 63 name an entry in a shared one.
      ptr = CheckedOffset(offset) | 0xFF;
    } else {
      // EncodeBlob does not pass empty data, so there is at least one unit here, and at most 128,
      // which fits the entry's byte.
      const int units = static_cast<int>((data.size() + kSubAllocUnit - 1) / kSubAllocUnit);
      // A new block is needed at the start, when the 64 entries are used up, or when the data does
      // not fit in what is left of the 3760 data bytes. A BLOb is not split between shared blocks.
      if (sub_.empty() || nextEntry_ < 0 || nextData_ + units * kSubAllocUnit > kMbUnit) OpenSubBlock();
      // Entries are handed out from 63 down while the data grows upwards from 0x150.
      const int entry = nextEntry_--;
      char* e = &sub_[12 + 5 * entry];
      e[0] = static_cast<char>(nextData_ / kSubAllocUnit);
      e[1] = static_cast<char>(units);
      PutU16(e + 2, mod);
      // The number of bytes used in the last unit, 1 to 16: 20 bytes take 2 units with 4 in the
      // last, 32 bytes take 2 units with 16.
      e[4] = static_cast<char>(data.size() - (units - 1) * kSubAllocUnit);
      std::memcpy(&sub_[nextData_], data.data(), data.size());
      nextData_ += units * kSubAllocUnit;
      ptr = CheckedOffset(subOffset_) | static_cast<std::uint32_t>(entry);
    }
    PutU32(tail, ptr);
    PutU32(tail + 4, static_cast<std::uint32_t>(data.size()));
    PutU16(tail + 8, mod);
  }

  // Must run after the last Store: the open shared block is still in memory, and the header needs
  // the final modification number. A table whose BLObs all fit in their records still gets this
  // header block.
  void Finish() {
    FlushSubBlock();
    std::string head(kMbUnit, '\0');
    head[0] = 0;
    PutU16(&head[1], 1);
    PutU16(&head[3], modCount_);
    const unsigned char seen[] = {0x82, 0x73, 0x02, 0x00, 0x29, 0x00};
    std::memcpy(&head[5], seen, sizeof seen);
    PutU16(&head[0x0B], 0x1000);
    PutU16(&head[0x0D], 0x1000);
    head[0x10] = kSubAllocUnit;
    PutU16(&head[0x11], kSubAllocEntries);
    PutU16(&head[0x13], kSubAllocThreshold);
    sink_->WriteAt(0, head);
  }

 private:
  // A pointer has 32 bits with the low byte used for the entry, so 0xFFFFF000 is the last block
  // start it can express.
  static std::uint32_t CheckedOffset(std::uint64_t offset) {
    if (offset > 0xFFFFF000u) throw Error(".MB file grows beyond 4 GiB");
    return static_cast<std::uint32_t>(offset);
  }

  void OpenSubBlock() {
    FlushSubBlock();
    sub_.assign(kMbUnit, '\0');
    sub_[0] = 3;
    PutU16(&sub_[1], 1);
    // The place is reserved now although the bytes are written later, so large BLObs stored
    // meanwhile land behind this block and the pointers already handed out stay right.
    subOffset_ = end_;
    end_ += kMbUnit;
    nextEntry_ = kSubAllocEntries - 1;
    nextData_ = kSubAllocFirstData;
  }

  // Clearing the buffer also marks that no block is open, which makes a second flush harmless and
  // lets Store open a new one.
  void FlushSubBlock() {
    if (sub_.empty()) return;
    sink_->WriteAt(subOffset_, sub_);
    sub_.clear();
  }

  Sink* sink_;
  std::uint64_t end_ = kMbUnit;  // after the header block
  std::uint16_t modCount_ = 0;
  std::string sub_;
  std::uint64_t subOffset_ = 0;
  int nextEntry_ = -1;
  int nextData_ = 0;
};

}  // namespace

// Holds the block being filled, the header and the chain state. The constructor checks everything
// that depends on the fields and options alone; chain order and header lag are checked as the
// blocks are written, since they depend on the number of rows.
class TableWriter::Impl {
 public:
  Impl(std::vector<Field> fields, Options options, std::unique_ptr<Sink> db, std::unique_ptr<Sink> mb)
      : options_(std::move(options)), db_(std::move(db)), mbSink_(std::move(mb)) {
    if (!db_) throw Error("No sink for the .DB file");
    if (fields.empty() || fields.size() > 255) throw Error("A table has 1-255 fields, not " + std::to_string(fields.size()));
    if (options_.version < 3 || options_.version > 12)
      throw Error("File version " + std::to_string(options_.version) + " out of 3-12");
    if (options_.blockSizeKiB < 1 || options_.blockSizeKiB > 32)
      throw Error("Block size " + std::to_string(options_.blockSizeKiB) + " KiB out of 1-32");
    if (options_.primaryKeyFields < 0 || options_.primaryKeyFields > static_cast<int>(fields.size()))
      throw Error("Key of " + std::to_string(options_.primaryKeyFields) + " fields in a table of " +
                  std::to_string(fields.size()));
    bool hasBlob = false;
    int offset = 0;
    for (const Field& f : fields) {
      Column c = MakeColumn(f);
      c.offset = offset;
      offset += c.length;
      hasBlob = hasBlob || IsBlob(f.type);
      columns_.push_back(std::move(c));
    }
    recordSize_ = offset;
    blockSize_ = options_.blockSizeKiB * 1024;
    // This also ensures that a block holds at least one record, so capacity_ is not 0. A record is
    // at least one byte long, since no field type has length 0.
    if (recordSize_ > blockSize_ - kBlockHeaderSize)
      throw Error("Records of " + std::to_string(recordSize_) + " bytes do not fit blocks of " +
                  std::to_string(blockSize_));
    // Records of 51 bytes in a 16 KiB block: (16384 - 6) / 51 gives 321. The recordsPerBlock
    // option can lower this but not raise it.
    capacity_ = (blockSize_ - kBlockHeaderSize) / recordSize_;
    if (options_.recordsPerBlock > 0) capacity_ = std::min(capacity_, options_.recordsPerBlock);
    if (hasBlob) {
      // The sink is required by the field types alone, even if no row turns out to have BLOb data.
      if (!mbSink_) throw Error("The table has BLOb fields but no sink for the .MB file");
      memo_ = std::make_unique<MemoFile>(mbSink_.get());
    }
    // Needs the columns and sizes above, and sets headerSize_, on which the file offset of each
    // block depends.
    header_ = BuildHeader();
    block_.assign(blockSize_, '\0');
  }

  void AddRow(std::span<const Value> row) {
    if (finished_) throw Error("Row added after Finish");
    if (row.size() != columns_.size())
      throw Error("Row of " + std::to_string(row.size()) + " values for " + std::to_string(columns_.size()) + " fields");
    // A full block waits until another row arrives, so the last block is still in memory at Finish
    // and can be written with no next block.
    if (inBlock_ == capacity_) FlushBlock(/*last=*/false);
    char* rec = &block_[kBlockHeaderSize + inBlock_ * recordSize_];
    // The slot may hold a record of an earlier block, and the encoders leave nulls and padding
    // untouched, so they rely on these zeros.
    std::memset(rec, 0, recordSize_);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = columns_[i];
      if (IsBlob(c.field.type))
        EncodeBlob(c, row[i], rec + c.offset);
      else
        EncodePlain(c, row[i], rec + c.offset);
      // Keeps the highest autoincrement value for the header. Nulls and raw bytes do not count.
      if (c.field.type == '+' && std::holds_alternative<std::int64_t>(row[i]))
        autoInc_ = std::max<std::int64_t>(autoInc_, std::get<std::int64_t>(row[i]));
    }
    // Counted only after the whole row is encoded: if a value throws, the next row takes over the
    // same slot.
    ++inBlock_;
    ++rows_;
  }

  // Writes what is still in memory, then fills in the header. The flag is set first, so a further
  // call does nothing, even if this one throws.
  void Finish() {
    if (finished_) return;
    finished_ = true;
    if (inBlock_ > 0) {
      FlushBlock(/*last=*/true);
    } else if (blocksWritten_ == 0 && options_.emptyTableBlock) {
      PutU16(&block_[0], 0);
      PutU16(&block_[2], 0);
      // The field holds the offset of the last record, (count - 1) * record size, which for no
      // records is minus one record size.
      PutU16(&block_[4], static_cast<std::uint16_t>(-recordSize_));
      std::memset(&block_[kBlockHeaderSize], 0, blockSize_ - kBlockHeaderSize);
      db_->WriteAt(headerSize_, block_);
      firstBlock_ = lastBlock_ = 1;
      blocksWritten_ = 1;
    }
    // FlushBlock catches an order that is too short; one that names too many blocks shows only
    // now.
    if (!options_.chainOrder.empty() && static_cast<int>(options_.chainOrder.size()) != blocksWritten_)
      throw Error("Chain order names " + std::to_string(options_.chainOrder.size()) + " blocks, the rows fill " +
                  std::to_string(blocksWritten_));
    int headerBlocks = blocksWritten_;
    std::uint32_t headerRows = rows_;
    // Makes the header describe an earlier state of the file. With 5 blocks of 10 rows and a lag
    // of 2 it names 3 blocks, 30 rows and last block 3, while block 3 still links on to block 4.
    // This needs blocks in natural order, where the k-th block written is also number k.
    if (options_.headerLagBlocks > 0) {
      if (!options_.chainOrder.empty() || options_.headerLagBlocks >= blocksWritten_)
        throw Error("A header cannot lag " + std::to_string(options_.headerLagBlocks) + " blocks behind a chain of " +
                    std::to_string(blocksWritten_));
      headerBlocks = blocksWritten_ - options_.headerLagBlocks;
      headerRows = rowsBefore_[static_cast<std::size_t>(headerBlocks)];
      lastBlock_ = headerBlocks;
    }
    char* h = header_.data();
    PutU32(h + header::kNumRecords, headerRows);
    PutU16(h + header::kUsedBlocks, static_cast<std::uint16_t>(headerBlocks));
    PutU16(h + header::kFileBlocks, static_cast<std::uint16_t>(headerBlocks));
    PutU16(h + header::kFirstBlock, static_cast<std::uint16_t>(firstBlock_));
    PutU16(h + header::kLastBlock, static_cast<std::uint16_t>(lastBlock_));
    PutU16(h + 0x3A, static_cast<std::uint16_t>(headerBlocks));
    PutU32(h + header::kAutoInc, static_cast<std::uint32_t>(autoInc_));
    // Written last, over the gap left in front of the first block.
    db_->WriteAt(0, header_);
    db_->Close();
    if (memo_) {
      memo_->Finish();
      mbSink_->Close();
    }
  }

  int recordSize_ = 0;
  int headerSize_ = 0;
  int blockSize_ = 0;
  std::uint32_t rows_ = 0;

 private:
  // Maps a place in the chain, counted from 0, to a block number in the file, counted from 1.
  // Without a chain order the two run in step.
  int PhysicalBlock(int chainIndex) const {
    if (options_.chainOrder.empty()) return chainIndex + 1;
    if (chainIndex >= static_cast<int>(options_.chainOrder.size()))
      throw Error("The rows fill more blocks than the chain order names (" +
                  std::to_string(options_.chainOrder.size()) + ")");
    return options_.chainOrder[chainIndex];
  }

  // Writes the current block and links it to its neighbours. With the chain order 2, 1 the first
  // rows go to block 2 (next 1, previous 0) and the rest to block 1 (next 0, previous 2).
  void FlushBlock(bool last) {
    const int index = blocksWritten_;
    if (index + 1 > kMaxBlocks) throw Error("More than 65535 blocks");
    const int phys = PhysicalBlock(index);
    // The set catches a block named twice, which would overwrite rows already written.
    if (phys < 1 || phys > kMaxBlocks || !usedBlocks_.insert(phys).second)
      throw Error("Chain order is not a permutation (block " + std::to_string(phys) + ")");
    // The next block's number must be known before it has any rows, so an order that is too short
    // fails here, one block early.
    const int next = last ? 0 : PhysicalBlock(index + 1);
    const int prev = index == 0 ? 0 : PhysicalBlock(index - 1);
    PutU16(&block_[0], static_cast<std::uint16_t>(next));
    PutU16(&block_[2], static_cast<std::uint16_t>(prev));
    // The offset of the last record, not the number of bytes used: three records of 51 bytes give
    // 102, a single one gives 0.
    PutU16(&block_[4], static_cast<std::uint16_t>((inBlock_ - 1) * recordSize_));
    // Clears what an earlier, fuller block or a failed row left behind the last record.
    std::memset(&block_[kBlockHeaderSize + inBlock_ * recordSize_], 0,
                blockSize_ - kBlockHeaderSize - inBlock_ * recordSize_);
    std::string_view bytes = block_;
    // Only the block at the end of the file can be cut short, and with a chain order that need not
    // be the last one in the chain.
    const bool physicallyLast =
        options_.chainOrder.empty() ? last : phys == static_cast<int>(options_.chainOrder.size());
    if (physicallyLast && options_.lastBlockSectorBytes > 0) {
      const int sector = options_.lastBlockSectorBytes;
      const int used = kBlockHeaderSize + inBlock_ * recordSize_;
      // Rounds the used bytes up to whole sectors, but not beyond the block: 159 used bytes with
      // sectors of 512 write 512, 600 write 1024.
      bytes = bytes.substr(0, std::min(blockSize_, (used + sector - 1) / sector * sector));
    }
    db_->WriteAt(static_cast<std::uint64_t>(headerSize_) + static_cast<std::uint64_t>(phys - 1) * blockSize_, bytes);
    // Remembers the running row count after each block, so Finish can look up the rows for a
    // lagging header.
    rowsBefore_.push_back(rowsBefore_.back() + static_cast<std::uint32_t>(inBlock_));
    if (index == 0) firstBlock_ = phys;
    lastBlock_ = phys;
    ++blocksWritten_;
    inBlock_ = 0;
  }

  // Puts the start of the data in the record as a leader, then the tail. Data that fits in the
  // leader stays there; longer data is stored whole in the .MB file, leader included. A field of
  // size 20 has 10 leader bytes: 10 bytes stay in the record, 11 go to the memo file.
  void EncodeBlob(const Column& c, const Value& v, char* out) {
    const Field& f = c.field;
    if (std::holds_alternative<std::monostate>(v)) return;
    std::string_view data = AsString(f, v);
    // Declared out here because `data` may point into it until the end of the method.
    std::string withPrefix;
    if (f.type == 'G' && !data.empty()) {
      withPrefix.assign(kGraphicPrefix, '\0');
      PutU32(&withPrefix[0], options_.graphicPrefixWord);
      // The length of the picture alone; the length in the tail also counts these 8 bytes.
      PutU32(&withPrefix[4], static_cast<std::uint32_t>(data.size()));
      withPrefix.append(data);
      data = withPrefix;
    }
    // An empty text leaves the same zero bytes as a null.
    if (data.empty()) return;
    const std::size_t leader = static_cast<std::size_t>(c.length - kBlobTail);
    std::memcpy(out, data.data(), std::min(leader, data.size()));
    char* tail = out + leader;
    if (data.size() <= leader) {
      // The pointer and modification number stay 0, as nothing lies in the memo file.
      PutU32(tail + 4, static_cast<std::uint32_t>(data.size()));
      return;
    }
    memo_->Store(data, tail);
  }

  // Lays out the fixed fields and the variable part, and sets headerSize_. The counts, block
  // numbers and autoincrement value stay 0 until Finish fills them in.
  std::string BuildHeader() {
    const int n = static_cast<int>(columns_.size());
    const bool ext = options_.version >= 5;
    const int nameArea = options_.version == 12 ? 261 : 79;
    // The name must leave room for at least one NUL in its area.
    if (options_.tableName.size() >= static_cast<std::size_t>(nameArea))
      throw Error("Table name \"" + options_.tableName + "\" longer than " + std::to_string(nameArea - 1));
    if (options_.sortOrderName.find('\0') != std::string::npos) throw Error("NUL in the sort-order name");
    std::string var;  // the variable part
    for (const Column& c : columns_) {
      var += static_cast<char>(c.code);
      var += static_cast<char>(c.sizeByte);
    }
    var.append(4 + 4 * n, '\0');  // table-name and field-name pointers
    std::string name = options_.tableName;
    name.resize(nameArea, '\0');
    var += name;
    for (const Column& c : columns_) {
      var += c.field.name;
      var += '\0';
    }
    const int start = ext ? kExtendedHeaderSize : kFixedHeaderSize;
    // The position counted from the start of the file, so it must be taken before the numbers are
    // appended.
    const int fieldNumbersAt = start + static_cast<int>(var.size());
    for (int i = 1; i <= n; ++i) {
      var += static_cast<char>(i & 0xFF);
      var += static_cast<char>(i >> 8);
    }
    var += options_.sortOrderName;
    var += '\0';
    // The bytes really used, before rounding; the header records this beside the full size.
    const int real = start + static_cast<int>(var.size());
    if (options_.headerSize > 0) {
      if (options_.headerSize < real || options_.headerSize > 0xFFFF)
        throw Error("Header size " + std::to_string(options_.headerSize) + " cannot hold a header of " +
                    std::to_string(real) + " bytes");
      headerSize_ = options_.headerSize;
    } else {
      // Rounds up to whole steps of 2048: 300 bytes give 2048, 2049 give 4096. The size must also
      // fit the header's 16-bit field.
      headerSize_ = std::max(kHeaderUnit, (real + kHeaderUnit - 1) / kHeaderUnit * kHeaderUnit);
      if (headerSize_ > 0xFFFF) throw Error("Header of " + std::to_string(real) + " bytes is too large");
    }
    std::string h(headerSize_, '\0');
    char* p = h.data();
    PutU16(p + header::kRecordSize, static_cast<std::uint16_t>(recordSize_));
    PutU16(p + header::kHeaderSize, static_cast<std::uint16_t>(headerSize_));
    // 0 marks a table with a primary key, 2 one without.
    p[header::kFileType] = static_cast<char>(options_.primaryKeyFields > 0 ? 0 : 2);
    p[header::kMaxTableSize] = static_cast<char>(options_.blockSizeKiB);
    PutU16(p + header::kNumFields, static_cast<std::uint16_t>(n));
    PutU16(p + header::kPrimaryKeyFields, static_cast<std::uint16_t>(options_.primaryKeyFields));
    PutU32(p + header::kEncryption1, ext ? kEncryptionMarker : 0);
    p[header::kSortOrder] = static_cast<char>(options_.sortOrder);
    p[header::kFileVersion] = static_cast<char>(options_.version);
    p[0x3E] = 0x1F;
    p[0x3F] = 0x0F;
    PutU16(p + header::kRealHeaderSize, static_cast<std::uint16_t>(real));
    p[0x56] = 0x20;
    if (ext) {
      const std::uint16_t versionWord = static_cast<std::uint16_t>(0x0100 | options_.version);
      PutU16(p + 0x58, versionWord);
      PutU16(p + 0x5A, versionWord);
      PutU16(p + 0x64, static_cast<std::uint16_t>(n + 1));
      // Stored relative to 0x58, the end of the fixed part, not to the start of the file.
      PutU16(p + 0x66, static_cast<std::uint16_t>(fieldNumbersAt - kFixedHeaderSize));
      PutU16(p + header::kCodePage, static_cast<std::uint16_t>(options_.codePage));
      p[0x6C] = 1;
      p[0x6D] = 1;
    }
    std::memcpy(p + start, var.data(), var.size());
    return h;
  }

  Options options_;
  std::unique_ptr<Sink> db_;
  std::unique_ptr<Sink> mbSink_;
  std::unique_ptr<MemoFile> memo_;
  std::vector<Column> columns_;
  std::string header_;
  std::string block_;
  int capacity_ = 0;
  int inBlock_ = 0;
  int blocksWritten_ = 0;
  int firstBlock_ = 0;
  int lastBlock_ = 0;
  // Block numbers already written, to catch repeats in a chain order.
  std::set<int> usedBlocks_;
  std::vector<std::uint32_t> rowsBefore_{0};  // rows in the first k blocks written
  std::int64_t autoInc_ = 0;
  bool finished_ = false;
};

// ---- Sinks ---------------------------------------------------------------

namespace {

// Writes into a string the caller owns, which must outlive the sink. Anything in it before is
// dropped.
class StringSink : public Sink {
 public:
  explicit StringSink(std::string& target) : target_(target) { target_.clear(); }
  void WriteAt(std::uint64_t offset, std::string_view bytes) override {
    const std::size_t end = static_cast<std::size_t>(offset) + bytes.size();
    // Writes may come out of order, as the header comes last; the gap is zero until its bytes
    // arrive.
    if (target_.size() < end) target_.resize(end, '\0');
    std::memcpy(target_.data() + offset, bytes.data(), bytes.size());
  }

 private:
  std::string& target_;
};

class FileSinkImpl : public Sink {
 public:
  explicit FileSinkImpl(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) throw Error("Cannot create " + path + ": " + std::strerror(errno));
    buffer_.resize(1 << 20);
    // Must come before the first write to the stream, and buffer_ must live until the file is
    // closed, which the destructor's body ensures by running before the members go.
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  }
  // Closes the file if Close was not reached, for instance after an exception. A failure here goes
  // unreported, so callers who need to know must call Close.
  ~FileSinkImpl() override {
    if (file_) std::fclose(file_);
  }
  void WriteAt(std::uint64_t offset, std::string_view bytes) override {
    if (!file_) throw Error("Write after close: " + path_);
    // Seeks only when the write does not follow the last one: a seek flushes the buffer, and
    // blocks in natural order need none.
    if (offset != pos_ && fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
      throw Error("Cannot seek in " + path_ + ": " + std::strerror(errno));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
      throw Error("Cannot write " + path_ + ": " + std::strerror(errno));
    pos_ = offset + bytes.size();
  }
  void Close() override {
    if (!file_) return;
    const bool ok = std::fflush(file_) == 0;
    // Saved at once, as fclose may change errno.
    const int err = errno;
    std::fclose(file_);
    // Cleared before the throw, so the destructor does not close the file again.
    file_ = nullptr;
    if (!ok) throw Error("Cannot write " + path_ + ": " + std::strerror(err));
  }

 private:
  std::string path_;
  std::FILE* file_;
  std::vector<char> buffer_;
  std::uint64_t pos_ = 0;
};

bool HasBlobField(const std::vector<Field>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const Field& f) { return IsBlob(f.type); });
}

}  // namespace

std::unique_ptr<Sink> MemorySink(std::string& target) { return std::make_unique<StringSink>(target); }
std::unique_ptr<Sink> FileSink(const std::string& path) { return std::make_unique<FileSinkImpl>(path); }

// Swaps the D for an M and keeps its case: "T.DB" gives "T.MB" and "t.db" gives "t.mb". A path
// without that extension gets ".MB" added.
std::string MemoPathFor(const std::string& dbPath) {
  const std::size_t n = dbPath.size();
  if (n >= 3 && dbPath[n - 3] == '.' && (dbPath[n - 2] == 'D' || dbPath[n - 2] == 'd') &&
      (dbPath[n - 1] == 'B' || dbPath[n - 1] == 'b')) {
    std::string mb = dbPath;
    mb[n - 2] = dbPath[n - 2] == 'D' ? 'M' : 'm';
    return mb;
  }
  return dbPath + ".MB";
}

// ---- TableWriter ---------------------------------------------------------

TableWriter::TableWriter(std::vector<Field> fields, Options options, std::unique_ptr<Sink> db,
                         std::unique_ptr<Sink> mb)
    : impl_(std::make_unique<Impl>(std::move(fields), std::move(options), std::move(db), std::move(mb))) {}

// Defined here, where Impl is a complete type, as unique_ptr needs. It does not call Finish.
TableWriter::~TableWriter() = default;

std::unique_ptr<TableWriter> TableWriter::ToFiles(const std::string& dbPath, std::vector<Field> fields,
                                                  Options options) {
  std::unique_ptr<Sink> mb;
  // Must look at the fields before they are moved into the writer below.
  if (HasBlobField(fields)) mb = FileSink(MemoPathFor(dbPath));
  return std::make_unique<TableWriter>(std::move(fields), std::move(options), FileSink(dbPath), std::move(mb));
}

void TableWriter::AddRow(std::span<const Value> row) { impl_->AddRow(row); }
void TableWriter::Finish() { impl_->Finish(); }
int TableWriter::recordSize() const { return impl_->recordSize_; }
int TableWriter::headerSize() const { return impl_->headerSize_; }
int TableWriter::blockSize() const { return impl_->blockSize_; }
std::uint32_t TableWriter::rowsWritten() const { return impl_->rows_; }

// The whole table in memory. The mb part stays empty when no field is a BLOb.
TableBytes WriteTable(const std::vector<Field>& fields, const std::vector<std::vector<Value>>& rows,
                      const Options& options) {
  TableBytes out;
  std::unique_ptr<Sink> mb;
  if (HasBlobField(fields)) mb = MemorySink(out.mb);
  TableWriter w(fields, options, MemorySink(out.db), std::move(mb));
  for (const auto& row : rows) w.AddRow(row);
  w.Finish();
  return out;
}

void WriteTableFiles(const std::string& dbPath, const std::vector<Field>& fields,
                     const std::vector<std::vector<Value>>& rows, const Options& options) {
  auto w = TableWriter::ToFiles(dbPath, fields, options);
  for (const auto& row : rows) w->AddRow(row);
  w->Finish();
}

// Gives the bytes the value would have inside a record, at the field's full length. BLObs are
// refused because their bytes may depend on a memo file.
std::string EncodeValue(const Field& field, const Value& value) {
  if (IsBlob(field.type)) throw Error("EncodeValue does not take BLOb fields: " + FieldLabel(field));
  const Column c = MakeColumn(field);
  std::string out(c.length, '\0');
  EncodePlain(c, value, out.data());
  return out;
}

// ---- Dates ----------------------------------------------------------------

std::int32_t DayNumber(int year, int month, int day) {
  // Days from 1970-01-01 (proleptic Gregorian), then shifted so 0001-01-01 is 1.
  const int y = year - (month <= 2 ? 1 : 0);
  // The year counts from March here, so a leap day falls at its end. The y - 399 makes the
  // division round down for negative years.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  // The days before the month, with March as 0: April gives 155 / 5 = 31, May 308 / 5 = 61.
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t fromEpoch = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
  // 1970-01-01 is day 719163. For 2000-01-01: era 4, year 399 of the era, day 306, so doe is
  // 146037, fromEpoch 10957 and the result 730120.
  return static_cast<std::int32_t>(fromEpoch + 719163);
}

// Does not check the ranges; 23:59:59.999 gives 86399999.
std::int32_t TimeMs(int hour, int minute, int second, int ms) {
  return ((hour * 60 + minute) * 60 + second) * 1000 + ms;
}

double TimestampMs(int year, int month, int day, int hour, int minute, int second, int ms) {
  // Multiplied in 64 bits, since the product far exceeds 32. For four-digit years it stays below
  // 2^53, so the double is exact.
  return static_cast<double>(static_cast<std::int64_t>(DayNumber(year, month, day)) * kMsPerDay +
                             TimeMs(hour, minute, second, ms));
}

// Spaces are skipped wherever they stand, even between the two digits of a byte, and both cases of
// letters are taken. `high` is -1 while no first digit is waiting.
std::string HexBytes(std::string_view hex) {
  std::string bytes;
  int high = -1;
  for (const char ch : hex) {
    if (ch == ' ') continue;
    int nibble;
    if (ch >= '0' && ch <= '9') {
      nibble = ch - '0';
    } else if (ch >= 'a' && ch <= 'f') {
      nibble = ch - 'a' + 10;
    } else if (ch >= 'A' && ch <= 'F') {
      nibble = ch - 'A' + 10;
    } else {
      throw Error("Not a hexadecimal digit '" + std::string(1, ch) + "' in \"" + std::string(hex) + "\"");
    }
    if (high < 0) {
      high = nibble;
    } else {
      bytes += static_cast<char>(high << 4 | nibble);
      high = -1;
    }
  }
  if (high >= 0) throw Error("An odd number of hexadecimal digits in \"" + std::string(hex) + "\"");
  return bytes;
}

// ---- Corrupting helpers -------------------------------------------------------

namespace {
void CheckRange(const std::string& bytes, std::size_t offset, std::size_t n) {
  // Compares by subtraction, so a huge offset cannot overflow the sum and pass.
  if (offset > bytes.size() || bytes.size() - offset < n)
    throw Error("Offset " + std::to_string(offset) + " (+" + std::to_string(n) + ") outside " +
                std::to_string(bytes.size()) + " bytes");
}
}  // namespace

void SetU8(std::string& bytes, std::size_t offset, std::uint8_t value) {
  CheckRange(bytes, offset, 1);
  bytes[offset] = static_cast<char>(value);
}
void SetU16(std::string& bytes, std::size_t offset, std::uint16_t value) {
  CheckRange(bytes, offset, 2);
  PutU16(&bytes[offset], value);
}
void SetU32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  CheckRange(bytes, offset, 4);
  PutU32(&bytes[offset], value);
}
std::uint16_t GetU16(const std::string& bytes, std::size_t offset) {
  CheckRange(bytes, offset, 2);
  // The casts keep a char of 0x80 or more from being sign-extended over the other byte.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}
std::uint32_t GetU32(const std::string& bytes, std::size_t offset) {
  return GetU16(bytes, offset) | static_cast<std::uint32_t>(GetU16(bytes, offset + 2)) << 16;
}

// Reads the header and block sizes from the table's own bytes, so a changed header moves the
// result. With a header of 2048 and blocks of 4 KiB, block 3 starts at 2048 + 2 * 4096 = 10240.
// Whether the block exists is left to the caller; the setters below check it through SetU16.
std::size_t BlockOffset(const std::string& db, int block) {
  CheckRange(db, 0, kFixedHeaderSize);
  if (block < 1) throw Error("Block numbers start at 1, not " + std::to_string(block));
  const std::size_t blockSize = static_cast<unsigned char>(db[header::kMaxTableSize]) * std::size_t{1024};
  return GetU16(db, header::kHeaderSize) + static_cast<std::size_t>(block - 1) * blockSize;
}
void SetBlockNext(std::string& db, int block, std::uint16_t next) { SetU16(db, BlockOffset(db, block), next); }
void SetBlockPrev(std::string& db, int block, std::uint16_t prev) { SetU16(db, BlockOffset(db, block) + 2, prev); }
// Signed, because an empty block holds a negative value here.
void SetBlockAddDataSize(std::string& db, int block, std::int16_t addDataSize) {
  SetU16(db, BlockOffset(db, block) + 4, static_cast<std::uint16_t>(addDataSize));
}
void Truncate(std::string& bytes, std::size_t size) {
  if (bytes.size() > size) bytes.resize(size);
}

void TruncateFile(const std::string& path, std::uintmax_t size) {
  std::error_code ec;
  // Unlike Truncate above, this also lengthens a file shorter than `size`, with zero bytes.
  std::filesystem::resize_file(path, size, ec);
  if (ec) throw Error("Cannot truncate " + path + ": " + ec.message());
}

void PatchFile(const std::string& path, std::size_t offset, std::string_view bytes) {
  // Opening for reading as well keeps the existing content and fails when the file does not exist;
  // writing alone would empty it.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) throw Error("Cannot open " + path);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw Error("Cannot patch " + path + " at " + std::to_string(offset));
}

}  // namespace pxwriter
