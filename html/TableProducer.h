// TDataSetTableProducer: renders the open dataset as one HTML document.
//
// The document is the Header lines, the table markup and the Footer lines:
//
//   <Table Width="100%" Border=1>            table start tag (TableAttributes), Caption
//   <TR><TH>Code</TH><TH>Name</TH></TR>      heading row: Title.Caption or DisplayLabel
//   <TR><TD>A1</TD><TD>Bolt</TD></TR>        one row per record, from the current one
//   </Table>                                 no line break after it
//
// The markup's own breaks and every break inside a text put into it are CR LF.
// By default no character of a cell text, caption or attribute text is
// escaped: "<", "&" and quotes reach the document as they are. Escaping
// kMarkup (documents published on the web) writes the texts that enter the
// document (the title, the caption, the field names and the cell texts; not
// the attribute texts, which are markup) with "&", "<", ">" and '"' as
// entities, before the OnFormatCell handler sees them: what a handler leaves
// is markup and is written as it is, so the "&nbsp;" of an empty cell stays
// an entity.
//   kNone:   TextForDocument("Bolt & <Nut>")     -> "Bolt & <Nut>"
//   kMarkup: TextForDocument("Bolt & <Nut> \"x\"") -> "Bolt &amp; &lt;Nut&gt; &quot;x&quot;"
//
// The column set follows the bound dataset: it is built from the dataset's
// fields when the dataset opens (one column per field, in column order,
// visible or not, default attributes) and emptied when it closes. Columns may
// be changed while the dataset is open; the change lasts until it closes.
//
// The cell texts are made by the regional settings the producer is given: a
// set of its own (the fallbacks until one is set) or a source it follows, whose
// stores in the middle of a document reach every cell after them.
//
// Ownership: the dataset is not owned. The producer registers itself as a data
// link of the bound dataset; the binding must be dropped (SetDataSet(nullptr)
// or the producer destroyed) before the dataset is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/DataSet.h"
#include "html/DocumentSink.h"
#include "html/HtmlTypes.h"
#include "html/RegionalSettings.h"

class TCrLfPieces;
class TDataSetTableProducer;

// Called once for every cell, in document order; the cell is built from what
// the handler leaves in the in-out arguments.
using THTMLFormatCellEvent =
    std::function<void(TDataSetTableProducer& Sender, std::int32_t CellRow, std::int32_t CellColumn,
                       THTMLBgColor& BgColor, THTMLAlign& Align, THTMLVAlign& VAlign, std::string& CustomAttrs,
                       std::string& CellData)>;

// CellData = "&nbsp;", out of line: a handler that applies the rule below
// then costs a test per cell, with no registers to save.
void SetNbsp(std::string& CellData);

// The empty-cell rule: an empty CellData becomes "&nbsp;"; any other text,
// blanks included, stays as it is.
inline void NbspForEmptyCell(std::string& CellData) {
  if (CellData.empty()) [[unlikely]] {
    SetNbsp(CellData);
  }
}

// How the texts that enter the document are written (see above).
enum class TTextEscaping {
  kNone,    // every byte as it is: the window's documents
  kMarkup,  // "&", "<", ">", '"' as "&amp;", "&lt;", "&gt;", "&quot;"
};

// The table start tag's settings. Each is written only when it is not at its
// "absent" value: "<Table" Width Align CellSpacing CellPadding Border BgColor Custom ">".
struct THTMLTableAttributes {
  int Width = 100;        // percent; " Width="N%"" when greater than 0
  THTMLAlign Align = haDefault;
  int CellSpacing = -1;   // " CellSpacing=N" when greater than -1
  int CellPadding = -1;   // " CellPadding=N" when greater than -1
  int Border = 1;         // " Border=N" when greater than -1
  THTMLBgColor BgColor;   // " BgColor="V"" when not empty
  std::string Custom;     // " V" when not empty
};

// The attributes of every row start tag: "<TR" Align VAlign BgColor Custom ">".
struct THTMLRowAttributes {
  THTMLAlign Align = haDefault;
  THTMLVAlign VAlign = haVDefault;
  THTMLBgColor BgColor;
  std::string Custom;
};

// The table's caption, "<Caption" Align ">" Caption "</Caption>" right after
// the table start tag; nothing when Caption is empty.
struct THTMLTableCaption {
  std::string Caption;
  THTMLCaptionAlignment Align = caDefault;
};

// A column's heading cell: its attributes and its text (the field's
// DisplayLabel when Caption is empty).
struct THTMLTableHeaderAttributes {
  THTMLAlign Align = haDefault;
  THTMLVAlign VAlign = haVDefault;
  THTMLBgColor BgColor;
  std::string Custom;
  std::string Caption;
};

// One column: the field whose display text fills its data cells, and the
// attributes of those cells and of its heading cell.
struct THTMLTableColumn {
  TField* Field = nullptr;  // owned by the dataset, valid while it is open
  std::string FieldName;
  THTMLAlign Align = haDefault;
  THTMLVAlign VAlign = haVDefault;
  THTMLBgColor BgColor;
  std::string Custom;
  THTMLTableHeaderAttributes Title;
};

class TDataSetTableProducer {
 public:
  TDataSetTableProducer();
  ~TDataSetTableProducer();
  TDataSetTableProducer(const TDataSetTableProducer&) = delete;
  TDataSetTableProducer& operator=(const TDataSetTableProducer&) = delete;

  // The dataset rendered; not owned. Rebinding empties the column set and
  // builds it again at once when the new dataset is open.
  void SetDataSet(TDataSet* dataSet);
  TDataSet* DataSet() const { return dataSet_; }

  // Texts held as lists of lines: split at CR LF, CR or LF; read back with CR LF after every line.
  void SetHeader(std::string_view text);
  std::string Header() const;
  const std::vector<std::string>& HeaderLines() const { return header_; }
  void SetFooter(std::string_view text);
  std::string Footer() const;
  const std::vector<std::string>& FooterLines() const { return footer_; }

  // Most data rows per document; 0 or less writes none.
  std::int32_t MaxRows = 2147483647;
  THTMLTableAttributes TableAttributes;
  THTMLRowAttributes RowAttributes;
  THTMLTableCaption Caption;
  THTMLFormatCellEvent OnFormatCell;
  TTextEscaping Escaping = TTextEscaping::kNone;

  // `text` as Escaping writes it into the document (its line breaks are left
  // to the line rule). For the texts the producer does not put in itself: the
  // title in the Header.
  std::string TextForDocument(std::string_view text) const;

  // The settings of the cell texts: a copy of `settings`, kept by the producer.
  void SetRegionalSettings(RegionalSettings settings);
  // The settings of the cell texts: those of `source` at each cell (the
  // export's: ProgramRegionalSettingsSource()). Not owned: `source` must
  // outlive the documents composed with it.
  void FollowRegionalSettings(const TRegionalSettingsSource& source);
  void FollowRegionalSettings(const TRegionalSettingsSource&&) = delete;

  std::vector<THTMLTableColumn>& Columns() { return columns_; }
  const std::vector<THTMLTableColumn>& Columns() const { return columns_; }

  // The whole document: header, table markup, footer. Renders from the current
  // record to the end of data (or MaxRows rows), moving the dataset with Next(),
  // so the dataset is left at its end. Failures of the dataset, of a handler or
  // of the sink pass through; the sink then holds the part composed so far.
  //
  // Before the first row the sink hears of the least the rows can take (the
  // record count times the shortest row markup), after rows whenever it asks
  // of the rest by the average row so far, so that a document that will not
  // fit in memory (TBlockDocument) or in its file system's room (TFileSink)
  // fails early. Memory held for cell texts is given back at the end, on
  // every path.
  //
  // A field with OnGetTextPieces that gives its text in pieces (a long memo)
  // is written piece by piece, never held whole: OnFormatCell sees the first
  // piece (escaped as a whole text is) as CellData; when the handler leaves
  // it as it came, the other pieces follow it, each escaped, with the breaks
  // made CR LF across the pieces; when it changes it, its text is the cell's.
  void WriteDocument(TDocumentSink& sink);
  // The same into a string: DocumentText() returns it; GetDocumentText
  // replaces the text of a buffer the caller keeps.
  std::string DocumentText();
  void GetDocumentText(std::string& out);

 private:
  class Link : public TDataLink {
   public:
    explicit Link(TDataSetTableProducer& owner) : owner_(owner) {}
    void ActiveChanged(TDataSet& dataSet, bool active) override;

   private:
    TDataSetTableProducer& owner_;
  };

  struct CellAligns {
    THTMLAlign align = haDefault;
    THTMLVAlign vAlign = haVDefault;
  };
  // A data cell's start tag, "<TD" aligns ">", in fixed room: it is copied
  // in whole sixteen-byte steps, one for the common "<TD>".
  struct DataStartTag {
    // The longest tag, "<TD" " Align=\"Center\"" " VAlign=\"Baseline\"" ">" (37
    // bytes), rounded up to whole steps.
    static constexpr std::size_t kRoom = 48;
    char text[kRoom] = {};
    std::size_t size = 0;  // 0 until it is first made
    CellAligns aligns;
    // Copies the tag to `p`, which must have kRoom bytes of room; returns its end.
    char* CopyTo(char* p) const;
  };

  void BuildColumns();
  // The rows still to come after `rowsWritten`, by the dataset's record count
  // and MaxRows; 0 when the count cannot be told.
  std::uint64_t RowsLeft(std::int64_t rowsWritten);
  void ReleaseCellMemory() noexcept;
  void EscapeCellData();
  void AppendTableStartTag(std::string& out) const;
  CellAligns FormatCell(std::int32_t row, std::int32_t column, const THTMLBgColor& bgColor, THTMLAlign align,
                        THTMLVAlign vAlign, const std::string& custom);
  void AppendCell(std::string& out, std::string_view tag, std::int32_t row, std::int32_t column,
                  const THTMLBgColor& bgColor, THTMLAlign align, THTMLVAlign vAlign, const std::string& custom);
  void AppendDataCell(TDocumentSink& sink, std::int32_t row, std::int32_t column, const THTMLTableColumn& c);
  // A data cell whose field gives its text in pieces (OnGetTextPieces):
  // false, and nothing written, when it gave none.
  class PieceCell;
  bool AppendPieceCell(TDocumentSink& sink, std::int32_t row, std::int32_t column, const THTMLTableColumn& c);
  // The cell's start tag and its first piece, the handler run over it; true
  // when the handler changed the piece (its text is then the cell's).
  bool StartPieceCell(TDocumentSink& sink, std::int32_t row, std::int32_t column, const THTMLTableColumn& c,
                      std::string_view first, TCrLfPieces& breaks);
  void MakeDataStartTag(THTMLAlign align, THTMLVAlign vAlign);

  TDataSet* dataSet_ = nullptr;
  Link link_{*this};
  TRegionalSettingsSource ownSettings_;
  const TRegionalSettingsSource* settings_ = &ownSettings_;
  std::vector<std::string> header_;
  std::vector<std::string> footer_;
  std::vector<THTMLTableColumn> columns_;
  // Reused for every cell, so composing a document allocates nothing per cell.
  std::string cellData_;
  std::string cellBgColor_;
  std::string cellCustom_;
  std::string rowStartTag_;
  DataStartTag dataStartTag_;
  std::string cellMarkup_;        // a data cell that needs the full markup rules
  std::string escaped_;           // where an escaped cell text is made, swapped with cellData_
  std::string firstPiece_;        // the first piece of a cell in pieces, as the handler got it
  std::string head_;              // the table start tag, caption and heading row
};
