// TProgressBar: a horizontal progress bar that draws a TProgress.
//
// Min, Max, Position and Step are the model's (Progress.h), with its range
// check; a QProgressBar draws them. A position outside the range is kept as
// it is and only the drawn bar is clamped to the range.
//   bar.SetMax(3); bar.StepIt();      -> Position 1
//   bar.SetPosition(7) with Max 3     -> Position 7, drawn full
//   bar.SetMax(-1) with Min 0         -> throws, Max unchanged, nothing redrawn
//
// Drawing: a range no wider than the bar's width in pixels is handed to the
// QProgressBar as it is. A wider one (a table of a million rows) is drawn on a
// range of twice the bar's width, the position scaled to it, so that the
// QProgressBar is only touched when the drawn fill changes: a new position
// that draws the same bar costs a few comparisons, not a repaint. The bar
// looks as it would on the whole range.
#pragma once

#include <QProgressBar>

#include "app/export/Progress.h"

class TProgressBar : public QProgressBar, public TProgress {
  Q_OBJECT

 public:
  explicit TProgressBar(QWidget* parent = nullptr);

 signals:
  // Emitted after every assignment of Max or Position, also of an unchanged value.
  void MaxAssigned(int value);
  void PositionAssigned(int value);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Notes a listener of PositionAssigned; never cleared.
  void connectNotify(const QMetaMethod& signal) override;
  // Redraws, and tells the listeners.
  void Assigned(TPart part) override;

 private:
  void Redraw();

  bool positionListened_ = false;
};
