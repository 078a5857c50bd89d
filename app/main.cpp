// Zerv2HTM: exports the tables of the alias "UserData" to HTML documents, from
// its window (app/window/), or from the command line with no window
// (app/cli/); both run the one export of app/export/.
#include <QApplication>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/export/CoreDumps.h"
#include "app/window/Application.h"
#include "app/window/EngineDialogs.h"
#include "app/window/EventDispatcher.h"
#include "app/window/Zerv2HTMFrm.h"
#include "html/RegionalSettings.h"

int main(int argc, char* argv[]) {
  // Passwords may be in memory: no core file, with a window or without.
  ForbidCoreDumps();
  const TCommandLine commandLine = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
  UseAliasesFile(commandLine);
  if (commandLine.action != TCommandLine::TAction::kWindow) return RunCommandLine(commandLine, argc, argv);

  LoadRegionalSettings();
  ChooseEventDispatcher();
  std::optional<TDisplayRequired> displayRequired(std::in_place, commandLine.programName);
  QApplication application(argc, argv);
  displayRequired.reset();
  SetUpApplication(application);
  TfrmZerv2HTM frmZerv2HTM({}, commandLine.options);
  InstallEngineDialogs(&frmZerv2HTM);
  frmZerv2HTM.show();
  return application.exec();
}
