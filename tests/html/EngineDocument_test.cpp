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
#include "tools/pxwriter/ParadoxWriter.h"

namespace {

using pxwriter::HexBytes;
using pxwriter::Int;
using pxwriter::Null;
using pxwriter::RawValue;
using pxwriter::Str;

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
  ProgramRegionalSettings() = UsSettings();
  const std::string zeros(32, '0');
  pxwriter::Options sectors, lagging, chinese;
  sectors.blockSizeKiB = lagging.blockSizeKiB = 1;
  sectors.recordsPerBlock = lagging.recordsPerBlock = 2;
  sectors.lastBlockSectorBytes = 512;
  lagging.headerLagBlocks = 2;
  chinese.codePage = 936;
  struct Case {
    const char* what;
    std::vector<pxwriter::Field> fields;
    std::vector<std::vector<pxwriter::Value>> rows;
    pxwriter::Options options;
    std::vector<std::vector<std::string>> cells;
  } cases[] = {
      {"the last block ends with the sector of its last record",
       {{'I', 0, "N"}, {'A', 8, "Name"}},
       {{Int(1), Str("a")}, {Int(2), Str("b")}, {Int(3), Str("c")}},
       sectors,
       {{"1", "a"}, {"2", "b"}, {"3", "c"}}},
      {"the header lags two blocks behind its chain",
       {{'I', 0, "N"}},
       {{Int(1)}, {Int(2)}, {Int(3)}, {Int(4)}, {Int(5)}, {Int(6)}},
       lagging,
       {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}}},
      {"blank packed decimals without bit 6",
       {{'#', 2, "Amount"}},
       {{RawValue(HexBytes("06" + zeros))}, {RawValue(HexBytes("82" + zeros.substr(6) + "012345"))}, {Null()}},
       {},
       {{"&nbsp;"}, {"123.45"}, {"&nbsp;"}}},
      // 32 decimals: 0.1229999999999999980, then a writer's filler nibbles.
      {"packed decimals padded past the 19th decimal",
       {{'#', 32, "Amount"}},
       {{RawValue(HexBytes("e0 12 29 99 99 99 99 99 99 98 0b 00 e0 00 00 bf 4a"))},
        {RawValue(HexBytes("60 ed d6 66 66 66 66 66 66 67 f4 ff 1f ff ff 40 b5"))},  // its negative
        {RawValue(HexBytes("e0 99 99 0b" + zeros.substr(6)))},
        {RawValue(HexBytes("e0 99 99 5b" + zeros.substr(6)))},  // a tie with something after it
        {RawValue(HexBytes("e0 12 3b" + zeros.substr(4)))}},    // filler within four decimals
       {},
       {{"0.123"}, {"-0.123"}, {"0.9999"}, {"1"}, {"(Overflow)"}}},
      {"double-byte text",
       {{'A', 10, "Name"}},
       {{Str("A\x81\x41" "B")}, {Str("\x81 x")}},
       chinese,
       {{"A??B"}, {"? x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    pxwriter::WriteTableFiles(dir.File("T.DB"), c.fields, c.rows, c.options);
    TTable table;
    table.SetDatabaseName(dir.path().string());
    table.SetTableName("T.DB");
    TDataSetTableProducer producer;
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
