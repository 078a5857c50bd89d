// The display text of a field for the current record: the text of its data cell.
#pragma once

#include <string>

#include "db/Field.h"
#include "html/RegionalSettings.h"

// Replaces `out` with the field's display text: its OnGetText handler's text
// when it has one, else the text of its type by `settings`.
void GetDisplayText(TField& field, const RegionalSettings& settings, std::string& out);
std::string DisplayText(TField& field, const RegionalSettings& settings);
