// Stand-ins for the user and the system around the main window: a table of
// several named tables held in memory, a listing, a folder choice, a message
// pump and an error box that record what happens instead of blocking.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "app/Application.h"
#include "app/ExportCommand.h"
#include "app/FolderBrowser.h"
#include "app/ProgressBar.h"
#include "app/Zerv2HTMFrm.h"
#include "db/EDBEngineError.h"
#include "db/Table.h"
#include "support/MemDataSet.h"

// One table of the fake alias.
struct FakeTableContent {
  struct Column {
    std::string name;
    TFieldType type;
    int size = 0;
  };
  std::vector<Column> columns;
  std::vector<std::vector<TMemValue>> records;
  std::optional<int> reportedCount;
  // Called before every value read (1-based record, column); throw to fail the read.
  std::function<void(int recNo, int fieldNo)> onRead;
};

// A TTable whose TableName picks one of the specs instead of a file.
class TFakeTable : public TTable {
 public:
  std::map<std::string, FakeTableContent> tables;
  int opens = 0;

  ~TFakeTable() override { Close(); }

  int RecordCount() override {
    return spec_->reportedCount ? *spec_->reportedCount : static_cast<int>(spec_->records.size());
  }
  int RecNo() override { return current_ + 1; }
  bool GetFieldIsNull(int fieldNo) override { return Read(fieldNo).IsNull(); }
  std::int64_t GetFieldInteger(int fieldNo) override {
    const TMemValue& v = Read(fieldNo);
    const auto* i = std::get_if<std::int64_t>(&v.value);
    return i ? *i : 0;
  }
  double GetFieldFloat(int fieldNo) override {
    const TMemValue& v = Read(fieldNo);
    const auto* d = std::get_if<double>(&v.value);
    return d ? *d : 0.0;
  }
  TBcd GetFieldBcd(int fieldNo) override {
    Read(fieldNo);
    return TBcd{};
  }
  // The reads in one call go to the values here, not to a table file.
  std::optional<std::int64_t> GetFieldIntegerIfNotNull(int fieldNo) override {
    return TDataSet::GetFieldIntegerIfNotNull(fieldNo);
  }
  std::optional<double> GetFieldFloatIfNotNull(int fieldNo) override {
    return TDataSet::GetFieldFloatIfNotNull(fieldNo);
  }
  void GetFieldText(int fieldNo, std::string& out) override {
    const TMemValue& v = Read(fieldNo);
    const auto* s = std::get_if<std::string>(&v.value);
    if (s) {
      out = *s;
    } else {
      out.clear();
    }
  }

 protected:
  void InternalOpen() override {
    const auto found = tables.find(TableName());
    if (found == tables.end()) throw EDBEngineError("Table does not exist", {TableName()});
    spec_ = &found->second;
    ++opens;
    for (std::size_t i = 0; i < spec_->columns.size(); ++i) {
      AddField(static_cast<int>(i), spec_->columns[i].type, spec_->columns[i].name, spec_->columns[i].size);
    }
  }
  void InternalClose() noexcept override { spec_ = nullptr; }
  bool InternalFirst() override {
    current_ = 0;
    return !spec_->records.empty();
  }
  bool InternalNext() override {
    if (current_ + 1 >= static_cast<int>(spec_->records.size())) return false;
    ++current_;
    return true;
  }

 private:
  const TMemValue& Read(int fieldNo) {
    if (spec_->onRead) spec_->onRead(current_ + 1, fieldNo);
    return spec_->records.at(static_cast<std::size_t>(current_)).at(static_cast<std::size_t>(fieldNo));
  }

  const FakeTableContent* spec_ = nullptr;
  int current_ = 0;
};

// A one-column memo table with one record per text: its document's cells are
// the texts themselves, whatever the cell rules of other field types say.
inline FakeTableContent MemoTable(const std::vector<std::string>& texts) {
  FakeTableContent content;
  content.columns = {{"Note", ftMemo, 1}};
  for (const std::string& text : texts) content.records.push_back({TMemValue::Text(text)});
  return content;
}

class FakeLister : public ITableLister {
 public:
  std::vector<std::string> names;
  std::optional<std::string> failure;
  std::vector<std::string> calls;  // "databaseName pattern extensions systemTables"

  void GetTableNames(const std::string& databaseName, const std::string& pattern, bool extensions,
                     bool systemTables, std::vector<std::string>& list) override {
    calls.push_back(databaseName + " " + pattern + " " + (extensions ? "1" : "0") + " " + (systemTables ? "1" : "0"));
    list.clear();
    if (failure) throw EDBEngineError(*failure);
    list = names;
  }
};

class FakeBrowser : public IFolderBrowser {
 public:
  std::optional<std::string> answer;
  // Answers by prompt, in place of `answer`.
  std::map<std::string, std::optional<std::string>> answers;
  std::vector<std::string> prompts;

  std::optional<std::string> BrowseForFolder(const std::string& prompt) override {
    prompts.push_back(prompt);
    const auto found = answers.find(prompt);
    return found != answers.end() ? found->second : answer;
  }
};

// The log of one export: pumps, bar assignments and the label at each pump.
class RecordingPump : public IMessagePump {
 public:
  std::vector<std::string>* log = nullptr;
  QLabel* label = nullptr;
  std::function<void()> onPump;

  void Pump() override {
    if (log) log->push_back("pump " + (label ? label->text().toStdString() : std::string()));
    if (onPump) onPump();
  }
};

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
    pump.label = window->lblTableName;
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

// A document as the export writes it: the header with `title`, the table
// start tag, `rows` (the heading row and the data rows, each ended by CR LF),
// the table end tag and the footer.
inline std::string TableDocument(const std::string& title, const std::string& rows) {
  return "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
         "<html>\r\n"
         "<head>\r\n"
         "  <meta content=\"text/html;charset=WIN1252\" http-equiv=\"Content-Type\">\r\n"
         "  <title>" +
         title +
         "</title>\r\n"
         "</head>\r\n"
         "<body>\r\n"
         "<Table Width=\"100%\" Border=1>\r\n" +
         rows + "</Table>\r\n</body>\r\n</html>\r\n";
}

// The document of a one-column memo table "Note" with the given cell texts.
inline std::string MemoDocument(const std::string& title, const std::vector<std::string>& cells) {
  std::string rows = "<TR><TH>Note</TH></TR>\r\n";
  for (const std::string& cell : cells) rows += "<TR><TD>" + cell + "</TD></TR>\r\n";
  return TableDocument(title, rows);
}
