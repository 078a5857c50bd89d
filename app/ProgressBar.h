// TProgressBar: a horizontal progress bar with the properties the export drives.
//
// Min, Max, Position and Step are plain integers of our own; a QProgressBar
// draws them. Max may not fall below Min (nor Min rise above Max): such a
// value is refused with EInvalidOperation "TProgressBar property out of range"
// and the bar stays as it was. Position is never refused: a position outside
// the range is kept as it is and only the drawn bar is clamped to the range.
//   bar.SetMax(3); bar.StepIt();      -> Position 1
//   bar.SetPosition(7) with Max 3     -> Position 7, drawn full
//   bar.SetMax(-1) with Min 0         -> throws, Max unchanged
//
// Drawing: a range no wider than the bar's width in pixels is handed to the
// QProgressBar as it is. A wider one (a table of a million rows) is drawn on a
// range of twice the bar's width, the position scaled to it, so that the
// QProgressBar is only touched when the drawn fill changes: a new position
// that draws the same bar costs a few comparisons, not a repaint. The bar
// looks as it would on the whole range.
#pragma once

#include <QProgressBar>

class TProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit TProgressBar(QWidget* parent = nullptr);

  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  int Step() const { return step_; }
  void SetMin(int value);
  void SetMax(int value);
  void SetPosition(int value);
  void SetStep(int value) { step_ = value; }
  // Position += Step.
  void StepIt();

 signals:
  // Emitted after every assignment of Max or Position, also of an unchanged value.
  void MaxAssigned(int value);
  void PositionAssigned(int value);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Notes a listener of PositionAssigned; never cleared.
  void connectNotify(const QMetaMethod& signal) override;

 private:
  void Redraw();

  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  int step_ = 10;
  bool positionListened_ = false;
};
