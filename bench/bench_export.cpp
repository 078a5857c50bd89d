// Our export for the benchmarks, on its real path: the application object and
// the main window on the offscreen platform, a click on btnExport, the export
// command with its pumps and progress handlers. Only the user is replaced: the
// folder browser answers OUT_DIR, and a failure is printed instead of boxed.
//
//   zerv_bench_export OUT_DIR [--no-pump]    the alias UserData comes from
//                                            $ZERV2HTM_ALIASES as for the tool
//   zerv_bench_export --has-no-pump          exit 0: the no-op pump is offered
//
// --no-pump puts a pump that does nothing in place of processEvents, so the
// difference of the two runs is the pump's own cost. Prints
// "export_seconds S" (the click alone, without start-up and window).
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/window/Application.h"
#include "app/window/EventDispatcher.h"
#include "app/window/FolderBrowser.h"
#include "app/window/Zerv2HTMFrm.h"
#include "html/RegionalSettings.h"

namespace {

class FixedFolder : public IFolderBrowser {
 public:
  explicit FixedFolder(std::string folder) : folder_(std::move(folder)) {}
  std::optional<std::string> BrowseForFolder(const std::string&) override { return folder_; }

 private:
  std::string folder_;
};

class PrintedErrors : public IErrorBox {
 public:
  void ShowError(const std::string& title, const std::string& text) override {
    std::fprintf(stderr, "zerv_bench_export: %s: %s\n", title.c_str(), text.c_str());
    failed = true;
  }
  bool failed = false;
};

class NoOpPump : public IMessagePump {
 public:
  void Pump() override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--has-no-pump") == 0) return 0;
  if (argc < 2 || (argc == 3 && std::strcmp(argv[2], "--no-pump") != 0) || argc > 3) {
    std::fprintf(stderr, "usage: zerv_bench_export OUT_DIR [--no-pump]\n");
    return 2;
  }
  const bool noPump = argc == 3;

  LoadRegionalSettings();
  ChooseEventDispatcher();
  QApplication application(argc, argv);
  SetUpApplication(application);

  FixedFolder folder(argv[1]);
  PrintedErrors errors;
  NoOpPump noOpPump;
  TfrmZerv2HTMSeams seams;
  seams.folderBrowser = &folder;
  seams.errorBox = &errors;
  if (noPump) seams.messagePump = &noOpPump;
  TfrmZerv2HTM window(seams);
  window.show();
  QCoreApplication::processEvents();

  QElapsedTimer timer;
  timer.start();
  window.btnExport->click();
  const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
  if (errors.failed) return 1;
  std::printf("export_seconds %.6f\n", seconds);
  return 0;
}
