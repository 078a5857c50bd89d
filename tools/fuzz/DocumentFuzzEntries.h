// The fuzzer's entry point over a whole document: fuzzer bytes opened as a
// table (the layout of SplitTableInput, FuzzInput.h), bound to the table producer,
// rendered to one document with every cell's text by its field type (dates,
// times, timestamps, numbers, money, BCD, memos through the get-text handlers
// as the export binds them, a long memo in pieces). Callable from the normal
// build too (the corpus replay test runs it). Fails only with EDBEngineError;
// a document that does not end with the footer, or that differs when the
// memos are read whole, aborts.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/Field.h"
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

// The document of the table, its memos read whole or (`pieces`) long ones in pieces.
inline std::string FuzzedDocument(TMemoryTable& table, bool pieces, bool& hasMemo) {
  TDataSetTableProducer producer;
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

inline void FuzzDocument(std::string_view input) {
  const std::optional<TableInput> parts = SplitTableInput(input);
  if (!parts) return;
  TMemoryTable table(parts->db, parts->mb);
  bool hasMemo = false;
  const std::string document = FuzzedDocument(table, true, hasMemo);
  if (document.size() < 9 || document.compare(document.size() - 9, 9, "</html>\r\n") != 0) std::abort();
  // The export saves such a document unchecked.
  if (!IsCrLfText(document)) std::abort();
  // Memos read in pieces make the document that the whole texts make.
  if (hasMemo && FuzzedDocument(table, false, hasMemo) != document) std::abort();
}

}  // namespace fuzz
