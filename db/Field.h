// Fields: the columns of an open dataset, and their values for the current record.
//
// A dataset makes its fields when it opens and destroys them when it closes;
// a field never outlives that. A field holds no value of its own: every read
// goes to its dataset's current record, so a value is decoded only when it is
// asked for.
//
// Value forms (what each family's getter returns):
//   ftString                         text up to the first NUL, converted to the dataset's charset
//   ftSmallint/Integer/Word/AutoInc  the integer
//   ftBoolean                        true for every stored value other than 0
//   ftFloat, ftCurrency              the IEEE 754 double
//   ftBCD                            the packed decimal (TBcd)
//   ftDate                           day number, day 1 = 1 January of year 1 (proleptic Gregorian)
//   ftTime                           milliseconds since midnight
//   ftDateTime                       milliseconds as a double (day number * 86400000 + time of day)
//   ftBytes, ftVarBytes, blobs       only the null flag; ftMemo also its whole text (or in pieces)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "db/FieldTypes.h"

class TDataSet;
class TField;

// A field's get-text handler. It is a plain function: a handler that needs no
// state is bound with no object behind it. It sets `Text`; `DisplayText` tells
// whether the text is wanted for display.
using TFieldGetTextEvent = void (*)(TField& Sender, std::string& Text, bool DisplayText);

// A field's get-text handler in pieces, for a text too long to be held whole
// (a memo of many megabytes): true when it gave the text to `Pieces`; false
// when it gave nothing, and OnGetText gives the whole text instead.
using TFieldGetTextPiecesEvent = bool (*)(TField& Sender, TTextPieces& Pieces);

class TField {
 public:
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return fieldName_; }
  TFieldType DataType() const { return dataType_; }
  // Equal to FieldName unless set otherwise.
  const std::string& DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  // The declared size (characters of a string, bytes of a bytes field, decimal places of a BCD field).
  int Size() const { return size_; }
  // The dataset's own 0-based number of the column behind this field.
  int FieldNo() const { return fieldNo_; }
  TDataSet& DataSet() const { return *dataSet_; }

  // The get-text handler, or nullptr.
  TFieldGetTextEvent OnGetText = nullptr;
  // The get-text handler in pieces, or nullptr; tried before OnGetText by
  // whoever can take a text in pieces (the table producer), and bound only
  // beside an OnGetText that gives the same text whole.
  TFieldGetTextPiecesEvent OnGetTextPieces = nullptr;

  // REQUIRES: the dataset is open and has a current record.
  bool IsNull() const;

 protected:
  TField(TDataSet& dataSet, int fieldNo, TFieldType dataType, std::string fieldName, int size);

 private:
  TDataSet* dataSet_;
  int fieldNo_;
  TFieldType dataType_;
  std::string fieldName_;
  std::string displayLabel_;
  int size_;
  bool visible_ = true;
};

class TStringField : public TField {
 public:
  TStringField(TDataSet& dataSet, int fieldNo, std::string fieldName, int size)
      : TField(dataSet, fieldNo, ftString, std::move(fieldName), size) {}
  // Replaces `out` with the value (empty for null).
  void GetValue(std::string& out) const;
  std::string AsString() const;
};

class TIntegerField : public TField {
 public:
  TIntegerField(TDataSet& dataSet, int fieldNo, std::string fieldName)
      : TField(dataSet, fieldNo, ftInteger, std::move(fieldName), 0) {}
  // REQUIRES: !IsNull().
  std::int32_t Value() const;
  // IsNull() and Value() in one read: nothing for null.
  std::optional<std::int32_t> ValueIfNotNull() const;

 protected:
  TIntegerField(TDataSet& dataSet, int fieldNo, TFieldType type, std::string fieldName)
      : TField(dataSet, fieldNo, type, std::move(fieldName), 0) {}
};

class TSmallintField : public TIntegerField {
 public:
  TSmallintField(TDataSet& dataSet, int fieldNo, std::string fieldName)
      : TIntegerField(dataSet, fieldNo, ftSmallint, std::move(fieldName)) {}
};

class TWordField : public TIntegerField {
 public:
  TWordField(TDataSet& dataSet, int fieldNo, std::string fieldName)
      : TIntegerField(dataSet, fieldNo, ftWord, std::move(fieldName)) {}
};

class TAutoIncField : public TIntegerField {
 public:
  TAutoIncField(TDataSet& dataSet, int fieldNo, std::string fieldName)
      : TIntegerField(dataSet, fieldNo, ftAutoInc, std::move(fieldName)) {}
};

class TBooleanField : public TField {
 public:
  TBooleanField(TDataSet& dataSet, int fieldNo, std::string fieldName)
      : TField(dataSet, fieldNo, ftBoolean, std::move(fieldName), 0) {}
  // REQUIRES: !IsNull().
  bool Value() const;
  // IsNull() and Value() in one read: nothing for null.
  std::optional<bool> ValueIfNotNull() const;
};

class TFloatField : public TField {
 public:
  TFloatField(TDataSet& dataSet, int fieldNo, std::string fieldName)
      : TField(dataSet, fieldNo, ftFloat, std::move(fieldName), 0) {}
  // REQUIRES: !IsNull().
  double Value() const;
  // IsNull() and Value() in one read: nothing for null.
  std::optional<double> ValueIfNotNull() const;
  // Significant digits of the field's text.
  int Precision() const { return precision_; }
  // Set for every TCurrencyField: its text is a money text.
  bool currency() const { return currency_; }

 protected:
  TFloatField(TDataSet& dataSet, int fieldNo, TFieldType type, std::string fieldName, bool currency)
      : TField(dataSet, fieldNo, type, std::move(fieldName), 0), currency_(currency) {}

 private:
  int precision_ = 15;
  bool currency_ = false;
};

class TCurrencyField : public TFloatField {
 public:
  TCurrencyField(TDataSet& dataSet, int fieldNo, std::string fieldName)
      : TFloatField(dataSet, fieldNo, ftCurrency, std::move(fieldName), true) {}
};

class TBCDField : public TField {
 public:
  TBCDField(TDataSet& dataSet, int fieldNo, std::string fieldName, int size)
      : TField(dataSet, fieldNo, ftBCD, std::move(fieldName), size) {}
  // REQUIRES: !IsNull().
  TBcd Value() const;
};

// Base of the date and time fields.
class TDateTimeField : public TField {
 public:
  TDateTimeField(TDataSet& dataSet, int fieldNo, std::string fieldName)
      : TField(dataSet, fieldNo, ftDateTime, std::move(fieldName), 0) {}
  // ftDateTime only: the stored milliseconds. REQUIRES: !IsNull().
  double Milliseconds() const;
  // IsNull() and Milliseconds() in one read: nothing for null.
  std::optional<double> MillisecondsIfNotNull() const;

 protected:
  TDateTimeField(TDataSet& dataSet, int fieldNo, TFieldType type, std::string fieldName)
      : TField(dataSet, fieldNo, type, std::move(fieldName), 0) {}
};

class TDateField : public TDateTimeField {
 public:
  TDateField(TDataSet& dataSet, int fieldNo, std::string fieldName)
      : TDateTimeField(dataSet, fieldNo, ftDate, std::move(fieldName)) {}
  // Day 1 is 1 January of year 1. REQUIRES: !IsNull().
  std::int32_t DayNumber() const;
  // IsNull() and DayNumber() in one read: nothing for null.
  std::optional<std::int32_t> DayNumberIfNotNull() const;
};

class TTimeField : public TDateTimeField {
 public:
  TTimeField(TDataSet& dataSet, int fieldNo, std::string fieldName)
      : TDateTimeField(dataSet, fieldNo, ftTime, std::move(fieldName)) {}
  // Milliseconds since midnight. REQUIRES: !IsNull().
  std::int32_t TimeOfDay() const;
  // IsNull() and TimeOfDay() in one read: nothing for null.
  std::optional<std::int32_t> TimeOfDayIfNotNull() const;
};

class TBytesField : public TField {
 public:
  TBytesField(TDataSet& dataSet, int fieldNo, std::string fieldName, int size)
      : TField(dataSet, fieldNo, ftBytes, std::move(fieldName), size) {}

 protected:
  TBytesField(TDataSet& dataSet, int fieldNo, TFieldType type, std::string fieldName, int size)
      : TField(dataSet, fieldNo, type, std::move(fieldName), size) {}
};

class TVarBytesField : public TBytesField {
 public:
  TVarBytesField(TDataSet& dataSet, int fieldNo, std::string fieldName, int size)
      : TBytesField(dataSet, fieldNo, ftVarBytes, std::move(fieldName), size) {}
};

// ftBlob, ftFmtMemo, ftParadoxOle, ftDBaseOle and ftTypedBinary are plain blob fields.
class TBlobField : public TField {
 public:
  TBlobField(TDataSet& dataSet, int fieldNo, TFieldType type, std::string fieldName, int size)
      : TField(dataSet, fieldNo, type, std::move(fieldName), size) {}
};

class TMemoField : public TBlobField {
 public:
  TMemoField(TDataSet& dataSet, int fieldNo, std::string fieldName, int size)
      : TBlobField(dataSet, fieldNo, ftMemo, std::move(fieldName), size) {}
  // Replaces `out` with the memo's whole text, converted to the dataset's
  // charset (Windows-1252 unless told otherwise; empty for null or a memo of
  // length 0).
  void GetValue(std::string& out) const;
  std::string AsString() const;
  // The same text in pieces, when its dataset reads it so (a long memo read
  // from its file piece by piece, never held whole): true when the text went
  // to `pieces`, false when nothing did (GetValue then gives it).
  bool GetValuePieces(TTextPieces& pieces) const;
};

class TGraphicField : public TBlobField {
 public:
  TGraphicField(TDataSet& dataSet, int fieldNo, std::string fieldName, int size)
      : TBlobField(dataSet, fieldNo, ftGraphic, std::move(fieldName), size) {}
};

// Makes the field of the class that belongs to `type`; nullptr for ftUnknown.
std::unique_ptr<TField> CreateField(TDataSet& dataSet, int fieldNo, TFieldType type, std::string fieldName,
                                    int size);
