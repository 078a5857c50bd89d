// The document buffer's growth: rows whose sizes mislead the estimate of the
// rows to come still reach the document whole and in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/MemDataSet.h"
#include "html/TableProducer.h"

namespace {

void StringFieldText(TField& sender, std::string& text, bool) { static_cast<TStringField&>(sender).GetValue(text); }

void BindStringTexts(TDataSet& data) {
  for (int i = 0; i < data.FieldCount(); ++i) data.Fields(i).OnGetText = StringFieldText;
}

TEST(TableProducerBuffer, RowsOfMisleadingSizesAreWrittenWhole) {
  // Sizes of the one cell per row: a tiny first row, then long ones, a run of
  // tiny ones and a very long last one.
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
    int reportedCount;  // -1: the true count
  };
  std::vector<std::size_t> growing;
  for (std::size_t i = 0; i < 400; ++i) growing.push_back(1 + i * 97);
  const Case cases[] = {
      {"tiny first row", {1, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000}, -1},
      {"growing rows", growing, -1},
      {"long last row", {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 200000}, -1},
      {"count far too small", growing, 2},
      {"count far too large", {10, 20, 30}, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemDataSet data;
    data.AddColumn("Text", ftString, 255);
    std::string expected = "<Table Width=\"100%\" Border=1>\r\n<TR><TH>Text</TH></TR>\r\n";
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      const std::string text(c.sizes[i], static_cast<char>('a' + i % 26));
      data.AppendRecord({TMemValue::Text(text)});
      expected += "<TR><TD>" + text + "</TD></TR>\r\n";
    }
    expected += "</Table>";
    if (c.reportedCount >= 0) data.SetReportedRecordCount(c.reportedCount);
    data.AfterOpen = BindStringTexts;
    TDataSetTableProducer producer;
    producer.SetDataSet(&data);
    data.Open();
    std::string document;
    producer.GetDocumentText(document);
    EXPECT_EQ(document.size(), expected.size());
    EXPECT_TRUE(document == expected);
  }
}

}  // namespace
