// Whole documents of tables as other writers leave them: written by our test
// writer, opened through the engine, rendered by the table producer as the
// export renders them (empty cells as "&nbsp;").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Table.h"
#include "html/DocumentTemplate.h"
#include "html/RegionalSettings.h"
#include "html/TableProducer.h"
#include "support/TempDir.h"
#include "support/UsSettings.h"
#include "support/WriterHabits.h"

namespace {

void FormatCell(TDataSetTableProducer&, std::int32_t, std::int32_t, THTMLBgColor&, THTMLAlign&, THTMLVAlign&,
                std::string&, std::string& CellData) {
  NbspForEmptyCell(CellData);
}

// The data rows of a document: what lies between its heading row and "</Table>".
std::string DataRows(const std::string& document) {
  const std::size_t heading = document.find("</TH></TR>\r\n");
  const std::size_t end = document.find("</Table>");
  if (heading == std::string::npos || end == std::string::npos) return "no table in:\n" + document;
  const std::size_t start = heading + 12;
  return document.substr(start, end - start);
}

// The rows of a document with these cells.
std::string Rows(const std::vector<std::vector<std::string>>& cells) {
  std::string rows;
  for (const auto& row : cells) {
    rows += "<TR>";
    for (const std::string& cell : row) rows += "<TD>" + cell + "</TD>";
    rows += "</TR>\r\n";
  }
  return rows;
}

TEST(EngineDocument, TablesAsOtherWritersLeaveThem) {
  struct Case {
    WriterHabitIndex habit;
    std::vector<std::vector<std::string>> cells;
  } cases[] = {
      {kSectorCut, {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}}},
      {kLaggingHeader, {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"8"}, {"9"}}},
      {kBlankBcd, {{"1", "&nbsp;"}, {"2", "&nbsp;"}, {"3", "0"}, {"4", "123.45"}, {"5", "&nbsp;"}}},
      // 0.1229999999999999980 and its negative, 0.9999, 0.99995 (a tie with something after it), then
      // filler within four decimals.
      {kPaddedBcd, {{"0.123"}, {"-0.123"}, {"0.9999"}, {"1"}, {"(Overflow)"}}},
      {kDoubleByte, {{"A??B"}, {"? x"}, {"???"}}},
  };
  const std::vector<WriterHabit> habits = WriterHabits();
  for (const Case& c : cases) {
    const WriterHabit& habit = habits[c.habit];
    SCOPED_TRACE(habit.what);
    TempDir dir;
    pxwriter::WriteTableFiles(dir.File("T.DB"), habit.fields, habit.rows, habit.options);
    TTable table;
    table.SetDatabaseName(dir.path().string());
    table.SetTableName("T.DB");
    TDataSetTableProducer producer;
    producer.SetRegionalSettings(UsSettings());
    producer.SetDataSet(&table);
    producer.OnFormatCell = FormatCell;
    table.Open();
    producer.SetHeader(DocumentHeader("T"));
    producer.SetFooter(kDocumentFooter);
    EXPECT_EQ(DataRows(producer.DocumentText()), Rows(c.cells));
    producer.SetDataSet(nullptr);
  }
}

}  // namespace
