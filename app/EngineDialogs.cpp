// Placeholder until the dialogs land: the session has no prompts, so
// protected tables and logins fail as if cancelled.
#include "app/EngineDialogs.h"

void InstallEngineDialogs(QWidget*) {}
