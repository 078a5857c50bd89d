#include "html/RegionalSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "html/Formatting.h"
#include "html/LocaleReader.h"

namespace {

RegionalSettings Read(const std::string& name) { return ReadRegionalSettings(LocaleNames{name, name, name}); }

TDateTimeParts March7At(int hour, int minute, int second) { return TDateTimeParts{2024, 3, 7, hour, minute, second, 0}; }

TEST(ReadRegionalSettings, CAndUnsetLocalesGiveEveryFallback) {
  for (const char* name : {"C", "POSIX", "C.UTF-8", "", "xx_YY"}) {
    SCOPED_TRACE(name);
    const RegionalSettings s = Read(name);
    EXPECT_EQ(s.DecimalMark, '.');
    EXPECT_EQ(s.GroupMark, ',');
    EXPECT_EQ(s.MoneySymbol, "");
    EXPECT_EQ(s.MoneyPositiveLayout, 0);
    EXPECT_EQ(s.MoneyNegativeLayout, 0);
    EXPECT_EQ(s.MoneyDigits, 0);
    EXPECT_EQ(s.DateMark, '/');
    EXPECT_EQ(s.ShortDatePattern, "m/d/yy");
    EXPECT_EQ(s.LongDatePattern, "mmmm d, yyyy");
    EXPECT_EQ(s.TimeMark, ':');
    EXPECT_EQ(s.AmText, "am");
    EXPECT_EQ(s.PmText, "pm");
    EXPECT_EQ(s.ShortTimePattern, "h:mm AMPM");
    EXPECT_EQ(s.LongTimePattern, "h:mm:ss AMPM");
    EXPECT_EQ(s.MonthAbbrevs[0], "Jan");
    EXPECT_EQ(s.MonthNames[11], "December");
    EXPECT_EQ(s.DayAbbrevs[0], "Sun");
    EXPECT_EQ(s.DayNames[6], "Saturday");
    EXPECT_EQ(ApplyPattern(s.ShortDatePattern, March7At(0, 0, 0), s), "3/7/24");
    EXPECT_EQ(ApplyPattern(s.LongTimePattern, March7At(9, 5, 0), s), "9:05:00 am");
  }
}

TEST(ReadRegionalSettings, UnitedStates) {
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
  EXPECT_EQ(ApplyPattern("dddddd", March7At(0, 0, 0), s), "Thursday, March 7, 2024");
  EXPECT_EQ(MoneyText(-1234.5, s), "($1,234.50)");
}

TEST(ReadRegionalSettings, Germany) {
  const RegionalSettings s = Read("de_DE.UTF-8");
  EXPECT_EQ(s.DecimalMark, ',');
  EXPECT_EQ(s.GroupMark, '.');
  EXPECT_EQ(s.MoneySymbol, "\x80");  // the euro sign in Windows-1252
  EXPECT_EQ(s.MoneyPositiveLayout, 3);  // "1.234,50 €"
  EXPECT_EQ(s.MoneyNegativeLayout, 8);  // "-1.234,50 €"
  EXPECT_EQ(s.MoneyDigits, 2);
  EXPECT_EQ(s.DateMark, '.');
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

TEST(ReadRegionalSettings, KoreaPutsTheMarkerBeforeTheHour) {
  const RegionalSettings s = Read("ko_KR");
  EXPECT_EQ(s.ShortTimePattern, "AMPM h:mm");
  EXPECT_EQ(s.LongTimePattern, "AMPM h:mm:ss");
  EXPECT_EQ(s.AmText, "??");  // no Windows-1252 form
  EXPECT_EQ(s.ShortDatePattern, "yy. m. d.");
  EXPECT_EQ(s.LongDatePattern, "yyyy? m? d? dddd");
  EXPECT_EQ(s.DateMark, '.');
  EXPECT_EQ(s.MoneySymbol, "?");
  EXPECT_EQ(s.MoneyDigits, 0);
  EXPECT_EQ(s.MoneyNegativeLayout, 0);  // "(₩1,235)"
  EXPECT_EQ(ApplyPattern(s.LongTimePattern, March7At(14, 5, 9), s), "?? 2:05:09");
  EXPECT_EQ(ApplyPattern(s.ShortDatePattern, March7At(0, 0, 0), s), "24. 3. 7.");
}

TEST(ReadRegionalSettings, EachGroupFollowsItsOwnLocale) {
  const RegionalSettings s = ReadRegionalSettings(LocaleNames{"de_DE", "C", "en_US"});
  EXPECT_EQ(s.DecimalMark, ',');
  EXPECT_EQ(s.MoneySymbol, "");
  EXPECT_EQ(s.MoneyDigits, 0);
  EXPECT_EQ(s.ShortDatePattern, "m/d/yy");
  EXPECT_EQ(s.AmText, "AM");
}

TEST(ResolveLocaleNames, AllThenCategoryThenLang) {
  struct Case {
    std::map<std::string, std::string> env;
    LocaleNames names;
  } cases[] = {
      {{}, {"", "", ""}},
      {{{"LANG", "de_DE"}}, {"de_DE", "de_DE", "de_DE"}},
      {{{"LANG", "de_DE"}, {"LC_TIME", "en_GB"}}, {"de_DE", "de_DE", "en_GB"}},
      {{{"LANG", "de_DE"}, {"LC_NUMERIC", "fr_FR"}, {"LC_MONETARY", "en_US"}}, {"fr_FR", "en_US", "de_DE"}},
      {{{"LC_ALL", "C"}, {"LC_TIME", "en_GB"}, {"LANG", "de_DE"}}, {"C", "C", "C"}},
      {{{"LC_ALL", ""}, {"LC_TIME", ""}, {"LANG", "de_DE"}}, {"de_DE", "de_DE", "de_DE"}},  // empty = unset
  };
  for (const Case& c : cases) {
    const LocaleNames names = ResolveLocaleNames([&](const char* variable) -> const char* {
      const auto it = c.env.find(variable);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(names.Numeric, c.names.Numeric);
    EXPECT_EQ(names.Monetary, c.names.Monetary);
    EXPECT_EQ(names.Time, c.names.Time);
  }
}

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
      {"d MMM y", "d mmm 'y'"},         // a lone y is no token
      {"yyyyy", "yyyy'y'"},
      {"ddddd", "dddd''d"},             // kept apart so it is not our short-date token
      {"MMMMMM", "mmmm''mm"},
      {"'o''clock' d", "\"o'clock\" d"},
      {"''d", "\"'\"d"},
      {"d 'at' h", "d 'at' 'h'"},       // letters of no date token are written as themselves
      {"d \"x\"", "d '\"x\"'"},
      {"'/' d", "'/' d"},
      {"d\xE2\x80\x8F/M", "d/m"},       // a direction mark is dropped
      {"d 'x", "d 'x'"},                // an unclosed quote runs to the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qt);
    EXPECT_EQ(DatePatternFromQt(c.qt), c.ours);
  }
}

TEST(DatePatternFromQt, QuotedAndSeparatedTextIsWrittenUnchanged) {
  RegionalSettings s;
  const TDateTimeParts v{2024, 3, 7, 0, 0, 0, 0};
  EXPECT_EQ(ApplyPattern(DatePatternFromQt("'o''clock' d"), v, s), "o'clock 7");
  EXPECT_EQ(ApplyPattern(DatePatternFromQt("ddddd"), v, s), "Thursday7");
  EXPECT_EQ(ApplyPattern(DatePatternFromQt("d 'at' h"), v, s), "7 at h");
}

TEST(ApplyCalendarRule, EraYearsAndCjkEraRemoval) {
  struct Case {
    const char* pattern;
    int calendar;
    bool cjk;
    const char* result;
  } cases[] = {
      {"gg yyyy/yy/y M", 3, false, "ggg eeee/ee/e M"},
      {"GG YYYY", 4, true, "ggg eeee"},
      {"yyyyy", 5, false, "eeeee"},
      {"ggg yyy", 3, false, "gggg eee"},
      {"gg yyyy", 1, false, "gg yyyy"},
      {"gg yyyy 'G'", 1, true, " yyyy ''"},
      {"gg yyyy", 2, false, "gg yyyy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(ApplyCalendarRule(c.pattern, c.calendar, c.cjk), c.result);
  }
}

TEST(BuildTimePatterns, FromTheThreeFlags) {
  struct Case {
    bool zero, twelve, first;
    const char* shortPattern;
    const char* longPattern;
  } cases[] = {
      {false, true, false, "h:mm AMPM", "h:mm:ss AMPM"},
      {true, true, false, "hh:mm AMPM", "hh:mm:ss AMPM"},
      {false, true, true, "AMPM h:mm", "AMPM h:mm:ss"},
      {true, false, true, "hh:mm", "hh:mm:ss"},
      {false, false, false, "h:mm", "h:mm:ss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longPattern);
    RegionalSettings s;
    BuildTimePatterns(c.zero, c.twelve, c.first, s);
    EXPECT_EQ(s.ShortTimePattern, c.shortPattern);
    EXPECT_EQ(s.LongTimePattern, c.longPattern);
  }
}

TEST(LoadRegionalSettings, ReadsTheEnvironmentAgainOnEveryCall) {
  ASSERT_EQ(setenv("LC_ALL", "de_DE.UTF-8", 1), 0);
  LoadRegionalSettings();
  EXPECT_EQ(ProgramRegionalSettings().DecimalMark, ',');
  EXPECT_EQ(ProgramRegionalSettings().ShortDatePattern, "dd.mm.yy");
  ASSERT_EQ(setenv("LC_ALL", "C", 1), 0);
  LoadRegionalSettings();
  EXPECT_EQ(ProgramRegionalSettings().DecimalMark, '.');
  EXPECT_EQ(ProgramRegionalSettings().ShortDatePattern, "m/d/yy");
}

}  // namespace
