// Zerv2HTM: exports the tables of the alias "UserData" to HTML documents.
#include <QApplication>

#include "app/Application.h"
#include "app/EngineDialogs.h"
#include "app/EventDispatcher.h"
#include "app/Zerv2HTMFrm.h"
#include "html/RegionalSettings.h"

int main(int argc, char* argv[]) {
  ForbidCoreDumps();
  LoadRegionalSettings();
  ChooseEventDispatcher();
  QApplication application(argc, argv);
  SetUpApplication(application);
  TfrmZerv2HTM frmZerv2HTM;
  InstallEngineDialogs(&frmZerv2HTM);
  frmZerv2HTM.show();
  return application.exec();
}
