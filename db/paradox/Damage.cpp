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

}  // namespace paradox
