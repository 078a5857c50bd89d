// Our test writer of Paradox tables, checked two ways: literal bytes of the
// format, and tables read back by Debian's pxlib (an independent reader).
#include "tools/pxwriter/ParadoxWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

extern "C" {
#include <paradox.h>
}

namespace {

using namespace pxwriter;

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned, or a value from 80 up could be negative and index before the
  // digits.
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string HexAt(const std::string& bytes, std::size_t offset, std::size_t n) {
  // An offset past the end throws, while a range that runs over the end is cut short. The shorter
  // text then fails the comparison, so a file that is too small can't pass.
  return Hex(std::string_view(bytes).substr(offset, n));
}

// ---- pxlib as an independent reader ------------------------------------------

void QuietErrors(pxdoc_t*, int, const char*, void*) {}

// A table as pxlib reads it: one text per value, "NULL" for a blank.
struct PxTable {
  // Taken from the header, whereas the length of rows tells how many records could in fact be
  // read. Tests that index rows check that length first.
  int numRecords = 0;
  int fileVersion = 0;
  int codePage = 0;
  int primaryKeyFields = 0;
  // The start value -1 is no file type the tests expect, so a table that failed to open isn't
  // mistaken for a keyed one, whose type is 0.
  int fileType = -1;
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
};

// pxlib 0.6.8 aborts (stack overflow inside PX_set_blob_file) on an .MB file
// whose size is a multiple of 4096, which every well-formed .MB is; it only
// warns about other sizes. So it gets a copy with one stray byte appended.
std::string PxlibSafeMemoCopy(const std::string& mbPath) {
  std::string bytes = ReadFileBytes(mbPath);
  bytes += '\0';
  // Static, so that the folder outlives this call: pxlib reads the copy after the function has
  // returned. A copy replaces an earlier one of the same file name.
  static TempDir copies;  // never beside the original: the sample database stays as built
  const std::string copy = copies.File(std::filesystem::path(mbPath).filename().string());
  WriteFileBytes(copy, bytes);
  return copy;
}

// Opens the table, takes the header figures, then cuts each record into fields and turns each
// value into text. Failures are added to the running test and what was read so far is returned, so
// callers have to check the counts before they index rows.
PxTable ReadWithPxlib(const std::string& dbPath, const std::string& mbPath = "") {
  PxTable t;
  pxdoc_t* doc = PX_new2(QuietErrors, nullptr, nullptr, nullptr);
  if (PX_open_file(doc, dbPath.c_str()) < 0) {
    PX_delete(doc);
    // ADD_FAILURE and a return, since the fatal ASSERT macros can't be used in a function that
    // returns a value.
    ADD_FAILURE() << "pxlib cannot open " << dbPath;
    return t;
  }
  if (!mbPath.empty()) {
    // The path is given for tables with memos. Without it, no memo file is attached to the
    // document.
    EXPECT_EQ(PX_set_blob_file(doc, PxlibSafeMemoCopy(mbPath).c_str()), 0);
  }
  t.numRecords = PX_get_num_records(doc);
  // Read straight from pxlib's header structure. The version is its own figure, 70 for the file's
  // version byte 12, not the byte itself.
  t.fileVersion = doc->px_head->px_fileversion;
  t.codePage = doc->px_head->px_doscodepage;
  t.primaryKeyFields = doc->px_head->px_primarykeyfields;
  t.fileType = doc->px_head->px_filetype;
  const int numFields = PX_get_num_fields(doc);
  for (int i = 0; i < numFields; ++i) t.names.push_back(PX_get_field(doc, i)->px_fname);
  // One buffer serves for all records, so a value has to be copied into its text before the next
  // record is fetched.
  std::vector<char> record(PX_get_recordsize(doc));
  for (int r = 0; r < t.numRecords; ++r) {
    if (!PX_get_record(doc, r, record.data())) {
      ADD_FAILURE() << "pxlib cannot read record " << r;
      break;
    }
    std::vector<std::string> row;
    int offset = 0;
    for (int i = 0; i < numFields; ++i) {
      pxfield_t* f = PX_get_field(doc, i);
      char* p = record.data() + offset;
      const int len = f->px_flen;
      // The offset moves on for each field, null or not, because a null takes up its full stored
      // length.
      offset += len;
      // The text stays "NULL" unless pxlib reports a value with a result above 0, so a value it
      // fails to decode shows as a null where another text was expected.
      std::string text = "NULL";
      char* str = nullptr;
      int mod = 0, size = 0;
      switch (f->px_ftype) {
        case pxfAlpha:
          if (PX_get_data_alpha(doc, p, len, &str) > 0) text = str;
          break;
        case pxfDate:
        case pxfLong:
        case pxfTime:
        case pxfAutoInc: {
          // pxlib takes four zero bytes for the value -2^31 instead of a blank.
          long v = 0;
          if (std::string(p, len) != std::string(len, '\0') && PX_get_data_long(doc, p, len, &v) > 0)
            text = std::to_string(v);
          break;
        }
        case pxfShort: {
          short v = 0;
          if (PX_get_data_short(doc, p, len, &v) > 0) text = std::to_string(v);
          break;
        }
        case pxfCurrency:
        case pxfNumber:
        case pxfTimestamp: {
          double v = 0;
          if (PX_get_data_double(doc, p, len, &v) > 0) {
            char buf[40];
            // Seventeen digits tell any two doubles apart, so a wrong last bit shows. 12.34 still
            // prints as 12.34, since its binary form rounds to that.
            std::snprintf(buf, sizeof buf, "%.17g", v);
            text = buf;
          }
          break;
        }
        case pxfLogical: {
          char v = 0;
          if (PX_get_data_byte(doc, p, len, &v) > 0) text = v ? "true" : "false";
          break;
        }
        case pxfBCD:
          if (PX_get_data_bcd(doc, reinterpret_cast<unsigned char*>(p), f->px_fdc, &str) > 0) text = str;
          break;
        case pxfBytes:
          // The length is passed on because raw bytes may contain zeros, and the zeros that pad a
          // short value are part of what is compared.
          if (PX_get_data_bytes(doc, p, len, &str) > 0) text = Hex(std::string_view(str, len));
          break;
        case pxfGraphic:
          // The text is made with its size, since a picture may contain zero bytes. The expected
          // texts show that the 8-byte prefix of a stored graphic is not part of what comes back.
          if (PX_get_data_graphic(doc, p, len, &mod, &size, &str) > 0 && str) text = std::string(str, size);
          break;
        default:  // M B F O
          if (PX_get_data_blob(doc, p, len, &mod, &size, &str) > 0 && str) text = std::string(str, size);
          break;
      }
      // pxlib allocated this string, so it goes back through the document's own free function. It
      // is copied into text before that.
      if (str) doc->free(doc, str);
      row.push_back(text);
    }
    t.rows.push_back(row);
  }
  PX_close(doc);
  PX_delete(doc);
  return t;
}

// ---- Literal encodings -------------------------------------------------------------

TEST(ParadoxWriterEncoding, ValuesTakeTheSortableBytesOfTheFormat) {
  // These bytes sort like the values: -2 as 7F FF FF FE comes before 256 as 80 00 01 00, and a
  // null of zeros before both. Positive numbers get the top bit set. Negative doubles have all
  // their bits inverted, so -2.0, C0 00 00 ..., becomes 3F FF FF .... In a decimal the low part of
  // the first byte is the number of decimals, and the digits are padded to it: 5 with two decimals
  // ends in 05 00.
  struct Case {
    const char* what;
    Field field;
    Value value;
    const char* bytes;
  } cases[] = {
      {"S 1", {'S', 0, "f"}, Int(1), "80 01"},
      {"S -1", {'S', 0, "f"}, Int(-1), "7F FF"},
      {"S null", {'S', 0, "f"}, Null(), "00 00"},
      {"I 256", {'I', 0, "f"}, Int(256), "80 00 01 00"},
      {"I -2", {'I', 0, "f"}, Int(-2), "7F FF FF FE"},
      {"+ 7", {'+', 0, "f"}, Int(7), "80 00 00 07"},
      {"$ 12.34", {'$', 0, "f"}, Dbl(12.34), "C0 28 AE 14 7A E1 47 AE"},
      {"$ -0.5", {'$', 0, "f"}, Dbl(-0.5), "40 1F FF FF FF FF FF FF"},
      {"N -1.5", {'N', 0, "f"}, Dbl(-1.5), "40 07 FF FF FF FF FF FF"},
      {"N +0.0 is not null", {'N', 0, "f"}, Dbl(0.0), "80 00 00 00 00 00 00 00"},
      {"N from an integer", {'N', 0, "f"}, Int(-2), "3F FF FF FF FF FF FF FF"},
      {"D 1996-05-04", {'D', 0, "f"}, Int(DayNumber(1996, 5, 4)), "80 0B 1E CF"},
      {"D 0001-01-01", {'D', 0, "f"}, Int(DayNumber(1, 1, 1)), "80 00 00 01"},
      {"T 13:45:30", {'T', 0, "f"}, Int(TimeMs(13, 45, 30)), "82 F3 C4 90"},
      {"T midnight", {'T', 0, "f"}, Int(0), "80 00 00 00"},
      {"@ 2001-02-03 04:05:06", {'@', 0, "f"}, Dbl(TimestampMs(2001, 2, 3, 4, 5, 6)), "C2 CC B3 C4 E6 54 A8 00"},
      {"@ 1970-01-01", {'@', 0, "f"}, Dbl(TimestampMs(1970, 1, 1, 0, 0, 0)), "C2 CC 41 8B A9 9A 00 00"},
      {"L true", {'L', 0, "f"}, Bool(true), "81"},
      {"L false", {'L', 0, "f"}, Bool(false), "80"},
      {"L null", {'L', 0, "f"}, Null(), "00"},
      {"# 123.45", {'#', 2, "f"}, Str("123.45"), "C2 00 00 00 00 00 00 00 00 00 00 00 00 00 01 23 45"},
      {"# -7.25", {'#', 2, "f"}, Str("-7.25"), "42 FF FF FF FF FF FF FF FF FF FF FF FF FF FF F8 DA"},
      {"# 5 padded to 2 decimals", {'#', 2, "f"}, Str("5"), "C2 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05 00"},
      {"# -0 is zero", {'#', 1, "f"}, Str("-0.0"), "C1 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"# 0 decimals", {'#', 0, "f"}, Str("-1"), "40 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FE"},
      {"A padded", {'A', 4, "f"}, Str("ab"), "61 62 00 00"},
      {"Y raw", {'Y', 3, "f"}, Str("\x01\xFF"), "01 FF 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Hex(EncodeValue(c.field, c.value)), c.bytes);
  }
}

TEST(ParadoxWriterEncoding, DateHelpersCountFromYearOne) {
  // 728783 is 0x0B1ECF, the date bytes 80 0B 1E CF of the table above without their sign bit.
  EXPECT_EQ(DayNumber(1996, 5, 4), 728783);
  EXPECT_EQ(DayNumber(1, 1, 1), 1);
  // 99 years of 365 days make 36135, the leap years 4 to 96 add 24, and counting from 1 adds the
  // last day.
  EXPECT_EQ(DayNumber(100, 1, 1), 36160);
  // The year 2000 divides by 400 and so keeps its 29 February, unlike other century years.
  EXPECT_EQ(DayNumber(2000, 2, 29) + 1, DayNumber(2000, 3, 1));
  EXPECT_EQ(TimeMs(13, 45, 30), 49530000);
  // Day 730519 times 86400000, plus 14706000 milliseconds for 04:05:06.
  EXPECT_EQ(TimestampMs(2001, 2, 3, 4, 5, 6), 63116856306000.0);
}

// ---- Whole tables read back by pxlib ------------------------------------------------

std::vector<Field> EveryTypeFields() {
  // The blob sizes include the 10-byte tail: Memo keeps 10 bytes in the record, Formatted 5, and
  // Blob and Picture none, so their data goes to the .MB file at any length. The order has to
  // match the rows and the expected texts below.
  return {{'A', 12, "Name"}, {'D', 0, "Day"},  {'S', 0, "Small"},  {'I', 0, "Long"},    {'$', 0, "Money"},
          {'N', 0, "Number"}, {'L', 0, "Flag"}, {'M', 20, "Memo"},  {'B', 10, "Blob"},    {'F', 15, "Formatted"},
          {'G', 10, "Picture"}, {'T', 0, "Time"}, {'@', 0, "Stamp"}, {'+', 0, "Counter"}, {'#', 2, "Bcd"},
          {'Y', 4, "Raw"}};
}

std::vector<std::vector<Value>> EveryTypeRows() {
  // The blob lengths cover the ways of storing them: "short" and "f" fit the record, 100 bytes go
  // into a shared block, 3000 get a block of their own, and 5000 are more than one 4 KiB unit can
  // hold. The last row has the zeros that must not turn into nulls, in Number, Time and Stamp.
  return {
      {Str("M\x81ller"), Int(DayNumber(1996, 5, 4)), Int(-5), Int(100000), Dbl(12.34), Dbl(-1.5), Bool(true),
       Str("short"), Str("binary data!"), Str("formatted memo text"), Str(std::string(2500, 'P')),
       Int(TimeMs(13, 45, 30)), Dbl(TimestampMs(2001, 2, 3, 4, 5, 6)), Int(1), Str("123.45"), Str("\x01\x02")},
      {Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(),
       Null(), Null(), Null()},
      {Str("x"), Int(1), Int(32767), Int(-2), Dbl(-0.5), Dbl(0.0), Bool(false), Str(std::string(3000, 'm')),
       Str(std::string(100, 'b')), Str("f"), Str(std::string(5000, 'g')), Int(0), Dbl(0.0), Int(2), Str("-7.25"),
       Str("\xFF\xFE\xFD\xFC")},
  };
}

const std::vector<std::vector<std::string>> kEveryTypeExpected = {
    {"M\x81ller", "728783", "-5", "100000", "12.34", "-1.5", "true", "short", "binary data!",
     "formatted memo text", std::string(2500, 'P'), "49530000", "63116856306000", "1", "123.45", "01 02 00 00"},
    {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL",
     "NULL", "NULL", "NULL"},
    {"x", "1", "32767", "-2", "-0.5", "0", "false", std::string(3000, 'm'), std::string(100, 'b'), "f",
     std::string(5000, 'g'), "0", "0", "2", "-7.25", "FF FE FD FC"},
};

// Writes the same three rows in six layouts and expects the same texts from each, so block size,
// version and block order must not affect the values. The names, code page and file type are
// compared as well.
TEST(ParadoxWriterPxlib, ReadsEveryTypeBackInEveryLayout) {
  // The lists in chain name one block for each that the rows fill: three rows at one a block need
  // three, and at two a block they need two. Where recordsPerBlock is 0 and the chain empty, the
  // case asks for no special limit or order.
  struct Case {
    const char* what;
    int version;
    int blockKiB;
    int recordsPerBlock;
    std::vector<int> chain;
    int expectedPxVersion;
  } cases[] = {
      {"level 7, 4 KB blocks", 12, 4, 0, {}, 70},
      {"level 5, 2 KB blocks", 11, 2, 0, {}, 50},
      {"level 4, 1 KB blocks", 9, 1, 0, {}, 40},
      {"level 7, 32 KB blocks", 12, 32, 0, {}, 70},
      {"one record per block, chain 3-1-2", 12, 1, 1, {3, 1, 2}, 70},
      {"two records per block, chain 2-1", 11, 3, 2, {2, 1}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Options o;
    o.version = c.version;
    o.blockSizeKiB = c.blockKiB;
    o.recordsPerBlock = c.recordsPerBlock;
    o.chainOrder = c.chain;
    o.tableName = "EVERY";
    const std::string db = dir.File("EVERY.DB");
    WriteTableFiles(db, EveryTypeFields(), EveryTypeRows(), o);
    const PxTable t = ReadWithPxlib(db, dir.File("EVERY.MB"));
    EXPECT_EQ(t.fileVersion, c.expectedPxVersion);
    EXPECT_EQ(t.codePage, 1252);
    // Type 2 is a table without a key. The keyed table in the next test has type 0.
    EXPECT_EQ(t.fileType, 2);
    EXPECT_EQ(t.names, (std::vector<std::string>{"Name", "Day", "Small", "Long", "Money", "Number", "Flag",
                                                 "Memo", "Blob", "Formatted", "Picture", "Time", "Stamp",
                                                 "Counter", "Bcd", "Raw"}));
    // The header's count and the records read are both checked before the loop, which indexes the
    // rows.
    ASSERT_EQ(t.numRecords, 3);
    ASSERT_EQ(t.rows.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t f = 0; f < kEveryTypeExpected[r].size(); ++f) {
        SCOPED_TRACE("row " + std::to_string(r) + " field " + t.names[f]);
        EXPECT_EQ(t.rows[r][f], kEveryTypeExpected[r][f]);
      }
  }
}

TEST(ParadoxWriterPxlib, ReadsKeyedTablesCodePagesAndLargeHeaders) {
  TempDir dir;
  {
    // A primary key of one field turns the file type to 0. The names come back as the code page
    // 850 bytes that were written, since neither side converts them.
    Options o;
    o.primaryKeyFields = 1;
    o.codePage = 850;
    o.sortOrder = 0x54;
    o.sortOrderName = "intl850";
    WriteTableFiles(dir.File("KEYED.DB"), {{'I', 0, "Id"}, {'A', 20, "Name"}},
                    {{Int(1), Str("Gon\x87" "alves")}, {Int(2), Str("\x8F" "sa \x99" "berg")}}, o);
    const PxTable t = ReadWithPxlib(dir.File("KEYED.DB"));
    EXPECT_EQ(t.fileType, 0);
    EXPECT_EQ(t.primaryKeyFields, 1);
    EXPECT_EQ(t.codePage, 850);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[1][1], "\x8F" "sa \x99" "berg");
  }
  {
    // 60 fields with 25-character names need more than 0x800 header bytes.
    std::vector<Field> fields;
    std::vector<Value> row;
    for (int i = 0; i < 60; ++i) {
      char name[32];
      // Zero-padded so that the names all have 25 characters. With its closing zero a name takes
      // 26 bytes, 1560 for sixty, and they start 745 bytes into the header, so they end at 2305,
      // past the usual 2048.
      std::snprintf(name, sizeof name, "Field_number_%012d", i);
      fields.push_back({'S', 0, name});
      row.push_back(Int(i));
    }
    WriteTableFiles(dir.File("WIDE.DB"), fields, {row});
    const std::string bytes = ReadFileBytes(dir.File("WIDE.DB"));
    // The header has grown to 0x1000 bytes, and the word that says so is stored low byte first.
    EXPECT_EQ(HexAt(bytes, header::kHeaderSize, 2), "00 10");
    const PxTable t = ReadWithPxlib(dir.File("WIDE.DB"));
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.names[59], "Field_number_000000000059");
    EXPECT_EQ(t.rows[0][59], "59");
  }
  {
    Options o;
    // A header larger than its contents need. The data then starts at 0x1800, so a reader has to
    // take the start from the header and not assume 0x800.
    o.headerSize = 0x1800;
    WriteTableFiles(dir.File("BIGHEAD.DB"), {{'A', 5, "A"}}, {{Str("abc")}}, o);
    const std::string bytes = ReadFileBytes(dir.File("BIGHEAD.DB"));
    EXPECT_EQ(HexAt(bytes, header::kHeaderSize, 2), "00 18");
    // Six bytes head the block, with no neighbours and a last-record offset of 0, which means one
    // record. The value follows at once.
    EXPECT_EQ(HexAt(bytes, 0x1800, 9), "00 00 00 00 00 00 61 62 63");
    const PxTable t = ReadWithPxlib(dir.File("BIGHEAD.DB"));
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][0], "abc");
  }
}

TEST(ParadoxWriterPxlib, ReadsEmptyTablesWithAndWithoutABlock) {
  for (bool withBlock : {false, true}) {
    SCOPED_TRACE(withBlock ? "one empty block" : "no blocks");
    TempDir dir;
    Options o;
    // An empty table may have no blocks at all or one that holds no record, and both must read as
    // zero records.
    o.emptyTableBlock = withBlock;
    WriteTableFiles(dir.File("EMPTY.DB"), {{'A', 10, "Name"}, {'I', 0, "Count"}}, {}, o);
    const std::string bytes = ReadFileBytes(dir.File("EMPTY.DB"));
    EXPECT_EQ(bytes.size(), withBlock ? 0x800u + 4096u : 0x800u);
    EXPECT_EQ(HexAt(bytes, header::kNumRecords, 4), "00 00 00 00");
    // Three words: the blocks in the file, the first and the last of the chain. They are zero when
    // there is no block.
    EXPECT_EQ(HexAt(bytes, header::kFileBlocks, 6), withBlock ? "01 00 01 00 01 00" : "00 00 00 00 00 00");
    if (withBlock) {
      // An offset of 0 would mean one record, so an empty block carries minus the record size,
      // here 10 + 4 = 14.
      EXPECT_EQ(HexAt(bytes, 0x800, 6), "00 00 00 00 F2 FF");  // addDataSize = -14
    }
    const PxTable t = ReadWithPxlib(dir.File("EMPTY.DB"));
    EXPECT_EQ(t.numRecords, 0);
    EXPECT_EQ(t.names, (std::vector<std::string>{"Name", "Count"}));
  }
}

// ---- Header and block layout ------------------------------------------------------

TEST(ParadoxWriterLayout, Level7HeaderHoldsTheCountsAndTheExtension) {
  Options o;
  // A block size other than the default makes the size byte of the header and the file size below
  // depend on the option.
  o.blockSizeKiB = 2;
  o.tableName = "orders";
  const TableBytes t = WriteTable({{'A', 10, "Name"}, {'S', 0, "Qty"}},
                                  {{Str("a"), Int(1)}, {Str("b"), Int(2)}, {Str("c"), Int(3)}}, o);
  const std::string& h = t.db;
  // A record is 10 + 2 = 12 bytes, so the third one starts at offset 24, the 18 00 in the block
  // header. With two fields the names start at 0x18D and take 9 bytes, the field numbers 4 and the
  // sort order name 9, which ends the header's contents at 0x1A3, the real header size. The word
  // at 0x66 is 0x13E, that is 0x196 less 0x58. Adding a field would move the offsets from the
  // table name on.
  struct Case {
    const char* what;
    std::size_t offset, n;
    const char* bytes;
  } cases[] = {
      {"record size 12", 0x00, 2, "0C 00"},
      {"header size", 0x02, 2, "00 08"},
      {"unkeyed, 2 KB blocks", 0x04, 2, "02 02"},
      {"three records", 0x06, 4, "03 00 00 00"},
      {"blocks in use, file blocks, first, last", 0x0A, 8, "01 00 01 00 01 00 01 00"},
      {"two fields, no key, encryption marker, sort order", 0x21, 9, "02 00 00 00 00 FF 00 FF 62"},
      {"file version 0x0C", 0x39, 1, "0C"},
      {"version words", 0x58, 4, "0C 01 0C 01"},
      {"not encrypted", 0x5C, 4, "00 00 00 00"},
      {"hiFieldID", 0x64, 2, "03 00"},
      {"code page 1252", 0x6A, 2, "E4 04"},
      {"descriptors A10 S2", 0x78, 4, "01 0A 03 02"},
      {"table name", 0x78 + 4 + 4 + 8, 7, "6F 72 64 65 72 73 00"},
      // names at 0x78 + 6n + 4 + 261 = 0x18D, field numbers and sort order name after them
      {"field names", 0x18D, 9, "4E 61 6D 65 00 51 74 79 00"},
      {"field numbers", 0x196, 4, "01 00 02 00"},
      {"sort order name", 0x19A, 9, "41 4E 53 49 49 4E 54 4C 00"},
      {"real header size", 0x51, 2, "A3 01"},
      {"field numbers at hiFieldIDinfo + 0x58", 0x66, 2, "3E 01"},
      {"block 1 header", 0x800, 6, "00 00 00 00 18 00"},
      {"first record", 0x806, 12, "61 00 00 00 00 00 00 00 00 00 80 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HexAt(h, c.offset, c.n), c.bytes);
  }
  // The header and one full block: the file is filled to the end of the block although three
  // records use 42 bytes of it.
  EXPECT_EQ(h.size(), 0x800u + 2048u);
  // Without a blob field the writer makes no memo file.
  EXPECT_TRUE(t.mb.empty());
}

TEST(ParadoxWriterLayout, Levels3And4HaveNoExtensionAndNoCodePage) {
  // Both versions share this layout, so the version byte is the one expected value that depends on
  // the loop.
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    Options o;
    o.version = version;
    o.blockSizeKiB = 1;
    const TableBytes t = WriteTable({{'A', 8, "Name"}, {'N', 0, "Value"}}, {{Str("x"), Dbl(1.0)}}, o);
    const std::string& h = t.db;
    EXPECT_EQ(HexAt(h, 0x39, 1), version == 3 ? "03" : "04");
    EXPECT_EQ(HexAt(h, 0x25, 4), "00 00 00 00");
    // The field descriptors stand at 0x58, where a level 7 header has its extension and puts them
    // 0x20 bytes later: an alpha of 8 and a number of 8.
    EXPECT_EQ(HexAt(h, 0x58, 4), "01 08 06 08");
    // names at 0x58 + 6n + 4 + 79 = 0xB7
    EXPECT_EQ(HexAt(h, 0xB7, 11), "4E 61 6D 65 00 56 61 6C 75 65 00");
    EXPECT_EQ(HexAt(h, 0x00, 2), "10 00");
    EXPECT_EQ(HexAt(h, 0x800, 6), "00 00 00 00 00 00");
    // Value starts 8 bytes into the record at 0x806. 1.0 is 3F F0 with the sign bit set on top.
    EXPECT_EQ(HexAt(h, 0x80E, 8), "BF F0 00 00 00 00 00 00");
  }
}

TEST(ParadoxWriterLayout, ChainOrderLinksBlocksOutOfPhysicalOrder) {
  Options o;
  o.blockSizeKiB = 1;
  o.recordsPerBlock = 2;
  // The list gives the blocks in reading order: the first rows go into block 3, the next into
  // block 1 and the last into block 2.
  o.chainOrder = {3, 1, 2};
  std::vector<std::vector<Value>> rows;
  for (int i = 1; i <= 5; ++i) rows.push_back({Int(i)});
  const TableBytes t = WriteTable({{'S', 0, "N"}}, rows, o);
  // Block 2 is the last of the chain though block 3 is the last in the file, so the header's last
  // block and its count of blocks differ.
  EXPECT_EQ(HexAt(t.db, 0x0C, 6), "03 00 03 00 02 00");  // file blocks 3, first 3, last 2
  // The six bytes before the records are the next block, the previous block and the offset of the
  // last record. Here that is next 1, previous 0 for none, and offset 2 for two records of 2
  // bytes.
  EXPECT_EQ(HexAt(t.db, 0x800 + 2 * 1024, 10), "01 00 00 00 02 00 80 01 80 02");  // block 3: rows 1-2
  EXPECT_EQ(HexAt(t.db, 0x800, 10), "02 00 03 00 02 00 80 03 80 04");             // block 1: rows 3-4
  EXPECT_EQ(HexAt(t.db, 0x800 + 1024, 8), "00 00 01 00 00 00 80 05");             // block 2: row 5
  EXPECT_EQ(t.db.size(), 0x800u + 3 * 1024u);
}

// What other writers leave: raw value bytes, a last block cut after its
// sector, a header that counts fewer blocks and records than the chain holds.
TEST(ParadoxWriterLayout, OtherWritersHabits) {
  Options o;
  o.blockSizeKiB = 2;
  o.recordsPerBlock = 3;
  // With the next option this gives a file cut 512 bytes into its last block and a header that
  // leaves that block out of its counts.
  o.lastBlockSectorBytes = 512;
  o.headerLagBlocks = 1;
  std::vector<std::vector<Value>> rows;
  for (int i = 1; i <= 7; ++i) rows.push_back({Int(i), Str("1.5")});
  // A raw value is stored byte for byte. The encoder wouldn't make this one, since its decimals
  // with two places start with C2 or 42.
  rows[1][1] = RawValue(HexBytes("06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff"));
  const TableBytes t = WriteTable({{'S', 0, "N"}, {'#', 2, "Amount"}}, rows, o);
  // Records of 19 bytes; blocks of 3, 3 and 1 records; block 3 ends with its sector.
  EXPECT_EQ(HexAt(t.db, 0x800 + 6 + 19 + 2, 17), "06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF");
  // Block 3 needs 6 + 19 bytes for its single record, so that record lies well inside the 512
  // bytes that are kept.
  EXPECT_EQ(t.db.size(), 0x800u + 2 * 2048u + 512u);
  // The block still links back to block 2 and holds a record, so the chain is longer than the
  // header admits.
  EXPECT_EQ(HexAt(t.db, 0x800 + 2 * 2048, 6), "00 00 02 00 00 00");
  EXPECT_EQ(HexAt(t.db, 0x06, 4), "06 00 00 00");              // six records of the first two blocks
  EXPECT_EQ(HexAt(t.db, 0x0A, 8), "02 00 02 00 01 00 02 00");  // two blocks, the last one 2
  EXPECT_EQ(HexBytes("e0 12 0B"), "\xE0\x12\x0B");
  // An odd number of hex digits is refused rather than padded.
  EXPECT_THROW(HexBytes("e0 1"), Error);
  EXPECT_THROW(WriteTable({{'S', 0, "N"}}, {{RawValue("\x80")}}), Error);  // one byte for two
}

TEST(ParadoxWriterLayout, BlobsGoInlineIntoSubAllocatedOrSingleBlocks) {
  // With 10 bytes kept in the record, 31 bytes have to go to the .MB file, where they take two
  // units of 16.
  const std::string medium(31, 'a');
  const std::string large(3000, 'L');
  const TableBytes t = WriteTable({{'M', 20, "Memo"}},
                                  {{Str("short")}, {Str(medium)}, {Str(large)}, {Str("0123456789abcdefghijK")},
                                   {Null()}});
  const std::size_t rec = 0x806;  // record r at rec + 20 r; the tail at +10
  // The tail holds the place in the .MB file, the length and a modification number. The place is
  // the block's offset with the entry in its low byte: 3F 10 00 00 is entry 63 of the block at
  // 0x1000. FF there stands for a block with a single blob. An inline value has place 0 and just
  // its length, and a null is zero throughout.
  struct Case {
    const char* what;
    std::size_t offset, n;
    const char* bytes;
  } cases[] = {
      {"inline leader", rec, 6, "73 68 6F 72 74 00"},
      {"inline tail", rec + 10, 10, "00 00 00 00 05 00 00 00 00 00"},
      {"sub-allocated: leader copy", rec + 20, 10, "61 61 61 61 61 61 61 61 61 61"},
      {"sub-allocated: block 0x1000 entry 63, 31 bytes, mod 1", rec + 30, 10, "3F 10 00 00 1F 00 00 00 01 00"},
      {"single block at 0x2000, 3000 bytes, mod 2", rec + 50, 10, "FF 20 00 00 B8 0B 00 00 02 00"},
      {"second sub-allocated entry 62, mod 3", rec + 70, 10, "3E 10 00 00 15 00 00 00 03 00"},
      {"null", rec + 80, 20, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HexAt(t.db, c.offset, c.n), c.bytes);
  }
  // Entries are handed out from 63 downwards and lie 5 bytes apart after a 12-byte block header.
  // The 64 of them end at 0x14C, so data starts at the next multiple of 16, unit 0x15 at 0x150. 31
  // bytes take two units with 15 bytes in the second, so the next blob starts at unit 0x17, and
  // its 21 bytes leave 5 in the second.
  struct MbCase {
    const char* what;
    std::size_t offset, n;
    const char* bytes;
  } mbCases[] = {
      {"header block", 0, 0x15, "00 01 00 03 00 82 73 02 00 29 00 00 10 00 10 00 10 40 00 00 08"},
      {"sub-allocated block", 0x1000, 3, "03 01 00"},
      {"entry 63: unit 0x15, 2 units, mod 1, 15 bytes in the last", 0x1000 + 12 + 5 * 63, 5, "15 02 01 00 0F"},
      {"entry 62: unit 0x17, 2 units, mod 3, 5 bytes in the last", 0x1000 + 12 + 5 * 62, 5, "17 02 03 00 05"},
      {"entry 61 unused", 0x1000 + 12 + 5 * 61, 5, "00 00 00 00 00"},
      {"first data at 0x150", 0x1150, 2, "61 61"},
      {"second data at 0x170", 0x1170, 2, "30 31"},
      {"single block header", 0x2000, 10, "02 01 00 B8 0B 00 00 02 00 4C"},
  };
  for (const MbCase& c : mbCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HexAt(t.mb, c.offset, c.n), c.bytes);
  }
  // Three units of 4 KiB: the header block, the shared block and the block of the large memo,
  // whose 9 header bytes and 3000 of data fit in one.
  EXPECT_EQ(t.mb.size(), 0x3000u);
}

TEST(ParadoxWriterLayout, GraphicsCarryAnEightBytePrefix) {
  Options o;
  // Unequal bytes make a wrong byte order visible: the word is stored as 44 33 22 11, followed by
  // the picture's length of 6.
  o.graphicPrefixWord = 0x11223344;
  const TableBytes t = WriteTable({{'G', 18, "Pic"}}, {{Str("GIF89a")}}, o);
  // 14 stored bytes, the prefix and the picture, in a sub-allocated block;
  // the 8-byte leader holds the prefix.
  EXPECT_EQ(HexAt(t.db, 0x806, 18), "44 33 22 11 06 00 00 00 3F 10 00 00 0E 00 00 00 01 00");
  EXPECT_EQ(HexAt(t.mb, 0x1150, 14), "44 33 22 11 06 00 00 00 47 49 46 38 39 61");
}

TEST(ParadoxWriterLayout, FilesMatchTheBytesBuiltInMemory) {
  TempDir dir;
  Options o;
  o.blockSizeKiB = 1;
  o.chainOrder = {2, 1};
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < 60; ++i)
    rows.push_back({Int(i), Str(i % 3 ? std::string(40 + i * 50, 'x') : std::string("tiny"))});
  const std::vector<Field> fields = {{'I', 0, "Id"}, {'M', 15, "Text"}};
  const TableBytes mem = WriteTable(fields, rows, o);
  // The same rows go in one at a time through the file writer. The files are compared after
  // Finish, when the table is complete.
  auto w = TableWriter::ToFiles(dir.File("same.db"), fields, o);
  for (const auto& row : rows) w->AddRow(row);
  w->Finish();
  EXPECT_EQ(ReadFileBytes(dir.File("same.db")), mem.db);
  EXPECT_EQ(ReadFileBytes(dir.File("same.mb")), mem.mb);
  // The memo file's ending follows the case of the table's, and a path without an ending gets the
  // upper-case one.
  EXPECT_EQ(MemoPathFor("/x/ORDERS.DB"), "/x/ORDERS.MB");
  EXPECT_EQ(MemoPathFor("/x/notes.db"), "/x/notes.mb");
  EXPECT_EQ(MemoPathFor("/x/odd"), "/x/odd.MB");
  const PxTable t = ReadWithPxlib(dir.File("same.db"), dir.File("same.mb"));
  ASSERT_EQ(t.rows.size(), 60u);
  EXPECT_EQ(t.rows[0][1], "tiny");
  EXPECT_EQ(t.rows[59][1], std::string(40 + 59 * 50, 'x'));
}

// ---- Refusals and corrupting helpers ---------------------------------------------

TEST(ParadoxWriterErrors, BadDefinitionsAndValuesNameTheField) {
  // Each case breaks one rule, and the whole message is compared, so the field's name and type
  // letter are part of what is promised. A value that doesn't fit is refused and not cut or
  // rounded: 1.25 with one decimal is an error, and so is 40000 in a 16-bit field. A memo of size
  // 10 would be all tail, with no room for text.
  struct Case {
    const char* what;
    std::vector<Field> fields;
    std::vector<Value> row;
    Options options;
    const char* message;
  } cases[] = {
      {"unknown letter", {{'Q', 1, "Odd"}}, {Null()}, {}, "Unknown field type letter 'Q' for field \"Odd\" (Q)"},
      {"alpha too long", {{'A', 3, "Code"}}, {Str("abcd")}, {}, "4 bytes do not fit field \"Code\" (A) of 3"},
      {"wrong kind", {{'I', 0, "Id"}}, {Str("1")}, {}, "Value for field \"Id\" (I) must be an integer"},
      {"short out of range", {{'S', 0, "Qty"}}, {Int(40000)}, {}, "Value 40000 out of range for field \"Qty\" (S)"},
      {"too many decimals", {{'#', 1, "Amt"}}, {Str("1.25")}, {}, "\"1.25\" has more than 1 decimals for field \"Amt\" (#)"},
      {"not a number", {{'#', 1, "Amt"}}, {Str("1e5")}, {}, "Not a decimal number \"1e5\" for field \"Amt\" (#)"},
      {"memo without leader", {{'M', 10, "Memo"}}, {Null()}, {}, "Size 10 out of 11-250 for field \"Memo\" (M)"},
      {"chain too short", {{'S', 0, "N"}}, {Int(1)}, [] { Options o; o.chainOrder = {1, 2}; return o; }(),
       "Chain order names 2 blocks, the rows fill 1"},
      {"record larger than a block", {{'A', 255, "A"}, {'A', 255, "B"}, {'A', 255, "C"}, {'A', 255, "D"}, {'A', 255, "E"}},
       {Null(), Null(), Null(), Null(), Null()}, [] { Options o; o.blockSizeKiB = 1; return o; }(),
       "Records of 1275 bytes do not fit blocks of 1024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      WriteTable(c.fields, {c.row}, c.options);
      // Reached when nothing was thrown. An exception of another type isn't caught here and fails
      // the whole test.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(ParadoxWriterCorrupt, HelpersChangeTheNamedBytes) {
  Options o;
  o.blockSizeKiB = 1;
  o.recordsPerBlock = 1;
  TableBytes t = WriteTable({{'S', 0, "N"}}, {{Int(1)}, {Int(2)}}, o);
  // One record a block gives the two rows two blocks, the second at 0x800 + 0x400.
  EXPECT_EQ(BlockOffset(t.db, 2), 0xC00u);
  SetBlockNext(t.db, 2, 7);
  SetBlockPrev(t.db, 2, 9);
  // The offset is signed: -2 is stored as FE FF and, with records of 2 bytes, is the mark of an
  // empty block.
  SetBlockAddDataSize(t.db, 2, -2);
  EXPECT_EQ(HexAt(t.db, 0xC00, 6), "07 00 09 00 FE FF");
  SetU32(t.db, header::kNumRecords, 0x01020304);
  // Four different bytes show that the low byte comes first, and GetU32 has to undo exactly that.
  EXPECT_EQ(HexAt(t.db, 6, 4), "04 03 02 01");
  EXPECT_EQ(GetU32(t.db, header::kNumRecords), 0x01020304u);
  SetU16(t.db, header::kFirstBlock, 0x0102);
  PatchByte(t.db, header::kFileVersion, 0x0D);
  EXPECT_EQ(HexAt(t.db, 0x0E, 2), "02 01");
  EXPECT_EQ(HexAt(t.db, 0x39, 1), "0D");
  Truncate(t.db, 0x900);
  EXPECT_EQ(t.db.size(), 0x900u);
  try {
    // The offset itself is inside the 2304 bytes, but the second byte of the word is not. The
    // helper checks the whole width and throws instead of enlarging the string.
    SetU16(t.db, 0x8FF, 1);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Offset 2303 (+2) outside 2304 bytes");
  }

  TempDir dir;
  WriteFileBytes(dir.File("T.DB"), std::string(10, 'a'));
  // The patch overwrites two bytes in place and leaves the length alone. Cutting to 6 bytes
  // afterwards gives aaXYaa.
  PatchFile(dir.File("T.DB"), 2, "XY");
  TruncateFile(dir.File("T.DB"), 6);
  EXPECT_EQ(ReadFileBytes(dir.File("T.DB")), "aaXYaa");
}

}  // namespace

// ---- The bundled sample database ---------------------------------------------------

TEST(SampleDatabase, PxlibReadsEveryTable) {
  // The build folder: from the environment, else the parent of this test's folder.
  const char* binary = std::getenv("ZERV_TEST_BINARY_DIR");
  // The running program is found through /proc, and two steps up from it is the build folder, so
  // the test doesn't depend on the folder it is started from.
  const std::string build = binary ? std::string(binary)
                                   : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string();
  const std::string dir = build + "/sample/UserData/";
  // An empty result is taken to mean that the samples were not built, and the test is skipped
  // rather than failed.
  if (ReadFileBytes(dir + "CUSTOMER.DB").empty()) GTEST_SKIP() << "sample database not built in " << dir;
  struct Case {
    const char* db;
    const char* mb;
    int records;
    int codePage;
  } cases[] = {
      {"CUSTOMER.DB", "", 12, 850}, {"ORDERS.DB", "ORDERS.MB", 40, 1252}, {"EMPTY.DB", "", 0, 1252},
      {"ALLTYPES.DB", "ALLTYPES.MB", 2, 1252}, {"notes.db", "notes.mb", 3, 1252}, {"address.db", "", 1, 1252},
      {"version.db", "", 1, 1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    // An empty name means the table has no memo file, and the empty path that is passed on tells
    // ReadWithPxlib to attach none.
    const PxTable t = ReadWithPxlib(dir + c.db, *c.mb ? dir + c.mb : "");
    EXPECT_EQ(t.numRecords, c.records);
    EXPECT_EQ(t.codePage, c.codePage);
  }
  const PxTable customers = ReadWithPxlib(dir + "CUSTOMER.DB");
  // Asserted first, since the checks below index single rows.
  ASSERT_EQ(customers.rows.size(), 12u);
  EXPECT_EQ(customers.rows[0][1], "Hans M\x81ller");  // CP850
  // The accented letters are compared as stored code page 850 bytes. The last literal is split so
  // that the hex escape doesn't take the "e" after it.
  EXPECT_EQ(customers.rows[3][1], "Jos\x82 N\xA3\xA4" "ez");
  const PxTable orders = ReadWithPxlib(dir + "ORDERS.DB", dir + "ORDERS.MB");
  ASSERT_EQ(orders.rows.size(), 40u);
  EXPECT_EQ(orders.rows[0][0], "5001");  // the chain 1-4-2-3 keeps the key order
  EXPECT_EQ(orders.rows[39][0], "5040");
  // 28 characters and the line end make up the 30 compared, so the memo has to come back with its
  // carriage return and line feed intact.
  EXPECT_EQ(orders.rows[4][10].substr(0, 30), "Line one of the instructions\r\n");
}
