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
//                              through); every record the read without salvage
//                              had is in it, in order; it makes current as many
//                              records as its RecordCount() says, and all of
//                              them when the table is whole. A whole table is
//                              then damaged in one block (DamageOneBlock) and
//                              salvaged again: every record kept is one of the
//                              whole table's, in its order. A broken rule aborts.
// They fail only with EDBEngineError.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  login.UnlockTable("fuzz.DB", "/fuzz/fuzz.DB", value);
  if (prompt.asked != 2 || login.RememberedPasswords().size() != 1) std::abort();

  ReadWholeTable(db, mb);
}

// True when `part` holds records of `whole` only, in the order `whole` has them.
inline bool InOrderWithin(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t at = 0;
  for (const std::string& row : part) {
    while (at < whole.size() && whole[at] != row) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

// Damages one block of the table `db` in place, the block and the way chosen
// by `choice`: zeroed; its next pointer 0, past the end or back to the first
// block; its previous pointer changed; its record count too large, ragged or
// negative. Each is damage the reader must see, so a salvage keeps nothing
// that is not the table's. (Damage that leaves a table that could be whole
// cannot be told from one: a count raised within the block's room, a next
// pointer turned to another block that names this one as its previous, the
// one block of a one-record table zeroed. Those are not made.) False when
// the header says too little to find a block.
inline bool DamageOneBlock(std::string& db, std::uint32_t choice) {
  if (db.size() < 0x58) return false;
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(db[at]) | (static_cast<std::uint8_t>(db[at + 1]) << 8));
  };
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    db[at] = static_cast<char>(v & 0xFF);
    db[at + 1] = static_cast<char>(v >> 8);
  };
  const std::size_t recordSize = u16(0x00), headerSize = u16(0x02);
  const std::size_t blockSize = std::size_t{static_cast<std::uint8_t>(db[0x05])} * 1024;
  if (recordSize == 0 || blockSize == 0 || db.size() < headerSize + blockSize) return false;
  const std::size_t blocks = (db.size() - headerSize) / blockSize;  // the whole ones
  const std::size_t n = 1 + choice % blocks;
  const std::size_t at = headerSize + (n - 1) * blockSize;
  const std::uint16_t first = u16(0x0E), last = u16(0x10);
  const std::uint32_t records = static_cast<std::uint32_t>(u16(0x06)) | (std::uint32_t{u16(0x08)} << 16);
  const std::size_t capacity = (blockSize - 6) / recordSize;
  const std::uint32_t value = choice >> 8;
  switch ((choice >> 4) % 8) {
    case 0:
      if (n == first && n == last && records == 1) return false;
      db.replace(at, blockSize, blockSize, '\0');
      return true;
    case 1: put16(at, 0); return true;
    case 2: put16(at, 0xFFFF); return true;
    case 3: put16(at, first); return true;
    case 4: put16(at + 2, static_cast<std::uint16_t>(value)); return true;
    case 5:
      if ((capacity + value % 8) * recordSize > 0x7FFF) return false;
      put16(at + 4, static_cast<std::uint16_t>((capacity + value % 8) * recordSize));
      return true;
    case 6:
      if (recordSize < 2) return false;
      put16(at + 4, static_cast<std::uint16_t>((value % capacity) * recordSize + 1 + value % (recordSize - 1)));
      return true;
    default: {
      const auto negative = static_cast<std::int16_t>(-1 - static_cast<int>(value % 0x7FFF));
      if (negative == -static_cast<int>(recordSize)) return false;
      put16(at + 4, static_cast<std::uint16_t>(negative));
      return true;
    }
  }
}

inline void FuzzSalvage(std::string_view input) {
  const std::optional<TableInput> parts = SplitTableInput(input);
  if (!parts) return;
  std::optional<std::string> failure;
  WholeTableRead whole;
  std::vector<std::string> plainRows;
  try {
    whole = ReadWholeTable(parts->db, parts->mb, {}, &plainRows);
  } catch (const EDBEngineError& e) {
    failure = e.what();
  }
  paradox::SalvageReporter salvage;
  paradox::OpenOptions options;
  options.reporter = &salvage;
  WholeTableRead kept;
  std::vector<std::string> keptRows;
  try {
    kept = ReadWholeTable(parts->db, parts->mb, options, &keptRows);
  } catch (const EDBEngineError& e) {
    // Only an open that fails before the records: then it fails alike without salvage.
    if (!failure || *failure != e.what() || salvage.First() != nullptr) std::abort();
    throw;
  }
  const EDBEngineError* damage = salvage.First();
  if ((damage != nullptr) != failure.has_value()) std::abort();
  if (damage && *failure != damage->what()) std::abort();
  if (kept.records != kept.recordCount) std::abort();
  if (!InOrderWithin(plainRows, keptRows)) std::abort();
  if (damage) return;
  if (kept.records != whole.records || kept.recordCount != whole.recordCount || keptRows != plainRows) std::abort();

  // The whole table damaged in one block.
  std::uint32_t choice = 2166136261u;  // FNV-1a of the input
  for (const char c : input) choice = (choice ^ static_cast<std::uint8_t>(c)) * 16777619u;
  std::string damaged(parts->db);
  if (!DamageOneBlock(damaged, choice)) return;
  paradox::SalvageReporter again;
  options.reporter = &again;
  std::vector<std::string> rescued;
  try {
    ReadWholeTable(damaged, parts->mb, options, &rescued);
  } catch (const EDBEngineError&) {
    return;  // the damage made the header's first block unusable: nothing to keep
  }
  if (!InOrderWithin(rescued, plainRows)) std::abort();
}

}  // namespace fuzz
