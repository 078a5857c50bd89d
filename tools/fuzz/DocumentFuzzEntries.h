// The fuzzer's entry point over a whole document: fuzzer bytes opened as a
// table (the layout of paradox::ReadFuzzInput), bound to the table producer,
// rendered to one document with every cell's text by its field type (dates,
// times, timestamps, numbers, money, BCD, memos through a get-text handler as
// the export binds it). Callable from the normal build too (the corpus replay
// test runs it). Fails only with EDBEngineError; a document that does not end
// with the footer aborts.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/DataSet.h"
#include "db/Field.h"
#include "db/paradox/File.h"
#include "db/paradox/TableReader.h"
#include "html/LineBreaks.h"
#include "html/TableProducer.h"
#include "tools/fuzz/FuzzInput.h"

namespace fuzz {

// A dataset over a table held in memory.
class TMemoryTable final : public TDataSet {
 public:
  TMemoryTable(std::string_view db, std::string_view mb) : db_(db), mb_(mb) {}
  ~TMemoryTable() override { Close(); }

  int RecordCount() override { return static_cast<int>(reader_->RecordCount()); }
  int RecNo() override { return static_cast<int>(reader_->RecNo()); }
  bool GetFieldIsNull(int fieldNo) override { return reader_->IsNull(fieldNo); }
  std::int64_t GetFieldInteger(int fieldNo) override { return reader_->Integer(fieldNo); }
  double GetFieldFloat(int fieldNo) override { return reader_->Float(fieldNo); }
  TBcd GetFieldBcd(int fieldNo) override { return reader_->Bcd(fieldNo); }
  void GetFieldText(int fieldNo, std::string& out) override { reader_->Text(fieldNo, out); }

 protected:
  void InternalOpen() override {
    reader_ = paradox::OpenTable(paradox::MemoryFile("fuzz.DB", "Table", db_), [&] {
      return paradox::MemoFileLookup{mb_.empty() ? nullptr : paradox::MemoryFile("fuzz.MB", "Memo file", mb_),
                                     "fuzz.MB"};
    });
    const auto& fields = reader_->Fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      AddField(static_cast<int>(i), fields[i].fieldType, fields[i].name, fields[i].DeclaredSize());
    }
  }
  void InternalClose() noexcept override { reader_.reset(); }
  bool InternalFirst() override { return reader_->First(); }
  bool InternalNext() override { return reader_->Next(); }

 private:
  std::string_view db_;
  std::string_view mb_;
  std::unique_ptr<paradox::TableReader> reader_;
};

// A memo's whole text, as the export's handler gives it.
inline void WholeMemoText(TField& sender, std::string& text, bool) {
  sender.DataSet().GetFieldText(sender.FieldNo(), text);
}

inline void FuzzDocument(std::string_view input) {
  const std::optional<TableInput> parts = SplitTableInput(input);
  if (!parts) return;
  TMemoryTable table(parts->db, parts->mb);
  TDataSetTableProducer producer;
  producer.SetDataSet(&table);
  producer.SetHeader("<html>\r\n");
  producer.SetFooter("\r\n</html>\r\n");
  std::string document;
  try {
    table.Open();
    for (int i = 0; i < table.FieldCount(); ++i) {
      if (table.Fields(i).DataType() == ftMemo) table.Fields(i).OnGetText = WholeMemoText;
    }
    producer.GetDocumentText(document);
  } catch (...) {
    producer.SetDataSet(nullptr);
    throw;
  }
  producer.SetDataSet(nullptr);
  if (document.size() < 9 || document.compare(document.size() - 9, 9, "</html>\r\n") != 0) std::abort();
  // The export saves such a document unchecked.
  if (!IsCrLfText(document)) std::abort();
}

}  // namespace fuzz
