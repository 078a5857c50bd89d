#include "db/Field.h"

#include "db/DataSet.h"

// The dataset is kept as a plain pointer, not owned; a TDataSet cannot be copied or moved, so its
// address holds for as long as it lives.
TField::TField(TDataSet& dataSet, int fieldNo, TFieldType dataType, std::string fieldName, int size)
    : dataSet_(&dataSet), fieldNo_(fieldNo), dataType_(dataType), fieldName_(std::move(fieldName)), size_(size) {}

bool TField::IsNull() const { return dataSet_->GetFieldIsNull(fieldNo_); }

void TStringField::GetValue(std::string& out) const { DataSet().GetFieldText(FieldNo(), out); }

// Makes a new string on each call; a loop over many records can pass one string to GetValue
// instead and reuse its storage.
std::string TStringField::AsString() const {
  std::string text;
  GetValue(text);
  return text;
}

std::int32_t TIntegerField::Value() const {
  // The dataset hands out 64 bits for the whole integer family; 32 signed bits hold even the
  // largest 16-bit word, 65535.
  return static_cast<std::int32_t>(DataSet().GetFieldInteger(FieldNo()));
}

std::optional<std::int32_t> TIntegerField::ValueIfNotNull() const {
  const std::optional<std::int64_t> value = DataSet().GetFieldIntegerIfNotNull(FieldNo());
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

bool TBooleanField::Value() const { return DataSet().GetFieldInteger(FieldNo()) != 0; }

std::optional<bool> TBooleanField::ValueIfNotNull() const {
  const std::optional<std::int64_t> value = DataSet().GetFieldIntegerIfNotNull(FieldNo());
  if (!value) return std::nullopt;
  return *value != 0;
}

double TFloatField::Value() const { return DataSet().GetFieldFloat(FieldNo()); }

std::optional<double> TFloatField::ValueIfNotNull() const {
  return DataSet().GetFieldFloatIfNotNull(FieldNo());
}

TBcd TBCDField::Value() const { return DataSet().GetFieldBcd(FieldNo()); }

// A double because the count outgrows 32 bits: day 730000 is about 6.3e13 milliseconds, still
// below 2^53, so whole milliseconds stay exact.
double TDateTimeField::Milliseconds() const { return DataSet().GetFieldFloat(FieldNo()); }

std::optional<double> TDateTimeField::MillisecondsIfNotNull() const {
  return DataSet().GetFieldFloatIfNotNull(FieldNo());
}

std::int32_t TDateField::DayNumber() const {
  return static_cast<std::int32_t>(DataSet().GetFieldInteger(FieldNo()));
}

std::optional<std::int32_t> TDateField::DayNumberIfNotNull() const {
  const std::optional<std::int64_t> value = DataSet().GetFieldIntegerIfNotNull(FieldNo());
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::int32_t TTimeField::TimeOfDay() const {
  // Fits in 32 bits, as the last millisecond of a day is 86399999.
  return static_cast<std::int32_t>(DataSet().GetFieldInteger(FieldNo()));
}

std::optional<std::int32_t> TTimeField::TimeOfDayIfNotNull() const {
  const std::optional<std::int64_t> value = DataSet().GetFieldIntegerIfNotNull(FieldNo());
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

void TMemoField::GetValue(std::string& out) const { DataSet().GetFieldText(FieldNo(), out); }

bool TMemoField::GetValuePieces(TTextPieces& pieces) const { return DataSet().GetFieldTextPieces(FieldNo(), pieces); }

std::string TMemoField::AsString() const {
  std::string text;
  GetValue(text);
  return text;
}

std::unique_ptr<TField> CreateField(TDataSet& dataSet, int fieldNo, TFieldType type, std::string fieldName,
                                    int size) {
  // There is no default case, so a compiler that checks enum switches can point out a type added
  // without a class. Types created without the size argument report a Size of 0.
  switch (type) {
    case ftString: return std::make_unique<TStringField>(dataSet, fieldNo, std::move(fieldName), size);
    case ftSmallint: return std::make_unique<TSmallintField>(dataSet, fieldNo, std::move(fieldName));
    case ftInteger: return std::make_unique<TIntegerField>(dataSet, fieldNo, std::move(fieldName));
    case ftWord: return std::make_unique<TWordField>(dataSet, fieldNo, std::move(fieldName));
    case ftAutoInc: return std::make_unique<TAutoIncField>(dataSet, fieldNo, std::move(fieldName));
    case ftBoolean: return std::make_unique<TBooleanField>(dataSet, fieldNo, std::move(fieldName));
    case ftFloat: return std::make_unique<TFloatField>(dataSet, fieldNo, std::move(fieldName));
    case ftCurrency: return std::make_unique<TCurrencyField>(dataSet, fieldNo, std::move(fieldName));
    case ftBCD: return std::make_unique<TBCDField>(dataSet, fieldNo, std::move(fieldName), size);
    case ftDate: return std::make_unique<TDateField>(dataSet, fieldNo, std::move(fieldName));
    case ftTime: return std::make_unique<TTimeField>(dataSet, fieldNo, std::move(fieldName));
    case ftDateTime: return std::make_unique<TDateTimeField>(dataSet, fieldNo, std::move(fieldName));
    case ftBytes: return std::make_unique<TBytesField>(dataSet, fieldNo, std::move(fieldName), size);
    case ftVarBytes: return std::make_unique<TVarBytesField>(dataSet, fieldNo, std::move(fieldName), size);
    case ftMemo: return std::make_unique<TMemoField>(dataSet, fieldNo, std::move(fieldName), size);
    case ftGraphic: return std::make_unique<TGraphicField>(dataSet, fieldNo, std::move(fieldName), size);
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    // These five types share one class, so the type is passed along; DataType() is then what tells
    // them apart.
    case ftTypedBinary: return std::make_unique<TBlobField>(dataSet, fieldNo, type, std::move(fieldName), size);
    case ftUnknown: break;
  }
  return nullptr;
}
