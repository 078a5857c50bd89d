// The compiled cell formats: dates and timestamps met again in a column read as
// they did the first time, days far apart and odd values among them, and a
// store of the program's settings in the middle of a document, which reaches
// every cell after it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "html/CellText.h"
#include "html/TableProducer.h"
#include "support/MemDataSet.h"
#include "support/UsSettings.h"

namespace {

constexpr std::int32_t kMarch7 = 738952;    // Thursday 7 March 2024
constexpr std::int32_t kLater = 755336;     // Monday 14 January 2069, 16384 days later
constexpr std::int64_t kDay = 86400000;
constexpr std::int64_t k140509 = 50709000;  // 14:05:09

struct Text {
  double value;  // a day number, or a timestamp's milliseconds
  const char* text;
};

TEST(CellFormats, DaysMetAgainKeepTheirTexts) {
  struct Case {
    const char* pattern;
    std::vector<Text> texts;  // in this order, twice
  };
  const Case cases[] = {
      {"M/d/yyyy",
       {{kMarch7, "3/7/2024"}, {kLater, "1/14/2069"}, {kMarch7, "3/7/2024"}, {0, "0/0/0000"}, {-5, "0/0/0000"}}},
      {"dddd, mmmm d, yyyy", {{kMarch7, "Thursday, March 7, 2024"}, {kLater, "Monday, January 14, 2069"}}},
      // Long texts.
      {"dddd dddd dddd!!", {{kMarch7, "Thursday Thursday Thursday!!"}, {kMarch7 + 1, "Friday Friday Friday!!"}}},
      // At midnight the time tokens read 0.
      {"d h:nn AMPM", {{kMarch7, "7 12:00 AM"}, {kMarch7, "7 12:00 AM"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    RegionalSettings s = UsSettings();
    s.ShortDatePattern = c.pattern;
    TCellFormats formats(s);
    for (int round = 0; round < 2; ++round) {
      for (const Text& t : c.texts) {
        std::string out = "<";
        formats.AppendDate(out, static_cast<std::int32_t>(t.value));
        EXPECT_EQ(out, std::string("<") + t.text);
      }
    }
  }
}

TEST(CellFormats, TimestampsOfADayMetAgain) {
  struct Case {
    const char* datePattern;
    const char* timePattern;
    std::vector<Text> texts;  // in this order, twice
  };
  const double march7 = static_cast<double>(kMarch7 * kDay);
  const double later = static_cast<double>(kLater * kDay);
  const Case cases[] = {
      {"M/d/yyyy",
       "h:mm:ss AMPM",
       {{march7, "3/7/2024"},
        {march7 + 500, "3/7/2024"},
        {march7 + 1000, "3/7/2024 12:00:01 AM"},
        {march7 + k140509, "3/7/2024 2:05:09 PM"},
        {later + k140509, "1/14/2069 2:05:09 PM"},
        {march7 + k140509 + 1000, "3/7/2024 2:05:10 PM"},
        {-1, "0/0/0000"},
        {3600000, "0/0/0000 1:00:00 AM"}}},
      // The date part ends where a token reads the time.
      {"M/d/yyyy h", "h:mm:ss AMPM", {{march7 + k140509, "3/7/2024 14 2:05:09 PM"}, {march7, "3/7/2024 0"}}},
      // A time part that reads the date.
      {"M/d/yyyy", "h:nn d", {{march7 + k140509, "3/7/2024 14:05 7"}, {later + k140509, "1/14/2069 14:05 14"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.datePattern) + " | " + c.timePattern);
    RegionalSettings s = UsSettings();
    s.ShortDatePattern = c.datePattern;
    s.LongTimePattern = c.timePattern;
    TCellFormats formats(s);
    for (int round = 0; round < 2; ++round) {
      for (const Text& t : c.texts) {
        std::string out;
        formats.AppendTimestamp(out, t.value);
        EXPECT_EQ(out, t.text);
      }
    }
  }
}

TEST(CellFormats, LoadingTheSettingsRaisesTheGeneration) {
  const RegionalSettings saved = ProgramRegionalSettings();
  const TRegionalSettingsSource& source = ProgramRegionalSettingsSource();
  const std::uint64_t before = source.Generation();
  LoadRegionalSettings();
  EXPECT_NE(source.Generation(), before);
  StoreProgramRegionalSettings(saved);
}

RegionalSettings GermanSettings() {
  RegionalSettings german = UsSettings();
  german.DecimalMark = ',';
  german.DateMark = '.';
  german.ShortDatePattern = "dd/mm/yyyy";
  german.LongTimePattern = "hh:mm:ss";
  return german;
}

// Three records of a date, a time, a timestamp and a number, with `onSecond`
// run on the move to the second record.
void FillDateTimeRecords(TMemDataSet& data, std::function<void()> onSecond) {
  data.AddColumn("D", ftDate);
  data.AddColumn("T", ftTime);
  data.AddColumn("S", ftDateTime);
  data.AddColumn("F", ftFloat);
  const double stamp = static_cast<double>(kMarch7 * kDay + k140509);
  for (int i = 0; i < 3; ++i) {
    data.AppendRecord(
        {TMemValue::Integer(kMarch7), TMemValue::Integer(k140509), TMemValue::Float(stamp), TMemValue::Float(2.5)});
  }
  data.AfterScroll = [scrolls = 0, onSecond = std::move(onSecond)](TDataSet&) mutable {
    if (++scrolls == 2 && onSecond) onSecond();
  };
}

constexpr const char* kHeadingRow =
    "<Table Width=\"100%\" Border=1>\r\n"
    "<TR><TH>D</TH><TH>T</TH><TH>S</TH><TH>F</TH></TR>\r\n";
constexpr const char* kUsRow = "<TR><TD>3/7/2024</TD><TD>2:05:09 PM</TD><TD>3/7/2024 2:05:09 PM</TD><TD>2.5</TD></TR>\r\n";
constexpr const char* kGermanRow =
    "<TR><TD>07.03.2024</TD><TD>14:05:09</TD><TD>07.03.2024 14:05:09</TD><TD>2,5</TD></TR>\r\n";

// The program's settings stored while the rows are being written (as the
// message pump does on a settings-change notice) reach every cell after the
// store, in a producer that follows them as the export's does.
TEST(CellFormats, SettingsStoredMidDocumentReachEveryLaterCell) {
  const RegionalSettings saved = ProgramRegionalSettings();
  StoreProgramRegionalSettings(UsSettings());
  const RegionalSettings german = GermanSettings();

  TMemDataSet data;
  FillDateTimeRecords(data, [&] { StoreProgramRegionalSettings(german); });
  data.Open();
  TDataSetTableProducer producer;
  producer.FollowRegionalSettings(ProgramRegionalSettingsSource());
  producer.SetDataSet(&data);
  const std::string document = producer.DocumentText();
  StoreProgramRegionalSettings(saved);

  EXPECT_EQ(document,
            "<Table Width=\"100%\" Border=1>\r\n"
            "<TR><TH>D</TH><TH>T</TH><TH>S</TH><TH>F</TH></TR>\r\n"
            "<TR><TD>3/7/2024</TD><TD>2:05:09 PM</TD><TD>3/7/2024 2:05:09 PM</TD><TD>2.5</TD></TR>\r\n"
            "<TR><TD>07.03.2024</TD><TD>14:05:09</TD><TD>07.03.2024 14:05:09</TD><TD>2,5</TD></TR>\r\n"
            "<TR><TD>07.03.2024</TD><TD>14:05:09</TD><TD>07.03.2024 14:05:09</TD><TD>2,5</TD></TR>\r\n"
            "</Table>");
}

// A producer writes by the settings it is given and reads the program's only
// when it follows them: by default the fallbacks, else a set of its own, or a
// source of its own whose store on the move to the second record reaches the
// rows after it. The program's settings, odd marks here, reach none of them.
TEST(CellFormats, TheProducerWritesByTheSettingsItIsGiven) {
  const RegionalSettings saved = ProgramRegionalSettings();
  RegionalSettings odd = UsSettings();
  odd.DecimalMark = '?';
  odd.ShortDatePattern = "yyyy-mm-dd";
  odd.LongTimePattern = "hh.nn.ss";
  StoreProgramRegionalSettings(odd);
  const std::string fallbackRow =
      "<TR><TD>3/7/24</TD><TD>2:05:09 pm</TD><TD>3/7/24 2:05:09 pm</TD><TD>2.5</TD></TR>\r\n";

  enum class Given { kNothing, kOwnSet, kOwnSetStoredAgain, kSourceStoredTo };
  struct Case {
    Given given;
    const char* what;
    std::string rows;
  };
  const Case cases[] = {
      {Given::kNothing, "nothing: the fallbacks", fallbackRow + fallbackRow + fallbackRow},
      {Given::kOwnSet, "a set", std::string(kGermanRow) + kGermanRow + kGermanRow},
      // A set given while the rows are written reaches the rows after it.
      {Given::kOwnSetStoredAgain, "a set, then another", std::string(kUsRow) + kGermanRow + kGermanRow},
      {Given::kSourceStoredTo, "a source stored to", std::string(kUsRow) + kGermanRow + kGermanRow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRegionalSettingsSource source(UsSettings());
    TDataSetTableProducer producer;
    TMemDataSet data;
    std::function<void()> onSecond;
    switch (c.given) {
      case Given::kNothing: break;
      case Given::kOwnSet: producer.SetRegionalSettings(GermanSettings()); break;
      case Given::kOwnSetStoredAgain:
        producer.SetRegionalSettings(UsSettings());
        onSecond = [&] { producer.SetRegionalSettings(GermanSettings()); };
        break;
      case Given::kSourceStoredTo:
        producer.FollowRegionalSettings(source);
        onSecond = [&] { source.Store(GermanSettings()); };
        break;
    }
    FillDateTimeRecords(data, onSecond);
    data.Open();
    producer.SetDataSet(&data);
    EXPECT_EQ(producer.DocumentText(), kHeadingRow + c.rows + "</Table>");
    producer.SetDataSet(nullptr);
  }
  StoreProgramRegionalSettings(saved);
}

}  // namespace
