// Where the readers of a table send the damage they find (LevelDB's
// log::Reader::Reporter is the model).
//
// Damage is an EDBEngineError of the kind kCorrupt (a block cut short, a
// chain that runs past the end of the file, loops, breaks off before the
// table's last block or disagrees with its own links, an all-zero block, a
// block whose records do not fit, a memo pointer out of range), or
// kFileAccess (a read error, a missing memo file). It is reported at the
// place where it is found and before any byte of the damaged part is used.
// The reporter decides what it means:
//   - it throws: the read fails there (ThrowingReporter(), the default, throws
//     the error itself, so callers see the same error as without a reporter);
//   - it returns: the read goes on past the damage (salvage) and keeps every
//     record it can vouch for, in chain order. The chain is followed forward
//     as far as it is sound, then backward from the table's last block down
//     to the damage, and the two are joined; a block is taken only when its
//     links agree with its neighbours, so no stale block and no invented
//     record enters (BlockChain.h). A block whose record count is damaged is
//     left out whole; a damaged memo reads as an empty text, its record kept
//     (but for a long memo read in pieces whose damage, a read error, comes
//     after a piece of it was given: the read fails there, see
//     TableReader::TextPieces). RecordCount() then counts the records kept.
// The first damage reported is the one the read without salvage fails with,
// word for word.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "db/EDBEngineError.h"

namespace paradox {

class DamageReporter {
 public:
  virtual ~DamageReporter() = default;
  virtual void Corruption(const EDBEngineError& error) = 0;
};

// Throws every error it is given.
DamageReporter& ThrowingReporter();

// Keeps the damage it is given, in the order reported, and lets the read go
// on (salvage). A table damaged throughout (a missing memo file of a million
// records) keeps its first kKept damages and counts the rest.
class SalvageReporter final : public DamageReporter {
 public:
  static constexpr std::size_t kKept = 100;

  void Corruption(const EDBEngineError& error) override;
  // The first damage, nullptr while there was none.
  const EDBEngineError* First() const { return kept_.empty() ? nullptr : &kept_.front(); }
  // The first kKept damages.
  const std::vector<EDBEngineError>& Kept() const { return kept_; }
  // Every damage reported, the kept ones included.
  std::size_t Count() const { return count_; }

 private:
  std::vector<EDBEngineError> kept_;
  std::size_t count_ = 0;
};

// Damage of the kind kCorrupt: what is wrong, and the context line of the file.
inline EDBEngineError CorruptError(const std::string& text, const std::string& context) {
  return EDBEngineError(TDBErrorKind::kCorrupt, text, {context});
}

}  // namespace paradox
