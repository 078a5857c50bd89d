/*
 * Compares the HTML documents that TDataSetTableProducer makes from in-memory datasets with
 * expected texts, byte for byte. The usual path is to fill a dataset, bind it with SetDataSet,
 * open it, adjust the producer and ask for the document. Column settings have to come after the
 * opening, because the columns are built from the open dataset and dropped when it closes.
 * Rendering moves the dataset's own cursor, so a second document goes on where the first one
 * stopped. Cell texts come from each field's OnGetText handler, are escaped if that is switched
 * on, and then pass through OnFormatCell.
 */
#include "html/TableProducer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/EDBEngineError.h"
#include "html/DocumentTemplate.h"
#include "support/MemDataSet.h"

namespace {

// The text of a string field: its value, through a get-text handler.
void StringFieldText(TField& sender, std::string& text, bool) { static_cast<TStringField&>(sender).GetValue(text); }

// The cast in StringFieldText is unchecked, so the dataset must have string columns only. Tests
// with memo columns install their own handler.
void BindStringTexts(TDataSet& data) {
  for (int i = 0; i < data.FieldCount(); ++i) data.Fields(i).OnGetText = StringFieldText;
}

// A dataset of text columns with the given records.
void Fill(TMemDataSet& data, const std::vector<std::string>& columns,
          const std::vector<std::vector<TMemValue>>& records) {
  for (const std::string& name : columns) data.AddColumn(name, ftString, 20);
  for (const auto& record : records) data.AppendRecord(record);
  // The text handlers are bound on each opening. A test that assigns its own AfterOpen replaces
  // this one and must call BindStringTexts itself.
  data.AfterOpen = BindStringTexts;
}

// The main window's rule, written as its handler is.
void FormatCell(TDataSetTableProducer&, std::int32_t, std::int32_t, THTMLBgColor&, THTMLAlign&, THTMLVAlign&,
                std::string&, std::string& CellData) {
  // Runs for heading cells as well as data cells, so an empty column title also becomes &nbsp;.
  NbspForEmptyCell(CellData);
}

TMemValue T(const char* text) { return TMemValue::Text(text); }

// Written out in full rather than taken from DocumentHeader, so that a change in that function's
// output makes the comparisons fail.
constexpr const char* kPartsHeader =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
    "<html>\r\n"
    "<head>\r\n"
    "  <meta content=\"text/html;charset=WIN1252\" http-equiv=\"Content-Type\">\r\n"
    "  <title>PARTS</title>\r\n"
    "</head>\r\n"
    "<body>\r\n";

TEST(TableProducer, RendersTheExampleDocumentByteForByte) {
  TMemDataSet data;
  Fill(data, {"Code", "Name"}, {{T("A1"), T("Bolt")}, {T("A2"), T("")}});
  TDataSetTableProducer producer;
  producer.SetDataSet(&data);
  producer.OnFormatCell = FormatCell;
  data.Open();
  producer.SetHeader(DocumentHeader("PARTS"));
  // The table ends with </Table> and no line break. The break after it in the expected text comes
  // from the footer, whose first line is empty.
  producer.SetFooter(kDocumentFooter);

  const std::string document = producer.DocumentText();
  EXPECT_EQ(document, std::string(kPartsHeader) +
                          "<Table Width=\"100%\" Border=1>\r\n"
                          "<TR><TH>Code</TH><TH>Name</TH></TR>\r\n"
                          "<TR><TD>A1</TD><TD>Bolt</TD></TR>\r\n"
                          "<TR><TD>A2</TD><TD>&nbsp;</TD></TR>\r\n"
                          "</Table>\r\n"
                          "</body>\r\n"
                          "</html>\r\n");
  EXPECT_EQ(document.size(), 362u);
  EXPECT_TRUE(data.Eof());  // left at its end, not moved back
}

TEST(TableProducer, EmptyTableHasTheHeadingRowOnly) {
  TMemDataSet data;
  Fill(data, {"Code", "Name"}, {});
  TDataSetTableProducer producer;
  producer.SetDataSet(&data);
  producer.OnFormatCell = FormatCell;
  data.Open();
  producer.SetHeader(DocumentHeader("PARTS"));
  producer.SetFooter(kDocumentFooter);

  const std::string document = producer.DocumentText();
  EXPECT_EQ(document, std::string(kPartsHeader) +
                          "<Table Width=\"100%\" Border=1>\r\n"
                          "<TR><TH>Code</TH><TH>Name</TH></TR>\r\n"
                          "</Table>\r\n"
                          "</body>\r\n"
                          "</html>\r\n");
  // The two records of the test before account for the difference from its 362 bytes: the row A1,
  // Bolt takes 35 bytes and the row A2, &nbsp; takes 37, and 290 + 35 + 37 = 362.
  EXPECT_EQ(document.size(), 290u);
}

TEST(TableProducer, SettingsOtherThanTheDefaultsAddTheirAttributeTexts) {
  struct Case {
    const char* name;
    std::function<void(TDataSetTableProducer&)> setup;
    const char* document;
  } cases[] = {
      {"defaults", [](TDataSetTableProducer&) {},
       "<Table Width=\"100%\" Border=1>\r\n<TR><TH>Code</TH></TR>\r\n<TR><TD>A1</TD></TR>\r\n</Table>"},
      {"every table attribute",
       [](TDataSetTableProducer& p) {
         // The values are width, alignment, cell spacing, cell padding, border, colour and custom
         // text, which is also the order in the tag. A zero for spacing or border is written out
         // as a real value.
         p.TableAttributes = {50, haCenter, 0, 3, 0, "#FFFFFF", "id=\"t\""};
       },
       "<Table Width=\"50%\" Align=\"Center\" CellSpacing=0 CellPadding=3 Border=0 BgColor=\"#FFFFFF\" id=\"t\">\r\n"
       "<TR><TH>Code</TH></TR>\r\n<TR><TD>A1</TD></TR>\r\n</Table>"},
      {"absent values",
       [](TDataSetTableProducer& p) {
         // Absence is marked differently from one attribute to the next: a width of 0 drops the
         // attribute, while a border needs -1, since 0 is written as Border=0. An alignment of
         // haLeft is not the default and is therefore written.
         p.TableAttributes.Width = 0;
         p.TableAttributes.Border = -1;
         p.TableAttributes.Align = haLeft;
       },
       "<Table Align=\"Left\">\r\n<TR><TH>Code</TH></TR>\r\n<TR><TD>A1</TD></TR>\r\n</Table>"},
      {"row attributes",
       [](TDataSetTableProducer& p) { p.RowAttributes = {haRight, haTop, "Red", "class=r"}; },
       "<Table Width=\"100%\" Border=1>\r\n"
       "<TR Align=\"Right\" VAlign=\"Top\" BgColor=\"Red\" class=r><TH>Code</TH></TR>\r\n"
       "<TR Align=\"Right\" VAlign=\"Top\" BgColor=\"Red\" class=r><TD>A1</TD></TR>\r\n</Table>"},
      {"row vertical alignment only",
       [](TDataSetTableProducer& p) { p.RowAttributes.VAlign = haBaseline; },
       "<Table Width=\"100%\" Border=1>\r\n<TR VAlign=\"Baseline\"><TH>Code</TH></TR>\r\n"
       "<TR VAlign=\"Baseline\"><TD>A1</TD></TR>\r\n</Table>"},
      {"column and title attributes",
       [](TDataSetTableProducer& p) {
         THTMLTableColumn& c = p.Columns().at(0);
         c.Align = haLeft;
         c.VAlign = haMiddle;
         c.BgColor = "Blue";
         c.Custom = "nowrap";
         // The title has attributes of its own: the heading cell takes nothing from the column's
         // Blue or nowrap, and its caption "Kode" replaces the field name "Code".
         c.Title = {haCenter, haBottom, "Gray", "scope=col", "Kode"};
       },
       "<Table Width=\"100%\" Border=1>\r\n"
       "<TR><TH Align=\"Center\" VAlign=\"Bottom\" BgColor=\"Gray\" scope=col>Kode</TH></TR>\r\n"
       "<TR><TD Align=\"Left\" VAlign=\"Middle\" BgColor=\"Blue\" nowrap>A1</TD></TR>\r\n</Table>"},
      {"caption",
       [](TDataSetTableProducer& p) { p.Caption.Caption = "Parts & <b>more</b>"; },
       "<Table Width=\"100%\" Border=1><Caption>Parts & <b>more</b></Caption>\r\n"
       "<TR><TH>Code</TH></TR>\r\n<TR><TD>A1</TD></TR>\r\n</Table>"},
      {"caption at the bottom",
       [](TDataSetTableProducer& p) { p.Caption = {"Parts", caBottom}; },
       "<Table Width=\"100%\" Border=1><Caption Align=\"Bottom\">Parts</Caption>\r\n"
       "<TR><TH>Code</TH></TR>\r\n<TR><TD>A1</TD></TR>\r\n</Table>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemDataSet data;
    Fill(data, {"Code"}, {{T("A1")}});
    TDataSetTableProducer producer;
    producer.SetDataSet(&data);
    data.Open();
    // Must follow the opening, because one of the cases reaches for Columns().at(0), which doesn't
    // exist before. Each case gets a new dataset and producer, so no setting carries over to the
    // next.
    c.setup(producer);
    EXPECT_EQ(producer.DocumentText(), c.document);
  }
}

TEST(TableProducer, FormatCellSeesEveryCellInDocumentOrderWithItsAttributes) {
  TMemDataSet data;
  Fill(data, {"Code", "Name"}, {{T("A1"), T("Bolt")}, {T("A2"), T("Nut")}});
  TDataSetTableProducer producer;
  producer.SetDataSet(&data);
  data.Open();
  producer.Columns().at(1).Align = haRight;
  producer.Columns().at(1).Custom = "nowrap";
  producer.Columns().at(1).Title.BgColor = "Gray";
  producer.Columns().at(1).Title.VAlign = haTop;

  std::vector<std::string> calls;
  // The last parameter hides the dataset of the same name: inside the handler, data is the text of
  // the cell.
  producer.OnFormatCell = [&](TDataSetTableProducer& sender, std::int32_t row, std::int32_t column,
                              THTMLBgColor& bgColor, THTMLAlign& align, THTMLVAlign& vAlign, std::string& custom,
                              std::string& data) {
    EXPECT_EQ(&sender, &producer);
    // Logged before the changes below, so the list holds what the producer passed in; that is why
    // the cell 2,0 appears with d=A2 and not with "changed". The alignments are logged as numbers,
    // where 0 is the default, a=2 is haRight and v=1 is haTop.
    calls.push_back(std::to_string(row) + "," + std::to_string(column) + " bg=" + bgColor + " a=" +
                    std::to_string(align) + " v=" + std::to_string(vAlign) + " c=" + custom + " d=" + data);
    // Row 0 is the heading, so row 2 is the second record. The changes hold for this one cell: the
    // next call, 2,1, again starts from its own column's attributes.
    if (row == 2 && column == 0) {  // what the handler leaves builds the cell
      bgColor = "Yellow";
      align = haCenter;
      vAlign = haBottom;
      custom = "id=x";
      data = "changed";
    }
  };
  const std::string document = producer.DocumentText();
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "0,0 bg= a=0 v=0 c= d=Code", "0,1 bg=Gray a=0 v=1 c= d=Name",
                       "1,0 bg= a=0 v=0 c= d=A1", "1,1 bg= a=2 v=0 c=nowrap d=Bolt",
                       "2,0 bg= a=0 v=0 c= d=A2", "2,1 bg= a=2 v=0 c=nowrap d=Nut"}));
  EXPECT_EQ(document,
            "<Table Width=\"100%\" Border=1>\r\n"
            "<TR><TH>Code</TH><TH VAlign=\"Top\" BgColor=\"Gray\">Name</TH></TR>\r\n"
            "<TR><TD>A1</TD><TD Align=\"Right\" nowrap>Bolt</TD></TR>\r\n"
            "<TR><TD Align=\"Center\" VAlign=\"Bottom\" BgColor=\"Yellow\" id=x>changed</TD>"
            "<TD Align=\"Right\" nowrap>Nut</TD></TR>\r\n"
            "</Table>");
}

TEST(TableProducer, EmptyCellsBecomeNbspAndOtherTextsStayUnchanged) {
  TMemDataSet data;
  // The first column has an empty name to cover the heading too. An empty text and a null value
  // both become &nbsp;, but a text of one or three spaces is not empty and stays. With escaping
  // left off, the markup in the last record goes through untouched.
  Fill(data, {"", "Text"},
       {{T(""), T(" ")}, {TMemValue::Null(), T("   ")}, {T("<b>&amp;</b>"), T("say \"hi\" 'there' > &")}});
  TDataSetTableProducer producer;
  producer.SetDataSet(&data);
  producer.OnFormatCell = FormatCell;
  data.Open();
  EXPECT_EQ(producer.DocumentText(),
            "<Table Width=\"100%\" Border=1>\r\n"
            "<TR><TH>&nbsp;</TH><TH>Text</TH></TR>\r\n"
            "<TR><TD>&nbsp;</TD><TD> </TD></TR>\r\n"
            "<TR><TD>&nbsp;</TD><TD>   </TD></TR>\r\n"
            "<TR><TD><b>&amp;</b></TD><TD>say \"hi\" 'there' > &</TD></TR>\r\n"
            "</Table>");
}

// Escaping: the texts that enter the document have their markup characters
// as entities; the handler's markup and the attribute texts stay as they are.
TEST(TableProducer, EscapingWritesTheTextsMarkupCharactersAsEntities) {
  TMemDataSet data;
  Fill(data, {"A&B", "<Name>"},
       {{T("Bolt & <Nut>"), T("")}, {T("say \"hi\"\n'there'"), T("&amp;")}, {T("plain"), T(">>")}});
  TDataSetTableProducer producer;
  producer.SetDataSet(&data);
  producer.OnFormatCell = FormatCell;
  // Set before the TextForDocument call below, which goes by the setting in force at that moment.
  producer.Escaping = TTextEscaping::kMarkup;
  data.Open();
  producer.Caption.Caption = "Parts & more";
  producer.Columns().at(1).Custom = "class=\"n\"";
  // The producer writes header lines as they are, or the tags in them would be lost, so a title
  // that is to be escaped must go through TextForDocument before it is put into the header.
  producer.SetHeader(DocumentHeader(producer.TextForDocument("Q&A <1>")));
  // The empty cell shows the order of the steps: its text is escaped first and the handler's
  // &nbsp; is added afterwards, so it doesn't turn into &amp;nbsp;. A text that already holds
  // &amp; becomes &amp;amp;, since existing entities are not recognised. Single quotes stay as
  // they are.
  EXPECT_EQ(producer.DocumentText(),
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
            "<html>\r\n"
            "<head>\r\n"
            "  <meta content=\"text/html;charset=WIN1252\" http-equiv=\"Content-Type\">\r\n"
            "  <title>Q&amp;A &lt;1&gt;</title>\r\n"
            "</head>\r\n"
            "<body>\r\n"
            "<Table Width=\"100%\" Border=1><Caption>Parts &amp; more</Caption>\r\n"
            "<TR><TH>A&amp;B</TH><TH>&lt;Name&gt;</TH></TR>\r\n"
            "<TR><TD>Bolt &amp; &lt;Nut&gt;</TD><TD class=\"n\">&nbsp;</TD></TR>\r\n"
            "<TR><TD>say &quot;hi&quot;\r\n'there'</TD><TD class=\"n\">&amp;amp;</TD></TR>\r\n"
            "<TR><TD>plain</TD><TD class=\"n\">&gt;&gt;</TD></TR>\r\n"
            "</Table>");
  producer.Escaping = TTextEscaping::kNone;
  EXPECT_EQ(producer.TextForDocument("Q&A <1>"), "Q&A <1>");
}

// Escaping finds the markup characters wherever they are in a text (the
// scan takes sixteen bytes a step): every byte value at every place of texts
// up to 40 bytes, and two markup characters at every pair of places, against
// the rule byte by byte.
TEST(TableProducer, EscapingFindsMarkupCharactersAtEveryPlace) {
  // The reference for the comparison looks at one byte at a time and has no steps or edges to go
  // wrong at. Line breaks fall under its default, so TextForDocument has to leave them unchanged.
  const auto byRule = [](std::string_view text) {
    std::string out;
    for (const char c : text) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        default:
          out += c;
      }
    }
    return out;
  };
  TDataSetTableProducer producer;
  producer.Escaping = TTextEscaping::kMarkup;
  // Forty bytes are two full steps of sixteen and eight left over, so a markup character gets to
  // stand inside a step, at its edges and in the rest. With 820 combinations of size and place,
  // the byte loop makes 209,920 comparisons and the pair loop 10,660.
  for (std::size_t size = 0; size <= 40; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      std::string text(size, 'x');
      // Covers NUL and the values from 128 up as well, which a scan with signed or zero-terminated
      // handling would treat differently.
      for (int byte = 0; byte < 256; ++byte) {
        text[at] = static_cast<char>(byte);
        ASSERT_EQ(producer.TextForDocument(text), byRule(text))
            << "size " << size << ", byte " << byte << " at " << at;
      }
      for (std::size_t second = at + 1; second < size; ++second) {
        // Wipes the pair of the round before, which would otherwise stay in the text as extra
        // markup characters.
        text.assign(size, '-');
        // The place picks the character, so the pairs vary: places 5 and 18 give 5 % 4 = 1, a "<",
        // and 18 % 4 = 2, a ">".
        text[at] = "&<>\""[at % 4];
        text[second] = "&<>\""[second % 4];
        ASSERT_EQ(producer.TextForDocument(text), byRule(text)) << "size " << size << " at " << at << ", " << second;
      }
    }
  }
}

// The producer itself puts nothing into an empty cell; &nbsp; appears only when a handler asks for
// it.
TEST(TableProducer, WithoutHandlerAnEmptyCellStaysEmpty) {
  TMemDataSet data;
  Fill(data, {"A"}, {{T("")}});
  TDataSetTableProducer producer;
  producer.SetDataSet(&data);
  data.Open();
  EXPECT_EQ(producer.DocumentText(), "<Table Width=\"100%\" Border=1>\r\n<TR><TH>A</TH></TR>\r\n<TR><TD></TD></TR>\r\n</Table>");
}

TEST(TableProducer, LineBreaksInsideTextsBecomeCrLf) {
  TMemDataSet data;
  data.AddColumn("Memo", ftMemo);
  // Holds each kind of break: a lone CR, a lone LF, a CR LF that counts as one, an LF CR that
  // counts as two, and a CR at the very end, which is kept as a break.
  data.AppendRecord({T("a\rb\nc\r\nd\n\re\r")});
  // A memo column needs a handler that casts to TMemoField, so BindStringTexts can't be used here.
  data.AfterOpen = [](TDataSet& d) {
    d.Fields(0).OnGetText = [](TField& f, std::string& text, bool) { static_cast<TMemoField&>(f).GetValue(text); };
  };
  TDataSetTableProducer producer;
  producer.SetDataSet(&data);
  data.Open();
  // Captions get the same treatment of line breaks as cell texts.
  producer.Columns().at(0).Title.Caption = "M\ne";
  EXPECT_EQ(producer.DocumentText(),
            "<Table Width=\"100%\" Border=1>\r\n"
            "<TR><TH>M\r\ne</TH></TR>\r\n"
            "<TR><TD>a\r\nb\r\nc\r\nd\r\n\r\ne\r\n</TD></TR>\r\n"
            "</Table>");
}

// Header and footer are split at their breaks and read back with CR LF after each line. A missing
// break at the end is therefore added, a break already there adds no empty line, and an empty text
// has no lines at all.
TEST(TableProducer, HeaderAndFooterAreLineLists) {
  struct Case {
    const char* name;
    // A std::string with a given length, because the last case has a NUL inside: its 5 bytes come
    // back as 8, one more for the LF made CR LF and two for the break added at the end.
    std::string text;
    std::string readBack;
  } cases[] = {
      {"CR LF", "a\r\nb", "a\r\nb\r\n"},
      {"lone CR", "a\rb", "a\r\nb\r\n"},
      {"lone LF", "a\nb", "a\r\nb\r\n"},
      {"LF CR is two breaks", "a\n\rb", "a\r\n\r\nb\r\n"},
      {"CR CR LF", "a\r\r\nb", "a\r\n\r\nb\r\n"},
      {"break at the very end", "a\r\nb\n", "a\r\nb\r\n"},
      {"none at the end", "a\r\nb", "a\r\nb\r\n"},
      {"only a break", "\r\n", "\r\n"},
      {"empty", "", ""},
      {"NUL kept", std::string("a\0b\nc", 5), std::string("a\0b\r\nc\r\n", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDataSetTableProducer producer;
    producer.SetHeader(c.text);
    producer.SetFooter(c.text);
    EXPECT_EQ(producer.Header(), c.readBack);
    EXPECT_EQ(producer.Footer(), c.readBack);
    // With no dataset bound there are no columns, and the heading row is written empty. The footer
    // follows </Table> directly.
    EXPECT_EQ(producer.DocumentText(), c.readBack + "<Table Width=\"100%\" Border=1>\r\n<TR></TR>\r\n</Table>" + c.readBack);
  }
  TDataSetTableProducer producer;
  producer.SetHeader(DocumentHeader("A.B"));
  EXPECT_EQ(producer.HeaderLines().size(), 7u);
  EXPECT_EQ(producer.Header(), DocumentHeader("A.B"));
  producer.SetFooter(kDocumentFooter);
  EXPECT_EQ(producer.FooterLines(), (std::vector<std::string>{"", "</body>", "</html>"}));
  EXPECT_EQ(producer.Footer(), kDocumentFooter);
}

TEST(TableProducer, ColumnsFollowTheOpenDataSetOnly) {
  TMemDataSet first;
  Fill(first, {"Code", "Name", "Hidden"}, {{T("A1"), T("Bolt"), T("h")}});
  TMemDataSet second;
  Fill(second, {"Qty", "Code"}, {{T("3"), T("B7")}});
  TDataSetTableProducer producer;
  producer.SetDataSet(&first);
  // Replaces the handler set by Fill, hence the call of BindStringTexts. The hidden field must
  // still appear in the document.
  first.AfterOpen = [](TDataSet& d) {
    BindStringTexts(d);
    d.Fields(2).SetVisible(false);  // visibility plays no part
  };
  first.Open();
  producer.Columns().at(0).Align = haRight;
  EXPECT_EQ(producer.DocumentText(),
            "<Table Width=\"100%\" Border=1>\r\n<TR><TH>Code</TH><TH>Name</TH><TH>Hidden</TH></TR>\r\n"
            "<TR><TD Align=\"Right\">A1</TD><TD>Bolt</TD><TD>h</TD></TR>\r\n</Table>");
  first.Close();
  EXPECT_TRUE(producer.Columns().empty());

  first.Open();  // a change of the columns lasts until the close
  EXPECT_EQ(producer.Columns().size(), 3u);
  EXPECT_EQ(producer.Columns().at(0).Align, haDefault);
  EXPECT_EQ(producer.Columns().at(0).FieldName, "Code");
  first.Close();

  // Binding another dataset ends the link to the first one. The second is still closed here, so
  // its columns arrive with the opening below.
  producer.SetDataSet(&second);
  second.Open();
  EXPECT_EQ(producer.DocumentText(),
            "<Table Width=\"100%\" Border=1>\r\n<TR><TH>Qty</TH><TH>Code</TH></TR>\r\n"
            "<TR><TD>3</TD><TD>B7</TD></TR>\r\n</Table>");
  first.Open();  // no longer bound
  // Still the two columns of the second dataset: opening the first, which has three, must not
  // touch them.
  EXPECT_EQ(producer.Columns().size(), 2u);
  second.Close();
  producer.SetDataSet(&first);  // bound while open: columns at once
  EXPECT_EQ(producer.Columns().size(), 3u);
  producer.Columns().clear();  // an empty set is built again before the document
  EXPECT_NE(producer.DocumentText().find("<TH>Hidden</TH>"), std::string::npos);
}

TEST(TableProducer, RendersFromTheCurrentRecordAndStopsAtMaxRows) {
  TMemDataSet data;
  Fill(data, {"N"}, {{T("1")}, {T("2")}, {T("3")}, {T("4")}, {T("5")}});
  int scrolls = 0;
  data.AfterScroll = [&](TDataSet&) { ++scrolls; };
  TDataSetTableProducer producer;
  producer.SetDataSet(&data);
  data.Open();
  data.Next();
  // The Next call above was counted too, so counting starts afresh here, with the cursor on record
  // 2.
  scrolls = 0;
  producer.MaxRows = 2;
  EXPECT_EQ(producer.DocumentText(),
            "<Table Width=\"100%\" Border=1>\r\n<TR><TH>N</TH></TR>\r\n"
            "<TR><TD>2</TD></TR>\r\n<TR><TD>3</TD></TR>\r\n</Table>");
  // Records 2 and 3 are written and each is followed by one move, which leaves the cursor on
  // record 4. MaxRows counts records only, not the heading row.
  EXPECT_EQ(scrolls, 2);
  EXPECT_EQ(data.RecNo(), 4);
  EXPECT_FALSE(data.Eof());

  // With no rows allowed, the heading is still written and the cursor stays where it is.
  producer.MaxRows = 0;
  EXPECT_EQ(producer.DocumentText(), "<Table Width=\"100%\" Border=1>\r\n<TR><TH>N</TH></TR>\r\n</Table>");
  EXPECT_EQ(data.RecNo(), 4);

  producer.MaxRows = 2147483647;
  std::string buffer = "old text that is replaced";
  producer.GetDocumentText(buffer);
  EXPECT_EQ(buffer, "<Table Width=\"100%\" Border=1>\r\n<TR><TH>N</TH></TR>\r\n"
                    "<TR><TD>4</TD></TR>\r\n<TR><TD>5</TD></TR>\r\n</Table>");
  EXPECT_TRUE(data.Eof());
  // Not reset since the first document: two moves then, none for MaxRows = 0, and two now, from
  // record 4 to 5 and from 5 to the end.
  EXPECT_EQ(scrolls, 4);  // the move from the last record runs AfterScroll too
}

TEST(TableProducer, RecordCountOfTheEngineIsOnlyAHint) {
  // An unknown count, counts that are too low and the largest int must all give the same three
  // rows. The end of the dataset ends the table, not the reported number.
  for (int reported : {-1, 0, 1, 2147483647}) {
    SCOPED_TRACE(reported);
    TMemDataSet data;
    Fill(data, {"N"}, {{T("1")}, {T("2")}, {T("3")}});
    data.SetReportedRecordCount(reported);
    TDataSetTableProducer producer;
    producer.SetDataSet(&data);
    data.Open();
    EXPECT_EQ(producer.DocumentText(),
              "<Table Width=\"100%\" Border=1>\r\n<TR><TH>N</TH></TR>\r\n"
              "<TR><TD>1</TD></TR>\r\n<TR><TD>2</TD></TR>\r\n<TR><TD>3</TD></TR>\r\n</Table>");
  }
}

// A bound dataset that was never opened is no failure: it has no columns and no rows to give, and
// the result is the same as with no dataset bound.
TEST(TableProducer, ClosedDataSetGivesAnEmptyTable) {
  TMemDataSet data;
  Fill(data, {"N"}, {{T("1")}});
  TDataSetTableProducer producer;
  producer.SetDataSet(&data);
  EXPECT_EQ(producer.DocumentText(), "<Table Width=\"100%\" Border=1>\r\n<TR></TR>\r\n</Table>");
}

TEST(TableProducer, FailureOfTheDataSetEndsTheDocument) {
  TMemDataSet data;
  Fill(data, {"N"}, {{T("1")}, {T("2")}});
  // Opening succeeds because only the read of record 2 throws. The failure thus comes in the
  // middle of rendering, when the first row has already been produced.
  data.OnRead = [](int recNo, int) {
    if (recNo == 2) throw EDBEngineError("Record 2 is damaged");
  };
  TDataSetTableProducer producer;
  producer.SetDataSet(&data);
  data.Open();
  try {
    producer.DocumentText();
    FAIL() << "no failure";
  } catch (const EDBEngineError& e) {
    // The exception must reach the caller with its type and message unchanged, and no partial
    // document is returned.
    EXPECT_STREQ(e.what(), "Record 2 is damaged");
  }
}

TEST(TableProducer, DestroyedProducerLeavesTheDataSetUnlinked) {
  TMemDataSet data;
  Fill(data, {"N"}, {{T("1")}});
  {
    // The producer dies at the end of this block while still bound, so its destructor has to undo
    // the link. Elsewhere the dataset is declared before the producer for the same order: the
    // producer goes first.
    TDataSetTableProducer producer;
    producer.SetDataSet(&data);
  }
  data.Open();  // would reach a destroyed link otherwise
  data.Close();
  EXPECT_FALSE(data.Active());
}

}  // namespace
