#include "html/Formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/UsSettings.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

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
    EXPECT_EQ(GeneralNumberText(c.value, c.precision, WithMarks(c.decimal, '~')), c.text);
  }
}

TEST(GeneralNumberText, AppendsToTheBuffer) {
  std::string out = "x=";
  AppendGeneralNumberText(out, -2.5, 15, RegionalSettings{});
  EXPECT_EQ(out, "x=-2.5");
}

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

  RegionalSettings odd = WithMarks('?', '~');
  odd.MoneySymbol = "\x80";  // the euro sign in Windows-1252
  odd.MoneyDigits = 2;
  EXPECT_EQ(MoneyText(1234567.891, odd), "\x80" "1~234~567?89");
  EXPECT_EQ(MoneyText(1E16, odd), "1E16");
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

TDateTimeParts At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  return TDateTimeParts{year, month, day, hour, minute, second, ms};
}

TEST(ApplyPattern, ExamplesOfUsAndGermanSettings) {
  const RegionalSettings us = UsSettings();
  EXPECT_EQ(ApplyPattern(us.ShortDatePattern, At(2024, 3, 7), us), "3/7/2024");
  EXPECT_EQ(ApplyPattern(us.LongTimePattern, At(0, 0, 0, 14, 5, 9), us), "2:05:09 PM");
  EXPECT_EQ(ApplyPattern(us.LongTimePattern, At(0, 0, 0), us), "12:00:00 AM");
  EXPECT_EQ(ApplyPattern("c", At(2024, 3, 7, 0, 0, 0, 500), us), "3/7/2024");
  EXPECT_EQ(ApplyPattern("c", At(2024, 3, 7, 0, 0, 1), us), "3/7/2024 12:00:01 AM");

  RegionalSettings de = us;
  de.ShortDatePattern = "dd.MM.yyyy";
  de.DateMark = '.';
  de.LongTimePattern = "hh:mm:ss";
  EXPECT_EQ(ApplyPattern(de.ShortDatePattern, At(2024, 3, 7), de), "07.03.2024");
  EXPECT_EQ(ApplyPattern(de.LongTimePattern, At(0, 0, 0, 14, 5, 9), de), "14:05:09");
  EXPECT_EQ(ApplyPattern(de.LongTimePattern, At(0, 0, 0), de), "00:00:00");

  RegionalSettings markerFirst = us;
  markerFirst.LongTimePattern = "AMPM h:mm:ss";
  EXPECT_EQ(ApplyPattern(markerFirst.LongTimePattern, At(0, 0, 0, 14, 5, 9), markerFirst), "PM 2:05:09");
}

TEST(ApplyPattern, EveryToken) {
  RegionalSettings s = UsSettings();
  s.DateMark = '-';  // odd marks show where "/" and ":" go
  s.TimeMark = '.';
  const TDateTimeParts v = At(2024, 3, 7, 14, 5, 9, 45);  // a Thursday
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"d", "7"},           {"dd", "07"},          {"ddd", "Thu"},          {"dddd", "Thursday"},
      {"ddddd", "3-7-2024"}, {"dddddd", "March 7, 2024"}, {"ddddddddd", "March 7, 2024"},
      {"m", "3"},           {"mm", "03"},          {"mmm", "Mar"},          {"mmmm", "March"},
      {"mmmmm", "March"},   {"y", "24"},           {"yy", "24"},            {"yyy", "2024"},
      {"yyyy", "2024"},     {"n", "5"},            {"nn", "05"},            {"nnn", "05"},
      {"s", "9"},           {"ss", "09"},          {"sss", "09"},           {"z", "45"},
      {"zz", "45"},         {"zzz", "045"},        {"zzzz", "045"},         {"t", "2.05 PM"},
      {"tt", "2.05.09 PM"}, {"ttt", "2.05.09 PM"}, {"c", "3-7-2024 2.05.09 PM"},
      {"am/pm", "pm"},      {"AM/PM", "PM"},       {"Am/pM", "pM"},         {"a/p", "p"},
      {"A/P", "P"},         {"ampm", "PM"},        {"aaaa", "Thursday"},    {"AAA", "Thu"},
      {"aaaaa", "Thursdaya"}, {"a", "a"},          {"ab", "ab"},            {"am/p", "a3-p"},
      {"g", "A.D."},        {"gg", "A.D."},        {"e", "2024"},           {"ee", "2024"},
      {"/", "-"},           {":", "."},            {"m/d/y", "3-7-24"},     {"D/M/Y", "7-3-24"},
      {"HH:NN:SS", "14.05.09"}, {"xq#", "xq#"},   {"\xE9t", "\xE9" "2.05 PM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(ApplyPattern(c.pattern, v, s), c.text);
  }
}

TEST(ApplyPattern, MonthOrMinuteAfterAnHourToken) {
  const RegionalSettings s = UsSettings();
  const TDateTimeParts v = At(2024, 3, 7, 14, 5, 9);
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"h:m", "14:5"},     {"h:mm", "14:05"},   {"h:mmm", "14:05"}, {"h:mmmm", "14:05"},
      {"hmm", "1405"},     {"h 'x' m", "14 x 5"}, {"h/m", "14/5"},  {"hxm", "14x3"},
      {"hdm", "1473"},     {"hnm", "1453"},     {"m h", "3 14"},    {"h AMPM m", "2 PM 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(ApplyPattern(c.pattern, v, s), c.text);
  }
}

TEST(ApplyPattern, TwelveHourClockDecisions) {
  const RegionalSettings s = UsSettings();
  struct Case {
    const char* pattern;
    int hour;
    const char* text;
  } cases[] = {
      {"h", 14, "14"},
      {"h AMPM", 14, "2 PM"},
      {"AMPM h", 14, "PM 2"},
      {"am/pm h", 14, "pm 2"},
      {"h:nn a/p", 14, "2:05 p"},
      {"h:nn 'am/pm'", 14, "14:05 am/pm"},        // quoted: no marker
      {"h:nn \"a/p\" am/pm", 14, "2:05 a/p pm"},  // the quoted "a" is skipped
      {"h:nn aaaa am/pm", 14, "14:05 Thursday pm"},  // the first "a" begins "aaaa"
      {"h h am/pm", 14, "14 2 pm"},                // another "h" comes first
      {"h xa", 14, "14 xa"},
      {"hh AMPM", 0, "12 AM"},
      {"hh AMPM", 9, "09 AM"},
      {"hh AMPM", 11, "11 AM"},
      {"hh AMPM", 12, "12 PM"},
      {"hh AMPM", 13, "01 PM"},
      {"hh AMPM", 23, "11 PM"},
      {"hh", 0, "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " @" + std::to_string(c.hour));
    EXPECT_EQ(ApplyPattern(c.pattern, At(2024, 3, 7, c.hour, 5, 9), s), c.text);
  }
}

TEST(ApplyPattern, QuotedText) {
  const RegionalSettings s = UsSettings();
  const TDateTimeParts v = At(2024, 3, 7, 14, 5, 9);
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"yyyy 'year' M", "2024 year 3"},
      {"\"d\"d", "d7"},
      {"'it''s'", "its"},
      {"\"a'b\"", "a'b"},
      {"'d/m:y", "d/m:y"},  // an unclosed quote runs to the end
      {"d\"", "7"},
      {"''d", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(ApplyPattern(c.pattern, v, s), c.text);
  }
}

TEST(ApplyPattern, NestedPatternsDoNotNestAThirdTime) {
  RegionalSettings s = UsSettings();
  s.ShortDatePattern = "d.ddddd.c.t.tt.dddddd.";
  s.LongTimePattern = "h:nn AMPM";
  const TDateTimeParts v = At(2024, 3, 7, 14, 5, 9);
  EXPECT_EQ(ApplyPattern("ddddd", v, s), "7......");
  EXPECT_EQ(ApplyPattern("c", v, s), "7...... 2:05 PM");
  EXPECT_EQ(ApplyPattern("c", At(2024, 3, 7), s), "7......");
  s.ShortTimePattern = "t";
  EXPECT_EQ(ApplyPattern("[t]", v, s), "[]");
}

TEST(ApplyPattern, CutAfter256Characters) {
  const RegionalSettings s = UsSettings();
  const TDateTimeParts v = At(2024, 3, 7);
  EXPECT_EQ(ApplyPattern(std::string(300, 'x'), v, s), std::string(256, 'x'));
  EXPECT_EQ(ApplyPattern(std::string(250, 'x') + "dddd", v, s), std::string(250, 'x') + "Thursd");
  EXPECT_EQ(ApplyPattern(std::string(256, 'x') + "dddd", v, s), std::string(256, 'x'));
  // Numbers and marks right at the cut, with room for the whole pattern and without.
  EXPECT_EQ(ApplyPattern(std::string(240, 'x') + "yyyy", v, s), std::string(240, 'x') + "2024");
  EXPECT_EQ(ApplyPattern(std::string(252, 'x') + "yyyy", v, s), std::string(252, 'x') + "2024");
  EXPECT_EQ(ApplyPattern(std::string(253, 'x') + "yyyy", v, s), std::string(253, 'x') + "202");
  EXPECT_EQ(ApplyPattern(std::string(250, 'x') + "mm/dd/yyyy", v, s), std::string(250, 'x') + "03/07/");
  EXPECT_EQ(ApplyPattern(std::string(255, 'x') + "h:nn", At(2024, 3, 7, 14, 5, 9), s), std::string(255, 'x') + "1");
  std::string out = "abc";
  AppendPattern(out, std::string(300, '#'), v, s);
  EXPECT_EQ(out, "abc" + std::string(256, '#'));
}

TEST(ApplyPattern, DateOfDayZeroAndEra) {
  const RegionalSettings s = UsSettings();
  EXPECT_EQ(ApplyPattern("dddd ddd d/m/yy yyyy [mmm][mmmm] g e", At(0, 0, 0), s), "Sunday Sun 0/0/00 0000 [][] A.D. 0");
  EXPECT_EQ(ApplyPattern("yy yyyy e ee", At(5, 1, 1), s), "05 0005 5 05");
}

TEST(ApplyPattern, PatternsFollowTheSettingsOfTheMoment) {
  RegionalSettings s = UsSettings();
  const TDateTimeParts v = At(2024, 3, 7);
  EXPECT_EQ(ApplyPattern("ddddd", v, s), "3/7/2024");
  s.ShortDatePattern = "yyyy-mm-dd";
  EXPECT_EQ(ApplyPattern("ddddd", v, s), "2024-03-07");
  s.DayNames[4] = "Donnerstag";
  EXPECT_EQ(ApplyPattern("dddd", v, s), "Donnerstag");
}

TEST(DayOfWeek, ProlepticGregorian) {
  struct Case {
    TDateTimeParts date;
    int day;
  } cases[] = {
      {At(1, 1, 1), 1},     {At(2024, 3, 7), 4},  {At(2000, 2, 29), 2},
      {At(1900, 1, 1), 1},  {At(9999, 12, 31), 5}, {At(1970, 1, 1), 4},
      {At(0, 0, 0), 0},     {At(2024, 13, 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.date.Year) + "-" + std::to_string(c.date.Month) + "-" + std::to_string(c.date.Day));
    EXPECT_EQ(DayOfWeek(c.date), c.day);
  }
}

}  // namespace
