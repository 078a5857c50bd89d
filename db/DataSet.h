// A dataset: a cursor over the records of one table, with its fields.
//
// Life of a dataset:
//   closed --Open()--> open, first record current (or at its end at once when empty)
//          --Next()...--> at its end --Close()--> closed, fields destroyed
// Open() makes the fields, tells every data link, positions on the first record,
// then runs AfterOpen and, when there is a record, AfterScroll. A failed open,
// a failing AfterOpen or AfterScroll included, leaves the dataset closed.
// Next() makes the following record current and runs AfterScroll; from the
// last record it marks the end, keeps that record current and still runs
// AfterScroll. "At the end" is not a failure: failures are EDBEngineError.
//
// Subclasses supply the records (InternalOpen/First/Next/Close) and the values
// of the current record (the GetField* family), which fields call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Field.h"
#include "db/FieldTypes.h"

class TDataSet;

using TDataSetNotifyEvent = std::function<void(TDataSet& DataSet)>;

enum class TDataSetState { dsInactive, dsBrowse };

// Told when a dataset opens (after its fields exist) and closes (before they are destroyed).
class TDataLink {
 public:
  virtual ~TDataLink() = default;
  virtual void ActiveChanged(TDataSet& dataSet, bool active) = 0;
};

class TDataSet {
 public:
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool active);
  void Open();
  void Close();
  TDataSetState State() const { return state_; }

  // True when the dataset is at its end of data: at once for an empty one,
  // or after Next() from the last record.
  bool Eof() const { return eof_; }
  // REQUIRES: Active() and !Eof().
  void Next();

  // REQUIRES: Active(). The number of records, or -1 when it cannot be told.
  virtual int RecordCount() = 0;
  // REQUIRES: Active(). The 1-based number of the current record in the table's order.
  virtual int RecNo() = 0;

  // The fields, in column order. REQUIRES: Active() for a non-empty list.
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Fields(int index) const { return *fields_[static_cast<std::size_t>(index)]; }
  // Lookup by FieldName without regard to letter case; nullptr when there is none.
  TField* FindField(std::string_view fieldName) const;
  // As FindField, but fails with EDBEngineError "Field '<name>' not found".
  TField& FieldByName(std::string_view fieldName) const;

  TDataSetNotifyEvent AfterOpen;
  TDataSetNotifyEvent AfterScroll;

  // Links are not owned; a link must be removed before it is destroyed.
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  // Values of the current record, called by the fields. `fieldNo` is TField::FieldNo().
  // REQUIRES: Active() and a current record. Engine failures throw EDBEngineError.
  virtual bool GetFieldIsNull(int fieldNo) = 0;
  // ftSmallint, ftInteger, ftWord, ftAutoInc, ftBoolean, ftDate (day number), ftTime (milliseconds).
  virtual std::int64_t GetFieldInteger(int fieldNo) = 0;
  // ftFloat, ftCurrency, ftDateTime (milliseconds).
  virtual double GetFieldFloat(int fieldNo) = 0;
  // ftBCD.
  virtual TBcd GetFieldBcd(int fieldNo) = 0;
  // ftString and ftMemo: replaces `out` with the value as text of the
  // dataset's charset (Windows-1252 unless told otherwise).
  virtual void GetFieldText(int fieldNo, std::string& out) = 0;
  // ftMemo: the same text in pieces, each converted as GetFieldText converts
  // the whole, for a dataset that reads long texts piece by piece; true when
  // it gave them, false when it gave nothing (by default, and for a text
  // short enough to be read whole).
  virtual bool GetFieldTextPieces(int /*fieldNo*/, TTextPieces& /*pieces*/) { return false; }
  // GetFieldIsNull and then GetFieldInteger or GetFieldFloat in one call:
  // nothing for a null value. By default the two calls; a dataset that tells
  // both from one look at the record overrides these, and a subclass of it
  // that supplies the values itself overrides them too.
  virtual std::optional<std::int64_t> GetFieldIntegerIfNotNull(int fieldNo);
  virtual std::optional<double> GetFieldFloatIfNotNull(int fieldNo);

 protected:
  TDataSet() = default;

  // Opens the source and adds one field per column (AddField). Throws on failure.
  virtual void InternalOpen() = 0;
  // Releases the source. Must not throw.
  virtual void InternalClose() noexcept = 0;
  // Makes the first record current; false when there is none.
  virtual bool InternalFirst() = 0;
  // Makes the next record current; false at the end, the current record staying.
  virtual bool InternalNext() = 0;

  // For InternalOpen: adds the field of `type` for the column `fieldNo`.
  // A column whose type is ftUnknown gets no field.
  void AddField(int fieldNo, TFieldType type, std::string fieldName, int size);

 private:
  void CloseQuietly() noexcept;

  TDataSetState state_ = TDataSetState::dsInactive;
  bool eof_ = true;
  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<TDataLink*> links_;
};
