// The export command driven by a view with no display, as a command line
// would drive it: no window, no widget, no application object. The view gets
// numbers and texts; the documents are those of the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/export/ExportCommand.h"
#include "app/export/ExportFakes.h"
#include "app/export/Progress.h"
#include "html/TableProducer.h"
#include "support/TempDir.h"

namespace {

// Every change the export makes to the view, one line each.
class LinesView : public IExportView {
 public:
  explicit LinesView(std::vector<std::string>& log) : log_(log), tables_("tables", log), rows_("rows", log) {}

  void SetExportEnabled(bool enabled) override { log_.push_back(enabled ? "enabled" : "disabled"); }
  void SetWaitCursor(bool wait) override { log_.push_back(wait ? "busy" : "not busy"); }
  TProgress& TablesBar() override { return tables_; }
  TProgress& RowsBar() override { return rows_; }
  void TableNamed(const TListedTable& table) override { log_.push_back("named " + Listed(table)); }
  void TableOpened(const TListedTable& table, std::int64_t records) override {
    log_.push_back("opened " + Listed(table) + ": " + std::to_string(records) + " records");
  }
  void TableDone(const TTableOutcome& outcome) override {
    const char* const kinds[] = {"written", "salvaged", "failed"};
    log_.push_back("done " + outcome.entry + " " + kinds[static_cast<int>(outcome.kind)] + " " + outcome.document +
                   " " + std::to_string(outcome.records) + " " + outcome.message);
  }
  void TablesEnded() override { log_.push_back("ended"); }

 private:
  static std::string Listed(const TListedTable& table) {
    return table.entry + " (" + std::to_string(table.place) + " of " + std::to_string(table.tables) + ")";
  }

  class Count : public TProgress {
   public:
    Count(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

   protected:
    void Assigned(TPart part) override {
      if (part == TPart::kMax) log_.push_back(name_ + " of " + std::to_string(Max()));
      if (part == TPart::kPosition) log_.push_back(name_ + " at " + std::to_string(Position()));
    }

   private:
    std::string name_;
    std::vector<std::string>& log_;
  };

  std::vector<std::string>& log_;
  Count tables_;
  Count rows_;
};

// An export over the fakes, its view logging every change.
struct FakeExport {
  std::vector<std::string> log;
  LinesView view{log};
  FakeBrowser browser;
  FakeLister lister;
  RecordingPump pump;
  TFakeTable table;
  TDataSetTableProducer producer;  // bound to the table: goes first

  TExportCommand Command(TExportOptions options = {}) {
    return TExportCommand({browser, pump, lister, view, table, producer}, std::move(options));
  }
  // The log's lines of the tables' events, and the end of the list.
  std::vector<std::string> TableEvents() const {
    std::vector<std::string> events;
    for (const std::string& line : log) {
      if (line.starts_with("named") || line.starts_with("opened") || line.starts_with("done") || line == "ended") {
        events.push_back(line);
      }
    }
    return events;
  }
};

TEST(ExportView, ViewWithoutDisplayGetsTheWindowsDocumentsAndSteps) {
  FakeExport fake;
  auto& [log, view, browser, lister, pump, table, producer] = fake;
  pump.log = &log;
  TExportCommand command = fake.Command();

  TempDir dir;
  browser.answer = dir.path().string();
  lister.names = {"B.DB", "version.db"};
  table.tables["B.DB"] = MemoTable({"b1", ""});
  command.Run();

  EXPECT_EQ(ReadFileBytes(dir.File("B.htm")), MemoDocument("B", {"b1", "&nbsp;"}));
  EXPECT_EQ(SortedFileNames(dir.path()), std::vector<std::string>{"B.htm"});
  const std::vector<std::string> expected = {
      "disabled", "pump ", "busy", "pump ",                       // the button, the cursor
      "tables of 1", "pump ",                                     // the count of tables
      "named B.DB (1 of 1)", "pump ",                             // B named
      "tables at 1", "rows of 2", "opened B.DB (1 of 1): 2 records", "pump ",  // B opened
      "rows at 1", "pump ", "rows at 2", "pump ", "rows at 2", "pump ",
      "done B.DB written B.htm 2 ",                                             // B saved and closed
      "ended", "tables at 0", "rows at 0", "not busy", "enabled",  // undone in reverse order
  };
  EXPECT_EQ(log, expected);
}

// Each entry keeps its place in the table list, also after one that failed
// to open (which is not told as opened); a table that fails while its records
// are read is opened and then failed.
TEST(ExportView, EveryEntryIsNamedWithItsPlaceThenOpenedAndDone) {
  FakeExport fake;
  auto& [log, view, browser, lister, pump, table, producer] = fake;
  TExportCommand command = fake.Command({.policy = TFailurePolicy::kKeepGoing});

  TempDir dir;
  browser.answer = dir.path().string();
  lister.names = {"A.DB", "address.db", "GONE.DB", "BAD.DB", "C.DB"};
  table.tables["A.DB"] = MemoTable({"a"});
  table.tables["BAD.DB"] = MemoTable({"x", "y"});
  table.tables["BAD.DB"].onRead = [](int recNo, int) {
    if (recNo == 2) throw EDBEngineError("Cannot read record 2");
  };
  table.tables["C.DB"] = MemoTable({});
  const TExportResult result = command.Run();

  const std::vector<std::string> events = fake.TableEvents();
  const std::vector<std::string> expected = {
      "named A.DB (1 of 4)",   "opened A.DB (1 of 4): 1 records", "done A.DB written A.htm 1 ",
      "named GONE.DB (2 of 4)", "done GONE.DB failed  0 Table does not exist\nGONE.DB",
      "named BAD.DB (3 of 4)", "opened BAD.DB (3 of 4): 2 records", "done BAD.DB failed  0 Cannot read record 2",
      "named C.DB (4 of 4)",   "opened C.DB (4 of 4): 0 records", "done C.DB written C.htm 0 ",
      "ended",
  };
  EXPECT_EQ(events, expected);
  EXPECT_EQ(result.Count(TTableOutcome::TKind::kFailed), 2u);
  EXPECT_EQ(SortedFileNames(dir.path()), (std::vector<std::string>{"A.htm", "C.htm"}));
}

// A check is the same loop over the same tables, the tables of the folder
// it was given: no folder is asked, nothing is written, every memo of every
// record is read, and a table that fails does not end it.
TEST(ExportView, CheckReadsEveryRecordAndMemoAndWritesNothing) {
  FakeExport fake;
  auto& [log, view, browser, lister, pump, table, producer] = fake;
  TExportCommand command = fake.Command({.action = TExportAction::kCheck, .tablesFolder = "/data/shop"});

  TempDir dir;
  browser.answer = dir.path().string();
  lister.names = {"A.DB", "BAD.DB", "C.DB"};
  table.tables["A.DB"] = MemoTable({"a", "b", "c"});
  std::vector<int> read;
  table.tables["A.DB"].onRead = [&](int recNo, int) { read.push_back(recNo); };
  table.tables["BAD.DB"] = MemoTable({"x", "y"});
  table.tables["BAD.DB"].onRead = [](int recNo, int) {
    if (recNo == 2) throw EDBEngineError("Cannot read record 2");
  };
  table.tables["C.DB"] = MemoTable({"c"});
  const TExportResult result = command.Run();

  const std::vector<std::string> events = fake.TableEvents();
  const std::vector<std::string> expected = {
      "named A.DB (1 of 3)",   "opened A.DB (1 of 3): 3 records",   "done A.DB written  3 ",
      "named BAD.DB (2 of 3)", "opened BAD.DB (2 of 3): 2 records", "done BAD.DB failed  0 Cannot read record 2",
      "named C.DB (3 of 3)",   "opened C.DB (3 of 3): 1 records",   "done C.DB written  1 ",
      "ended",
  };
  EXPECT_EQ(events, expected);
  EXPECT_EQ(read, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(result.Count(TTableOutcome::TKind::kWritten), 2u);
  EXPECT_TRUE(browser.prompts.empty());
  EXPECT_EQ(lister.calls, std::vector<std::string>{"/data/shop *.DB 1 0"});
  EXPECT_TRUE(SortedFileNames(dir.path()).empty());
}

}  // namespace
