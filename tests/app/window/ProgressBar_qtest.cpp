// How TProgressBar hands its range and position to the drawn QProgressBar.
#include <QSignalSpy>
#include <QtTest>

#include "app/window/EventDispatcher.h"
#include "app/window/ProgressBar.h"

class ProgressBarTest : public QObject {
  Q_OBJECT

 public:
  // The event dispatcher main() installs.
  static void initMain() { ChooseEventDispatcher(); }

 private slots:
  // A range no wider than the bar is drawn as it is.
  void narrowRangeDrawnAsItIs() {
    TProgressBar bar;
    bar.resize(150, 13);
    bar.SetMin(-5);
    bar.SetMax(95);
    bar.SetPosition(20);
    QCOMPARE(bar.minimum(), -5);
    QCOMPARE(bar.maximum(), 95);
    QCOMPARE(bar.value(), 20);
    bar.SetPosition(-9);  // below the range: kept, drawn empty
    QCOMPARE(bar.Position(), -9);
    QCOMPARE(bar.value(), -5);
  }

  // A wider range is drawn on two steps per pixel of the bar's 150: the fill
  // in whole pixels, rounded down, and step 1 for a fill under one pixel that
  // is past the minimum.
  void wideRangeScaledToPixels_data() {
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("drawn");
    QTest::newRow("start") << 0 << 1000000 << 0 << 0;
    QTest::newRow("first record") << 0 << 1000000 << 1 << 1;
    QTest::newRow("just below a pixel") << 0 << 1000000 << 6666 << 1;
    QTest::newRow("one pixel") << 0 << 1000000 << 6667 << 2;
    QTest::newRow("half") << 0 << 1000000 << 500000 << 150;
    QTest::newRow("one short of the end") << 0 << 1000000 << 999999 << 298;
    QTest::newRow("end") << 0 << 1000000 << 1000000 << 300;
    QTest::newRow("past the end") << 0 << 1000000 << 2000000 << 300;
    QTest::newRow("below a minimum") << 1000 << 301000 << 7 << 0;
    QTest::newRow("whole int range") << INT_MIN << INT_MAX << 0 << 150;
    QTest::newRow("whole int range, end") << INT_MIN << INT_MAX << INT_MAX << 300;
  }
  void wideRangeScaledToPixels() {
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, position);
    QFETCH(int, drawn);
    TProgressBar bar;
    bar.resize(150, 13);
    bar.SetMax(max);
    bar.SetMin(min);
    bar.SetPosition(position);
    QCOMPARE(bar.Min(), min);
    QCOMPARE(bar.Max(), max);
    QCOMPARE(bar.Position(), position);
    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), 300);
    QCOMPARE(bar.value(), drawn);
  }

  // The scaled bar draws what a bar on the whole range draws.
  void scaledBarLooksTheSame() {
    TProgressBar bar;
    bar.resize(150, 13);
    bar.SetMax(1000000);
    QProgressBar reference;
    reference.setTextVisible(false);
    reference.resize(150, 13);
    reference.setRange(0, 1000000);
    QList<int> positions = {1, 6666, 6667, 6668, 13333, 13334, 993333, 993334, 999999, 1000000};
    for (int position = 0; position <= 1000000; position += 331) positions << position;
    QStringList differing;
    for (int position : positions) {
      bar.SetPosition(position);
      reference.setValue(position);
      if (bar.grab().toImage() != reference.grab().toImage()) differing << QString::number(position);
    }
    QCOMPARE(differing.join(' '), QString());
  }

  // Positions that draw the same bar leave the QProgressBar alone; every
  // assignment is still announced.
  void unchangedDrawingTouchesNothing() {
    TProgressBar bar;
    bar.resize(150, 13);
    bar.SetMax(1000000);
    QSignalSpy drawn(&bar, &QProgressBar::valueChanged);
    QSignalSpy assigned(&bar, &TProgressBar::PositionAssigned);
    for (int i = 1; i <= 20000; ++i) bar.SetPosition(i);
    QCOMPARE(assigned.count(), 20000);
    QCOMPARE(drawn.count(), 4);  // under a pixel, then pixels 1, 2 and 3
    QCOMPARE(bar.value(), 6);
  }

  // The drawing range follows the bar's width (a shown bar hears of its
  // resizing at once, a hidden one when it is shown).
  void resizeRescales() {
    TProgressBar bar;
    bar.resize(150, 13);
    bar.show();
    bar.SetMax(1000);
    bar.SetPosition(500);
    QCOMPARE(bar.maximum(), 300);
    QCOMPARE(bar.value(), 150);
    bar.resize(300, 13);
    QCOMPARE(bar.maximum(), 600);
    QCOMPARE(bar.value(), 300);
    bar.resize(2000, 13);
    QCOMPARE(bar.maximum(), 1000);
    QCOMPARE(bar.value(), 500);
    bar.hide();
    bar.resize(100, 13);
    bar.show();
    QCOMPARE(bar.maximum(), 200);
    QCOMPARE(bar.value(), 100);
  }
};

QTEST_MAIN(ProgressBarTest)
#include "ProgressBar_qtest.moc"
