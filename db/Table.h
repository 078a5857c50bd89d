// TTable: the dataset of one Paradox table of an alias.
//
// DatabaseName names the alias, TableName the table's file name in the
// alias's folder ("ORDERS.DB"; the extension ".DB" in any case makes it a
// Paradox table). Both can be set only while the table is closed. The table
// is read only; its file is never written and lock files are never touched.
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
