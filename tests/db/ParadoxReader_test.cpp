// The Paradox reader against tables written by pxlib, and against damaged
// copies of a small table.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include <cstdio>
#include <unistd.h>

#include "db/EDBEngineError.h"
#include "db/Session.h"
#include "db/Field.h"
#include "db/Table.h"
#include "db/crypt/Cipher.h"
#include "db/paradox/File.h"
#include "db/paradox/TableReader.h"
#include "support/PxlibTables.h"
#include "support/TempDir.h"
#include "tools/fuzz/TableFuzzEntries.h"
#include "tools/pxwriter/ParadoxWriter.h"

namespace {

// Opens `name` in the folder of `dir` (an absolute path serves as the database).
void OpenIn(TTable& table, const TempDir& dir, const std::string& name) {
  // Takes over no error handling: an EDBEngineError from Open passes through to the caller, and
  // the tests for damaged and absent files catch it there.
  table.SetDatabaseName(dir.path().string());
  table.SetTableName(name);
  table.Open();
}

// FieldNo counts from 0, the same numbering that the tests use when they pass a literal such as
// GetFieldText(1, ...) for the second column. Text, Int, Float and Null look the field up by name
// so that the checks don't depend on the order of the columns.
std::string Text(TTable& t, const char* field) {
  std::string out;
  t.GetFieldText(t.FieldByName(field).FieldNo(), out);
  return out;
}
std::int64_t Int(TTable& t, const char* field) { return t.GetFieldInteger(t.FieldByName(field).FieldNo()); }
double Float(TTable& t, const char* field) { return t.GetFieldFloat(t.FieldByName(field).FieldNo()); }
bool Null(TTable& t, const char* field) { return t.FieldByName(field).IsNull(); }

// The digits of a packed decimal with its point and sign; a digit above 9 shows as a letter.
std::string BcdText(const TBcd& b) {
  // The point goes in front of digit number precision - scale. The digits 12345 with precision 5
  // and scale 2 give the point before index 3, so "123.45". With scale 0 that index is never
  // reached and no point is written; with scale equal to precision the text starts with the point.
  std::string s = b.negative ? "-" : "";
  for (int i = 0; i < b.precision; ++i) {
    if (i == b.precision - b.scale) s += '.';
    // The mask keeps the index inside the 16 characters, so a damaged digit still prints: 0xA
    // gives 'A' instead of reading past the string.
    s += "0123456789ABCDEF"[b.digits[i] & 15];
  }
  return s;
}

// The table shared by the tests of whole records. The column order matters: the tests address
// Amount as field 11 and compare the types in this order, so a new column has to go at the end, or
// those numbers must move with it.
PxTable AllTypes() {
  PxTable t;
  t.columns = {{"Name", 'A', 20}, {"Born", 'D'},    {"Small", 'S'}, {"Long", 'I'},       {"Price", '$'},
               {"Ratio", 'N'},    {"Flag", 'L'},    {"Notes", 'M', 20}, {"At", 'T'},     {"Stamp", '@'},
               {"Id", '+'},       {"Amount", '#', 2}, {"Raw", 'Y', 4}, {"Picture", 'B', 10}, {"Styled", 'F', 20}};
  using V = PxValue;
  // Row 1 holds ordinary values, row 2 is null except for the auto-increment Id, and row 3 holds
  // values easily mistaken for null or altered on the way: zero, false, midnight, the largest
  // 16-bit integer, outer spaces and a line break inside a memo. Both tests that use this table
  // repeat these numbers, so a change here must be made there too.
  t.rows = {
      {V::Text("Hello"), V::Integer(728783), V::Integer(-1234), V::Integer(100000), V::Double(12.34),
       V::Double(-1.5), V::Integer(1), V::Text("short"), V::Integer(49530000), V::Double(63116856306000.0),
       V::Integer(7), V::Text("123.45"), V::Text("\x01\x02\x03\x04"), V::Null(), V::Text("fmt")},
      {V::Null(), V::Null(), V::Null(), V::Null(), V::Null(), V::Null(), V::Null(), V::Null(), V::Null(),
       V::Null(), V::Integer(8), V::Null(), V::Null(), V::Null(), V::Null()},
      {V::Text(" lead "), V::Integer(1), V::Integer(32767), V::Integer(-2), V::Double(-0.5), V::Double(0.0),
       V::Integer(0), V::Text("line 1\r\nline 2"), V::Integer(0), V::Double(62135683200000.0), V::Integer(9),
       V::Text("-7.25"), V::Text("\xff"), V::Null(), V::Null()},
  };
  return t;
}

TEST(ParadoxReader, ReadsEveryTypeThatPxlibWrites) {
  TempDir dir;
  WritePxlibTable(dir.File("ALL.DB"), AllTypes());
  TTable t;
  OpenIn(t, dir, "ALL.DB");
  // An assertion that stops the test, because the loop below asks for fields 0 to 14 by number.
  ASSERT_EQ(t.FieldCount(), 15);
  const TFieldType types[] = {ftString, ftDate,  ftSmallint, ftInteger, ftCurrency, ftFloat, ftBoolean, ftMemo,
                              ftTime,   ftDateTime, ftAutoInc, ftBCD,   ftBytes,    ftBlob,  ftFmtMemo};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(t.Fields(i).DataType(), types[i]) << t.Fields(i).FieldName();
  EXPECT_EQ(t.Fields(0).FieldName(), "Name");
  EXPECT_EQ(t.Fields(0).Size(), 20);
  // For a BCD field Size is the number of decimal places, while for the text field above it is the
  // width in characters.
  EXPECT_EQ(t.Fields(11).Size(), 2);
  EXPECT_EQ(t.RecordCount(), 3);

  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_EQ(Text(t, "Name"), "Hello");
  EXPECT_EQ(Int(t, "Born"), 728783);
  EXPECT_EQ(Int(t, "Small"), -1234);
  EXPECT_EQ(Int(t, "Long"), 100000);
  // Comparing doubles exactly is right here: a Paradox number keeps all 64 bits of the value, so
  // nothing is rounded between writing and reading.
  EXPECT_EQ(Float(t, "Price"), 12.34);
  EXPECT_EQ(Float(t, "Ratio"), -1.5);
  EXPECT_EQ(Int(t, "Flag"), 1);
  EXPECT_EQ(Text(t, "Notes"), "short");
  EXPECT_EQ(Int(t, "At"), 49530000);
  EXPECT_EQ(Float(t, "Stamp"), 63116856306000.0);
  EXPECT_EQ(Int(t, "Id"), 7);
  // pxlib stores every BCD value with 17 decimal places, whatever the field declares.
  EXPECT_EQ(BcdText(t.GetFieldBcd(11)), "123.45000000000000000");
  EXPECT_FALSE(Null(t, "Raw"));
  EXPECT_FALSE(Null(t, "Styled"));

  t.Next();
  EXPECT_EQ(t.RecNo(), 2);
  for (const char* name : {"Name", "Born", "Small", "Long", "Price", "Ratio", "Flag", "Notes", "At", "Stamp",
                           "Amount", "Raw", "Picture", "Styled"}) {
    EXPECT_TRUE(Null(t, name)) << name;
  }
  // A null text field or memo reads as an empty string, so IsNull has to be asked to tell the two
  // apart.
  EXPECT_EQ(Text(t, "Name"), "");
  EXPECT_EQ(Text(t, "Notes"), "");
  EXPECT_EQ(Int(t, "Id"), 8);

  t.Next();
  EXPECT_EQ(Text(t, "Name"), " lead ");
  EXPECT_EQ(Int(t, "Born"), 1);
  EXPECT_EQ(Int(t, "Small"), 32767);
  EXPECT_EQ(Int(t, "Long"), -2);
  EXPECT_EQ(Float(t, "Price"), -0.5);
  EXPECT_FALSE(Null(t, "Ratio"));  // +0.0 is a value, not null
  EXPECT_EQ(Float(t, "Ratio"), 0.0);
  EXPECT_FALSE(Null(t, "Flag"));
  EXPECT_EQ(Int(t, "Flag"), 0);
  EXPECT_EQ(Text(t, "Notes"), "line 1\r\nline 2");
  EXPECT_FALSE(Null(t, "At"));  // midnight is a value
  EXPECT_EQ(Int(t, "At"), 0);
  EXPECT_EQ(Float(t, "Stamp"), 62135683200000.0);
  EXPECT_EQ(BcdText(t.GetFieldBcd(11)), "-7.25000000000000000");
  EXPECT_FALSE(Null(t, "Raw"));

  EXPECT_FALSE(t.Eof());
  t.Next();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.RecNo(), 3);  // the last record stays current
  t.Close();
  // Closing takes the field list away, so fields fetched from the open table must not be used
  // after this point.
  EXPECT_EQ(t.FieldCount(), 0);
}

// Bytes of a file, patched in place.
// The reads that tell the null flag with the value: a logical False, a
// midnight and a zero are values, not null.
TEST(ParadoxReader, ReadsNullFlagAndValueInOneCall) {
  TempDir dir;
  WritePxlibTable(dir.File("ALL.DB"), AllTypes());
  TTable t;
  OpenIn(t, dir, "ALL.DB");
  using I = std::optional<std::int64_t>;
  using F = std::optional<double>;
  const std::nullopt_t null = std::nullopt;
  // The integers stand before the doubles because the rows below are filled in by position; moving
  // a member here would silently shift the values.
  struct Case {
    I born, small, long_, flag, at, id;
    F price, ratio, stamp;
  };
  // One entry per record, in table order: the loop moves the table on by one at the end of each
  // pass, so the two stay in step only while the order matches AllTypes.
  const Case cases[] = {
      {728783, -1234, 100000, 1, 49530000, 7, 12.34, -1.5, 63116856306000.0},
      {null, null, null, null, null, 8, null, null, null},
      {1, 32767, -2, 0, 0, 9, -0.5, 0.0, 62135683200000.0},
  };
  // Comparing optionals checks the null flag and the value at once: an optional holding 0 differs
  // from an empty one, which is what separates a stored false from a null Flag.
  auto integer = [&](const char* name) { return t.GetFieldIntegerIfNotNull(t.FieldByName(name).FieldNo()); };
  auto number = [&](const char* name) { return t.GetFieldFloatIfNotNull(t.FieldByName(name).FieldNo()); };
  for (const Case& c : cases) {
    SCOPED_TRACE("record " + std::to_string(t.RecNo()));
    EXPECT_EQ(integer("Born"), c.born);
    EXPECT_EQ(integer("Small"), c.small);
    EXPECT_EQ(integer("Long"), c.long_);
    EXPECT_EQ(integer("Flag"), c.flag);
    EXPECT_EQ(integer("At"), c.at);
    EXPECT_EQ(integer("Id"), c.id);
    EXPECT_EQ(number("Price"), c.price);
    EXPECT_EQ(number("Ratio"), c.ratio);
    EXPECT_EQ(number("Stamp"), c.stamp);
    t.Next();
  }
  EXPECT_TRUE(t.Eof());
}

// Holds a whole file in memory for patching. The setters change the copy alone; the file on disk
// stays as it was until Save writes it back, so a table must be opened after Save to see the
// damage.
class FileBytes {
 public:
  // The contents are read through the member path_, since the parameter has been moved from by
  // then. This relies on path_ being declared before bytes_, because members are initialised in
  // the order of their declaration.
  explicit FileBytes(std::string path) : path_(std::move(path)), bytes_(ReadFileBytes(path_)) {}
  void Set(std::size_t offset, std::initializer_list<int> values) {
    // The at() call throws for an offset past the end, so a wrong offset in a test case stops the
    // test instead of lengthening the file.
    for (int v : values) bytes_.at(offset++) = static_cast<char>(v);
  }
  // Low byte first, as Paradox headers store 16-bit numbers: 9000 is 0x2328 and is written as 28
  // 23.
  void SetLe16(std::size_t offset, int v) { Set(offset, {v & 0xFF, (v >> 8) & 0xFF}); }
  // There is no carry into the next byte: 0xFF would become 0. The fields patched this way hold
  // small values, such as a record size of 44 that becomes 45.
  void IncrementByte(std::size_t offset) { bytes_.at(offset) = static_cast<char>(bytes_.at(offset) + 1); }
  // The caller must not take off more bytes than the file has, since the subtraction is unsigned.
  void ShrinkSize(std::size_t by) { bytes_.resize(bytes_.size() - by); }
  void Save() const { WriteFileBytes(path_, bytes_); }

 private:
  std::string path_;
  std::string bytes_;
};

// A message with the table's path put in for "<dir>".
std::string Expected(const TempDir& dir, std::string text) {
  // Replaces each occurrence, as a message can name both the table and its memo file. The search
  // starts from the beginning every time, so the loop ends only because the folder's path does not
  // itself contain "<dir>".
  for (std::size_t at; (at = text.find("<dir>")) != std::string::npos;) text.replace(at, 5, dir.path().string());
  return text;
}

// The stored bytes of one value, read back through a one-column table.
TEST(ParadoxReader, DecodesStoredBytes) {
  // Integers, dates and times are stored high byte first with the sign bit flipped, so that plain
  // byte order is also numeric order. 80 01 becomes 00 01, which is 1; 7F FF becomes FF FF, which
  // is -1. The form with all bytes zero would be the lowest integer and is taken as null instead.
  struct Case {
    char type;
    int size;
    std::vector<int> bytes;
    const char* expected;  // "null", or the value as text
  } cases[] = {
      {'S', 0, {0x80, 0x01}, "1"},
      {'S', 0, {0x7F, 0xFF}, "-1"},
      {'S', 0, {0x00, 0x00}, "null"},
      {'I', 0, {0x80, 0x00, 0x01, 0x00}, "256"},
      {'I', 0, {0x7F, 0xFF, 0xFF, 0xFE}, "-2"},
      {'+', 0, {0x80, 0x00, 0x00, 0x2A}, "42"},
      {'D', 0, {0x80, 0x0B, 0x1E, 0xCF}, "728783"},
      {'D', 0, {0x80, 0x00, 0x00, 0x01}, "1"},
      {'T', 0, {0x82, 0xF3, 0xC4, 0x90}, "49530000"},
      {'T', 0, {0x80, 0x00, 0x00, 0x00}, "0"},
      {'$', 0, {0xC0, 0x28, 0xAE, 0x14, 0x7A, 0xE1, 0x47, 0xAE}, "12.34"},
      {'$', 0, {0x40, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "-0.5"},
      {'N', 0, {0x40, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "-1.5"},
      {'N', 0, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "0"},
      {'N', 0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "null"},
      {'N', 0, {0x00, 0x00, 0x00, 0x00, 0x3F, 0xF0, 0x00, 0x00}, "not null"},  // all 8 bytes count
      {'@', 0, {0xC2, 0xCC, 0xB3, 0xC4, 0xE6, 0x54, 0xA8, 0x00}, "63116856306000"},
      {'L', 0, {0x80}, "0"},
      {'L', 0, {0x81}, "1"},
      {'L', 0, {0x00}, "null"},
      {'#', 2, {0xC2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x23, 0x45}, "123.45"},
      {'#', 2, {0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0xDA},
       "-7.25"},
      {'#', 2, {0xC2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x2A, 0x45}, "12A.45"},  // kept as read
      {'#', 0, {0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "0"},
      {'#', 2, {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, "null"},
      {'Y', 2, {0x00, 0x01}, "not null"},
      {'Y', 2, {0x00, 0x00}, "null"},
      {'A', 4, {'a', 'b', 0, 'c'}, "ab"},  // ends at the first NUL
      {'B', 10, {0, 0, 0, 0, 5, 0, 0, 0, 0, 0}, "not null"},
      {'B', 10, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + " -> " + c.expected);
    TempDir dir;
    PxTable table;
    table.columns = {{"V", c.type, c.size}};
    // The row is written as null and then overwritten, so the value under test comes from the
    // listed bytes and not from how pxlib encodes it.
    table.rows = {{PxValue::Null()}};
    WritePxlibTable(dir.File("ONE.DB"), table);
    FileBytes bytes(dir.File("ONE.DB"));
    // The data starts after the 2048-byte header, and each block opens with 6 bytes of its own:
    // next block, previous block and offset of the last record. The first byte after those belongs
    // to the single column of the first record.
    std::size_t at = 0x800 + 6;
    for (int b : c.bytes) bytes.Set(at++, {b});
    bytes.Save();
    TTable t;
    OpenIn(t, dir, "ONE.DB");
    std::string got;
    // Null is settled before any getter is called. For a blob the length decides: 5 in the second
    // group of four bytes makes it a value, while a lone 1 in the last two bytes leaves it null.
    if (t.Fields(0).IsNull()) {
      got = "null";
    } else if (std::string(c.expected) == "not null") {
      got = "not null";
    } else if (c.type == '#') {
      // The first byte carries the sign in its top bit and the number of decimals in its low bits.
      // C2 is positive with 2 places, so the digits ...012345 read 123.45. With 42 the number is
      // negative and the digit bytes are inverted: F8 DA turns into 07 25, giving -7.25. A first
      // byte of zero is null, even with a digit set further on.
      got = BcdText(t.GetFieldBcd(0));
    } else if (c.type == '$' || c.type == 'N' || c.type == '@') {
      char buffer[64];
      // Positive doubles have the sign bit flipped and negative ones all bits: -0.5 is BF E0 00
      // ... and is stored as 40 1F FF .... Fifteen digits print 12.34 without rounding noise and
      // keep the 14-digit time stamp out of exponent form.
      std::snprintf(buffer, sizeof buffer, "%.15g", t.GetFieldFloat(0));
      got = buffer;
    } else if (c.type == 'A') {
      t.GetFieldText(0, got);
    } else {
      got = std::to_string(t.GetFieldInteger(0));
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ParadoxReader, ReadsMemosInlineSubAllocatedAndInTheirOwnBlock) {
  TempDir dir;
  // The lengths sit around the 10 bytes a memo field of size 20 can hold in the record itself: 5
  // and 10 bytes fit, 11 and 100 go to the .MB file, and 3004 bytes are too many for a shared
  // block.
  std::string hundred, big;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
  for (int i = 0; i < 3000; ++i) big += static_cast<char>('0' + i % 10);
  big += "\nend";
  PxTable table;
  table.columns = {{"N", 'I'}, {"Notes", 'M', 20}};
  const std::vector<std::string> memos = {"short", "exactly 10", "eleven byte", hundred, big, ""};
  for (std::size_t i = 0; i < memos.size(); ++i) {
    table.rows.push_back({PxValue::Integer(static_cast<long>(i)),
                          memos[i].empty() ? PxValue::Null() : PxValue::Text(memos[i])});
  }
  WritePxlibTable(dir.File("MEMO.DB"), table);
  TTable t;
  OpenIn(t, dir, "MEMO.DB");
  // The declared 20 bytes include the 10 that locate the text in the memo file, and Size reports
  // just the part left for text.
  EXPECT_EQ(t.Fields(1).Size(), 10);
  for (std::size_t i = 0; i < memos.size(); ++i, t.Next()) {
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<TMemoField&>(t.Fields(1)).AsString(), memos[i]);
    EXPECT_EQ(t.Fields(1).IsNull(), memos[i].empty());
  }
  // Both kinds of .MB block are in the file: a sub-allocated one at 0x1000 ...
  const std::string mb = ReadFileBytes(dir.File("MEMO.MB"));
  ASSERT_GT(mb.size(), 0x2000u);
  EXPECT_EQ(mb[0x1000], 3);
  // ... and one of its own for the memo of 3004 bytes.
  EXPECT_NE(mb.find(std::string("\x02\x01\x00\xBC\x0B\x00\x00", 7)), std::string::npos);
}

TEST(ParadoxReader, ConvertsCodePage850ToWindows1252) {
  TempDir dir;
  PxTable table;
  table.codePage = 850;
  // The literals are split before "e" and "ber" because a hex escape takes in all hex digits that
  // follow; unsplit, \xE1e would be a single escape too large for a char. Size 11 leaves one byte
  // for text in the record, so the memo comes from the .MB file and the conversion is checked
  // there too.
  table.columns = {{"Gr\x94\xE1" "e", 'A', 20}, {"Notes", 'M', 11}};
  table.rows = {{PxValue::Text("Caf\x82 \x81" "ber \xB0"), PxValue::Text("\x8A la carte, \x99 \x9A")}};
  WritePxlibTable(dir.File("CP850.DB"), table);
  TTable t;
  OpenIn(t, dir, "CP850.DB");
  EXPECT_EQ(t.Fields(0).FieldName(), "Gr\xF6\xDF" "e");
  EXPECT_EQ(static_cast<TStringField&>(t.Fields(0)).AsString(), "Caf\xE9 \xFC" "ber ?");  // a shade has no 1252 form
  EXPECT_EQ(static_cast<TMemoField&>(t.Fields(1)).AsString(), "\xE8 la carte, \xD6 \xDC");
}

// The C library's converter of 1258 holds every letter back for a tone mark;
// field names, values and memos still come through wherever 1252 has the letter.
TEST(ParadoxReader, ConvertsCodePage1258ToWindows1252) {
  TempDir dir;
  PxTable table;
  table.codePage = 1258;
  table.columns = {{"Code", 'A', 20}, {"Notes", 'M', 11}};
  table.rows = {{PxValue::Text("Ha\xCC N\xF4\xF2i"), PxValue::Text("\xC0 la carte, \xD0\xF4ng")}};  // "Hà Nội"
  WritePxlibTable(dir.File("CP1258.DB"), table);
  TTable t;
  OpenIn(t, dir, "CP1258.DB");
  EXPECT_EQ(t.Fields(0).FieldName(), "Code");
  EXPECT_EQ(static_cast<TStringField&>(t.Fields(0)).AsString(), "Ha? N\xF4?i");  // tone marks have no 1252 form
  // Byte D0 is a letter in both code pages, but not the same one: D with stroke in 1258 and eth in
  // 1252. It therefore has to become '?', and copying it unchanged would be wrong.
  EXPECT_EQ(static_cast<TMemoField&>(t.Fields(1)).AsString(), "\xC0 la carte, ?\xF4ng");
}

TEST(ParadoxReader, ReadsManyBlocksInChainOrder) {
  struct Case {
    int blockKiB;
    int version;
    int keyFields;
    int rows;
  } cases[] = {{1, 0, 0, 1000}, {16, 50, 0, 2000}, {4, 0, 1, 300}, {32, 70, 0, 70000}};
  // Record numbers must go on across block edges. At 34 bytes a record, a 1 KiB block takes (1024
  // - 6) / 34 = 29 of them, so 1000 rows need 35 blocks. The 70000 rows of the last case are more
  // than a 16-bit counter can hold.
  for (const Case& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.blockKiB) + " KiB, " + std::to_string(c.rows) + " rows");
    TempDir dir;
    PxTable table;
    table.blockKiB = c.blockKiB;
    table.version = c.version;
    table.keyFields = c.keyFields;
    table.columns = {{"N", 'I'}, {"Name", 'A', 30}};
    for (int i = 1; i <= c.rows; ++i) {
      table.rows.push_back({PxValue::Integer(i), PxValue::Text("row " + std::to_string(i))});
    }
    WritePxlibTable(dir.File("MANY.DB"), table);
    TTable t;
    OpenIn(t, dir, "MANY.DB");
    ASSERT_EQ(t.RecordCount(), c.rows);
    int seen = 0;
    std::string name;
    for (; !t.Eof(); t.Next()) {
      ++seen;
      // Compared by hand so that the loop stops at the first mismatch; an expectation inside it
      // could report tens of thousands of failures for a single slip.
      if (t.RecNo() != seen || t.GetFieldInteger(0) != seen) {
        ADD_FAILURE() << "record " << seen << " has RecNo " << t.RecNo() << " and N " << t.GetFieldInteger(0);
        break;
      }
      t.GetFieldText(1, name);
      if (name != "row " + std::to_string(seen)) {
        ADD_FAILURE() << "record " << seen << " has Name " << name;
        break;
      }
    }
    EXPECT_EQ(seen, c.rows);
  }
}

// pxlib leaves a block whose records were all deleted in its chain, marked
// empty by the last-record offset -recordSize: the only negative offset read
// as an empty block.
TEST(ParadoxReader, BlocksEmptiedByDeletesCarryMinusTheRecordSize) {
  TempDir dir;
  PxTable table;
  table.blockKiB = 1;
  table.columns = {{"N", 'I'}, {"Pad", 'A', 200}};  // 204-byte records, four to a block
  for (int i = 1; i <= 12; ++i) table.rows.push_back({PxValue::Integer(i), PxValue::Text("x")});
  // These are row numbers from 0, so rows 4 to 7 are the records with N 5 to 8. Four 204-byte
  // records fill the 1018 bytes after a block's head, which makes them exactly the second block.
  table.deletedRows = {7, 6, 5, 4};  // every record of block 2
  WritePxlibTable(dir.File("GAPS.DB"), table);
  const std::string bytes = ReadFileBytes(dir.File("GAPS.DB"));
  // -204 is FF34 as a 16-bit number and stands low byte first as 34 FF. Checking the raw bytes
  // first proves that the emptied block is really in the chain, so the reader has to step over it.
  EXPECT_EQ(bytes.substr(0x800 + 0x400, 6), std::string("\x03\x00\x01\x00\x34\xFF", 6));  // next 3, prev 1, -204
  TTable t;
  OpenIn(t, dir, "GAPS.DB");
  std::vector<std::int64_t> seen;
  for (; !t.Eof(); t.Next()) seen.push_back(t.GetFieldInteger(0));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4, 9, 10, 11, 12}));
}

TEST(ParadoxReader, EmptyTableHasFieldsAndNoRecords) {
  TempDir dir;
  PxTable table;
  table.columns = {{"N", 'I'}, {"Name", 'A', 30}};
  WritePxlibTable(dir.File("EMPTY.DB"), table);
  TTable t;
  int scrolls = 0;
  // Set before Open, since opening is the step that could fire it. With no record to land on, the
  // event must not come.
  t.AfterScroll = [&](TDataSet&) { ++scrolls; };
  OpenIn(t, dir, "EMPTY.DB");
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_EQ(t.FieldCount(), 2);
  EXPECT_EQ(scrolls, 0);
}

TEST(ParadoxReader, ProtectedTableAsksToBeUnlocked) {
  TempDir dir;
  PxTable table;
  table.password = "secret";
  table.columns = {{"N", 'I'}, {"Name", 'A', 10}};
  table.rows = {{PxValue::Integer(1), PxValue::Text("one")}, {PxValue::Integer(2), PxValue::Text("two")}};
  WritePxlibTable(dir.File("SECRET.DB"), table);
  TSession session;
  TTable t(&session);
  t.SetDatabaseName(dir.path().string());
  t.SetTableName("SECRET.DB");
  try {
    // The first attempt has no password in the session and must fail, naming the table and leaving
    // it inactive, so that the same object can be opened again further down.
    t.Open();
    FAIL() << "a protected table opened without its password";
  } catch (const EDBEngineError& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("password-protected"));
    EXPECT_THAT(e.what(), testing::HasSubstr("SECRET.DB"));
  }
  EXPECT_FALSE(t.Active());
  // Compares with the value the cipher gives for this password when it is built in. The skip
  // stands after the refusal checks so that those run in any build; what follows it needs real
  // decryption.
  if (pxcrypt::PasswordHeaderValue("secret") != 0x6E25449A) GTEST_SKIP() << "the cipher of protected tables is not built";
  // The password goes to the session and not to the table: the table was created with this session
  // and finds it there on the next Open.
  session.RememberedPasswords().push_back("secret");
  t.Open();
  ASSERT_EQ(t.RecordCount(), 2);
  std::string name;
  t.GetFieldText(1, name);
  EXPECT_EQ(name, "one");
  t.Next();
  EXPECT_EQ(t.GetFieldInteger(0), 2);
}

// A table of 60 records in three 1 KiB blocks (23, 23 and 14 records of 44
// bytes), with memos in the .MB file in records 2 and 5.
class DamagedTable : public testing::Test {
 protected:
  static constexpr std::size_t kBlock1 = 0x800, kBlockSize = 0x400, kRecordSize = 44;
  // Also called directly by the tests to write an undamaged table over a patched one, so it must
  // not depend on the state of the folder.
  void SetUp() override {
    PxTable table;
    table.blockKiB = 1;
    table.columns = {{"N", 'I'}, {"Name", 'A', 20}, {"Notes", 'M', 20}};
    for (int i = 1; i <= 60; ++i) {
      // Two memos that take different ways into the .MB file: 100 bytes go into a block shared by
      // small memos, 3000 bytes into a block of their own. The other records have a null memo, so
      // a memo error can come from record 2 or 5 alone.
      std::string memo = i == 2 ? std::string(100, 'm') : i == 5 ? std::string(3000, 'M') : "";
      table.rows.push_back({PxValue::Integer(i), PxValue::Text("row " + std::to_string(i)),
                            memo.empty() ? PxValue::Null() : PxValue::Text(memo)});
    }
    WritePxlibTable(dir_.File("T.DB"), table);
  }
  // Blocks count from 1, as the links in the file do: Block(3) is 0x800 + 2 * 0x400 = 4096.
  static std::size_t Block(int n) { return kBlock1 + (n - 1) * kBlockSize; }
  // Opens T.DB and reads every value; returns the message of the failure.
  std::string Failure() {
    TTable t;
    try {
      OpenIn(t, dir_, "T.DB");
      std::string text;
      for (; !t.Eof(); t.Next()) {
        // The texts have to be fetched, because a bad memo reference shows when the memo is read
        // and not while stepping through the records. Field 0 is the integer N and is left out of
        // GetFieldText.
        for (int i = 0; i < t.FieldCount(); ++i) {
          if (!t.Fields(i).IsNull() && i != 0) t.GetFieldText(i, text);
        }
      }
    } catch (const EDBEngineError& e) {
      return e.what();
    }
    return "no failure";
  }
  TempDir dir_;
};

TEST_F(DamagedTable, ReadsWhenIntact) { EXPECT_EQ(Failure(), "no failure"); }

TEST_F(DamagedTable, ReportsEachDamageWithFileAndPlace) {
  // The intact file has 2048 + 3 * 1024 = 5120 bytes. Taking off 424 leaves 4696, while the 14
  // records of block 3 end at 4096 + 6 + 14 * 44 = 4718, so the loss cuts into a record and not
  // just into the unused tail. Taking off 5120 - 10 leaves 10 bytes.
  struct Case {
    const char* what;
    // The memo patch finds its byte by steps: 6 for the block's head, 44 for record 1, 4 and 20
    // for N and Name, 10 for the text kept in the record, 4 for the memo's place. There lies the
    // low byte of the length, and 100 becomes 101. In the count patch an offset of 30 * 44 means
    // 31 records, as the offset points at the last one.
    std::function<void(FileBytes&)> patch;
    const char* message;
  } cases[] = {
      {"loop", [](FileBytes& b) { b.SetLe16(Block(3), 1); },
       "Corrupt data block 3 (next block 1 was read before: the block chain loops).\nTable: <dir>/T.DB"},
      {"next past the end", [](FileBytes& b) { b.SetLe16(Block(1), 9000); },
       "Corrupt data block 1 (next block 9000 is past the end; the table has 3 blocks).\nTable: <dir>/T.DB"},
      // Its 14 records end 622 bytes into the last block.
      {"truncated", [](FileBytes& b) { b.ShrinkSize(1024 - 600); },
       "The table is truncated (data block 3 ends at byte 4718, the file has 4696).\nTable: <dir>/T.DB"},
      {"record size", [](FileBytes& b) { b.IncrementByte(0x00); },
       "Not a Paradox table (the field sizes add up to 44 bytes, the record size is 45).\nTable: <dir>/T.DB"},
      {"version", [](FileBytes& b) { b.Set(0x39, {13}); },
       "Unsupported table version (version byte 13; versions 3 to 12 are read).\nTable: <dir>/T.DB"},
      {"file type", [](FileBytes& b) { b.Set(0x04, {1}); },
       "Not a Paradox table (file type 1 is not a table).\nTable: <dir>/T.DB"},
      {"header size", [](FileBytes& b) { b.SetLe16(0x02, 0x100); },
       "Not a Paradox table (the field names run past the header of 256 bytes).\nTable: <dir>/T.DB"},
      {"too short", [](FileBytes& b) { b.ShrinkSize(5120 - 10); },
       "Not a Paradox table (the file is too short for a table header).\nTable: <dir>/T.DB"},
      {"unassigned type", [](FileBytes& b) { b.Set(0x78, {0x07}); },
       "Unsupported field type $07 of field 'N'.\nField: N\nTable: <dir>/T.DB"},
      {"count over capacity", [](FileBytes& b) { b.SetLe16(Block(1) + 4, 30 * 44); },
       "Corrupt data block 1 (it claims 31 records, it holds at most 23).\nTable: <dir>/T.DB"},
      {"ragged count", [](FileBytes& b) { b.SetLe16(Block(2) + 4, 45); },
       "Corrupt data block 2 (its last record at offset 45 is not a multiple of the record size 44).\n"
       "Table: <dir>/T.DB"},
      {"memo length", [](FileBytes& b) { b.IncrementByte(Block(1) + 6 + kRecordSize + 4 + 20 + 10 + 4); },
       "The memo file does not match the table (entry 63 of the block at 0x1000 holds 100 bytes, the record says "
       "101).\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 2\nTable: <dir>/T.DB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh table, so damage does not add up. The later step reads the
    // file again, and so must come after this one.
    SetUp();
    FileBytes bytes(dir_.File("T.DB"));
    c.patch(bytes);
    bytes.Save();
    EXPECT_EQ(Failure(), Expected(dir_, c.message));
  }
}

TEST_F(DamagedTable, ReportsAMissingOrStaleMemoFile) {
  FileBytes mb(dir_.File("T.MB"));
  mb.Set(0x1000, {4});  // the sub-allocated block of record 2 is now a free block
  mb.Save();
  EXPECT_EQ(Failure(), Expected(dir_, "The memo file does not match the table (the block at 0x1000 has the type 4, "
                                      "not a memo block).\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 2\n"
                                      "Table: <dir>/T.DB"));
  std::filesystem::rename(dir_.File("T.MB"), dir_.File("t.mb"));
  // Now the folder holds the new T.MB beside the damaged t.mb. The damaged one has to go before
  // the new one takes its name, otherwise the check could pass or fail on the wrong file.
  SetUp();  // a fresh .MB file in another letter case is found
  std::filesystem::remove(dir_.File("t.mb"));
  std::filesystem::rename(dir_.File("T.MB"), dir_.File("t.mb"));
  EXPECT_EQ(Failure(), "no failure");
  std::filesystem::rename(dir_.File("t.mb"), dir_.File("t.Mb"));  // found in the folder's listing
  EXPECT_EQ(Failure(), "no failure");
  std::filesystem::remove(dir_.File("t.Mb"));  // gone since it was listed
  EXPECT_EQ(Failure(), Expected(dir_, "The memo file is missing.\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 2\n"
                                      "Table: <dir>/T.DB"));
}

TEST_F(DamagedTable, FollowsTheChainNotTheFileOrderAndNoticesATruncationWhileOpen) {
  FileBytes bytes(dir_.File("T.DB"));
  // Both links are rewritten along with the header's last block, so that the table stays
  // consistent and merely has its blocks in another order than the file.
  bytes.SetLe16(Block(1), 3);  // chain 1 -> 3 -> 2, both links of each block
  bytes.SetLe16(Block(3), 2);
  bytes.SetLe16(Block(3) + 2, 1);
  bytes.SetLe16(Block(2), 0);
  bytes.SetLe16(Block(2) + 2, 3);
  bytes.SetLe16(0x10, 2);  // the table's last block
  bytes.Save();
  {
    TTable t;
    OpenIn(t, dir_, "T.DB");
    std::vector<std::int64_t> order;
    for (; !t.Eof(); t.Next()) {
      // The records on either side of each block change. Block 1 ends at record 23 with N 23;
      // block 3 follows with records 24 to 37 and N 47 to 60; block 2 starts at record 38 with N
      // 24.
      if (t.RecNo() == 23 || t.RecNo() == 24 || t.RecNo() == 37 || t.RecNo() == 38) order.push_back(t.GetFieldInteger(0));
    }
    EXPECT_EQ(order, (std::vector<std::int64_t>{23, 47, 60, 24}));
  }
  TTable t;
  OpenIn(t, dir_, "T.DB");
  // Cuts the very file the table has open, leaving the header and block 1, 3072 bytes in all. The
  // next block in the chain is 3, so the error names offset 4096 and not the new end of the file.
  ASSERT_EQ(truncate(dir_.File("T.DB").c_str(), 0x800 + 0x400), 0);
  try {
    while (!t.Eof()) t.Next();
    FAIL() << "reading past the truncation did not fail";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(std::string(e.what()),
              Expected(dir_, "Unexpected end of file at offset 4096 (the file was truncated or changed while it was "
                             "read).\nTable: <dir>/T.DB"));
  }
  // A failed Next leaves the last record that was read, the 23rd of block 1, as the current one.
  EXPECT_EQ(t.RecNo(), 23);
}

TEST(ParadoxReader, OpenFailuresNameTheFile) {
  TempDir dir;
  // On Linux a folder can be opened for reading without an error, so the message for this case
  // depends on a check of the file's kind and not on a failed open.
  std::filesystem::create_directory(dir.File("FOLDER.DB"));
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"NONE.DB", "Cannot open the table: No such file or directory\nTable: <dir>/NONE.DB"},
      {"FOLDER.DB", "Cannot open the table: it is not a regular file\nTable: <dir>/FOLDER.DB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTable t;
    try {
      OpenIn(t, dir, c.name);
      ADD_FAILURE() << "opened";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(std::string(e.what()), Expected(dir, c.message));
    }
    EXPECT_FALSE(t.Active());
  }
}

// The pieces of a text, as they came.
struct CollectedPieces final : TTextPieces {
  std::vector<std::string> pieces;
  // Stores a copy, since a view is good only as long as the buffer behind it, which the reader may
  // use again for the next piece.
  void Piece(std::string_view piece) override { pieces.emplace_back(piece); }
  std::string Joined() const {
    std::string text;
    for (const std::string& p : pieces) text += p;
    return text;
  }
};

// A memo longer than a piece of the memo file (64 KiB) comes in pieces that
// join to the whole text as Text() gives it: read from the file piece by
// piece (in whole cipher units when protected), converted with a lead byte
// carried across a piece's edge. One of 64 KiB or less comes whole.
TEST(ParadoxReader, LongMemoInPiecesIsItsWholeText) {
  std::string varied(200'000, ' ');
  // The pattern repeats after 90 bytes, which does not divide the piece size, so a lost, doubled
  // or swapped piece changes the joined text. All bytes are plain ASCII and pass through the
  // conversion unchanged.
  for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<char>('!' + i % 90);
  // Code page 936: the pair C4 E3 (a Chinese letter, "??" in Windows-1252)
  // whose lead byte ends the first piece (the text starts at byte 9 of its block).
  const std::string pair = std::string(65'526, 'a') + "\xC4\xE3" + std::string(70'000, 'b');
  // The first piece is 65536 - 9 = 65527 bytes of text, as the block's head takes 9. For 200000
  // bytes that leaves 134473: two pieces of 65536 and one of 3401, four together. In the lead byte
  // case the first 65527 bytes end in C4, which is held back, so 65526 letters come out first.
  struct Case {
    const char* name;
    int codePage;
    bool protect;
    std::string memo;
    std::string text;          // converted
    std::size_t pieces;        // 0: not in pieces
    std::string firstPiece;
  } cases[] = {
      {"one piece's worth", 1252, false, std::string(65'536, 'x'), std::string(65'536, 'x'), 0, ""},
      {"a byte more", 1252, false, std::string(65'537, 'x'), std::string(65'537, 'x'), 2, std::string(65'527, 'x')},
      {"varied bytes", 1252, false, varied, varied, 4, varied.substr(0, 65'527)},
      {"protected", 1252, true, varied, varied, 4, varied.substr(0, 65'527)},
      {"lead byte at the edge", 936, false, pair, std::string(65'526, 'a') + "??" + std::string(70'000, 'b'), 3,
       std::string(65'526, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pxwriter::Options options;
    options.codePage = c.codePage;
    pxwriter::TableBytes t = pxwriter::WriteTable({{'M', 11, "Note"}}, {{pxwriter::Str(c.memo)}}, options);
    const std::uint32_t value = 0x6E25449A;
    if (c.protect) {
      // Rounds the memo file up to whole units of 256 bytes, which the cipher works in: 1000 would
      // become 1024. This must be done before ProtectTable, so that the added zeros are encrypted
      // with the rest.
      t.mb.resize((t.mb.size() + 255) / 256 * 256, '\0');
      fuzz::ProtectTable(t.db, t.mb, value);
    }
    paradox::OpenOptions open;
    // Accepts whatever value it is given, so the protected case opens without a password or a
    // session.
    open.unlock = [](std::uint32_t) {};
    auto reader = paradox::OpenTable(
        paradox::MemoryFile("T.DB", "Table", t.db),
        [&] { return paradox::MemoFileLookup{paradox::MemoryFile("T.MB", "Memo file", t.mb), "T.MB"}; }, open);
    ASSERT_TRUE(reader->First());
    std::string whole;
    reader->Text(0, whole);
    // A plain comparison in EXPECT_TRUE, because EXPECT_EQ would print both texts, up to 200000
    // bytes each, when it fails.
    EXPECT_TRUE(whole == c.text);
    CollectedPieces collected;
    // False means that the text does not come in pieces: nothing is delivered, and the caller has
    // to use Text for it.
    EXPECT_EQ(reader->TextPieces(0, collected), c.pieces > 0);
    EXPECT_EQ(collected.pieces.size(), c.pieces);
    if (c.pieces > 0) {
      EXPECT_TRUE(collected.Joined() == c.text);
      EXPECT_TRUE(collected.pieces[0] == c.firstPiece);
    }
  }
}

}  // namespace
