// The export command driven through the real window, offscreen, with the
// user and the engine replaced by the fakes of WindowFakes.h.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <QtTest>

#include "app/export/ScopeGuard.h"
#include "app/window/EventDispatcher.h"
#include "app/window/WindowFakes.h"
#include "db/os/Memory.h"
#include "support/TempDir.h"
#include "support/TestFileSystem.h"

namespace fs = std::filesystem;

namespace {

// Turns literals into std::string elements, so the lists have the same type as the recorded ones
// that QCOMPARE sets against them.
std::vector<std::string> Strings(std::initializer_list<const char*> items) {
  return std::vector<std::string>(items.begin(), items.end());
}

}  // namespace

// Most slots follow one path: fill a FakeWorld with tables, set the folder the fake browser
// answers with, call Click(), then compare the recorded error boxes, the files written and the
// log. The log holds pumps and progress bar changes in order; "pump" is followed by the table name
// label's caption at that moment, which is empty before the first table is named.
class ExportCommandTest : public QObject {
  Q_OBJECT

 public:
  // The event dispatcher main() installs.
  static void initMain() { ChooseEventDispatcher(); }

 private slots:
  void cancelChangesNothing() {
    FakeWorld world;
    world.AddTable("A.DB", MemoTable({"x"}));
    // No value stands for a cancelled folder choice.
    world.browser.answer = std::nullopt;
    world.Click();
    QCOMPARE(world.browser.prompts, Strings({"Select destination folder for export . . . "}));
    QVERIFY(world.log.empty());  // no pump, no bar touched
    QVERIFY(world.lister.calls.empty());
    QVERIFY(world.errorBox.shown.empty());
    QVERIFY(world.Idle());
    // 100 is the bar's maximum before an export has set a table count.
    QCOMPARE(world.window->pbTablesProcessed->Max(), 100);
  }

  // The match ignores case, counts hidden files, and accepts a name that consists of the extension
  // alone.
  void refusesFolderWithDocument_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("INDEX.HTM") << "INDEX.HTM" << false;
    QTest::newRow("hidden .notes.html") << ".notes.html" << true;
    QTest::newRow("Page.Html") << "Page.Html" << false;
    QTest::newRow("only the extension") << ".htm" << true;
  }
  void refusesFolderWithDocument() {
    QFETCH(QString, entry);
    TempDir dir;
    const std::string name = entry.toStdString();
    WriteFileBytes(dir.File(name), "old");
    FakeWorld world;
    world.AddTable("A.DB", MemoTable({"x"}));
    world.browser.answer = dir.path().string();
    world.Click();
    QCOMPARE(world.errorBox.shown.size(), std::size_t{1});
    const ErrorShown& e = world.errorBox.shown.front();
    QCOMPARE(e.text, "An HTML document (" + dir.path().string() + "/" + name +
                         ") exists in the destination folder.  Operation aborted.");
    QCOMPARE(e.title, ApplicationTitle());
    // These values were recorded while the error box was up: the button and cursor must be
    // restored before the message opens, not after it is closed.
    QVERIFY(e.buttonEnabled);
    QVERIFY(!e.waitCursor);
    // The folder is checked before the tables are listed, so a refusal never asks the engine for
    // them.
    QVERIFY(world.lister.calls.empty());
    QCOMPARE(SortedFileNames(dir.path()), std::vector<std::string>{name});
    QVERIFY(world.Idle());
  }

  void namesFirstPatternFirst() {
    // "*.htm" is searched before "*.html", whatever the listing order.
    TempDir dir;
    WriteFileBytes(dir.File("a.html"), "");
    WriteFileBytes(dir.File("b.htm"), "");
    FakeWorld world;
    // The trailing slash must not be doubled: the message expected below has a single one before
    // "b.htm".
    world.browser.answer = dir.path().string() + "/";
    world.Click();
    QCOMPARE(world.errorBox.shown.size(), std::size_t{1});
    QCOMPARE(world.errorBox.shown[0].text, "An HTML document (" + dir.path().string() +
                                               "/b.htm) exists in the destination folder.  Operation aborted.");
  }

  void foldersNamedLikeDocumentsDoNotCount() {
    TempDir dir;
    // Entries that match by name but are folders, directly or through a symbolic link, do not
    // block the export. "notes.htmx" is a file, but its extension merely begins like a match.
    fs::create_directory(dir.path() / "old.htm");
    fs::create_directory(dir.path() / "target");
    fs::create_directory_symlink(dir.path() / "target", dir.path() / "link.html");
    WriteFileBytes(dir.File("notes.htmx"), "");
    FakeWorld world;
    world.AddTable("A.DB", MemoTable({"x"}));
    world.browser.answer = dir.path().string();
    world.Click();
    QVERIFY(world.errorBox.shown.empty());
    QCOMPARE(ReadFileBytes(dir.File("A.htm")), MemoDocument("A", {"x"}));
  }

  void exportsInListingOrderWithoutExcluded() {
    TempDir dir;
    FakeWorld world;
    world.AddTable("B.DB", MemoTable({"b1", "b2"}));
    // An excluded name. It is dropped before the count is set, so the tables bar below gets a
    // maximum of 2 with three tables listed.
    world.AddTable("address.db", MemoTable({"no"}));
    world.AddTable("A.DB", MemoTable({"a1"}));
    world.browser.answer = dir.path().string();
    world.Click();
    QVERIFY(world.errorBox.shown.empty());
    QCOMPARE(world.lister.calls, Strings({"UserData *.DB 1 0"}));
    QCOMPARE(SortedFileNames(dir.path()), Strings({"A.htm", "B.htm"}));
    QCOMPARE(ReadFileBytes(dir.File("B.htm")), MemoDocument("B", {"b1", "b2"}));
    QCOMPARE(ReadFileBytes(dir.File("A.htm")), MemoDocument("A", {"a1"}));
    // B before A: the label's captions at the pumps before each open.
    const std::vector<std::string> expected = Strings({
        "pump ", "pump ",                                     // button disabled, cursor set
        "tables.Max 2", "pump ",                              // the count of tables
        "pump B.DB",                                          // B named
        "tables.Position 1", "rows.Max 2", "pump B.DB",       // B opened
        "rows.Position 1", "pump B.DB",                       // its first record
        "rows.Position 2", "pump B.DB",                       // moved to record 2
        "rows.Position 2", "pump B.DB",                       // the move finds the end
        "pump A.DB",                                          // A named
        "tables.Position 2", "rows.Max 1", "pump A.DB",       // A opened
        "rows.Position 1", "pump A.DB", "rows.Position 1", "pump A.DB",
        "tables.Position 0", "rows.Position 0",               // the reset
    });
    // Compares the whole sequence, so one extra, missing or moved pump or bar update fails here.
    QCOMPARE(world.log, expected);
    QVERIFY(world.Idle());
    // The final reset sets the positions to 0 but leaves the maxima: 2 tables, and the 1 record of
    // A.DB, the last table exported.
    QCOMPARE(world.window->pbTablesProcessed->Max(), 2);
    QCOMPARE(world.window->pbRowsProcessed->Max(), 1);
    QCOMPARE(world.window->tblCurrent().TableName(), std::string("A.DB"));
  }

  void progressOfEmptyAndThreeRecordTables() {
    TempDir dir;
    FakeWorld world;
    world.AddTable("EMPTY.DB", MemoTable({}));
    world.AddTable("THREE.DB", MemoTable({"1", "2", "3"}));
    world.browser.answer = dir.path().string();
    world.Click();
    QVERIFY(world.errorBox.shown.empty());
    // Three records give four row updates: positions 1 and 2 and 3, then 3 again when the last
    // move finds the end instead of a record. The empty table sets a maximum of 0 and no row
    // position at all.
    const std::vector<std::string> expected = Strings({
        "pump ", "pump ", "tables.Max 2", "pump ",
        "pump EMPTY.DB", "tables.Position 1", "rows.Max 0", "pump EMPTY.DB",  // no position for it
        "pump THREE.DB", "tables.Position 2", "rows.Max 3", "pump THREE.DB",
        "rows.Position 1", "pump THREE.DB", "rows.Position 2", "pump THREE.DB",
        "rows.Position 3", "pump THREE.DB", "rows.Position 3", "pump THREE.DB",
        "tables.Position 0", "rows.Position 0",
    });
    QCOMPARE(world.log, expected);
    // A table without records still gets its document.
    QCOMPARE(ReadFileBytes(dir.File("EMPTY.htm")), MemoDocument("EMPTY", {}));
  }

  void noTableLeftWritesNothing() {
    TempDir dir;
    FakeWorld world;
    world.AddTable("~tmp.DB", MemoTable({"x"}));
    world.AddTable("`grave.DB", MemoTable({"x"}));
    world.AddTable("Version.DB", MemoTable({"x"}));
    world.browser.answer = dir.path().string();
    world.Click();
    QVERIFY(world.errorBox.shown.empty());
    QVERIFY(SortedFileNames(dir.path()).empty());
    QCOMPARE(world.table->opens, 0);
    // The count is set even when it is 0, which tells this case from an export that stopped
    // earlier and left the maximum at 100. The reset at the end runs as well.
    QCOMPARE(world.window->pbTablesProcessed->Max(), 0);
    QCOMPARE(world.log, Strings({"pump ", "pump ", "tables.Max 0", "pump ", "tables.Position 0",
                                 "rows.Position 0"}));
    QVERIFY(world.Idle());
  }

  void titleKeepsInnerPoints() {
    TempDir dir;
    FakeWorld world;
    // Only the last extension is removed: "Sales.2004.DB" gives "Sales.2004", while a name without
    // a point is used whole.
    world.AddTable("Sales.2004.DB", MemoTable({"x"}));
    world.AddTable("NOEXT", MemoTable({"y"}));
    world.browser.answer = dir.path().string();
    world.Click();
    QVERIFY(world.errorBox.shown.empty());
    QCOMPARE(ReadFileBytes(dir.File("Sales.2004.htm")), MemoDocument("Sales.2004", {"x"}));
    QCOMPARE(ReadFileBytes(dir.File("NOEXT.htm")), MemoDocument("NOEXT", {"y"}));
  }

  void utf8TableNameKeepsFileNameAndGetsWindows1252Title() {
    TempDir dir;
    FakeWorld world;
    // The output file keeps the UTF-8 bytes C3 BC of the table name, while the title inside the
    // document is converted to Windows-1252, where the same letter is the byte FC.
    world.AddTable("B\xC3\xBC" "cher.DB", MemoTable({"x"}));    // Bücher in UTF-8
    // The title gets "?" in place of the character, but the file name still carries its three
    // bytes unchanged.
    world.AddTable("\xE4\xB8\xAD.DB", MemoTable({"y"}));          // a character with no Windows-1252 form
    world.browser.answer = dir.path().string();
    std::vector<QString> captions;
    // Notes the caption at each pump and skips the empty ones from before the first table is
    // named, so the front element is the first table's caption.
    world.pump.onPump = [&] {
      if (!world.window->lblTableName->text().isEmpty()) captions.push_back(world.window->lblTableName->text());
    };
    world.Click();
    QVERIFY(world.errorBox.shown.empty());
    QCOMPARE(ReadFileBytes(dir.File("B\xC3\xBC" "cher.htm")), MemoDocument("B\xFC" "cher", {"x"}));
    QCOMPARE(ReadFileBytes(dir.File("\xE4\xB8\xAD.htm")), MemoDocument("?", {"y"}));
    QVERIFY(!captions.empty());
    QCOMPARE(captions.front(), QString::fromUtf8("B\xC3\xBC" "cher.DB"));
  }

  void failureInThirdTableKeepsFirstTwo() {
    TempDir dir;
    FakeWorld world;
    world.AddTable("ONE.DB", MemoTable({"1"}));
    world.AddTable("TWO.DB", MemoTable({"2"}));
    FakeTableContent third = MemoTable({"3a", "3b", "3c"});
    // Record 1 is read normally and the error comes at record 2, when the export of this table is
    // already under way.
    third.onRead = [](int recNo, int) {
      if (recNo == 2) throw EDBEngineError("Corrupt record 2", {"THREE.DB"});
    };
    world.AddTable("THREE.DB", third);
    world.AddTable("FOUR.DB", MemoTable({"4"}));
    world.browser.answer = dir.path().string();
    world.Click();
    QCOMPARE(world.errorBox.shown.size(), std::size_t{1});
    const ErrorShown& e = world.errorBox.shown[0];
    // The message and its detail are put on separate lines, and a period closes the text.
    QCOMPARE(e.text, std::string("Corrupt record 2\nTHREE.DB."));
    QVERIFY(e.buttonEnabled);
    QVERIFY(!e.waitCursor);
    // By the time the message is up, the label is blank, both bars are back at 0 and the table is
    // closed.
    QCOMPARE(e.label, std::string());
    QCOMPARE(e.tablesPosition, 0);
    QCOMPARE(e.rowsPosition, 0);
    QVERIFY(!e.tableActive);
    // Nothing is left of the failed THREE.DB, while the two finished documents stay.
    QCOMPARE(SortedFileNames(dir.path()), Strings({"ONE.htm", "TWO.htm"}));
    QCOMPARE(ReadFileBytes(dir.File("ONE.htm")), MemoDocument("ONE", {"1"}));
    // The error ends the whole export: FOUR.DB is never opened.
    QCOMPARE(world.table->opens, 3);
    QVERIFY(world.Idle());

    // The filled folder refuses a second export.
    world.errorBox.shown.clear();
    world.Click();
    QCOMPARE(world.errorBox.shown.size(), std::size_t{1});
    // Either document may come first in the folder's listing order.
    const std::string& text = world.errorBox.shown[0].text;
    QVERIFY2(text == "An HTML document (" + dir.path().string() +
                         "/ONE.htm) exists in the destination folder.  Operation aborted." ||
                 text == "An HTML document (" + dir.path().string() +
                             "/TWO.htm) exists in the destination folder.  Operation aborted.",
             text.c_str());
  }

  void secondExportStartsTablesBarAtZero() {
    // Two folders are needed, since the documents of the first export would make its folder refuse
    // the second.
    TempDir first, second;
    FakeWorld world;
    world.AddTable("A.DB", MemoTable({"a"}));
    world.AddTable("B.DB", MemoTable({}));
    world.browser.answer = first.path().string();
    world.Click();
    // Leaves just the second run's entries to compare. The first run ended with a maximum of 2 and
    // a reset, so the second must go from "tables.Max 1" straight to position 1 with no extra
    // reset between.
    world.log.clear();
    world.lister.names = {"B.DB"};
    world.browser.answer = second.path().string();
    world.Click();
    QVERIFY(world.errorBox.shown.empty());
    QCOMPARE(world.log, Strings({"pump ", "pump ", "tables.Max 1", "pump ", "pump B.DB", "tables.Position 1",
                                 "rows.Max 0", "pump B.DB", "tables.Position 0", "rows.Position 0"}));
  }

  void unwritableDestinationFailsOnFirstTable() {
    // CI runs as root: a folder in the place of the output file stands for a
    // destination that refuses the file.
    TempDir dir;
    FakeWorld world;
    world.AddTable("ORDERS.DB", MemoTable({"x"}));
    world.AddTable("PARTS.DB", MemoTable({"y"}));
    world.browser.answer = dir.path().string();
    // Passes the check for existing documents, because folders do not count there, and then blocks
    // the creation of the file with that name.
    fs::create_directory(dir.path() / "ORDERS.htm");
    world.Click();
    QCOMPARE(world.errorBox.shown.size(), std::size_t{1});
    QCOMPARE(world.errorBox.shown[0].text,
             "Cannot create file " + dir.path().string() + "/ORDERS.htm\nFile exists (a folder)");
    // The table is opened before its file is created, so one open is counted, and the failure
    // stops the export before PARTS.DB.
    QCOMPARE(world.table->opens, 1);
    QVERIFY(!fs::exists(dir.path() / "PARTS.htm"));
    QVERIFY(world.Idle());
  }

  void missingFolderCountsAsEmptyAndFailsOnCreate() {
    TempDir dir;
    FakeWorld world;
    world.AddTable("ORDERS.DB", MemoTable({"x"}));
    // Looking for documents in a folder that does not exist finds none and raises no error; the
    // failure appears when the first file is created there.
    const std::string gone = dir.path().string() + "/gone";
    world.browser.answer = gone;
    world.Click();
    QCOMPARE(world.errorBox.shown.size(), std::size_t{1});
    QCOMPARE(world.errorBox.shown[0].text, "Cannot create file " + gone + "/ORDERS.htm\nNo such file or directory.");
  }

  void listingFailureShowsEngineMessage() {
    TempDir dir;
    FakeWorld world;
    world.lister.failure = "Unknown database: UserData";
    world.browser.answer = dir.path().string();
    world.Click();
    QCOMPARE(world.errorBox.shown.size(), std::size_t{1});
    // The engine's text is shown with a period added.
    QCOMPARE(world.errorBox.shown[0].text, std::string("Unknown database: UserData."));
    // The bars were never touched: the failure came before the count was set.
    QCOMPARE(world.log, Strings({"pump ", "pump "}));
    QCOMPARE(world.window->pbTablesProcessed->Max(), 100);
    QVERIFY(world.Idle());
  }

  void recordCountMinusOneFailsTheOpen() {
    TempDir dir;
    FakeWorld world;
    FakeTableContent unknown = MemoTable({"x"});
    // The table holds a record but reports a count of -1, which the rows bar refuses as its
    // maximum. The bar keeps its 100, the table is closed again and no document is left.
    unknown.reportedCount = -1;
    world.AddTable("UNKNOWN.DB", unknown);
    world.browser.answer = dir.path().string();
    world.Click();
    QCOMPARE(world.errorBox.shown.size(), std::size_t{1});
    QCOMPARE(world.errorBox.shown[0].text, std::string("TProgressBar property out of range."));
    QVERIFY(!world.errorBox.shown[0].tableActive);
    QVERIFY(SortedFileNames(dir.path()).empty());
    QCOMPARE(world.window->pbRowsProcessed->Max(), 100);
    QVERIFY(world.Idle());
  }

  // The output path is built from the table name, so a name with a slash, or one that is itself
  // "..", could point outside the chosen folder.
  void tableNamesThatWouldLeaveTheFolderAreRefused_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("slash") << "../escape.DB";
    QTest::newRow("dot dot") << "..";
  }
  void tableNamesThatWouldLeaveTheFolderAreRefused() {
    QFETCH(QString, entry);
    TempDir dir;
    fs::create_directory(dir.path() / "out");
    FakeWorld world;
    world.AddTable(entry.toStdString(), MemoTable({"x"}));
    // The destination is a subfolder, so a file that escaped by "../" would land in `dir`, where
    // the listing below would show it.
    world.browser.answer = (dir.path() / "out").string();
    world.Click();
    QCOMPARE(world.errorBox.shown.size(), std::size_t{1});
    QCOMPARE(world.errorBox.shown[0].text, "Invalid table name '" + entry.toStdString() + "'");  // ends in a quote: no period
    // The name is refused before the table is opened.
    QCOMPARE(world.table->opens, 0);
    QVERIFY(SortedFileNames(dir.path()) == Strings({"out"}));
    QVERIFY(SortedFileNames(dir.path() / "out").empty());
  }

  void rootDestinationGetsNoSecondDelimiter() {
    // The root already ends in the delimiter; adding another would give "//".
    QCOMPARE(DestinationFolder("/"), std::string("/"));
  }

  // An allocation that fails while a table is exported, or a table that
  // promises more rows than memory (on a destination without unnamed files,
  // FAT) or the destination's free room (a tmpfs of 16 MiB) can hold, ends
  // the export with a message naming the table; the document before it
  // stays, the window goes idle.
  void resourceFailureNamesTheTable_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<QString>("message");
    // Runs the three thrown failures on both kinds of destination: with unnamed files, where the
    // document is streamed, and without them, where it is built in memory.
    for (const bool streamed : {true, false}) {
      const std::string way = streamed ? " streamed" : " in memory";
      QTest::newRow(("bad_alloc" + way).c_str())
          << "bad_alloc" << streamed << "Not enough memory for the document of BIG.DB (an allocation failed).";
      QTest::newRow(("length_error" + way).c_str())
          << "length_error" << streamed << "Not enough memory for the document of BIG.DB (an allocation failed).";
      // The figures come from the exception itself, in decimal megabytes: 300,000,000 bytes are
      // shown as 300 MB.
      QTest::newRow(("the engine's" + way).c_str())
          << "engine" << streamed << "Not enough memory for the document of BIG.DB (300 MB needed, 200 MB available).";
    }
    // 2,000,000,000 rows of at least 20 bytes after 247 bytes of header and heading.
    QTest::newRow("promised billions in memory")
        << "count" << false << "Not enough memory for the document of BIG.DB (40,001 MB needed, 6,100 MB available).";
    // The 16 MiB file system has 16,777,216 bytes, less what A.htm takes. Free room is rounded
    // down, hence 16 MB.
    QTest::newRow("promised billions streamed")
        << "count" << true << "Not enough room for the document of BIG.DB (40,001 MB needed, 16 MB free in <out>).";
  }
  void resourceFailureNamesTheTable() {
    QFETCH(QString, failure);
    QFETCH(bool, streamed);
    QFETCH(QString, message);
    // Fixes the available memory at 6,100 MB, so the expected text does not depend on the machine.
    SetAvailableMemoryProbe([]() -> std::uint64_t { return 6'100'000'000; });
    // The probe is shared by the whole process. The guard puts the real one back even when a
    // failed check or a skip leaves the slot early.
    const ScopeGuard realProbe([] { SetAvailableMemoryProbe(nullptr); });
    TempDir dir;
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    // Declared after `dir`, so it is destroyed before the folder that holds its mount point. The
    // FAT image lies beside `out`, not in it, and does not turn up in the listing of `out`.
    const TestFileSystem mounted =
        streamed ? TestFileSystem::Tmpfs(out, 16 << 20) : TestFileSystem::Fat(out, dir.path() / "fat.img");
    // Where the file system cannot be mounted the row is skipped with the reason, not failed.
    if (!mounted.Mounted()) QSKIP(mounted.Why().c_str());
    FakeWorld world;
    world.AddTable("A.DB", MemoTable({"a"}));
    FakeTableContent big = MemoTable({"x", "y"});
    int reads = 0;
    // The first record is let through, so the exceptions strike when part of BIG.DB has already
    // been read. In the "count" rows nothing is thrown here, and the counter is what matters.
    big.onRead = [&](int recNo, int) {
      ++reads;
      if (recNo < 2) return;
      if (failure == "bad_alloc") throw std::bad_alloc();
      if (failure == "length_error") throw std::length_error("basic_string::_M_create");
      if (failure == "engine") throw ENotEnoughMemory(300'000'000, 200'000'000);
    };
    // Only the reported count is huge; the table still has two records. The failure must therefore
    // come from the size worked out from the count.
    if (failure == "count") big.reportedCount = 2'000'000'000;
    world.AddTable("BIG.DB", big);
    world.AddTable("C.DB", MemoTable({"c"}));
    world.browser.answer = out.string();
    world.Click();
    QCOMPARE(world.errorBox.shown.size(), std::size_t{1});
    std::string shown = world.errorBox.shown[0].text;
    // The folder's path differs from run to run, so it is replaced by the placeholder used in the
    // expected message.
    if (const std::size_t at = shown.find(out.string()); at != std::string::npos) shown.replace(at, out.string().size(), "<out>");
    QCOMPARE(QString::fromStdString(shown), message);
    QVERIFY(!world.errorBox.shown[0].tableActive);
    // The document finished before the failure stays, BIG.DB leaves no file, and C.DB is not
    // reached.
    QCOMPARE(SortedFileNames(out), Strings({"A.htm"}));
    QCOMPARE(ReadFileBytes((out / "A.htm").string()), MemoDocument("A", {"a"}));
    if (failure == "count") QCOMPARE(reads, 0);  // failed before its records were read
    QVERIFY(world.Idle());
  }

  void shortWriteLeavesPartialFile() {
    // RLIMIT_FSIZE makes the write fall short, as a full disk would.
    TempDir dir;
    FakeWorld world;
    // One memo of 4096 characters is enough to take the document past the 1000-byte limit set
    // below.
    world.AddTable("BIG.DB", MemoTable({std::string(4096, 'x')}));
    world.browser.answer = dir.path().string();
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write reports the failure to its caller instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowers the soft limit and keeps the hard one, so the old value can be set again without
    // privileges.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    world.Click();
    // Restored right after the click and before any check: the limit covers every file the process
    // writes, and a failed check would return with it still in force.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    QCOMPARE(world.errorBox.shown.size(), std::size_t{1});
    QCOMPARE(world.errorBox.shown[0].text,
             "Stream write error\nFile: " + dir.path().string() + "/BIG.htm\nFile too large; 1000 bytes were written.");
    // Unlike a failed read, which leaves no file, a failed write leaves what had reached the disk,
    // at most 1000 bytes.
    QVERIFY(fs::exists(dir.path() / "BIG.htm"));
    QVERIFY(fs::file_size(dir.path() / "BIG.htm") <= 1000);
    QVERIFY(world.Idle());
  }
};

QTEST_MAIN(ExportCommandTest)
#include "ExportCommand_qtest.moc"
