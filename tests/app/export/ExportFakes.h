// Stand-ins for the user and the system around the export, with no display
// and no Qt: a table of several named tables held in memory, a listing, a
// folder choice and a message pump that record what happens instead of
// blocking. The window's own stand-ins are in tests/app/window/WindowFakes.h.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/export/ExportCommand.h"
#include "app/export/Ports.h"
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
  // A text longer than 64 KiB in pieces of 4 KiB, as the table reads a long
  // memo; a shorter one is not read here (the table tells it by the record
  // alone), so that it is read once, by GetFieldText.
  bool GetFieldTextPieces(int fieldNo, TTextPieces& pieces) override {
    const TMemValue& v = spec_->records.at(static_cast<std::size_t>(current_)).at(static_cast<std::size_t>(fieldNo));
    const auto* s = std::get_if<std::string>(&v.value);
    if (!s || s->size() <= (std::size_t{64} << 10)) return false;
    Read(fieldNo);
    for (std::size_t at = 0; at < s->size(); at += 4096) pieces.Piece(std::string_view(*s).substr(at, 4096));
    return true;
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
                     bool systemTables, std::vector<std::string>& list, std::vector<TLeftOutEntry>&) override {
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

// The log of one export: a line at each pump, with what `shown` says then
// (the window's table-name label).
class RecordingPump : public IMessagePump {
 public:
  std::vector<std::string>* log = nullptr;
  std::function<std::string()> shown;
  std::function<void()> onPump;

  void Pump() override {
    if (log) log->push_back("pump " + (shown ? shown() : std::string()));
    if (onPump) onPump();
  }
};

// A document as the export writes it: the header with `title` and the name
// of its charset ("WIN1252", "UTF-8"), the table start tag, `rows` (the
// heading row and the data rows, each ended by CR LF), the table end tag and
// the footer.
inline std::string TableDocument(const std::string& title, const std::string& rows,
                                 const std::string& charset = "WIN1252") {
  return "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
         "<html>\r\n"
         "<head>\r\n"
         "  <meta content=\"text/html;charset=" +
         charset +
         "\" http-equiv=\"Content-Type\">\r\n"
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
