// Date-time patterns applied by the regional settings: every token, the
// decisions that depend on the tokens around one, quoted text, nesting and
// the cut after 256 characters.
#include "html/DatePattern.h"

#include <gtest/gtest.h>

#include <string>

#include "support/UsSettings.h"

namespace {

// The time parts default to zero, so At(y, m, d) is midnight of that date. That matters for "c",
// which leaves the time out when hour, minute and second are zero.
TDateTimeParts At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  return TDateTimeParts{year, month, day, hour, minute, second, ms};
}

TEST(ApplyPattern, ExamplesOfUsAndGermanSettings) {
  const RegionalSettings us = UsSettings();
  EXPECT_EQ(ApplyPattern(us.ShortDatePattern, At(2024, 3, 7), us), "3/7/2024");
  EXPECT_EQ(ApplyPattern(us.LongTimePattern, At(0, 0, 0, 14, 5, 9), us), "2:05:09 PM");
  // Hour 0 shows as 12 because the pattern has an AM/PM marker; the German pattern below has none
  // and shows the same midnight as 00.
  EXPECT_EQ(ApplyPattern(us.LongTimePattern, At(0, 0, 0), us), "12:00:00 AM");
  // Half a second past midnight still counts as no time for "c"; the next line shows that one
  // whole second is enough to bring the time back.
  EXPECT_EQ(ApplyPattern("c", At(2024, 3, 7, 0, 0, 0, 500), us), "3/7/2024");
  EXPECT_EQ(ApplyPattern("c", At(2024, 3, 7, 0, 0, 1), us), "3/7/2024 12:00:01 AM");

  RegionalSettings de = us;
  // Upper-case MM works like mm, and the dots are plain text. DateMark replaces only "/", so it
  // has no part in this result.
  de.ShortDatePattern = "dd.MM.yyyy";
  de.DateMark = '.';
  de.LongTimePattern = "hh:mm:ss";
  EXPECT_EQ(ApplyPattern(de.ShortDatePattern, At(2024, 3, 7), de), "07.03.2024");
  EXPECT_EQ(ApplyPattern(de.LongTimePattern, At(0, 0, 0, 14, 5, 9), de), "14:05:09");
  EXPECT_EQ(ApplyPattern(de.LongTimePattern, At(0, 0, 0), de), "00:00:00");

  RegionalSettings markerFirst = us;
  // The marker also counts when it stands before the hour, so "h" can't decide by looking only at
  // what follows it.
  markerFirst.LongTimePattern = "AMPM h:mm:ss";
  EXPECT_EQ(ApplyPattern(markerFirst.LongTimePattern, At(0, 0, 0, 14, 5, 9), markerFirst), "PM 2:05:09");
}

TEST(ApplyPattern, EveryToken) {
  RegionalSettings s = UsSettings();
  s.DateMark = '-';  // odd marks show where "/" and ":" go
  s.TimeMark = '.';
  // Day, month, minute and second are different single digits, so a mixed-up token or a missing
  // leading zero shows in the text.
  const TDateTimeParts v = At(2024, 3, 7, 14, 5, 9, 45);  // a Thursday
  // Runs longer than the longest form of most letters act as that form, but "a" stops at four:
  // "aaaaa" is the day name and then a plain "a". A marker spelled with a slash takes its letters
  // from the pattern, so "Am/pM" gives "pM" in the afternoon. "am/p" is no marker and falls apart
  // into a plain "a", the month 3, the date mark and a plain "p".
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

// "m" means minutes when the last token before it was an hour. Spaces, quoted text, ":" and "/" in
// between don't break the link, but an unquoted letter, another date or time token or the AM/PM
// marker does. As minutes, "mmm" and "mmmm" give two digits, not a month name.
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

// Each "h" looks ahead for a marker on its own, and the search ends at the next "h". In "h h
// am/pm" at 14 the first one finds none and gives 14, while the second gives 2.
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
    // The hour is part of the trace because "hh AMPM" is tried at several hours.
    SCOPED_TRACE(std::string(c.pattern) + " @" + std::to_string(c.hour));
    EXPECT_EQ(ApplyPattern(c.pattern, At(2024, 3, 7, c.hour, 5, 9), s), c.text);
  }
}

// A quote ends only at the same kind of quote, and doubling it is no escape: 'it''s' is two quoted
// pieces side by side, which gives "its".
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
  // Applied as a nested pattern, only the leading "d" gives text. The five tokens after it would
  // each nest again and give nothing, which leaves the six dots.
  s.ShortDatePattern = "d.ddddd.c.t.tt.dddddd.";
  s.LongTimePattern = "h:nn AMPM";
  const TDateTimeParts v = At(2024, 3, 7, 14, 5, 9);
  EXPECT_EQ(ApplyPattern("ddddd", v, s), "7......");
  EXPECT_EQ(ApplyPattern("c", v, s), "7...... 2:05 PM");
  // At midnight "c" drops the space along with the time.
  EXPECT_EQ(ApplyPattern("c", At(2024, 3, 7), s), "7......");
  // A short time pattern that names itself would otherwise expand without end.
  s.ShortTimePattern = "t";
  EXPECT_EQ(ApplyPattern("[t]", v, s), "[]");
}

TEST(ApplyPattern, CutAfter256Characters) {
  const RegionalSettings s = UsSettings();
  const TDateTimeParts v = At(2024, 3, 7);
  EXPECT_EQ(ApplyPattern(std::string(300, 'x'), v, s), std::string(256, 'x'));
  // The cut may fall inside the text of a token: 250 characters leave room for six of the eight
  // letters of "Thursday".
  EXPECT_EQ(ApplyPattern(std::string(250, 'x') + "dddd", v, s), std::string(250, 'x') + "Thursd");
  EXPECT_EQ(ApplyPattern(std::string(256, 'x') + "dddd", v, s), std::string(256, 'x'));
  // Numbers and marks right at the cut, with room for the whole pattern and without.
  EXPECT_EQ(ApplyPattern(std::string(240, 'x') + "yyyy", v, s), std::string(240, 'x') + "2024");
  // 252 and 4 make exactly 256, so the year is whole; one more "x" on the next line costs its last
  // digit.
  EXPECT_EQ(ApplyPattern(std::string(252, 'x') + "yyyy", v, s), std::string(252, 'x') + "2024");
  EXPECT_EQ(ApplyPattern(std::string(253, 'x') + "yyyy", v, s), std::string(253, 'x') + "202");
  EXPECT_EQ(ApplyPattern(std::string(250, 'x') + "mm/dd/yyyy", v, s), std::string(250, 'x') + "03/07/");
  EXPECT_EQ(ApplyPattern(std::string(255, 'x') + "h:nn", At(2024, 3, 7, 14, 5, 9), s), std::string(255, 'x') + "1");
  // The limit counts only what this call appends, not what the string already held, so the result
  // is 3 + 256 characters long.
  std::string out = "abc";
  AppendPattern(out, std::string(300, '#'), v, s);
  EXPECT_EQ(out, "abc" + std::string(256, '#'));
}

// In UTF-8 the cut counts characters and never cuts one in half: 256 Hebrew
// letters are 512 bytes, a day name of two-byte letters stops at a whole one.
TEST(ApplyPattern, Utf8CutAfter256Characters) {
  RegionalSettings s = UsSettings();
  s.charset = Charset::kUtf8;
  // Names are indexed from Sunday at 0, so 4 is Thursday.
  s.DayNames[4] = "\xD7\x97\xD7\x9E\xD7\x99\xD7\xA9\xD7\x99";  // Thursday in Hebrew, five letters
  s.DateMark = TMark::Of("\xE2\x80\xA4");                     // one dot leader, three bytes
  std::string alefs;
  for (int i = 0; i < 300; ++i) alefs += "\xD7\x90";
  const TDateTimeParts v = At(2024, 3, 7);
  EXPECT_EQ(ApplyPattern(alefs, v, s), alefs.substr(0, 512));
  // Three of the five letters fit after 253 characters, and the result is 259 bytes long. A limit
  // counted in bytes would stop after one letter and half of the next.
  EXPECT_EQ(ApplyPattern(std::string(253, 'x') + "dddd", v, s), std::string(253, 'x') + "\xD7\x97\xD7\x9E\xD7\x99");
  EXPECT_EQ(ApplyPattern(std::string(250, 'x') + "m/d/yyyy", v, s),
            std::string(250, 'x') + "3\xE2\x80\xA4" "7\xE2\x80\xA4" "20");
  // The mark is the 256th character and is kept with all three bytes, although it ends at byte
  // 258.
  EXPECT_EQ(ApplyPattern(std::string(255, 'x') + "/", v, s), std::string(255, 'x') + "\xE2\x80\xA4");
  EXPECT_EQ(ApplyPattern("dddd", v, s), "\xD7\x97\xD7\x9E\xD7\x99\xD7\xA9\xD7\x99");
}

TEST(ApplyPattern, DateOfDayZeroAndEra) {
  const RegionalSettings s = UsSettings();
  // Day zero counts as a Sunday, while month 0 has no name and leaves the brackets empty. "yyyy"
  // pads the year to four digits, but a single "e" doesn't pad.
  EXPECT_EQ(ApplyPattern("dddd ddd d/m/yy yyyy [mmm][mmmm] g e", At(0, 0, 0), s), "Sunday Sun 0/0/00 0000 [][] A.D. 0");
  EXPECT_EQ(ApplyPattern("yy yyyy e ee", At(5, 1, 1), s), "05 0005 5 05");
}

// Pattern and value stay the same while the settings change, so anything remembered under the
// pattern's text alone would give the old date format or day name here.
TEST(ApplyPattern, PatternsFollowTheSettingsOfTheMoment) {
  RegionalSettings s = UsSettings();
  const TDateTimeParts v = At(2024, 3, 7);
  EXPECT_EQ(ApplyPattern("ddddd", v, s), "3/7/2024");
  s.ShortDatePattern = "yyyy-mm-dd";
  EXPECT_EQ(ApplyPattern("ddddd", v, s), "2024-03-07");
  s.DayNames[4] = "Donnerstag";
  EXPECT_EQ(ApplyPattern("dddd", v, s), "Donnerstag");
}

}  // namespace
