#include "html/TableProducer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "html/CellText.h"
#include "html/CopyPiece.h"
#include "html/LineBreaks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

void AppendNumber(std::string& out, int value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// " Name="V"" with the breaks inside V made CR LF.
void AppendQuoted(std::string& out, std::string_view name, std::string_view value) {
  out.append(" ").append(name).append("=\"");
  AppendWithCrLf(out, value);
  out.append("\"");
}

// " V" when V is not empty.
void AppendCustom(std::string& out, std::string_view custom) {
  if (custom.empty()) return;
  out.append(" ");
  AppendWithCrLf(out, custom);
}

// The entity that escaping writes for `c`; empty for a byte that stands for itself.
constexpr std::string_view MarkupEntity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      return {};
  }
}

// Whether escaping writes `c` as an entity: one of '"' (0x22), '&' (0x26),
// '<' (0x3C) and '>' (0x3E), all below 64, so one bit of a mask tells.
constexpr bool IsMarkupChar(char c) {
  constexpr std::uint64_t kMarkupBits =
      std::uint64_t{1} << '"' | std::uint64_t{1} << '&' | std::uint64_t{1} << '<' | std::uint64_t{1} << '>';
  const auto byte = static_cast<unsigned char>(c);
  return byte < 64 && ((kMarkupBits >> byte) & 1) != 0;
}

// The position of the first markup character of `text` at or after `from`,
// npos when there is none: sixteen bytes a step where the processor has SSE2
// (every x86-64 one), a byte a step for the rest and elsewhere.
std::size_t FindMarkupChar(std::string_view text, std::size_t from) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin + from;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, amp)),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, lt), _mm_cmpeq_epi8(bytes, gt)));
    if (const auto found = static_cast<unsigned>(_mm_movemask_epi8(hits)); found != 0) {
      return static_cast<std::size_t>(p - begin) + static_cast<std::size_t>(__builtin_ctz(found));
    }
  }
#endif
  for (; p < end; ++p) {
    if (IsMarkupChar(*p)) return static_cast<std::size_t>(p - begin);
  }
  return std::string_view::npos;
}

// Appends `text` to `out` with every markup character as its entity; `at`:
// the first of them (FindMarkupChar(text, 0)).
void AppendEscaped(std::string& out, std::string_view text, std::size_t at) {
  std::size_t from = 0;
  for (; at != std::string_view::npos; at = FindMarkupChar(text, from)) {
    out.append(text.substr(from, at - from)).append(MarkupEntity(text[at]));
    from = at + 1;
  }
  out.append(text.substr(from));
}

void AppendEscaped(std::string& out, std::string_view text) { AppendEscaped(out, text, FindMarkupChar(text, 0)); }

// The start tag of one cell: "<" tag aligns [BgColor] [custom] ">", with the
// breaks in the texts made CR LF.
void AppendCellStart(std::string& out, std::string_view tag, std::string_view alignText, std::string_view vAlignText,
                     const std::string& bgColor, const std::string& custom) {
  out.append("<").append(tag);
  out.append(alignText).append(vAlignText);
  if (!bgColor.empty()) AppendQuoted(out, "BgColor", bgColor);
  AppendCustom(out, custom);
  out.append(">");
}

// The markup of one cell: its start tag, text "</" tag ">".
void AppendCellMarkup(std::string& out, std::string_view tag, std::string_view alignText,
                      std::string_view vAlignText, const std::string& bgColor, const std::string& custom,
                      const std::string& cellData) {
  AppendCellStart(out, tag, alignText, vAlignText, bgColor, custom);
  AppendWithCrLf(out, cellData);
  out.append("</").append(tag).append(">");
}

// Appends a piece that may be short without a call.
void AppendPiece(TDocumentSink& sink, std::string_view piece) {
  char* const begin = sink.Room(piece.size());
  sink.Advance(static_cast<std::size_t>(CopyPiece(begin, piece) - begin));
}

// Cell texts below this size are tried as texts without breaks, and take
// room for the longest their breaks can make of them (twice their size) when
// they have some; longer ones go in in pieces of this size.
constexpr std::size_t kLongTextFrom = std::size_t{64} << 10;
constexpr std::size_t kLongTextPiece = std::size_t{64} << 10;

// A long text, or a piece of one, with its breaks made CR LF by `breaks`,
// in steps of kLongTextPiece: the room asked of the sink is at most twice a
// step. breaks.End() is the caller's once the whole text went in.
void AppendLongText(TDocumentSink& sink, std::string_view text, TCrLfPieces& breaks) {
  for (std::size_t at = 0; at < text.size(); at += kLongTextPiece) {
    const std::string_view piece = text.substr(at, kLongTextPiece);
    char* const begin = sink.Room(TCrLfPieces::Room(piece.size()));
    sink.Advance(static_cast<std::size_t>(breaks.Copy(begin, piece) - begin));
  }
}

// What breaks.End() holds, and the end tag `endTag`.
void EndLongText(TDocumentSink& sink, TCrLfPieces& breaks, std::string_view endTag) {
  char* const begin = sink.Room(TCrLfPieces::Room(0) + endTag.size());
  sink.Advance(static_cast<std::size_t>(CopyPiece(breaks.End(begin), endTag) - begin));
}

// Capacity of the producer's cell buffers that is kept from one document to
// the next; more is given back when a document ends.
constexpr std::size_t kKeptCellCapacity = std::size_t{64} << 10;

void Release(std::string& buffer) noexcept {
  if (buffer.capacity() > kKeptCellCapacity) std::string().swap(buffer);
}

}  // namespace

void SetNbsp(std::string& CellData) { CellData = "&nbsp;"; }

void TDataSetTableProducer::Link::ActiveChanged(TDataSet&, bool active) {
  if (active) {
    owner_.BuildColumns();
  } else {
    owner_.columns_.clear();
  }
}

TDataSetTableProducer::TDataSetTableProducer() = default;

TDataSetTableProducer::~TDataSetTableProducer() { SetDataSet(nullptr); }

void TDataSetTableProducer::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->RemoveDataLink(&link_);
  columns_.clear();
  dataSet_ = dataSet;
  if (dataSet_) {
    dataSet_->AddDataLink(&link_);
    if (dataSet_->Active()) BuildColumns();
  }
}

void TDataSetTableProducer::BuildColumns() {
  columns_.clear();
  if (!dataSet_) return;
  const int count = dataSet_->FieldCount();
  columns_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    TField& field = dataSet_->Fields(i);
    THTMLTableColumn& column = columns_.emplace_back();
    column.Field = &field;
    column.FieldName = field.FieldName();
  }
}

void TDataSetTableProducer::SetRegionalSettings(RegionalSettings settings) {
  ownSettings_.Store(std::move(settings));
  settings_ = &ownSettings_;
}

void TDataSetTableProducer::FollowRegionalSettings(const TRegionalSettingsSource& source) { settings_ = &source; }

std::string TDataSetTableProducer::TextForDocument(std::string_view text) const {
  if (Escaping == TTextEscaping::kNone) return std::string(text);
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

// The text in cellData_ as Escaping writes it; it is left alone when it has
// nothing to escape.
[[gnu::always_inline]] inline void TDataSetTableProducer::EscapeCellData() {
  if (Escaping == TTextEscaping::kNone) [[likely]] {
    return;
  }
  const std::size_t first = FindMarkupChar(cellData_, 0);
  if (first == std::string::npos) return;
  escaped_.clear();
  AppendEscaped(escaped_, cellData_, first);
  cellData_.swap(escaped_);
}

void TDataSetTableProducer::SetHeader(std::string_view text) { SplitLines(text, header_); }
std::string TDataSetTableProducer::Header() const { return JoinLines(header_); }
void TDataSetTableProducer::SetFooter(std::string_view text) { SplitLines(text, footer_); }
std::string TDataSetTableProducer::Footer() const { return JoinLines(footer_); }

std::string TDataSetTableProducer::DocumentText() {
  std::string text;
  GetDocumentText(text);
  return text;
}

void TDataSetTableProducer::GetDocumentText(std::string& out) {
  out.clear();
  TStringSink sink(out);
  WriteDocument(sink);
}

void TDataSetTableProducer::AppendTableStartTag(std::string& out) const {
  const THTMLTableAttributes& a = TableAttributes;
  out.append("<Table");
  if (a.Width > 0) {
    out.append(" Width=\"");
    AppendNumber(out, a.Width);
    out.append("%\"");
  }
  out.append(AlignText(a.Align));
  if (a.CellSpacing > -1) {
    out.append(" CellSpacing=");
    AppendNumber(out, a.CellSpacing);
  }
  if (a.CellPadding > -1) {
    out.append(" CellPadding=");
    AppendNumber(out, a.CellPadding);
  }
  if (a.Border > -1) {
    out.append(" Border=");
    AppendNumber(out, a.Border);
  }
  if (!a.BgColor.empty()) AppendQuoted(out, "BgColor", a.BgColor);
  AppendCustom(out, a.Custom);
  out.append(">");
}

// Runs the handler over the cell in cellData_ and its attributes; leaves the
// attributes to write in cellBgColor_, cellCustom_ and the returned aligns.
[[gnu::always_inline]] inline TDataSetTableProducer::CellAligns TDataSetTableProducer::FormatCell(
    std::int32_t row, std::int32_t column, const THTMLBgColor& bgColor, THTMLAlign align, THTMLVAlign vAlign,
    const std::string& custom) {
  // The handler's in-out texts, copied only when there is something to copy.
  if (!bgColor.empty() || !cellBgColor_.empty()) cellBgColor_ = bgColor;
  if (!custom.empty() || !cellCustom_.empty()) cellCustom_ = custom;
  if (OnFormatCell) OnFormatCell(*this, row, column, cellBgColor_, align, vAlign, cellCustom_, cellData_);
  return {align, vAlign};
}

// Expects the cell's text in cellData_.
void TDataSetTableProducer::AppendCell(std::string& out, std::string_view tag, std::int32_t row,
                                       std::int32_t column, const THTMLBgColor& bgColor, THTMLAlign align,
                                       THTMLVAlign vAlign, const std::string& custom) {
  const CellAligns aligns = FormatCell(row, column, bgColor, align, vAlign, custom);
  AppendCellMarkup(out, tag, AlignText(aligns.align), VAlignText(aligns.vAlign), cellBgColor_, cellCustom_,
                   cellData_);
}

[[gnu::always_inline]] inline char* TDataSetTableProducer::DataStartTag::CopyTo(char* p) const {
  std::memcpy(p, text, 16);
  if (size > 16) [[unlikely]] {
    std::memcpy(p + 16, text + 16, kRoom - 16);
  }
  return p + size;
}

void TDataSetTableProducer::MakeDataStartTag(THTMLAlign align, THTMLVAlign vAlign) {
  std::string tag = "<TD";
  tag.append(AlignText(align)).append(VAlignText(vAlign)).append(">");
  DataStartTag& made = dataStartTag_;
  std::fill(std::begin(made.text), std::end(made.text), '\0');
  const std::size_t size = std::min(tag.size(), DataStartTag::kRoom);  // never cut: see kRoom
  std::memcpy(made.text, tag.data(), size);
  made.size = size;
  made.aligns = {align, vAlign};
}

// A data cell, "<TD" ... "</TD>"; expects the cell's text in cellData_.
[[gnu::always_inline]] inline void TDataSetTableProducer::AppendDataCell(TDocumentSink& sink, std::int32_t row,
                                                                         std::int32_t column,
                                                                         const THTMLTableColumn& c) {
  const CellAligns aligns = FormatCell(row, column, c.BgColor, c.Align, c.VAlign, c.Custom);
  if (cellBgColor_.empty() && cellCustom_.empty()) {
    // The common cell: its start tag (made again only when the aligns change),
    // its text and the end tag, copied into room made once.
    const DataStartTag& tag = dataStartTag_;
    if (aligns.align != tag.aligns.align || aligns.vAlign != tag.aligns.vAlign || tag.size == 0) [[unlikely]] {
      MakeDataStartTag(aligns.align, aligns.vAlign);
    }
    constexpr std::string_view kEndTag = "</TD>";
    constexpr std::size_t kTagRoom = DataStartTag::kRoom;
    if (cellData_.size() < 16) {
      // Room for the sixteen bytes the short copy stores.
      char* const begin = sink.Room(kTagRoom + 16 + kEndTag.size());
      char* p = tag.CopyTo(begin);
      if (char* const end = CopyShortWithoutBreak(p, cellData_)) {
        p = CopyPiece(end, kEndTag);
        sink.Advance(static_cast<std::size_t>(p - begin));
        return;
      }
    }
    if (cellData_.size() < kLongTextFrom) {
      char* const begin = sink.Room(kTagRoom + cellData_.size() + kEndTag.size());
      if (char* const end = CopyLongWithoutBreak(tag.CopyTo(begin), cellData_)) {
        sink.Advance(static_cast<std::size_t>(CopyPiece(end, kEndTag) - begin));
        return;
      }
    }
    if (cellData_.size() < kLongTextFrom) {
      // A text with line breaks: made CR LF on the way.
      char* const begin = sink.Room(kTagRoom + 2 * cellData_.size() + kEndTag.size());
      char* p = tag.CopyTo(begin);
      p = CopyWithCrLf(p, cellData_);
      p = CopyPiece(p, kEndTag);
      sink.Advance(static_cast<std::size_t>(p - begin));
      return;
    }
    // A long one (a memo): in pieces, so that the sink's room stays small.
    char* const begin = sink.Room(kTagRoom);
    sink.Advance(static_cast<std::size_t>(tag.CopyTo(begin) - begin));
    TCrLfPieces breaks;
    AppendLongText(sink, cellData_, breaks);
    EndLongText(sink, breaks, kEndTag);
    return;
  }
  cellMarkup_.clear();
  AppendCellMarkup(cellMarkup_, "TD", AlignText(aligns.align), VAlignText(aligns.vAlign), cellBgColor_,
                   cellCustom_, cellData_);
  AppendPiece(sink, cellMarkup_);
}

// A data cell whose text comes in pieces. The handler sees the first piece
// as CellData; when it leaves it as it came, the other pieces follow it, and
// when it changes it, its text is the cell's.
class TDataSetTableProducer::PieceCell final : public TTextPieces {
 public:
  PieceCell(TDataSetTableProducer& producer, TDocumentSink& sink, std::int32_t row, std::int32_t column,
            const THTMLTableColumn& c)
      : producer_(producer), sink_(sink), row_(row), column_(column), c_(c) {}

  void Piece(std::string_view piece) override {
    if (piece.empty() || replaced_) return;
    if (!started_) {
      started_ = true;
      replaced_ = producer_.StartPieceCell(sink_, row_, column_, c_, piece, breaks_);
      return;
    }
    if (producer_.Escaping == TTextEscaping::kNone) {
      AppendLongText(sink_, piece, breaks_);
      return;
    }
    const std::size_t first = FindMarkupChar(piece, 0);
    if (first == std::string_view::npos) {
      AppendLongText(sink_, piece, breaks_);
      return;
    }
    std::string& escaped = producer_.escaped_;
    escaped.clear();
    AppendEscaped(escaped, piece, first);
    AppendLongText(sink_, escaped, breaks_);
  }

  bool Started() const { return started_; }
  void End() { EndLongText(sink_, breaks_, "</TD>"); }

 private:
  TDataSetTableProducer& producer_;
  TDocumentSink& sink_;
  const std::int32_t row_;
  const std::int32_t column_;
  const THTMLTableColumn& c_;
  TCrLfPieces breaks_;
  bool started_ = false;
  bool replaced_ = false;
};

bool TDataSetTableProducer::StartPieceCell(TDocumentSink& sink, std::int32_t row, std::int32_t column,
                                           const THTMLTableColumn& c, std::string_view first, TCrLfPieces& breaks) {
  cellData_.assign(first);
  EscapeCellData();
  firstPiece_ = cellData_;
  const CellAligns aligns = FormatCell(row, column, c.BgColor, c.Align, c.VAlign, c.Custom);
  cellMarkup_.clear();
  AppendCellStart(cellMarkup_, "TD", AlignText(aligns.align), VAlignText(aligns.vAlign), cellBgColor_, cellCustom_);
  AppendPiece(sink, cellMarkup_);
  AppendLongText(sink, cellData_, breaks);
  return cellData_ != firstPiece_;
}

bool TDataSetTableProducer::AppendPieceCell(TDocumentSink& sink, std::int32_t row, std::int32_t column,
                                            const THTMLTableColumn& c) {
  PieceCell cell(*this, sink, row, column, c);
  if (!c.Field->OnGetTextPieces(*c.Field, cell)) return false;
  if (!cell.Started()) {
    // The pieces held no byte: an empty text.
    cellData_.clear();
    AppendDataCell(sink, row, column, c);
    return true;
  }
  cell.End();
  return true;
}

std::uint64_t TDataSetTableProducer::RowsLeft(std::int64_t rowsWritten) {
  if (!dataSet_->Active() || dataSet_->Eof()) return 0;
  const std::int64_t count = dataSet_->RecordCount();
  if (count <= 0) return 0;
  std::int64_t left = count - dataSet_->RecNo() + 1;
  left = std::min<std::int64_t>(left, std::int64_t{MaxRows} - rowsWritten);
  return left > 0 ? static_cast<std::uint64_t>(left) : 0;
}

void TDataSetTableProducer::ReleaseCellMemory() noexcept {
  Release(cellData_);
  Release(cellBgColor_);
  Release(cellCustom_);
  Release(cellMarkup_);
  Release(escaped_);
  Release(firstPiece_);
  Release(head_);
}

void TDataSetTableProducer::WriteDocument(TDocumentSink& sink) {
  struct CellMemory {
    TDataSetTableProducer& producer;
    ~CellMemory() { producer.ReleaseCellMemory(); }
  } const releaseCellMemory{*this};

  if (dataSet_ && dataSet_->Active() && columns_.empty()) BuildColumns();

  for (const std::string& line : header_) {
    sink.Append(line);
    sink.Append("\r\n");
  }

  head_.clear();
  AppendTableStartTag(head_);
  if (!Caption.Caption.empty()) {
    head_.append("<Caption").append(CaptionAlignText(Caption.Align)).append(">");
    AppendWithCrLf(head_, TextForDocument(Caption.Caption));
    head_.append("</Caption>");
  }
  head_.append("\r\n");

  rowStartTag_.assign("<TR");
  rowStartTag_.append(AlignText(RowAttributes.Align)).append(VAlignText(RowAttributes.VAlign));
  if (!RowAttributes.BgColor.empty()) AppendQuoted(rowStartTag_, "BgColor", RowAttributes.BgColor);
  AppendCustom(rowStartTag_, RowAttributes.Custom);
  rowStartTag_.append(">");

  // The heading row. A handler may change the columns, so each is read afresh.
  head_.append(rowStartTag_);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const THTMLTableColumn& c = columns_[i];
    if (!c.Title.Caption.empty()) {
      cellData_ = c.Title.Caption;
    } else if (c.Field) {
      cellData_ = c.Field->DisplayLabel();
    } else {
      cellData_ = c.FieldName;
    }
    EscapeCellData();
    AppendCell(head_, "TH", 0, static_cast<std::int32_t>(i), c.Title.BgColor, c.Title.Align, c.Title.VAlign,
               c.Title.Custom);
  }
  head_.append("</TR>\r\n");
  sink.Append(head_);

  // The data rows: from the current record, no move to the first.
  if (dataSet_ && dataSet_->State() == TDataSetState::dsBrowse) {
    // Compiled for the settings given, and again after each store of them.
    TCellFormats formats(*settings_);
    constexpr std::string_view kRowEndTag = "</TR>\r\n";
    constexpr std::size_t kLeastCell = 9;  // "<TD></TD>"
    const std::size_t leastRow = rowStartTag_.size() + kLeastCell * columns_.size() + kRowEndTag.size();
    sink.Forecast(RowsLeft(0) * leastRow, leastRow);
    const std::uint64_t firstRowStart = sink.Size();
    std::size_t largestRow = 0;
    for (std::int64_t row = 1; row <= MaxRows && dataSet_->Active() && !dataSet_->Eof(); ++row) {
      const std::uint64_t rowStart = sink.Size();
      AppendPiece(sink, rowStartTag_);
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        const THTMLTableColumn& c = columns_[i];
        if (c.Field) {
          if (c.Field->OnGetTextPieces != nullptr) [[unlikely]] {
            if (AppendPieceCell(sink, static_cast<std::int32_t>(row), static_cast<std::int32_t>(i), c)) continue;
          }
          GetDisplayText(*c.Field, formats, cellData_);
        } else {
          cellData_.clear();
        }
        EscapeCellData();
        AppendDataCell(sink, static_cast<std::int32_t>(row), static_cast<std::int32_t>(i), c);
      }
      AppendPiece(sink, kRowEndTag);
      largestRow = std::max(largestRow, static_cast<std::size_t>(sink.Size() - rowStart));
      dataSet_->Next();
      if (sink.WantsForecast()) {
        // The rows to come at the average row so far.
        constexpr std::uint64_t kMostPerRow = std::uint64_t{1} << 30;
        const std::uint64_t rowsBytes = sink.Size() - firstRowStart;
        const std::uint64_t written = static_cast<std::uint64_t>(row);
        const std::uint64_t average = std::min((rowsBytes + written - 1) / written, kMostPerRow);
        sink.Forecast(average * RowsLeft(row), largestRow);
      }
    }
  }

  sink.Append("</Table>");
  for (const std::string& line : footer_) {
    sink.Append(line);
    sink.Append("\r\n");
  }
}
