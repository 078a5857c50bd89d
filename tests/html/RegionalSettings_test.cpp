/*
 * Checks how locale names turn into number, money, date and time settings. The first tests hand
 * names straight to ReadRegionalSettings, the next gives ResolveLocaleNames a made-up environment,
 * and the last ones join both steps by setting LC_ALL, calling LoadRegionalSettings and looking at
 * the program-wide settings. A setenv alone changes nothing there until the next load. Tests that
 * need a certain locale installed, or surely not installed, check that first and are skipped when
 * it can't be had.
 */
#include "html/RegionalSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "html/DatePattern.h"
#include "html/LocaleReader.h"
#include "support/TestLocales.h"

namespace {

// One name serves the numeric, monetary and time groups, in that order.
RegionalSettings Read(const std::string& name) { return ReadRegionalSettings(LocaleNames{name, name, name}); }

// Month, day and a morning hour have one digit each, so a pattern that pads them gives a different
// text from one that doesn't.
TDateTimeParts March7At(int hour, int minute, int second) { return TDateTimeParts{2024, 3, 7, hour, minute, second, 0}; }

TEST(ReadRegionalSettings, CAndUnsetLocalesGiveEveryFallback) {
  // The plain C names, an empty name and a name that belongs to no locale must all end in the same
  // values.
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
    // The hour follows "h" and stays 9, the minutes follow "mm" and become 05, and AMPM is
    // replaced by AmText.
    EXPECT_EQ(ApplyPattern(s.LongTimePattern, March7At(9, 5, 0), s), "9:05:00 am");
  }
}

TEST(ReadRegionalSettings, EachGroupFollowsItsOwnLocaleAndSource) {
  if (const auto error = MakeSystemTestLocale("de_DE.UTF-8", "de_DE", "UTF-8")) GTEST_SKIP() << *error;
  UseTestLocales();
  // de_DE.UTF-8 is installed: the C library's; the American one is not: Qt's data.
  const std::string american = UninstalledLocaleName("en_US");
  if (const auto error = CheckUninstalled(american)) GTEST_SKIP() << *error;
  // Numbers are German, money is C and times are American, so a group read with another group's
  // name shows up at once.
  const RegionalSettings s = ReadRegionalSettings(LocaleNames{"de_DE.UTF-8", "C", american});
  EXPECT_EQ(s.DecimalMark, ',');
  EXPECT_EQ(s.GroupMark, '.');
  EXPECT_EQ(s.MoneySymbol, "");
  EXPECT_EQ(s.MoneyDigits, 0);
  EXPECT_EQ(s.ShortDatePattern, "m/d/yy");
  // The short pattern above equals the fallback; the weekday here and the upper-case AM below
  // prove that the American data was used.
  EXPECT_EQ(s.LongDatePattern, "dddd, mmmm d, yyyy");
  EXPECT_EQ(s.AmText, "AM");
  const RegionalSettings german = ReadRegionalSettings(LocaleNames{"C", "de_DE.UTF-8", "de_DE.UTF-8"});
  EXPECT_EQ(german.DecimalMark, '.');
  // Byte 0x80 is the euro sign in Windows-1252.
  EXPECT_EQ(german.MoneySymbol, "\x80");
  EXPECT_EQ(german.ShortDatePattern, "dd/mm/yyyy");
  EXPECT_EQ(german.LongDatePattern, "mmmm d, yyyy");  // the C library has no long date format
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
    // The lookup stands in for getenv and returns null for an absent variable. The pointers it
    // returns point into c.env, which outlives the call.
    const LocaleNames names = ResolveLocaleNames([&](const char* variable) -> const char* {
      const auto it = c.env.find(variable);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(names.Numeric, c.names.Numeric);
    EXPECT_EQ(names.Monetary, c.names.Monetary);
    EXPECT_EQ(names.Time, c.names.Time);
  }
}

TEST(LoadRegionalSettings, ReadsTheEnvironmentAgainOnEveryCall) {
  if (const auto error = MakeSystemTestLocale("de_DE.UTF-8", "de_DE", "UTF-8")) GTEST_SKIP() << *error;
  UseTestLocales();
  const std::string uninstalled = UninstalledLocaleName("de_DE");
  if (const auto error = CheckUninstalled(uninstalled)) GTEST_SKIP() << *error;
  // LC_ALL outranks the other variables, so the LANG and LC_ values of the machine running the
  // test don't matter.
  ASSERT_EQ(setenv("LC_ALL", "de_DE.UTF-8", 1), 0);
  LoadRegionalSettings();
  EXPECT_EQ(ProgramRegionalSettings().DecimalMark, ',');
  EXPECT_EQ(ProgramRegionalSettings().ShortDatePattern, "dd/mm/yyyy");
  EXPECT_EQ(ProgramRegionalSettings().DateMark, '.');
  ASSERT_EQ(setenv("LC_ALL", uninstalled.c_str(), 1), 0);  // not installed: Qt's data
  LoadRegionalSettings();
  EXPECT_EQ(ProgramRegionalSettings().ShortDatePattern, "dd.mm.yy");
  ASSERT_EQ(setenv("LC_ALL", "C", 1), 0);
  LoadRegionalSettings();
  EXPECT_EQ(ProgramRegionalSettings().DecimalMark, '.');
  EXPECT_EQ(ProgramRegionalSettings().ShortDatePattern, "m/d/yy");
}

// One load reads both sets: for Windows-1252 documents the forms of the
// locale's characters, for UTF-8 documents the characters themselves (fr_FR's
// group mark is the narrow no-break space U+202F, its month names accented).
TEST(LoadRegionalSettings, ReadsTheSettingsOfBothCharsets) {
  if (const auto error = MakeSystemTestLocale("fr_FR.UTF-8", "fr_FR", "UTF-8")) GTEST_SKIP() << *error;
  UseTestLocales();
  ASSERT_EQ(setenv("LC_ALL", "fr_FR.UTF-8", 1), 0);
  LoadRegionalSettings();
  // These references are kept across the second load below, which must therefore refill the same
  // objects and not replace them.
  const RegionalSettings& windows1252 = ProgramRegionalSettings(Charset::kWindows1252);
  const RegionalSettings& utf8 = ProgramRegionalSettings(Charset::kUtf8);
  EXPECT_EQ(windows1252.charset, Charset::kWindows1252);
  EXPECT_EQ(utf8.charset, Charset::kUtf8);
  // Windows-1252 has no narrow no-break space, so the ordinary one, 0xA0, takes its place.
  EXPECT_EQ(windows1252.GroupMark, '\xA0');
  EXPECT_EQ(utf8.GroupMark, TMark::Of("\xE2\x80\xAF"));
  EXPECT_EQ(windows1252.DecimalMark, ',');
  EXPECT_EQ(utf8.DecimalMark, ',');
  EXPECT_EQ(windows1252.MoneySymbol, "\x80");
  EXPECT_EQ(utf8.MoneySymbol, "\xE2\x82\xAC");
  EXPECT_EQ(windows1252.MonthNames[1], "f\xE9vrier");
  EXPECT_EQ(utf8.MonthNames[1], "f\xC3\xA9vrier");
  EXPECT_EQ(&ProgramRegionalSettingsSource(Charset::kUtf8).Settings(), &utf8);
  ASSERT_EQ(setenv("LC_ALL", "C", 1), 0);
  LoadRegionalSettings();
  EXPECT_EQ(utf8.GroupMark, ',');
  EXPECT_EQ(utf8.charset, Charset::kUtf8);
}

}  // namespace
