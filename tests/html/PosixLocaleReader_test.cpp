/*
 * Checks how the C library's locale data become RegionalSettings, from single format strings and
 * money fields up to finished cells. The table tests call MoneyLayoutFromPosix, DateFromPosix and
 * ClockFromPosix directly and need no locale. The other tests compile a locale, call
 * UseTestLocales and only then read it by name; a locale that cannot be made skips its test
 * instead of failing it. They compare the settings before the cells formatted from them, so a
 * wrong cell can be traced to the setting behind it. Texts are expected in Windows-1252 unless
 * Charset::kUtf8 is passed.
 */
#include "html/PosixLocaleReader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>

#include "html/DatePattern.h"
#include "html/Formatting.h"
#include "html/LocaleReader.h"
#include "support/TestLocales.h"

namespace {

// The expected numbers are places in two lists of layouts, 0 to 3 for positive and 0 to 15 for
// negative amounts, and the rows reach all of them. For example {1, 0, 2} has the symbol first, no
// blank and the sign at the end, which is negative layout 3, "$1-"; {0, 1, 1} is negative layout
// 8, "-1 $".
TEST(MoneyLayoutFromPosix, RowsOfTheSymbolSignAndBlank) {
  struct Case {
    PosixMoneyFields fields;
    // Positive layouts show no sign, yet SignPosn still matters to them when SepBySpace is 2: {1,
    // 2, 4} gives 2, "$ 1", while {1, 2, 1} gives 0, "$1".
    std::optional<int> positive;
    std::optional<int> negative;
  } cases[] = {
      // clang-format off
      // symbol first, no blank, then with one
      {{1, 0, 0}, 0, 0},  {{1, 0, 1}, 0, 1},  {{1, 0, 2}, 0, 3},  {{1, 0, 3}, 0, 1},  {{1, 0, 4}, 0, 2},
      {{1, 1, 0}, 2, 14}, {{1, 1, 1}, 2, 9},  {{1, 1, 2}, 2, 11}, {{1, 1, 3}, 2, 9},  {{1, 1, 4}, 2, 12},
      // symbol last
      {{0, 0, 0}, 1, 4},  {{0, 0, 1}, 1, 5},  {{0, 0, 2}, 1, 7},  {{0, 0, 3}, 1, 6},  {{0, 0, 4}, 1, 7},
      {{0, 1, 0}, 3, 15}, {{0, 1, 1}, 3, 8},  {{0, 1, 2}, 3, 10}, {{0, 1, 3}, 3, 13}, {{0, 1, 4}, 3, 10},
      // sep_by_space 2: a blank only where the sign lies between symbol and number
      {{1, 2, 4}, 2, 12}, {{1, 2, 1}, 0, 1},  {{1, 2, 3}, 0, 1},  {{0, 2, 3}, 3, 13}, {{0, 2, 4}, 1, 7},
      // a field out of range or unavailable (CHAR_MAX)
      {{127, 0, 1}, std::nullopt, std::nullopt}, {{1, 3, 1}, std::nullopt, std::nullopt},
      {{1, 0, 5}, std::nullopt, std::nullopt},   {{0, -1, 1}, std::nullopt, std::nullopt},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fields.CsPrecedes << " " << c.fields.SepBySpace << " " << c.fields.SignPosn);
    // The flag chooses the list, so the same three fields are asked for twice. One field out of
    // range leaves both without a value.
    EXPECT_EQ(MoneyLayoutFromPosix(c.fields, false), c.positive);
    EXPECT_EQ(MoneyLayoutFromPosix(c.fields, true), c.negative);
  }
}

// A '/' in the pattern stands for DateMark, which comes from the text between the first two
// fields. In "%d %b, %Y" that text is a blank, so the mark is ' ' and the gap becomes '/'; the
// later ", " does not begin with the mark and is quoted. In "%Y. %m. %d." both gaps begin with the
// mark '.' and give '/' with a quoted blank, but the last period has no field after it and is
// quoted as text.
TEST(DateFromPosix, TranslatesConversionsAndFindsTheDateMark) {
  struct Case {
    const char* dFmt;
    const char* pattern;  // nullptr: none
    std::optional<char> mark;
  } cases[] = {
      {"%d.%m.%Y", "dd/mm/yyyy", '.'},
      {"%m/%d/%y", "mm/dd/yy", '/'},
      {"%Y-%m-%d", "yyyy/mm/dd", '-'},
      {"%d %b, %Y", "dd/mmm', 'yyyy", ' '},
      {"%Y. %m. %d.", "yyyy/' 'mm/' 'dd'.'", '.'},  // the rest of a longer mark text is quoted
      {"%-d.%-m.%Y", "d/m/yyyy", '.'},
      {"%e %B %Y", "d/mmmm/yyyy", ' '},
      {"%0e/%_m/%y", "dd/m/yy", '/'},
      {"%a %A %h %B", "ddd/dddd/mmm/mmmm", ' '},
      {"%D", "mm/dd/yy", '/'},
      {"%F", "yyyy/mm/dd", '-'},
      {"%Ey/%Od/%4Y", "yy/dd/yyyy", '/'},    // alternative forms and widths
      {"%d%m%Y", "ddmmyyyy", std::nullopt},  // no text between the first two fields
      {"%d%e", "dd''d", std::nullopt},       // kept apart: two tokens
      {"%j.%d.%Z%m", "/dd/mm", '.'},         // conversions that write nothing
      {"%d 100%% %m", "dd/'100% 'mm", ' '},
      {"%d/%m 'q'", "dd/mm\" 'q'\"", '/'},
      {"%d\xE2\x80\xAF%m", "dd/mm", '\xA0'},  // a narrow space: the no-break space
      {"%d:%m", "dd/mm", ':'},
      {"%H:%M", nullptr, std::nullopt},  // no date field
      {"", nullptr, std::nullopt},
      {"%d.%m.%", "dd/mm'.%'", '.'},  // an unfinished conversion is text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dFmt);
    const PosixDate date = DateFromPosix(c.dFmt);
    // Unwritable is kept apart from a missing pattern: "%H:%M" has no pattern because it has no
    // date field, not because a character lacks a form.
    EXPECT_FALSE(date.Unwritable);
    // A std::string must not be built from a null pointer, so nullptr is turned into nullopt
    // first.
    EXPECT_EQ(date.Pattern, c.pattern ? std::optional<std::string>(c.pattern) : std::nullopt);
    EXPECT_EQ(date.DateMark, c.mark);
  }
  // One text without a Windows-1252 form withholds the pattern and the mark together. A pattern
  // kept without its mark would have its '/' written as a mark from some other source.
  for (const char* unwritable :
       {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "%Y\xEB\x85\x84 %m\xEC\x9B\x94 %d\xEC\x9D\xBC"}) {
    SCOPED_TRACE(unwritable);
    const PosixDate date = DateFromPosix(unwritable);
    EXPECT_TRUE(date.Unwritable);
    EXPECT_EQ(date.Pattern, std::nullopt);
    EXPECT_EQ(date.DateMark, std::nullopt);
  }
}

// For UTF-8 documents every text is writable, and the mark is the first
// character of the text between the first two fields, whatever its length,
// after any direction mark.
TEST(DateFromPosix, Utf8MarksAndTexts) {
  struct Case {
    const char* dFmt;
    const char* pattern;
    // TMark holds a whole character, here up to three bytes, and is also made from a plain char,
    // which lets rows write '/' or '.'.
    TMark mark;
  } cases[] = {
      {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "yyyy/mm'\xE6\x9C\x88'dd'\xE6\x97\xA5'", TMark::Of("\xE5\xB9\xB4")},
      {"%Y\xEB\x85\x84 %m\xEC\x9B\x94 %d\xEC\x9D\xBC", "yyyy/' 'mm'\xEC\x9B\x94 'dd'\xEC\x9D\xBC'",
       TMark::Of("\xEB\x85\x84")},  // ko_KR
      {"%d\xE2\x80\xAF%m", "dd/mm", TMark::Of("\xE2\x80\xAF")},  // the narrow no-break space as it is
      {"%d\xE2\x80\x8F/%m\xE2\x80\x8F/%Y", "dd/mm/yyyy", '/'},   // the right-to-left marks dropped with it
      {"%d.%m.%Y", "dd/mm/yyyy", '.'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dFmt);
    // The Japanese format that gives nothing for Windows-1252 has a pattern here. Only the gap
    // after the year turns into '/', since the character after the month differs from the mark and
    // is quoted.
    const PosixDate date = DateFromPosix(c.dFmt, Charset::kUtf8);
    EXPECT_FALSE(date.Unwritable);
    EXPECT_EQ(date.Pattern, std::optional<std::string>(c.pattern));
    EXPECT_EQ(date.DateMark, std::optional<TMark>(c.mark));
  }
}

TEST(ClockFromPosix, TheFirstHourDecides) {
  struct Case {
    const char* tFmt;
    const char* tFmtAmPm;
    std::optional<ClockFlags> clock;  // leading zero, 12-hour, marker first
    // ':' when no text follows the hour. There is no value when the character after the hour has
    // no form, or when the format has no hour.
    std::optional<char> mark;
  } cases[] = {
      {"%T", "", ClockFlags{true, false, false}, ':'},
      {"%H:%M:%S", "", ClockFlags{true, false, false}, ':'},
      {"%r", "%I:%M:%S %p", ClockFlags{true, true, false}, ':'},
      {"%l:%M:%S %P %Z", "", ClockFlags{false, true, false}, ':'},
      {"%p %I:%M", "", ClockFlags{true, true, true}, ':'},
      {"%Z %I:%M:%S %p", "", ClockFlags{true, true, false}, ':'},
      {"%k.%M", "", ClockFlags{false, false, false}, '.'},
      {"%-H.%M", "", ClockFlags{false, false, false}, '.'},
      {"%0l h %M", "", ClockFlags{true, true, false}, ' '},
      {"%R", "", ClockFlags{true, false, false}, ':'},
      {"%H%M", "", ClockFlags{true, false, false}, ':'},                                   // a conversion follows
      {"%H", "", ClockFlags{true, false, false}, ':'},                                     // the end follows
      {"%H\xE6\x99\x82%M\xE5\x88\x86", "", ClockFlags{true, false, false}, std::nullopt},  // no form: fallback
      {"%p%I\xE6\x99\x82%M", "", ClockFlags{true, true, true}, std::nullopt},
      {"%M:%S", "", std::nullopt, std::nullopt},  // no hour
      {"%r", "%r", std::nullopt, std::nullopt},   // %r within itself writes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tFmt);
    // The second argument is what %r expands to. A %r inside that text has to write nothing, or
    // the expansion would not end; no hour is found then.
    const PosixClock clock = ClockFromPosix(c.tFmt, c.tFmtAmPm);
    // ASSERT rather than EXPECT, because the lines below dereference clock.Clock and must not run
    // when only the expected side has a value.
    ASSERT_EQ(clock.Clock.has_value(), c.clock.has_value());
    if (c.clock) {
      EXPECT_EQ(clock.Clock->LeadingZero, c.clock->LeadingZero);
      EXPECT_EQ(clock.Clock->TwelveHour, c.clock->TwelveHour);
      EXPECT_EQ(clock.Clock->MarkerFirst, c.clock->MarkerFirst);
    }
    EXPECT_EQ(clock.TimeMark, c.mark);
  }
}

// A locale of the system's, compiled for the test, and what its settings and
// cells read. Cells: MoneyText(-1234.5), the short date of 31 December 1999,
// the long time of 14:05:09 and GeneralNumberText(1/3).
struct InstalledCase {
  // Serves as the name the locale is made and read by and, through CaseName, as the name of the
  // test, so two rows must not share it.
  const char* name;
  const char* base;
  const char* charmap;
  char decimal, group;
  const char* symbol;
  int positive, negative, digits;
  char dateMark;
  // A '/' is written as dateMark, so "dd/mm/yyyy" with '.' gives "31.12.1999". The "yy. m. d." of
  // ko_KR has no '/', and its periods are written as they stand.
  const char* shortDate;
  char timeMark;
  // AMPM in the pattern also switches the hour to the 12-hour clock: 14:05:09 is "02:05:09 PM"
  // with it and "14:05:09" without.
  const char* longTime;
  const char* am;
  const char* pm;
  const char* march;
  const char* sundayAbbrev;
  const char* money;
  const char* date;
  const char* time;
  const char* third;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InstalledCase. Without it a failing case would be printed as raw bytes instead of its locale's
// name.
void PrintTo(const InstalledCase& c, std::ostream* out) { *out << c.name; }

// Empty, but TEST_P needs a class of this name to take the parameter type from.
class InstalledLocale : public testing::TestWithParam<InstalledCase> {};

TEST_P(InstalledLocale, SettingsAndCells) {
  const InstalledCase& c = GetParam();
  // GTEST_SKIP returns from the test body, so nothing below runs without the locale.
  if (const auto error = MakeSystemTestLocale(c.name, c.base, c.charmap)) GTEST_SKIP() << *error;
  UseTestLocales();
  const RegionalSettings s = ReadRegionalSettings(LocaleNames{c.name, c.name, c.name});
  EXPECT_EQ(s.DecimalMark, c.decimal);
  EXPECT_EQ(s.GroupMark, c.group);
  EXPECT_EQ(s.MoneySymbol, c.symbol);
  EXPECT_EQ(s.MoneyPositiveLayout, c.positive);
  EXPECT_EQ(s.MoneyNegativeLayout, c.negative);
  EXPECT_EQ(s.MoneyDigits, c.digits);
  EXPECT_EQ(s.DateMark, c.dateMark);
  EXPECT_EQ(s.ShortDatePattern, c.shortDate);
  // The same for all rows, de_DE included, although Qt's data alone gives de_DE "dddd, d. mmmm
  // yyyy". It is therefore no column of the table.
  EXPECT_EQ(s.LongDatePattern, "mmmm d, yyyy");
  EXPECT_EQ(s.TimeMark, c.timeMark);
  EXPECT_EQ(s.LongTimePattern, c.longTime);
  // Designators and names treat a missing form differently. A designator is replaced as a whole,
  // so ko_KR gets "am" and "pm", while a month or day name keeps a "?" for the character, as in
  // "3?" for March.
  EXPECT_EQ(s.AmText, c.am);
  EXPECT_EQ(s.PmText, c.pm);
  EXPECT_EQ(s.MonthNames[2], c.march);
  EXPECT_EQ(s.DayAbbrevs[0], c.sundayAbbrev);
  // Halves are rounded away from zero: ja_JP has no decimals, and 1234.5 becomes "1,235", not the
  // even "1,234".
  EXPECT_EQ(MoneyText(-1234.5, s), c.money);
  EXPECT_EQ(ApplyPattern(s.ShortDatePattern, TDateTimeParts{1999, 12, 31, 0, 0, 0, 0}, s), c.date);
  EXPECT_EQ(ApplyPattern(s.LongTimePattern, TDateTimeParts{1999, 12, 31, 14, 5, 9, 0}, s), c.time);
  EXPECT_EQ(GeneralNumberText(1.0 / 3, 15, s), c.third);
}

// clang-format off
const InstalledCase kInstalled[] = {
    {"de_DE.UTF-8", "de_DE", "UTF-8", ',', '.', "\x80", 3, 8, 2, '.', "dd/mm/yyyy", ':', "hh:mm:ss", "", "",
     "M\xE4rz", "So", "-1.234,50 \x80", "31.12.1999", "14:05:09", "0,333333333333333"},
    {"de_DE@euro", "de_DE@euro", "ISO-8859-15", ',', '.', "\x80", 3, 8, 2, '.', "dd/mm/yyyy", ':', "hh:mm:ss", "", "",
     "M\xE4rz", "So", "-1.234,50 \x80", "31.12.1999", "14:05:09", "0,333333333333333"},
    {"fr_FR.UTF-8", "fr_FR", "UTF-8", ',', '\xA0', "\x80", 3, 8, 2, '/', "dd/mm/yyyy", ':', "hh:mm:ss", "", "",
     "mars", "dim.", "-1\xA0" "234,50 \x80", "31/12/1999", "14:05:09", "0,333333333333333"},
    {"en_US.UTF-8", "en_US", "UTF-8", '.', ',', "$", 0, 1, 2, '/', "mm/dd/yyyy", ':', "hh:mm:ss AMPM", "AM", "PM",
     "March", "Sun", "-$1,234.50", "12/31/1999", "02:05:09 PM", "0.333333333333333"},
    {"en_GB.UTF-8", "en_GB", "UTF-8", '.', ',', "\xA3", 0, 1, 2, '/', "dd/mm/yy", ':', "hh:mm:ss", "am", "pm",
     "March", "Sun", "-\xA3" "1,234.50", "31/12/99", "14:05:09", "0.333333333333333"},
    // The short date's text is not in Windows-1252: pattern and DateMark from Qt's data.
    {"ja_JP.UTF-8", "ja_JP", "UTF-8", '.', ',', "\xA5", 0, 2, 0, '/', "yyyy/mm/dd", ':', "hh:mm:ss", "am", "pm",
     "3?", "?", "\xA5-1,235", "1999/12/31", "14:05:09", "0.333333333333333"},
    {"ko_KR.UTF-8", "ko_KR", "UTF-8", '.', ',', "?", 0, 2, 0, '.', "yy. m. d.", ':', "hh:mm:ss", "am", "pm",
     "3?", "?", "?-1,235", "99. 12. 31.", "14:05:09", "0.333333333333333"},
    {"ar_EG.UTF-8", "ar_EG", "UTF-8", '.', ',', "?.?.", 2, 11, 3, ' ', "dd/mmm', 'yyyy", ':', "hh:mm:ss AMPM",
     "am", "pm", "????", "?", "?.?. 1,234.500-", "31 ???, 1999", "02:05:09 pm", "0.333333333333333"},
    {"fr_CA.UTF-8", "fr_CA", "UTF-8", ',', '\xA0', "$", 3, 15, 2, '-', "yyyy/mm/dd", ':', "hh:mm:ss", "", "",
     "mars", "dim", "(1\xA0" "234,50 $)", "1999-12-31", "14:05:09", "0,333333333333333"},
    {"nl_NL.UTF-8", "nl_NL", "UTF-8", ',', '.', "\x80", 2, 12, 2, '-', "dd/mm/yy", ':', "hh:mm:ss", "", "",
     "maart", "zo", "\x80 -1.234,50", "31-12-99", "14:05:09", "0,333333333333333"},
    {"de_CH.UTF-8", "de_CH", "UTF-8", '.', '\x92', "CHF", 2, 12, 2, '.', "dd/mm/yyyy", ':', "hh:mm:ss", "", "",
     "M\xE4rz", "So", "CHF -1\x92" "234.50", "31.12.1999", "14:05:09", "0.333333333333333"},
};
// clang-format on

std::string CaseName(const testing::TestParamInfo<InstalledCase>& info) {
  // GoogleTest accepts only letters, digits and underscores in a parameter's name, so
  // "de_DE.UTF-8" becomes "de_DE_UTF_8" and "de_DE@euro" becomes "de_DE_euro". Locale names that
  // differ in punctuation alone would end up as the same test name, which GoogleTest rejects.
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p)
    name += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Locales, InstalledLocale, testing::ValuesIn(kInstalled), CaseName);

// Hand-written money fields for the layouts that no installed locale has.
// -1 is the C library's "unavailable" (CHAR_MAX).
struct LayoutCase {
  // Letters, digits and underscores only, since it is used unchanged as the name of the test.
  const char* name;
  // The fields of positive and then of negative amounts, each as symbol first, blank, sign
  // position. The two sets are independent: xx_XB has sign position 1 for positive and 3 for
  // negative amounts.
  int pCs, pSep, pPosn, nCs, nSep, nPosn, frac;
  int positive, negative, digits;
  const char* plus;   // MoneyText(1234.5)
  const char* minus;  // MoneyText(-1234.5)
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class HandWrittenMoney : public testing::TestWithParam<LayoutCase> {};

// Builds a locale source with only LC_CTYPE and LC_MONETARY, in which the seven field values of
// the case are all that varies. The positive sign is empty and the negative one is "-", so a sign
// can show up in the minus column alone.
std::string MonetarySource(const LayoutCase& c) {
  // Writes one keyword line: "p_sign_posn" and 3 give "p_sign_posn 3" with the line break that
  // ends the entry.
  const auto line = [](const char* field, int value) {
    return std::string(field) + " " + std::to_string(value) + "\n";
  };
  return std::string("comment_char %\nescape_char /\nLC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\nLC_MONETARY\n") +
         "int_curr_symbol \"USD \"\ncurrency_symbol \"$\"\nmon_decimal_point \".\"\nmon_thousands_sep \",\"\n"
         "mon_grouping 3\npositive_sign \"\"\nnegative_sign \"-\"\nint_frac_digits 2\n" +
         line("frac_digits", c.frac) + line("p_cs_precedes", c.pCs) + line("p_sep_by_space", c.pSep) +
         line("p_sign_posn", c.pPosn) + line("n_cs_precedes", c.nCs) + line("n_sep_by_space", c.nSep) +
         line("n_sign_posn", c.nPosn) + "END LC_MONETARY\n";
}

TEST_P(HandWrittenMoney, LayoutsFromTheFields) {
  const LayoutCase& c = GetParam();
  if (const auto error = MakeTestLocaleFromSource(c.name, MonetarySource(c), "ANSI_X3.4-1968")) GTEST_SKIP() << *error;
  UseTestLocales();
  // The middle name is the monetary one. The source defines no numeric or time category, so the
  // other two names stay empty.
  const LocaleValues values = ReadPosixLocaleValues(LocaleNames{"", c.name, ""});
  // Without this check xx_XF would pass even if the locale had not been read, since the results it
  // expects are the fallbacks themselves.
  ASSERT_TRUE(values.Monetary.has_value());
  // The second set, where Qt's values would go, is empty, so a field the locale lacks cannot be
  // filled from Qt's data.
  const RegionalSettings s = MergeLocaleValues(values, LocaleValues{});
  EXPECT_EQ(s.MoneyPositiveLayout, c.positive);
  // Traced for xx_XC, with the fields 0, 2, 3: the symbol is last and the sign stands right before
  // it, so between number and symbol. SepBySpace 2 keeps a blank in that position, which is layout
  // 13, "1,235- $".
  EXPECT_EQ(s.MoneyNegativeLayout, c.negative);
  EXPECT_EQ(s.MoneyDigits, c.digits);
  EXPECT_EQ(MoneyText(1234.5, s), c.plus);
  EXPECT_EQ(MoneyText(-1234.5, s), c.minus);
}

const LayoutCase kLayouts[] = {
    {"xx_XA", 1, 0, 1, 1, 0, 0, 2, 0, 0, 2, "$1,234.50", "($1,234.50)"},
    {"xx_XB", 0, 0, 1, 0, 0, 3, 1, 1, 6, 1, "1,234.5$", "1,234.5-$"},
    {"xx_XC", 0, 2, 3, 0, 2, 3, 0, 3, 13, 0, "1,235 $", "1,235- $"},
    {"xx_XD", 1, 2, 1, 1, 1, 0, 2, 0, 14, 2, "$1,234.50", "($ 1,234.50)"},
    {"xx_XE", 1, 1, 1, 1, 0, 2, 2, 2, 3, 2, "$ 1,234.50", "$1,234.50-"},
    {"xx_XF", -1, 0, 1, 1, 0, -1, -1, 0, 0, 0, "$1,235", "($1,235)"},  // unavailable: the fallbacks
};

INSTANTIATE_TEST_SUITE_P(Layouts, HandWrittenMoney, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// A hand-written locale with what no installed one has together: marks that
// Windows-1252 lacks, an empty group mark, fullwidth texts, the marker first.
const char kUnusualSource[] = R"(comment_char %
escape_char /
LC_CTYPE
copy "POSIX"
END LC_CTYPE
LC_NUMERIC
decimal_point "<U066B>"
thousands_sep ""
grouping -1
END LC_NUMERIC
LC_MONETARY
int_curr_symbol "JPY "
currency_symbol "<UFFE5>"
mon_decimal_point "."
mon_thousands_sep ","
mon_grouping 3
positive_sign ""
negative_sign "-"
int_frac_digits 0
frac_digits 0
p_cs_precedes 1
p_sep_by_space 0
n_cs_precedes 1
n_sep_by_space 0
n_sign_posn 1
p_sign_posn 1
END LC_MONETARY
LC_TIME
abday "Su";"Mo";"Tu";"We";"Th";"Fr";"Sa"
day "Sunday";"Monday";"Tuesday";"Wednesday";"Thursday";"Friday";"Saturday"
abmon "Ja";"Fe";"Ma";"Ap";"My";"Jn";"Jl";"Au";"Se";"Oc";"No";"De"
mon "Jan";"Feb";"<U2163>";"Apr";"May";"Jun";"Jul";"Aug";"Sep";"Oct";"Nov";"Dec"
d_t_fmt "%a %e %b %Y %T"
d_fmt "%e. %B %Y"
t_fmt "%p %l.%M.%S"
am_pm "<UFF21><UFF2D>";"<U5348><U5F8C>"
t_fmt_ampm "%p %l.%M.%S"
END LC_TIME
)";

TEST(HandWrittenLocale, FormsAndFallbacksOfItsTexts) {
  if (const auto error = MakeTestLocaleFromSource("xx_XZ.UTF-8", kUnusualSource, "UTF-8")) GTEST_SKIP() << *error;
  UseTestLocales();
  const RegionalSettings s = ReadRegionalSettings(LocaleNames{"xx_XZ.UTF-8", "xx_XZ.UTF-8", "xx_XZ.UTF-8"});
  // A mark without a form and an empty mark are different cases: the first takes its fallback, the
  // second stays empty and does not become ','.
  EXPECT_EQ(s.DecimalMark, '.');  // the Arabic decimal separator has no form
  EXPECT_EQ(s.GroupMark, '\0');   // none in the locale: none written
  EXPECT_EQ(s.MoneySymbol, "\xA5");
  EXPECT_EQ(s.DateMark, '.');
  // From d_fmt "%e. %B %Y": the first gap gives the mark '.' and a quoted blank, while the second
  // gap is a blank alone, which is not the mark, and is quoted whole.
  EXPECT_EQ(s.ShortDatePattern, "d/' 'mmmm' 'yyyy");
  EXPECT_EQ(s.TimeMark, '.');
  // From t_fmt "%p %l.%M.%S": %p before the hour puts AMPM first, and %l gives the single h. Each
  // ':' stands for TimeMark, hence the periods in "pm 2.05.09" below.
  EXPECT_EQ(s.LongTimePattern, "AMPM h:mm:ss");
  EXPECT_EQ(s.AmText, "AM");         // fullwidth letters: their forms
  EXPECT_EQ(s.PmText, "pm");         // no form: the fallback
  EXPECT_EQ(s.MonthNames[2], "IV");  // the Roman numeral four
  EXPECT_EQ(s.DayAbbrevs[0], "Su");
  const TDateTimeParts value{2024, 3, 7, 14, 5, 9, 0};
  EXPECT_EQ(ApplyPattern(s.ShortDatePattern, value, s), "7. IV 2024");
  EXPECT_EQ(ApplyPattern(s.LongTimePattern, value, s), "pm 2.05.09");
  // The thousands are not separated although mon_thousands_sep is ",": amounts use GroupMark,
  // which follows the empty thousands_sep of LC_NUMERIC.
  EXPECT_EQ(MoneyText(-1234567.5, s),
            "-\xA5"
            "1234568");
  EXPECT_EQ(GeneralNumberText(1.0 / 3, 15, s), "0.333333333333333");
}

// For UTF-8 documents the same locale's texts and marks are its own
// characters, as they are: the Arabic decimal separator (two bytes), the
// fullwidth yen, the Roman numeral, the fullwidth and the Chinese designators.
TEST(HandWrittenLocale, Utf8KeepsItsCharacters) {
  if (const auto error = MakeTestLocaleFromSource("xx_XZ.UTF-8", kUnusualSource, "UTF-8")) GTEST_SKIP() << *error;
  UseTestLocales();
  const RegionalSettings s =
      ReadRegionalSettings(LocaleNames{"xx_XZ.UTF-8", "xx_XZ.UTF-8", "xx_XZ.UTF-8"}, Charset::kUtf8);
  // The formatting functions below are given s and no charset of their own, so the settings have
  // to carry it.
  EXPECT_EQ(s.charset, Charset::kUtf8);
  EXPECT_EQ(s.DecimalMark, TMark::Of("\xD9\xAB"));
  EXPECT_EQ(s.GroupMark, TMark());
  EXPECT_EQ(s.MoneySymbol, "\xEF\xBF\xA5");
  EXPECT_EQ(s.DateMark, '.');
  EXPECT_EQ(s.ShortDatePattern, "d/' 'mmmm' 'yyyy");
  EXPECT_EQ(s.TimeMark, '.');
  EXPECT_EQ(s.AmText, "\xEF\xBC\xA1\xEF\xBC\xAD");
  EXPECT_EQ(s.PmText, "\xE5\x8D\x88\xE5\xBE\x8C");
  EXPECT_EQ(s.MonthNames[2], "\xE2\x85\xA3");
  const TDateTimeParts value{2024, 3, 7, 14, 5, 9, 0};
  EXPECT_EQ(ApplyPattern(s.ShortDatePattern, value, s), "7. \xE2\x85\xA3 2024");
  EXPECT_EQ(ApplyPattern(s.LongTimePattern, value, s), "\xE5\x8D\x88\xE5\xBE\x8C 2.05.09");
  // The literal is split because a \x escape takes in all hexadecimal digits that follow it, and
  // the digits of the amount would become part of the last byte.
  EXPECT_EQ(MoneyText(-1234567.5, s), "-\xEF\xBF\xA5" "1234568");
  EXPECT_EQ(GeneralNumberText(1.0 / 3, 15, s), "0\xD9\xAB" "333333333333333");
}

}  // namespace
