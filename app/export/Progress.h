// TProgress: the progress of one count (the tables exported, the record
// reached) as plain integers, with no drawing: the model that the window's
// progress bars draw and that a terminal view prints.
//
// Min, Max, Position and Step. Max may not fall below Min (nor Min rise above
// Max): such a value is refused with EInvalidOperation "TProgressBar property
// out of range" (the window's control gives the text its name, whatever view
// shows the count) and nothing changes. Position is never refused: a position
// outside the range is kept as it is.
//   p.SetMax(3); p.SetStep(1); p.StepIt();   -> Position 1
//   p.SetPosition(7) with Max 3              -> Position 7
//   p.SetMax(-1) with Min 0                  -> throws, Max unchanged
//   StepIt() at INT_MAX                      -> Position INT_MAX (saturates)
//
// A view hears of every assignment of Min, Max or Position, also of an
// unchanged value, through Assigned(): the rows count is set on every record,
// so an override should be cheap when nothing it shows changes.
#pragma once

class TProgress {
 public:
  enum class TPart { kMin, kMax, kPosition };

  TProgress() = default;
  virtual ~TProgress() = default;
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  int Step() const { return step_; }
  void SetMin(int value);
  void SetMax(int value);
  void SetPosition(int value) {
    position_ = value;
    Assigned(TPart::kPosition);
  }
  void SetStep(int value) { step_ = value; }
  // Position += Step.
  void StepIt();

 protected:
  // After an assignment of `part`.
  virtual void Assigned(TPart /*part*/) {}

 private:
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  int step_ = 10;
};
