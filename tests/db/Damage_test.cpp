// Damaged tables, written by our test writer and then patched: every damage is
// an EDBEngineError that names the file and says what is wrong, with no
// allocation sized by the damaged value (a memo length of 4 GB beside a memo
// file of a few KiB allocates nothing near that) and no hang.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

#include "db/EDBEngineError.h"
#include "db/os/Memory.h"
#include "db/Session.h"
#include "db/Table.h"
#include "support/TempDir.h"
#include "tools/fuzz/TableFuzzEntries.h"
#include "tools/pxwriter/ParadoxWriter.h"

// The largest single allocation while a check is watching. Above the cap
// the allocation fails at once (rather than take the machine's memory), so
// the reader's failure is then a std::bad_alloc instead of its own message.
namespace {
std::atomic<bool> g_watching{false};
// Requests are recorded before the cap is applied, so a refused one shows here as well. It is
// atomic because operator new can be called from more than one thread.
std::atomic<std::size_t> g_largest{0};
constexpr std::size_t kAllocationCap = std::size_t{64} << 20;
}  // namespace

// The replacements pair malloc with free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Replaces the allocator of the whole test program, so allocations made through new deep inside
// the table reader are seen without touching it. With watching off it is malloc plus the throw
// that new owes its caller.
void* operator new(std::size_t size) {
  if (g_watching.load(std::memory_order_relaxed)) {
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen with the value another thread stored, and the loop ends once
    // that value is at least size, so a smaller request cannot overwrite a larger one.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
    if (size > kAllocationCap) throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like a failed allocation here; new must give a
  // valid pointer for size 0, so one byte is asked for.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace px = pxwriter;

// Record layout of the test table: N (I, 4 bytes), Name (A20), Notes (M30:
// a leader of 20 bytes, then the pointer, the length and the modification).
constexpr std::size_t kRecordSize = 4 + 20 + 30;
// 4 + 20 + 20 = 44 bytes into the record, past the 20-byte leader of Notes; the length follows at
// 48. The record's full 54 bytes are the -54 that the messages about empty blocks name.
constexpr std::size_t kMemoPtrInRecord = 4 + 20 + 20;
constexpr std::size_t kMemoLengthInRecord = kMemoPtrInRecord + 4;

struct Files {
  std::string db;
  std::string mb;
};

// Three records: an inline memo, a sub-allocated one (100 bytes) and one in a
// block of its own (5000 bytes), in 1 KiB blocks of at most 2 records.
Files Written(bool protectedTable = false) {
  // With two records to a block, records 1 and 2 land in block 1 and record 3 alone in block 2.
  // The patches rely on this, on the 2048 bytes ahead of block 1 and on the file's 4096 bytes in
  // all: changing the records or options here moves the numbers in the expected messages.
  px::Options options;
  options.blockSizeKiB = 1;
  options.recordsPerBlock = 2;
  const px::TableBytes t = px::WriteTable(
      {{'I', 0, "N"}, {'A', 20, "Name"}, {'M', 30, "Notes"}},
      {{px::Int(1), px::Str("one"), px::Str("short")},
       {px::Int(2), px::Str("two"), px::Str(std::string(100, 'm'))},
       {px::Int(3), px::Str("three"), px::Str(std::string(5000, 'M'))}},
      options);
  Files f{t.db, t.mb};
  if (protectedTable) fuzz::ProtectTable(f.db, f.mb, pxcrypt::PasswordHeaderValue(fuzz::kFuzzPassword));
  return f;
}

// Blocks count from 1 and records in a block from 0; the 6 bytes are the block's own header.
// Record 3 is (2, 0): 3072 + 6 = 3078. Record 2 is (1, 1): 2048 + 6 + 54 = 2108.
std::size_t RecordAt(const std::string& db, int block, int index) {
  return px::BlockOffset(db, block) + 6 + kRecordSize * static_cast<std::size_t>(index);
}
// The .MB offset of record 3's memo block (its own block).
std::size_t SingleBlock(const Files& f) { return px::GetU32(f.db, RecordAt(f.db, 2, 0) + kMemoPtrInRecord) & ~0xFFu; }

class PasswordAnswer final : public IPasswordPrompt {
 public:
  std::optional<std::string> AskTablePassword(const std::string&, bool) override {
    return std::string(fuzz::kFuzzPassword);
  }
};

class Damage : public testing::Test {
 protected:
  // The session outlives the fixture and was given a pointer to prompt_, so the pointer is taken
  // back before the member is destroyed.
  void TearDown() override { TSession::Default().SetPasswordPrompt(nullptr); }

  // Writes the files, opens T.DB and reads every value; the failure's message
  // with the folder written as <dir>, or "no failure".
  std::string Failure(const Files& f) {
    WriteFileBytes(dir_.File("T.DB"), f.db);
    if (!f.mb.empty()) WriteFileBytes(dir_.File("T.MB"), f.mb);
    TSession::Default().Reset();
    TSession::Default().SetPasswordPrompt(&prompt_);
    std::string message = "no failure";
    g_largest = 0;
    g_watching = true;
    try {
      TTable t;
      t.SetDatabaseName(dir_.path().string());
      t.SetTableName("T.DB");
      t.Open();
      std::string text;
      // Damage in a later block or in a memo may show only when that value is asked for, so the
      // walk goes to the end and fetches the text of each field that is not null.
      for (; !t.Eof(); t.Next()) {
        for (int i = 0; i < t.FieldCount(); ++i) {
          if (!t.Fields(i).IsNull()) t.GetFieldText(i, text);
        }
      }
    } catch (const EDBEngineError& e) {
      message = e.what();
    } catch (const std::bad_alloc&) {
      message = "an allocation above the cap";
    }
    g_watching = false;
    std::string dir = dir_.path().string();
    for (std::size_t at; (at = message.find(dir)) != std::string::npos;) message.replace(at, dir.size(), "<dir>");
    return message;
  }

  TempDir dir_;
  PasswordAnswer prompt_;
};

// The baseline for the damage tests: it shows that the writer, the cipher and the password answer
// give readable tables, so a failure there comes from the patch and not from the setup.
TEST_F(Damage, IntactTablesRead) {
  EXPECT_EQ(Failure(Written()), "no failure");
  EXPECT_EQ(Failure(Written(true)), "no failure");
}

// Each case starts from an intact pair of files, applies one patch and compares the whole message,
// so wording, line order and the named file are all fixed. Where a patch changes several values,
// it does so to get past an earlier check and reach a later one.
TEST_F(Damage, EachDamageNamesTheFileAndWhatIsWrong) {
  struct Case {
    const char* what;
    std::function<void(Files&)> patch;
    const char* message;
  } cases[] = {
      {"no fields", [](Files& f) { px::SetU16(f.db, px::header::kNumFields, 0); },
       "Not a Paradox table (0 fields).\nTable: <dir>/T.DB"},
      {"too many fields", [](Files& f) { px::SetU16(f.db, px::header::kNumFields, 0xFFFF); },
       "Not a Paradox table (65535 fields).\nTable: <dir>/T.DB"},
      {"header larger than the file", [](Files& f) { px::SetU16(f.db, px::header::kHeaderSize, 0xFFFF); },
       "The table is truncated (its header needs 65535 bytes, the file has 4096).\nTable: <dir>/T.DB"},
      {"block size code 0", [](Files& f) { px::SetU8(f.db, px::header::kMaxTableSize, 0); },
       "Not a Paradox table (block size code 0).\nTable: <dir>/T.DB"},
      {"block size code 255", [](Files& f) { px::SetU8(f.db, px::header::kMaxTableSize, 255); },
       "Not a Paradox table (block size code 255).\nTable: <dir>/T.DB"},
      {"record size 0", [](Files& f) { px::SetU16(f.db, px::header::kRecordSize, 0); },
       "Not a Paradox table (record size 0 does not fit in a block of 1024 bytes).\nTable: <dir>/T.DB"},
      {"alpha field of size 0", [](Files& f) { px::SetU8(f.db, 0x78 + 2 + 1, 0); },
       "Not a Paradox table (field 'Name' has the size 0).\nTable: <dir>/T.DB"},
      {"memo field shorter than its pointer", [](Files& f) { px::SetU8(f.db, 0x78 + 4 + 1, 5); },
       "Not a Paradox table (field 'Notes' has the size 5).\nTable: <dir>/T.DB"},
      {"first block past the end", [](Files& f) { px::SetU16(f.db, px::header::kFirstBlock, 3); },
       "Corrupt table header (first block 3 is past the end; the table has 2 blocks).\nTable: <dir>/T.DB"},
      {"every block number claimed, file of two blocks",
       [](Files& f) {
         // With the first block alone at 65535, the check against the table's 2 blocks would
         // refuse it. Claiming 65535 blocks gets past that, to the check against the file's size:
         // 2048 + 65535 * 1024 = 67109888, where the file has 4096.
         px::SetU16(f.db, px::header::kFileBlocks, 0xFFFF);
         px::SetU16(f.db, px::header::kFirstBlock, 0xFFFF);
       },
       "The table is truncated (data block 65535 ends at byte 67109888, the file has 4096).\nTable: <dir>/T.DB"},
      {"block pointing at itself", [](Files& f) { px::SetBlockNext(f.db, 1, 1); },
       "Corrupt data block 1 (next block 1 was read before: the block chain loops).\nTable: <dir>/T.DB"},
      // An empty block carries -recordSize; a flipped sign bit must not hide its record.
      {"last-record offset with its sign bit flipped",
       [](Files& f) { px::SetBlockAddDataSize(f.db, 2, static_cast<std::int16_t>(0x8000 | 0)); },
       "Corrupt data block 2 (its last record at offset -32768 is negative but not -54, the mark of an empty "
       "block).\nTable: <dir>/T.DB"},
      {"last-record offset -1", [](Files& f) { px::SetBlockAddDataSize(f.db, 1, -1); },
       "Corrupt data block 1 (its last record at offset -1 is negative but not -54, the mark of an empty "
       "block).\nTable: <dir>/T.DB"},
      // Block 2 starts at byte 3072; its one record ends 60 bytes into it.
      {"file cut inside the last record", [](Files& f) { px::Truncate(f.db, 3072 + 40); },
       "The table is truncated (data block 2 ends at byte 3132, the file has 3112).\nTable: <dir>/T.DB"},
      {"file cut inside a block header", [](Files& f) { px::Truncate(f.db, 3072 + 3); },
       "The table is truncated (data block 2 ends at byte 4096, the file has 3075).\nTable: <dir>/T.DB"},
      {"block past the header's count that does not point back",
       [](Files& f) {
         // The header now counts one block while block 1 still leads to block 2. The message
         // objects to the back link of block 2, which the 7 turns away from block 1.
         px::SetU16(f.db, px::header::kFileBlocks, 1);
         px::SetBlockPrev(f.db, 2, 7);
       },
       "Corrupt data block 1 (next block 2 is past the table's blocks and does not point back to it; the table "
       "has 1 blocks).\nTable: <dir>/T.DB"},
      {"first block past the header's count that does not begin a chain",
       [](Files& f) {
         px::SetU16(f.db, px::header::kFileBlocks, 1);
         px::SetU16(f.db, px::header::kFirstBlock, 2);
         px::SetBlockPrev(f.db, 2, 1);
       },
       "Corrupt table header (first block 2 is past the table's blocks and does not begin a chain; the table has 1 "
       "blocks).\nTable: <dir>/T.DB"},
      {"memo of 4 GB beside a memo file of 16 KiB",
       [](Files& f) { px::SetU32(f.db, RecordAt(f.db, 2, 0) + kMemoLengthInRecord, 0xFFFFFFFF); },
       "The memo file does not match the table (the block at 0x2000 holds 5000 bytes, the record says 4294967295)."
       "\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 3\nTable: <dir>/T.DB"},
      {"memo of 4 GB in the record and in its block",
       [](Files& f) {
         // The record and the block must agree on the length, or the reader stops at the mismatch
         // as in the case before. With both at 4294967295, the length has to be held against the
         // room in the block.
         px::SetU32(f.db, RecordAt(f.db, 2, 0) + kMemoLengthInRecord, 0xFFFFFFFF);
         px::SetU32(f.mb, SingleBlock(f) + 3, 0xFFFFFFFF);
         px::SetU16(f.mb, SingleBlock(f) + 1, 0xFFFF);
       },
       "The memo file does not match the table (the memo of 4294967295 bytes runs past its block at 0x2000)."
       "\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 3\nTable: <dir>/T.DB"},
      {"memo block past the end of the memo file",
       [](Files& f) { px::SetU32(f.db, RecordAt(f.db, 2, 0) + kMemoPtrInRecord, 0x7FFFFFFF); },
       "The memo file does not match the table (the block at 0x7FFFFF00 is past the end of the memo file)."
       "\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 3\nTable: <dir>/T.DB"},
      {"memo file cut inside a memo", [](Files& f) { px::Truncate(f.mb, SingleBlock(f) + 1000); },
       "The memo file does not match the table (the memo of 5000 bytes runs past its block at 0x2000)."
       "\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 3\nTable: <dir>/T.DB"},
      {"memo file cut inside a block header", [](Files& f) { px::Truncate(f.mb, SingleBlock(f) + 4); },
       "The memo file does not match the table (the block at 0x2000 is cut short)."
       "\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 3\nTable: <dir>/T.DB"},
      {"sub-allocated entry that does not exist",
       [](Files& f) {
         const std::size_t at = RecordAt(f.db, 1, 1) + kMemoPtrInRecord;
         px::SetU32(f.db, at, (px::GetU32(f.db, at) & ~0xFFu) | 0x40);
       },
       "The memo file does not match the table (entry 64 of the block at 0x1000 does not exist)."
       "\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 2\nTable: <dir>/T.DB"},
      {"sub-allocated entry running past its block",
       [](Files& f) {
         const std::uint32_t ptr = px::GetU32(f.db, RecordAt(f.db, 1, 1) + kMemoPtrInRecord);
         // An entry takes 5 bytes, and entries are addressed from offset 12 of the block. For
         // entry 63 of the block at 0x1000 that is 4096 + 12 + 5 * 63 = 4423; 0xFF in its first
         // byte makes the entry run past the end of the block.
         px::SetU8(f.mb, (ptr & ~0xFFu) + 12 + 5 * (ptr & 0xFF), 0xFF);
       },
       "The memo file does not match the table (entry 63 of the block at 0x1000 runs past its block)."
       "\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 2\nTable: <dir>/T.DB"},
      {"memo without a block", [](Files& f) { px::SetU32(f.db, RecordAt(f.db, 1, 1) + kMemoPtrInRecord, 0x000000FF); },
       "The memo file does not match the table (the memo of 100 bytes has no block)."
       "\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 2\nTable: <dir>/T.DB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files f = Written();
    c.patch(f);
    EXPECT_EQ(Failure(f), c.message);
    EXPECT_LT(g_largest.load(), std::size_t{1} << 20);
  }
}

// The same checks behind the cipher: patched in clear, then enciphered.
TEST_F(Damage, ProtectedTablesReportDamageAsWell) {
  // The record count case works out as follows: a last record at 18 * 54 = 972 means 972 / 54 + 1
  // = 19 records, while a block of 1024 bytes less its 6-byte header has room for 1018 / 54, so
  // 18.
  struct Case {
    const char* what;
    std::function<void(Files&)> patch;
    const char* message;
  } cases[] = {
      {"block pointing at itself", [](Files& f) { px::SetBlockNext(f.db, 2, 2); },
       "Corrupt data block 2 (next block 2 was read before: the block chain loops).\nTable: <dir>/T.DB"},
      {"record count over capacity", [](Files& f) { px::SetBlockAddDataSize(f.db, 1, 18 * kRecordSize); },
       "Corrupt data block 1 (it claims 19 records, it holds at most 18).\nTable: <dir>/T.DB"},
      {"last-record offset -1", [](Files& f) { px::SetBlockAddDataSize(f.db, 2, -1); },
       "Corrupt data block 2 (its last record at offset -1 is negative but not -54, the mark of an empty "
       "block).\nTable: <dir>/T.DB"},
      {"memo of 4 GB", [](Files& f) { px::SetU32(f.db, RecordAt(f.db, 2, 0) + kMemoLengthInRecord, 0xFFFFFFFF); },
       "The memo file does not match the table (the block at 0x2000 holds 5000 bytes, the record says 4294967295)."
       "\nMemo file: <dir>/T.MB\nField: Notes\nRecord: 3\nTable: <dir>/T.DB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files f = Written();
    c.patch(f);
    fuzz::ProtectTable(f.db, f.mb, pxcrypt::PasswordHeaderValue(fuzz::kFuzzPassword));
    EXPECT_EQ(Failure(f), c.message);
    EXPECT_LT(g_largest.load(), std::size_t{1} << 20);
  }
}

// Files that are there but cannot be read as a table: the open fails at once
// with the file's name, never blocks.
TEST_F(Damage, UnreadableFilesAreRefusedWithoutBlocking) {
  const Files intact = Written();
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* message;
  } cases[] = {
      {"empty table file", [&] { WriteFileBytes(dir_.File("T.DB"), ""); },
       "Not a Paradox table (the file is too short for a table header).\nTable: <dir>/T.DB"},
      {"FIFO in place of the table",
       [&] { ASSERT_EQ(mkfifo(dir_.File("T.DB").c_str(), 0600), 0); },
       "Cannot open the table: it is not a regular file\nTable: <dir>/T.DB"},
      {"FIFO in place of the memo file",
       [&] {
         WriteFileBytes(dir_.File("T.DB"), intact.db);
         // Opening a FIFO to read normally waits for a writer, and none comes here, so a plain
         // open would hang the test. ASSERT_EQ leaves just the lambda when it fails; the loop goes
         // on to the open.
         ASSERT_EQ(mkfifo(dir_.File("T.MB").c_str(), 0600), 0);
       },
       "Cannot open the memo file: it is not a regular file\nMemo file: <dir>/T.MB"},
      {"folder in place of the memo file",
       [&] {
         WriteFileBytes(dir_.File("T.DB"), intact.db);
         std::filesystem::create_directory(dir_.File("T.MB"));
       },
       "Cannot open the memo file: it is not a regular file\nMemo file: <dir>/T.MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What the last case left may be a file, a FIFO or a folder, and remove_all takes each of
    // them. A FIFO left in place would block the next write to T.DB, as nobody reads from it.
    std::filesystem::remove_all(dir_.File("T.DB"));
    std::filesystem::remove_all(dir_.File("T.MB"));
    c.make();
    TSession::Default().Reset();
    std::string message = "no failure";
    try {
      TTable t;
      t.SetDatabaseName(dir_.path().string());
      t.SetTableName("T.DB");
      t.Open();
    } catch (const EDBEngineError& e) {
      message = e.what();
    }
    const std::string dir = dir_.path().string();
    for (std::size_t at; (at = message.find(dir)) != std::string::npos;) message.replace(at, dir.size(), "<dir>");
    EXPECT_EQ(message, c.message);
  }
}

}  // namespace

namespace {

// A memo that needs more memory than is left fails before its buffers grow,
// naming the sizes; the table stays open and the memos that fit still read.
TEST(DamageWhileOpen, MemoLargerThanTheMemoryLeft) {
  TempDir dir;
  px::WriteTableFiles(dir.File("BIG.DB"), {{'M', 20, "Notes"}},
                      {{px::Str(std::string(3'000'000, 'x'))}, {px::Str(std::string(100, 'y'))}});
  // The probe holds for the whole process until it is taken off at the end of the test; left on,
  // it would tell later tests that 2 MB are free.
  SetAvailableMemoryProbe([]() -> std::uint64_t { return 2'000'000; });
  TTable t;
  t.SetDatabaseName(dir.path().string());
  t.SetTableName("BIG.DB");
  t.Open();
  std::string text;
  try {
    t.GetFieldText(0, text);
    // ADD_FAILURE notes the failure and goes on, so the probe is still removed below; FAIL would
    // return from the test first.
    ADD_FAILURE() << "read a memo larger than the memory left";
  } catch (const ENotEnoughMemory& e) {
    // The need is reckoned at 6 MB for a memo of 3,000,000 bytes, about twice its length, so more
    // than the finished text is counted.
    EXPECT_STREQ(e.what(), "Not enough memory (6 MB needed, 2 MB available)");
  }
  t.Next();
  t.GetFieldText(0, text);
  EXPECT_EQ(text, std::string(100, 'y'));
  SetAvailableMemoryProbe(nullptr);
}

// The memo file cut while the table is open: the size taken at the open no
// longer holds, and the short read says so.
TEST(DamageWhileOpen, MemoFileCutWhileTheTableIsOpen) {
  TempDir dir;
  const Files f = Written();
  WriteFileBytes(dir.File("T.DB"), f.db);
  WriteFileBytes(dir.File("T.MB"), f.mb);
  TTable t;
  t.SetDatabaseName(dir.path().string());
  t.SetTableName("T.DB");
  t.Open();
  // 4096 is 0x1000, the start of the block that holds record 2's memo, so that memo is gone from
  // the file while the open table still points to it.
  px::TruncateFile(dir.File("T.MB"), 4096);
  std::string text;
  // Record 1's memo fits in the 20-byte leader inside the record, so the cut does not touch it.
  t.GetFieldText(2, text);
  EXPECT_EQ(text, "short");
  t.Next();
  try {
    t.GetFieldText(2, text);
    FAIL() << "read a memo past the cut";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(std::string(e.what()), "Unexpected end of file at offset 4096 (the file was truncated or changed while "
                                     "it was read).\nMemo file: " + dir.File("T.MB"));
  }
  EXPECT_TRUE(t.Active());
}

}  // namespace
