/*
 * Forwards the dataset's calls to one paradox::TableReader, held from InternalOpen until
 * InternalClose. Opening takes the reader from the subclass's OpenReader, then declares the fields
 * from its columns; moves and cell reads go straight to that reader. The status getters answer
 * with a fixed value while there is no reader, whereas moves and cell reads dereference it
 * unchecked and so need an open table.
 */
#include "db/ParadoxDataSet.h"

#include "db/paradox/TableReader.h"

TParadoxDataSet::TParadoxDataSet() = default;
// Closing has to happen here: a virtual call made later, from the base class's destructor, would
// no longer reach this class's overrides.
TParadoxDataSet::~TParadoxDataSet() { Close(); }

int TParadoxDataSet::RecordCount() { return reader_ ? static_cast<int>(reader_->RecordCount()) : -1; }
int TParadoxDataSet::RecNo() { return reader_ ? static_cast<int>(reader_->RecNo()) : 0; }
std::int64_t TParadoxDataSet::HeaderRecordCount() const { return reader_ ? reader_->HeaderRecordCount() : 0; }
bool TParadoxDataSet::ClosedCleanly() const { return reader_ ? reader_->ClosedCleanly() : true; }
int TParadoxDataSet::CodePage() const { return reader_ ? reader_->CodePage() : 0; }
const CodepageTable* TParadoxDataSet::TextConversion() const { return reader_ ? &reader_->TextConversion() : nullptr; }
std::uint64_t TParadoxDataSet::LostCharacters() const { return reader_ ? reader_->LostCharacters() : 0; }

// The per-cell reads: each is one call here and the reader's inline decoding.
bool TParadoxDataSet::GetFieldIsNull(int fieldNo) { return reader_->IsNull(fieldNo); }
std::int64_t TParadoxDataSet::GetFieldInteger(int fieldNo) { return reader_->Integer(fieldNo); }
double TParadoxDataSet::GetFieldFloat(int fieldNo) { return reader_->Float(fieldNo); }
TBcd TParadoxDataSet::GetFieldBcd(int fieldNo) { return reader_->Bcd(fieldNo); }
void TParadoxDataSet::GetFieldText(int fieldNo, std::string& out) { reader_->Text(fieldNo, out); }
bool TParadoxDataSet::GetFieldTextPieces(int fieldNo, TTextPieces& pieces) {
  return reader_->TextPieces(fieldNo, pieces);
}
std::optional<std::int64_t> TParadoxDataSet::GetFieldIntegerIfNotNull(int fieldNo) {
  return reader_->IntegerIfNotNull(fieldNo);
}
std::optional<double> TParadoxDataSet::GetFieldFloatIfNotNull(int fieldNo) {
  return reader_->FloatIfNotNull(fieldNo);
}

void TParadoxDataSet::InternalOpen() {
  // When OpenReader throws, the assignment never happens and no field has been added yet.
  reader_ = OpenReader();
  const auto& fields = reader_->Fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    AddField(static_cast<int>(i), fields[i].fieldType, fields[i].name, fields[i].DeclaredSize());
  }
}

void TParadoxDataSet::InternalClose() noexcept { reader_.reset(); }
bool TParadoxDataSet::InternalFirst() { return reader_->First(); }
bool TParadoxDataSet::InternalNext() { return reader_->Next(); }
