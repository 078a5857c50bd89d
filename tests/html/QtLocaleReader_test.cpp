/*
 * Checks the regional settings made from Qt's locale data, and the translation of Qt's date
 * formats into the patterns that ApplyPattern reads. The locale tests get their settings through
 * Read, compare them one by one and then format dates, times and amounts with them. Texts are
 * expected in Windows-1252, where a character without a form becomes "?" or gives way to a
 * fallback. The expected strings depend on the locale data of the Qt library in use, so another Qt
 * release can change them.
 */
#include "html/QtLocaleReader.h"

#include <gtest/gtest.h>

#include <string>

#include "html/DatePattern.h"
#include "html/Formatting.h"

namespace {

// The settings from Qt's data alone, as for a locale that is not installed.
RegionalSettings Read(const std::string& name) {
  // The first set is where the C library's values would go. Left empty, it lets Qt's values
  // through, and what neither set has takes its fallback.
  return MergeLocaleValues(LocaleValues{}, ReadQtLocaleValues(LocaleNames{name, name, name}));
}

// Takes no weekday: the "Thursday" expected in the long date has to be worked out from year, month
// and day.
TDateTimeParts March7At(int hour, int minute, int second) {
  return TDateTimeParts{2024, 3, 7, hour, minute, second, 0};
}

// QLocale answers an unknown name with its C locale. The reader must leave the groups unset then,
// or the data of the C locale would pass for the settings of "xx_YY".
TEST(QtLocaleReader, NoGroupsForCPosixEmptyOrUnknownNames) {
  for (const char* name : {"C", "POSIX", "C.UTF-8", "", "xx_YY"}) {
    SCOPED_TRACE(name);
    const LocaleValues values = ReadQtLocaleValues(LocaleNames{name, name, name});
    EXPECT_FALSE(values.Numeric.has_value());
    EXPECT_FALSE(values.Monetary.has_value());
    EXPECT_FALSE(values.Time.has_value());
  }
}

TEST(QtLocaleReader, UnitedStates) {
  const RegionalSettings s = Read("en_US.UTF-8");
  EXPECT_EQ(s.DecimalMark, '.');
  EXPECT_EQ(s.GroupMark, ',');
  EXPECT_EQ(s.MoneySymbol, "$");
  EXPECT_EQ(s.MoneyPositiveLayout, 0);
  EXPECT_EQ(s.MoneyNegativeLayout, 0);  // "($1,234.50)"
  EXPECT_EQ(s.MoneyDigits, 2);
  EXPECT_EQ(s.DateMark, '/');
  EXPECT_EQ(s.ShortDatePattern, "m/d/yy");
  EXPECT_EQ(s.LongDatePattern, "dddd, mmmm d, yyyy");
  EXPECT_EQ(s.TimeMark, ':');
  EXPECT_EQ(s.AmText, "AM");
  EXPECT_EQ(s.PmText, "PM");
  EXPECT_EQ(s.ShortTimePattern, "h:mm AMPM");
  EXPECT_EQ(s.LongTimePattern, "h:mm:ss AMPM");
  EXPECT_EQ(s.MonthNames[2], "March");
  EXPECT_EQ(s.DayAbbrevs[4], "Thu");
  EXPECT_EQ(ApplyPattern(s.LongTimePattern, March7At(14, 5, 9), s), "2:05:09 PM");
  // Six d are a token of their own that stands for the whole LongDatePattern.
  EXPECT_EQ(ApplyPattern("dddddd", March7At(0, 0, 0), s), "Thursday, March 7, 2024");
  EXPECT_EQ(MoneyText(-1234.5, s), "($1,234.50)");
}

TEST(QtLocaleReader, Germany) {
  const RegionalSettings s = Read("de_DE.UTF-8");
  EXPECT_EQ(s.DecimalMark, ',');
  EXPECT_EQ(s.GroupMark, '.');
  EXPECT_EQ(s.MoneySymbol, "\x80");     // the euro sign in Windows-1252
  EXPECT_EQ(s.MoneyPositiveLayout, 3);  // "1.234,50 €"
  EXPECT_EQ(s.MoneyNegativeLayout, 8);  // "-1.234,50 €"
  EXPECT_EQ(s.MoneyDigits, 2);
  EXPECT_EQ(s.DateMark, '.');
  // The periods are literal here, whereas DateFromPosix writes '/' and leaves the period to
  // DateMark. Changing DateMark would not change a date written with this pattern.
  EXPECT_EQ(s.ShortDatePattern, "dd.mm.yy");
  EXPECT_EQ(s.LongDatePattern, "dddd, d. mmmm yyyy");
  EXPECT_EQ(s.TimeMark, ':');
  EXPECT_EQ(s.ShortTimePattern, "hh:mm");
  EXPECT_EQ(s.LongTimePattern, "hh:mm:ss");
  EXPECT_EQ(s.MonthNames[2], "M\xE4rz");
  EXPECT_EQ(s.MonthAbbrevs[2], "M\xE4r");
  EXPECT_EQ(s.DayNames[0], "Sonntag");
  EXPECT_EQ(s.DayAbbrevs[0], "So");
  EXPECT_EQ(ApplyPattern(s.ShortDatePattern, March7At(0, 0, 0), s), "07.03.24");
  EXPECT_EQ(ApplyPattern(s.LongTimePattern, March7At(9, 5, 0), s), "09:05:00");
  EXPECT_EQ(MoneyText(-1234.5, s), "-1.234,50 \x80");
  EXPECT_EQ(GeneralNumberText(0.5, 15, s), "0,5");
}

TEST(QtLocaleReader, KoreaPutsTheMarkerBeforeTheHour) {
  const RegionalSettings s = Read("ko_KR");
  EXPECT_EQ(s.ShortTimePattern, "AMPM h:mm");
  EXPECT_EQ(s.LongTimePattern, "AMPM h:mm:ss");
  EXPECT_EQ(s.AmText, "am");  // no Windows-1252 form: the fallback, not "??"
  EXPECT_EQ(s.PmText, "pm");
  EXPECT_EQ(s.ShortDatePattern, "yy. m. d.");
  // The three Korean characters each become one "?", and the pattern is used all the same;
  // DateFromPosix withholds a pattern with such characters.
  EXPECT_EQ(s.LongDatePattern, "yyyy? m? d? dddd");
  EXPECT_EQ(s.DateMark, '.');
  EXPECT_EQ(s.MoneySymbol, "?");  // a symbol keeps its "?"
  EXPECT_EQ(s.MoneyDigits, 0);
  EXPECT_EQ(s.MoneyNegativeLayout, 0);  // "(₩1,235)"
  EXPECT_EQ(ApplyPattern(s.LongTimePattern, March7At(14, 5, 9), s), "pm 2:05:09");
  EXPECT_EQ(ApplyPattern(s.ShortDatePattern, March7At(0, 0, 0), s), "24. 3. 7.");
}

TEST(QtLocaleReader, MarksWithoutAFormTakeTheirFallbacks) {
  // Egypt: Arabic decimal and group separators, which Windows-1252 lacks.
  const RegionalSettings egypt = Read("ar_EG");
  EXPECT_EQ(egypt.DecimalMark, '.');
  EXPECT_EQ(egypt.GroupMark, ',');
  EXPECT_EQ(GeneralNumberText(1.0 / 3, 15, egypt), "0.333333333333333");
  EXPECT_EQ(egypt.AmText, "am");
  // Japan: the fullwidth yen sign becomes the yen sign.
  const RegionalSettings japan = Read("ja_JP");
  EXPECT_EQ(japan.MoneySymbol, "\xA5");
  EXPECT_EQ(MoneyText(1234.5, japan),
            "\xA5"
            "1,235");
  EXPECT_EQ(japan.ShortDatePattern, "yyyy/mm/dd");
  EXPECT_EQ(japan.MonthNames[2], "3?");
}

TEST(QtLocaleReader, CanadianFrenchTimeMarkAfterABlankIsTheFallback) {
  const RegionalSettings s = Read("fr_CA");  // Qt's short time format "HH 'h' mm"
  // The text after the hour begins with a blank, which is not taken as the mark here.
  // ClockFromPosix differs: it accepts the blank in "%0l h %M".
  EXPECT_EQ(s.TimeMark, ':');
  EXPECT_EQ(s.LongTimePattern, "hh:mm:ss");
  EXPECT_EQ(ApplyPattern(s.LongTimePattern, March7At(14, 5, 9), s), "14:05:09");
}

// Runs longer than four letters are split into a token of four and a rest: "yyyyy" leaves a single
// y, which is quoted as text, and "MMMMMM" leaves "mm", a token again. An empty pair of quotes
// then keeps the two runs of one letter from joining. Text that holds an apostrophe is put in
// double quotes, and text that holds a double quote in single ones. An unquoted '/' stays a place
// for DateMark, while a quoted one stays text.
TEST(DatePatternFromQt, TranslatesLettersAndQuotesLiterals) {
  struct Case {
    const char* qt;
    const char* ours;
  } cases[] = {
      {"M/d/yy", "m/d/yy"},
      {"dd.MM.yyyy", "dd.mm.yyyy"},
      {"ddd dddd MMM MMMM", "ddd dddd mmm mmmm"},
      {"d 'de' MMMM 'de' yyyy", "d 'de' mmmm 'de' yyyy"},
      {"dddd, d MMMM yyyy 'г'.", "dddd, d mmmm yyyy '?'."},
      {"yyyy年M月d日", "yyyy?m?d?"},
      {"d MMM y", "d mmm 'y'"},  // a lone y is no token
      {"yyyyy", "yyyy'y'"},
      {"ddddd", "dddd''d"},  // kept apart so it is not our short-date token
      {"MMMMMM", "mmmm''mm"},
      {"'o''clock' d", "\"o'clock\" d"},
      {"''d", "\"'\"d"},
      {"d 'at' h", "d 'at' 'h'"},  // letters of no date token are written as themselves
      {"d \"x\"", "d '\"x\"'"},
      {"'/' d", "'/' d"},
      {"d\xE2\x80\x8F/M", "d/m"},     // a direction mark is dropped
      {"d 'x", "d 'x'"},              // an unclosed quote runs to the end
      {"d\xEF\xBC\x8FM", "d/m"},      // a fullwidth solidus: its compatibility form
      {"d\xF0\x9D\x90\x9A", "d'a'"},  // a letter beyond the BMP, by its form
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qt);
    EXPECT_EQ(DatePatternFromQt(c.qt), c.ours);
  }
}

TEST(DatePatternFromQt, QuotedAndSeparatedTextIsWrittenUnchanged) {
  // Default settings are enough, since their day names are English.
  RegionalSettings s;
  const TDateTimeParts v{2024, 3, 7, 0, 0, 0, 0};
  EXPECT_EQ(ApplyPattern(DatePatternFromQt("'o''clock' d"), v, s), "o'clock 7");
  EXPECT_EQ(ApplyPattern(DatePatternFromQt("ddddd"), v, s), "Thursday7");
  // The h must reach ApplyPattern in quotes, as a bare h is its hour token and would write a
  // number.
  EXPECT_EQ(ApplyPattern(DatePatternFromQt("d 'at' h"), v, s), "7 at h");
}

}  // namespace
