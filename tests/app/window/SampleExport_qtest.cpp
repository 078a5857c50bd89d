// The bundled sample database and a set of tables written by Debian's pxlib,
// exported through the real window, its own table, session listing and
// message pump (only the folder choice and the error box are replaced), and
// compared byte for byte with the documents kept in tests/fixtures/expected/.
//
// The regional settings are pinned by each test, so the documents do not
// depend on the machine. The expected documents were checked by hand against
// the document and cell text rules; never replace them with what the code
// prints without checking them again. To write the documents of a run into
// the fixture folder for such a check, run this test with
// ZERV_WRITE_EXPECTED=1; the comparisons are then skipped.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QtTest>

#include "app/window/EventDispatcher.h"
#include "app/window/WindowFakes.h"
#include "db/Session.h"
#include "html/RegionalSettings.h"
#include "support/PxlibTables.h"
#include "support/TempDir.h"
#include "support/UsSettings.h"

namespace fs = std::filesystem;

namespace {

fs::path SourceDir() { return fs::path(qEnvironmentVariable("ZERV_TEST_SOURCE_DIR").toStdString()); }
fs::path BinaryDir() { return fs::path(qEnvironmentVariable("ZERV_TEST_BINARY_DIR").toStdString()); }
fs::path ExpectedDir(const char* set) { return SourceDir() / "tests" / "fixtures" / "expected" / set; }

// The names of the files in `dir`, sorted.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Empty when equal; else where the two first differ, with the bytes around.
std::string Difference(const std::string& actual, const std::string& expected) {
  if (actual == expected) return {};
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const std::size_t from = at > 40 ? at - 40 : 0;
  return "first difference at byte " + std::to_string(at) + " (sizes " + std::to_string(actual.size()) + " and " +
         std::to_string(expected.size()) + ")\n  actual:   " + Printable(actual.substr(from, 100)) +
         "\n  expected: " + Printable(expected.substr(from, 100));
}

// 7 March 2024 is day 738952 (day 1 is 1 January of year 1).
constexpr long kMarch7 = 738952;
constexpr double kMarch7Ms = 738952.0 * 86400000.0;

// Every type pxlib writes, in a table of its own level 7 layout. pxlib leaves
// the descriptor of a plain BLOb field (B, no leader) blank whatever it is
// given, so Picture is null in every row. A BCD text without a decimal point
// makes pxlib write digits that change from run to run ("100" became 1000 or
// 1001), so every BCD text here has a point.
PxTable PxlibAllTypes() {
  PxTable t;
  t.columns = {{"Name", 'A', 24},  {"Born", 'D'},      {"Small", 'S'},       {"Long", 'I'},
               {"Price", '$'},     {"Ratio", 'N'},     {"Flag", 'L'},        {"Notes", 'M', 20},
               {"At", 'T'},        {"Stamp", '@'},     {"Id", '+'},          {"Amount", '#', 4},
               {"Raw", 'Y', 4},    {"Picture", 'B', 10}, {"Styled", 'F', 20}};
  using V = PxValue;
  std::string longNote;
  for (int i = 1; i <= 30; ++i) longNote += "Entry " + std::to_string(i) + " of a long memo in its own block.\r\n";
  t.rows = {
      {V::Text("Bolt & <Nut>"), V::Integer(kMarch7), V::Integer(32767), V::Integer(2147483647), V::Double(1234.5),
       V::Double(1.0 / 3), V::Integer(1), V::Text("one line"), V::Integer(0), V::Double(kMarch7Ms), V::Integer(1),
       V::Text("12.5"), V::Text("\x01\x02\x03\x04"), V::Null(), V::Text("{\\rtf1 x}")},
      {V::Null(), V::Null(), V::Null(), V::Null(), V::Null(), V::Null(), V::Null(), V::Null(), V::Null(), V::Null(),
       V::Integer(2), V::Null(), V::Null(), V::Null(), V::Null()},
      {V::Text("  padded  "), V::Integer(1), V::Integer(-32767), V::Integer(-2147483647), V::Double(-0.006),
       V::Double(1E15), V::Integer(0), V::Text("lf\nlone cr\rcrlf\r\nlfcr\n\rend"), V::Integer(45296999),
       V::Double(kMarch7Ms + 50709999), V::Integer(3), V::Text("-0.0001"), V::Text("\xff"), V::Null(), V::Null()},
      {V::Text("Caf\xE9 \xC0 la carte"), V::Integer(730179), V::Integer(0), V::Integer(0), V::Double(1E16),
       V::Double(-2.5), V::Integer(1), V::Text(longNote), V::Integer(86399999), V::Double(kMarch7Ms + 1000),
       V::Integer(4), V::Text("922337203685477.5807"), V::Text(std::string("\x00\x00\x00\x01", 4)), V::Null(),
       V::Text("x")},
      {V::Text("last"), V::Integer(3652059), V::Integer(-1), V::Integer(1000000), V::Double(0.0),
       V::Double(1234567.5), V::Integer(0), V::Text("<b>&amp;</b> \"quoted\""), V::Integer(1000),
       V::Double(kMarch7Ms + 500), V::Integer(5), V::Text("100.00"), V::Null(), V::Null(), V::Null()},
  };
  return t;
}

// Accented names and texts in code page 850, a level 5 table.
PxTable PxlibCodePage850() {
  PxTable t;
  t.codePage = 850;
  t.version = 50;
  // "Größe" and "Café", "Überweisung", "Ærø", "Señor Núñez" in code page 850.
  t.columns = {{"Gr\x94\xE1" "e", 'A', 30}, {"Memo", 'M', 11}};
  t.rows = {{PxValue::Text("Caf\x82"), PxValue::Text("\x9A" "berweisung")},
            {PxValue::Text("\x92r\x9B"), PxValue::Text("Se\xA4or N\xA3\xA4" "ez\r\n\x8A la carte")}};
  return t;
}

// A keyed table of 1 KiB blocks over many blocks, so the rows come in chain order.
PxTable PxlibKeyed() {
  PxTable t;
  t.blockKiB = 1;
  t.keyFields = 1;
  t.columns = {{"No", 'I'}, {"Label", 'A', 12}};
  for (long i = 1; i <= 120; ++i) t.rows.push_back({PxValue::Integer(i), PxValue::Text("row " + std::to_string(i))});
  return t;
}

PxTable PxlibEmpty() {
  PxTable t;
  t.columns = {{"Code", 'A', 10}, {"Name", 'A', 20}};
  return t;
}

}  // namespace

class SampleExportTest : public QObject {
  Q_OBJECT

  TempDir work_;
  RegionalSettings saved_;
  RegionalSettings savedUtf8_;

  // Points the alias UserData at `folder`, with a fresh session.
  void UseAliasFolder(const fs::path& folder, const char* iniName) {
    const std::string aliases = work_.File(iniName);
    WriteFileBytes(aliases, "[UserData]\nPATH=" + folder.string() + "\n");
    qputenv("ZERV2HTM_ALIASES", QByteArray::fromStdString(aliases));
    TSession::Default().Reset();
  }

  // Exports the alias through the window made with `options` into a new
  // folder; the folder, or an empty path after a failure.
  fs::path Export(const TempDir& out, TExportOptions options = {}) {
    FakeBrowser browser;
    RecordingErrorBox box;
    browser.answer = out.path().string();
    TfrmZerv2HTMSeams seams;
    seams.folderBrowser = &browser;
    seams.errorBox = &box;
    TfrmZerv2HTM window(std::move(seams), options);
    box.window = &window;
    window.show();
    window.btnExport->click();
    if (!box.shown.empty()) qWarning("%s", box.shown[0].text.c_str());
    if (!box.shown.empty() || !window.btnExport->isEnabled()) return {};
    return out.path();
  }

  // Exports the alias through the window into a new folder and compares every
  // document with the set of expected documents `set`.
  void ExportAndCompare(const char* set) {
    TempDir out;
    QVERIFY(!Export(out).empty());

    const fs::path expected = ExpectedDir(set);
    if (qEnvironmentVariableIsSet("ZERV_WRITE_EXPECTED")) {
      fs::create_directories(expected);
      for (const auto& entry : fs::directory_iterator(expected)) fs::remove(entry.path());
      for (const std::string& name : SortedFileNames(out.path())) fs::copy_file(out.path() / name, expected / name);
      QSKIP("documents written into the fixture folder: check them by hand");
    }
    const std::vector<std::string> names = SortedFileNames(out.path());
    QCOMPARE(names, SortedFileNames(expected));
    for (const std::string& name : names) {
      const std::string diff = Difference(ReadFileBytes((out.path() / name).string()),
                                          ReadFileBytes((expected / name).string()));
      QVERIFY2(diff.empty(), (name + ": " + diff).c_str());
    }
  }

 public:
  // The event dispatcher main() installs.
  static void initMain() { ChooseEventDispatcher(); }

 private slots:
  void initTestCase() {
    saved_ = ProgramRegionalSettings();
    savedUtf8_ = ProgramRegionalSettings(Charset::kUtf8);
  }
  void cleanup() {
    StoreProgramRegionalSettings(saved_);
    StoreProgramRegionalSettings(savedUtf8_);
  }

  // The fallbacks: what a user without readable regional settings gets.
  void sampleDatabaseWithFallbackSettings() {
    StoreProgramRegionalSettings(RegionalSettings{});
    UseAliasFolder(BinaryDir() / "sample" / "UserData", "sample.ini");
    ExportAndCompare("sample");
  }

  // Marks that show which text came from which setting.
  void sampleDatabaseWithOddMarks() {
    RegionalSettings s;
    s.DecimalMark = '?';
    s.GroupMark = '~';
    s.MoneySymbol = "EUR";
    s.MoneyDigits = 3;
    s.MoneyPositiveLayout = 3;  // "* $"
    s.MoneyNegativeLayout = 8;  // "-* $"
    s.DateMark = '-';
    s.ShortDatePattern = "yyyy/mm/dd";
    s.TimeMark = '.';
    s.LongTimePattern = "hh:nn:ss AMPM";
    s.AmText = "vorm";
    s.PmText = "nachm";
    StoreProgramRegionalSettings(s);
    UseAliasFolder(BinaryDir() / "sample" / "UserData", "sample.ini");
    ExportAndCompare("sample-odd");
  }

  // Tables of an independent writer, with settings as on a US desktop.
  void pxlibTables() {
    const fs::path data = work_.path() / "pxlib";
    fs::create_directory(data);
    WritePxlibTable((data / "PXALL.DB").string(), PxlibAllTypes());
    WritePxlibTable((data / "PX850.DB").string(), PxlibCodePage850());
    WritePxlibTable((data / "PXKEYED.DB").string(), PxlibKeyed());
    WritePxlibTable((data / "PXEMPTY.DB").string(), PxlibEmpty());
    StoreProgramRegionalSettings(UsSettings());
    UseAliasFolder(data, "pxlib.ini");
    ExportAndCompare("pxlib");
  }

  // The window started with --charset=utf-8: a Hebrew (1255) and a Russian
  // (866) table of the independent writer, with settings of the UTF-8 set
  // (the shekel sign, the narrow no-break space U+202F as the group mark, a
  // Hebrew month name), in UTF-8 documents.
  void pxlibTablesInUtf8() {
    const fs::path data = work_.path() / "utf8";
    fs::create_directory(data);
    PxTable hebrew;
    hebrew.codePage = 1255;
    hebrew.columns = {{"\xF9\xED", 'A', 20}, {"\xF1\xEB\xE5\xED", '$'}, {"\xFA\xE0\xF8\xE9\xEA", 'D'},
                      {"\xE4\xF2\xF8\xE4", 'M', 11}};
    hebrew.rows = {{PxValue::Text("\xE1\xF0\xF7 \xEC\xE0\xE5\xEE\xE9"), PxValue::Double(1234567.5),
                    PxValue::Integer(kMarch7),
                    PxValue::Text("\xF1\xF0\xE9\xF3 \xF8\xE0\xF9\xE9\r\n\xFA\xEC \xE0\xE1\xE9\xE1")}};
    WritePxlibTable((data / "BANKS.DB").string(), hebrew);
    PxTable russian;
    russian.codePage = 866;
    russian.columns = {{"\x88\xAC\xEF", 'A', 20}, {"\x96\xA5\xAD\xA0", '$'}};
    russian.rows = {{PxValue::Text("\x80\xE1\xAF\xA8\xE0\xA8\xAD \xFC" "1"), PxValue::Double(-1234.5)}};
    WritePxlibTable((data / "DRUGS.DB").string(), russian);

    RegionalSettings s;
    s.charset = Charset::kUtf8;
    s.DecimalMark = '.';
    s.GroupMark = TMark::Of("\xE2\x80\xAF");
    s.MoneySymbol = "\xE2\x82\xAA";
    s.MoneyDigits = 2;
    s.MoneyPositiveLayout = 3;  // "* $"
    s.MoneyNegativeLayout = 8;  // "-* $"
    s.ShortDatePattern = "d mmmm yyyy";
    s.MonthNames[2] = "\xD7\x9E\xD7\xA8\xD7\xA5";
    StoreProgramRegionalSettings(s);
    UseAliasFolder(data, "utf8.ini");
    TempDir out;
    TExportOptions options;
    options.charset = Charset::kUtf8;
    QVERIFY(!Export(out, options).empty());
    const std::string head = "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<html>\r\n<head>\r\n"
                             "  <meta content=\"text/html;charset=UTF-8\" http-equiv=\"Content-Type\">\r\n  <title>";
    const std::string table = "</title>\r\n</head>\r\n<body>\r\n<Table Width=\"100%\" Border=1>\r\n";
    const std::string foot = "</Table>\r\n</body>\r\n</html>\r\n";
    // UTF-8: the names and texts of the tables, the settings' symbol, mark and month.
    const std::string banks = head + "BANKS" + table +
                              "<TR><TH>שם</TH><TH>סכום</TH><TH>תאריך</TH><TH>הערה</TH></TR>\r\n"
                              "<TR><TD>בנק לאומי</TD><TD>1\u202F234\u202F567.50 ₪</TD><TD>7 מרץ 2024</TD>"
                              "<TD>סניף ראשי\r\nתל אביב</TD></TR>\r\n" +
                              foot;
    const std::string drugs = head + "DRUGS" + table + "<TR><TH>Имя</TH><TH>Цена</TH></TR>\r\n"
                              "<TR><TD>Аспирин №1</TD><TD>-1\u202F234.50 ₪</TD></TR>\r\n" + foot;
    QCOMPARE(SortedFileNames(out.path()), (std::vector<std::string>{"BANKS.htm", "DRUGS.htm"}));
    const std::string banksDiff = Difference(ReadFileBytes((out.path() / "BANKS.htm").string()), banks);
    QVERIFY2(banksDiff.empty(), banksDiff.c_str());
    const std::string drugsDiff = Difference(ReadFileBytes((out.path() / "DRUGS.htm").string()), drugs);
    QVERIFY2(drugsDiff.empty(), drugsDiff.c_str());
  }
};

QTEST_MAIN(SampleExportTest)
#include "SampleExport_qtest.moc"
