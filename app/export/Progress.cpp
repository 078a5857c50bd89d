/*
 * Keeps Min at or below Max by checking a new bound before storing it, and tells Assigned() which
 * part was set only once the value is in place.
 */
#include "app/export/Progress.h"

#include <algorithm>
#include <climits>

#include "db/Exception.h"

namespace {

[[noreturn]] void ThrowOutOfRange() { throw EInvalidOperation("TProgressBar property out of range"); }

}  // namespace

void TProgress::SetMin(int value) {
  if (value > max_) ThrowOutOfRange();
  min_ = value;
  Assigned(TPart::kMin);
}

void TProgress::SetMax(int value) {
  if (value < min_) ThrowOutOfRange();
  max_ = value;
  Assigned(TPart::kMax);
}

void TProgress::StepIt() {
  // Saturates at the ends of int instead of overflowing.
  const long long next = static_cast<long long>(position_) + step_;
  // Goes through SetPosition so that a view hears of a step too.
  SetPosition(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)));
}
