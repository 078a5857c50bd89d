/*
 * Tests the Paradox table cipher and the two kinds of login, table passwords and alias logins, at
 * rising levels. The cipher tests compare pxcrypt with files written by pxlib, so the expected
 * bytes do not come from the code under test. The login tests drive a TSession with scripted
 * prompts that record how they were asked, and turn exceptions into strings to compare. The last
 * groups go through TTable and AliasFolder, where a clear table, a temporary folder or an alias
 * file provides the expected result. Table passwords are remembered per session; alias logins
 * leave none behind.
 */
#include "db/Login.h"

#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}

#include <crypt.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "db/EDBEngineError.h"
#include "db/Session.h"
#include "db/FieldTypes.h"
#include "db/Field.h"
#include "db/Table.h"
#include "db/crypt/Cipher.h"
#include "support/PxlibTables.h"
#include "support/TempDir.h"

namespace {

// ---------------------------------------------------------------------------
// Tables written by pxlib, the independent writer.

std::uint16_t U16(const std::string& bytes, std::size_t at) {
  // Both bytes go through unsigned char first, since a plain char above 0x7F could be negative and
  // its sign bits would spill into the result. The low byte comes first: bytes 9A 44 give 0x449A.
  // An offset past the end throws from at() instead of reading stray memory.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                    static_cast<unsigned char>(bytes.at(at + 1)) << 8);
}

std::uint32_t U32(const std::string& bytes, std::size_t at) {
  // The upper half is widened before the shift; as a promoted int, a half of 0x8000 or more would
  // overflow when moved up 16 bits. Bytes 9A 44 25 6E give 0x6E25449A.
  return U16(bytes, at) | static_cast<std::uint32_t>(U16(bytes, at + 2)) << 16;
}

// The layout of the test table: Name A12, Count S, Total I, Amount N, Day D,
// Notes M20 (10-byte leader), Flag L.
constexpr int kNotesOffset = 12 + 2 + 4 + 8 + 4;
constexpr int kNotesSize = 20;
// The offset is 30 and the record 51 bytes. The header's own record size is checked against this,
// so a changed column needs the same change here and in WritePxTable.
constexpr int kRecordSize = kNotesOffset + kNotesSize + 1;
constexpr int kRows = 300;

// Error handler given to pxlib that drops its messages; failures show up through the return codes
// checked below.
void Quiet(pxdoc_t*, int, const char*, void*) {}

// Writes the test table (and its .MB) with `rows` records; protected with
// `password` when it is not null.
void WritePxTable(const std::string& path, const char* password, int rows = kRows) {
  pxdoc_t* doc = PX_new2(Quiet, nullptr, nullptr, nullptr);
  ASSERT_NE(doc, nullptr);
  struct Column {
    const char* name;
    char type;
    int length;
  } columns[] = {{"Name", pxfAlpha, 12},       {"Count", pxfShort, 2}, {"Total", pxfLong, 4},
               {"Amount", pxfNumber, 8},     {"Day", pxfDate, 4},    {"Notes", pxfMemoBLOb, kNotesSize},
               {"Flag", pxfLogical, 1}};
  constexpr int kFields = sizeof columns / sizeof columns[0];
  // The array and the names come from the document's own allocator, because they are handed over
  // to pxlib and this function does not free them.
  auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t) * kFields, "fields"));
  for (int i = 0; i < kFields; ++i) {
    fields[i].px_fname = PX_strdup(doc, columns[i].name);
    fields[i].px_ftype = columns[i].type;
    fields[i].px_flen = columns[i].length;
    fields[i].px_fdc = 0;
  }
  ASSERT_EQ(PX_create_file(doc, fields, kFields, path.c_str(), pxfFileTypNonIndexDB), 0);
  // Swaps the last two characters, so P.DB gets P.MB beside it.
  std::string blobPath = path.substr(0, path.size() - 2) + "MB";
  ASSERT_EQ(PX_set_blob_file(doc, blobPath.c_str()), 0);
  // Set before the first record is put, so that no record is written under another setting.
  // Without a password the same steps give the clear twin of the table.
  if (password != nullptr) {
    ASSERT_EQ(PX_set_parameter(doc, "password", password), 0);
  }

  std::vector<char> record(kRecordSize);
  for (int row = 0; row < rows; ++row) {
    // The buffer is reused for each row, so it is zeroed first; otherwise the tail of a longer
    // name or old memo bytes could stay in the next record.
    std::fill(record.begin(), record.end(), '\0');
    std::string name = "Row " + std::to_string(row);
    // The shortest note, "Notes of row 0", has 14 characters and so is already longer than the
    // 10-byte leader. Up to 39 asterisks then vary the length.
    std::string notes = "Notes of row " + std::to_string(row) + std::string(static_cast<std::size_t>(row % 40), '*');
    int at = 0;
    PX_put_data_alpha(doc, record.data() + at, 12, name.data());
    at += 12;
    // Runs from -100 to 199 over the default 300 rows, so both signs are stored.
    PX_put_data_short(doc, record.data() + at, 2, static_cast<short>(row - 100));
    at += 2;
    PX_put_data_long(doc, record.data() + at, 4, row * 1000 + 7);
    at += 4;
    PX_put_data_double(doc, record.data() + at, 8, row * 0.25 - 3);
    at += 8;
    // The day of the month goes from 3 to 22 February and starts over, so no row asks for a date
    // that does not exist.
    PX_put_data_long(doc, record.data() + at, 4, PX_GregorianToSdn(2001, 2, 3 + row % 20) - 1721425);
    at += 4;
    PX_put_data_blob(doc, record.data() + at, kNotesSize, notes.data(), static_cast<int>(notes.size()));
    at += kNotesSize;
    PX_put_data_byte(doc, record.data() + at, 1, static_cast<char>(row % 2 ? 0x81 : 0x80));
    ASSERT_GE(PX_put_record(doc, record.data()), 0);
  }
  // Closing comes before freeing the document, and both before the caller reads the file back from
  // disk.
  PX_close(doc);
  PX_delete(doc);
}

TEST(Cipher, HeaderValueOfPasswordMatchesWhatPxlibWrites) {
  EXPECT_EQ(pxcrypt::PasswordHeaderValue("secret"), 0x6E25449Au);

  // pxlib as the independent source of more values: short, long and
  // high-byte passwords.
  const char* passwords[] = {"a", "secret", "Tr0ub4dor&3 correct horse", "p\xE4ss\x80"};
  TempDir dir;
  for (const char* password : passwords) {
    SCOPED_TRACE(password);
    std::string path = dir.File("P.DB");
    // Each round writes the same P.DB again. Two rows are enough because only the header is read.
    WritePxTable(path, password, 2);
    std::string bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 0x78u);
    // A protected table carries this marker at 0x25 and the value of its password at 0x5C; the
    // decryption test below relies on the same two places.
    EXPECT_EQ(U32(bytes, 0x25), 0xFF00FF00u);
    EXPECT_EQ(pxcrypt::PasswordHeaderValue(password), U32(bytes, 0x5C));
  }
}

TEST(Cipher, PasswordsThatDifferGiveOtherValues) {
  // Zero is also what an unprotected table holds at 0x5C, so an empty password cannot be told from
  // none.
  EXPECT_EQ(pxcrypt::PasswordHeaderValue(""), 0u);
  // Letter case, a trailing space and a missing last letter must all count.
  EXPECT_NE(pxcrypt::PasswordHeaderValue("Secret"), 0x6E25449Au);
  EXPECT_NE(pxcrypt::PasswordHeaderValue("secret "), 0x6E25449Au);
  EXPECT_NE(pxcrypt::PasswordHeaderValue("secre"), 0x6E25449Au);
}

TEST(Cipher, DecryptedBlocksOfPxlibProtectedTableEqualTheClearTable) {
  TempDir dir;
  WritePxTable(dir.File("CLEAR.DB"), nullptr);
  WritePxTable(dir.File("LOCKED.DB"), "secret");
  const std::string clear = ReadFileBytes(dir.File("CLEAR.DB"));
  std::string locked = ReadFileBytes(dir.File("LOCKED.DB"));
  ASSERT_GE(clear.size(), 0x78u);
  // Equal sizes show that encryption moves nothing, so the offsets taken from the clear header
  // below hold for both files.
  ASSERT_EQ(clear.size(), locked.size());

  EXPECT_EQ(U32(clear, 0x5C), 0u);
  EXPECT_EQ(U32(locked, 0x25), 0xFF00FF00u);
  const std::uint32_t value = U32(locked, 0x5C);
  EXPECT_EQ(value, 0x6E25449Au);

  const std::size_t headerSize = U16(clear, 0x02);
  // The header gives the block size in KiB in a single byte; a value of 2 means 2048 bytes.
  const std::size_t blockSize = static_cast<std::size_t>(static_cast<unsigned char>(clear[0x05])) * 1024;
  const unsigned fileBlocks = U16(clear, 0x0C);
  ASSERT_EQ(U16(clear, 0x00), kRecordSize);
  ASSERT_GE(fileBlocks, 3u) << "the table should span several blocks, so that d varies";
  ASSERT_EQ(clear.size(), headerSize + fileBlocks * blockSize);
  // The header stays in clear: the field names can be read without a key.
  EXPECT_NE(locked.find("Amount"), std::string::npos);

  int recordsCompared = 0;
  // Blocks are numbered from 1, and the number is part of the key. Counting from 0 would decrypt
  // each block with its neighbour's key.
  for (unsigned n = 1; n <= fileBlocks; ++n) {
    SCOPED_TRACE("block " + std::to_string(n));
    const std::size_t start = headerSize + (n - 1) * blockSize;
    const std::string clearBlock = clear.substr(start, blockSize);
    std::string block = locked.substr(start, blockSize);
    // Without this check, a file that pxlib left in clear together with a decryption that does
    // nothing would pass.
    ASSERT_NE(block, clearBlock) << "pxlib did not encrypt the block";
    pxcrypt::DecryptDataBlock(reinterpret_cast<std::uint8_t*>(block.data()), block.size(), value, n);

    ASSERT_EQ(block.substr(0, 6), clearBlock.substr(0, 6)) << "block header";
    // This field is the offset of the last record, not a byte count, and it is signed. With
    // 51-byte records, 0 means one record, 102 means three, and a negative number means an empty
    // block.
    const auto addDataSize = static_cast<std::int16_t>(U16(block, 4));
    const int count = addDataSize < 0 ? 0 : addDataSize / kRecordSize + 1;
    for (int r = 0; r < count; ++r) {
      SCOPED_TRACE("record " + std::to_string(r));
      const std::size_t at = 6 + static_cast<std::size_t>(r) * kRecordSize;
      // Every byte but the BLOb pointer (4 bytes after the 10-byte leader),
      // whose slot number pxlib chooses differently when it encrypts.
      const std::size_t pointer = at + kNotesOffset + 10;
      EXPECT_EQ(block.substr(at, pointer - at), clearBlock.substr(at, pointer - at));
      // The rest of the record is 51 - 44 = 7 bytes: the last 6 of the notes field and the flag.
      EXPECT_EQ(block.substr(pointer + 4, kRecordSize - (pointer + 4 - at)),
                clearBlock.substr(pointer + 4, kRecordSize - (pointer + 4 - at)));
      ++recordsCompared;
    }
  }
  // Guards against a loop that passes because it found few records or none.
  EXPECT_EQ(recordsCompared, kRows);
}

// Repeatable test bytes. The i >> 8 term makes the 256-byte units differ from each other; i * 131
// alone repeats after 256 bytes, and mixed-up units would go unnoticed.
std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + seed * 17 + (i >> 8)) ^ seed);
  return bytes;
}

TEST(Cipher, EncryptThenDecryptGivesTheBytesBack) {
  // The numbers sit at the edges: block 256 is 0 modulo 256, block 65535 is 255, and in 0xFFFFFFFF
  // both low bytes are 0xFF, so the a + 1 and b + 1 of the memo key leave the range of a byte.
  // Each size is a whole number of 256-byte units.
  struct Case {
    std::uint32_t value;
    std::uint32_t blockNumber;
    std::size_t size;
  } cases[] = {{0x6E25449A, 1, 2048}, {0x00010001, 256, 4096}, {0xFFFFFFFF, 65535, 1024}, {0x12345678, 7, 32768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " block " + std::to_string(c.blockNumber));
    const std::vector<std::uint8_t> original = Pattern(c.size, c.blockNumber);
    std::vector<std::uint8_t> block = original;
    pxcrypt::EncryptDataBlock(block.data(), block.size(), c.value, c.blockNumber);
    // A round trip alone would also succeed if neither direction changed anything, so the
    // encrypted bytes must differ from the original, and the memo form from the block form.
    EXPECT_NE(block, original);
    std::vector<std::uint8_t> memo = original;
    pxcrypt::EncryptMemoUnits(memo.data(), memo.size(), c.value);
    EXPECT_NE(memo, block);

    pxcrypt::DecryptDataBlock(block.data(), block.size(), c.value, c.blockNumber);
    EXPECT_EQ(block, original);
    pxcrypt::DecryptMemoUnits(memo.data(), memo.size(), c.value);
    EXPECT_EQ(memo, original);
  }
}

TEST(Cipher, KeysOfDataBlockUnitsAndMemoUnits) {
  // Units of a block differ in c (unit index) and d (block number mod 256);
  // the high 16 bits of the value are no part of the key.
  const std::vector<std::uint8_t> original = Pattern(1024, 3);
  std::vector<std::uint8_t> a = original;
  std::vector<std::uint8_t> b = original;
  pxcrypt::DecryptDataBlock(a.data(), a.size(), 0x6E25449A, 3);
  // 259 modulo 256 is 3, and only the high half of the value differs from the call above, so both
  // calls must use the same keys.
  pxcrypt::DecryptDataBlock(b.data(), b.size(), 0x0000449A, 259);
  EXPECT_EQ(a, b);
  std::vector<std::uint8_t> c = original;
  pxcrypt::DecryptDataBlock(c.data(), c.size(), 0x6E25449A, 4);
  EXPECT_NE(a, c);
  // Unit k of a block equals a one-unit block decrypted with c = k: compare
  // unit 2 (c = 2) against unit 0 of the same bytes keyed by hand.
  std::array<std::uint8_t, 256> unit{};
  // The key bytes are the low byte of the value, its second byte, the unit index and the block
  // number. Offset 512 is the start of unit 2.
  pxcrypt::DecryptUnit(original.data() + 512, unit.data(), {0x9A, 0x44, 2, 3});
  EXPECT_TRUE(std::equal(unit.begin(), unit.end(), a.begin() + 512));

  // A memo unit is keyed (a, b, a + 1, b + 1) wherever it lies: the same key
  // as data-block unit a + 1 of block b + 1.
  std::vector<std::uint8_t> memo(original.begin(), original.begin() + 256);
  pxcrypt::DecryptMemoUnits(memo.data(), memo.size(), 0x6E25449A);
  // Here a is 0x9A and b is 0x44, so the matching unit has index 0x9B in block 0x45. The buffer
  // holds 0x9C units to make that index the last one.
  std::vector<std::uint8_t> dataBlock = Pattern(256 * 0x9C, 3);
  std::copy(original.begin(), original.begin() + 256, dataBlock.begin() + 256 * 0x9B);
  pxcrypt::DecryptDataBlock(dataBlock.data(), dataBlock.size(), 0x6E25449A, 0x45);
  EXPECT_TRUE(std::equal(memo.begin(), memo.end(), dataBlock.begin() + 256 * 0x9B));
}

TEST(Cipher, TrailingPartUnitIsLeftAlone) {
  // One full unit and 100 bytes more. The full unit must change and the rest must not, for data
  // blocks and memos alike.
  const std::vector<std::uint8_t> original = Pattern(256 + 100, 9);
  std::vector<std::uint8_t> block = original;
  pxcrypt::DecryptDataBlock(block.data(), block.size(), 0x6E25449A, 1);
  EXPECT_FALSE(std::equal(block.begin(), block.begin() + 256, original.begin()));
  EXPECT_TRUE(std::equal(block.begin() + 256, block.end(), original.begin() + 256));
  std::vector<std::uint8_t> memo = original;
  pxcrypt::DecryptMemoUnits(memo.data(), memo.size(), 0x6E25449A);
  EXPECT_TRUE(std::equal(memo.begin() + 256, memo.end(), original.begin() + 256));
}

// ---------------------------------------------------------------------------
// Unlocking protected tables.

class FakePasswordPrompt : public IPasswordPrompt {
 public:
  explicit FakePasswordPrompt(std::vector<std::optional<std::string>> answers) : answers_(std::move(answers)) {}
  std::optional<std::string> AskTablePassword(const std::string& tableName, bool rejected) override {
    tables.push_back(tableName);
    rejectedFlags.push_back(rejected);
    if (next_ >= answers_.size()) return std::nullopt;  // a runaway loop ends as a cancel
    return answers_[next_++];
  }
  std::vector<std::string> tables;
  std::vector<bool> rejectedFlags;

 private:
  std::vector<std::optional<std::string>> answers_;
  std::size_t next_ = 0;
};

constexpr std::uint32_t kSecret = 0x6E25449A;  // pxcrypt::PasswordHeaderValue("secret"), as pxlib writes it

// Turns the outcome into a string so that success and failure can be compared in one way. Other
// exception types are not caught and fail the test.
std::string UnlockError(TSession& session, const std::string& table, std::uint32_t value) {
  try {
    session.Login().UnlockTable(table, value);
  } catch (const EDBEngineError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(LoginUnlockTable, AsksUntilRightOrCancelled) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> answers;
    std::vector<bool> rejectedFlags;
    const char* error;  // nullptr: opens
  } cases[] = {
      {"right at once", {"secret"}, {false}, nullptr},
      {"wrong, then right", {"Secret", "secre", "secret"}, {false, true, true}, nullptr},
      {"cancelled", {std::nullopt}, {false}, "Table is password-protected.\nTable: ORDERS.DB"},
      {"wrong, then cancelled", {"nope", std::nullopt}, {false, true}, "Table is password-protected.\nTable: ORDERS.DB"},
      {"empty answer is wrong", {"", "secret"}, {false, true}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each case, because a password remembered from an earlier one would open
    // the table without a question.
    TSession session;
    FakePasswordPrompt prompt(c.answers);
    session.SetPasswordPrompt(&prompt);
    const std::string error = UnlockError(session, "ORDERS.DB", kSecret);
    EXPECT_EQ(error, c.error ? c.error : "(no error)");
    EXPECT_EQ(prompt.rejectedFlags, c.rejectedFlags);
    EXPECT_EQ(prompt.tables, std::vector<std::string>(c.rejectedFlags.size(), "ORDERS.DB"));
    // Only the answer that opened the table is kept; rejected ones such as "Secret" must not get
    // into the list.
    EXPECT_EQ(session.RememberedPasswords(), c.error ? std::vector<std::string>{} : std::vector<std::string>{"secret"});
    // The password is in no message.
    EXPECT_EQ(error.find("secret"), std::string::npos);
  }
}

TEST(LoginUnlockTable, RememberedPasswordOpensTheNextTableWithoutAsking) {
  TSession session;
  // The wrong first answer makes two questions for the first table. After that the script is used
  // up, so a further question counts as Cancel.
  FakePasswordPrompt prompt({"other", "secret"});
  session.SetPasswordPrompt(&prompt);
  ASSERT_EQ(UnlockError(session, "ORDERS.DB", kSecret), "(no error)");
  ASSERT_EQ(prompt.tables.size(), 2u);

  EXPECT_EQ(UnlockError(session, "CUSTOMER.DB", kSecret), "(no error)");
  EXPECT_EQ(prompt.tables.size(), 2u) << "asked again for a remembered password";

  // A table under another password still asks.
  EXPECT_EQ(UnlockError(session, "PARTS.DB", pxcrypt::PasswordHeaderValue("a")), "Table is password-protected.\nTable: PARTS.DB");
  EXPECT_EQ(prompt.tables.back(), "PARTS.DB");

  // Reset forgets the passwords.
  session.Reset();
  // The error alone shows that the password is gone: had it been kept, the table would open
  // without reaching this prompt.
  FakePasswordPrompt second({std::nullopt});
  session.SetPasswordPrompt(&second);
  EXPECT_EQ(UnlockError(session, "ORDERS.DB", kSecret), "Table is password-protected.\nTable: ORDERS.DB");
}

TEST(LoginUnlockTable, ChecksAllThirtyTwoBits) {
  // Same key (low 16 bits) as "secret", other check value.
  TSession session;
  FakePasswordPrompt prompt({"secret"});
  session.SetPasswordPrompt(&prompt);
  EXPECT_EQ(UnlockError(session, "ORDERS.DB", 0x1234449A), "Table is password-protected.\nTable: ORDERS.DB");
  // The right-looking password is rejected, the second question finds the script empty, and that
  // ends the loop.
  EXPECT_EQ(prompt.rejectedFlags, (std::vector<bool>{false, true}));
}

TEST(LoginUnlockTable, WithoutPromptFailsAndClearTableNeedsNone) {
  TSession session;
  // With nobody to ask, the result is the same error as after Cancel, naming the table just as the
  // caller gave it.
  EXPECT_EQ(UnlockError(session, "/data/ORDERS.DB", kSecret), "Table is password-protected.\nTable: /data/ORDERS.DB");
  // A value of 0 marks a table without protection, which opens even though the session has no
  // prompt.
  EXPECT_EQ(UnlockError(session, "/data/ORDERS.DB", 0), "(no error)");
}

// ---------------------------------------------------------------------------
// Alias logins.

class FakeLoginPrompt : public ILoginPrompt {
 public:
  explicit FakeLoginPrompt(std::vector<std::optional<std::string>> answers) : answers_(std::move(answers)) {}
  std::optional<std::string> AskLogin(const std::string& aliasName, std::string& userName, bool rejected) override {
    aliases.push_back(aliasName);
    userNames.push_back(userName);
    rejectedFlags.push_back(rejected);
    if (next_ >= answers_.size()) return std::nullopt;
    return answers_[next_++];
  }
  std::vector<std::string> aliases;
  std::vector<std::string> userNames;
  std::vector<bool> rejectedFlags;

 private:
  std::vector<std::optional<std::string>> answers_;
  std::size_t next_ = 0;
};

// `openssl passwd -6 -salt abc secret`
const std::string kSecretHash =
    "$6$abc$IdWKNKTJEb8LxY7CGg8YBXlvtfZzFw7Mp/r6niK9YB2mdvgY..TKjv1T..8RadRt2qvUHYRLr/TsVArtr91iR1";
// `openssl passwd -6 -salt abc 'pässword'` in a UTF-8 terminal
const std::string kUtf8Hash =
    "$6$abc$We/zNc8oYCOt9Gy7wjQNaIZrsfcArOZgXUJBix2o20WroMAFqNTB8UqGL792.xnxbJDEdGcXwRAMK/zy7svCJ/";

// Alias and user name are fixed, so the tests can expect "UserData" and "me" in the prompt and in
// the messages.
std::string LoginError(TSession& session, const std::string& hash) {
  try {
    session.Login().VerifyAlias("UserData", "me", hash);
  } catch (const EDBEngineError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(LoginVerifyAlias, AsksUntilRightOrCancelled) {
  struct Case {
    const char* name;
    std::string hash;
    std::vector<std::optional<std::string>> answers;
    std::vector<bool> rejectedFlags;
    const char* error;
  } cases[] = {
      {"right at once", kSecretHash, {"secret"}, {false}, nullptr},
      {"wrong, then right", kSecretHash, {"Secret", "", "secret"}, {false, true, true}, nullptr},
      {"cancelled", kSecretHash, {std::nullopt}, {false}, "Cannot connect to database 'UserData'"},
      {"wrong, then cancelled", kSecretHash, {"x", std::nullopt}, {false, true}, "Cannot connect to database 'UserData'"},
      {"typed in Windows-1252, hashed as UTF-8", kUtf8Hash, {"p\xE4ssword"}, {false}, nullptr},
      {"UTF-8 hash, other letter", kUtf8Hash, {"p\xE5ssword", std::nullopt}, {false, true},
       "Cannot connect to database 'UserData'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSession session;
    FakeLoginPrompt prompt(c.answers);
    session.SetLoginPrompt(&prompt);
    EXPECT_EQ(LoginError(session, c.hash), c.error ? c.error : "(no error)");
    EXPECT_EQ(prompt.rejectedFlags, c.rejectedFlags);
    EXPECT_EQ(prompt.aliases, std::vector<std::string>(c.rejectedFlags.size(), "UserData"));
    EXPECT_EQ(prompt.userNames, std::vector<std::string>(c.rejectedFlags.size(), "me"));
    // A login remembers nothing.
    EXPECT_TRUE(session.RememberedPasswords().empty());
  }
}

TEST(LoginVerifyAlias, HashMadeWithCryptR) {
  // The struct must start zeroed for crypt_r, and the hash it returns may point into it, so it has
  // to live as long as the hash is used.
  crypt_data data{};
  const char* hash = crypt_r("s3cr3t!", "$6$fixedsalt$", &data);
  ASSERT_NE(hash, nullptr);
  TSession session;
  // The first answer lacks only the final character and must be rejected.
  FakeLoginPrompt prompt({"s3cr3t", "s3cr3t!"});
  session.SetLoginPrompt(&prompt);
  EXPECT_EQ(LoginError(session, hash), "(no error)");
  EXPECT_EQ(prompt.rejectedFlags, (std::vector<bool>{false, true}));
}

// Such settings must be refused before the user is bothered. The prompt holds a plausible answer,
// so a question asked anyway would show in its flags.
TEST(LoginVerifyAlias, FailsWithoutAskingWhenNoPasswordCanMatch) {
  struct Case {
    const char* name;
    std::string hash;
    const char* context;
  } cases[] = {
      {"no PASSWORD setting", "",
       "The alias has a USER NAME but no PASSWORD setting (a crypt(3) hash) to check the login against."},
      {"not a hash", "secret",
       "The PASSWORD setting of the alias is not a complete crypt(3) hash of a supported method."},
      {"salt only", "$6$abc$",
       "The PASSWORD setting of the alias is not a complete crypt(3) hash of a supported method."},
      {"cut short", kSecretHash.substr(0, 40),
       "The PASSWORD setting of the alias is not a complete crypt(3) hash of a supported method."},
      {"unknown method", "$99$abc$xyz",
       "The PASSWORD setting of the alias is not a complete crypt(3) hash of a supported method."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSession session;
    FakeLoginPrompt prompt({"secret"});
    session.SetLoginPrompt(&prompt);
    EXPECT_EQ(LoginError(session, c.hash), std::string("Cannot connect to database 'UserData'\n") + c.context);
    EXPECT_TRUE(prompt.rejectedFlags.empty()) << "asked for a login that cannot succeed";
  }
}

TEST(LoginVerifyAlias, WithoutPromptFails) {
  TSession session;
  // The bare message, with no second line: the hash is sound, there is only nobody to ask.
  EXPECT_EQ(LoginError(session, kSecretHash), "Cannot connect to database 'UserData'");
}

// ---------------------------------------------------------------------------
// Protected tables read through TTable.

// Every value of every record, one line per record.
std::vector<std::string> ReadAll(TTable& t) {
  std::vector<std::string> rows;
  for (; !t.Eof(); t.Next()) {
    std::string row;
    for (int i = 0; i < t.FieldCount(); ++i) {
      TField& field = t.Fields(i);
      row += field.FieldName() + "=";
      // Checked before the type, so that a null stays distinct from 0 or an empty text in the
      // comparison.
      if (field.IsNull()) {
        row += "null";
      } else if (field.DataType() == ftFloat || field.DataType() == ftCurrency) {
        // Six decimals, so 1.25 becomes 1.250000. Types not named here, dates among them, are
        // printed as integers.
        row += std::to_string(t.GetFieldFloat(i));
      } else if (field.DataType() == ftString || field.DataType() == ftMemo) {
        std::string text;
        t.GetFieldText(i, text);
        row += text;
      } else {
        row += std::to_string(t.GetFieldInteger(i));
      }
      row += ';';
    }
    rows.push_back(row);
    // Stops a cursor that never reaches the end, so that the test fails instead of hanging.
    if (rows.size() > 100000) break;
  }
  return rows;
}

// 150 records in 1 KiB blocks, so the table spans several blocks; memos that
// fit their leader (pxlib leaves the memo file of a protected table in clear).
PxTable ClearTestTable(bool memosInMemoFile) {
  PxTable table;
  table.blockKiB = 1;
  table.columns = {{"N", 'I'}, {"Name", 'A', 20}, {"Price", '$'}, {"Day", 'D'}, {"Note", 'M', 20}};
  for (int i = 1; i <= 150; ++i) {
    std::string note = "n" + std::to_string(i);
    if (memosInMemoFile && i % 7 == 0) note = std::string(static_cast<std::size_t>(i), 'a' + i % 26);
    if (memosInMemoFile && i == 140) note = std::string(3000, 'Z') + "end";
    // The day is null in each fifth row, so nulls go through the comparison too.
    table.rows.push_back({PxValue::Integer(i), PxValue::Text("row " + std::to_string(i)), PxValue::Double(i * 1.25),
                          i % 5 ? PxValue::Integer(728783 + i) : PxValue::Null(), PxValue::Text(note)});
  }
  return table;
}

class ProtectedTableTest : public testing::Test {
 protected:
  void SetUp() override {
    PxTable clear = ClearTestTable(false);
    WritePxlibTable(dir_.File("CLEAR.DB"), clear);
    // The same table object is written again with only the password changed, so the three files
    // hold the same records.
    clear.password = "secret";
    WritePxlibTable(dir_.File("LOCKED.DB"), clear);
    WritePxlibTable(dir_.File("LOCKED2.DB"), clear);
  }
  // Uses a new TTable for each call; whatever carries over between two calls can only come from
  // the session or the files.
  std::vector<std::string> Read(TSession& session, const std::string& name) {
    TTable t(&session);
    t.SetDatabaseName(dir_.path().string());
    t.SetTableName(name);
    t.Open();
    return ReadAll(t);
  }
  TempDir dir_;
};

TEST_F(ProtectedTableTest, PxlibProtectedTableGivesTheValuesOfTheClearOne) {
  TSession session;
  FakePasswordPrompt prompt({"wrong", "secret"});
  session.SetPasswordPrompt(&prompt);
  // The clear table is read first and its values are checked against literals below, so the locked
  // tables are compared with something already known to be right.
  const std::vector<std::string> clear = Read(session, "CLEAR.DB");
  EXPECT_TRUE(prompt.tables.empty()) << "a clear table asked for a password";
  ASSERT_EQ(clear.size(), 150u);
  EXPECT_EQ(clear[0], "N=1;Name=row 1;Price=1.250000;Day=728784;Note=n1;");
  EXPECT_EQ(clear[4], "N=5;Name=row 5;Price=6.250000;Day=null;Note=n5;");

  EXPECT_EQ(Read(session, "LOCKED.DB"), clear);
  // Two entries for one table: one for the wrong answer and one for the right one.
  EXPECT_EQ(prompt.tables, (std::vector<std::string>{"LOCKED.DB", "LOCKED.DB"}));
  EXPECT_EQ(prompt.rejectedFlags, (std::vector<bool>{false, true}));

  // Another table under the same password opens without asking.
  EXPECT_EQ(Read(session, "LOCKED2.DB"), clear);
  EXPECT_EQ(prompt.tables.size(), 2u);
}

TEST_F(ProtectedTableTest, CancelLeavesTheTableClosed) {
  TSession session;
  FakePasswordPrompt prompt({std::nullopt});
  session.SetPasswordPrompt(&prompt);
  TTable t(&session);
  t.SetDatabaseName(dir_.path().string());
  t.SetTableName("LOCKED.DB");
  try {
    t.Open();
    ADD_FAILURE() << "opened without a password";
  } catch (const EDBEngineError& e) {
    // The message has the table name as set, without the folder.
    EXPECT_STREQ(e.what(), "Table is password-protected.\nTable: LOCKED.DB");
  }
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(prompt.tables.size(), 1u);
}

// pxlib does not encrypt memo files, so this protected copy of a clear pxlib
// table is made here: its data blocks and its memo file go through the cipher
// (the data-block half is checked against pxlib above).
TEST(ProtectedTable, MemosInTheMemoFileAreDecrypted) {
  TempDir dir;
  WritePxlibTable(dir.File("CLEAR.DB"), ClearTestTable(true));
  std::string db = ReadFileBytes(dir.File("CLEAR.DB"));
  std::string mb = ReadFileBytes(dir.File("CLEAR.MB"));
  ASSERT_GE(db.size(), 0x78u);
  // The notes must really have reached the memo file, or the comparison at the end would say
  // nothing about decrypting it.
  ASSERT_GT(mb.size(), 4096u);
  const std::size_t headerSize = U16(db, 0x02);
  const std::size_t blockSize = static_cast<std::size_t>(static_cast<unsigned char>(db[0x05])) * 1024;
  const unsigned fileBlocks = U16(db, 0x0C);
  ASSERT_EQ(db.size(), headerSize + fileBlocks * blockSize);
  const std::uint32_t value = 0x6E25449A;  // "secret"
  // Marks the header as protected, low byte first, just where pxlib puts it: 00 FF 00 FF at 0x25
  // and 9A 44 25 6E at 0x5C. The rest of the header stays in clear.
  for (int i = 0; i < 4; ++i) {
    db[0x25 + i] = static_cast<char>((0xFF00FF00u >> (8 * i)) & 0xFF);
    db[0x5C + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  for (unsigned n = 1; n <= fileBlocks; ++n) {
    pxcrypt::EncryptDataBlock(reinterpret_cast<std::uint8_t*>(db.data()) + headerSize + (n - 1) * blockSize, blockSize,
                              value, n);
  }
  // The cipher skips a trailing part unit, so an unpadded tail would stay unencrypted. 4097 bytes
  // become 4352, while 4096 stay as they are.
  mb.resize((mb.size() + 255) / 256 * 256, '\0');  // a protected memo file is whole units
  pxcrypt::EncryptMemoUnits(reinterpret_cast<std::uint8_t*>(mb.data()), mb.size(), value);
  // Both files share the base name LOCKED, as CLEAR.DB and CLEAR.MB do, so that the memo file
  // belongs to its table.
  WriteFileBytes(dir.File("LOCKED.DB"), db);
  WriteFileBytes(dir.File("LOCKED.MB"), mb);

  TSession session;
  FakePasswordPrompt prompt({"secret"});
  session.SetPasswordPrompt(&prompt);
  auto read = [&](const char* name) {
    TTable t(&session);
    t.SetDatabaseName(dir.path().string());
    t.SetTableName(name);
    t.Open();
    return ReadAll(t);
  };
  const std::vector<std::string> clear = read("CLEAR.DB");
  ASSERT_EQ(clear.size(), 150u);
  // Record 7 has seven letters, and 'a' + 7 is 'h'.
  EXPECT_EQ(clear[6], "N=7;Name=row 7;Price=8.750000;Day=728790;Note=" + std::string(7, 'h') + ";");
  EXPECT_EQ(clear[139].substr(clear[139].size() - 5), "Zend;");
  EXPECT_EQ(read("LOCKED.DB"), clear);
  // A single question covers the data blocks and the memo file.
  EXPECT_EQ(prompt.tables.size(), 1u);
}

// The login of an alias whose settings hold USER NAME, through the session.
class AliasLoginTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("ZERV2HTM_ALIASES");
    // Copied into a string because a later setenv may invalidate the pointer from getenv.
    if (old != nullptr) saved_ = old;
  }
  void TearDown() override {
    if (saved_) {
      setenv("ZERV2HTM_ALIASES", saved_->c_str(), 1);
    } else {
      unsetenv("ZERV2HTM_ALIASES");
    }
  }
  // The argument is a complete line with its own line break, or empty to leave the PASSWORD
  // setting out.
  void WriteAliases(const std::string& passwordLine) {
    const std::string file = dir_.File("aliases.ini");
    WriteFileBytes(file, "[UserData]\nPATH=" + dir_.path().string() + "\nUSER NAME=me\n" + passwordLine);
    setenv("ZERV2HTM_ALIASES", file.c_str(), 1);
  }
  // Returns the folder on success and the error text on failure, so one comparison covers both.
  std::string Connect(TSession& session) {
    try {
      return session.AliasFolder("UserData");
    } catch (const EDBEngineError& e) {
      return e.what();
    }
  }
  TempDir dir_;
  std::optional<std::string> saved_;
};

TEST_F(AliasLoginTest, FirstConnectionAsksOnce) {
  WriteAliases("PASSWORD=" + kSecretHash + "\n");
  TSession session;
  FakeLoginPrompt prompt({"nope", "secret"});
  session.SetLoginPrompt(&prompt);
  EXPECT_EQ(Connect(session), dir_.path().string());
  // The second use must not ask again: the script is used up, so a third question would cancel and
  // return an error instead of the folder.
  EXPECT_EQ(Connect(session), dir_.path().string());
  EXPECT_EQ(prompt.rejectedFlags, (std::vector<bool>{false, true}));
  EXPECT_EQ(prompt.userNames, (std::vector<std::string>{"me", "me"}));
}

TEST_F(AliasLoginTest, CancelOrMissingHashFailsToConnect) {
  WriteAliases("PASSWORD=" + kSecretHash + "\n");
  TSession session;
  FakeLoginPrompt cancel({std::nullopt});
  session.SetLoginPrompt(&cancel);
  EXPECT_EQ(Connect(session), "Cannot connect to database 'UserData'");
  // Not connected: the next use asks again.
  FakeLoginPrompt right({"secret"});
  session.SetLoginPrompt(&right);
  EXPECT_EQ(Connect(session), dir_.path().string());

  WriteAliases("");
  // A separate session, since the first one is already connected and would not need the changed
  // file.
  TSession other;
  FakeLoginPrompt unused({"secret"});
  other.SetLoginPrompt(&unused);
  EXPECT_EQ(Connect(other),
            "Cannot connect to database 'UserData'\n"
            "The alias has a USER NAME but no PASSWORD setting (a crypt(3) hash) to check the login against.");
  EXPECT_TRUE(unused.rejectedFlags.empty());
}

}  // namespace
