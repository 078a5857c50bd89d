#include "app/window/EventDispatcher.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QThread>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <time.h>

#include <algorithm>

namespace {

constexpr QEventLoop::ProcessEventsFlags kExcluding =
    QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;

// The longest stretch of idle runs answered here: whatever becomes pending
// without a wake-up (X requests that only a run of the platform's dispatcher
// sends off, say) waits at most this long.
constexpr std::int64_t kLongestIdleStretch = 16 * 1000000;

std::int64_t Nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

std::int64_t Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return Nanoseconds(t);
}

}  // namespace

TPendingAwareDispatcher::TPendingAwareDispatcher() : thread_(QThread::currentThread()) {
  // The coarse clock is the exact one as of its last tick.
  timespec resolution{};
  coarseLag_ = clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0 ? Nanoseconds(resolution) : INT64_MAX;
}

// The platform's dispatcher goes first, while this one is still whole.
TPendingAwareDispatcher::~TPendingAwareDispatcher() {
  innerForWakeUp_.store(nullptr);
  inner_.reset();
}

void TPendingAwareDispatcher::MakeInner() const {
  QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
  if (platform == nullptr) qFatal("The event dispatcher was used before the window system was loaded.");
  inner_.reset(platform->createEventDispatcher());
  if (!inner_) qFatal("The window system made no event dispatcher.");
  auto* self = const_cast<TPendingAwareDispatcher*>(this);
  // Whoever listens to the application's dispatcher hears the platform's.
  connect(inner_.get(), &QAbstractEventDispatcher::aboutToBlock, self, &QAbstractEventDispatcher::aboutToBlock,
          Qt::DirectConnection);
  connect(inner_.get(), &QAbstractEventDispatcher::awake, self, &QAbstractEventDispatcher::awake,
          Qt::DirectConnection);
  answersIdleRuns_ = inner_->inherits("QEventDispatcherUNIX");
  innerForWakeUp_.store(inner_.get());
  // A wake-up that came before the platform's dispatcher existed (the xcb
  // reader thread starts with the platform) reached nobody: pass it on.
  if (woken_.load()) inner_->wakeUp();
}

QAbstractEventDispatcher& TPendingAwareDispatcher::Inner() const {
  if (!inner_) MakeInner();
  return *inner_;
}

// The event loop and handler depth: a deferred deletion that a run refused
// because it came from the same depth is due once the depth has dropped,
// and nothing wakes the dispatcher for that. Handlers run inside the runs of
// this dispatcher, so its own nesting stands for the handler depth; a handler
// that another handler sends an event to directly, outside any run, is not
// counted, and a deletion it leaves waits for the next forwarded run (at most
// kLongestIdleStretch).
int TPendingAwareDispatcher::Depth() const { return thread_->loopLevel() + runsActive_; }

bool TPendingAwareDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
  QAbstractEventDispatcher& inner = Inner();
  const int depth = Depth();
  if (answersIdleRuns_ && lastRunComplete_ && depth == lastRunDepth_ && socketNotifiers_ == 0 &&
      !(flags & QEventLoop::WaitForMoreEvents) && !woken_.load() && !ForwardIsDue()) {
    if (awakeListened_.load(std::memory_order_relaxed)) emit awake();
    return false;
  }
  // Cleared before the run: whatever arrives from here on wakes the next one.
  woken_.store(false);
  lastRunComplete_ = false;
  lastRunDepth_ = depth;
  ++forwardedRuns_;
  ++runsActive_;
  const bool result = inner.processEvents(flags);
  --runsActive_;
  if (answersIdleRuns_) ScheduleForward();
  lastRunComplete_ = !(flags & kExcluding);
  return result;
}

void TPendingAwareDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
  Inner().registerSocketNotifier(notifier);
  ++socketNotifiers_;
}

void TPendingAwareDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
  Inner().unregisterSocketNotifier(notifier);
  if (socketNotifiers_ > 0) --socketNotifiers_;
}

void TPendingAwareDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) {
  Inner().registerTimer(timerId, interval, timerType, object);
  timers_.push_back(timerId);
  NoteTimerDue(timerId, Now(CLOCK_MONOTONIC));
}

bool TPendingAwareDispatcher::unregisterTimer(int timerId) {
  timers_.erase(std::remove(timers_.begin(), timers_.end(), timerId), timers_.end());
  return Inner().unregisterTimer(timerId);
}

bool TPendingAwareDispatcher::unregisterTimers(QObject* object) {
  QAbstractEventDispatcher& inner = Inner();
  for (const TimerInfo& info : inner.registeredTimers(object)) {
    timers_.erase(std::remove(timers_.begin(), timers_.end(), info.timerId), timers_.end());
  }
  return inner.unregisterTimers(object);
}

QList<QAbstractEventDispatcher::TimerInfo> TPendingAwareDispatcher::registeredTimers(QObject* object) const {
  return Inner().registeredTimers(object);
}

int TPendingAwareDispatcher::remainingTime(int timerId) { return Inner().remainingTime(timerId); }

// Called from any thread.
void TPendingAwareDispatcher::wakeUp() {
  woken_.store(true);
  if (QAbstractEventDispatcher* inner = innerForWakeUp_.load()) inner->wakeUp();
}

// Called from any thread (QCoreApplication::exit): never makes the platform's dispatcher.
void TPendingAwareDispatcher::interrupt() {
  woken_.store(true);
  if (QAbstractEventDispatcher* inner = innerForWakeUp_.load()) inner->interrupt();
}

void TPendingAwareDispatcher::connectNotify(const QMetaMethod& signal) {
  // Any thread may connect.
  if (signal == QMetaMethod::fromSignal(&QAbstractEventDispatcher::awake)) {
    awakeListened_.store(true, std::memory_order_relaxed);
  }
}

void TPendingAwareDispatcher::startingUp() { Inner().startingUp(); }

void TPendingAwareDispatcher::closingDown() {
  if (inner_) inner_->closingDown();
}

// The platform's dispatcher rounds the time left up to whole milliseconds, so
// one millisecond less is never later than the timer.
void TPendingAwareDispatcher::NoteTimerDue(int timerId, std::int64_t now) {
  const int left = inner_->remainingTime(timerId);
  if (left < 0) return;  // not a timer of the platform's dispatcher (any more)
  const std::int64_t due = now + std::int64_t{std::max(0, left - 1)} * 1000000;
  forwardBy_ = std::min(forwardBy_, due);
}

void TPendingAwareDispatcher::ScheduleForward() {
  const std::int64_t now = Now(CLOCK_MONOTONIC);
  forwardBy_ = now + kLongestIdleStretch;
  for (int id : timers_) NoteTimerDue(id, now);
}

bool TPendingAwareDispatcher::ForwardIsDue() const {
  if (coarseLag_ == INT64_MAX) return true;
  return Now(CLOCK_MONOTONIC_COARSE) + coarseLag_ >= forwardBy_;
}

void ChooseEventDispatcher() {
  if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  QCoreApplication::setEventDispatcher(new TPendingAwareDispatcher);
}
