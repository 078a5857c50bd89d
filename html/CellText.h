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

#include <cstdint>
#include <optional>
#include <string>

#include "db/Field.h"
#include "db/FieldTypes.h"
#include "html/DatePattern.h"
#include "html/RegionalSettings.h"

// The cell formats of one set of regional settings, for the cells of one
// document: the number, money and packed-decimal texts read the settings at
// every cell; the date, time and timestamp patterns (ShortDatePattern,
// LongTimePattern and "c") are compiled at the first cell that needs each and
// kept.
//
// Made for a source (TRegionalSettingsSource), the formats compare its
// generation at every date, time and timestamp cell; when it has moved, the
// settings were stored again, and the patterns are compiled anew, so a store
// in the middle of a document reaches every cell after it. Made for a set
// alone, the set must stay as it is while the formats are used.
//
// The settings and the source are not owned and must outlive the formats.
class TCellFormats {
 public:
  explicit TCellFormats(const RegionalSettings& settings);
  explicit TCellFormats(const TRegionalSettingsSource& source);
  explicit TCellFormats(const RegionalSettings&&) = delete;
  explicit TCellFormats(const TRegionalSettingsSource&&) = delete;

  const RegionalSettings& Settings() const { return *settings_; }

  // ShortDatePattern applied to the date of a day number.
  void AppendDate(std::string& out, std::int32_t dayNumber);
  // LongTimePattern applied to milliseconds since midnight.
  void AppendTime(std::string& out, std::int32_t milliseconds);
  // "c" applied to a timestamp's milliseconds.
  void AppendTimestamp(std::string& out, double milliseconds);

 private:
  // Forgets what was compiled when the settings were stored since.
  void Follow() {
    if (source_ != nullptr && source_->Generation() != seen_) {
      seen_ = source_->Generation();
      Forget();
    }
  }
  void Forget();

  const RegionalSettings* settings_;
  const TRegionalSettingsSource* source_ = nullptr;
  std::uint64_t seen_ = 0;
  std::optional<TCompiledPattern> date_;
  std::optional<TCompiledPattern> time_;
  std::optional<TCompiledPattern> timestamp_;
};

// Replaces `out` with the field's display text: its OnGetText handler's text
// when it has one, else the text of its type by the formats' settings. Reuses
// the capacity of `out`: no allocation once it has grown.
void GetDisplayText(TField& field, TCellFormats& formats, std::string& out);
// The same with formats made for this one text.
void GetDisplayText(TField& field, const RegionalSettings& settings, std::string& out);
std::string DisplayText(TField& field, const RegionalSettings& settings);

// Appends the plain decimal text of a packed decimal, or "(Overflow)".
void AppendBcdText(std::string& out, const TBcd& value, const TMark& decimalMark);
