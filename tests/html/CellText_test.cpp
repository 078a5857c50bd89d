/*
 * Pins down, as literal strings, the text a table cell shows for a field value of each kind:
 * numbers, money, packed decimals, dates, labels and handler-made text. Most cases run through
 * TextOf, which builds a fresh in-memory dataset of one record and returns what DisplayText makes
 * of it. The last two tests call GetDisplayText directly, because they need several fields, a
 * second record, or a view of the output buffer. Settings are passed into every call, so a test
 * that wants other marks alters its own copy and the tests share no changing state.
 */
#include "html/CellText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/MemDataSet.h"
#include "support/UsSettings.h"

namespace {

RegionalSettings Settings() { return UsSettings(); }

// The display text of a one-column, one-record dataset.
std::string TextOf(TFieldType type, TMemValue value, const RegionalSettings& settings = Settings(), int size = 0) {
  // The column has to exist before the record that fills it, and the dataset is opened before its
  // field is read. The text is returned as a string of its own, so it outlives the local dataset.
  TMemDataSet data;
  data.AddColumn("F", type, size);
  data.AppendRecord({std::move(value)});
  data.Open();
  return DisplayText(data.Fields(0), settings);
}

// "-12.5000" as a packed decimal: its sign, its digits and the places after the point.
TBcd Bcd(const std::string& text) {
  // Relies on a new TBcd being positive with zero precision and scale. "-12.5000" gives negative,
  // digits 1 2 5 0 0 0, precision 6 and scale 4. Leading and trailing zeros are stored as written,
  // which lets the cases test how they are dropped.
  TBcd bcd;
  std::size_t i = 0;
  if (text[0] == '-') {
    bcd.negative = true;
    i = 1;
  }
  for (; i < text.size(); ++i) {
    if (text[i] == '.') {
      // The scale is the count of characters right of the point: in "-12.5000" the point is at
      // index 3 of 8, so 8 - 3 - 1 = 4. Text without a point keeps scale 0.
      bcd.scale = static_cast<std::uint8_t>(text.size() - i - 1);
      continue;
    }
    bcd.digits[bcd.precision++] = static_cast<std::uint8_t>(text[i] - '0');
  }
  return bcd;
}

TEST(CellText, NullOfEveryValueTypeIsEmpty) {
  for (TFieldType type : {ftString, ftSmallint, ftInteger, ftWord, ftAutoInc, ftBoolean, ftFloat, ftCurrency, ftBCD,
                          ftDate, ftTime, ftDateTime}) {
    SCOPED_TRACE(static_cast<int>(type));
    EXPECT_EQ(TextOf(type, TMemValue::Null()), "");
  }
}

TEST(CellText, LabelTextsOfBytesAndBlobs) {
  struct Case {
    TFieldType type;
    const char* null;
    const char* value;
  } cases[] = {
      {ftBytes, "(Bytes)", "(BYTES)"},
      {ftVarBytes, "(VarBytes)", "(VARBYTES)"},
      {ftBlob, "(Blob)", "(BLOB)"},
      {ftMemo, "(Memo)", "(MEMO)"},  // a memo without a handler
      {ftGraphic, "(Graphic)", "(GRAPHIC)"},
      {ftFmtMemo, "(FmtMemo)", "(FMTMEMO)"},
      {ftParadoxOle, "(ParadoxOle)", "(PARADOXOLE)"},
      {ftDBaseOle, "(dBaseOle)", "(DBASEOLE)"},
      {ftTypedBinary, "(TypedBinary)", "(TYPEDBINARY)"},
  };
  // The label depends on type and nullness alone: mixed case for null, capitals for a value, and
  // the same capitals whether or not the value carries content.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TextOf(c.type, TMemValue::Null(), Settings(), 10), c.null);
    EXPECT_EQ(TextOf(c.type, TMemValue::NotNull(), Settings(), 10), c.value);
    EXPECT_EQ(TextOf(c.type, TMemValue::Text("content"), Settings(), 10), c.value);  // never read
  }
}

TEST(CellText, StringsAreKeptAsTheEngineGivesThem) {
  struct Case {
    const char* value;
    const char* text;
  } cases[] = {
      {"  padded  ", "  padded  "},
      {"", ""},
      {"caf\xE9 & <b>", "caf\xE9 & <b>"},  // nothing escaped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TextOf(ftString, TMemValue::Text(c.value), Settings(), 20), c.text);
  }
}

// Covers the ends of each integer range, with no digit grouping in 1000000. For logicals anything
// but zero is True, hence the -2 case.
TEST(CellText, IntegersAndLogicals) {
  struct Case {
    TFieldType type;
    std::int64_t value;
    const char* text;
  } cases[] = {
      {ftSmallint, -32768, "-32768"},        {ftSmallint, 32767, "32767"},
      {ftWord, 65535, "65535"},              {ftWord, 0, "0"},
      {ftInteger, -2147483648LL, "-2147483648"}, {ftInteger, 2147483647, "2147483647"},
      {ftAutoInc, 1, "1"},                   {ftInteger, 1000000, "1000000"},
      {ftBoolean, 1, "True"},                {ftBoolean, 0, "False"},
      {ftBoolean, -2, "True"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextOf(c.type, TMemValue::Integer(c.value)), c.text);
  }
}

// Floats show at most fifteen significant digits and turn to exponent form at 1E15. Money rounds
// to cents, so -0.006 becomes one cent in parentheses, while 1E16 loses symbol and decimals
// altogether.
TEST(CellText, FloatsAndMoney) {
  struct Case {
    TFieldType type;
    double value;
    const char* text;
  } cases[] = {
      {ftFloat, 1.0 / 3, "0.333333333333333"},
      {ftFloat, 1E15, "1E15"},
      {ftFloat, -2.5, "-2.5"},
      {ftFloat, 1234567.5, "1234567.5"},
      {ftFloat, std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {ftCurrency, 1234.5, "$1,234.50"},
      {ftCurrency, -0.006, "($0.01)"},
      {ftCurrency, 1E16, "1E16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextOf(c.type, TMemValue::Float(c.value)), c.text);
  }
}

// The range is that of a signed 64-bit count of ten-thousandths: 922337203685477.5807 is 2^63 - 1
// of them, and the negative side reaches one further. Rounding to four places comes before the
// range check: 922337203685477.58075 is a tie on an odd count, goes up to ...5808 and overflows.
// Likewise 1.23445 is 12344.5 counts and falls to the even 12344.
TEST(CellText, PackedDecimalsAreExact) {
  struct Case {
    std::string value;
    const char* text;
  } cases[] = {
      {"922337203685477.5807", "922337203685477.5807"},
      {"922337203685477.5808", "(Overflow)"},
      {"-922337203685477.5808", "-922337203685477.5808"},
      {"-922337203685477.5809", "(Overflow)"},
      {"9223372036854775807", "(Overflow)"},
      {"12.5000", "12.5"},
      {"100", "100"},
      {"-0.0001", "-0.0001"},
      {"0", "0"},
      {"-0.00", "0"},
      {"1.23455", "1.2346"},   // a tie goes to the even count
      {"1.23445", "1.2344"},
      {"1.23465", "1.2346"},
      {"1.234451", "1.2345"},  // above the tie
      {"-1.23455", "-1.2346"},
      {"0.00005", "0"},
      {"0.00015", "0.0002"},
      {"-0.00004", "0"},
      {"922337203685477.58074", "922337203685477.5807"},
      {"922337203685477.58075", "(Overflow)"},  // rounds past the range
      {"00000000000000000000000000000000000000000012.5", "12.5"},
      {"1234567890123456789012345678901234567890", "(Overflow)"},
      {"0.0000000000000000000000000000000000000000000000000000000009", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TextOf(ftBCD, TMemValue::Bcd(Bcd(c.value)), Settings(), 4), c.text);
  }
}

// A copy of `bcd` with the digit at `index` replaced by `nibble` (above 9).
TBcd WithNibble(TBcd bcd, int index, std::uint8_t nibble) {
  // The index counts stored digits, without sign or point. In "1.234567" index 5 is therefore the
  // fifth decimal, which decides the rounding, and index 6 the sixth, which only breaks a tie.
  bcd.digits[index] = nibble;
  return bcd;
}

TEST(CellText, DamagedPackedDecimals) {
  TBcd invalidDigit = Bcd("12.34");
  // Index 2 of 12.34 is its first decimal, a place that is shown, so a nibble of 10 there spoils
  // the whole value.
  invalidDigit.digits[2] = 10;
  TBcd tooManyDigits = Bcd("1");
  tooManyDigits.precision = 200;
  // One digit with scale 5 means 0.00007, or 0.7 of a ten-thousandth, which rounds up to 0.0001.
  // With scale 200 the same digit is too small to count and the text is 0.
  TBcd placesBeyondDigits;  // the digit 7 at the fifth decimal place
  placesBeyondDigits.precision = 1;
  placesBeyondDigits.scale = 5;
  placesBeyondDigits.digits[0] = 7;
  TBcd farBeyond = placesBeyondDigits;
  farBeyond.scale = 200;
  struct Case {
    const char* name;
    TBcd value;
    const char* text;
  } cases[] = {
      {"digit 10", invalidDigit, "(Overflow)"},
      {"digit 15 at the fifth decimal", WithNibble(Bcd("1.234567"), 5, 15), "(Overflow)"},
      // Past the fifth decimal a nibble above 9 is filler that says "something follows".
      {"digit 15 at the sixth decimal", WithNibble(Bcd("1.234567"), 6, 15), "1.2346"},
      {"filler after a tie", WithNibble(Bcd("1.2344500"), 6, 11), "1.2345"},
      {"filler after the rounding digit", WithNibble(Bcd("0.9999000"), 6, 14), "0.9999"},
      {"negative, filler then digits", WithNibble(Bcd("-0.12299999999999999980012"), 20, 11), "-0.123"},
      {"precision 200", tooManyDigits, "(Overflow)"},
      {"0.00007", placesBeyondDigits, "0.0001"},
      {"scale 200", farBeyond, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The column size is left at 0 here, against 4 in the exact cases, and the text still rounds
    // to four places.
    EXPECT_EQ(TextOf(ftBCD, TMemValue::Bcd(c.value)), c.text);
  }
  // The decimal mark comes from the settings even for packed decimals, and the trailing zero is
  // still dropped.
  RegionalSettings odd = Settings();
  odd.DecimalMark = '?';
  EXPECT_EQ(TextOf(ftBCD, TMemValue::Bcd(Bcd("-12.50")), odd), "-12?5");
}

// 7 March 2024 is day 738952 (day 1 is 1 January of year 1).
constexpr std::int64_t kMarch7 = 738952;
// Timestamps count milliseconds on the same day numbering. At this size a double still holds half
// milliseconds exactly, which the 998.5 and 999.5 cases need to be true ties.
constexpr double kMarch7Ms = 738952.0 * 86400000.0;

// Times drop the fraction of a second, so 45296999 ms stays 12:34:56. Timestamps are first rounded
// to a whole millisecond, ties to even, and lose the time part when it comes to 0 whole seconds:
// 999.5 becomes 1000 and shows 12:00:01 AM, 998.5 does not. Day numbers below 1 give 0/0/0000, as
// do negative, NaN and huge timestamps.
TEST(CellText, DatesTimesAndTimestamps) {
  struct Case {
    const char* name;
    TFieldType type;
    TMemValue value;
    const char* text;
  } cases[] = {
      {"date", ftDate, TMemValue::Integer(kMarch7), "3/7/2024"},
      {"day 1", ftDate, TMemValue::Integer(1), "1/1/0001"},
      {"29 February 2000", ftDate, TMemValue::Integer(730179), "2/29/2000"},
      {"31 December 9999", ftDate, TMemValue::Integer(3652059), "12/31/9999"},
      {"day 0", ftDate, TMemValue::Integer(0), "0/0/0000"},
      {"day -5", ftDate, TMemValue::Integer(-5), "0/0/0000"},
      {"midnight", ftTime, TMemValue::Integer(0), "12:00:00 AM"},
      {"12:34:56.999", ftTime, TMemValue::Integer(45296999), "12:34:56 PM"},
      {"23:59:59.999", ftTime, TMemValue::Integer(86399999), "11:59:59 PM"},
      {"negative time", ftTime, TMemValue::Integer(-61000), "12:00:00 AM"},
      {"timestamp at midnight", ftDateTime, TMemValue::Float(kMarch7Ms), "3/7/2024"},
      {"+0.5 s", ftDateTime, TMemValue::Float(kMarch7Ms + 500), "3/7/2024"},
      {"+998.5 ms", ftDateTime, TMemValue::Float(kMarch7Ms + 998.5), "3/7/2024"},  // 998, the even one
      {"+999.5 ms", ftDateTime, TMemValue::Float(kMarch7Ms + 999.5), "3/7/2024 12:00:01 AM"},  // 1000
      {"+1 s", ftDateTime, TMemValue::Float(kMarch7Ms + 1000), "3/7/2024 12:00:01 AM"},
      {"+14:05:09.999", ftDateTime, TMemValue::Float(kMarch7Ms + 50709999), "3/7/2024 2:05:09 PM"},
      {"less than a day", ftDateTime, TMemValue::Float(45296000), "0/0/0000 12:34:56 PM"},
      {"negative timestamp", ftDateTime, TMemValue::Float(-45296000), "0/0/0000"},
      {"NaN timestamp", ftDateTime, TMemValue::Float(std::nan("")), "0/0/0000"},
      {"huge timestamp", ftDateTime, TMemValue::Float(1E300), "0/0/0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextOf(c.type, c.value), c.text);
  }
}

void CustomText(TField& sender, std::string& text, bool displayText) {
  // Wraps the text received on entry, the display flag and the sender's name, so the result
  // reveals all three things the handler was given.
  text = "[" + text + "|" + (displayText ? "display" : "edit") + "|" + sender.FieldName() + "]";
}

// The cast is unchecked, so bind this handler to memo columns only.
void MemoText(TField& sender, std::string& text, bool) { static_cast<TMemoField&>(sender).GetValue(text); }

TEST(CellText, AHandlerDecidesAlone) {
  TMemDataSet data;
  data.AddColumn("Qty", ftInteger);
  data.AddColumn("Notes", ftMemo, 10);
  data.AddColumn("Gone", ftInteger);
  data.AppendRecord({TMemValue::Integer(5), TMemValue::Text("line 1\r\nline 2"), TMemValue::Null()});
  data.AppendRecord({TMemValue::Integer(6), TMemValue::Null(), TMemValue::Null()});
  data.Open();
  data.Fields(0).OnGetText = CustomText;
  data.Fields(1).OnGetText = MemoText;
  data.Fields(2).OnGetText = CustomText;
  const RegionalSettings s = Settings();
  // Starting with a filled buffer proves the handler is handed an empty text: neither this remnant
  // nor the formatted 5 appears between the bracket and the bar.
  std::string out = "left over";
  GetDisplayText(data.Fields(0), s, out);
  EXPECT_EQ(out, "[|display|Qty]");
  GetDisplayText(data.Fields(1), s, out);
  EXPECT_EQ(out, "line 1\r\nline 2");
  GetDisplayText(data.Fields(2), s, out);
  EXPECT_EQ(out, "[|display|Gone]");  // null, still the handler's text
  // The second record's memo is null; the handler's empty text stands, where a memo without a
  // handler would show (Memo).
  data.Next();
  GetDisplayText(data.Fields(1), s, out);
  EXPECT_EQ(out, "");
}

TEST(CellText, EveryCallReplacesTheBufferAndReadsTheCurrentRecord) {
  TMemDataSet data;
  data.AddColumn("Name", ftString, 20);
  data.AddColumn("Price", ftCurrency);
  data.AppendRecord({TMemValue::Text("first"), TMemValue::Float(2.5)});
  data.AppendRecord({TMemValue::Text("2nd"), TMemValue::Null()});
  data.Open();
  RegionalSettings s = Settings();
  std::string out;
  // Room for 64 characters exceeds every text below, so no call has cause to reallocate. A changed
  // data pointer at the end would mean the string was replaced, not refilled.
  out.reserve(64);
  const char* buffer = out.data();
  GetDisplayText(data.Fields(0), s, out);
  EXPECT_EQ(out, "first");
  GetDisplayText(data.Fields(1), s, out);
  EXPECT_EQ(out, "$2.50");
  // Changing the settings between two calls on the same record shows that nothing is kept from the
  // earlier call: $2.50 becomes 2.50 EUR, layout 3 putting the symbol last after a space.
  s.MoneySymbol = "EUR";  // the settings of the moment
  s.MoneyPositiveLayout = 3;
  GetDisplayText(data.Fields(1), s, out);
  EXPECT_EQ(out, "2.50 EUR");
  data.Next();
  GetDisplayText(data.Fields(0), s, out);
  EXPECT_EQ(out, "2nd");
  // The price is null here, so the buffer must be emptied, not left holding "2nd" from the call
  // before.
  GetDisplayText(data.Fields(1), s, out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(out.data(), buffer);  // the caller's buffer was reused
}

}  // namespace
