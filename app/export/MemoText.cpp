/*
 * Binds two static handlers to a dataset's memo fields: one fetches the whole text, the other
 * hands it over in pieces.
 */
#include "app/export/MemoText.h"

#include "db/DataSet.h"
#include "db/Field.h"

void TFieldGetTextEventHost::GetMemoText(TField& Sender, std::string& Text, bool /*DisplayText*/) {
  if (const auto* memo = dynamic_cast<const TMemoField*>(&Sender)) {
    memo->GetValue(Text);
  } else {
    Sender.DataSet().GetFieldText(Sender.FieldNo(), Text);
  }
}

bool TFieldGetTextEventHost::GetMemoTextPieces(TField& Sender, TTextPieces& Pieces) {
  const auto* memo = dynamic_cast<const TMemoField*>(&Sender);
  // A field of another class gives false before any piece is handed over.
  return memo != nullptr && memo->GetValuePieces(Pieces);
}

void BindMemoText(TDataSet& dataSet) {
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    TField& field = dataSet.Fields(i);
    // The choice here goes by DataType; the handlers test the object's class themselves.
    if (field.DataType() != ftMemo) continue;
    field.OnGetText = &TFieldGetTextEventHost::GetMemoText;
    field.OnGetTextPieces = &TFieldGetTextEventHost::GetMemoTextPieces;
  }
}
