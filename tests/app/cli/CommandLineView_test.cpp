// What the command line prints while the export runs, driven by the export
// command over the fake tables: lines for a log, one line drawn in place on a
// terminal.
#include "app/cli/CommandLineView.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "app/export/ExportFakes.h"
#include "support/TempDir.h"

namespace {

class NoPump : public IMessagePump {
 public:
  void Pump() override {}
};

// The bytes the view writes while the command exports `first` (4 records)
// and BAD.DB (fails on its second record), with `policy`.
std::string Printed(bool terminal, int width, TFailurePolicy policy, const std::string& first) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  {
    TCommandLineView view(fds[1], terminal, "Zerv2HTM", width);
    FakeBrowser browser;
    FakeLister lister;
    NoPump pump;
    TFakeTable table;
    TDataSetTableProducer producer;
    TExportCommand command({browser, pump, lister, view, table, producer}, {.policy = policy});
    TempDir dir;
    browser.answer = dir.path().string();
    lister.names = {first, "BAD.DB"};
    table.tables[first] = MemoTable({"a", "b", "c", "d"});
    table.tables["BAD.DB"] = MemoTable({"x", "y"});
    table.tables["BAD.DB"].onRead = [](int recNo, int) {
      if (recNo == 2) throw EDBEngineError("Cannot read record 2", {"Table: BAD.DB"});
    };
    try {
      command.Run();
    } catch (const std::exception& failure) {
      view.Message(failure.what());
    }
  }
  ::close(fds[1]);
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
  ::close(fds[0]);
  return bytes;
}

TEST(CommandLineView, LinesForALogOneLineDrawnInPlaceOnATerminal) {
  struct Case {
    const char* what;
    bool terminal;
    int width;
    TFailurePolicy policy;
    std::string first;
    std::string printed;
  } cases[] = {
      {"a log", false, 80, TFailurePolicy::kKeepGoing, "ORDERS.DB",
       "ORDERS.DB (1 of 2): 4 records\nBAD.DB (2 of 2): 2 records\nZerv2HTM: Cannot read record 2\nTable: BAD.DB\n"},
      // Drawn when the table is named, when it opens and at every percent its
      // records reach; the failure's message on a line of its own, the
      // progress drawn again after it, and a line break at the end.
      {"a terminal", true, 80, TFailurePolicy::kKeepGoing, "ORDERS.DB",
       "\r\033[KORDERS.DB (1 of 2)"
       "\r\033[KORDERS.DB (1 of 2) [                    ]   0% (0/4)"
       "\r\033[KORDERS.DB (1 of 2) [#####               ]  25% (1/4)"
       "\r\033[KORDERS.DB (1 of 2) [##########          ]  50% (2/4)"
       "\r\033[KORDERS.DB (1 of 2) [###############     ]  75% (3/4)"
       "\r\033[KORDERS.DB (1 of 2) [####################] 100% (4/4)"
       "\r\033[KBAD.DB (2 of 2)"
       "\r\033[KBAD.DB (2 of 2) [                    ]   0% (0/2)"
       "\r\033[KBAD.DB (2 of 2) [##########          ]  50% (1/2)"
       "\r\033[KBAD.DB (2 of 2) [####################] 100% (2/2)"
       "\r\033[KZerv2HTM: Cannot read record 2\nTable: BAD.DB\n"
       "\r\033[KBAD.DB (2 of 2) [####################] 100% (2/2)"
       "\n"},
      // The bar, then the name, give way to the numbers within the width
      // (less its last column); a failure that stops the export comes after
      // the line is finished.
      {"a narrow terminal that stops", true, 40, TFailurePolicy::kStop, "CUSTOMERS-AND-ORDERS.DB",
       "\r\033[KCUSTOMERS-AND-ORDERS.DB (1 of 2)"
       "\r\033[KCUSTOMERS-AND-OR... (1 of 2)   0% (0/4)"
       "\r\033[KCUSTOMERS-AND-OR... (1 of 2)  25% (1/4)"
       "\r\033[KCUSTOMERS-AND-OR... (1 of 2)  50% (2/4)"
       "\r\033[KCUSTOMERS-AND-OR... (1 of 2)  75% (3/4)"
       "\r\033[KCUSTOMERS-AND-OR... (1 of 2) 100% (4/4)"
       "\r\033[KBAD.DB (2 of 2)"
       "\r\033[KBAD.DB (2 of 2) [          ]   0% (0/2)"
       "\r\033[KBAD.DB (2 of 2) [#####     ]  50% (1/2)"
       "\r\033[KBAD.DB (2 of 2) [##########] 100% (2/2)"
       "\nZerv2HTM: Cannot read record 2\nTable: BAD.DB\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Printed(c.terminal, c.width, c.policy, c.first), c.printed);
  }
}

TEST(CommandLineView, SalvagedTableAndSummaryTexts) {
  using TKind = TTableOutcome::TKind;
  TExportResult result;
  result.ran = true;
  result.tables = {
      {TKind::kWritten, "A.DB", "A.htm", 2, 0, ""},
      {TKind::kSalvaged, "CUT.DB", "CUT.htm", 1, 7, "", {"The table is truncated."}, 1},
      {TKind::kFailed, "BAD.DB", "", 0, 0, "Bad."},
      {TKind::kFailed, "HEAD.DB", "", 0, 0, "Bad."},
  };
  EXPECT_EQ(TCommandLineView::SalvagedText(result.tables[1]),
            "CUT.DB is damaged: CUT.htm holds the 1 record that could be read, of 7 that its header gives.\n"
            "The table is truncated.");
  EXPECT_EQ(TCommandLineView::SummaryText(result, "/out/"),
            "4 tables: 1 written, 1 salvaged (CUT.DB), 2 failed (BAD.DB, HEAD.DB)");
  // A header that counted fewer records than the chain held promised nothing.
  const TTableOutcome lagging{
      TKind::kSalvaged, "ANSWER.DB", "ANSWER.htm", 868, 660, "", {"Damage 1.", "Damage 2."}, 105};
  EXPECT_EQ(TCommandLineView::SalvagedText(lagging),
            "ANSWER.DB is damaged: ANSWER.htm holds the 868 records that could be read.\nDamage 1.\nDamage 2.\n"
            "... and 103 more damages.");
  result.tables.resize(1);
  EXPECT_EQ(TCommandLineView::SummaryText(result, "/out/"), "1 table written to /out/");
}

TEST(CommandLineView, CheckSummaryTexts) {
  using TKind = TTableOutcome::TKind;
  TTableOutcome open{TKind::kWritten, "OPEN.DB"};
  open.closedCleanly = false;
  struct Case {
    std::vector<TTableOutcome> tables;
    const char* summary;
  } cases[] = {
      {{}, "0 tables checked: all sound"},
      {{{TKind::kWritten, "A.DB"}, open}, "2 tables checked: all sound, 1 not closed cleanly (OPEN.DB)"},
      {{{TKind::kWritten, "A.DB"},
        {TKind::kSalvaged, "CUT.DB"},
        {TKind::kSalvaged, "ZERO.DB"},
        {TKind::kFailed, "HEAD.DB"}},
       "4 tables checked: 1 sound, 2 damaged (CUT.DB, ZERO.DB), 1 failed (HEAD.DB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    TExportResult result{true, c.tables};
    EXPECT_EQ(TCommandLineView::CheckSummaryText(result), c.summary);
  }
}

}  // namespace
