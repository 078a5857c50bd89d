// TParadoxDataSet: the dataset over the reader of one Paradox table
// (paradox::TableReader). Every value read of the dataset is the reader's
// (the null flag with the value in one look: GetFieldIntegerIfNotNull and
// GetFieldFloatIfNotNull); the fields are the reader's columns, in column
// order, one per column whose type has a field type.
//
// Where the table comes from is the subclass's business (OpenReader): the
// alias's folder (TTable), or bytes held in memory (the fuzzers' table), and
// so is how its text is read (paradox::OpenOptions::text). The reader lives
// from the open to the close.
//
// The text of the open table, as the reader gives it: the code page its
// header names, the conversion its text goes through (the header's code page
// or the one given in its place, into the charset asked for) and the count of
// characters written as '?' for want of a Windows-1252 form:
//   code page 866, Windows-1252: field "\x88\xAC\xEF" and values "\x8F\xE0" read
//     -> CodePage() 866, LostCharacters() 5 ("???" and "??")
//   the same read into UTF-8 -> LostCharacters() 0
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "db/DataSet.h"

class CodepageTable;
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
  // The code page the table's header names; 0 while closed.
  int CodePage() const;
  // The conversion of the table's text; nullptr while closed.
  const CodepageTable* TextConversion() const;
  // The characters of the field names and of the values read so far that had
  // no Windows-1252 form; 0 while closed.
  std::uint64_t LostCharacters() const;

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
