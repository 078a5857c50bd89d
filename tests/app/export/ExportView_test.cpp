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
  void SetTableNameCaption(const std::string& entry) override { log_.push_back("table '" + entry + "'"); }
  TProgress& TablesBar() override { return tables_; }
  TProgress& RowsBar() override { return rows_; }

 private:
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

TEST(ExportView, ViewWithoutDisplayGetsTheWindowsDocumentsAndSteps) {
  std::vector<std::string> log;
  LinesView view(log);
  FakeBrowser browser;
  FakeLister lister;
  RecordingPump pump;
  pump.log = &log;
  TFakeTable table;
  TDataSetTableProducer producer;
  TExportCommand command({browser, pump, lister, view, table, producer});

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
      "table 'B.DB'", "pump ",                                    // B named
      "tables at 1", "rows of 2", "pump ",                        // B opened
      "rows at 1", "pump ", "rows at 2", "pump ", "rows at 2", "pump ",
      "table ''", "tables at 0", "rows at 0", "not busy", "enabled",  // undone in reverse order
  };
  EXPECT_EQ(log, expected);
}

}  // namespace
