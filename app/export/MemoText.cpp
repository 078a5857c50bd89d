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

void BindMemoText(TDataSet& dataSet) {
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    TField& field = dataSet.Fields(i);
    if (field.DataType() == ftMemo) field.OnGetText = &TFieldGetTextEventHost::GetMemoText;
  }
}
