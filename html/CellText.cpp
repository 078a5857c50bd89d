#include "html/CellText.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "html/DateDecode.h"
#include "html/DigitPairs.h"
#include "html/Formatting.h"

namespace {

constexpr std::string_view kOverflow = "(Overflow)";

// The decimal text of `value`, made two digits at a time from its end.
void AppendInteger(std::string& out, std::int32_t value) {
  char buffer[12];  // "-2147483648" at most
  char* const end = buffer + sizeof buffer;
  char* p = end;
  std::uint32_t rest = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  while (rest >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (rest % 100), 2);
    rest /= 100;
  }
  if (rest >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * rest, 2);
  } else {
    *--p = static_cast<char>('0' + rest);
  }
  if (value < 0) *--p = '-';
  out.append(p, static_cast<std::size_t>(end - p));
}

// The label text of a bytes or blob type: {null, not null}.
struct Label {
  std::string_view null;
  std::string_view value;
};

// Returns null for a type that has no label, which GetDisplayText takes as the sign to go on to
// the value itself. The labels are static, so the pointer stays valid.
const Label* LabelOf(TFieldType type) {
  static constexpr Label kBytes{"(Bytes)", "(BYTES)"};
  static constexpr Label kVarBytes{"(VarBytes)", "(VARBYTES)"};
  static constexpr Label kBlob{"(Blob)", "(BLOB)"};
  static constexpr Label kMemo{"(Memo)", "(MEMO)"};
  static constexpr Label kGraphic{"(Graphic)", "(GRAPHIC)"};
  static constexpr Label kFmtMemo{"(FmtMemo)", "(FMTMEMO)"};
  static constexpr Label kParadoxOle{"(ParadoxOle)", "(PARADOXOLE)"};
  static constexpr Label kDBaseOle{"(dBaseOle)", "(DBASEOLE)"};
  static constexpr Label kTypedBinary{"(TypedBinary)", "(TYPEDBINARY)"};
  switch (type) {
    case ftBytes: return &kBytes;
    case ftVarBytes: return &kVarBytes;
    case ftBlob: return &kBlob;
    case ftMemo: return &kMemo;
    case ftGraphic: return &kGraphic;
    case ftFmtMemo: return &kFmtMemo;
    case ftParadoxOle: return &kParadoxOle;
    case ftDBaseOle: return &kDBaseOle;
    case ftTypedBinary: return &kTypedBinary;
    default: return nullptr;
  }
}

// The value as a count of ten-thousandths, false when it cannot be given.
bool TenThousandths(const TBcd& bcd, std::uint64_t& magnitude) {
  // The loop below indexes digits up to precision, so a larger precision must be turned away
  // first.
  if (bcd.precision > TBcd::kMaxDigits) return false;
  const int precision = bcd.precision;
  const int scale = bcd.scale;
  // Digits [0, kept) form the count; with more than four decimal places the rest is rounded away.
  const int kept = scale > 4 ? precision - (scale - 4) : precision;
  std::uint64_t q = 0;
  int firstDropped = 0;
  bool restDropped = false;  // a non-zero digit after the first dropped one
  for (int i = 0; i < precision; ++i) {
    const int digit = bcd.digits[i];
    if (digit > 9) {
      // Filler past the fifth decimal (one writer pads unused digit places
      // with nibbles above 9) cannot change the rounded count: it only says
      // that something follows. Anywhere else the value cannot be given.
      if (i <= kept) return false;
      restDropped = true;
      break;
    }
    // With scale 5 and the single digit 7 (0.00007), kept is 0: the 7 becomes firstDropped, q
    // stays 0 and rounds up to 1, which is 0.0001.
    if (i < kept) {
      if (__builtin_mul_overflow(q, std::uint64_t{10}, &q) || __builtin_add_overflow(q, digit, &q)) return false;
    } else if (i == kept) {
      firstDropped = digit;
    } else if (digit != 0) {
      restDropped = true;
    }
  }
  if (kept < 0) {
    // Every digit lies more than one place below the fourth decimal: far below half a count.
    firstDropped = 0;
  }
  // Fewer than four decimals are padded with zeros: 12.5 has scale 1, so 125 is multiplied by ten
  // three times to 125000.
  for (int i = scale; i < 4; ++i) {
    if (__builtin_mul_overflow(q, std::uint64_t{10}, &q)) return false;
  }
  // A negative 64-bit value reaches one count further than a positive one.
  const std::uint64_t limit = bcd.negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  // Tested before rounding as well as after: a q of 2^64 - 1 would wrap to 0 in the increment and
  // pass the later test.
  if (q > limit) return false;
  // 0.00015 leaves q = 1 and goes up to 2; 0.00025 leaves q = 2 and stays; 0.000251 has a non-zero
  // digit after the 5 and goes up to 3.
  if (firstDropped > 5 || (firstDropped == 5 && (restDropped || (q & 1) != 0))) ++q;
  if (q > limit) return false;
  magnitude = q;
  return true;
}

}  // namespace

void AppendBcdText(std::string& out, const TBcd& value, const TMark& decimalMark) {
  std::uint64_t count = 0;
  if (!TenThousandths(value, count)) {
    out += kOverflow;
    return;
  }
  if (count == 0) {
    out.push_back('0');
    return;
  }
  if (value.negative) out.push_back('-');
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, count / 10000);
  out.append(buffer, end);
  unsigned fraction = static_cast<unsigned>(count % 10000);
  if (fraction == 0) return;
  char digits[4];
  for (int i = 3; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  int n = 4;
  while (digits[n - 1] == '0') --n;
  out.append(decimalMark.View());
  out.append(digits, static_cast<std::size_t>(n));
}

TCellFormats::TCellFormats(const RegionalSettings& settings) : settings_(&settings) {}

TCellFormats::TCellFormats(const TRegionalSettingsSource& source)
    : settings_(&source.Settings()), source_(&source), seen_(source.Generation()) {}

void TCellFormats::Forget() {
  date_.reset();
  time_.reset();
  timestamp_.reset();
}

void TCellFormats::AppendDate(std::string& out, std::int32_t dayNumber) {
  Follow();
  if (!date_) date_.emplace(settings_->ShortDatePattern, *settings_);
  date_->AppendDate(out, dayNumber);
}

void TCellFormats::AppendTime(std::string& out, std::int32_t milliseconds) {
  Follow();
  if (!time_) time_.emplace(settings_->LongTimePattern, *settings_);
  time_->Append(out, DecodeTime(milliseconds));
}

void TCellFormats::AppendTimestamp(std::string& out, double milliseconds) {
  Follow();
  if (!timestamp_) timestamp_.emplace("c", *settings_);
  const TTimestampParts parts = SplitTimestamp(milliseconds);
  timestamp_->AppendTimestamp(out, parts.dayNumber, parts.time);
}

namespace {

// The texts of the types, one function apiece and none inlined: the dispatch
// in GetDisplayText then saves no registers, and each text saves only those it
// needs. Each reads the null flag with the value, in one call.
[[gnu::noinline]] void AppendIntegerText(const TIntegerField& field, std::string& out) {
  if (const auto value = field.ValueIfNotNull()) AppendInteger(out, *value);
}

[[gnu::noinline]] void AppendBooleanText(const TBooleanField& field, std::string& out) {
  if (const auto value = field.ValueIfNotNull()) out += *value ? "True" : "False";
}

[[gnu::noinline]] void AppendNumberText(const TFloatField& field, const RegionalSettings& settings,
                                        std::string& out) {
  const std::optional<double> value = field.ValueIfNotNull();
  if (!value) return;
  if (field.currency()) {
    AppendMoneyText(out, *value, settings);
  } else {
    AppendGeneralNumberText(out, *value, field.Precision(), settings);
  }
}

[[gnu::noinline]] void AppendBcdFieldText(const TBCDField& field, const TMark& decimalMark, std::string& out) {
  if (!field.IsNull()) AppendBcdText(out, field.Value(), decimalMark);
}

[[gnu::noinline]] void AppendDateText(const TDateField& field, TCellFormats& formats, std::string& out) {
  if (const auto day = field.DayNumberIfNotNull()) formats.AppendDate(out, *day);
}

[[gnu::noinline]] void AppendTimeText(const TTimeField& field, TCellFormats& formats, std::string& out) {
  if (const auto time = field.TimeOfDayIfNotNull()) formats.AppendTime(out, *time);
}

[[gnu::noinline]] void AppendTimestampText(const TDateTimeField& field, TCellFormats& formats, std::string& out) {
  if (const auto stamp = field.MillisecondsIfNotNull()) formats.AppendTimestamp(out, *stamp);
}

// Bytes and blobs: their label; ftUnknown: nothing.
[[gnu::noinline]] void AppendLabelText(const TField& field, std::string& out) {
  if (const Label* label = LabelOf(field.DataType())) out += field.IsNull() ? label->null : label->value;
}

}  // namespace

void GetDisplayText(TField& field, TCellFormats& formats, std::string& out) {
  out.clear();
  if (field.OnGetText != nullptr) {
    field.OnGetText(field, out, true);
    return;
  }
  switch (field.DataType()) {
    case ftString: static_cast<TStringField&>(field).GetValue(out); break;  // empty for null
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: AppendIntegerText(static_cast<TIntegerField&>(field), out); break;
    case ftBoolean: AppendBooleanText(static_cast<TBooleanField&>(field), out); break;
    case ftFloat:
    case ftCurrency: AppendNumberText(static_cast<TFloatField&>(field), formats.Settings(), out); break;
    case ftBCD: AppendBcdFieldText(static_cast<TBCDField&>(field), formats.Settings().DecimalMark, out); break;
    case ftDate: AppendDateText(static_cast<TDateField&>(field), formats, out); break;
    case ftTime: AppendTimeText(static_cast<TTimeField&>(field), formats, out); break;
    case ftDateTime: AppendTimestampText(static_cast<TDateTimeField&>(field), formats, out); break;
    default: AppendLabelText(field, out); break;
  }
}

void GetDisplayText(TField& field, const RegionalSettings& settings, std::string& out) {
  // Compiled patterns and day texts last for this one call; for many cells, share one TCellFormats
  // through the other overload.
  TCellFormats formats(settings);
  GetDisplayText(field, formats, out);
}

std::string DisplayText(TField& field, const RegionalSettings& settings) {
  std::string text;
  GetDisplayText(field, settings, text);
  return text;
}
