// Salvage: a damaged table keeps every record read before the damage, in
// chain order, and says what the damage was, in the very words the table
// fails with when it is read without salvage.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/EDBEngineError.h"
#include "db/Session.h"
#include "db/Table.h"
#include "support/TempDir.h"
#include "tools/fuzz/TableFuzzEntries.h"
#include "tools/pxwriter/ParadoxWriter.h"

namespace {

namespace px = pxwriter;

// Record layout: N (I, 4 bytes), Name (A20), Notes (M30: a leader of 20
// bytes, then the pointer, the length and the modification number).
constexpr std::size_t kRecordSize = 4 + 20 + 30;
constexpr std::size_t kMemoPtrInRecord = 4 + 20 + 20;

struct Files {
  std::string db;
  std::string mb;
};

// Seven records in 1 KiB blocks of two (blocks 1-4, the last holding one);
// record 4 keeps a memo of 100 bytes in a sub-allocated block, record 6 one
// of 5000 bytes in a block of its own, the others fit their leader.
Files Written() {
  px::Options options;
  options.blockSizeKiB = 1;
  options.recordsPerBlock = 2;
  std::vector<std::vector<px::Value>> rows;
  for (int n = 1; n <= 7; ++n) {
    const std::string memo = n == 4 ? std::string(100, 'm') : n == 6 ? std::string(5000, 'M') : "short";
    rows.push_back({px::Int(n), px::Str("row " + std::to_string(n)), px::Str(memo)});
  }
  const px::TableBytes t = px::WriteTable({{'I', 0, "N"}, {'A', 20, "Name"}, {'M', 30, "Notes"}}, rows, options);
  return {t.db, t.mb};
}

std::size_t MemoPtrAt(const std::string& db, int block, int index) {
  return px::BlockOffset(db, block) + 6 + kRecordSize * static_cast<std::size_t>(index) + kMemoPtrInRecord;
}

struct Outcome {
  std::vector<std::int64_t> records;  // N of each record made current
  int recordCount = -1;               // RecordCount() after the read
  std::string damage = "none";        // Damage()'s message, or the failure's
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
        outcome.records.push_back(t.GetFieldInteger(0));
        for (int i = 1; i < t.FieldCount(); ++i) t.GetFieldText(i, text);
      }
      outcome.recordCount = t.RecordCount();
      if (const EDBEngineError* damage = t.Damage()) outcome.damage = Relative(damage->what());
      if (t.Damage() && t.Damage()->Kind() == TDBErrorKind::kGeneral) outcome.damage += " (no kind)";
    } catch (const EDBEngineError& e) {
      outcome.damage = Relative(e.what());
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

// Each shape of damage: the records kept (-1: the table does not open, as a
// table without its header, its fields or its password has none to keep).
TEST_F(Salvage, KeepsTheRecordsBeforeEachShapeOfDamage) {
  constexpr int kNoOpen = -1;
  struct Case {
    const char* what;
    std::function<void(Files&)> patch;
    int kept;
    const char* message;
  } cases[] = {
      {"intact", [](Files&) {}, 7, "none"},
      // Block 3 starts at byte 4096; its two records end 114 bytes into it.
      {"block cut inside its records", [](Files& f) { px::Truncate(f.db, 4096 + 40); }, 4,
       "The table is truncated (data block 3 ends at byte 4210, the file has 4136).\nTable: <dir>/T.DB"},
      {"chain past the end of the file",
       [](Files& f) {
         px::SetU16(f.db, px::header::kFileBlocks, 6);
         px::SetBlockNext(f.db, 4, 5);
       },
       7, "The table is truncated (data block 5 ends at byte 7168, the file has 6144).\nTable: <dir>/T.DB"},
      {"next block past the end", [](Files& f) { px::SetBlockNext(f.db, 2, 9000); }, 4,
       "Corrupt data block 2 (next block 9000 is past the end; the table has 4 blocks).\nTable: <dir>/T.DB"},
      {"block count that does not fit", [](Files& f) { px::SetBlockAddDataSize(f.db, 3, 40 * kRecordSize); }, 4,
       "Corrupt data block 3 (it claims 41 records, it holds at most 18).\nTable: <dir>/T.DB"},
      {"negative last-record offset", [](Files& f) { px::SetBlockAddDataSize(f.db, 2, -1); }, 2,
       "Corrupt data block 2 (its last record at offset -1 is negative but not -54, the mark of an empty "
       "block).\nTable: <dir>/T.DB"},
      {"chain loop", [](Files& f) { px::SetBlockNext(f.db, 3, 1); }, 6,
       "Corrupt data block 3 (next block 1 was read before: the block chain loops).\nTable: <dir>/T.DB"},
      {"bad prev pointer past the header's count",
       [](Files& f) {
         px::SetU16(f.db, px::header::kFileBlocks, 2);
         px::SetBlockPrev(f.db, 3, 9);
       },
       4,
       "Corrupt data block 2 (next block 3 is past the table's blocks and does not point back to it; the table "
       "has 2 blocks).\nTable: <dir>/T.DB"},
      {"memo pointer out of range", [](Files& f) { px::SetU32(f.db, MemoPtrAt(f.db, 3, 1), 0x7FFFFFFF); }, 5,
       "The memo file does not match the table (the block at 0x7FFFFF00 is past the end of the memo file)."
       "\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 6\nTable: <dir>/T.DB"},
      {"memo entry that does not exist",
       [](Files& f) {
         const std::size_t at = MemoPtrAt(f.db, 2, 1);
         px::SetU32(f.db, at, (px::GetU32(f.db, at) & ~0xFFu) | 0x40);
       },
       3,
       "The memo file does not match the table (entry 64 of the block at 0x1000 does not exist)."
       "\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 4\nTable: <dir>/T.DB"},
      {"memo file missing", [](Files& f) { f.mb.clear(); }, 3,
       "The memo file is missing.\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 4\nTable: <dir>/T.DB"},
      {"record size", [](Files& f) { px::SetU16(f.db, px::header::kRecordSize, 55); }, kNoOpen,
       "Not a Paradox table (the field sizes add up to 54 bytes, the record size is 55).\nTable: <dir>/T.DB"},
      {"first block past the end", [](Files& f) { px::SetU16(f.db, px::header::kFirstBlock, 9); }, kNoOpen,
       "Corrupt table header (first block 9 is past the end; the table has 4 blocks).\nTable: <dir>/T.DB"},
      {"no password", [](Files& f) { fuzz::ProtectTable(f.db, f.mb, pxcrypt::PasswordHeaderValue(fuzz::kFuzzPassword)); },
       kNoOpen, "Table is password-protected.\nTable: T.DB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files f = Written();
    c.patch(f);
    Write(f);
    const Outcome salvaged = Read(true);
    std::vector<std::int64_t> expected;
    for (int n = 1; n <= c.kept; ++n) expected.push_back(n);
    EXPECT_EQ(salvaged.opened, c.kept != kNoOpen);
    EXPECT_EQ(salvaged.records, expected);
    EXPECT_EQ(salvaged.recordCount, c.kept);  // -1 too: no count without an open table
    EXPECT_EQ(salvaged.damage, c.message);
    // Without salvage the same damage fails the read, in the same words.
    const Outcome failed = Read(false);
    EXPECT_EQ(failed.damage, c.message);
  }
}

// RecordCount() counts what will be read, the header keeps its own count.
TEST_F(Salvage, RecordCountIsWhatWillBeReadAtOpen) {
  Files f = Written();
  px::SetBlockNext(f.db, 2, 9000);
  Write(f);
  TTable t;
  OpenSalvaged(t);
  EXPECT_EQ(t.RecordCount(), 4);
  EXPECT_EQ(t.HeaderRecordCount(), 7);
  ASSERT_NE(t.Damage(), nullptr);
  EXPECT_EQ(t.Damage()->Kind(), TDBErrorKind::kCorrupt);
  EXPECT_THROW(t.SetSalvage(false), EDBEngineError);  // only while closed
  t.Close();
  EXPECT_NE(t.Damage(), nullptr);  // still there after the close
  Write(Written());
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
