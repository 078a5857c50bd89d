// The fuzzers' entry points over the table reader, callable from the normal
// build too (the corpus replay test runs them). Each reads the table through
// the export's dataset, every cell as the export reads it (MemoryTable.h).
// The input: a u32 (little-endian) length n, then n bytes of the .DB file
// (fewer when the input ends), then the .MB file (SplitTableInput).
//
//   FuzzTable(input)           the bytes as they are.
//   FuzzProtectedTable(input)  the same layout, but the table is first made a
//                              protected one: its header gets the value of the
//                              password "secret", every whole data block and
//                              every 256-byte unit of the memo file is
//                              enciphered with it. The password is then asked
//                              for (a wrong one first) and the table read, so
//                              the fuzzer works on the clear structure while
//                              every read goes through the decryption.
//   FuzzSalvage(input)         the same layout, read twice: as it is and with
//                              salvage. With salvage a table that opens never
//                              fails afterwards; its first damage is, word for
//                              word, the failure of the read without salvage
//                              (and there is none exactly when that read went
//                              through); it makes current as many records as
//                              its RecordCount() says, and all of them when
//                              the table is whole. A broken rule aborts.
// They fail only with EDBEngineError.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "db/Login.h"
#include "db/crypt/Cipher.h"
#include "db/paradox/TableReader.h"
#include "tools/fuzz/FuzzInput.h"
#include "tools/fuzz/MemoryTable.h"

namespace fuzz {

inline void FuzzTable(std::string_view input) {
  if (const std::optional<TableInput> parts = SplitTableInput(input)) ReadWholeTable(parts->db, parts->mb);
}

inline constexpr const char* kFuzzPassword = "secret";

// Answers "wrong" first, then the right password.
class FixedPasswordPrompt final : public IPasswordPrompt {
 public:
  std::optional<std::string> AskTablePassword(const std::string&, bool rejected) override {
    ++asked;
    return std::string(rejected ? kFuzzPassword : "wrong");
  }
  int asked = 0;
};

// Enciphers `db` (a table) and `mb` (its memo file) in place for `value`.
// Leaves a header too short or too odd to say where the blocks are as it is.
inline void ProtectTable(std::string& db, std::string& mb, std::uint32_t value) {
  constexpr std::size_t kVersionAt = 0x39, kEncryption1At = 0x25, kEncryption2At = 0x5C;
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) db[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  if (db.size() < 0x78) return;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(db.data());
  if (bytes[kVersionAt] >= 5) {
    put32(kEncryption1At, 0xFF00FF00u);
    put32(kEncryption2At, value);
  } else {
    put32(kEncryption1At, value);
  }
  const std::size_t headerSize = bytes[2] | (bytes[3] << 8);
  const std::size_t blockSize = std::size_t{bytes[5]} * 1024;
  if (blockSize == 0 || blockSize > 32 * 1024) return;
  std::uint32_t block = 1;
  for (std::size_t at = headerSize; at + blockSize <= db.size() && block <= 0xFFFF; at += blockSize, ++block) {
    pxcrypt::EncryptDataBlock(reinterpret_cast<std::uint8_t*>(db.data() + at), blockSize, value, block);
  }
  pxcrypt::EncryptMemoUnits(reinterpret_cast<std::uint8_t*>(mb.data()), mb.size() / 256 * 256, value);
}

inline void FuzzProtectedTable(std::string_view input) {
  const std::optional<TableInput> parts = SplitTableInput(input);
  if (!parts) return;
  std::string db(parts->db);
  std::string mb(parts->mb);
  const std::uint32_t value = pxcrypt::PasswordHeaderValue(kFuzzPassword);
  ProtectTable(db, mb, value);

  TLogin login;
  FixedPasswordPrompt prompt;
  login.SetPasswordPrompt(&prompt);
  login.UnlockTable("fuzz.DB", value);
  if (prompt.asked != 2 || login.RememberedPasswords().size() != 1) std::abort();

  ReadWholeTable(db, mb);
}

inline void FuzzSalvage(std::string_view input) {
  const std::optional<TableInput> parts = SplitTableInput(input);
  if (!parts) return;
  std::optional<std::string> failure;
  WholeTableRead whole;
  try {
    whole = ReadWholeTable(parts->db, parts->mb);
  } catch (const EDBEngineError& e) {
    failure = e.what();
  }
  paradox::SalvageReporter salvage;
  paradox::OpenOptions options;
  options.reporter = &salvage;
  options.checkMemosOnMove = true;
  WholeTableRead kept;
  try {
    kept = ReadWholeTable(parts->db, parts->mb, options);
  } catch (const EDBEngineError& e) {
    // Only an open that fails before the records: then it fails alike without salvage.
    if (!failure || *failure != e.what() || salvage.First() != nullptr) std::abort();
    throw;
  }
  const EDBEngineError* damage = salvage.First();
  if ((damage != nullptr) != failure.has_value()) std::abort();
  if (damage && *failure != damage->what()) std::abort();
  if (kept.records != kept.recordCount) std::abort();
  if (!damage && (kept.records != whole.records || kept.recordCount != whole.recordCount)) std::abort();
}

}  // namespace fuzz
