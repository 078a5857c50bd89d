// Where the readers of a table send the damage they find (LevelDB's
// log::Reader::Reporter is the model).
//
// Damage is an EDBEngineError of the kind kCorrupt (a block cut short, a
// chain that runs past the end of the file or loops, a block whose records do
// not fit, a memo pointer out of range), or kFileAccess (a read error, a
// missing memo file). It is reported at the place where it is found and
// before any byte of the damaged part is used. The reporter decides what it
// means:
//   - it throws: the read fails there (ThrowingReporter(), the default, throws
//     the error itself, so callers see the same error as without a reporter);
//   - it returns: the read stops at the damage and keeps what came before it.
//     The chain walk ends before the damaged block (the block itself is kept
//     when only its next pointer is wrong); a move meets the end of the table
//     and the current record stays; a record whose memo is damaged (checked as
//     the record becomes current when the reader is told so) is never made
//     current. RecordCount() then counts the records that are kept.
#pragma once

#include <optional>
#include <string>

#include "db/EDBEngineError.h"

namespace paradox {

class DamageReporter {
 public:
  virtual ~DamageReporter() = default;
  virtual void Corruption(const EDBEngineError& error) = 0;
};

// Throws every error it is given.
DamageReporter& ThrowingReporter();

// Keeps the first error it is given and lets the read stop there (salvage).
class SalvageReporter final : public DamageReporter {
 public:
  void Corruption(const EDBEngineError& error) override {
    if (!first_) first_ = error;
  }
  // The first damage, nullptr while there was none.
  const EDBEngineError* First() const { return first_ ? &*first_ : nullptr; }

 private:
  std::optional<EDBEngineError> first_;
};

// Damage of the kind kCorrupt: what is wrong, and the context line of the file.
inline EDBEngineError CorruptError(const std::string& text, const std::string& context) {
  return EDBEngineError(TDBErrorKind::kCorrupt, text, {context});
}

}  // namespace paradox
