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

  // Points the alias UserData at `folder`, with a fresh session.
  void UseAliasFolder(const fs::path& folder, const char* iniName) {
    const std::string aliases = work_.File(iniName);
    WriteFileBytes(aliases, "[UserData]\nPATH=" + folder.string() + "\n");
    qputenv("ZERV2HTM_ALIASES", QByteArray::fromStdString(aliases));
    TSession::Default().Reset();
  }

  // Exports the alias through the window into a new folder and compares every
  // document with the set of expected documents `set`.
  void ExportAndCompare(const char* set) {
    TempDir out;
    FakeBrowser browser;
    RecordingErrorBox box;
    browser.answer = out.path().string();
    TfrmZerv2HTMSeams seams;
    seams.folderBrowser = &browser;
    seams.errorBox = &box;
    TfrmZerv2HTM window(std::move(seams));
    box.window = &window;
    window.show();
    window.btnExport->click();
    QVERIFY2(box.shown.empty(), box.shown.empty() ? "" : box.shown[0].text.c_str());
    QVERIFY(window.btnExport->isEnabled());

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
  void initTestCase() { saved_ = ProgramRegionalSettings(); }
  void cleanup() { StoreProgramRegionalSettings(saved_); }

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
};

QTEST_MAIN(SampleExportTest)
#include "SampleExport_qtest.moc"
