// The main thread's event dispatcher: idle pumps answered without the
// platform, and everything that arrives still delivered by the next pump.
#include <unistd.h>

#include <thread>

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QtTest>

#include "app/window/EventDispatcher.h"

namespace {

class EventCounter : public QObject {
 public:
  int user = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      ++user;
      return true;
    }
    return QObject::event(e);
  }
};

class KeyCounter : public QObject {
 public:
  int presses = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) ++presses;
    return false;
  }
};

TPendingAwareDispatcher& Dispatcher() {
  auto* d = qobject_cast<TPendingAwareDispatcher*>(QCoreApplication::eventDispatcher());
  if (d == nullptr) qFatal("the application does not run on TPendingAwareDispatcher");
  return *d;
}

void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Pumps until a run finds nothing for the platform's dispatcher to do.
void Settle() {
  for (int i = 0; i < 100; ++i) Pump();
}

// Runs that went to the platform's dispatcher during `pumps` idle pumps. A
// few may, when the machine stalls the test past the longest idle stretch;
// without the idle answer every one would.
std::uint64_t ForwardedOf(int pumps) {
  const auto before = Dispatcher().ForwardedRuns();
  for (int i = 0; i < pumps; ++i) Pump();
  return Dispatcher().ForwardedRuns() - before;
}

}  // namespace

class EventDispatcherTest : public QObject {
  Q_OBJECT

 public:
  // Over Qt's own dispatcher, whatever the shell says: the GLib one gets every run passed on.
  static void initMain() {
    qputenv("QT_NO_GLIB", "1");
    ChooseEventDispatcher();
  }

 private slots:
  void idlePumpsStayHere() {
    QVERIFY(Dispatcher().AnswersIdleRuns());
    Settle();
    QVERIFY(ForwardedOf(1000) < 10);
  }

  void listenersOfAwakeHearEveryPump() {
    Settle();
    int awakes = 0;
    QObject listener;
    connect(QCoreApplication::eventDispatcher(), &QAbstractEventDispatcher::awake, &listener, [&] { ++awakes; });
    QVERIFY(ForwardedOf(100) < 10);
    QCOMPARE(awakes, 100);
  }

  void whatArrivesIsDeliveredByTheNextPump_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("posted here") << "here";
    QTest::newRow("posted from another thread") << "thread";
    QTest::newRow("queued call") << "queued";
  }

  void whatArrivesIsDeliveredByTheNextPump() {
    QFETCH(QString, source);
    EventCounter receiver;
    Settle();
    if (source == "here") {
      QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    } else if (source == "thread") {
      std::thread poster([&receiver] { QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User)); });
      poster.join();
    } else {
      QMetaObject::invokeMethod(&receiver, [&receiver] { ++receiver.user; }, Qt::QueuedConnection);
    }
    Pump();
    QCOMPARE(receiver.user, 1);
  }

  void timersFireWhileOnlyPumping() {
    Settle();
    // A far timer does not make idle pumps go to the platform...
    QTimer far;
    far.start(3600 * 1000);
    Pump();
    QVERIFY(ForwardedOf(1000) < 10);
    // ...and a near one fires through pumps alone.
    bool fired = false;
    QTimer::singleShot(20, [&fired] { fired = true; });
    QDeadlineTimer giveUp(10000);
    while (!fired && !giveUp.hasExpired()) Pump();
    QVERIFY(fired);
  }

  void socketNotifiersAreServed() {
    int fds[2];
    QCOMPARE(pipe(fds), 0);
    {
      QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
      int activations = 0;
      connect(&notifier, &QSocketNotifier::activated, [&](QSocketDescriptor) {
        char c;
        if (read(fds[0], &c, 1) == 1) ++activations;
      });
      Settle();
      // Nothing calls wakeUp for a file that becomes ready.
      QCOMPARE(write(fds[1], "x", 1), 1);
      Pump();
      QCOMPARE(activations, 1);
    }
    close(fds[0]);
    close(fds[1]);
    // With the notifier gone, idle pumps stay here again.
    Settle();
    QVERIFY(ForwardedOf(100) < 10);
  }

  void inputLeftByARunWithoutInputIsDeliveredNext() {
    QWidget widget;
    widget.resize(50, 50);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    KeyCounter keys;
    widget.installEventFilter(&keys);
    Settle();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        widget.windowHandle(), QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QCOMPARE(keys.presses, 0);
    // Nothing has woken the dispatcher since, but the key is still queued.
    Pump();
    QCOMPARE(keys.presses, 1);
  }

  void deferredDeletionRefusedByANestedPumpHappensOnTheNextOne() {
    EventCounter host;
    QPointer<QObject> doomed = new QObject;
    Settle();
    // The queued call runs one handler deep: its deletion may not happen in
    // the pump it makes itself, only once that handler has returned.
    QMetaObject::invokeMethod(
        &host,
        [doomed] {
          doomed->deleteLater();
          Pump();
        },
        Qt::QueuedConnection);
    Pump();
    QVERIFY(!doomed.isNull());
    Pump();
    QVERIFY(doomed.isNull());
  }

  void idlePumpsReachThePlatformNowAndThen() {
    // Whatever becomes pending without waking the dispatcher is not left
    // for long: idle pumps alone reach the platform's dispatcher again.
    Settle();
    const auto before = Dispatcher().ForwardedRuns();
    QDeadlineTimer giveUp(10000);
    while (Dispatcher().ForwardedRuns() == before && !giveUp.hasExpired()) Pump();
    QVERIFY(Dispatcher().ForwardedRuns() > before);
  }

  void paintingHappensThroughPumps() {
    class Painted : public QWidget {
     public:
      int paints = 0;

     protected:
      void paintEvent(QPaintEvent*) override { ++paints; }
    } widget;
    widget.resize(50, 50);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    Settle();
    const int before = widget.paints;
    widget.update();
    Pump();
    QCOMPARE(widget.paints, before + 1);
  }
};

QTEST_MAIN(EventDispatcherTest)
#include "EventDispatcher_qtest.moc"
