// A writer of Paradox tables (.DB data and .MB BLOb files) for tests,
// benchmarks and the bundled sample database. It is not part of the tool: the
// tool only reads tables. It writes what the reader expects from real files,
// and a few things real files do that the reader must cope with (a block chain
// in another order than the blocks lie in the file, an empty table with one
// empty block, BLObs spread over sub-allocated and single-BLOb blocks, a last
// block cut after the sector of its records, a header that lags behind its
// chain, raw value bytes of other writers' habits).
//
// Two ways to use it:
//   - WriteTable(fields, rows, options) builds a whole table in memory and
//     returns its bytes; WriteTableFiles does the same into files.
//   - TableWriter streams: each AddRow encodes one record, and a data block is
//     written as soon as it is full, so a table of a million rows never sits in
//     memory. Finish() writes the header last.
//
// Values are given in the table's own terms: strings are the bytes as stored
// (already in the table's code page), dates are day numbers (1 = 0001-01-01),
// times milliseconds since midnight, timestamps milliseconds as a double (day
// number * 86400000 + ms), BCD values decimal strings such as "-123.45".
//
// Malformed definitions or values (an unknown type letter, a string longer
// than its field, a value of the wrong kind) throw pxwriter::Error naming the
// field. The corrupting helpers at the end change bytes of a written table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pxwriter {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One field of the table.
//   type: the letter of the field type: A D S I $ N L M B F O G T @ + # Y.
//   size: A and Y: the length in bytes (1-255). M B F O G: the descriptor size,
//         that is leader + 10 (M 11-250, the others 10-250). #: the number of
//         decimals (0-32); the field always takes 17 bytes. The other types
//         have a fixed size and ignore it (0 is fine).
//   name: the field name, in the table's code page, without NUL bytes.
struct Field {
  char type = 'A';
  int size = 0;
  std::string name;
};

// The bytes of a value exactly as they lie in the record, for a non-BLOb
// field: as many bytes as the field takes (A and Y: at most that many).
// They let a test write what no encoder produces: a packed decimal with a
// raw first byte or raw digit nibbles, a value of another writer's habits.
struct Raw {
  std::string bytes;
};

// A field value. Which alternative a type takes:
//   monostate: NULL (blank) for every type.
//   int64:  S I + (the integer; the lowest value, -32768 or -2^31, is
//           written as asked and then reads as NULL), D (day number),
//           T (ms since midnight),
//           L (0 false, else true), and also $ N @ (converted to double).
//   double: $ N @.
//   bool:   L.
//   string: A Y (the bytes; shorter than the field is padded with NULs),
//           # (a decimal text "-123.45", at most `decimals` fraction digits),
//           M B F O G (the BLOb bytes; G without the 8-byte prefix, which the
//           writer adds). An empty BLOb is stored as NULL, as the format has
//           no other form for it.
//   Raw:    any non-BLOb type, stored as given.
using Value = std::variant<std::monostate, std::int64_t, double, bool, std::string, Raw>;

inline Value Null() { return Value{}; }
inline Value Int(std::int64_t v) { return Value{v}; }
inline Value Dbl(double v) { return Value{v}; }
inline Value Bool(bool v) { return Value{v}; }
inline Value Str(std::string v) { return Value{std::move(v)}; }
inline Value RawValue(std::string bytes) { return Value{Raw{std::move(bytes)}}; }

// Bytes written as hexadecimal pairs, blanks between them ignored:
//   HexBytes("e0 12 0b") -> "\xE0\x12\x0B". Throws Error on anything else.
std::string HexBytes(std::string_view hex);

// Day number of a proleptic Gregorian date (1 = 0001-01-01; 1996-05-04 = 728783).
std::int32_t DayNumber(int year, int month, int day);
// Milliseconds since midnight.
std::int32_t TimeMs(int hour, int minute, int second, int ms = 0);
// Timestamp value: DayNumber * 86400000 + TimeMs.
double TimestampMs(int year, int month, int day, int hour, int minute, int second, int ms = 0);

struct Options {
  // fileVersionID at 0x39: 3 or 4 (levels 3.0/3.5: descriptors at 0x58, no
  // code page), 5-9 (4.x), 10-11 (5.x), 12 (7: 261-byte table name).
  int version = 12;
  // Code page word at 0x6A (versions 5 and up only).
  int codePage = 1252;
  // Collation id at 0x29 and the name written after the field numbers.
  int sortOrder = 0x62;
  std::string sortOrderName = "ANSIINTL";
  // Block size in KiB, 1-32.
  int blockSizeKiB = 4;
  // 0: 0x800, or the next multiple of 0x800 when the header needs more.
  // Otherwise the header size to use; it must hold the header.
  int headerSize = 0;
  // The table name stored in the header (NUL-padded to 79 or 261 bytes).
  std::string tableName;
  // > 0: a keyed table (fileType 0) whose first k fields are the key. The
  // writer does not sort: give the rows in key order.
  int primaryKeyFields = 0;
  // At most this many records per block (0: as many as fit), to get many
  // blocks from few rows.
  int recordsPerBlock = 0;
  // When not empty: the physical block number (1-based) of each block in
  // chain order. Rows fill the blocks in chain order, so walking the chain
  // gives the rows in the order they were added. Must be a permutation of
  // 1..n, n being the number of blocks the rows fill (Finish checks it).
  std::vector<int> chainOrder;
  // A table with no rows gets one empty block (addDataSize = -recordSize)
  // instead of no blocks at all (firstBlock = 0).
  bool emptyTableBlock = false;
  // > 0: the physically last block is written only up to the first multiple
  // of this many bytes after its last record, and the file ends there, as a
  // writer of whole sectors leaves it (512, 1024...).
  int lastBlockSectorBytes = 0;
  // > 0: the header lags behind its chain by this many blocks: its block
  // count, record count and last block are those of the table as it stood
  // before its last `headerLagBlocks` blocks were added. Needs chain order 1..n.
  int headerLagBlocks = 0;
  // Graphic (G) BLObs: the first word of the 8-byte prefix (the second is the
  // picture size).
  std::uint32_t graphicPrefixWord = 0;
};

// Where the bytes of a file go: positioned writes, so that headers can be
// written after the data.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void WriteAt(std::uint64_t offset, std::string_view bytes) = 0;
  // Called once when the file is complete; a file sink closes its file.
  virtual void Close() {}
};

// Writes into `target` (not owned; it must outlive the sink). It is cleared first.
std::unique_ptr<Sink> MemorySink(std::string& target);
// Creates or replaces the file at `path`; throws Error if it cannot.
std::unique_ptr<Sink> FileSink(const std::string& path);

// The .MB file belonging to a .DB path: the extension ".DB" becomes ".MB"
// in the same letter case ("t.db" -> "t.mb"); otherwise ".MB" is appended.
std::string MemoPathFor(const std::string& dbPath);

// Streams one table. The .MB sink is used only when the table has a BLOb
// field (M B F O G); it may be null otherwise. Nothing is complete before
// Finish(); a writer destroyed without Finish() leaves partial output.
class TableWriter {
 public:
  TableWriter(std::vector<Field> fields, Options options, std::unique_ptr<Sink> db,
              std::unique_ptr<Sink> mb);
  ~TableWriter();
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // Writes `dbPath` and, when the table has a BLOb field, MemoPathFor(dbPath).
  static std::unique_ptr<TableWriter> ToFiles(const std::string& dbPath, std::vector<Field> fields,
                                              Options options);

  // One value per field, in field order.
  void AddRow(std::span<const Value> row);
  void AddRow(std::initializer_list<Value> row) { AddRow(std::span<const Value>(row.begin(), row.size())); }
  // Writes the last block, the header and the .MB file's last block and header.
  void Finish();

  int recordSize() const;
  int headerSize() const;
  int blockSize() const;
  std::uint32_t rowsWritten() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

struct TableBytes {
  std::string db;
  std::string mb;  // empty when the table has no BLOb field
};

TableBytes WriteTable(const std::vector<Field>& fields, const std::vector<std::vector<Value>>& rows,
                      const Options& options = {});
// Writes the table to `dbPath` (and its .MB file when it has BLOb fields).
void WriteTableFiles(const std::string& dbPath, const std::vector<Field>& fields,
                     const std::vector<std::vector<Value>>& rows, const Options& options = {});

// The bytes a non-BLOb value takes in a record (for tests of the encodings):
// EncodeValue({'$', 0, "x"}, Dbl(12.34)) -> C0 28 AE 14 7A E1 47 AE.
std::string EncodeValue(const Field& field, const Value& value);

// ---- Corrupting helpers over the bytes of a written file -----------------
// Offsets are file offsets. They throw Error when the place is outside `bytes`.
void SetU8(std::string& bytes, std::size_t offset, std::uint8_t value);
void SetU16(std::string& bytes, std::size_t offset, std::uint16_t value);  // little-endian
void SetU32(std::string& bytes, std::size_t offset, std::uint32_t value);  // little-endian
inline void PatchByte(std::string& bytes, std::size_t offset, std::uint8_t value) { SetU8(bytes, offset, value); }
std::uint16_t GetU16(const std::string& bytes, std::size_t offset);
std::uint32_t GetU32(const std::string& bytes, std::size_t offset);

// Well-known header offsets of a .DB file.
namespace header {
inline constexpr std::size_t kRecordSize = 0x00;      // u16
inline constexpr std::size_t kHeaderSize = 0x02;      // u16
inline constexpr std::size_t kFileType = 0x04;        // u8
inline constexpr std::size_t kMaxTableSize = 0x05;    // u8, block size in KiB
inline constexpr std::size_t kNumRecords = 0x06;      // u32
inline constexpr std::size_t kUsedBlocks = 0x0A;      // u16
inline constexpr std::size_t kFileBlocks = 0x0C;      // u16
inline constexpr std::size_t kFirstBlock = 0x0E;      // u16
inline constexpr std::size_t kLastBlock = 0x10;       // u16
inline constexpr std::size_t kModifiedFlags1 = 0x14;  // u8
inline constexpr std::size_t kNumFields = 0x21;       // u16
inline constexpr std::size_t kPrimaryKeyFields = 0x23;  // u16
inline constexpr std::size_t kEncryption1 = 0x25;     // u32
inline constexpr std::size_t kSortOrder = 0x29;       // u8
inline constexpr std::size_t kModifiedFlags2 = 0x2A;  // u8
inline constexpr std::size_t kFileVersion = 0x39;     // u8
inline constexpr std::size_t kAutoInc = 0x49;         // u32
inline constexpr std::size_t kRealHeaderSize = 0x51;  // u16
inline constexpr std::size_t kEncryption2 = 0x5C;     // u32, versions 5+
inline constexpr std::size_t kCodePage = 0x6A;        // u16, versions 5+
}  // namespace header

// File offset of data block `block` (1-based), from the header in `db`.
std::size_t BlockOffset(const std::string& db, int block);
void SetBlockNext(std::string& db, int block, std::uint16_t next);
void SetBlockPrev(std::string& db, int block, std::uint16_t prev);
void SetBlockAddDataSize(std::string& db, int block, std::int16_t addDataSize);
// Keeps the first `size` bytes (no-op when the bytes are shorter).
void Truncate(std::string& bytes, std::size_t size);

// The same on files: read, change, write back.
void TruncateFile(const std::string& path, std::uintmax_t size);
void PatchFile(const std::string& path, std::size_t offset, std::string_view bytes);

}  // namespace pxwriter
