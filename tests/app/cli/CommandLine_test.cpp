// The command line through the built program, run as a process of its own
// with no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset) and
// standard input from /dev/null: its documents, messages and exit statuses.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/export/ExportFakes.h"
#include "db/crypt/Cipher.h"
#include "support/TempDir.h"
#include "tools/fuzz/TableFuzzEntries.h"
#include "tools/pxwriter/ParadoxWriter.h"

extern char** environ;

namespace fs = std::filesystem;
namespace px = pxwriter;

namespace {

// What ParseCommandLine made of the arguments, in one line.
std::string Described(const TCommandLine& c) {
  switch (c.action) {
    case TCommandLine::TAction::kWindow:
      return "window" + (c.aliasesFile ? " aliases=" + *c.aliasesFile : std::string());
    case TCommandLine::TAction::kHelp:
      return "help";
    case TCommandLine::TAction::kVersion:
      return "version";
    case TCommandLine::TAction::kUsageError:
      return "error: " + c.error;
    case TCommandLine::TAction::kExport:
    case TCommandLine::TAction::kCheck:
      break;
  }
  std::string text = c.action == TCommandLine::TAction::kCheck ? "check" : "export " + c.destination;
  if (c.tablesFolder) text += " tables=" + *c.tablesFolder;
  if (c.aliasesFile) text += " aliases=" + *c.aliasesFile;
  if (c.passwordFile) text += " passwords=" + *c.passwordFile;
  if (c.options.escaping == TTextEscaping::kMarkup) text += " escape";
  if (c.options.policy == TFailurePolicy::kKeepGoing) text += " keep-going";
  if (c.options.policy == TFailurePolicy::kSalvage) text += " salvage";
  return text;
}

// The arguments are bytes, read by the GNU conventions, with the messages a
// user has seen so far: long options by their whole names only, "=" or the
// next argument for a value, "--" before operands, clusters of short
// options, unknown options named together, a value error before them.
TEST(ParseCommandLine, ArgumentsAsBytesByTheGnuConventions) {
  struct Case {
    std::vector<std::string> arguments;  // after the program's name
    std::string made;
  } cases[] = {
      {{}, "window"},
      {{"--aliases", "a.ini"}, "window aliases=a.ini"},
      {{"--export", "out"}, "export out"},
      {{"--export=out", "--salvage", "--escape"}, "export out escape salvage"},
      {{"--export", "--escape"}, "export --escape"},  // a value is the next argument, whatever it is
      {{"--export=a=b"}, "export a=b"},
      {{"--export", "o1", "--export", "o2", "--aliases=x", "--aliases", "y"}, "export o2 aliases=y"},  // the last
      {{"--keep-going", "--export", "out", "--salvage", "--keep-going"}, "export out salvage"},
      {{"--export", "-"}, "export -"},
      {{"--password-file=", "--export", "out"}, "export out passwords="},
      {{"--export", "out\xFF", "--aliases", "B\xFC" "cher.ini"}, "export out\xFF aliases=B\xFC" "cher.ini"},
      {{"--help", "extra"}, "help"},
      {{"--version", "--help"}, "help"},
      {{"-h"}, "help"},
      {{"--h"}, "help"},
      {{"-hh"}, "help"},
      {{"x", "--version"}, "version"},
      {{"--"}, "window"},
      {{"--frob"}, "error: Unknown option 'frob'."},
      {{"--frob=1", "-x", "x", "--bar"}, "error: Unknown options: frob, x, bar."},
      {{"--exp", "out"}, "error: Unknown option 'exp'."},  // no abbreviations
      {{"--Export", "out"}, "error: Unknown option 'Export'."},
      {{"-help"}, "error: Unknown options: e, l, p."},
      {{"-export", "out"}, "error: Unknown options: e, x, p, o, r, t."},
      {{"-hx=1"}, "error: Unknown options: x, =, 1."},
      {{"---x"}, "error: Unknown option '-x'."},
      {{"--=x"}, "error: Unknown option ''."},
      {{"-\xC3\xA9\xFF"}, "error: Unknown options: \xC3\xA9, \xFF."},  // a character, then a byte
      {{"-\xF0\x9F\x98\x80"}, "error: Unknown option '\xF0\x9F\x98\x80'."},
      {{"--export"}, "error: Missing value after '--export'."},
      {{"--frob", "--password-file"}, "error: Missing value after '--password-file'."},
      {{"--escape=1", "--frob"}, "error: Unexpected value after '--escape'."},
      {{"--escape=", "--salvage=2"}, "error: Unexpected value after '--salvage'."},  // the last
      {{"-h=x"}, "error: Unexpected value after '-h'."},
      {{"-xh=1"}, "error: Unexpected value after '-xh'."},
      {{"--export", "out", "data"}, "export out tables=data"},  // the folder of the tables
      {{"--export", "out", "extra", "more"}, "error: Unexpected argument 'more'."},
      {{"x", "--export", "out"}, "export out tables=x"},
      {{"--export", "out", "--", "--help"}, "export out tables=--help"},
      {{"--export", "out", "--", "a", "b"}, "error: Unexpected argument 'b'."},
      {{"--export", "out", ""}, "error: The folder of the tables is empty."},
      {{"--check"}, "check"},
      {{"data", "--check", "--password-file", "p", "--aliases=a"}, "check tables=data aliases=a passwords=p"},
      {{"--check", "a", "b"}, "error: Unexpected argument 'b'."},
      {{"--check", "--export", "out"}, "error: --check and --export cannot be given together."},
      {{"--check", "--salvage"}, "error: --salvage needs --export DIR."},
      {{"--check=1"}, "error: Unexpected value after '--check'."},
      {{"data"}, "error: Unexpected argument 'data'."},
      {{"--", "--"}, "error: Unexpected argument '--'."},
      {{"-"}, "error: Unexpected argument '-'."},
      {{""}, "error: Unexpected argument ''."},
      {{"--export=", "x"}, "error: The folder of --export is empty."},
      {{"--salvage", "--escape"}, "error: --escape needs --export DIR."},
      {{"--password-file", "p", "--keep-going"}, "error: --keep-going needs --export DIR."},
      {{"--password-file", "p"}, "error: --password-file needs --export DIR or --check."},
      {{"--escape", "--export="}, "error: The folder of --export is empty."},
      {{"--export", ""}, "error: The folder of --export is empty."},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"/usr/bin/Zerv2HTM"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const TCommandLine parsed = ParseCommandLine(arguments);
    EXPECT_EQ(Described(parsed), c.made);
    EXPECT_EQ(parsed.programName, "Zerv2HTM");
  }
}

fs::path SourceDir() { return fs::path(std::getenv("ZERV_TEST_SOURCE_DIR")); }
fs::path BinaryDir() { return fs::path(std::getenv("ZERV_TEST_BINARY_DIR")); }

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with `arguments` in the folder `cwd`; every variable of
// this process is passed on but those of a display and the aliases file.
Ran RunProgram(const std::vector<std::string>& arguments, const fs::path& cwd) {
  const std::string program = (BinaryDir() / "app" / "Zerv2HTM").string();
  const TempDir capture;
  const std::string outFile = capture.File("out"), errFile = capture.File("err");
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" && name != "ZERV2HTM_ALIASES")
      env.push_back(entry);
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  Ran ran;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  ran.out = ReadFileBytes(outFile);
  ran.err = ReadFileBytes(errFile);
  return ran;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A folder `work` with the alias folder data/ and the aliases file aliases.ini.
class CommandLine : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(data_);
    UseAliasFolder(data_);
  }
  void UseAliasFolder(const fs::path& folder) {
    WriteFileBytes(work_.File("aliases.ini"), "[UserData]\nPATH=" + folder.string() + "\n");
  }
  // The program with "--aliases aliases.ini --export out" before `options`.
  Ran Export(std::vector<std::string> options) {
    options.insert(options.begin(), {"--aliases", "aliases.ini", "--export", "out"});
    return RunProgram(options, work_.path());
  }
  std::string Out(const std::string& name) const { return ReadFileBytes((work_.path() / "out" / name).string()); }
  std::vector<std::string> OutNames() const { return SortedFileNames(work_.path() / "out"); }

  TempDir work_;
  fs::path data_ = work_.path() / "data";
};

// The window's documents of the sample database (kept as fixtures, with the
// settings that the C locale gives), byte for byte, into a folder that the
// command line makes with its parents.
TEST_F(CommandLine, ExportsTheWindowsDocumentsOfTheSampleDatabase) {
  UseAliasFolder(BinaryDir() / "sample" / "UserData");
  const Ran ran = RunProgram({"--aliases", "aliases.ini", "--export", "made/for/it"}, work_.path());
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err,
            "ALLTYPES.DB (1 of 5): 2 records\n"
            "CUSTOMER.DB (2 of 5): 12 records\n"
            "EMPTY.DB (3 of 5): 0 records\n"
            "notes.db (4 of 5): 3 records\n"
            "ORDERS.DB (5 of 5): 40 records\n"
            "5 tables written to made/for/it/\n");
  const fs::path expected = SourceDir() / "tests" / "fixtures" / "expected" / "sample";
  const fs::path out = work_.path() / "made" / "for" / "it";
  ASSERT_EQ(SortedFileNames(out), SortedFileNames(expected));
  for (const std::string& name : SortedFileNames(out)) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadFileBytes((out / name).string()) == ReadFileBytes((expected / name).string()));
  }
}

TEST_F(CommandLine, ExitStatusesAndMessages) {
  fs::create_directory(work_.path() / "taken");
  WriteFileBytes(work_.File("taken/INDEX.htm"), "old");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string err;  // <dir>: the test's folder
  } cases[] = {
      {"unknown option", {"--frob"}, 2,
       "Zerv2HTM: Unknown option 'frob'.\nTry 'Zerv2HTM --help' for more information.\n"},
      {"no folder after --export", {"--export"}, 2,
       "Zerv2HTM: Missing value after '--export'.\nTry 'Zerv2HTM --help' for more information.\n"},
      {"an argument left over", {"--export", "out", "data", "extra"}, 2,
       "Zerv2HTM: Unexpected argument 'extra'.\nTry 'Zerv2HTM --help' for more information.\n"},
      {"\"--\" ends the options", {"--export", "out", "data", "--", "--escape"}, 2,
       "Zerv2HTM: Unexpected argument '--escape'.\nTry 'Zerv2HTM --help' for more information.\n"},
      {"--check with --export", {"--check", "--export", "out"}, 2,
       "Zerv2HTM: --check and --export cannot be given together.\nTry 'Zerv2HTM --help' for more information.\n"},
      {"an export option without --export", {"--salvage"}, 2,
       "Zerv2HTM: --salvage needs --export DIR.\nTry 'Zerv2HTM --help' for more information.\n"},
      {"an empty folder", {"--export="}, 2,
       "Zerv2HTM: The folder of --export is empty.\nTry 'Zerv2HTM --help' for more information.\n"},
      {"a folder that holds a document", {"--aliases", "aliases.ini", "--export", "taken"}, 1,
       "Zerv2HTM: An HTML document (taken/INDEX.htm) exists in the destination folder.  Operation aborted\n"},
      {"no aliases file", {"--aliases", "none.ini", "--export", "out"}, 1,
       "Zerv2HTM: Alias 'UserData' is not defined: the aliases file does not exist.\n"
       "Aliases file: none.ini\nCreate it with a section like:\n[UserData]\nPATH=/path/to/the/tables\n"
       "(or set ZERV2HTM_ALIASES to the path of an aliases file)\n"
       "Or name the folder of the tables on the command line: Zerv2HTM --export out /path/to/the/tables\n"},
      {"no aliases file, checking", {"--aliases", "none.ini", "--check"}, 1,
       "Zerv2HTM: Alias 'UserData' is not defined: the aliases file does not exist.\n"
       "Aliases file: none.ini\nCreate it with a section like:\n[UserData]\nPATH=/path/to/the/tables\n"
       "(or set ZERV2HTM_ALIASES to the path of an aliases file)\n"
       "Or name the folder of the tables on the command line: Zerv2HTM --check /path/to/the/tables\n"},
      {"a folder of tables that does not exist", {"--check", "none"}, 1,
       "Zerv2HTM: Cannot list the tables of the folder <dir>/none: No such file or directory\nFolder: <dir>/none\n"},
      {"a password file that cannot be read", {"--export", "out", "--password-file", "none"}, 1,
       "Zerv2HTM: Cannot read the password file none: No such file or directory\n"},
      {"a folder where a file is", {"--aliases", "aliases.ini", "--export", "aliases.ini/out"}, 1,
       "Zerv2HTM: Cannot make the folder aliases.ini/out: Not a directory\n"},
      {"no table", {"--aliases", "aliases.ini", "--export", "out"}, 0, "0 tables written to out/\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran ran = RunProgram(c.arguments, work_.path());
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.err, Replaced(c.err, "<dir>", work_.path().string()));
    EXPECT_EQ(ran.out, "");
  }
  EXPECT_EQ(SortedFileNames(work_.path() / "taken"), std::vector<std::string>{"INDEX.htm"});
}

TEST_F(CommandLine, HelpAndVersionGoToStandardOutput) {
  const Ran help = RunProgram({"--help"}, work_.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  const std::string usage =
      "Usage: Zerv2HTM [--aliases FILE]\n       Zerv2HTM --export DIR [FOLDER] [OPTION]...\n"
      "       Zerv2HTM --check [FOLDER] [OPTION]...\n";
  EXPECT_EQ(help.out.substr(0, usage.size()), usage);
  EXPECT_NE(help.out.find("\n      --salvage         As --keep-going"), std::string::npos);
  const Ran version = RunProgram({"--version"}, work_.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.substr(0, 9), "Zerv2HTM ");
}

// --escape: the title, the field names and the cell texts with entities; the
// "&nbsp;" of an empty cell stays one.
TEST_F(CommandLine, EscapeWritesTheTextsForTheWeb) {
  px::WriteTableFiles((data_ / "Q&A.DB").string(), {{'A', 20, "A<B"}, {'A', 20, "\"Name\""}},
                      {{px::Str("Bolt & <Nut>"), px::Null()}, {px::Str("a > b"), px::Str("say \"hi\"")}});
  const Ran ran = Export({"--escape"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(Out("Q&A.htm"), TableDocument("Q&amp;A",
                                     "<TR><TH>A&lt;B</TH><TH>&quot;Name&quot;</TH></TR>\r\n"
                                     "<TR><TD>Bolt &amp; &lt;Nut&gt;</TD><TD>&nbsp;</TD></TR>\r\n"
                                     "<TR><TD>a &gt; b</TD><TD>say &quot;hi&quot;</TD></TR>\r\n"));
}

// A protected table opens with the passwords of --password-file, offered in
// turn; with neither a file nor a terminal it fails as a cancelled dialog does.
TEST_F(CommandLine, PasswordsComeFromThePasswordFile) {
  px::TableBytes t = px::WriteTable({{'I', 0, "N"}}, {{px::Int(7)}});
  fuzz::ProtectTable(t.db, t.mb, pxcrypt::PasswordHeaderValue("secret"));
  WriteFileBytes((data_ / "P.DB").string(), t.db);
  WriteFileBytes(work_.File("passwords"), "wrong\r\nsecret\n");

  const Ran opened = Export({"--password-file", "passwords"});
  EXPECT_EQ(opened.status, 0) << opened.err;
  EXPECT_EQ(opened.err, "P.DB (1 of 1): 1 record\n1 table written to out/\n");
  EXPECT_EQ(Out("P.htm"), TableDocument("P", "<TR><TH>N</TH></TR>\r\n<TR><TD>7</TD></TR>\r\n"));

  fs::remove_all(work_.path() / "out");
  const Ran cancelled = Export({});
  EXPECT_EQ(cancelled.status, 1);
  EXPECT_EQ(cancelled.err, "Zerv2HTM: Table is password-protected.\nTable: P.DB\n");
  EXPECT_TRUE(OutNames().empty());
}

// A folder of a good table, one cut short inside its block chain, a good one
// and one with a damaged header, exported with each failure policy.
TEST_F(CommandLine, KeepGoingAndSalvageGetWhatCanBeRead) {
  const std::vector<px::Field> fields = {{'I', 0, "N"}, {'A', 20, "Name"}};
  px::Options small;
  small.blockSizeKiB = 1;
  small.recordsPerBlock = 2;
  std::vector<std::vector<px::Value>> rows;
  for (int n = 1; n <= 7; ++n) rows.push_back({px::Int(n), px::Str("row " + std::to_string(n))});
  px::TableBytes cut = px::WriteTable(fields, rows, small);
  px::Truncate(cut.db, px::BlockOffset(cut.db, 3) + 10);  // blocks 1 and 2 whole: records 1 to 4
  px::TableBytes bad = px::WriteTable(fields, {rows[0]});
  px::SetU16(bad.db, px::header::kRecordSize, 25);
  WriteFileBytes((data_ / "B.DB").string(), cut.db);
  WriteFileBytes((data_ / "D.DB").string(), bad.db);
  px::WriteTableFiles((data_ / "A.DB").string(), fields, {rows[0], rows[1]});
  px::WriteTableFiles((data_ / "C.DB").string(), fields, {rows[2]});

  const std::string heading = "<TR><TH>N</TH><TH>Name</TH></TR>\r\n";
  const std::string aDocument =
      TableDocument("A", heading + "<TR><TD>1</TD><TD>row 1</TD></TR>\r\n<TR><TD>2</TD><TD>row 2</TD></TR>\r\n");
  const std::string bDocument = TableDocument(
      "B", heading +
               "<TR><TD>1</TD><TD>row 1</TD></TR>\r\n<TR><TD>2</TD><TD>row 2</TD></TR>\r\n"
               "<TR><TD>3</TD><TD>row 3</TD></TR>\r\n<TR><TD>4</TD><TD>row 4</TD></TR>\r\n");
  const std::string cDocument = TableDocument("C", heading + "<TR><TD>3</TD><TD>row 3</TD></TR>\r\n");
  const std::string cutMessage =
      "The table is truncated (data block 3 ends at byte 4150, the file has 4106).\nTable: <dir>/B.DB\n";
  const std::string badMessage =
      "Not a Paradox table (the field sizes add up to 24 bytes, the record size is 25).\nTable: <dir>/D.DB\n";
  struct Case {
    const char* option;
    int status;
    std::string err;
    std::vector<std::string> documents;  // of A, B and C; "" for none
  } cases[] = {
      {nullptr, 1, "A.DB (1 of 4): 2 records\nZerv2HTM: " + cutMessage, {aDocument, "", ""}},
      {"--keep-going", 1,
       "A.DB (1 of 4): 2 records\nZerv2HTM: " + cutMessage + "C.DB (3 of 4): 1 record\nZerv2HTM: " + badMessage +
           "Zerv2HTM: 4 tables: 2 written, 2 failed (B.DB, D.DB)\n",
       {aDocument, "", cDocument}},
      {"--salvage", 1,
       "A.DB (1 of 4): 2 records\nB.DB (2 of 4): 4 records\n"
       "Zerv2HTM: B.DB is damaged: B.htm holds the 4 records that could be read, of 7 that its header gives.\n" +
           cutMessage + "C.DB (3 of 4): 1 record\nZerv2HTM: " + badMessage +
           "Zerv2HTM: 4 tables: 2 written, 1 salvaged (B.DB), 1 failed (D.DB)\n",
       {aDocument, bDocument, cDocument}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option ? c.option : "no option");
    fs::remove_all(work_.path() / "out");
    const Ran ran = Export(c.option ? std::vector<std::string>{c.option} : std::vector<std::string>{});
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.err, Replaced(c.err, "<dir>", data_.string()));
    std::vector<std::string> names;
    const char* const files[] = {"A.htm", "B.htm", "C.htm"};
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(files[i]);
      if (!c.documents[i].empty()) names.push_back(files[i]);
      EXPECT_EQ(Out(files[i]), c.documents[i]);
    }
    EXPECT_EQ(OutNames(), names);  // D.DB never gets one
  }
}

// --check FOLDER: every table read whole, every damage named after its
// table, a warning for a table not closed cleanly, the summary; no aliases
// file is read (--aliases names none) and nothing is written.
TEST_F(CommandLine, CheckNamesEveryDamageAndWritesNothing) {
  const std::vector<px::Field> fields = {{'I', 0, "N"}, {'A', 20, "Name"}, {'M', 30, "Notes"}};
  px::Options small;
  small.blockSizeKiB = 1;
  small.recordsPerBlock = 2;
  std::vector<std::vector<px::Value>> rows;
  for (int n = 1; n <= 7; ++n) {
    rows.push_back({px::Int(n), px::Str("row " + std::to_string(n)), px::Str(n % 3 == 0 ? std::string(100, 'm') : "")});
  }
  px::TableBytes cut = px::WriteTable(fields, rows, small);
  px::SetBlockAddDataSize(cut.db, 2, 40 * 54);  // records 3 and 4 are lost
  px::SetBlockNext(cut.db, 3, 0);               // and the chain ends early: the rest is found backwards
  px::TableBytes memo = px::WriteTable(fields, rows, small);
  px::TableBytes head = px::WriteTable(fields, {rows[0]});
  px::SetU16(head.db, px::header::kRecordSize, 55);
  px::TableBytes open = px::WriteTable(fields, {rows[0]});
  px::SetU8(open.db, px::header::kModifiedFlags1, 1);
  px::TableBytes locked = px::WriteTable(fields, {rows[0], rows[1]});
  fuzz::ProtectTable(locked.db, locked.mb, pxcrypt::PasswordHeaderValue("secret"));
  WriteFileBytes((data_ / "CUT.DB").string(), cut.db);
  WriteFileBytes((data_ / "CUT.MB").string(), cut.mb);
  WriteFileBytes((data_ / "MEMO.DB").string(), memo.db);  // its memo file is missing
  WriteFileBytes((data_ / "HEAD.DB").string(), head.db);
  WriteFileBytes((data_ / "OPEN.DB").string(), open.db);
  WriteFileBytes((data_ / "P.DB").string(), locked.db);
  px::WriteTableFiles((data_ / "A.DB").string(), fields, {rows[0], rows[1]});
  WriteFileBytes(work_.File("passwords"), "secret\n");

  const Ran damaged = RunProgram({"--aliases", "none.ini", "--check", "data", "--password-file", "passwords"},
                                 work_.path());
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.out, "");
  EXPECT_EQ(damaged.err, Replaced("A.DB (1 of 6): 2 records\n"
                                  "CUT.DB (2 of 6): 5 records\n"
                                  "Zerv2HTM: CUT.DB: Corrupt data block 2 (it claims 41 records, it holds at most "
                                  "18).\n"
                                  "Table: <dir>/CUT.DB\n"
                                  "Zerv2HTM: CUT.DB: Corrupt data block 3 (the chain ends with it, before the "
                                  "table's last block 4).\nTable: <dir>/CUT.DB\n"
                                  "Zerv2HTM: HEAD.DB: Not a Paradox table (the field sizes add up to 54 bytes, the "
                                  "record size is 55).\nTable: <dir>/HEAD.DB\n"
                                  "MEMO.DB (4 of 6): 7 records\n"
                                  "Zerv2HTM: MEMO.DB: The memo file is missing.\nMemo file: <dir>/MEMO.MB\n"
                                  "Field: Notes\nRecord: 3\nTable: <dir>/MEMO.DB\n"
                                  "Zerv2HTM: MEMO.DB: The memo file is missing.\nMemo file: <dir>/MEMO.MB\n"
                                  "Field: Notes\nRecord: 6\nTable: <dir>/MEMO.DB\n"
                                  "OPEN.DB (5 of 6): 1 record\n"
                                  "Zerv2HTM: OPEN.DB: warning: the table was not closed cleanly (its header says it "
                                  "was being changed).\n"
                                  "P.DB (6 of 6): 2 records\n"
                                  "Zerv2HTM: 6 tables checked: 3 sound, 2 damaged (CUT.DB, MEMO.DB), 1 failed "
                                  "(HEAD.DB), 1 not closed cleanly (OPEN.DB)\n",
                                  "<dir>", data_.string()));

  for (const char* name : {"CUT.DB", "CUT.MB", "MEMO.DB", "HEAD.DB"}) fs::remove(data_ / name);
  const Ran sound = RunProgram({"--check", "./data/", "--password-file", "passwords"}, work_.path());
  EXPECT_EQ(sound.status, 0);
  EXPECT_EQ(sound.err,
            "A.DB (1 of 3): 2 records\nOPEN.DB (2 of 3): 1 record\n"
            "Zerv2HTM: OPEN.DB: warning: the table was not closed cleanly (its header says it was being changed).\n"
            "P.DB (3 of 3): 2 records\n3 tables checked: all sound, 1 not closed cleanly (OPEN.DB)\n");
  // The alias's tables, when no folder is given.
  const Ran alias = RunProgram({"--aliases", "aliases.ini", "--check", "--password-file", "passwords"}, work_.path());
  EXPECT_EQ(alias.status, 0);
  EXPECT_EQ(alias.err, sound.err);
  EXPECT_EQ(SortedFileNames(work_.path()), (std::vector<std::string>{"aliases.ini", "data", "passwords"}));
  EXPECT_EQ(SortedFileNames(data_), (std::vector<std::string>{"A.DB", "A.MB", "OPEN.DB", "P.DB"}));
}

// --export DIR FOLDER: the tables of FOLDER, with no aliases file.
TEST_F(CommandLine, ExportsTheTablesOfAFolderGivenAfterTheDestination) {
  px::WriteTableFiles((data_ / "T.DB").string(), {{'I', 0, "N"}}, {{px::Int(7)}});
  const Ran ran = RunProgram({"--aliases", "none.ini", "--export", "out", "data"}, work_.path());
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "T.DB (1 of 1): 1 record\n1 table written to out/\n");
  EXPECT_EQ(Out("T.htm"), TableDocument("T", "<TR><TH>N</TH></TR>\r\n<TR><TD>7</TD></TR>\r\n"));
}

}  // namespace
