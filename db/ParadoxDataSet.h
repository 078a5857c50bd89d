// TParadoxDataSet: the dataset over the reader of one Paradox table
// (paradox::TableReader). Every value read of the dataset is the reader's
// (the null flag with the value in one look: GetFieldIntegerIfNotNull and
// GetFieldFloatIfNotNull); the fields are the reader's columns, in column
// order, one per column whose type has a field type.
//
// Where the table comes from is the subclass's business (OpenReader): the
// alias's folder (TTable), or bytes held in memory (the fuzzers' table). The
// reader lives from the open to the close.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "db/DataSet.h"

namespace paradox {
class TableReader;
}

class TParadoxDataSet : public TDataSet {
 public:
  ~TParadoxDataSet() override;

  // The number of records, -1 while closed.
  int RecordCount() override;
  int RecNo() override;
  // The record count that the table's header gives (it may lag behind the
  // blocks); 0 while closed.
  std::int64_t HeaderRecordCount() const;
  // False when the table's header says it was not closed cleanly; true while closed.
  bool ClosedCleanly() const;

  bool GetFieldIsNull(int fieldNo) override;
  std::int64_t GetFieldInteger(int fieldNo) override;
  double GetFieldFloat(int fieldNo) override;
  TBcd GetFieldBcd(int fieldNo) override;
  void GetFieldText(int fieldNo, std::string& out) override;
  // A memo longer than a piece of its file (paradox::TableReader::TextPieces).
  bool GetFieldTextPieces(int fieldNo, TTextPieces& pieces) override;
  std::optional<std::int64_t> GetFieldIntegerIfNotNull(int fieldNo) override;
  std::optional<double> GetFieldFloatIfNotNull(int fieldNo) override;

 protected:
  TParadoxDataSet();

  // Opens the reader of the table, chain walked (paradox::OpenTable). Throws
  // EDBEngineError when the table cannot be opened.
  virtual std::unique_ptr<paradox::TableReader> OpenReader() = 0;

  // The open makes one field per column of the reader's.
  void InternalOpen() override;
  void InternalClose() noexcept override;
  bool InternalFirst() override;
  bool InternalNext() override;

 private:
  std::unique_ptr<paradox::TableReader> reader_;  // of the open table
};
