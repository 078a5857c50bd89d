// The fuzzer's entry point over a whole document: fuzzer bytes opened as a
// table (the layout of SplitTableInput, FuzzInput.h), bound to the table producer,
// rendered to one document with every cell's text by its field type (dates,
// times, timestamps, numbers, money, BCD, memos through the get-text handlers
// as the export binds them, a long memo in pieces), once in Windows-1252 and
// once in UTF-8 (the text of the table's code page, whatever its header says,
// double-byte ones too). Callable from the normal build too (the corpus replay
// test runs it). Fails only with EDBEngineError; a document that does not end
// with the footer, a UTF-8 document that is not well-formed UTF-8, or one
// that differs when the memos are read whole, aborts.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/Field.h"
#include "db/text/Utf8.h"
#include "html/LineBreaks.h"
#include "html/TableProducer.h"
#include "tools/fuzz/FuzzInput.h"
#include "tools/fuzz/MemoryTable.h"

namespace fuzz {

// A memo's whole text, and a long one in pieces, as the export's handlers give them.
inline void WholeMemoText(TField& sender, std::string& text, bool) {
  sender.DataSet().GetFieldText(sender.FieldNo(), text);
}
inline bool MemoTextPieces(TField& sender, TTextPieces& pieces) {
  return sender.DataSet().GetFieldTextPieces(sender.FieldNo(), pieces);
}

// The document of the table in `charset`, its texts written as `escaping`
// says, its memos read whole or (`pieces`) long ones in pieces.
inline std::string FuzzedDocument(const TableInput& parts, Charset charset, TTextEscaping escaping, bool pieces,
                                  bool& hasMemo) {
  paradox::OpenOptions options;
  options.text.charset = charset;
  TMemoryTable table(parts.db, parts.mb, options);
  TDataSetTableProducer producer;
  producer.Escaping = escaping;
  RegionalSettings settings;
  settings.charset = charset;
  producer.SetRegionalSettings(settings);
  producer.SetDataSet(&table);
  producer.SetHeader("<html>\r\n");
  producer.SetFooter("\r\n</html>\r\n");
  std::string document;
  try {
    table.Open();
    for (int i = 0; i < table.FieldCount(); ++i) {
      if (table.Fields(i).DataType() != ftMemo) continue;
      hasMemo = true;
      table.Fields(i).OnGetText = WholeMemoText;
      if (pieces) table.Fields(i).OnGetTextPieces = MemoTextPieces;
    }
    producer.GetDocumentText(document);
  } catch (...) {
    producer.SetDataSet(nullptr);
    table.Close();
    throw;
  }
  producer.SetDataSet(nullptr);
  table.Close();
  return document;
}

// Whether every "&" of `document` begins an entity that escaping writes (no
// handler here writes "&nbsp;", and the header and footer hold none).
inline bool EveryAmpersandBeginsAnEntity(std::string_view document) {
  for (std::size_t at = document.find('&'); at != std::string_view::npos; at = document.find('&', at + 1)) {
    const std::string_view rest = document.substr(at);
    if (!rest.starts_with("&amp;") && !rest.starts_with("&lt;") && !rest.starts_with("&gt;") &&
        !rest.starts_with("&quot;")) {
      return false;
    }
  }
  return true;
}

inline void RenderDocument(const TableInput& parts, Charset charset, TTextEscaping escaping) {
  bool hasMemo = false;
  const std::string document = FuzzedDocument(parts, charset, escaping, true, hasMemo);
  if (document.size() < 9 || document.compare(document.size() - 9, 9, "</html>\r\n") != 0) std::abort();
  // The export saves such a document unchecked.
  if (!IsCrLfText(document)) std::abort();
  if (charset == Charset::kUtf8 && !IsValidUtf8(document)) std::abort();
  if (escaping == TTextEscaping::kMarkup && !EveryAmpersandBeginsAnEntity(document)) std::abort();
  // Memos read in pieces make the document that the whole texts make.
  if (hasMemo && FuzzedDocument(parts, charset, escaping, false, hasMemo) != document) std::abort();
}

inline void FuzzDocument(std::string_view input) {
  const std::optional<TableInput> parts = SplitTableInput(input);
  if (!parts) return;
  RenderDocument(*parts, Charset::kWindows1252, TTextEscaping::kNone);
  RenderDocument(*parts, Charset::kUtf8, TTextEscaping::kNone);
  RenderDocument(*parts, Charset::kUtf8, TTextEscaping::kMarkup);
}

}  // namespace fuzz
