// The cost of the per-record work of the progress handler, apart from the export:
//   idle   QCoreApplication::processEvents() with nothing pending
//   set    QProgressBar::setValue(i) on a shown bar, no pump
//   bar    setValue(i), then processEvents() (what the after-scroll handler
//          does for every record)
//   plain  the same on a bar whose percentage text is hidden (setTextVisible(false))
//   scaled the same, the bar's range being its width in pixels (150) and the
//          position scaled to it: QProgressBar::setValue of an unchanged value
//          returns at once, so only a change of the drawn bar costs anything
// The bar's range is the number of iterations, as for a table of that many rows.
// Run on the offscreen platform. Prints "name nanoseconds-per-call" lines.
// With --ours the application runs on the program's own event dispatcher
// (ChooseEventDispatcher); without it, on the one the platform makes.
//
//   zerv_bench_pump [--ours] [ITERATIONS]
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/window/EventDispatcher.h"

int main(int argc, char** argv) {
  long iterations = 1000000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ours") == 0) {
      ChooseEventDispatcher();
    } else {
      iterations = std::atol(argv[i]);
    }
  }
  QApplication application(argc, argv);

  QWidget window;
  window.resize(783, 540);
  QProgressBar bar(&window);
  bar.setGeometry(312, 384, 150, 13);
  bar.setRange(0, static_cast<int>(iterations));
  window.show();
  QCoreApplication::processEvents();

  QElapsedTimer timer;
  timer.start();
  for (long i = 0; i < iterations; ++i) QCoreApplication::processEvents();
  double idle = static_cast<double>(timer.nsecsElapsed()) / static_cast<double>(iterations);

  timer.restart();
  for (long i = 0; i < iterations; ++i) bar.setValue(static_cast<int>(i + 1));
  double set = static_cast<double>(timer.nsecsElapsed()) / static_cast<double>(iterations);

  bar.reset();
  QCoreApplication::processEvents();
  timer.restart();
  for (long i = 0; i < iterations; ++i) {
    bar.setValue(static_cast<int>(i + 1));
    QCoreApplication::processEvents();
  }
  double moved = static_cast<double>(timer.nsecsElapsed()) / static_cast<double>(iterations);

  bar.reset();
  bar.setTextVisible(false);
  QCoreApplication::processEvents();
  timer.restart();
  for (long i = 0; i < iterations; ++i) {
    bar.setValue(static_cast<int>(i + 1));
    QCoreApplication::processEvents();
  }
  double plain = static_cast<double>(timer.nsecsElapsed()) / static_cast<double>(iterations);

  constexpr int kWidth = 150;
  bar.reset();
  bar.setRange(0, kWidth);
  QCoreApplication::processEvents();
  timer.restart();
  for (long i = 0; i < iterations; ++i) {
    bar.setValue(static_cast<int>((i + 1) * kWidth / iterations));
    QCoreApplication::processEvents();
  }
  double scaled = static_cast<double>(timer.nsecsElapsed()) / static_cast<double>(iterations);

  std::printf("idle %.1f\nset %.1f\nbar %.1f\nplain %.1f\nscaled %.1f\n", idle, set, moved, plain, scaled);
  return 0;
}
