#include "html/LocaleText.h"

#include <gtest/gtest.h>

#include <QChar>
#include <QList>
#include <QString>
#include <optional>
#include <string>

#include "db/text/Windows1252.h"
#include "html/DatePattern.h"

namespace {

TEST(LocaleText, EachCharacterItsFormOrAQuestionMark) {
  struct Case {
    const char* utf8;
    const char* text;      // LocaleText
    const char* writable;  // WritableLocaleText, nullptr for none
  } cases[] = {
      // clang-format off
      {"M\xC3\xA4rz", "M\xE4rz", "M\xE4rz"},
      {"\xE2\x82\xAC", "\x80", "\x80"},                          // the euro sign has a byte of its own
      {"\xEF\xBF\xA5", "\xA5", "\xA5"},                          // fullwidth yen: its compatibility form
      {"\xEF\xBC\xA1\xEF\xBC\xAD", "AM", "AM"},                  // fullwidth letters
      {"\xEF\xAC\x81n", "fin", "fin"},                           // a ligature of two letters
      {"\xC2\xB5", "\xB5", "\xB5"},                              // the micro sign is kept, not made a mu
      {"\xE2\x80\xAF" "1\xE2\x80\x89" "2", "\xA0" "1\xA0" "2", "\xA0" "1\xA0" "2"},  // narrow, thin spaces
      {"\xE2\x80\x8F-\xE2\x88\x92", "--", "--"},                 // a direction mark dropped, the minus sign
      {"\xE2\x82\xA9", "?", nullptr},                            // the won sign has no form
      {"\xE5\x8D\x88\xE5\x89\x8D", "??", nullptr},
      {"\xF0\x9D\x90\x80", "A", "A"},                            // mathematical bold A, beyond the BMP
      {"\xC2\x85", "?", nullptr},                                // a C1 control is no character of 1252
      {"a\xFF" "b", "a?b", nullptr},                             // a byte that begins no UTF-8 character
      {"", "", ""},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(LocaleText(c.utf8), c.text);
    const std::optional<std::string> writable = WritableLocaleText(c.utf8);
    if (c.writable == nullptr) {
      EXPECT_EQ(writable, std::nullopt);
    } else {
      EXPECT_EQ(writable, std::optional<std::string>(c.writable));
    }
  }
}

TEST(LocaleText, MarkIsTheFirstCharacterThatIsWritten) {
  struct Case {
    const char* utf8;
    std::optional<char> mark;
  } cases[] = {
      {",", ','},
      {"\xE2\x80\xAF", '\xA0'},
      {"\xE2\x80\x99", '\x92'},
      {"\xE2\x80\x8F/", '/'},  // a direction mark before it
      {"", '\0'},              // an empty value stays empty
      {"\xE2\x80\x8F", '\0'},
      {"\xD9\xAB", std::nullopt},  // the Arabic decimal separator has no form
      {"\xE6\x99\x82x", std::nullopt},
      {".\xE6\x99\x82", '.'},  // only the first character counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(LocaleMark(c.utf8), c.mark);
  }
}

// For UTF-8 documents texts stay as they are; only a byte that is no UTF-8
// has no form (U+FFFD in a text, none for a mark or a designator). A mark is
// the first character that is no format character, all of its bytes.
TEST(LocaleText, Utf8KeepsEveryCharacter) {
  struct Case {
    const char* utf8;
    const char* text;      // LocaleText
    const char* writable;  // WritableLocaleText, nullptr for none
    std::optional<TMark> mark;
  } cases[] = {
      {"\xE2\x82\xA9 1", "\xE2\x82\xA9 1", "\xE2\x82\xA9 1", TMark::Of("\xE2\x82\xA9")},  // the won sign
      {"\xE2\x80\xAF", "\xE2\x80\xAF", "\xE2\x80\xAF", TMark::Of("\xE2\x80\xAF")},        // narrow no-break space
      {"\xE2\x80\x8F\xD9\xAB", "\xE2\x80\x8F\xD9\xAB", "\xE2\x80\x8F\xD9\xAB", TMark::Of("\xD9\xAB")},
      {"\xF0\x9D\x90\x80x", "\xF0\x9D\x90\x80x", "\xF0\x9D\x90\x80x", TMark::Of("\xF0\x9D\x90\x80")},  // four bytes
      {"\xE2\x80\x8F", "\xE2\x80\x8F", "\xE2\x80\x8F", TMark()},  // a direction mark alone: no mark
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b", nullptr, TMark('a')},
      {"\xFF" ",", "\xEF\xBF\xBD,", nullptr, std::nullopt},
      {"", "", "", TMark()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(LocaleText(c.utf8, Charset::kUtf8), c.text);
    const std::optional<std::string> writable = WritableLocaleText(c.utf8, Charset::kUtf8);
    if (c.writable == nullptr) {
      EXPECT_EQ(writable, std::nullopt);
    } else {
      EXPECT_EQ(writable, std::optional<std::string>(c.writable));
    }
    EXPECT_EQ(LocaleMark(c.utf8, Charset::kUtf8), c.mark);
  }
}

// Qt's normalisation is an independent reading of the Unicode data: every
// character that Windows-1252 lacks has the form Qt's NFKC gives it when all
// of that form is in the code page, and none otherwise.
TEST(LocaleCharWindows1252, CompatibilityFormsAgreeWithQtsNormalisation) {
  int checked = 0;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (QChar::unicodeVersion(c) == QChar::Unicode_Unassigned || QChar::unicodeVersion(c) > QChar::Unicode_14_0) {
      continue;
    }
    std::string ours;
    const bool known = AppendLocaleCharWindows1252(c, ours);
    if (UnicodeToWindows1252(c) && (c < 0x80 || c > 0x9F)) continue;  // its own byte
    if ((c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x2212 || c == 0x2010 || c == 0x2011) {
      continue;  // rules of their own
    }
    if (QChar::category(c) == QChar::Other_Format) {
      EXPECT_TRUE(known && ours.empty()) << std::hex << static_cast<unsigned>(c);
      continue;
    }
    std::optional<std::string> expected;
    if (QChar::decompositionTag(c) != QChar::NoDecomposition) {
      const QString form = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC);
      std::string bytes;
      bool all = true;
      for (const char32_t f : form.toUcs4()) {
        const std::optional<unsigned char> b = f >= 0x80 && f <= 0x9F ? std::nullopt : UnicodeToWindows1252(f);
        if (!b) all = false;
        if (b) bytes.push_back(static_cast<char>(*b));
      }
      if (all && form != QString::fromUcs4(&c, 1)) expected = bytes;
      ++checked;
    }
    if (expected) {
      EXPECT_TRUE(known) << std::hex << static_cast<unsigned>(c);
      EXPECT_EQ(ours, *expected) << std::hex << static_cast<unsigned>(c);
    } else {
      EXPECT_FALSE(known) << std::hex << static_cast<unsigned>(c) << " gave " << ours;
    }
  }
  EXPECT_GT(checked, 5000);  // the decomposable characters were compared
}

TEST(PatternWriter, TokensSeparatorsAndQuotedText) {
  PatternWriter a;
  a.Token('d', 2);
  a.Literal(".");
  a.Token('m', 2);
  a.Separator('/');
  a.Token('y', 4);
  EXPECT_EQ(a.Finish(), "dd'.'mm/yyyy");

  PatternWriter apart;  // neighbouring runs of one letter stay two tokens
  apart.Token('d', 2);
  apart.Token('d', 1);
  apart.Token('m', 4);
  apart.Token('m', 1);
  EXPECT_EQ(apart.Finish(), "dd''dmmmm''m");

  PatternWriter quotes;  // quotes of either kind in the text are written as themselves
  quotes.Literal("o'clock");
  quotes.Token('d', 1);
  quotes.Literal("a'b\"c");
  const std::string pattern = quotes.Finish();
  EXPECT_EQ(pattern.substr(0, 10), "\"o'clock\"d");
  EXPECT_EQ(ApplyPattern(pattern, TDateTimeParts{2024, 3, 7, 0, 0, 0, 0}, RegionalSettings{}), "o'clock7a'b\"c");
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

TEST(IsCjkLanguage, ByTheLanguageOfTheName) {
  for (const char* name : {"ja_JP.UTF-8", "zh_TW", "ko_KR.EUC-KR", "yue_HK", "ja"})
    EXPECT_TRUE(IsCjkLanguage(name)) << name;
  for (const char* name : {"jv_ID", "de_DE", "zu_ZA", "", "C"}) EXPECT_FALSE(IsCjkLanguage(name)) << name;
}

}  // namespace
