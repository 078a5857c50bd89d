#include "app/ProgressBar.h"

#include <algorithm>
#include <cstdint>

#include "db/Exception.h"

namespace {

[[noreturn]] void ThrowOutOfRange() { throw EInvalidOperation("TProgressBar property out of range"); }

}  // namespace

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent) {
  setOrientation(Qt::Horizontal);
  setTextVisible(false);
  setFocusPolicy(Qt::NoFocus);
  Redraw();
}

void TProgressBar::SetMin(int value) {
  if (value > max_) ThrowOutOfRange();
  min_ = value;
  Redraw();
}

void TProgressBar::SetMax(int value) {
  if (value < min_) ThrowOutOfRange();
  max_ = value;
  Redraw();
  emit MaxAssigned(value);
}

void TProgressBar::SetPosition(int value) {
  position_ = value;
  Redraw();
  emit PositionAssigned(value);
}

void TProgressBar::StepIt() {
  // Saturates at the ends of int instead of overflowing.
  const long long next = static_cast<long long>(position_) + step_;
  SetPosition(static_cast<int>(std::clamp<long long>(next, INT32_MIN, INT32_MAX)));
}

void TProgressBar::Redraw() {
  // QProgressBar shows a busy animation for an empty range and ignores a
  // value outside its range: draw an empty range as an empty bar, and clamp.
  if (max_ == min_) {
    setRange(0, 1);
    setValue(0);
    return;
  }
  setRange(min_, max_);
  setValue(std::clamp(position_, min_, max_));
}
