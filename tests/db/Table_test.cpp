// TTable over tables from our own test writer: the table levels pxlib cannot
// write (3.0, 3.5), large headers, chains out of file order, blob null flags,
// and the dataset behaviour the export relies on.
#include "db/Table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "db/EDBEngineError.h"
#include "db/Session.h"
#include "support/TempDir.h"
#include "support/WriterHabits.h"
#include "tools/pxwriter/ParadoxWriter.h"

namespace {

using pxwriter::Dbl;
using pxwriter::Int;
using pxwriter::Null;
using pxwriter::Str;

// The folder itself serves as the database name, so no alias is involved. The table must be
// closed, as SetTableName throws on an open one, and handlers or text options must be set before
// this call to take effect on the open.
void OpenIn(TTable& table, const TempDir& dir, const std::string& name) {
  table.SetDatabaseName(dir.path().string());
  table.SetTableName(name);
  table.Open();
}

std::string Text(TTable& t, int field) {
  std::string out;
  t.GetFieldText(field, out);
  return out;
}

TEST(Table, ReadsEveryTableLevelAndLargeHeaders) {
  // Without extra fields a record takes 49 bytes, so a 1 KiB block holds 20 after its 6-byte
  // header and the 50 records spread over three blocks. With 120 extra fields it takes 529 bytes,
  // and all 50 fit one 32 KiB block.
  struct Case {
    int version;
    int extraFields;  // many long field names push the header past 2 KiB
    int headerSize;
    int blockKiB;
  } cases[] = {{3, 0, 0, 1}, {4, 0, 0, 2}, {4, 60, 0, 4}, {9, 0, 0, 3}, {11, 0, 0, 8},
               {12, 0, 0x1000, 4}, {12, 120, 0, 32}, {3, 0, 0x2000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + ", " + std::to_string(c.extraFields) + " extra fields");
    TempDir dir;
    std::vector<pxwriter::Field> fields = {{'A', 12, "Name"}, {'N', 0, "Ratio"}, {'M', 15, "Notes"},
                                           {'$', 0, "Price"}, {'D', 0, "Day"},   {'S', 0, "Small"}};
    for (int i = 0; i < c.extraFields; ++i) fields.push_back({'I', 0, "A_rather_long_name_" + std::to_string(i)});
    std::vector<std::vector<pxwriter::Value>> rows;
    for (int r = 0; r < 50; ++r) {
      // The fractions are multiples of a quarter or a half, which a double holds exactly, so they
      // can be compared with ==. A memo of 200 characters or more cannot fit the 5-byte leader of
      // an M15 field and has to come from the memo file; four rows in five have none.
      std::vector<pxwriter::Value> row = {Str(r == 0 ? "Caf\x82" : "row " + std::to_string(r)), Dbl(r + 0.25),
                                          r % 5 == 0 ? Str(std::string(200 + r, 'x')) : Null(), Dbl(-r * 1.5),
                                          Int(728783 + r), Int(r - 25)};
      // The value names both its field and its row: field 59 of row 7 holds 59007, so a wrong
      // offset in either direction shows.
      for (int i = 0; i < c.extraFields; ++i) row.push_back(Int(i * 1000 + r));
      rows.push_back(std::move(row));
    }
    pxwriter::Options options;
    options.version = c.version;
    options.codePage = 437;
    options.headerSize = c.headerSize;
    options.blockSizeKiB = c.blockKiB;
    pxwriter::WriteTableFiles(dir.File("LEVEL.DB"), fields, rows, options);
    TTable t;
    OpenIn(t, dir, "LEVEL.DB");
    // Stops here on a wrong count, because the field numbers used below depend on it.
    ASSERT_EQ(t.FieldCount(), 6 + c.extraFields);
    // The last name is reached only if all the names before it were read with the right lengths.
    EXPECT_EQ(t.Fields(5 + c.extraFields).FieldName(),
              c.extraFields ? "A_rather_long_name_" + std::to_string(c.extraFields - 1) : "Small");
    ASSERT_EQ(t.RecordCount(), 50);
    // Byte 0x82 is an e with acute accent in code page 437 and 0xE9 in Windows-1252, so the text
    // was converted and not just copied. The loop skips this field in the first record for that
    // reason.
    EXPECT_EQ(Text(t, 0), "Caf\xE9");  // code page 437
    for (int r = 0; r < 50; ++r, t.Next()) {
      SCOPED_TRACE(r);
      if (r > 0) {
        EXPECT_EQ(Text(t, 0), "row " + std::to_string(r));
      }
      EXPECT_EQ(t.GetFieldFloat(1), r + 0.25);
      EXPECT_EQ(Text(t, 2), r % 5 == 0 ? std::string(200 + r, 'x') : "");
      EXPECT_EQ(t.GetFieldFloat(3), -r * 1.5);
      EXPECT_EQ(t.GetFieldInteger(4), 728783 + r);
      EXPECT_EQ(t.GetFieldInteger(5), r - 25);
      if (c.extraFields) {
        EXPECT_EQ(t.GetFieldInteger(5 + c.extraFields), (c.extraFields - 1) * 1000 + r);
      }
    }
    EXPECT_TRUE(t.Eof());
  }
}

TEST(Table, BlobsGiveOnlyTheirNullFlag) {
  TempDir dir;
  std::vector<pxwriter::Field> fields = {{'B', 10, "Bin"}, {'F', 20, "Fmt"}, {'O', 10, "Ole"},
                                         {'G', 10, "Pic"}, {'Y', 3, "Raw"}};
  pxwriter::WriteTableFiles(dir.File("BLOBS.DB"), fields,
                            {{Str("bytes"), Str(std::string(3000, 'f')), Str("ole"), Str("GIF89a"), Str("\x01")},
                             {Null(), Null(), Null(), Null(), Null()}});
  TTable t;
  OpenIn(t, dir, "BLOBS.DB");
  // In the order of the fields above: B, F, O, G, Y.
  const TFieldType types[] = {ftBlob, ftFmtMemo, ftParadoxOle, ftGraphic, ftBytes};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t.Fields(i).DataType(), types[i]);
    EXPECT_FALSE(t.Fields(i).IsNull()) << t.Fields(i).FieldName();
  }
  t.Next();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(t.Fields(i).IsNull()) << t.Fields(i).FieldName();
}

// Twelve records at three to a block fill four blocks. The chain starts at block 4 and ends at
// block 1, so records 1 to 3 lie in the last block of the file; reading in file order would begin
// with 10, 11, 12.
TEST(Table, WalksAChainOutOfFileOrderAndSkipsAnEmptyBlock) {
  TempDir dir;
  std::vector<std::vector<pxwriter::Value>> rows;
  for (int r = 1; r <= 12; ++r) rows.push_back({Int(r)});
  pxwriter::Options options;
  options.recordsPerBlock = 3;
  options.chainOrder = {4, 2, 3, 1};
  pxwriter::WriteTableFiles(dir.File("CHAIN.DB"), {{'I', 0, "N"}}, rows, options);
  TTable t;
  OpenIn(t, dir, "CHAIN.DB");
  std::vector<std::int64_t> seen;
  for (; !t.Eof(); t.Next()) seen.push_back(t.GetFieldInteger(0));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

  // Cleared so that the block size in records and the chain order of the first table do not carry
  // over. This table has a block with no record in it, and opening must end at Eof, not on a
  // record made of that block's bytes.
  options = {};
  options.emptyTableBlock = true;
  pxwriter::WriteTableFiles(dir.File("NONE.DB"), {{'I', 0, "N"}}, {}, options);
  TTable empty;
  OpenIn(empty, dir, "NONE.DB");
  EXPECT_TRUE(empty.Eof());
  EXPECT_EQ(empty.RecordCount(), 0);
}

// Each record as "value|value": integers in decimal, texts as given, packed
// decimals as their stored digits, a blank as "-".
std::vector<std::string> Records(TTable& t) {
  std::vector<std::string> records;
  // Leaves the table at its end, so a second call without reopening or moving back would return
  // nothing.
  for (; !t.Eof(); t.Next()) {
    std::string record;
    for (int i = 0; i < t.FieldCount(); ++i) {
      if (i > 0) record += '|';
      TField& f = t.Fields(i);
      // Asked before the type, so that a blank number is not taken for 0 or a blank text for an
      // empty one.
      if (f.IsNull()) {
        record += '-';
      } else if (f.DataType() == ftString) {
        record += Text(t, i);
      } else if (f.DataType() == ftBCD) {
        const TBcd bcd = t.GetFieldBcd(i);
        if (bcd.negative) record += '-';
        for (int d = 0; d < bcd.precision; ++d) {
          // The point goes before the digit where the fraction starts: 123.45 has precision 5 and
          // scale 2, so it is written before digit 3. With scale equal to precision it comes
          // first, as in ".123"; with scale 0 it is not written, as the loop ends before that
          // index.
          if (d == bcd.precision - bcd.scale) record += '.';
          // The mask keeps the index within the 16 characters, and stored digits above 9 show as
          // letters, which makes filler visible in the expected texts.
          record += "0123456789ABCDEF"[bcd.digits[d] & 15];
        }
      } else {
        record += std::to_string(t.GetFieldInteger(i));
      }
    }
    records.push_back(record);
  }
  return records;
}

// What other writers leave in real tables, read as they mean it.
TEST(Table, ReadsWhatOtherWritersLeave) {
  const std::string zeros(32, '0');
  // headerRecords is what the header claims, records what the blocks hold. They differ for
  // kLaggingHeader, where the header says 6 and nine records are read.
  struct Case {
    WriterHabitIndex habit;
    std::int64_t headerRecords;
    std::vector<std::string> records;
  } cases[] = {
      {kSectorCut, 5, {"1|a", "2|b", "3|c", "4|d", "5|e"}},
      {kLaggingHeader, 6, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      // Bit 6 clear and no digits is a blank; bit 6 clear with digits stays a value.
      {kBlankBcd, 5, {"1|-", "2|-", "3|0.00", "4|123.45", "5|-"}},
      // The digits as stored, filler included.
      {kPaddedBcd,
       5,
       {".1229999999999999980B00E00000BF4A", "-.1229999999999999980B00E00000BF4A", ".99990B" + zeros.substr(6),
        ".99995B" + zeros.substr(6), ".123B" + zeros.substr(4)}},
      {kDoubleByte, 3, {"A??B", "? x", "???"}},
  };
  const std::vector<WriterHabit> habits = WriterHabits();
  for (const Case& c : cases) {
    const WriterHabit& habit = habits[c.habit];
    SCOPED_TRACE(habit.what);
    TempDir dir;
    pxwriter::WriteTableFiles(dir.File("T.DB"), habit.fields, habit.rows, habit.options);
    TTable t;
    OpenIn(t, dir, "T.DB");
    // RecordCount() follows the records found in the chain, while HeaderRecordCount() passes on
    // the header's number unchanged.
    EXPECT_EQ(t.RecordCount(), static_cast<int>(c.records.size()));
    EXPECT_EQ(t.HeaderRecordCount(), c.headerRecords);
    EXPECT_EQ(Records(t), c.records);
  }
}

TEST(Table, BehavesAsTheExportExpects) {
  TempDir dir;
  pxwriter::WriteTableFiles(dir.File("ORDERS.DB"), {{'I', 0, "OrderNo"}, {'A', 5, "Who"}},
                            {{Int(1), Str("ann")}, {Int(2), Str("bob")}});
  TTable t;
  std::vector<std::string> events;
  // Set before the open, so that the events of the open itself are caught: AfterOpen, then one
  // AfterScroll for the first record.
  t.AfterOpen = [&](TDataSet& d) { events.push_back("open " + std::to_string(d.RecordCount())); };
  t.AfterScroll = [&](TDataSet& d) { events.push_back("scroll " + std::to_string(d.RecNo())); };
  OpenIn(t, dir, "ORDERS.DB");
  try {
    t.SetTableName("OTHER.DB");
    ADD_FAILURE() << "renamed an open table";
  } catch (const EDBEngineError& e) {
    EXPECT_STREQ(e.what(), "Cannot perform this operation on an open dataset");
  }
  EXPECT_EQ(t.TableName(), "ORDERS.DB");
  // Found ignoring case, while the field keeps the spelling of the table.
  TField& who = t.FieldByName("WHO");
  EXPECT_EQ(who.FieldName(), "Who");
  EXPECT_EQ(who.DisplayLabel(), "Who");
  EXPECT_TRUE(who.Visible());
  EXPECT_EQ(who.Size(), 5);
  t.Next();
  t.Next();
  // The second Next() runs into the end: RecNo() stays at 2, yet AfterScroll is called once more,
  // hence "scroll 2" twice.
  EXPECT_EQ(events, (std::vector<std::string>{"open 2", "scroll 1", "scroll 2", "scroll 2"}));
  t.Close();

  // A failing AfterOpen leaves the table closed; it opens again afterwards.
  t.AfterOpen = [](TDataSet&) { throw EDBEngineError("no"); };
  t.AfterScroll = nullptr;
  EXPECT_THROW(t.Open(), EDBEngineError);
  EXPECT_FALSE(t.Active());
  // The fields built before the handler threw are gone again.
  EXPECT_EQ(t.FieldCount(), 0);
  t.AfterOpen = nullptr;
  t.SetTableName("orders.db");  // another letter case: a missing file on this system
  EXPECT_THROW(t.Open(), EDBEngineError);
  t.SetTableName("ORDERS.DB");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 2);
}

// The text of a table whose header names the wrong code page (936, the
// bytes being 1251): read as the header says, or as the code page given in
// its place, into either charset, and the characters written as '?' for
// want of a Windows-1252 form counted over the field names and the values read.
TEST(Table, TextIsReadInTheCodePageAndCharsetAskedFor) {
  TempDir dir;
  pxwriter::Options options;
  options.codePage = 936;
  pxwriter::WriteTableFiles(dir.File("WRONG.DB"), {{'A', 12, "\xC8\xEC\xFF"}, {'M', 20, "N"}},
                            {{Str("\xCF\xF0\xE8\xE2\xE5\xF2"), Str("Caf\xE9 \xE8\xEB\xE8")}}, options);
  // `lost` counts characters, not '?' signs, and leaves out bytes that form no character in the
  // code page. Read as 936, the name loses one pair, the value three and the memo one: 5. Read as
  // 1251, each byte is a letter of its own: 3 + 6 + 4 = 13. UTF-8 has a form for all of them, so
  // nothing is lost.
  struct Case {
    const char* what;
    TTextOptions text;
    int readAs;
    std::string name, value, memo;
    std::uint64_t lost;  // after each value was read once
  } cases[] = {
      {"the header's, Windows-1252", {}, 936, "???", "??????", "Caf? ???", 5},  // a pair is one character
      {"the header's, UTF-8", {Charset::kUtf8, std::nullopt}, 936,
       "\xE8\xA4\xA5\xEF\xBF\xBD", "\xE6\xA9\xA1\xE6\xA1\xA0\xE5\xBC\xAA", "Caf\xEF\xBF\xBD \xE6\xA1\xA6\xEF\xBF\xBD", 0},
      {"1251 in its place, Windows-1252", {Charset::kWindows1252, 1251}, 1251, "???", "??????", "Caf? ???", 13},
      {"1251 in its place, UTF-8", {Charset::kUtf8, 1251}, 1251, "\xD0\x98\xD0\xBC\xD1\x8F",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "Caf\xD0\xB9 \xD0\xB8\xD0\xBB\xD0\xB8", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTable t;
    t.SetTextOptions(c.text);
    OpenIn(t, dir, "WRONG.DB");
    // The header's code page is still reported as it stands; the one given in its place shows only
    // in the conversion.
    EXPECT_EQ(t.CodePage(), 936);
    ASSERT_NE(t.TextConversion(), nullptr);
    EXPECT_EQ(t.TextConversion()->CodePage(), c.readAs);
    EXPECT_EQ(t.Fields(0).FieldName(), c.name);
    EXPECT_EQ(Text(t, 0), c.value);
    EXPECT_EQ(Text(t, 1), c.memo);
    EXPECT_EQ(t.LostCharacters(), c.lost);
    EXPECT_THROW(t.SetTextOptions({}), EDBEngineError);
    t.Close();
    // Closing clears the count and the conversion, so both have to be read while the table is
    // open.
    EXPECT_EQ(t.LostCharacters(), 0u);
    EXPECT_EQ(t.TextConversion(), nullptr);
  }
}

}  // namespace
