// The whole export from real Paradox tables (written by our test writer) in
// an alias folder to the documents, through the window with its own table,
// session listing and message pump; only the user is replaced.
#include <filesystem>

#include <QtTest>

#include "app/EventDispatcher.h"
#include "app/ExportFakes.h"
#include "db/Session.h"
#include "support/TempDir.h"
#include "tools/pxwriter/ParadoxWriter.h"

namespace fs = std::filesystem;
namespace px = pxwriter;

// Runs the export through a real window over tables on disk. initTestCase writes the tables and an
// alias file, names that file in the environment and resets the default session; each test then
// builds a window around a scripted folder choice and a recording error box, clicks the button and
// inspects the output folder. The last test points the shared session at a broken alias and does
// not restore it, so it has to stay after the export test; Qt Test runs slots in the order they
// are declared.
class EndToEndTest : public QObject {
  Q_OBJECT

  TempDir aliasRoot_;
  // Set in initTestCase. A subfolder, so that the alias files in the root do not lie among the
  // tables.
  fs::path data_;

  // The window keeps plain pointers to both fakes, so callers declare them before it and they
  // outlive it. The box gets the window afterwards, to record its state when an error comes up.
  std::unique_ptr<TfrmZerv2HTM> MakeWindow(FakeBrowser& browser, RecordingErrorBox& box) {
    TfrmZerv2HTMSeams seams;
    seams.folderBrowser = &browser;
    seams.errorBox = &box;
    auto window = std::make_unique<TfrmZerv2HTM>(std::move(seams));
    box.window = window.get();
    return window;
  }

 public:
  // The event dispatcher main() installs.
  static void initMain() { ChooseEventDispatcher(); }

 private slots:
  void initTestCase() {
    data_ = aliasRoot_.path() / "data";
    fs::create_directory(data_);
    const std::string aliases = aliasRoot_.File("aliases.ini");
    WriteFileBytes(aliases, "[UserData]\nPATH=" + data_.string() + "\n");
    qputenv("ZERV2HTM_ALIASES", QByteArray::fromStdString(aliases));
    // Must follow the change of the environment variable, so that the session starts afresh with
    // the new alias file.
    TSession::Default().Reset();

    px::WriteTableFiles((data_ / "PARTS.DB").string(), {{'A', 10, "Code"}, {'A', 20, "Name"}},
                        {{px::Str("A1"), px::Str("Bolt")}, {px::Str("A2"), px::Null()}});
    // The name has a second point that the title must keep. The memo mixes a bare LF with CR LF;
    // the document is expected to hold CR LF for both.
    px::WriteTableFiles((data_ / "Notes.2004.DB").string(), {{'A', 5, "Id"}, {'M', 11, "Text"}},
                        {{px::Str("n1"), px::Str("line 1\nline 2\r\nline 3")}, {px::Str("n2"), px::Null()}});
    // This table and the next are there to be filtered out.
    px::WriteTableFiles((data_ / "ADDRESS.DB").string(), {{'A', 5, "Id"}}, {{px::Str("x")}});
    px::WriteTableFiles((data_ / "~tmp.DB").string(), {{'A', 5, "Id"}}, {{px::Str("x")}});
    px::WriteTableFiles((data_ / "EMPTY.DB").string(), {{'A', 10, "Code"}, {'A', 20, "Name"}}, {});
  }

  void exportsEveryTableOfTheAlias() {
    TempDir out;
    FakeBrowser browser;
    RecordingErrorBox box;
    browser.answer = out.path().string();
    auto window = MakeWindow(browser, box);
    window->show();
    // click() calls the connected slot directly, so the export has finished when it returns.
    window->btnExport->click();
    // The conditional keeps shown[0] from being read when no error was recorded.
    QVERIFY2(box.shown.empty(), box.shown.empty() ? "" : box.shown[0].text.c_str());

    QCOMPARE(SortedFileNames(out.path()), (std::vector<std::string>{"EMPTY.htm", "Notes.2004.htm", "PARTS.htm"}));

    const std::string header =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
        "<html>\r\n"
        "<head>\r\n"
        "  <meta content=\"text/html;charset=WIN1252\" http-equiv=\"Content-Type\">\r\n";
    const std::string parts = ReadFileBytes(out.File("PARTS.htm"));
    QCOMPARE(parts.size(), std::size_t{362});
    QCOMPARE(parts, header +
                        "  <title>PARTS</title>\r\n</head>\r\n<body>\r\n"
                        "<Table Width=\"100%\" Border=1>\r\n"
                        "<TR><TH>Code</TH><TH>Name</TH></TR>\r\n"
                        "<TR><TD>A1</TD><TD>Bolt</TD></TR>\r\n"
                        "<TR><TD>A2</TD><TD>&nbsp;</TD></TR>\r\n"
                        "</Table>\r\n</body>\r\n</html>\r\n");
    // PARTS.htm less its two record rows of 35 and 37 bytes: 362 - 72 = 290. Both titles have five
    // letters, and the heading row is written even without records.
    QCOMPARE(ReadFileBytes(out.File("EMPTY.htm")).size(), std::size_t{290});
    QCOMPARE(ReadFileBytes(out.File("Notes.2004.htm")),
             header +
                 "  <title>Notes.2004</title>\r\n</head>\r\n<body>\r\n"
                 "<Table Width=\"100%\" Border=1>\r\n"
                 "<TR><TH>Id</TH><TH>Text</TH></TR>\r\n"
                 "<TR><TD>n1</TD><TD>line 1\r\nline 2\r\nline 3</TD></TR>\r\n"
                 "<TR><TD>n2</TD><TD>&nbsp;</TD></TR>\r\n"
                 "</Table>\r\n</body>\r\n</html>\r\n");

    QVERIFY(window->btnExport->isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // Five tables less the two filtered out. The maximum stays after the export while the position
    // returns to 0.
    QCOMPARE(window->pbTablesProcessed->Max(), 3);
    QCOMPARE(window->pbTablesProcessed->Position(), 0);
    QVERIFY(!window->tblCurrent().Active());

    // The filled folder is refused the second time.
    window->btnExport->click();
    QCOMPARE(box.shown.size(), std::size_t{1});
    // Only the start is compared, as any of the three documents may be the one named.
    QVERIFY(box.shown[0].text.starts_with("An HTML document (" + out.path().string() + "/"));
  }

  void missingAliasFolderFailsWithEngineMessage() {
    TempDir out;
    const std::string aliases = aliasRoot_.File("broken.ini");
    WriteFileBytes(aliases, "[UserData]\nPATH=" + (aliasRoot_.path() / "nowhere").string() + "\n");
    qputenv("ZERV2HTM_ALIASES", QByteArray::fromStdString(aliases));
    TSession::Default().Reset();
    FakeBrowser browser;
    RecordingErrorBox box;
    browser.answer = out.path().string();
    auto window = MakeWindow(browser, box);
    window->btnExport->click();
    QCOMPARE(box.shown.size(), std::size_t{1});
    qInfo("engine message: %s", box.shown[0].text.c_str());
    // The wording is the engine's own, so only the folder's name is required.
    QVERIFY(box.shown[0].text.find("nowhere") != std::string::npos);
    // Recorded at the moment the box came up: the button must be enabled again before the error is
    // shown, not after.
    QVERIFY(box.shown[0].buttonEnabled);
    QVERIFY(fs::is_empty(out.path()));
  }
};

// Calls initMain before it creates the QApplication, which is when a dispatcher choice can still
// take effect.
QTEST_MAIN(EndToEndTest)
#include "EndToEnd_qtest.moc"
