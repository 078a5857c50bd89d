// The cost of the per-record work of the progress handler, apart from the export:
//   idle   QCoreApplication::processEvents() with nothing pending
//   bar    QProgressBar::setValue(i) on a shown bar, then processEvents() (what
//          the after-scroll handler does for every record)
// Run on the offscreen platform. Prints "name nanoseconds-per-call" lines.
//
//   zerv_bench_pump [ITERATIONS]
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  long iterations = argc > 1 ? std::atol(argv[1]) : 1000000;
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
  for (long i = 0; i < iterations; ++i) {
    bar.setValue(static_cast<int>(i + 1));
    QCoreApplication::processEvents();
  }
  double moved = static_cast<double>(timer.nsecsElapsed()) / static_cast<double>(iterations);

  std::printf("idle %.1f\nbar %.1f\n", idle, moved);
  return 0;
}
