// TTable: the dataset of one Paradox table of an alias.
//
// DatabaseName names the alias (or, starting with "/", a folder of tables
// directly), TableName the table's file name in that folder ("ORDERS.DB";
// the extension ".DB" in any case makes it a Paradox table). Both can be set
// only while the table is closed. The table is read only (O_RDONLY); its file
// is never written and lock files are never touched. Its memo file is the
// base name with ".MB" in any letter case.
//
// Open reads and checks the header, unlocks a protected table through the
// session (UnlockProtectedTable), walks the block chain to count the records
// and makes one field per column, in column order. Values are decoded from
// the current record only when a field asks for them. Every failure, at open
// or while reading, is an EDBEngineError naming the file and the place.
#pragma once

#include <memory>
#include <string>

#include "db/DataSet.h"

class TSession;

class TTable : public TDataSet {
 public:
  // `session` is not owned; the default session when none is given.
  explicit TTable(TSession* session = nullptr);
  ~TTable() override;

  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(std::string name);
  const std::string& TableName() const { return tableName_; }
  // Fails with EDBEngineError while the table is open.
  void SetTableName(std::string name);

  int RecordCount() override;
  int RecNo() override;

  bool GetFieldIsNull(int fieldNo) override;
  std::int64_t GetFieldInteger(int fieldNo) override;
  double GetFieldFloat(int fieldNo) override;
  TBcd GetFieldBcd(int fieldNo) override;
  void GetFieldText(int fieldNo, std::string& out) override;

  class Cursor;  // the open table's reader state

 protected:
  void InternalOpen() override;
  void InternalClose() noexcept override;
  bool InternalFirst() override;
  bool InternalNext() override;

 private:
  TSession* session_;
  std::string databaseName_;
  std::string tableName_;
  std::unique_ptr<Cursor> cursor_;
};
