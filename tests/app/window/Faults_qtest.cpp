// Faults during a real export: tables written by our test writer in an alias
// folder, the window with its own table and session, and the world changed
// under it from the message pump (which runs before each table is opened and
// after every move to a record). Each fault ends the export with one clear
// message, leaves the window idle and keeps the documents written before it.
#include <crypt.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <QtTest>

#include "app/export/ScopeGuard.h"
#include "app/window/EventDispatcher.h"
#include "app/window/WindowFakes.h"
#include "db/os/Memory.h"
#include "db/Session.h"
#include "support/RepeatedMemoTable.h"
#include "support/TempDir.h"
#include "support/TestFileSystem.h"
#include "tools/fuzz/TableFuzzEntries.h"
#include "tools/pxwriter/ParadoxWriter.h"

namespace fs = std::filesystem;
namespace px = pxwriter;

namespace {

// One-column memo tables: their documents are MemoDocument(title, texts).
void WriteMemoTable(const fs::path& path, const std::vector<std::string>& texts, px::Options options = {}) {
  std::vector<std::vector<px::Value>> rows;
  for (const std::string& text : texts) rows.push_back({px::Str(text)});
  px::WriteTableFiles(path.string(), {{'M', 20, "Note"}}, rows, options);
}

const std::vector<std::string> kA = {"a1", "a2"};
const std::vector<std::string> kB = {"b1", std::string(5000, 'x'), std::string(100, 'y')};
const std::vector<std::string> kC = {"c1"};

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class LoginAnswers final : public ILoginPrompt {
 public:
  std::vector<std::optional<std::string>> answers;
  std::size_t asked = 0;
  std::optional<std::string> AskLogin(const std::string&, std::string&, bool) override {
    return asked < answers.size() ? answers[asked++] : std::nullopt;
  }
};

class PasswordAnswers final : public IPasswordPrompt {
 public:
  std::vector<std::optional<std::string>> answers;
  std::size_t asked = 0;
  std::optional<std::string> AskTablePassword(const std::string&, bool) override {
    return asked < answers.size() ? answers[asked++] : std::nullopt;
  }
};

}  // namespace

class FaultsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TempDir> root_;
  fs::path data_;
  fs::path out_;
  FakeBrowser browser_;
  RecordingPump pump_;
  RecordingErrorBox box_;
  std::unique_ptr<TfrmZerv2HTM> window_;

  // The window over the alias folder data_, exporting into out_, with the
  // session's listing or `lister`.
  void MakeWindow(ITableLister* lister = nullptr) {
    TfrmZerv2HTMSeams seams;
    seams.folderBrowser = &browser_;
    seams.errorBox = &box_;
    seams.messagePump = &pump_;
    seams.tableLister = lister;
    window_ = std::make_unique<TfrmZerv2HTM>(std::move(seams));
    box_.window = window_.get();
    pump_.shown = [this] { return Label(); };
  }

  std::string Label() const { return window_->lblTableName->text().toStdString(); }
  bool Rendering(const char* table) const { return Label() == table && window_->tblCurrent().Active(); }

  // The one error shown, with the window idle at that moment.
  std::string OnlyError() {
    if (box_.shown.size() != 1) return "errors shown: " + std::to_string(box_.shown.size());
    const ErrorShown& e = box_.shown[0];
    if (!e.buttonEnabled || e.waitCursor || !e.label.empty() || e.tablesPosition != 0 || e.rowsPosition != 0 ||
        e.tableActive) {
      return "not idle at the error box: " + e.text;
    }
    std::string text = e.text;
    for (const fs::path& dir : {out_, data_}) {
      const std::string prefix = dir.string();
      for (std::size_t at; (at = text.find(prefix)) != std::string::npos;) text.replace(at, prefix.size(), "<" + dir.filename().string() + ">");
    }
    return text;
  }

  void VerifyFirstDocumentOnly() {
    QCOMPARE(Names(out_), (std::set<std::string>{"A.htm"}));
    QCOMPARE(ReadFileBytes((out_ / "A.htm").string()), MemoDocument("A", kA));
  }

 public:
  // The event dispatcher main() installs.
  static void initMain() { ChooseEventDispatcher(); }

 private slots:
  void init() {
    root_ = std::make_unique<TempDir>();
    data_ = root_->path() / "data";
    out_ = root_->path() / "out";
    fs::create_directory(data_);
    fs::create_directory(out_);
    const std::string aliases = root_->File("aliases.ini");
    WriteFileBytes(aliases, "[UserData]\nPATH=" + data_.string() + "\n");
    qputenv("ZERV2HTM_ALIASES", QByteArray::fromStdString(aliases));
    TSession::Default().Reset();
    WriteMemoTable(data_ / "A.DB", kA);
    WriteMemoTable(data_ / "B.DB", kB);
    WriteMemoTable(data_ / "C.DB", kC);
    browser_.answer = out_.string();
    box_.shown.clear();
    pump_.onPump = nullptr;
  }

  void cleanup() {
    window_.reset();
    TSession::Default().SetPasswordPrompt(nullptr);
    TSession::Default().Reset();
    root_.reset();
  }

  void intactAliasExportsEveryTable() {
    MakeWindow();
    window_->btnExport->click();
    QCOMPARE(box_.shown.size(), std::size_t{0});
    QCOMPARE(Names(out_), (std::set<std::string>{"A.htm", "B.htm", "C.htm"}));
    QCOMPARE(ReadFileBytes((out_ / "B.htm").string()), MemoDocument("B", kB));
  }

  // A memo of a megabyte, read from the memo file and written in pieces: its
  // breaks (CR LF, LF, CR, an LF CR, one CR LF across the edge of the first
  // and second pieces) all CR LF, every byte in place.
  void longMemoIsWrittenWhole() {
    const std::string first = std::string(65'526, 'f');  // the text's first piece ends after it and a CR
    const std::string memo = first + "\r\n" + std::string(300'000, 'm') + "\n" + std::string(5, 'n') + "\r" +
                             std::string(400'000, 'o') + "\n\r" + std::string(300'000, 'p');
    const std::string cell = first + "\r\n" + std::string(300'000, 'm') + "\r\n" + std::string(5, 'n') + "\r\n" +
                             std::string(400'000, 'o') + "\r\n\r\n" + std::string(300'000, 'p');
    WriteMemoTable(data_ / "B.DB", {"b1", memo});
    MakeWindow();
    window_->btnExport->click();
    QCOMPARE(box_.shown.size(), std::size_t{0});
    QVERIFY(ReadFileBytes((out_ / "B.htm").string()) == MemoDocument("B", {"b1", cell}));
  }

  // The folder is removed (with the first document in it) before the second
  // document is saved.
  void destinationFolderRemovedDuringTheExport() {
    MakeWindow();
    pump_.onPump = [this] {
      if (Rendering("B.DB") && fs::exists(out_ / "A.htm")) fs::remove_all(out_);
    };
    window_->btnExport->click();
    QCOMPARE(OnlyError(), std::string("Cannot create file <out>/B.htm\nNo such file or directory."));
    QVERIFY(!fs::exists(out_));
  }

  // A file may grow to 4 KiB only (as on a full disk): the second document,
  // larger than that, is cut short; the first stays complete.
  void diskFullDuringAWrite() {
    MakeWindow();
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    window_->btnExport->click();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    QCOMPARE(OnlyError(),
             std::string("Stream write error\nFile: <out>/B.htm\nFile too large; 4096 bytes were written."));
    QCOMPARE(Names(out_), (std::set<std::string>{"A.htm", "B.htm"}));
    QCOMPARE(ReadFileBytes((out_ / "A.htm").string()), MemoDocument("A", kA));
    const std::string b = ReadFileBytes((out_ / "B.htm").string());
    QCOMPARE(b.size(), std::size_t{4096});
    QCOMPARE(b, MemoDocument("B", kB).substr(0, 4096));
  }

  void memoFileDamaged_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing"
                             << "The memo file is missing.\nMemo file: <data>/B.MB\nField: Note\nRecord: 2\n"
                                "Table: <data>/B.DB.";
    QTest::newRow("truncated") << "truncated"
                               << "The memo file does not match the table (the block at 0x1000 is past the end of "
                                  "the memo file).\nMemo file: <data>/B.MB\nField: Note\nRecord: 2\n"
                                  "Table: <data>/B.DB.";
  }
  void memoFileDamaged() {
    QFETCH(QString, damage);
    QFETCH(QString, message);
    if (damage == "missing") fs::remove(data_ / "B.MB");
    if (damage == "truncated") px::TruncateFile((data_ / "B.MB").string(), 4096);
    MakeWindow();
    window_->btnExport->click();
    QCOMPARE(OnlyError(), message.toStdString());
    VerifyFirstDocumentOnly();
  }

  // The second table's file is changed between the listing and its open.
  void tableFileUnreadable_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("emptied") << "emptied"
                             << "Not a Paradox table (the file is too short for a table header).\n"
                                "Table: <data>/B.DB.";
    QTest::newRow("FIFO") << "FIFO" << "Cannot open the table: it is not a regular file\nTable: <data>/B.DB.";
    QTest::newRow("folder") << "folder" << "Cannot open the table: it is not a regular file\nTable: <data>/B.DB.";
    QTest::newRow("deleted") << "deleted" << "Cannot open the table: No such file or directory\nTable: <data>/B.DB.";
  }
  void tableFileUnreadable() {
    QFETCH(QString, change);
    MakeWindow();
    const fs::path b = data_ / "B.DB";
    pump_.onPump = [&] {
      if (Label() != "B.DB" || window_->tblCurrent().Active() || !fs::is_regular_file(b)) return;
      if (change == "emptied") px::TruncateFile(b.string(), 0);
      if (change != "emptied") fs::remove(b);
      if (change == "FIFO") QCOMPARE(mkfifo(b.c_str(), 0600), 0);
      if (change == "folder") fs::create_directory(b);
    };
    window_->btnExport->click();
    QFETCH(QString, message);
    QCOMPARE(OnlyError(), message.toStdString());
    VerifyFirstDocumentOnly();
  }

  // B.DB is cut to ten blocks while its document is rendered: the blocks
  // read at the open (the first MiB) are done, the next read falls short.
  void tableTruncatedWhileOpen() {
    px::Options options;
    options.blockSizeKiB = 1;
    options.recordsPerBlock = 1;
    std::vector<std::string> many;
    for (int i = 1; i <= 1100; ++i) many.push_back("r" + std::to_string(i));
    fs::remove(data_ / "B.MB");
    WriteMemoTable(data_ / "B.DB", many, options);
    MakeWindow();
    bool truncated = false;
    pump_.onPump = [&] {
      if (!truncated && Rendering("B.DB")) {
        px::TruncateFile((data_ / "B.DB").string(), 0x800 + 10 * 1024);
        truncated = true;
      }
    };
    window_->btnExport->click();
    QVERIFY(truncated);
    QCOMPARE(OnlyError(), std::string("Unexpected end of file at offset 1050624 (the file was truncated or changed "
                                      "while it was read).\nTable: <data>/B.DB."));
    VerifyFirstDocumentOnly();
  }

  // BOMB.DB, whose `records` records all point at one memo of 16 MiB, in place of B.
  void WriteBombTable(int records) {
    fs::remove(data_ / "B.DB");
    fs::remove(data_ / "B.MB");
    WriteRepeatedMemoTable((data_ / "BOMB.DB").string(), records, std::size_t{16} << 20);
  }

  // Clicks Export in a new window; the furthest record the rows count reached in BOMB.DB.
  int ExportReachingBombRows() {
    MakeWindow();
    int rowsReached = 0;
    pump_.onPump = [&] {
      if (Rendering("BOMB.DB")) rowsReached = std::max(rowsReached, window_->pbRowsProcessed->Position());
    };
    window_->btnExport->click();
    return rowsReached;
  }

  // The thousand rows of 16 MiB ask for a document of 16 GB. On a destination
  // without unnamed files (FAT) the document is composed in memory: the
  // export stops after its first row, before the document outgrows the memory
  // there is (6,100 MB here).
  void documentLargerThanMemory() {
    const TestFileSystem fat = TestFileSystem::Fat(out_, root_->path() / "fat.img");
    if (!fat.Mounted()) QSKIP(fat.Why().c_str());
    WriteBombTable(1000);
    SetAvailableMemoryProbe([]() -> std::uint64_t { return 6'100'000'000; });
    const ScopeGuard realProbe([] { SetAvailableMemoryProbe(nullptr); });
    const int rowsReached = ExportReachingBombRows();
    QCOMPARE(OnlyError(),
             std::string("Not enough memory for the document of BOMB.DB (16,778 MB needed, 6,100 MB available)."));
    QCOMPARE(rowsReached, 2);  // the first row rendered, the table moved to the second
    VerifyFirstDocumentOnly();
  }

  // 2,600 rows of 16 MiB, a document of 43 GB, into a folder of 1 GiB (a
  // tmpfs): streamed, it stops after its first row, when the forecast by that
  // row meets the free room, and leaves no file.
  void documentLargerThanTheRoom() {
    const TestFileSystem small = TestFileSystem::Tmpfs(out_, std::uint64_t{1} << 30);
    if (!small.Mounted()) QSKIP(small.Why().c_str());
    WriteBombTable(2600);
    const int rowsReached = ExportReachingBombRows();
    QCOMPARE(OnlyError(),
             std::string("Not enough room for the document of BOMB.DB (43,621 MB needed, 1,073 MB free in <out>)."));
    QCOMPARE(rowsReached, 2);
    VerifyFirstDocumentOnly();
  }

  // A wrong password is asked again and never shown; the right one opens.
  void passwordsAppearInNoMessageOrFile() {
    px::TableBytes p = px::WriteTable({{'M', 20, "Note"}}, {{px::Str("p1")}});
    fuzz::ProtectTable(p.db, p.mb, pxcrypt::PasswordHeaderValue(fuzz::kFuzzPassword));
    fs::remove(data_ / "B.DB");
    fs::remove(data_ / "B.MB");
    WriteFileBytes((data_ / "B.DB").string(), p.db);
    WriteFileBytes((data_ / "B.MB").string(), p.mb);
    PasswordAnswers prompt;
    prompt.answers = {std::string("Hunter2-wrong"), std::nullopt};
    MakeWindow();
    TSession::Default().SetPasswordPrompt(&prompt);
    std::vector<std::string> labels;
    pump_.onPump = [&] { labels.push_back(Label()); };
    window_->btnExport->click();
    QCOMPARE(prompt.asked, std::size_t{2});
    QCOMPARE(OnlyError(), std::string("Table is password-protected.\nTable: <data>/B.DB."));
    for (const std::string& label : labels) QVERIFY(label.find("Hunter2") == std::string::npos);
    VerifyFirstDocumentOnly();

    fs::remove_all(out_);
    fs::create_directory(out_);
    box_.shown.clear();
    prompt.asked = 0;
    prompt.answers = {std::string("Hunter2-wrong"), std::string(fuzz::kFuzzPassword)};
    window_->btnExport->click();
    QCOMPARE(box_.shown.size(), std::size_t{0});
    QCOMPARE(ReadFileBytes((out_ / "B.htm").string()), MemoDocument("B", {"p1"}));
    for (const std::string& name : Names(out_)) {
      const std::string bytes = ReadFileBytes((out_ / name).string());
      QVERIFY(bytes.find("Hunter2") == std::string::npos);
      QVERIFY(bytes.find(fuzz::kFuzzPassword) == std::string::npos);
    }
  }

  // The same for the alias's login.
  void loginPasswordsAppearInNoMessage() {
    const char* hash = crypt("right-login", "$6$faultsalt$");
    QVERIFY(hash != nullptr && hash[0] == '$');
    WriteFileBytes(root_->File("aliases.ini"),
                   "[UserData]\nPATH=" + data_.string() + "\nUSER NAME=me\nPASSWORD=" + hash + "\n");
    TSession::Default().Reset();
    LoginAnswers prompt;
    prompt.answers = {std::string("Hunter2-login"), std::nullopt};
    MakeWindow();
    TSession::Default().SetLoginPrompt(&prompt);
    window_->btnExport->click();
    TSession::Default().SetLoginPrompt(nullptr);
    QCOMPARE(prompt.asked, std::size_t{2});
    QCOMPARE(OnlyError(), std::string("Cannot connect to database 'UserData'"));
    QVERIFY(Names(out_).empty());
  }

  // The engine only reads: lock files keep their bytes and times, the tables
  // their times, and no file appears in the alias folder.
  void lockFilesAndTablesAreLeftAsTheyWere() {
    WriteFileBytes((data_ / "PDOXUSRS.LCK").string(), std::string("\x01\x00user lock", 11));
    WriteFileBytes((data_ / "PARADOX.LCK").string(), std::string("\x02\x00dir lock", 10));
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const std::string& name : Names(data_)) {
      QCOMPARE(utimensat(AT_FDCWD, (data_ / name).c_str(), old, 0), 0);
    }
    const std::set<std::string> before = Names(data_);
    MakeWindow();
    window_->btnExport->click();
    QCOMPARE(box_.shown.size(), std::size_t{0});
    QCOMPARE(Names(out_), (std::set<std::string>{"A.htm", "B.htm", "C.htm"}));
    QCOMPARE(Names(data_), before);
    QCOMPARE(ReadFileBytes((data_ / "PDOXUSRS.LCK").string()), std::string("\x01\x00user lock", 11));
    QCOMPARE(ReadFileBytes((data_ / "PARADOX.LCK").string()), std::string("\x02\x00dir lock", 10));
    for (const std::string& name : before) {
      struct stat info {};
      QCOMPARE(stat((data_ / name).c_str(), &info), 0);
      QCOMPARE(static_cast<long long>(info.st_mtim.tv_sec), 1000000000LL);
    }
  }

  // On a file system that tells letter cases apart, X.DB and X.db are two
  // tables with one output file name, X.htm. The second must not replace the
  // first document of the same export: the export fails at it, naming both
  // tables, and keeps the first document.
  void twoTablesWithOneDocumentNameKeepTheFirst() {
    fs::rename(data_ / "B.DB", data_ / "A.db");
    fs::rename(data_ / "B.MB", data_ / "A.mb");
    fs::remove(data_ / "C.DB");
    fs::remove(data_ / "C.MB");
    MakeWindow();
    window_->btnExport->click();
    QCOMPARE(OnlyError(), std::string("Cannot create file <out>/A.htm\nThe table A.db has the same document name as "
                                       "A.DB, exported before it."));
    VerifyFirstDocumentOnly();
  }

  // After the pre-check, something takes the name of the second document: it
  // is refused and left as it was, and nothing is written through a link.
  void nameTakenAfterThePreCheck_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("cause");
    // The box's period rule: none after ")".
    QTest::newRow("file") << "file" << "File exists.";
    QTest::newRow("link to a file") << "link to a file" << "File exists (a symbolic link)";
    QTest::newRow("link to nowhere") << "link to nowhere" << "File exists (a symbolic link)";
    QTest::newRow("folder") << "folder" << "File exists (a folder)";
  }
  void nameTakenAfterThePreCheck() {
    QFETCH(QString, what);
    QFETCH(QString, cause);
    const fs::path b = out_ / "B.htm";
    const fs::path theirs = root_->path() / "theirs.txt";
    MakeWindow();
    pump_.onPump = [&] {
      if (!Rendering("B.DB") || fs::symlink_status(b).type() != fs::file_type::not_found) return;
      if (what == "file") WriteFileBytes(b.string(), "kept");
      if (what == "link to a file") WriteFileBytes(theirs.string(), "theirs");
      if (what.startsWith("link")) fs::create_symlink(theirs, b);
      if (what == "folder") fs::create_directory(b);
    };
    window_->btnExport->click();
    QCOMPARE(OnlyError(), "Cannot create file <out>/B.htm\n" + cause.toStdString());
    QCOMPARE(Names(out_), (std::set<std::string>{"A.htm", "B.htm"}));
    QCOMPARE(ReadFileBytes((out_ / "A.htm").string()), MemoDocument("A", kA));
    if (what == "file") QCOMPARE(ReadFileBytes(b.string()), std::string("kept"));
    if (what == "link to a file") QCOMPARE(ReadFileBytes(theirs.string()), std::string("theirs"));
    if (what == "link to nowhere") QVERIFY(!fs::exists(theirs));
    if (what == "folder") QVERIFY(fs::is_empty(b));
  }

  // The destination is moved away after the pre-check and a link to another
  // folder put in its place: the documents still go into the folder that was
  // looked at, none through the link.
  void linkPlantedInPlaceOfTheDestination() {
    const fs::path moved = root_->path() / "moved";
    const fs::path elsewhere = root_->path() / "elsewhere";
    fs::create_directory(elsewhere);
    MakeWindow();
    pump_.onPump = [&] {
      if (Rendering("B.DB") && !fs::exists(moved)) {
        fs::rename(out_, moved);
        fs::create_directory_symlink(elsewhere, out_);
      }
    };
    window_->btnExport->click();
    QCOMPARE(box_.shown.size(), std::size_t{0});
    QCOMPARE(Names(moved), (std::set<std::string>{"A.htm", "B.htm", "C.htm"}));
    QCOMPARE(ReadFileBytes((moved / "B.htm").string()), MemoDocument("B", kB));
    QVERIFY(fs::is_empty(elsewhere));
  }

  // On a destination whose names ignore letter case (FAT, mounted through
  // FUSE), X.DB and x.db name one file: the second fails and the first stays.
  // FAT has no files without a name: the documents are composed in memory,
  // whose check asks how much memory there is.
  void caseInsensitiveDestinationKeepsTheFirst() {
    const TestFileSystem fat = TestFileSystem::Fat(out_, root_->path() / "fat.img");
    if (!fat.Mounted()) QSKIP(fat.Why().c_str());
    static int memoryReadings;
    memoryReadings = 0;
    SetAvailableMemoryProbe([]() -> std::uint64_t {
      ++memoryReadings;
      return std::uint64_t{1} << 40;
    });
    const ScopeGuard realProbe([] { SetAvailableMemoryProbe(nullptr); });
    fs::rename(data_ / "A.DB", data_ / "X.DB");
    fs::rename(data_ / "A.MB", data_ / "X.MB");
    fs::rename(data_ / "B.DB", data_ / "x.db");
    fs::rename(data_ / "B.MB", data_ / "x.mb");
    fs::remove(data_ / "C.DB");
    fs::remove(data_ / "C.MB");
    MakeWindow();
    window_->btnExport->click();
    QCOMPARE(OnlyError(), std::string("Cannot create file <out>/x.htm\n"
                                      "File exists: the folder ignores letter case and holds X.htm."));
    QCOMPARE(Names(out_), (std::set<std::string>{"X.htm"}));
    QCOMPARE(ReadFileBytes((out_ / "X.htm").string()), MemoDocument("X", kA));
    QVERIFY(memoryReadings > 0);
  }

  // Names from the listing that would put a document outside the destination
  // folder are refused before anything is opened.
  void tableNamesCannotLeaveTheDestination_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("parent") << "../evil.DB" << "Invalid table name '../evil.DB'";
    QTest::newRow("subfolder") << "sub/evil.DB" << "Invalid table name 'sub/evil.DB'";
    QTest::newRow("dot") << "." << "Invalid table name '.'";
    QTest::newRow("dot dot") << ".." << "Invalid table name '..'";
    QTest::newRow("absolute") << "/tmp/evil.DB" << "Invalid table name '/tmp/evil.DB'";
  }
  void tableNamesCannotLeaveTheDestination() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    // Real tables where the names lead, so that an export that followed them would succeed.
    WriteMemoTable(root_->path() / "evil.DB", {"evil"});
    fs::create_directory(data_ / "sub");
    WriteMemoTable(data_ / "sub" / "evil.DB", {"evil"});
    FakeLister lister;
    lister.names = {"A.DB", name.toStdString()};
    MakeWindow(&lister);
    const std::set<std::string> rootBefore = Names(root_->path());
    window_->btnExport->click();
    QCOMPARE(OnlyError(), message.toStdString());
    VerifyFirstDocumentOnly();
    QCOMPARE(Names(root_->path()), rootBefore);
    QVERIFY(!fs::exists("/tmp/evil.htm"));
  }
};

QTEST_MAIN(FaultsTest)
#include "Faults_qtest.moc"
