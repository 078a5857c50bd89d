#include "db/DataSet.h"

#include <algorithm>

#include "db/EDBEngineError.h"
#include "db/text/Ascii.h"

TDataSet::~TDataSet() = default;

void TDataSet::SetActive(bool active) {
  if (active) {
    Open();
  } else {
    Close();
  }
}

void TDataSet::Open() {
  if (Active()) return;
  try {
    InternalOpen();
    state_ = TDataSetState::dsBrowse;
    eof_ = true;
    // Links see an active dataset that is still at its end, since no record is current yet. The
    // loop walks a copy, so a link may add or remove links meanwhile.
    for (TDataLink* link : std::vector<TDataLink*>(links_)) link->ActiveChanged(*this, true);
    eof_ = !InternalFirst();
    if (AfterOpen) AfterOpen(*this);
    if (!eof_ && AfterScroll) AfterScroll(*this);
  } catch (...) {
    // Also reached when InternalOpen itself throws, so InternalClose must cope with a half-opened
    // source; the links, never told of an opening, then hear nothing.
    CloseQuietly();
    throw;
  }
}

void TDataSet::Close() { CloseQuietly(); }

void TDataSet::CloseQuietly() noexcept {
  const bool wasActive = Active();
  state_ = TDataSetState::dsInactive;
  eof_ = true;
  if (wasActive) {
    for (TDataLink* link : std::vector<TDataLink*>(links_)) {
      try {
        link->ActiveChanged(*this, false);
      } catch (...) {
        // A link's reaction to a close must not keep the dataset open.
      }
    }
  }
  InternalClose();
  fields_.clear();
}

void TDataSet::Next() {
  if (!Active() || eof_) return;
  if (!InternalNext()) eof_ = true;
  if (AfterScroll) AfterScroll(*this);
}

std::optional<std::int64_t> TDataSet::GetFieldIntegerIfNotNull(int fieldNo) {
  if (GetFieldIsNull(fieldNo)) return std::nullopt;
  return GetFieldInteger(fieldNo);
}

std::optional<double> TDataSet::GetFieldFloatIfNotNull(int fieldNo) {
  if (GetFieldIsNull(fieldNo)) return std::nullopt;
  return GetFieldFloat(fieldNo);
}

TField* TDataSet::FindField(std::string_view fieldName) const {
  for (const auto& field : fields_) {
    if (SameTextIgnoringCase(field->FieldName(), fieldName)) return field.get();
  }
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view fieldName) const {
  if (TField* field = FindField(fieldName)) return *field;
  throw EDBEngineError("Field '" + std::string(fieldName) + "' not found");
}

void TDataSet::AddDataLink(TDataLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSet::RemoveDataLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

void TDataSet::AddField(int fieldNo, TFieldType type, std::string fieldName, int size) {
  if (auto field = CreateField(*this, fieldNo, type, std::move(fieldName), size)) {
    // A skipped column shifts later indexes: if column 1 is ftUnknown, Fields(1) has FieldNo 2.
    fields_.push_back(std::move(field));
  }
}
