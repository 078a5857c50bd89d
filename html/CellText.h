// The display text of a field for the current record: the text of its data cell.
//
// A field with an OnGetText handler gets the handler's text alone (called with
// an empty text and DisplayText true). Otherwise, by type (settings: "." decimal,
// "$" two digits, "M/d/yyyy", "h:mm:ss AMPM"):
//   null of a string, number, logical, date or time field -> ""
//   string      the value as the engine gives it, blanks kept: "  a b " -> "  a b "
//   integers    -32768 -> "-32768"   65535 -> "65535"
//   logical     "True" / "False", whatever the language
//   float       GeneralNumberText with the field's Precision (15): 1/3 -> "0.333333333333333"
//   currency    MoneyText: 1234.5 -> "$1,234.50"
//   BCD         exact, at most four decimals, no group marks: 12.5000 -> "12.5",
//               1.23455 -> "1.2346" (a tie to the even count); outside the 64-bit range
//               of ten-thousandths, or with a digit above 9 in the integer part or the
//               first five decimals -> "(Overflow)"; from a digit above 9 further
//               right on the rest only counts as non-zero: 0.12299999999999999980<B>... -> "0.123"
//   date        ShortDatePattern   time: LongTimePattern   timestamp: "c"
//   bytes, blobs  the label: "(BLOB)", or "(Blob)" when null; only the null flag is read
//
// REQUIRES: the field was made for its DataType by CreateField (its class is
// the one of its type), its dataset is open and has a current record.
#pragma once

#include <string>

#include "db/Field.h"
#include "db/FieldTypes.h"
#include "html/RegionalSettings.h"

// Replaces `out` with the field's display text: its OnGetText handler's text
// when it has one, else the text of its type by `settings`. Reuses the
// capacity of `out`: no allocation once it has grown.
void GetDisplayText(TField& field, const RegionalSettings& settings, std::string& out);
std::string DisplayText(TField& field, const RegionalSettings& settings);

// Appends the plain decimal text of a packed decimal, or "(Overflow)".
void AppendBcdText(std::string& out, const TBcd& value, char decimalMark);
