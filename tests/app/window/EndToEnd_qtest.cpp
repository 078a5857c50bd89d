// The whole export from real Paradox tables (written by our test writer) in
// an alias folder to the documents, through the window with its own table,
// session listing and message pump; only the user is replaced.
#include <sys/stat.h>

#include <filesystem>

#include <QtTest>

#include "app/window/EventDispatcher.h"
#include "app/window/WindowFakes.h"
#include "db/Session.h"
#include "support/TempDir.h"
#include "tools/pxwriter/ParadoxWriter.h"

namespace fs = std::filesystem;
namespace px = pxwriter;

// Runs the export from Paradox files on disk to finished HTML by clicking the window's button,
// with the folder browser and the error box replaced by fakes that answer at once. The tables are
// written one time, before the first test, and the tests share that folder as input. Each test
// then takes its own output folder, fakes and window. The alias is found through an environment
// variable, so a test that needs other aliases sets it and resets the default session before
// making its window. Nothing restores the variable afterwards, so the first export test has to
// stay ahead of the tests that change it.
class EndToEndTest : public QObject {
  Q_OBJECT

  TempDir aliasRoot_;
  // Folder of the source tables inside aliasRoot_, set in initTestCase. It lives as long as the
  // test object, so every test and data row can point an alias at it.
  fs::path data_;

  // The window gets plain pointers to both fakes, so callers declare them before the window and
  // they are destroyed after it.
  std::unique_ptr<TfrmZerv2HTM> MakeWindow(FakeBrowser& browser, RecordingErrorBox& box) {
    TfrmZerv2HTMSeams seams;
    seams.folderBrowser = &browser;
    seams.errorBox = &box;
    auto window = std::make_unique<TfrmZerv2HTM>(std::move(seams));
    // Set last because each needs the other: the window is built with the box, and the box is then
    // told which window it belongs to.
    box.window = window.get();
    return window;
  }

 public:
  // The event dispatcher main() installs.
  static void initMain() { ChooseEventDispatcher(); }

 private slots:
  // QtTest calls this once, before the first test and before any data function.
  void initTestCase() {
    data_ = aliasRoot_.path() / "data";
    fs::create_directory(data_);
    const std::string aliases = aliasRoot_.File("aliases.ini");
    WriteFileBytes(aliases, "[UserData]\nPATH=" + data_.string() + "\n");
    qputenv("ZERV2HTM_ALIASES", QByteArray::fromStdString(aliases));
    // Follows each change of the variable, so that no alias state of the default session carries
    // over from before it.
    TSession::Default().Reset();

    // The null Name in the second record must come out as &nbsp; in its cell.
    px::WriteTableFiles((data_ / "PARTS.DB").string(), {{'A', 10, "Code"}, {'A', 20, "Name"}},
                        {{px::Str("A1"), px::Str("Bolt")}, {px::Str("A2"), px::Null()}});
    // The name has two dots to show that just the last extension is dropped: Notes.2004.DB becomes
    // Notes.2004.htm. The memo mixes a lone LF with a CR LF, and both must end up as CR LF.
    px::WriteTableFiles((data_ / "Notes.2004.DB").string(), {{'A', 5, "Id"}, {'M', 11, "Text"}},
                        {{px::Str("n1"), px::Str("line 1\nline 2\r\nline 3")}, {px::Str("n2"), px::Null()}});
    // This table and ~tmp.DB are there to be left out: five tables are written and three documents
    // are expected.
    px::WriteTableFiles((data_ / "ADDRESS.DB").string(), {{'A', 5, "Id"}}, {{px::Str("x")}});
    px::WriteTableFiles((data_ / "~tmp.DB").string(), {{'A', 5, "Id"}}, {{px::Str("x")}});
    // A table without records still gets a document, with the heading row alone.
    px::WriteTableFiles((data_ / "EMPTY.DB").string(), {{'A', 10, "Code"}, {'A', 20, "Name"}}, {});
  }

  void exportsEveryTableOfTheAlias() {
    TempDir out;
    FakeBrowser browser;
    RecordingErrorBox box;
    browser.answer = out.path().string();
    auto window = MakeWindow(browser, box);
    window->show();
    // The click runs the whole export before it returns, so the results can be checked on the next
    // line.
    window->btnExport->click();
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
    // EMPTY and PARTS have titles of equal length and the same headings, so the sizes differ by
    // the two data rows: 35 bytes for A1 and 37 for A2, and 362 - 35 - 37 = 290.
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
    // The position goes back to 0 at the end but the maximum stays, which shows that the excluded
    // tables were not counted.
    QCOMPARE(window->pbTablesProcessed->Max(), 3);
    QCOMPARE(window->pbTablesProcessed->Position(), 0);
    QVERIFY(!window->tblCurrent().Active());

    // The filled folder is refused the second time.
    window->btnExport->click();
    QCOMPARE(box.shown.size(), std::size_t{1});
    // The text is compared up to the folder, because three documents are there and the order in
    // which a directory lists them is not fixed.
    QVERIFY(box.shown[0].text.starts_with("An HTML document (" + out.path().string() + "/"));
  }

  // First use: the box of an alias that is not set up offers "Choose
  // Folder…"; the folder chosen goes into the aliases file and the export
  // goes on into the destination chosen before. The box says what is wrong,
  // then the button's way, then the way by hand.
  void firstUseOffersToChooseTheFolderOfTheTables_data() {
    QTest::addColumn<QString>("aliasesBefore");  // "-": no file; <data>: the tables' folder
    QTest::addColumn<bool>("pressChoice");
    QTest::addColumn<bool>("chooseFolder");
    QTest::addColumn<QString>("aliasesAfter");  // "-": no file
    QTest::addColumn<int>("boxes");
    QTest::addColumn<QString>("offerText");  // <aliases>: the aliases file
    const QString buttonWay = QStringLiteral(
        "\n\nPress \"Choose Folder\u2026\" and choose the folder of the tables: it is written into the aliases file "
        "and the export goes on.\n\nOr set the alias up by hand:\n");
    const QString noFile = "Alias 'UserData' is not defined: the aliases file does not exist." + buttonWay +
                           "Aliases file: <aliases>\nCreate it with a section like:\n[UserData]\nPATH=/path/to/the/tables\n"
                           "(or set ZERV2HTM_ALIASES to the path of an aliases file)";
    QTest::newRow("no aliases file, folder chosen")
        << "-" << true << true << "[UserData]\nPATH=<data>\n" << 1 << noFile;
    // The file starts with a comment line and uses CR LF. Both must survive, with just the value
    // of PATH replaced.
    QTest::newRow("PATH names no folder, folder chosen")
        << "; mine\r\n[UserData]\r\nPATH=<data>/gone\r\n" << true << true
        << "; mine\r\n[UserData]\r\nPATH=<data>\r\n" << 1
        << "The folder of alias 'UserData' cannot be used: No such file or directory" + buttonWay +
               "Folder: <data>/gone\nAliases file: <aliases>\nSet PATH in the section [UserData] to the folder of the "
               "tables.";
    QTest::newRow("OK pressed") << "-" << false << false << "-" << 1 << noFile;
    // Differs from the row above in that the second folder question is asked and gets no answer.
    // The aliases file must still not appear.
    QTest::newRow("the folder browser cancelled") << "-" << true << false << "-" << 1 << noFile;
  }
  // Runs once for each row with fresh folders, so a file written for one row cannot affect the
  // next.
  void firstUseOffersToChooseTheFolderOfTheTables() {
    QFETCH(QString, aliasesBefore);
    QFETCH(bool, pressChoice);
    QFETCH(bool, chooseFolder);
    QFETCH(QString, aliasesAfter);
    QFETCH(int, boxes);
    QFETCH(QString, offerText);
    TempDir config;
    TempDir out;
    const std::string aliases = config.File("zerv2htm/aliases.ini");  // its folder is made
    // Fills in the paths, which differ from run to run. It works on a copy because
    // QString::replace changes the string in place.
    const auto withData = [&](const QString& text) {
      return QString(text)
          .replace("<data>", QString::fromStdString(data_.string()))
          .replace("<aliases>", QString::fromStdString(aliases))
          .toStdString();
    };
    // For "-" the zerv2htm folder is missing as well as the file, so the export has to create
    // both.
    if (aliasesBefore != "-") {
      fs::create_directory(config.path() / "zerv2htm");
      WriteFileBytes(aliases, withData(aliasesBefore));
    }
    qputenv("ZERV2HTM_ALIASES", QByteArray::fromStdString(aliases));
    TSession::Default().Reset();
    FakeBrowser browser;
    // Both questions go to the same fake browser, so the answers are keyed by prompt. A stored
    // nullopt counts as a cancelled dialog and does not fall back to the general answer.
    browser.answers[std::string(kBrowsePrompt)] = out.path().string();
    browser.answers[std::string(kAliasFolderPrompt)] =
        chooseFolder ? std::optional<std::string>(data_.string()) : std::nullopt;
    RecordingErrorBox box;
    box.pressChoice = pressChoice;
    auto window = MakeWindow(browser, box);
    window->show();
    window->btnExport->click();

    // A failed QCOMPARE leaves the function, so front() below is not reached with an empty list.
    QCOMPARE(static_cast<int>(box.shown.size()), boxes);
    const ErrorShown& offer = box.shown.front();
    QCOMPARE(offer.choice, std::string("Choose Folder\xE2\x80\xA6"));
    QCOMPARE(offer.text, withData(offerText));
    QVERIFY(offer.buttonEnabled);  // shown once the export's changes were undone
    QVERIFY(!offer.waitCursor);
    // The destination is asked first and not asked again after the alias is repaired. The second
    // prompt is spelled out here to pin its wording.
    std::vector<std::string> prompts = {std::string(kBrowsePrompt)};
    if (pressChoice) prompts.push_back("Choose the folder of the UserData tables");
    QCOMPARE(browser.prompts, prompts);
    if (aliasesAfter == "-") {
      QVERIFY(!fs::exists(aliases));
      QVERIFY(fs::is_empty(out.path()));
    } else {
      QCOMPARE(ReadFileBytes(aliases), withData(aliasesAfter));
      struct stat info {};
      QCOMPARE(::stat(aliases.c_str(), &info), 0);
      // The mask drops the file type bits. A newly made file is private to its owner, while one
      // that was already there still has 0644.
      QCOMPARE(info.st_mode & 07777, aliasesBefore == "-" ? 0600u : 0644u);
      QCOMPARE(SortedFileNames(out.path()),
               (std::vector<std::string>{"EMPTY.htm", "Notes.2004.htm", "PARTS.htm"}));
    }
    QVERIFY(window->btnExport->isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(!window->tblCurrent().Active());
  }

  void firstUseNamesAnAliasesFileThatCannotBeWritten() {
    TempDir config;
    TempDir out;
    // A link to a folder that is gone (a drive not mounted): no aliases
    // file, and none can be written.
    const std::string aliases = config.File("aliases.ini");
    // A symbolic link can be made without its target. Writing through it fails because the
    // target's folder does not exist.
    fs::create_symlink(config.path() / "gone" / "aliases.ini", aliases);
    qputenv("ZERV2HTM_ALIASES", QByteArray::fromStdString(aliases));
    TSession::Default().Reset();
    FakeBrowser browser;
    browser.answers[std::string(kBrowsePrompt)] = out.path().string();
    browser.answers[std::string(kAliasFolderPrompt)] = data_.string();
    RecordingErrorBox box;
    box.pressChoice = true;
    auto window = MakeWindow(browser, box);
    window->btnExport->click();
    // The first box is the offer to choose a folder, and the second reports that the choice could
    // not be saved.
    QCOMPARE(box.shown.size(), std::size_t{2});
    QCOMPARE(box.shown[1].text, "Cannot write the aliases file " + aliases + ": No such file or directory.");
    // An empty choice means that this box offers no second button, so the user is not led round
    // the same failure again.
    QCOMPARE(box.shown[1].choice, std::string());
    QVERIFY(box.shown[1].buttonEnabled);
    QVERIFY(fs::is_empty(out.path()));
  }

  void missingAliasFolderFailsWithEngineMessage() {
    TempDir out;
    // A separate file leaves the shared aliases.ini as it was.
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
    // Just the missing folder's name is looked for, since the rest of the path changes with each
    // run.
    QVERIFY(box.shown[0].text.find("nowhere") != std::string::npos);
    QVERIFY(box.shown[0].buttonEnabled);
    QVERIFY(fs::is_empty(out.path()));
  }
};

// Supplies main(), which calls initMain before the application object is built. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(EndToEndTest)
#include "EndToEnd_qtest.moc"
