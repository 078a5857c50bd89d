/*
 * Two ways to take reported damage: one shared stateless reporter throws it; the other counts
 * every error and keeps the first kKept.
 */
#include "db/paradox/Damage.h"

namespace paradox {

namespace {

class Thrower final : public DamageReporter {
 public:
  void Corruption(const EDBEngineError& error) override { throw error; }
};

}  // namespace

DamageReporter& ThrowingReporter() {
  static Thrower thrower;
  return thrower;
}

void SalvageReporter::Corruption(const EDBEngineError& error) {
  ++count_;
  if (kept_.size() < kKept) kept_.push_back(error);
}

}  // namespace paradox
