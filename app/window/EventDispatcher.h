// The main thread's event dispatcher: the platform's own, wrapped so that a
// run of the message pump with nothing pending returns without a system call.
#pragma once

#include <QAbstractEventDispatcher>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Qt's dispatcher asks the kernel (ppoll) on every run whether a file it
// watches is ready, even a run that must not wait; the export pumps once per
// record, so that one system call is most of what an idle pump costs.
//
// Everything that can become pending for the main thread calls wakeUp() when
// it arrives: a posted event (painting, layout, deferred deletion, a queued
// call from another thread), a window-system event (the xcb reader thread, the
// offscreen platform's queue) and an interrupt. So a run that must not wait can
// return at once when the last run that went to the platform's dispatcher was
// complete (nothing excluded) and at the same loop and handler depth, nothing
// has woken the dispatcher since that run began, no socket notifier is
// registered, no timer can be due yet and less than 16 ms (kLongestIdleStretch) have
// passed since: the platform's dispatcher would find nothing to do. Every other
// run goes to the platform's dispatcher unchanged: every waiting run, every run
// while a socket notifier is registered, the run after a partial one, and every
// run of the GLib dispatcher, whose own sources do not say when they become ready.
class TPendingAwareDispatcher final : public QAbstractEventDispatcher {
  Q_OBJECT

 public:
  TPendingAwareDispatcher();
  ~TPendingAwareDispatcher() override;

  bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
  void registerSocketNotifier(QSocketNotifier* notifier) override;
  void unregisterSocketNotifier(QSocketNotifier* notifier) override;
  void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
  bool unregisterTimer(int timerId) override;
  bool unregisterTimers(QObject* object) override;
  QList<TimerInfo> registeredTimers(QObject* object) const override;
  int remainingTime(int timerId) override;
  void wakeUp() override;
  void interrupt() override;
  void startingUp() override;
  void closingDown() override;

  // Whether idle runs can be answered here (the platform's dispatcher is Qt's
  // own Unix one). False before the platform's dispatcher exists.
  bool AnswersIdleRuns() const { return answersIdleRuns_; }
  // Runs handed to the platform's dispatcher so far.
  std::uint64_t ForwardedRuns() const { return forwardedRuns_; }

 protected:
  // Notes a listener of awake(), which an idle run then emits as the platform's would.
  void connectNotify(const QMetaMethod& signal) override;

 private:
  // The platform's dispatcher, made on first use; the platform is loaded by then.
  // Only Qt's platform interface makes it (QPlatformIntegration, a private
  // API): this file alone is built against Qt's private headers, and the
  // program then needs the very Qt version it was built with.
  QAbstractEventDispatcher& Inner() const;
  void MakeInner() const;
  int Depth() const;
  // The moment by which a run must go to the platform's dispatcher again, in
  // nanoseconds of the monotonic clock: the earliest a registered timer may
  // be due (from the platform's dispatcher's own schedule), and at most
  // kLongestIdleStretch after the last run that went there.
  void NoteTimerDue(int timerId, std::int64_t now);
  void ScheduleForward();
  // Whether that moment has come: read off the coarse clock, which costs a
  // fraction of the exact one and lags it by at most its resolution.
  bool ForwardIsDue() const;

  QThread* const thread_;  // the main thread, which this dispatcher serves
  mutable std::unique_ptr<QAbstractEventDispatcher> inner_;
  mutable std::atomic<QAbstractEventDispatcher*> innerForWakeUp_{nullptr};
  mutable bool answersIdleRuns_ = false;
  std::atomic<bool> woken_{true};
  bool lastRunComplete_ = false;
  int lastRunDepth_ = -1;
  int runsActive_ = 0;                      // runs of the platform's dispatcher under way (nested ones included)
  std::atomic<bool> awakeListened_{false};  // set once anything connects to awake(); never cleared
  int socketNotifiers_ = 0;
  std::vector<int> timers_;
  std::int64_t forwardBy_ = 0;
  std::int64_t coarseLag_ = 0;
  std::uint64_t forwardedRuns_ = 0;
};

// Before the application object is made: Qt's own event dispatcher instead of
// the GLib one (QT_NO_GLIB=1), unless the environment already names a choice
// (QT_NO_GLIB set, even to the empty text, which keeps GLib's), wrapped in a
// TPendingAwareDispatcher. The message pump runs on every record: an idle pump
// through GLib costs about two and a half times as much as through Qt's own,
// and the wrapper answers it without a system call. Nothing of ours needs
// GLib's loop: the folder browser and the boxes are Qt's own widgets.
void ChooseEventDispatcher();
