// An in-memory dataset: columns and records held as values, for the tests of
// the layers above the engine. It offers every field type, including those
// that no Paradox table has (ftWord, ftVarBytes, ftTypedBinary, ftDBaseOle).
//
//   TMemDataSet data;
//   data.AddColumn("Code", ftString, 10);
//   data.AddColumn("Qty", ftInteger);
//   data.AppendRecord({TMemValue::Text("A1"), TMemValue::Integer(3)});
//   data.Open();
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "db/DataSet.h"

// One value of a record: null, or the value form of the column's type
// (see Field.h). Bytes and blob columns other than ftMemo use NotNull().
struct TMemValue {
  std::variant<std::monostate, std::int64_t, double, TBcd, std::string, bool> value;

  static TMemValue Null() { return {}; }
  static TMemValue Integer(std::int64_t v) { return {v}; }
  static TMemValue Float(double v) { return {v}; }
  static TMemValue Bcd(const TBcd& v) { return {v}; }
  static TMemValue Text(std::string v) { return {std::move(v)}; }
  // A value that is present but never read (bytes, blobs).
  static TMemValue NotNull() { return {true}; }
  bool IsNull() const { return std::holds_alternative<std::monostate>(value); }
};

class TMemDataSet : public TDataSet {
 public:
  TMemDataSet() = default;
  ~TMemDataSet() override;

  // REQUIRES: closed. A column of type ftUnknown gets no field.
  void AddColumn(std::string name, TFieldType type, int size = 0);
  // REQUIRES: one value per column.
  void AppendRecord(std::vector<TMemValue> values);
  void ClearRecords() { records_.clear(); }

  // Makes RecordCount() report `count` instead of the real number (-1: "cannot tell").
  void SetReportedRecordCount(std::optional<int> count) { reportedCount_ = count; }
  // Called before every value read with the 1-based record number and the column;
  // a test makes a read fail by throwing from it.
  std::function<void(int recNo, int fieldNo)> OnRead;
  // Called by InternalOpen; a test makes the open fail by throwing from it.
  std::function<void()> OnOpen;

  int RecordCount() override;
  int RecNo() override { return current_ + 1; }

  bool GetFieldIsNull(int fieldNo) override;
  std::int64_t GetFieldInteger(int fieldNo) override;
  double GetFieldFloat(int fieldNo) override;
  TBcd GetFieldBcd(int fieldNo) override;
  void GetFieldText(int fieldNo, std::string& out) override;

 protected:
  void InternalOpen() override;
  void InternalClose() noexcept override {}
  bool InternalFirst() override;
  bool InternalNext() override;

 private:
  struct Column {
    std::string name;
    TFieldType type;
    int size;
  };
  const TMemValue& Read(int fieldNo);

  std::vector<Column> columns_;
  std::vector<std::vector<TMemValue>> records_;
  std::optional<int> reportedCount_;
  int current_ = 0;
};
