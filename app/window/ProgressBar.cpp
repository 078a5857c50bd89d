#include "app/window/ProgressBar.h"

#include <algorithm>

#include <QMetaMethod>
#include <QResizeEvent>

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent) {
  setOrientation(Qt::Horizontal);
  setTextVisible(false);
  setFocusPolicy(Qt::NoFocus);
  Redraw();
}

void TProgressBar::Assigned(TPart part) {
  Redraw();
  if (part == TPart::kMax) emit MaxAssigned(Max());
  // Told only when anything listens: the rows bar is set on every record.
  if (part == TPart::kPosition && positionListened_) emit PositionAssigned(Position());
}

void TProgressBar::connectNotify(const QMetaMethod& signal) {
  QProgressBar::connectNotify(signal);
  if (signal == QMetaMethod::fromSignal(&TProgressBar::PositionAssigned)) positionListened_ = true;
}

void TProgressBar::resizeEvent(QResizeEvent* event) {
  QProgressBar::resizeEvent(event);
  Redraw();  // the drawing range follows the width
}

void TProgressBar::Redraw() {
  // QProgressBar shows a busy animation for an empty range and ignores a
  // value outside its range: draw an empty range as an empty bar, and clamp.
  const int min = Min();
  const int max = Max();
  int low = 0;
  int high = 1;
  int drawn = 0;
  if (max != min) {
    const long long span = static_cast<long long>(max) - min;
    const long long pixels = std::max(width(), 1);
    const long long offset = std::clamp<long long>(static_cast<long long>(Position()) - min, 0, span);
    if (span <= pixels) {
      low = min;
      high = max;
      drawn = static_cast<int>(min + offset);
    } else {
      // Two steps per pixel: the style draws a bar whose fill is less than a
      // pixel wide, but past the minimum, unlike an empty one, and an odd
      // step stands for that. Otherwise the fill is rounded down to whole
      // pixels as the style rounds it, so the bar is full only at the
      // maximum. span < 2^32 and a widget is at most 2^24 pixels wide: the
      // product fits in 64 bits.
      high = static_cast<int>(2 * pixels);
      const long long whole = offset * pixels / span;
      drawn = static_cast<int>(whole == 0 && offset > 0 ? 1 : 2 * whole);
    }
  }
  // QProgressBar::setRange may reset the value, so the value is set after it.
  if (minimum() != low || maximum() != high) setRange(low, high);
  if (value() != drawn) setValue(drawn);
}
