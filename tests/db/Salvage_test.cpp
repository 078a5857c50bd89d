// Salvage: a damaged table keeps every record of every intact block, in chain
// order, each exactly as the intact table has it, and says what the damage
// was; the first damage is, word for word, what the read without salvage
// fails with.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/EDBEngineError.h"
#include "db/Session.h"
#include "db/Table.h"
#include "support/PxlibTables.h"
#include "support/TempDir.h"
#include "tools/fuzz/TableFuzzEntries.h"
#include "tools/pxwriter/ParadoxWriter.h"

namespace {

namespace px = pxwriter;

struct Files {
  std::string db;
  std::string mb;
};

std::string RowName(int n) { return "row " + std::to_string(n); }

// The table the tests write: 3,000 records of N (I) and Name (A32), 36 bytes,
// 28 in each 1 KiB block: 108 blocks, the last holding 4.
Files Ours() {
  px::Options options;
  options.blockSizeKiB = 1;
  std::vector<std::vector<px::Value>> rows;
  for (int n = 1; n <= 3000; ++n) rows.push_back({px::Int(n), px::Str(RowName(n))});
  const px::TableBytes t = px::WriteTable({{'I', 0, "N"}, {'A', 32, "Name"}}, rows, options);
  return {t.db, t.mb};
}

// pxlib's: 3,000 records of N (I) and Name (A20), 24 bytes, 85 in each of its
// 2 KiB blocks: 36 blocks, the last holding 25.
Files Pxlib() {
  TempDir dir;
  PxTable table;
  table.columns = {{"N", 'I'}, {"Name", 'A', 20}};
  for (int n = 1; n <= 3000; ++n) table.rows.push_back({PxValue::Integer(n), PxValue::Text(RowName(n))});
  WritePxlibTable(dir.File("T.DB"), table);
  return {ReadFileBytes(dir.File("T.DB")), ""};
}

// Record layout of the small tables: N (I, 4 bytes), Name (A20), Notes (M30:
// a leader of 20 bytes, then the pointer, the length and the modification number).
constexpr std::size_t kSmallRecord = 4 + 20 + 30;
constexpr std::size_t kMemoPtrInRecord = 4 + 20 + 20;

// `count` records in 1 KiB blocks of two; record 4 keeps a memo of 100 bytes in
// a sub-allocated block, record 6 one of 5000 bytes in a block of its own, the
// others fit their leader. With `allInMemoFile` every memo is 100 bytes.
Files Small(int count, bool allInMemoFile = false) {
  px::Options options;
  options.blockSizeKiB = 1;
  options.recordsPerBlock = 2;
  std::vector<std::vector<px::Value>> rows;
  for (int n = 1; n <= count; ++n) {
    std::string memo = n == 4 ? std::string(100, 'm') : n == 6 ? std::string(5000, 'M') : "short";
    if (allInMemoFile) memo = std::string(100, static_cast<char>('a' + n));
    rows.push_back({px::Int(n), px::Str(RowName(n)), px::Str(memo)});
  }
  const px::TableBytes t = px::WriteTable({{'I', 0, "N"}, {'A', 20, "Name"}, {'M', 30, "Notes"}}, rows, options);
  return {t.db, t.mb};
}

// No record in one empty block (the mark -recordSize), the header counting 4.
Files StaleEmpty() {
  px::Options options;
  options.emptyTableBlock = true;
  px::TableBytes t = px::WriteTable({{'I', 0, "N"}}, {}, options);
  px::SetU32(t.db, px::header::kNumRecords, 4);
  return {t.db, t.mb};
}

std::size_t MemoPtrAt(const std::string& db, int block, int index) {
  return px::BlockOffset(db, block) + 6 + kSmallRecord * static_cast<std::size_t>(index) + kMemoPtrInRecord;
}

void ZeroBlocks(std::string& db, int first, int last) {
  const std::size_t size = std::size_t{static_cast<unsigned char>(db[5])} * 1024;
  for (int n = first; n <= last; ++n) db.replace(px::BlockOffset(db, n), size, size, '\0');
}

// The header as it stood 8 blocks ago: 100 blocks, the last one 100, 2,800 records.
void LagHeader(std::string& db) {
  px::SetU16(db, px::header::kFileBlocks, 100);
  px::SetU16(db, px::header::kLastBlock, 100);
  px::SetU32(db, px::header::kNumRecords, 2800);
}

struct Outcome {
  std::vector<std::string> rows;  // each record made current: its fields joined by "|"
  int recordCount = -1;           // RecordCount() after the read
  std::vector<std::string> damages;  // Damages(), or the failure
  bool opened = false;
};

class Salvage : public testing::Test {
 protected:
  void TearDown() override { TSession::Default().Reset(); }

  void Write(const Files& f) {
    std::filesystem::remove(dir_.File("T.MB"));
    WriteFileBytes(dir_.File("T.DB"), f.db);
    if (!f.mb.empty()) WriteFileBytes(dir_.File("T.MB"), f.mb);
  }

  // Opens T.DB (with salvage or without) and reads every value of every record.
  Outcome Read(bool salvage) {
    Outcome outcome;
    TSession::Default().Reset();
    TTable t;
    t.SetDatabaseName(dir_.path().string());
    t.SetTableName("T.DB");
    t.SetSalvage(salvage);
    try {
      t.Open();
      outcome.opened = true;
      std::string text;
      for (; !t.Eof(); t.Next()) {
        std::string row = std::to_string(t.GetFieldInteger(0));
        for (int i = 1; i < t.FieldCount(); ++i) {
          t.GetFieldText(i, text);
          row += "|" + text;
        }
        outcome.rows.push_back(row);
      }
      outcome.recordCount = t.RecordCount();
      for (const EDBEngineError& damage : t.Damages()) outcome.damages.push_back(Relative(damage.what()));
      if (t.Damage() && t.Damage()->Kind() == TDBErrorKind::kGeneral) outcome.damages.push_back("(no kind)");
    } catch (const EDBEngineError& e) {
      outcome.damages.push_back(Relative(e.what()));
    }
    return outcome;
  }

  void OpenSalvaged(TTable& t) {
    t.SetDatabaseName(dir_.path().string());
    t.SetTableName("T.DB");
    t.SetSalvage(true);
    t.Open();
  }

  std::string Relative(std::string message) const {
    const std::string dir = dir_.path().string();
    for (std::size_t at; (at = message.find(dir)) != std::string::npos;) message.replace(at, dir.size(), "<dir>");
    return message;
  }

  TempDir dir_;
};

// Each shape of damage, one at a time: the records kept are every record of
// every intact block, in order, byte for byte the intact table's (a damaged
// memo reads empty, its record kept); the damages are each named once, the
// first of them the failure of the read without salvage.
TEST_F(Salvage, KeepsEveryRecordOfEveryIntactBlock) {
  enum Fixture { kOurs, kPxlib, kSmall7, kMemos5, kStaleEmpty };
  struct Lost {
    int first, last;  // the records (by N) that are not kept
  };
  constexpr int kNoOpen = -1;
  struct Case {
    const char* what;
    Fixture fixture;
    std::function<void(Files&)> damage;
    int kept;                   // kNoOpen: the table does not open (nothing to keep without a header)
    std::vector<Lost> lost;     // of the records, those not kept
    std::vector<int> noMemo;    // of the records kept, those whose memo reads empty
    std::vector<std::string> damages;
  } cases[] = {
      {"intact", kOurs, [](Files&) {}, 3000, {}, {}, {}},
      {"next pointer 0: the chain ends before the table's last block", kOurs,
       [](Files& f) { px::SetBlockNext(f.db, 50, 0); }, 3000, {}, {},
       {"Corrupt data block 50 (the chain ends with it, before the table's last block 108).\nTable: <dir>/T.DB"}},
      {"block zeroed", kOurs, [](Files& f) { ZeroBlocks(f.db, 50, 50); }, 2972, {{1373, 1400}}, {},
       {"Corrupt data block 50 (every byte of it is zero).\nTable: <dir>/T.DB"}},
      {"record count far too large", kOurs, [](Files& f) { px::SetBlockAddDataSize(f.db, 50, 99 * 36); }, 2972,
       {{1373, 1400}}, {},
       {"Corrupt data block 50 (it claims 100 records, it holds at most 28).\nTable: <dir>/T.DB"}},
      {"next pointer out of range", kOurs, [](Files& f) { px::SetBlockNext(f.db, 50, 9000); }, 3000, {}, {},
       {"Corrupt data block 50 (next block 9000 is past the end; the table has 108 blocks).\nTable: <dir>/T.DB"}},
      {"next pointer back", kOurs, [](Files& f) { px::SetBlockNext(f.db, 50, 10); }, 3000, {}, {},
       {"Corrupt data block 50 (next block 10 was read before: the block chain loops).\nTable: <dir>/T.DB"}},
      {"previous pointer wrong", kOurs, [](Files& f) { px::SetBlockPrev(f.db, 51, 7); }, 3000, {}, {},
       {"Corrupt data block 51 (its previous block is 7, the chain came from block 50).\nTable: <dir>/T.DB"}},
      {"file cut after block 80", kOurs, [](Files& f) { px::Truncate(f.db, px::BlockOffset(f.db, 81)); }, 2240,
       {{2241, 3000}}, {},
       {"The table is truncated (data block 81 ends at byte 84992, the file has 83968).\nTable: <dir>/T.DB"}},
      {"two blocks zeroed: the run between them found by its links", kOurs,
       [](Files& f) {
         ZeroBlocks(f.db, 30, 30);
         ZeroBlocks(f.db, 70, 70);
       },
       2944, {{813, 840}, {1933, 1960}}, {},
       {"Corrupt data block 30 (every byte of it is zero).\nTable: <dir>/T.DB",
        "Corrupt data block 70 (every byte of it is zero).\nTable: <dir>/T.DB"}},
      {"two chains ended early", kOurs,
       [](Files& f) {
         px::SetBlockNext(f.db, 30, 0);
         px::SetBlockNext(f.db, 70, 0);
       },
       3000, {}, {},
       {"Corrupt data block 30 (the chain ends with it, before the table's last block 108).\nTable: <dir>/T.DB",
        "Corrupt data block 70 (the chain ends with it, before the table's last block 108).\nTable: <dir>/T.DB"}},
      // A header that lags behind its chain (answer tables do): the chain runs on past its last block.
      {"header lagging behind its chain", kOurs, [](Files& f) { LagHeader(f.db); }, 3000, {}, {}, {}},
      {"header lagging behind its chain, chain ended early", kOurs,
       [](Files& f) {
         LagHeader(f.db);
         px::SetBlockNext(f.db, 50, 0);
       },
       3000, {}, {},
       {"Corrupt data block 50 (the chain ends with it, before the table's last block 100).\nTable: <dir>/T.DB"}},
      // A copy of an answer table taken while it grew: its chain runs on into the block after the file's end.
      {"header lagging behind its chain, file cut past the header's count", kOurs,
       [](Files& f) {
         LagHeader(f.db);
         px::Truncate(f.db, px::BlockOffset(f.db, 105));
       },
       2912, {{2913, 3000}}, {},
       {"The table is truncated (data block 105 ends at byte 109568, the file has 108544).\nTable: <dir>/T.DB"}},
      {"one empty block, the header counting 4 records", kStaleEmpty, [](Files&) {}, 0, {}, {}, {}},
      {"pxlib's, intact", kPxlib, [](Files&) {}, 3000, {}, {}, {}},
      {"pxlib's, every block zero (a copy that never reached the disk)", kPxlib,
       [](Files& f) { ZeroBlocks(f.db, 1, 36); }, 0, {{1, 3000}}, {},
       {"Corrupt data block 1 (every byte of it is zero).\nTable: <dir>/T.DB",
        "Corrupt data block 36 (every byte of it is zero).\nTable: <dir>/T.DB"}},
      {"pxlib's, block 2 zero", kPxlib, [](Files& f) { ZeroBlocks(f.db, 2, 2); }, 2915, {{86, 170}}, {},
       {"Corrupt data block 2 (every byte of it is zero).\nTable: <dir>/T.DB"}},
      {"pxlib's, blocks 20-36 zero", kPxlib, [](Files& f) { ZeroBlocks(f.db, 20, 36); }, 1615, {{1616, 3000}}, {},
       {"Corrupt data block 20 (every byte of it is zero).\nTable: <dir>/T.DB",
        "Corrupt data block 36 (every byte of it is zero).\nTable: <dir>/T.DB"}},
      {"pxlib's, next pointer 0", kPxlib, [](Files& f) { px::SetBlockNext(f.db, 10, 0); }, 3000, {}, {},
       {"Corrupt data block 10 (the chain ends with it, before the table's last block 36).\nTable: <dir>/T.DB"}},
      {"a memo pointer damaged in record 3 of 5", kMemos5,
       [](Files& f) { px::SetU32(f.db, MemoPtrAt(f.db, 2, 0), 0x7FFFFFFF); }, 5, {}, {3},
       {"The memo file does not match the table (the block at 0x7FFFFF00 is past the end of the memo file)."
        "\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 3\nTable: <dir>/T.DB"}},
      // Blocks of two records: block 3 starts at byte 4096, its records end 114 bytes into it.
      {"block cut inside its records", kSmall7, [](Files& f) { px::Truncate(f.db, 4096 + 6 + 54 + 10); }, 5,
       {{6, 7}}, {},
       {"The table is truncated (data block 3 ends at byte 4210, the file has 4166).\nTable: <dir>/T.DB"}},
      {"chain past the end of the file", kSmall7,
       [](Files& f) {
         px::SetU16(f.db, px::header::kFileBlocks, 6);
         px::SetBlockNext(f.db, 4, 5);
       },
       7, {}, {}, {"The table is truncated (data block 5 ends at byte 7168, the file has 6144).\nTable: <dir>/T.DB"}},
      {"negative last-record offset", kSmall7, [](Files& f) { px::SetBlockAddDataSize(f.db, 2, -1); }, 5,
       {{3, 4}}, {},
       {"Corrupt data block 2 (its last record at offset -1 is negative but not -54, the mark of an empty "
        "block).\nTable: <dir>/T.DB"}},
      {"bad prev pointer past the header's count", kSmall7,
       [](Files& f) {
         px::SetU16(f.db, px::header::kFileBlocks, 2);
         px::SetBlockPrev(f.db, 3, 9);
       },
       7, {}, {},
       {"Corrupt data block 2 (next block 3 is past the table's blocks and does not point back to it; the table "
        "has 2 blocks).\nTable: <dir>/T.DB"}},
      {"memo entry that does not exist", kSmall7,
       [](Files& f) {
         const std::size_t at = MemoPtrAt(f.db, 2, 1);
         px::SetU32(f.db, at, (px::GetU32(f.db, at) & ~0xFFu) | 0x40);
       },
       7, {}, {4},
       {"The memo file does not match the table (entry 64 of the block at 0x1000 does not exist)."
        "\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 4\nTable: <dir>/T.DB"}},
      {"memo file missing", kSmall7, [](Files& f) { f.mb.clear(); }, 7, {}, {4, 6},
       {"The memo file is missing.\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 4\nTable: <dir>/T.DB",
        "The memo file is missing.\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 6\nTable: <dir>/T.DB"}},
      {"record size", kSmall7, [](Files& f) { px::SetU16(f.db, px::header::kRecordSize, 55); }, kNoOpen, {}, {},
       {"Not a Paradox table (the field sizes add up to 54 bytes, the record size is 55).\nTable: <dir>/T.DB"}},
      {"first block past the end", kSmall7, [](Files& f) { px::SetU16(f.db, px::header::kFirstBlock, 9); }, kNoOpen,
       {}, {}, {"Corrupt table header (first block 9 is past the end; the table has 4 blocks).\nTable: <dir>/T.DB"}},
      {"no password", kSmall7,
       [](Files& f) { fuzz::ProtectTable(f.db, f.mb, pxcrypt::PasswordHeaderValue(fuzz::kFuzzPassword)); }, kNoOpen,
       {}, {}, {"Table is password-protected.\nTable: <dir>/T.DB"}},
  };
  const Files fixtures[] = {Ours(), Pxlib(), Small(7), Small(5, true), StaleEmpty()};
  std::vector<std::string> intact[5];
  for (int i = 0; i < 5; ++i) {
    Write(fixtures[i]);
    intact[i] = Read(false).rows;
  }
  ASSERT_EQ(intact[kOurs].size(), 3000u);
  ASSERT_EQ(intact[kPxlib].size(), 3000u);
  EXPECT_EQ(intact[kOurs][2999], "3000|row 3000");
  EXPECT_EQ(intact[kMemos5][2], "3|" + std::string("row 3|") + std::string(100, 'd'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files f = fixtures[c.fixture];
    c.damage(f);
    Write(f);
    const Outcome salvaged = Read(true);
    std::vector<std::string> expected;
    for (std::size_t i = 0; c.kept != kNoOpen && i < intact[c.fixture].size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      bool lost = false;
      for (const Lost& l : c.lost) lost = lost || (n >= l.first && n <= l.last);
      if (lost) continue;
      std::string row = intact[c.fixture][i];
      if (std::find(c.noMemo.begin(), c.noMemo.end(), n) != c.noMemo.end()) row.erase(row.rfind('|') + 1);
      expected.push_back(row);
    }
    EXPECT_EQ(salvaged.opened, c.kept != kNoOpen);
    EXPECT_EQ(static_cast<int>(salvaged.rows.size()), std::max(c.kept, 0));
    EXPECT_TRUE(salvaged.rows == expected) << "the rows kept differ from the intact table's";
    EXPECT_EQ(salvaged.recordCount, c.kept);  // -1 too: no count without an open table
    EXPECT_EQ(salvaged.damages, c.damages);
    // Without salvage the first damage fails the read, in the same words.
    const Outcome plain = Read(false);
    const std::size_t first = c.damages.empty() ? 0 : 1;
    EXPECT_EQ(plain.damages, std::vector<std::string>(c.damages.begin(), c.damages.begin() + first));
  }
}

// RecordCount() counts what will be read, the header keeps its own count.
TEST_F(Salvage, RecordCountIsWhatWillBeReadAtOpen) {
  Files f = Small(7);
  px::SetBlockAddDataSize(f.db, 3, 40 * kSmallRecord);  // records 5 and 6 are lost
  Write(f);
  TTable t;
  OpenSalvaged(t);
  EXPECT_EQ(t.RecordCount(), 5);
  EXPECT_EQ(t.HeaderRecordCount(), 7);
  ASSERT_NE(t.Damage(), nullptr);
  EXPECT_EQ(t.Damage()->Kind(), TDBErrorKind::kCorrupt);
  EXPECT_THROW(t.SetSalvage(false), EDBEngineError);  // only while closed
  t.Close();
  EXPECT_NE(t.Damage(), nullptr);  // still there after the close
  Write(Small(7));
  t.Open();
  EXPECT_EQ(t.Damage(), nullptr);  // a whole table
}

// A block that changes between the open and its read ends the table at the
// move; the record that was current stays current and readable.
TEST_F(Salvage, DamageFoundWhileMovingEndsTheTableThere) {
  px::Options options;
  options.blockSizeKiB = 1;
  options.recordsPerBlock = 1;
  options.chainOrder = {1, 2, 4, 3};  // blocks 1 and 2 are read together, 4 and 3 each on its own
  const px::TableBytes t =
      px::WriteTable({{'I', 0, "N"}}, {{px::Int(1)}, {px::Int(2)}, {px::Int(3)}, {px::Int(4)}}, options);
  WriteFileBytes(dir_.File("T.DB"), t.db);
  TTable table;
  OpenSalvaged(table);
  ASSERT_EQ(table.RecordCount(), 4);
  px::PatchFile(dir_.File("T.DB"), px::BlockOffset(t.db, 4) + 4, std::string("\x04\x00", 2));  // now 2 records
  table.Next();
  EXPECT_EQ(table.GetFieldInteger(0), 2);
  table.Next();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.RecNo(), 2);
  EXPECT_EQ(table.GetFieldInteger(0), 2);
  EXPECT_EQ(table.RecordCount(), 2);
  ASSERT_NE(table.Damage(), nullptr);
  EXPECT_EQ(Relative(table.Damage()->what()), "Data block 4 changed while the table was read.\nTable: <dir>/T.DB");
}

}  // namespace
