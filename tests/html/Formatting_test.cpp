/*
 * Pins the exact text that general numbers and money amounts get under hand-built regional
 * settings. Most tests walk a table of values, format each one through GeneralNumberText or
 * MoneyText and compare the whole string, so a change in rounding, sign, mark or layout shows up
 * as a text difference. The settings start from RegionalSettings' defaults, and two small helpers
 * fill in the marks and the dollar fields. Each test builds its own settings, so the tests share
 * no state and run in any order. Amounts too large for the money form are expected in the general
 * form, which ties the two formatters together.
 */
#include "html/Formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/UsSettings.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Fields other than the two marks keep their defaults. A mark of '\0' counts as empty and writes
// nothing.
RegionalSettings WithMarks(char decimal, char group) {
  RegionalSettings s;
  s.DecimalMark = decimal;
  s.GroupMark = group;
  return s;
}

TEST(GeneralNumberText, FifteenDigitsWithPoint) {
  const RegionalSettings s = WithMarks('.', ',');
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {100, "100"},
      {999999999999999, "999999999999999"},
      {1E15, "1E15"},
      {1234567890123456789.0, "1.23456789012346E18"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1E-5"},
      {-0.00001, "-1E-5"},
      {1.5E-7, "1.5E-7"},
      {1E100, "1E100"},
      {0, "0"},
      {-0.0, "0"},
      {0.1 + 0.2, "0.3"},                         // 0.300000000000000044...
      {123456789012345, "123456789012345"},       // E = P: still fixed
      {123456789012345.6, "123456789012346"},     // rounds in the 16th digit
      {999999999999999.5, "1E15"},                // rounding carries into a new digit
      {1234567.5, "1234567.5"},                   // never a group mark
      {5E-324, "4.94065645841247E-324"},          // smallest subnormal
      {1.7976931348623157E308, "1.79769313486232E308"},
      {kInf, "INF"},
      {-kInf, "-INF"},
      {kNan, "NAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GeneralNumberText(c.value, 15, s), c.text);
  }
}

// A lower precision moves the point where the exponent starts: at precision 2, 15.5 rounds to "16"
// and fits, but 1234 has four whole digits and becomes "1.2E3".
TEST(GeneralNumberText, UsesTheDecimalMarkOfTheSettingsAndOtherPrecisions) {
  struct Case {
    double value;
    int precision;
    char decimal;
    const char* text;
  } cases[] = {
      {0.5, 15, ',', "0,5"},
      {1.5E-7, 15, ',', "1,5E-7"},
      {1234567.5, 15, '?', "1234567?5"},
      {1.25E20, 15, '?', "1?25E20"},
      {0.1, 18, '.', "0.100000000000000006"},  // the 18-digit form of the binary value
      {15.5, 2, '.', "16"},
      {1234, 2, '.', "1.2E3"},
      {1234, 1, '.', "1.2E3"},                 // clamped to 2
      {0.1, 40, '.', "0.100000000000000006"},  // clamped to 18
      {0.5, 15, '\0', "05"},                   // an empty mark writes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The group mark '~' appears in none of the expected texts, so one slipping into a general
    // number fails the case.
    EXPECT_EQ(GeneralNumberText(c.value, c.precision, WithMarks(c.decimal, '~')), c.text);
  }
}

TEST(GeneralNumberText, AppendsToTheBuffer) {
  std::string out = "x=";
  AppendGeneralNumberText(out, -2.5, 15, RegionalSettings{});
  EXPECT_EQ(out, "x=-2.5");
}

// The layouts stay at their defaults, which the callers expect to give "$1" and "($1)". The digits
// are passed on as they are, so counts such as -3 or 20 reach MoneyText and exercise its clamping.
RegionalSettings Dollars(int digits) {
  RegionalSettings s = WithMarks('.', ',');
  s.MoneySymbol = "$";
  s.MoneyDigits = digits;
  return s;
}

TEST(MoneyText, DollarsWithTwoDigits) {
  const RegionalSettings s = Dollars(2);
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1234.5, "$1,234.50"},
      {-1234.5, "($1,234.50)"},
      {0, "$0.00"},
      {-0.0, "$0.00"},
      {-0.004, "$0.00"},  // rounds to 0: not negative
      {-0.006, "($0.01)"},
      {0.005, "$0.01"},
      {0.0005, "$0.00"},
      {0.125, "$0.13"},  // a 5 rounds up
      {2.675, "$2.67"},  // binary value lies below 2.675
      {1234567.891, "$1,234,567.89"},
      {100, "$100.00"},
      {1000, "$1,000.00"},
      {999999999999999, "$999,999,999,999,999.00"},
      {999999999999999.5, "1E15"},  // rounds to 16 whole digits
      {1E15, "1E15"},
      {1E16, "1E16"},
      {-1E16, "-1E16"},
      {kInf, "INF"},
      {-kInf, "-INF"},
      {kNan, "NAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MoneyText(c.value, s), c.text);
  }
}

// With 0 digits the decimal mark disappears too, and a half rounds away from zero: -0.5 gives
// "($1)", not a zero.
TEST(MoneyText, DigitsDecideTheDecimals) {
  struct Case {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {2.5, 0, "$3"},
      {0.4, 0, "$0"},
      {1234.5, 0, "$1,235"},
      {-0.5, 0, "($1)"},
      {0.00005, 4, "$0.0001"},  // zeros after the mark, then the rounded digit
      {0.5, 20, "$0.500000000000000000"},  // at most 18 decimals
      {1.5, 16, "$1.5000000000000000"},
      {123456789012345, 18, "$123,456,789,012,345.000000000000000000"},  // 15 whole digits and 18 decimals
      {-98765.4321, 3, "($98,765.432)"},
      {12.5, -3, "$13"},                   // below 0 counts as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MoneyText(c.value, Dollars(c.digits)), c.text);
  }
}

// The sign of the value picks which of the two layouts applies. Negative layouts outnumber
// positive ones, so the later rows repeat positive layout 3 while the negative index runs on to
// 15.
TEST(MoneyText, EveryLayout) {
  struct Case {
    int positive;
    int negative;
    const char* positiveText;
    const char* negativeText;
  } cases[] = {
      {0, 0, "$1,234.50", "($1,234.50)"},  {1, 1, "1,234.50$", "-$1,234.50"},
      {2, 2, "$ 1,234.50", "$-1,234.50"},  {3, 3, "1,234.50 $", "$1,234.50-"},
      {3, 4, "1,234.50 $", "(1,234.50$)"}, {3, 5, "1,234.50 $", "-1,234.50$"},
      {3, 6, "1,234.50 $", "1,234.50-$"},  {3, 7, "1,234.50 $", "1,234.50$-"},
      {3, 8, "1,234.50 $", "-1,234.50 $"}, {3, 9, "1,234.50 $", "-$ 1,234.50"},
      {3, 10, "1,234.50 $", "1,234.50 $-"}, {3, 11, "1,234.50 $", "$ 1,234.50-"},
      {3, 12, "1,234.50 $", "$ -1,234.50"}, {3, 13, "1,234.50 $", "1,234.50- $"},
      {3, 14, "1,234.50 $", "($ 1,234.50)"}, {3, 15, "1,234.50 $", "(1,234.50 $)"},
      {7, 20, "1,234.50 $", "(1,234.50 $)"},  // clamped to 3 and 15
      {-1, -1, "$1,234.50", "($1,234.50)"},   // below 0 counts as 0
  };
  for (const Case& c : cases) {
    // Many rows share a positive text, so the trace names the layout pair instead.
    SCOPED_TRACE(std::to_string(c.positive) + "/" + std::to_string(c.negative));
    RegionalSettings s = Dollars(2);
    s.MoneyPositiveLayout = c.positive;
    s.MoneyNegativeLayout = c.negative;
    EXPECT_EQ(MoneyText(1234.5, s), c.positiveText);
    EXPECT_EQ(MoneyText(-1234.5, s), c.negativeText);
  }
}

TEST(MoneyText, MarksAndSymbolComeFromTheSettings) {
  RegionalSettings euro = WithMarks(',', '.');
  euro.MoneySymbol = "EUR";
  euro.MoneyDigits = 2;
  euro.MoneyPositiveLayout = 3;
  euro.MoneyNegativeLayout = 8;
  EXPECT_EQ(MoneyText(1234567.891, euro), "1.234.567,89 EUR");
  EXPECT_EQ(MoneyText(-1234.5, euro), "-1.234,50 EUR");

  // With marks this unusual, a point or comma hard-coded in the formatter would show in the text.
  RegionalSettings odd = WithMarks('?', '~');
  odd.MoneySymbol = "\x80";  // the euro sign in Windows-1252
  odd.MoneyDigits = 2;
  // The literal is split because a hex escape takes in all hex digits that follow it; joined,
  // "\x80" would swallow the 1.
  EXPECT_EQ(MoneyText(1234567.891, odd), "\x80" "1~234~567?89");
  EXPECT_EQ(MoneyText(1E16, odd), "1E16");
  // The general form used for large amounts still takes its decimal mark from the settings.
  EXPECT_EQ(MoneyText(1.5E16, odd), "1?5E16");

  // A symbol of any length, between the layout's marks.
  RegionalSettings named = WithMarks('.', ',');
  named.MoneySymbol = "units of account of the realm, in full";  // 38 characters
  named.MoneyDigits = 1;
  named.MoneyNegativeLayout = 14;  // "($ *)"
  EXPECT_EQ(MoneyText(-1234.5, named), "(units of account of the realm, in full 1,234.5)");

  std::string out = "[";
  AppendMoneyText(out, -1, Dollars(0));
  EXPECT_EQ(out, "[($1)");
}

// UTF-8 marks of several bytes (fr_FR's narrow no-break space, U+202F, as the
// group mark; the Arabic decimal separator) wherever a mark goes, the largest
// amounts included.
TEST(MoneyText, MarksOfSeveralBytes) {
  RegionalSettings s;
  s.charset = Charset::kUtf8;
  s.GroupMark = TMark::Of("\xE2\x80\xAF");
  s.DecimalMark = TMark::Of("\xD9\xAB");
  s.MoneySymbol = "\xE2\x82\xAC";
  s.MoneyDigits = 2;
  s.MoneyPositiveLayout = 3;
  s.MoneyNegativeLayout = 8;
  // Joining these strings at run time also keeps the hex escapes apart from the digits that follow
  // them.
  const std::string group = "\xE2\x80\xAF", decimal = "\xD9\xAB";
  EXPECT_EQ(MoneyText(1234567.891, s), "1" + group + "234" + group + "567" + decimal + "89 \xE2\x82\xAC");
  // Fifteen whole digits are the most the money form writes, hence four group marks of three bytes
  // each.
  EXPECT_EQ(MoneyText(-999999999999999.0, s), "-999" + group + "999" + group + "999" + group + "999" + group + "999" +
                                                  decimal + "00 \xE2\x82\xAC");
  s.MoneyDigits = 18;
  EXPECT_EQ(MoneyText(0.5, s), "0" + decimal + "500000000000000000 \xE2\x82\xAC");
  EXPECT_EQ(GeneralNumberText(-1.0 / 3, 15, s), "-0" + decimal + "333333333333333");
  EXPECT_EQ(GeneralNumberText(-1.5E-7, 15, s), "-1" + decimal + "5E-7");
  // The value is exact in twelve decimals, so 18 digits of precision add no tail; the zeros after
  // the two-byte mark must survive.
  EXPECT_EQ(GeneralNumberText(-0.000244140625, 18, s), "-0" + decimal + "000244140625");  // 2^-12
  // The settings hold a group mark here as well, and the general form must leave it out.
  EXPECT_EQ(GeneralNumberText(-1234567.25, 18, s), "-1234567" + decimal + "25");
}

}  // namespace
