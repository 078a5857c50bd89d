// The document's growth in its sinks: rows whose sizes mislead the estimate of
// the rows to come still reach the document whole and in order, in a string
// and in blocks small and large.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/os/Memory.h"
#include "db/os/Posix.h"
#include "html/TableProducer.h"
#include "support/MemDataSet.h"
#include "support/TempDir.h"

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
    std::string blocksFailure = {};  // of the block document, under a memory of 1,000 MB
  };
  std::vector<std::size_t> growing;
  for (std::size_t i = 0; i < 400; ++i) growing.push_back(1 + i * 97);
  const Case cases[] = {
      {"tiny first row", {1, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000}, -1},
      {"growing rows", growing, -1},
      {"long last row", {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 200000}, -1},
      {"count far too small", growing, 2},
      // The count times the least a row takes, 20 bytes, after 55 bytes of heading.
      {"count far too large", {10, 20, 30}, 2147483647, "Not enough memory (42,950 MB needed, 1,000 MB available)"},
      {"pieces larger than a small block", {100, 3, 70000, 3, 64, 65}, -1},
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
    for (const std::size_t blockSize : {std::size_t{64}, TBlockDocument::kBlockSize}) {
      SCOPED_TRACE(blockSize);
      data.Close();
      data.Open();
      TBlockDocument blocks(blockSize);
      SetAvailableMemoryProbe([]() -> std::uint64_t { return 1'000'000'000; });
      try {
        producer.WriteDocument(blocks);
        EXPECT_EQ(c.blocksFailure, "");
        EXPECT_EQ(blocks.Size(), expected.size());
        EXPECT_TRUE(blocks.Text() == expected);
      } catch (const ENotEnoughMemory& e) {
        EXPECT_EQ(e.what(), c.blocksFailure);
      }
      SetAvailableMemoryProbe(nullptr);
    }
  }
}

// Memo texts with breaks, short and longer than the room rule's bound (a
// long one goes in in pieces of 64 KiB: a CR LF and an LF CR across the
// pieces' edges), in a string, in small blocks and through the file sink.
TEST(TableProducerBuffer, TextsWithBreaksInEverySink) {
  TMemDataSet data;
  data.AddColumn("Memo", ftMemo);
  const std::string longText = std::string(70000, 'm') + "\n" + std::string(10, 'n') + "\r";
  const std::string acrossPieces = std::string(65535, 'p') + "\r\n" + std::string(65534, 'q') + "\n\r" + "z";
  data.AppendRecord({TMemValue::Text("a\nb")});
  data.AppendRecord({TMemValue::Text(longText)});
  data.AppendRecord({TMemValue::Text("\r\r\n")});
  data.AppendRecord({TMemValue::Text(acrossPieces)});
  data.AfterOpen = [](TDataSet& d) {
    d.Fields(0).OnGetText = [](TField& f, std::string& t, bool) { static_cast<TMemoField&>(f).GetValue(t); };
  };
  const std::string expected =
      "<Table Width=\"100%\" Border=1>\r\n<TR><TH>Memo</TH></TR>\r\n"
      "<TR><TD>a\r\nb</TD></TR>\r\n<TR><TD>" +
      std::string(70000, 'm') + "\r\n" + std::string(10, 'n') +
      "\r\n</TD></TR>\r\n<TR><TD>\r\n\r\n</TD></TR>\r\n<TR><TD>" + std::string(65535, 'p') + "\r\n" +
      std::string(65534, 'q') + "\r\n\r\nz</TD></TR>\r\n</Table>";
  TDataSetTableProducer producer;
  producer.SetDataSet(&data);
  data.Open();
  EXPECT_TRUE(producer.DocumentText() == expected);
  data.Close();
  data.Open();
  TBlockDocument blocks(64);
  producer.WriteDocument(blocks);
  EXPECT_TRUE(blocks.Text() == expected);
  data.Close();
  data.Open();
  TempDir dir;
  posix::UniqueFd file = posix::Open(dir.File("d"), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_TRUE(file);
  TFileSink sink(file.get(), 4096);
  producer.WriteDocument(sink);
  sink.Finish();
  EXPECT_TRUE(ReadFileBytes(dir.File("d")) == expected);
}

// A dataset whose memos come in the pieces given: their joined text whole,
// and the pieces when asked for them (a record of one piece comes whole).
class PiecesDataSet final : public TMemDataSet {
 public:
  explicit PiecesDataSet(std::vector<std::vector<std::string>> memos) : memos_(std::move(memos)) {
    AddColumn("Memo", ftMemo);
    for (const auto& pieces : memos_) {
      std::string whole;
      for (const std::string& piece : pieces) whole += piece;
      AppendRecord({TMemValue::Text(whole)});
    }
    AfterOpen = [](TDataSet& d) {
      d.Fields(0).OnGetText = [](TField& f, std::string& t, bool) { static_cast<TMemoField&>(f).GetValue(t); };
      d.Fields(0).OnGetTextPieces = [](TField& f, TTextPieces& p) {
        return static_cast<TMemoField&>(f).GetValuePieces(p);
      };
    };
  }
  bool GetFieldTextPieces(int /*fieldNo*/, TTextPieces& pieces) override {
    const std::vector<std::string>& memo = memos_[static_cast<std::size_t>(RecNo() - 1)];
    if (memo.size() < 2) return false;
    for (const std::string& piece : memo) pieces.Piece(piece);
    return true;
  }

 private:
  std::vector<std::vector<std::string>> memos_;
};

// Memos in pieces: the breaks made CR LF across the pieces, every piece
// escaped, the handler seeing the first piece; what it leaves as it came is
// followed by the rest, what it changes is the cell's text.
TEST(TableProducerBuffer, MemoInPieces) {
  const std::vector<std::vector<std::string>> memos = {
      {"a&b<", "\r", "\nc\"d", ">"}, {"", "", ""}, {"\r", "\r", "x"}, {"b", "\n"}, {"whole"}};
  struct Case {
    const char* name;
    TTextEscaping escaping;
    bool replacing;  // the handler writes "A!" for a text that starts with "a"
    std::string rows;
  } cases[] = {
      {"as it is", TTextEscaping::kNone, false,
       "<TR><TD>a&b<\r\nc\"d></TD></TR>\r\n<TR><TD>&nbsp;</TD></TR>\r\n<TR><TD>\r\n\r\nx</TD></TR>\r\n"
       "<TR><TD>b\r\n</TD></TR>\r\n<TR><TD>whole</TD></TR>\r\n"},
      {"escaped", TTextEscaping::kMarkup, false,
       "<TR><TD>a&amp;b&lt;\r\nc&quot;d&gt;</TD></TR>\r\n<TR><TD>&nbsp;</TD></TR>\r\n"
       "<TR><TD>\r\n\r\nx</TD></TR>\r\n<TR><TD>b\r\n</TD></TR>\r\n<TR><TD>whole</TD></TR>\r\n"},
      {"changed by the handler", TTextEscaping::kNone, true,
       "<TR><TD Custom=1>A!</TD></TR>\r\n<TR><TD>&nbsp;</TD></TR>\r\n<TR><TD>\r\n\r\nx</TD></TR>\r\n"
       "<TR><TD>b\r\n</TD></TR>\r\n<TR><TD>whole</TD></TR>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PiecesDataSet data(memos);
    TDataSetTableProducer producer;
    producer.Escaping = c.escaping;
    if (c.replacing) {
      producer.OnFormatCell = [](TDataSetTableProducer&, std::int32_t row, std::int32_t, THTMLBgColor&, THTMLAlign&,
                                 THTMLVAlign&, std::string& custom, std::string& cellData) {
        if (row > 0 && cellData.starts_with("a")) {
          cellData = "A!";
          custom = "Custom=1";
        }
        NbspForEmptyCell(cellData);
      };
    } else {
      producer.OnFormatCell = [](TDataSetTableProducer&, std::int32_t, std::int32_t, THTMLBgColor&, THTMLAlign&,
                                 THTMLVAlign&, std::string&, std::string& cellData) { NbspForEmptyCell(cellData); };
    }
    producer.SetDataSet(&data);
    data.Open();
    EXPECT_EQ(producer.DocumentText(),
              "<Table Width=\"100%\" Border=1>\r\n<TR><TH>Memo</TH></TR>\r\n" + c.rows + "</Table>");
  }
}

// A handler that changes the attributes from cell to cell: each cell gets
// its own, whatever the cell before it had.
TEST(TableProducerBuffer, AttributesChangingFromCellToCell) {
  TMemDataSet data;
  data.AddColumn("A", ftString, 20);
  data.AddColumn("B", ftString, 20);
  data.AppendRecord({TMemValue::Text("a1"), TMemValue::Text("b1")});
  data.AppendRecord({TMemValue::Text("a\n2"), TMemValue::Text("b2")});
  data.AppendRecord({TMemValue::Text(""), TMemValue::Text("b3")});
  data.AppendRecord({TMemValue::Text("a4, longer than 16"), TMemValue::Text("b4")});
  data.AfterOpen = BindStringTexts;
  TDataSetTableProducer producer;
  producer.SetDataSet(&data);
  producer.OnFormatCell = [](TDataSetTableProducer&, std::int32_t row, std::int32_t column, THTMLBgColor& bgColor,
                             THTMLAlign& align, THTMLVAlign& vAlign, std::string& custom, std::string& cellData) {
    if (row == 0) return;
    if (column == 1 && row == 2) align = haRight;
    if (row == 3) vAlign = haTop;
    if (row == 4) {  // the longest start tag
      align = haCenter;
      vAlign = haBaseline;
    }
    if (column == 0 && row == 1) bgColor = "Red";
    if (column == 1 && row == 1) custom = "Id=x";
    NbspForEmptyCell(cellData);
  };
  data.Open();
  EXPECT_EQ(producer.DocumentText(),
            "<Table Width=\"100%\" Border=1>\r\n<TR><TH>A</TH><TH>B</TH></TR>\r\n"
            "<TR><TD BgColor=\"Red\">a1</TD><TD Id=x>b1</TD></TR>\r\n"
            "<TR><TD>a\r\n2</TD><TD Align=\"Right\">b2</TD></TR>\r\n"
            "<TR><TD VAlign=\"Top\">&nbsp;</TD><TD VAlign=\"Top\">b3</TD></TR>\r\n"
            "<TR><TD Align=\"Center\" VAlign=\"Baseline\">a4, longer than 16</TD>"
            "<TD Align=\"Center\" VAlign=\"Baseline\">b4</TD></TR>\r\n"
            "</Table>");
}

}  // namespace
