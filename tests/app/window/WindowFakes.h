// The main window with every seam in place: the fakes of
// tests/app/export/ExportFakes.h, an error box that records what the window
// looked like when it came up, and a log of the bars' assignments.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "app/export/ExportFakes.h"
#include "app/export/Ports.h"
#include "app/window/Application.h"
#include "app/window/FolderBrowser.h"
#include "app/window/ProgressBar.h"
#include "app/window/Zerv2HTMFrm.h"

// What the window looked like when the error box came up.
struct ErrorShown {
  std::string title;
  std::string text;
  std::string choice;  // the second button; empty when there was none
  bool buttonEnabled = false;
  bool waitCursor = false;
  std::string label;
  int tablesPosition = -1;
  int rowsPosition = -1;
  bool tableActive = true;
  bool windowVisible = false;
};

class RecordingErrorBox : public IErrorBox {
 public:
  TfrmZerv2HTM* window = nullptr;
  std::vector<ErrorShown> shown;
  bool pressChoice = false;  // the second button, where there is one; else OK

  void ShowError(const std::string& title, const std::string& text) override { Record(title, text, ""); }
  bool ShowErrorWithChoice(const std::string& title, const std::string& text, const std::string& choice) override {
    Record(title, text, choice);
    return pressChoice;
  }

 private:
  void Record(const std::string& title, const std::string& text, const std::string& choice) {
    ErrorShown e;
    e.choice = choice;
    e.title = title;
    e.text = text;
    if (window) {
      e.buttonEnabled = window->btnExport->isEnabled();
      e.waitCursor = QApplication::overrideCursor() != nullptr;
      e.label = window->lblTableName->text().toStdString();
      e.tablesPosition = window->pbTablesProcessed->Position();
      e.rowsPosition = window->pbRowsProcessed->Position();
      e.tableActive = window->tblCurrent().Active();
      e.windowVisible = window->isVisible();
    }
    shown.push_back(e);
  }
};

// The window with every seam in place.
struct FakeWorld {
  FakeBrowser browser;
  FakeLister lister;
  RecordingPump pump;
  RecordingErrorBox errorBox;
  TFakeTable* table = nullptr;  // owned by the window
  std::unique_ptr<TfrmZerv2HTM> window;
  std::vector<std::string> log;

  FakeWorld() {
    TfrmZerv2HTMSeams seams;
    seams.folderBrowser = &browser;
    seams.errorBox = &errorBox;
    seams.messagePump = &pump;
    seams.tableLister = &lister;
    seams.makeTable = [this] {
      auto fake = std::make_unique<TFakeTable>();
      table = fake.get();
      return std::unique_ptr<TTable>(std::move(fake));
    };
    window = std::make_unique<TfrmZerv2HTM>(std::move(seams));
    errorBox.window = window.get();
    pump.log = &log;
    pump.shown = [this] { return window->lblTableName->text().toStdString(); };
    QObject::connect(window->pbTablesProcessed, &TProgressBar::MaxAssigned,
                     [this](int v) { log.push_back("tables.Max " + std::to_string(v)); });
    QObject::connect(window->pbTablesProcessed, &TProgressBar::PositionAssigned,
                     [this](int v) { log.push_back("tables.Position " + std::to_string(v)); });
    QObject::connect(window->pbRowsProcessed, &TProgressBar::MaxAssigned,
                     [this](int v) { log.push_back("rows.Max " + std::to_string(v)); });
    QObject::connect(window->pbRowsProcessed, &TProgressBar::PositionAssigned,
                     [this](int v) { log.push_back("rows.Position " + std::to_string(v)); });
  }

  void AddTable(const std::string& name, FakeTableContent content) {
    lister.names.push_back(name);
    table->tables[name] = std::move(content);
  }

  // The click on the button, through the window's own connection.
  void Click() { window->btnExport->click(); }

  bool Idle() const {
    return window->btnExport->isEnabled() && QApplication::overrideCursor() == nullptr &&
           window->lblTableName->text().isEmpty() && window->pbTablesProcessed->Position() == 0 &&
           window->pbRowsProcessed->Position() == 0 && !window->tblCurrent().Active();
  }
};
