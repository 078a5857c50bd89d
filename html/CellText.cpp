// Placeholder until the cell texts land.
#include "html/CellText.h"

void GetDisplayText(TField& field, const RegionalSettings&, std::string& out) {
  out.clear();
  if (field.OnGetText) field.OnGetText(field, out, true);
}

std::string DisplayText(TField& field, const RegionalSettings& settings) {
  std::string text;
  GetDisplayText(field, settings, text);
  return text;
}
