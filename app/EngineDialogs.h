// The engine's own dialogs ("Enter password", "Database Login") as Qt dialogs.
#pragma once

class QWidget;

// Makes the default session ask through modal dialogs owned by `owner`.
void InstallEngineDialogs(QWidget* owner);
