/*
 * Serves field reads from records held in memory. InternalOpen turns the added columns into
 * fields, InternalFirst and InternalNext move the cursor current_, and the typed getters fetch
 * their value through Read, which looks only at the record under that cursor.
 */
#include "support/MemDataSet.h"

#include <stdexcept>

#include "db/EDBEngineError.h"

// Closed here because virtual calls from the base destructor would no longer reach this class's
// overrides.
TMemDataSet::~TMemDataSet() { Close(); }

void TMemDataSet::AddColumn(std::string name, TFieldType type, int size) {
  if (Active()) throw EDBEngineError("Cannot change the columns of an open dataset");
  columns_.push_back({std::move(name), type, size});
}

void TMemDataSet::AppendRecord(std::vector<TMemValue> values) {
  if (values.size() != columns_.size()) throw std::invalid_argument("TMemDataSet: one value per column");
  records_.push_back(std::move(values));
}

int TMemDataSet::RecordCount() {
  // Only the reported number changes; the cursor still goes by records_.size().
  return reportedCount_ ? *reportedCount_ : static_cast<int>(records_.size());
}

void TMemDataSet::InternalOpen() {
  if (OnOpen) OnOpen();
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    AddField(static_cast<int>(i), columns_[i].type, columns_[i].name, columns_[i].size);
  }
}

bool TMemDataSet::InternalFirst() {
  current_ = 0;
  return !records_.empty();
}

bool TMemDataSet::InternalNext() {
  // At the end the cursor stays on the last record: with 3 records it stops at 2.
  if (current_ + 1 >= static_cast<int>(records_.size())) return false;
  ++current_;
  return true;
}

const TMemValue& TMemDataSet::Read(int fieldNo) {
  // The hook runs before the bounds check, so it is called even when there is no current record.
  if (OnRead) OnRead(current_ + 1, fieldNo);
  if (current_ >= static_cast<int>(records_.size())) throw EDBEngineError("No current record");
  return records_[static_cast<std::size_t>(current_)].at(static_cast<std::size_t>(fieldNo));
}

bool TMemDataSet::GetFieldIsNull(int fieldNo) { return Read(fieldNo).IsNull(); }

std::int64_t TMemDataSet::GetFieldInteger(int fieldNo) {
  const TMemValue& v = Read(fieldNo);
  if (const auto* i = std::get_if<std::int64_t>(&v.value)) return *i;
  // NotNull() holds a bool, so it reads as 1; other kinds give 0 instead of failing.
  if (const auto* b = std::get_if<bool>(&v.value)) return *b ? 1 : 0;
  return 0;
}

double TMemDataSet::GetFieldFloat(int fieldNo) {
  const TMemValue& v = Read(fieldNo);
  if (const auto* d = std::get_if<double>(&v.value)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v.value)) return static_cast<double>(*i);
  return 0.0;
}

TBcd TMemDataSet::GetFieldBcd(int fieldNo) {
  const TMemValue& v = Read(fieldNo);
  if (const auto* b = std::get_if<TBcd>(&v.value)) return *b;
  return TBcd{};
}

void TMemDataSet::GetFieldText(int fieldNo, std::string& out) {
  const TMemValue& v = Read(fieldNo);
  if (const auto* s = std::get_if<std::string>(&v.value)) {
    out = *s;
  } else {
    out.clear();
  }
}
