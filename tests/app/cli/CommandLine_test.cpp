// The command line through the built program, run as a process of its own
// with no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset) and
// standard input from /dev/null: its documents, messages and exit statuses.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/export/ExportFakes.h"
#include "db/crypt/Cipher.h"
#include "db/os/Posix.h"
#include "db/text/Utf8.h"
#include "support/Iconv.h"
#include "support/RepeatedMemoTable.h"
#include "support/TempDir.h"
#include "support/TerminalScreen.h"
#include "support/TestCgroup.h"
#include "support/TestFileSystem.h"
#include "tools/fuzz/TableFuzzEntries.h"
#include "tools/pxwriter/ParadoxWriter.h"

extern char** environ;

namespace fs = std::filesystem;
namespace px = pxwriter;

namespace {

// The charset and the code page of the documents, when not the defaults.
std::string TextOptions(const TCommandLine& c) {
  std::string text;
  if (c.options.charset == Charset::kUtf8) text += " utf-8";
  if (c.options.codePage) text += " code-page=" + std::to_string(*c.options.codePage);
  return text;
}

// What ParseCommandLine made of the arguments, in one line.
std::string Described(const TCommandLine& c) {
  switch (c.action) {
    case TCommandLine::TAction::kWindow:
      return "window" + (c.aliasesFile ? " aliases=" + *c.aliasesFile : std::string()) + TextOptions(c);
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
  return text + TextOptions(c);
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
      // The charset and the code page, for the window and the export alike.
      {{"--charset=UTF-8"}, "window utf-8"},
      {{"--charset", "Windows-1252", "--export", "out"}, "export out"},
      {{"--export", "out", "--charset=utf-8", "--code-page=1251"}, "export out utf-8 code-page=1251"},
      {{"--code-page", "0866", "--aliases=a"}, "window aliases=a code-page=866"},
      {{"--code-page=936", "--code-page=437", "--escape", "--export=o"}, "export o escape code-page=437"},
      {{"--charset"}, "error: Missing value after '--charset'."},
      {{"--charset=latin1"}, "error: --charset takes windows-1252 or utf-8, not 'latin1'."},
      {{"--charset=", "--export", "out"}, "error: --charset takes windows-1252 or utf-8, not ''."},
      {{"--charset=utf8"}, "error: --charset takes windows-1252 or utf-8, not 'utf8'."},
      {{"--code-page=4711"}, "error: --code-page takes the number of a code page that can be read, such as 866, "
                             "1251 or 1255, not '4711'."},
      {{"--code-page=1361"}, "error: --code-page takes the number of a code page that can be read, such as 866, "
                             "1251 or 1255, not '1361'."},  // known to the C library, but not read whole
      {{"--code-page=-866"}, "error: --code-page takes the number of a code page that can be read, such as 866, "
                             "1251 or 1255, not '-866'."},
      {{"--code-page=cp866"}, "error: --code-page takes the number of a code page that can be read, such as 866, "
                              "1251 or 1255, not 'cp866'."},
      {{"--code-page= 866"}, "error: --code-page takes the number of a code page that can be read, such as 866, "
                             "1251 or 1255, not ' 866'."},
      {{"--code-page=99999999999"}, "error: --code-page takes the number of a code page that can be read, such as "
                                    "866, 1251 or 1255, not '99999999999'."},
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
// Standard output goes to `outPath` when it is given (and is then not read);
// `inChild` runs in the child before the program starts (false: it does not).
// The program, its arguments and its environment, ready for execve.
struct Invocation {
  explicit Invocation(const std::vector<std::string>& arguments) : args(arguments) {
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" && name != "ZERV2HTM_ALIASES")
        env.push_back(entry);
    }
    argv.push_back(program.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  [[noreturn]] void Exec() {
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }

  std::string program = (BinaryDir() / "app" / "Zerv2HTM").string();
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

Ran RunProgram(const std::vector<std::string>& arguments, const fs::path& cwd, const std::string& outPath = "",
               const std::function<bool()>& inChild = nullptr) {
  const TempDir capture;
  const std::string outFile = outPath.empty() ? capture.File("out") : outPath, errFile = capture.File("err");
  Invocation invocation(arguments);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | (outPath.empty() ? O_TRUNC : 0), 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    if (inChild && !inChild()) ::_exit(125);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    invocation.Exec();
  }
  Ran ran;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ran.status = 128 + WTERMSIG(status);
  }
  if (outPath.empty()) ran.out = ReadFileBytes(outFile);
  ran.err = ReadFileBytes(errFile);
  return ran;
}

// Starts the program as RunProgram does, its output to /dev/null, without waiting for it.
pid_t StartProgram(const std::vector<std::string>& arguments, const fs::path& cwd) {
  const std::string program = (BinaryDir() / "app" / "Zerv2HTM").string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("ZERV2HTM_ALIASES");
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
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
  Ran Export(std::vector<std::string> options, const std::function<bool()>& inChild = nullptr) {
    options.insert(options.begin(), {"--aliases", "aliases.ini", "--export", "out"});
    return RunProgram(options, work_.path(), "", inChild);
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
      {"an unknown charset", {"--export", "out", "--charset", "ASCII"}, 2,
       "Zerv2HTM: --charset takes windows-1252 or utf-8, not 'ASCII'.\nTry 'Zerv2HTM --help' for more information.\n"},
      {"a code page that cannot be read", {"--code-page", "65001"}, 2,
       "Zerv2HTM: --code-page takes the number of a code page that can be read, such as 866, 1251 or 1255, not "
       "'65001'.\nTry 'Zerv2HTM --help' for more information.\n"},
      {"no table", {"--aliases", "aliases.ini", "--export", "out"}, 0, "0 tables written to out/\n"},
      {"no display for the window", {}, 1, "Zerv2HTM: no display; to export without the window use --export DIR\n"},
      {"no display for the window, with its aliases file", {"--aliases", "aliases.ini"}, 1,
       "Zerv2HTM: no display; to export without the window use --export DIR\n"},
      {"a control in an argument", {"--export", "out", "data", "x\x1B]0;owned\x07"}, 2,
       "Zerv2HTM: Unexpected argument 'x\\033]0;owned\\007'.\nTry 'Zerv2HTM --help' for more information.\n"},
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
      "Usage: Zerv2HTM [--aliases FILE] [--charset CHARSET] [--code-page N]\n       Zerv2HTM --export DIR [FOLDER] [OPTION]...\n"
      "       Zerv2HTM --check [FOLDER] [OPTION]...\n";
  EXPECT_EQ(help.out.substr(0, usage.size()), usage);
  // Every line fits a terminal of 80 columns.
  for (std::size_t at = 0, end; (end = help.out.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 79u) << help.out.substr(at, end - at);
  }
  EXPECT_NE(help.out.find("\n      --salvage         As --keep-going, and a table that is damaged while its\n"
                          "                        records are read still gets a document of every record\n"
                          "                        that could be read, in chain order.\n"),
            std::string::npos);
  const Ran version = RunProgram({"--version"}, work_.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.substr(0, 9), "Zerv2HTM ");
  // A write that fails is an error, as with GNU tools.
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const Ran full = RunProgram({option}, work_.path(), "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "Zerv2HTM: write error: No space left on device\n");
  }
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
  EXPECT_EQ(cancelled.err, "Zerv2HTM: Table is password-protected.\nTable: " + data_.string() + "/P.DB\n");
  EXPECT_TRUE(OutNames().empty());
}

// A password file that opens no table says which way it failed: every one of
// its passwords was tried on the table (those that opened an earlier table
// are tried again by the engine), or some went to earlier questions first.
TEST_F(CommandLine, APasswordFileThatOpensNoTableSaysWhy) {
  for (const auto& [name, password] : {std::pair{"A.DB", "alpha"}, std::pair{"P.DB", "secret"}}) {
    px::TableBytes t = px::WriteTable({{'I', 0, "N"}}, {{px::Int(7)}});
    fuzz::ProtectTable(t.db, t.mb, pxcrypt::PasswordHeaderValue(password));
    WriteFileBytes((data_ / name).string(), t.db);
  }
  const std::string written = "A.DB (1 of 2): 1 record\n";
  const std::string protectedP = "Zerv2HTM: Table is password-protected.\nTable: <data>/P.DB\n";
  const std::string summary = "Zerv2HTM: 2 tables: 1 written, 1 failed (P.DB)\n";
  struct Case {
    const char* passwords;
    std::string err;
  } cases[] = {
      {"alpha\nx\ny\n", written + protectedP + "None of the 3 passwords in pw opens <data>/P.DB.\n" + summary},
      {"alpha\n", written + protectedP + "The only password in pw does not open <data>/P.DB.\n" + summary},
      {"wrong\nalpha\nbeta\n",
       written + protectedP + "The password file has no more passwords for <data>/P.DB.\n" + summary},
      {"", "Zerv2HTM: Table is password-protected.\nTable: <data>/A.DB\n"
           "The password file holds no password for <data>/A.DB.\n" + protectedP +
           "The password file holds no password for <data>/P.DB.\n"
           "Zerv2HTM: 2 tables: 0 written, 2 failed (A.DB, P.DB)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passwords);
    fs::remove_all(work_.path() / "out");
    WriteFileBytes(work_.File("pw"), c.passwords);
    const Ran ran = Export({"--password-file", "pw", "--keep-going"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, Replaced(c.err, "<data>", data_.string()));
  }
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

// A memo long enough to be written in pieces whose memo file is missing:
// salvage keeps its record with that cell empty, as it does for a short one,
// and says which record and field lost what; without salvage the table fails.
TEST_F(CommandLine, SalvageKeepsTheRecordOfALongMemoThatCannotBeRead) {
  px::WriteTableFiles((data_ / "M.DB").string(), {{'I', 0, "N"}, {'M', 11, "Note"}},
                      {{px::Int(1), px::Str("a")}, {px::Int(2), px::Str(std::string(200'000, 'x'))},
                       {px::Int(3), px::Str("c")}});
  fs::remove(data_ / "M.MB");
  const std::string damage =
      "The memo file is missing.\nMemo file: <dir>/M.MB\nField: Note\nRecord: 2\nTable: <dir>/M.DB\n";
  const Ran salvaged = Export({"--salvage"});
  EXPECT_EQ(salvaged.status, 1);
  EXPECT_EQ(salvaged.err, Replaced("M.DB (1 of 1): 3 records\n"
                                   "Zerv2HTM: M.DB is damaged: M.htm holds the 3 records that could be read, of 3 "
                                   "that its header gives.\n" +
                                       damage + "Zerv2HTM: 1 table: 0 written, 1 salvaged (M.DB)\n",
                                   "<dir>", data_.string()));
  EXPECT_EQ(Out("M.htm"), TableDocument("M", "<TR><TH>N</TH><TH>Note</TH></TR>\r\n<TR><TD>1</TD><TD>a</TD></TR>\r\n"
                                             "<TR><TD>2</TD><TD>&nbsp;</TD></TR>\r\n<TR><TD>3</TD><TD>c</TD></TR>\r\n"));
  fs::remove_all(work_.path() / "out");
  const Ran plain = Export({});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err, Replaced("M.DB (1 of 1): 3 records\nZerv2HTM: " + damage, "<dir>", data_.string()));
  EXPECT_TRUE(OutNames().empty());
}

// A destination that fills up (a tmpfs of 64 KiB) while the second of three
// documents is written: without --keep-going the export stops and the part
// written is given its name, as the window does; with it the table gets no
// document, the message says so, and the next one is written.
TEST_F(CommandLine, FullDestinationWithAndWithoutKeepGoing) {
  const std::vector<px::Field> fields = {{'M', 11, "Note"}};
  px::WriteTableFiles((data_ / "A.DB").string(), fields, {{px::Str("a")}});
  px::WriteTableFiles((data_ / "B.DB").string(), fields, {{px::Str(std::string(200'000, 'b'))}});
  px::WriteTableFiles((data_ / "C.DB").string(), fields, {{px::Str("c")}});
  const std::string aDocument = TableDocument("A", "<TR><TH>Note</TH></TR>\r\n<TR><TD>a</TD></TR>\r\n");
  const std::string cDocument = TableDocument("C", "<TR><TH>Note</TH></TR>\r\n<TR><TD>c</TD></TR>\r\n");
  for (const bool keepGoing : {false, true}) {
    SCOPED_TRACE(keepGoing ? "--keep-going" : "no option");
    const fs::path out = work_.path() / "out";
    fs::create_directory(out);
    {
      const TestFileSystem small = TestFileSystem::Tmpfs(out, 64 << 10);
      if (!small.Mounted()) GTEST_SKIP() << small.Why();
      const Ran ran = Export(keepGoing ? std::vector<std::string>{"--keep-going"} : std::vector<std::string>{});
      EXPECT_EQ(ran.status, 1);
      EXPECT_EQ(Out("A.htm"), aDocument);
      if (keepGoing) {
        // How much reached the file before it was dropped depends on the file system's own room.
        EXPECT_TRUE(std::regex_match(ran.err, std::regex("A\\.DB \\(1 of 3\\): 1 record\nB\\.DB \\(2 of 3\\): 1 record\n"
                                                         "Zerv2HTM: Stream write error\nFile: out/B\\.htm \\(not kept\\)\n"
                                                         "No space left on device; [0-9]+ bytes were written\n"
                                                         "C\\.DB \\(3 of 3\\): 1 record\n"
                                                         "Zerv2HTM: 3 tables: 2 written, 1 failed \\(B\\.DB\\)\n")))
            << ran.err;
        EXPECT_EQ(OutNames(), (std::vector<std::string>{"A.htm", "C.htm"}));
        EXPECT_EQ(Out("C.htm"), cDocument);
      } else {
        EXPECT_EQ(OutNames(), (std::vector<std::string>{"A.htm", "B.htm"}));
        const std::string part = Out("B.htm");
        EXPECT_EQ(ran.err, "A.DB (1 of 3): 1 record\nB.DB (2 of 3): 1 record\nZerv2HTM: Stream write error\n"
                           "File: out/B.htm\nNo space left on device; " +
                               std::to_string(part.size()) + " bytes were written\n");
        EXPECT_GT(part.size(), 0u);
        EXPECT_LT(part.size(), 200'000u);
        EXPECT_TRUE(TableDocument("B", "<TR><TH>Note</TH></TR>\r\n<TR><TD>" + std::string(200'000, 'b')).starts_with(part));
      }
    }
    fs::remove_all(out);
  }
}

// A destination without files without a name (FAT): the documents are the
// same, and a note says once that they are composed in memory.
TEST_F(CommandLine, DestinationWithoutUnnamedFilesIsNoted) {
  const std::vector<px::Field> fields = {{'I', 0, "N"}};
  px::WriteTableFiles((data_ / "A.DB").string(), fields, {{px::Int(1)}});
  px::WriteTableFiles((data_ / "B.DB").string(), fields, {{px::Int(2)}});
  const fs::path out = work_.path() / "out";
  fs::create_directory(out);
  const TestFileSystem fat = TestFileSystem::Fat(out, work_.path() / "fat.img");
  if (!fat.Mounted()) GTEST_SKIP() << fat.Why();
  const Ran ran = Export({});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err,
            "A.DB (1 of 2): 1 record\nZerv2HTM: note: the destination has no files without a name (FAT, some "
            "network file systems): each document is composed whole in memory there, then saved\n"
            "B.DB (2 of 2): 1 record\n2 tables written to out/\n");
  EXPECT_EQ(Out("B.htm"), TableDocument("B", "<TR><TH>N</TH></TR>\r\n<TR><TD>2</TD></TR>\r\n"));
}

// The export stopped by SIGKILL, SIGTERM or SIGINT at moments spread over
// the whole of it: every document in the folder is whole under its name,
// none is cut short, and nothing else is there.
TEST_F(CommandLine, StoppedAtAnyMomentLeavesOnlyWholeDocuments) {
  const std::vector<px::Field> fields = {{'I', 0, "N"}, {'A', 40, "Name"}, {'M', 11, "Note"}};
  const char* const names[] = {"A", "B", "C", "D"};
  for (int t = 0; t < 4; ++t) {
    std::vector<std::vector<px::Value>> rows;
    for (int n = 1; n <= 20'000 * (t + 1); ++n) {
      rows.push_back({px::Int(n), px::Str("name " + std::to_string(n * 7919 % 100'003)),
                      px::Str(n % 1000 == 0 ? std::string(150'000, 'm') : "note " + std::to_string(n))});
    }
    px::WriteTableFiles((data_ / (std::string(names[t]) + ".DB")).string(), fields, rows);
  }
  // The documents whole, and how long the export takes.
  const auto started = std::chrono::steady_clock::now();
  const Ran whole = Export({});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(whole.status, 0) << whole.err;
  std::map<std::string, std::string> documents;
  for (const std::string& name : OutNames()) documents[name] = Out(name);
  ASSERT_EQ(documents.size(), 4u);

  int partial = 0;
  for (const int signal : {SIGKILL, SIGTERM, SIGINT}) {
    for (int moment = 0; moment < 10; ++moment) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " at " + std::to_string(moment) + "/10");
      fs::remove_all(work_.path() / "out");
      const pid_t pid = StartProgram({"--aliases", "aliases.ini", "--export", "out"}, work_.path());
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds * moment / 10));
      ::kill(pid, signal);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      if (!fs::exists(work_.path() / "out")) continue;
      const std::vector<std::string> left = OutNames();
      if (left.size() < documents.size()) ++partial;
      for (const std::string& name : left) {
        SCOPED_TRACE(name);
        ASSERT_EQ(documents.count(name), 1u) << "not a document of the export";
        EXPECT_TRUE(Out(name) == documents[name]) << "cut short: " << Out(name).size() << " bytes";
      }
    }
  }
  // The moments fell inside the export, not only before or after it.
  EXPECT_GT(partial, 0);
}

// Inside a memory cgroup of 768 MiB (a container, a systemd unit with
// MemoryMax), a table whose document is 1 GB and a small one, with
// --keep-going: streamed, the program is not killed and both are written;
// composed in memory (a FAT destination), the large one is refused before
// the cgroup's memory runs out, by the memory it leaves, and the small one
// is written.
TEST_F(CommandLine, DocumentLargerThanTheMemoryOfItsCgroup) {
  const TestCgroup cgroup = TestCgroup::WithMemoryLimit(std::uint64_t{768} << 20);
  if (!cgroup.Made()) GTEST_SKIP() << cgroup.Why();
  WriteRepeatedMemoTable((data_ / "BIG.DB").string(), 64, std::size_t{16} << 20);
  px::WriteTableFiles((data_ / "SMALL.DB").string(), {{'I', 0, "N"}}, {{px::Int(1)}});
  const std::string small = TableDocument("SMALL", "<TR><TH>N</TH></TR>\r\n<TR><TD>1</TD></TR>\r\n");
  const auto inCgroup = [&] { return cgroup.Enter(); };

  const Ran streamed = Export({"--keep-going"}, inCgroup);
  EXPECT_EQ(streamed.status, 0) << streamed.err;
  EXPECT_EQ(streamed.err, "BIG.DB (1 of 2): 64 records\nSMALL.DB (2 of 2): 1 record\n2 tables written to out/\n");
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"BIG.htm", "SMALL.htm"}));
  EXPECT_EQ(fs::file_size(work_.path() / "out" / "BIG.htm"), 1'073'743'379u);
  EXPECT_EQ(Out("SMALL.htm"), small);
  EXPECT_EQ(cgroup.OomKills(), 0);
  fs::remove_all(work_.path() / "out");

  const fs::path out = work_.path() / "out";
  fs::create_directory(out);
  {
    const TestFileSystem fat = TestFileSystem::Fat(out, work_.path() / "fat.img", 16 << 10);
    if (!fat.Mounted()) GTEST_SKIP() << fat.Why();
    const Ran inMemory = Export({"--keep-going"}, inCgroup);
    EXPECT_EQ(inMemory.status, 1);
    const std::string refused = "Zerv2HTM: Not enough memory for the document of BIG.DB (1,074 MB needed, ";
    const std::size_t at = inMemory.err.find(refused);
    ASSERT_NE(at, std::string::npos) << inMemory.err;
    // What the cgroup leaves: less than its 805 MB.
    const long available = std::atol(Replaced(inMemory.err.substr(at + refused.size(), 8), ",", "").c_str());
    EXPECT_GT(available, 0);
    EXPECT_LT(available, 806);
    EXPECT_NE(inMemory.err.find("SMALL.DB (2 of 2): 1 record\n"), std::string::npos) << inMemory.err;
    EXPECT_EQ(OutNames(), (std::vector<std::string>{"SMALL.htm"}));
    EXPECT_EQ(Out("SMALL.htm"), small);
    EXPECT_EQ(cgroup.OomKills(), 0);
  }
}


// A check reads a long memo from its memo file in pieces, as the export
// writes it, never whole: inside a memory cgroup of 48 MiB a memo of 64 MiB
// (twice, in two records) is read, and the table is sound.
TEST_F(CommandLine, CheckReadsALongMemoInPieces) {
  const TestCgroup cgroup = TestCgroup::WithMemoryLimit(std::uint64_t{48} << 20);
  if (!cgroup.Made()) GTEST_SKIP() << cgroup.Why();
  WriteRepeatedMemoTable((data_ / "BIG.DB").string(), 2, std::size_t{64} << 20);
  const Ran ran = RunProgram({"--check", "data"}, work_.path(), "", [&] { return cgroup.Enter(); });
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, "BIG.DB (1 of 1): 2 records\n1 table checked: all sound\n");
  EXPECT_EQ(cgroup.OomKills(), 0);
}

}  // namespace

namespace {

// Hostile and odd input files: refused with a message that names them, before
// anything is read past their bounds, or read as meant. A protected table P.DB
// (password "secret") is in the alias's folder.
TEST_F(CommandLine, HostileInputFiles) {
  px::TableBytes t = px::WriteTable({{'I', 0, "N"}}, {{px::Int(7)}});
  fuzz::ProtectTable(t.db, t.mb, pxcrypt::PasswordHeaderValue("secret"));
  WriteFileBytes((data_ / "P.DB").string(), t.db);
  const std::string section = "[UserData]\nPATH=" + data_.string() + "\n";
  const std::string exported = "P.DB (1 of 1): 1 record\n1 table written to out/\n";
  const auto sparse = [](const std::string& path, const std::string& start, std::uintmax_t size) {
    WriteFileBytes(path, start);
    fs::resize_file(path, size);
  };
  struct Case {
    const char* what;
    std::function<void(const std::string& aliases, const std::string& passwords)> make;
    std::vector<std::string> options;  // after --aliases aliases.ini --export out
    int status;
    std::string err;  // <data>: the alias's folder
  } cases[] = {
      {"an aliases file with a byte-order mark and CR LF",
       [&](const std::string& a, const std::string& p) {
         WriteFileBytes(a, "\xEF\xBB\xBF[UserData]\r\nPATH=" + data_.string() + "\r\n");
         WriteFileBytes(p, "secret\n");
       },
       {"--password-file", "pw"}, 0, exported},
      {"an aliases file with lone CRs",
       [&](const std::string& a, const std::string& p) {
         WriteFileBytes(a, "; old Mac\r[UserData]\rPATH=" + data_.string() + "\r");
         WriteFileBytes(p, "secret\n");
       },
       {"--password-file", "pw"}, 0, exported},
      {"an aliases file of 200 MB", [&](const std::string& a, const std::string&) { sparse(a, section, 200'000'000); },
       {}, 1, "Zerv2HTM: Cannot read the aliases file: it holds more than 16 MiB\nAliases file: aliases.ini\n"},
      {"an aliases file with a line of 64 KiB and one byte",
       [&](const std::string& a, const std::string&) { WriteFileBytes(a, section + ";" + std::string(65536, 'x')); },
       {}, 1, "Zerv2HTM: Cannot read the aliases file: its line 3 is longer than 64 KiB\nAliases file: aliases.ini\n"},
      {"a NUL in PATH=",
       [&](const std::string& a, const std::string&) {
         WriteFileBytes(a, "[UserData]\nPATH=" + data_.string() + std::string("\0junk\n", 6));
       },
       {}, 1,
       "Zerv2HTM: The folder of alias 'UserData' cannot be used: its PATH holds a NUL byte\nFolder: <data>\\000junk\n"
       "Aliases file: aliases.ini\nSet PATH in the section [UserData] to the folder of the tables.\n"
       "Or name the folder of the tables on the command line: Zerv2HTM --export out /path/to/the/tables\n"},
      {"/dev/zero as the password file", [&](const std::string& a, const std::string&) { WriteFileBytes(a, section); },
       {"--password-file", "/dev/zero"}, 1,
       "Zerv2HTM: Cannot read the password file /dev/zero: it holds more than 1 MiB\n"},
      {"a password file of 6 GiB",
       [&](const std::string& a, const std::string& p) {
         WriteFileBytes(a, section);
         sparse(p, "secret\n", std::uintmax_t{6} << 30);
       },
       {"--password-file", "pw"}, 1, "Zerv2HTM: Cannot read the password file pw: it holds more than 1 MiB\n"},
      {"a password longer than a table's can be",
       [&](const std::string& a, const std::string& p) {
         WriteFileBytes(a, section);
         WriteFileBytes(p, "secret\r\n" + std::string(257, 'x') + "\r\n");
       },
       {"--password-file", "pw"}, 1,
       "Zerv2HTM: Cannot read the password file pw: its line 2 is longer than any password a table can hold "
       "(256 bytes)\n"},
      {"a password file with a byte-order mark and lone CRs",
       [&](const std::string& a, const std::string& p) {
         WriteFileBytes(a, section);
         WriteFileBytes(p, "\xEF\xBB\xBFsecret\rother\r");
       },
       {"--password-file", "pw"}, 0, exported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work_.path() / "out");
    fs::remove(work_.File("pw"));
    c.make(work_.File("aliases.ini"), work_.File("pw"));
    const Ran ran = Export(c.options);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.err, Replaced(c.err, "<data>", data_.string()));
    EXPECT_EQ(fs::exists(work_.path() / "out") ? OutNames() : std::vector<std::string>{},
              c.status == 0 ? std::vector<std::string>{"P.htm"} : std::vector<std::string>{});
  }
}

}  // namespace

namespace {

// Names with line breaks and terminal commands (ESC sequences) in every
// message and progress line: shown escaped, so that no line can be forged and
// the terminal takes no command; the documents keep the names as they are.
TEST_F(CommandLine, NamesWithControlsAreShownEscaped) {
  const std::string forged = "X\nZerv2HTM: 5 tables written to backup\x1B]0;owned\x07";
  const std::vector<px::Field> fields = {{'I', 0, "N"}};
  const auto good = [&](const std::string& name) {
    px::WriteTableFiles((data_ / name).string(), fields, {{px::Int(1)}});
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> arguments;
    int status;
    std::string err;  // <data>: the alias's folder
  } cases[] = {
      {"a name that forges a summary line and retitles the terminal", [&] { good(forged + ".DB"); },
       {"--export", "out"}, 0,
       "X\\nZerv2HTM: 5 tables written to backup\\033]0;owned\\007.DB (1 of 1): 1 record\n1 table written to out/\n"},
      {"a damaged table whose name clears the screen",
       [&] {
         px::TableBytes bad = px::WriteTable(fields, {{px::Int(1)}});
         px::SetU16(bad.db, px::header::kRecordSize, 25);
         WriteFileBytes((data_ / "\x1B[2JBAD.DB").string(), bad.db);
       },
       {"--export", "out", "--keep-going"}, 1,
       "Zerv2HTM: Not a Paradox table (the field sizes add up to 4 bytes, the record size is 25).\n"
       "Table: <data>/\\033[2JBAD.DB\nZerv2HTM: 1 table: 0 written, 1 failed (\\033[2JBAD.DB)\n"},
      {"a document in the destination",
       [&] {
         fs::create_directory(work_.path() / "out");
         WriteFileBytes(work_.File("out/\x1B[2J.htm"), "");
       },
       {"--export", "out"}, 1,
       "Zerv2HTM: An HTML document (out/\\033[2J.htm) exists in the destination folder.  Operation aborted\n"},
      {"a folder in place of a document",
       [&] {
         good("A\rB.DB");
         fs::create_directories(work_.path() / "out" / "A\rB.htm");
       },
       {"--export", "out"}, 1,
       "A\\rB.DB (1 of 1): 1 record\nZerv2HTM: Cannot create file out/A\\rB.htm\nFile exists (a folder)\n"},
      {"a destination with a line break", [&] { good("T.DB"); }, {"--export", "o\nut"}, 0,
       "T.DB (1 of 1): 1 record\n1 table written to o\\nut/\n"},
      {"a destination that retitles the terminal, named in the way round an alias not set up", [] {},
       {"--aliases", "none.ini", "--export", "o\x1B]0;owned\x07"}, 1,
       "Zerv2HTM: Alias 'UserData' is not defined: the aliases file does not exist.\n"
       "Aliases file: none.ini\nCreate it with a section like:\n[UserData]\nPATH=/path/to/the/tables\n"
       "(or set ZERV2HTM_ALIASES to the path of an aliases file)\n"
       "Or name the folder of the tables on the command line: Zerv2HTM --export o\\033]0;owned\\007 "
       "/path/to/the/tables\n"},
      {"entries named like tables that are none (an excluded name says nothing)",
       [&] {
         good("T.DB");
         fs::create_directory(data_ / "old.DB");
         fs::create_directory(data_ / "~old.DB");
         ASSERT_EQ(::mkfifo((data_ / "p\x1B[2J.DB").c_str(), 0600), 0);
       },
       {"--export", "out"}, 0,
       "Zerv2HTM: <data>/old.DB is left out: it is a folder, not a regular file\n"
       "Zerv2HTM: <data>/p\\033[2J.DB is left out: it is a named pipe, not a regular file\n"
       "T.DB (1 of 1): 1 record\n1 table written to out/\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data_);
    fs::create_directory(data_);
    fs::remove_all(work_.path() / "out");
    c.make();
    std::vector<std::string> arguments = {"--aliases", "aliases.ini"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Ran ran = RunProgram(arguments, work_.path());
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.err, Replaced(c.err, "<data>", data_.string()));
  }
  // The document of the first keeps the name: its file, and its title (whose
  // line break is CR LF, as every one of a document).
  fs::remove_all(data_);
  fs::create_directory(data_);
  fs::remove_all(work_.path() / "out");
  good(forged + ".DB");
  ASSERT_EQ(Export({}).status, 0);
  EXPECT_EQ(Out(forged + ".htm"), TableDocument(Replaced(forged, "\n", "\r\n"),
                                                "<TR><TH>N</TH></TR>\r\n<TR><TD>1</TD></TR>\r\n"));
}

}  // namespace

namespace {

// The program on a pseudo-terminal of its own, started by a small shell in
// the child (forkpty) that runs it as a job of its own process group in the
// foreground, as an interactive shell does. When the job stops (Ctrl+Z), the
// shell takes the terminal back, turns echo on (as a shell restores its own
// settings), writes "[stopped]" and, as "fg", gives the terminal back to the
// job and continues it. Standard error goes to `errFile` when given.
class TerminalRun {
 public:
  TerminalRun(const std::vector<std::string>& arguments, const fs::path& cwd, const std::string& errFile = "") {
    Invocation invocation(arguments);
    shell_ = ::forkpty(&user_, nullptr, nullptr, nullptr);
    if (shell_ != 0) return;
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::signal(SIGTTOU, SIG_IGN);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      ::tcsetpgrp(0, ::getpid());
      ::signal(SIGTTOU, SIG_DFL);
      if (!errFile.empty()) {
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0) ::_exit(126);
        ::dup2(err, 2);
      }
      invocation.Exec();
    }
    ::setpgid(job, job);
    ::tcsetpgrp(0, job);
    for (;;) {
      int status = 0;
      if (::waitpid(job, &status, WUNTRACED) != job) ::_exit(125);
      if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
      if (!WIFSTOPPED(status)) ::_exit(124);
      ::tcsetpgrp(0, ::getpgrp());
      termios settings{};
      ::tcgetattr(0, &settings);
      settings.c_lflag |= ECHO;
      ::tcsetattr(0, TCSANOW, &settings);
      posix::WriteAll(1, "[stopped]\r\n");
      ::tcsetpgrp(0, job);
      ::kill(-job, SIGCONT);
    }
  }
  ~TerminalRun() {
    if (user_ >= 0) ::close(user_);
    if (shell_ > 0) Status();
  }
  bool ok() const { return shell_ > 0; }

  // What the terminal showed, read until `until` has appeared `times` times
  // (or five seconds passed without output, or the program ended).
  const std::string& ShownUntil(const std::string& until, int times = 1) {
    ReadShownUntil(user_, shown_, until, times, 5000);
    return shown_;
  }
  void Type(const std::string& keys) { ASSERT_EQ(::write(user_, keys.data(), keys.size()), ssize_t(keys.size())); }
  // Everything until the program ends, and its exit status.
  int Status() {
    ShownUntil("\x04(never shown)");
    int status = 0;
    if (shell_ > 0 && ::waitpid(shell_, &status, 0) == shell_) exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    shell_ = -1;
    return exit_;
  }
  const std::string& Shown() const { return shown_; }

 private:
  int user_ = -1;
  pid_t shell_ = -1;
  int exit_ = -1;
  std::string shown_;
};

// The password question at the terminal: asked there also when standard error
// goes to a log, and asked again with echo off when the program is continued
// after Ctrl+Z, though the shell turned echo on meanwhile.
TEST_F(CommandLine, TheTerminalAsksForThePasswordWithoutEcho) {
  px::TableBytes t = px::WriteTable({{'I', 0, "N"}}, {{px::Int(7)}});
  fuzz::ProtectTable(t.db, t.mb, pxcrypt::PasswordHeaderValue("secret"));
  WriteFileBytes((data_ / "P.DB").string(), t.db);
  const std::vector<std::string> arguments = {"--aliases", "aliases.ini", "--export", "out"};
  const std::string question = "Password for table P.DB: ";
  {
    SCOPED_TRACE("2>log");
    TerminalRun run(arguments, work_.path(), work_.File("log"));
    if (!run.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
    EXPECT_NE(run.ShownUntil(question).find(question), std::string::npos) << run.Shown();
    run.Type("secret\n");
    EXPECT_EQ(run.Status(), 0);
    EXPECT_EQ(run.Shown(), question + "\r\n");  // no echo: only the Enter, written by the program
    EXPECT_EQ(ReadFileBytes(work_.File("log")), "P.DB (1 of 1): 1 record\n1 table written to out/\n");
    EXPECT_EQ(OutNames(), std::vector<std::string>{"P.htm"});
  }
  fs::remove_all(work_.path() / "out");
  {
    SCOPED_TRACE("Ctrl+Z, then fg");
    TerminalRun run(arguments, work_.path());
    run.ShownUntil(question);
    run.Type("sec\x1A");  // Ctrl+Z in the middle of the password
    run.ShownUntil("[stopped]");
    const std::size_t continued = run.ShownUntil(question, 2).rfind(question);
    ASSERT_NE(continued, std::string::npos) << run.Shown();
    run.Type("secret\n");
    EXPECT_EQ(run.Status(), 0) << run.Shown();
    const std::string after = run.Shown().substr(continued);
    EXPECT_EQ(after.find("secret"), std::string::npos) << after;
    EXPECT_EQ(run.Shown().find("sec"), std::string::npos) << run.Shown();
    EXPECT_NE(after.find("1 table written to out/"), std::string::npos) << after;
    EXPECT_EQ(OutNames(), std::vector<std::string>{"P.htm"});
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

// A check writes no text: a table whose code page the engine does not know,
// and one whose text has no Windows-1252 form, are checked as any other,
// with no word of their text; the export of the same tables says both.
TEST_F(CommandLine, CheckSaysNothingOfHowTheTextWouldBeWritten) {
  for (const int codePage : {4711, 866}) {
    px::Options options;
    options.codePage = codePage;
    px::WriteTableFiles((data_ / (codePage == 4711 ? "ODD.DB" : "RU.DB")).string(), {{'A', 20, "Name"}},
                        {{px::Str("\x8F\xE0")}}, options);
  }
  const Ran check = RunProgram({"--check", "data"}, work_.path());
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.err, "ODD.DB (1 of 2): 1 record\nRU.DB (2 of 2): 1 record\n2 tables checked: all sound\n");
  const Ran exported = Export({});
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.err,
            "ODD.DB (1 of 2): 1 record\n"
            "Zerv2HTM: ODD.DB: code page 4711 is unknown here, so its text was read as 1252; --code-page=N reads it "
            "as code page N.\n"
            "RU.DB (2 of 2): 1 record\n"
            "Zerv2HTM: RU.DB: 2 characters have no windows-1252 form and were written as \"?\"; --charset=utf-8 "
            "keeps them.\n"
            "2 tables written to out/\n");
}

// --export DIR FOLDER: the tables of FOLDER, with no aliases file.
TEST_F(CommandLine, ExportsTheTablesOfAFolderGivenAfterTheDestination) {
  px::WriteTableFiles((data_ / "T.DB").string(), {{'I', 0, "N"}}, {{px::Int(7)}});
  const Ran ran = RunProgram({"--aliases", "none.ini", "--export", "out", "data"}, work_.path());
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "T.DB (1 of 1): 1 record\n1 table written to out/\n");
  EXPECT_EQ(Out("T.htm"), TableDocument("T", "<TR><TH>N</TH></TR>\r\n<TR><TD>7</TD></TR>\r\n"));
}


// A table of each code page the engine names: its field name, an Alpha value
// and a memo with a line break, as the table's bytes, as UTF-8 and as
// Windows-1252 ('?' for each character that has no form there, two for a
// pair), and its title (from its file name) in both. Its header names the code
// page; 4711 and 0 are none the engine knows, read as 1252. The tables of
// the double-byte code pages have a second record: a lead byte at the end of
// the value, one before a blank in the memo.
struct CodePageTable {
  const char* file;
  int codePage;
  std::array<std::string_view, 3> bytes;  // the field name, the value, the memo
  std::array<std::string_view, 3> utf8;
  std::array<std::string_view, 3> windows1252;
  std::string_view utf8Title;
  std::string_view windows1252Title;
  int lost;  // characters of the Windows-1252 document without a form, the title's included
  bool doubleByte;
};

// In the order of the engine's listing. The UTF-8 texts and the Windows-1252
// forms are Python's codecs' (an independent reading of the code pages); the
// 1255 and 1258 marks stay characters of their own.
const CodePageTable kCodePageTables[] = {
      {"CP0437.DB", 437, {"Caf\x82", "Stra\xE1" "e \xB0 \xAB", "Gr\x94\xE1" "e\x0A\xA8Qu\x82?"},
       {"Caf\xC3\xA9", "Stra\xC3\x9F" "e \xE2\x96\x91 \xC2\xBD", "Gr\xC3\xB6\xC3\x9F" "e\x0A\xC2\xBFQu\xC3\xA9?"},
       {"Caf\xE9", "Stra\xDF" "e ? \xBD", "Gr\xF6\xDF" "e\x0A\xBFQu\xE9?"},
       "CP0437", "CP0437", 1, false},
      {"CP0737.DB", 737, {"\xEE\xA4\xA6\xA3\x98", "\x80\x9F\xE3\xA4\x98", "\x97\xA8\x98\xE5\x98\x0A\xA3\xE2\xA8\x98"},
       {"\xCE\x8C\xCE\xBD\xCE\xBF\xCE\xBC\xCE\xB1",
        "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",
        "\xCE\xA9\xCF\x81\xCE\xB1\xCE\xAF\xCE\xB1\x0A\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1"},
       {"?????", "?????", "?????\x0A????"},
       "CP0737", "CP0737", 19, false},
      {"CP0775.DB", 775, {"V\x83rds", "R\x8Cga \xD0\xD1", "\xBEiauliai\x0A\xCF\xD0sinas"},
       {"V\xC4\x81rds", "R\xC4\xABga \xC4\x85\xC4\x8D", "\xC5\xA0iauliai\x0A\xC5\xBD\xC4\x85sinas"},
       {"V?rds", "R?ga ??", "\x8Aiauliai\x0A\x8E?sinas"},
       "CP0775", "CP0775", 5, false},
      {"CP0850.DB", 850, {"Nombre", "\xA5" "and\xA3 \x9D", "A\xA4o\x0A\x80\x85"},
       {"Nombre", "\xC3\x91" "and\xC3\xBA \xC3\x98", "A\xC3\xB1o\x0A\xC3\x87\xC3\xA0"},
       {"Nombre", "\xD1" "and\xFA \xD8", "A\xF1o\x0A\xC7\xE0"},
       "CP0850", "CP0850", 0, false},
      {"CP0852.DB", 852, {"Ime", "\xD1ur\xD0" "evac \xAC" "akovec", "\x9D\xA2" "d\xAB\x0A\x8F" "evapi"},
       {"Ime", "\xC4\x90ur\xC4\x91" "evac \xC4\x8C" "akovec", "\xC5\x81\xC3\xB3" "d\xC5\xBA\x0A\xC4\x86" "evapi"},
       {"Ime", "?ur?evac ?akovec", "?\xF3" "d?\x0A?evapi"},
       "CP0852", "CP0852", 6, false},
      {"CP0855.DB", 855,
       {"\xB8\xD2\xA8",
        "\xA3\xA8\xD6\xAC\xE1\xA0\xA6",
        "\x91\xE7\xA2\x90\xA0\xD4\xA0\x0A\x9B\xA8\xD8"},
       {"\xD0\x98\xD0\xBC\xD0\xB5",
        "\xD0\x91\xD0\xB5\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xB4",
        "\xD0\x89\xD1\x83\xD0\xB1\xD1\x99\xD0\xB0\xD0\xBD\xD0\xB0\x0A\xD0\x8F\xD0\xB5\xD0\xBF"},
       {"???", "???????", "???????\x0A???"},
       "CP0855", "CP0855", 20, false},
      {"CP0857.DB", 857, {"Ad", "\x98stanbul \x9F\xA7", "A\xA7r\x8D\x0A\x98zmir"},
       {"Ad", "\xC4\xB0stanbul \xC5\x9F\xC4\x9F", "A\xC4\x9Fr\xC4\xB1\x0A\xC4\xB0zmir"},
       {"Ad", "?stanbul ??", "A?r?\x0A?zmir"},
       "CP0857", "CP0857", 6, false},
      {"CP0860.DB", 860, {"Nome", "S\x84o Jo\x84o", "A\x87\x84o\x0A\x99" "es"},
       {"Nome", "S\xC3\xA3o Jo\xC3\xA3o", "A\xC3\xA7\xC3\xA3o\x0A\xC3\x95" "es"},
       {"Nome", "S\xE3o Jo\xE3o", "A\xE7\xE3o\x0A\xD5" "es"},
       "CP0860", "CP0860", 0, false},
      {"CP0861.DB", 861, {"Nafn", "\x8D\xA2r\x8Cur", "\x8B\xA2ra\x0A\x92vi"},
       {"Nafn", "\xC3\x9E\xC3\xB3r\xC3\xB0ur", "\xC3\x90\xC3\xB3ra\x0A\xC3\x86vi"},
       {"Nafn", "\xDE\xF3r\xF0ur", "\xD0\xF3ra\x0A\xC6vi"},
       "CP0861", "CP0861", 0, false},
      {"CP0862.DB", 862,
       {"\x99\x8D",
        "\x99\x8C\x85\x8D",
        "\x9A\x8C \x80\x81\x89\x81\x0A\x89\x98\x85\x99\x8C\x89\x8D"},
       {"\xD7\xA9\xD7\x9D",
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
        "\xD7\xAA\xD7\x9C \xD7\x90\xD7\x91\xD7\x99\xD7\x91\x0A"
        "\xD7\x99\xD7\xA8\xD7\x95\xD7\xA9\xD7\x9C\xD7\x99\xD7\x9D"},
       {"??", "????", "?? ????\x0A???????"},
       "CP0862", "CP0862", 19, false},
      {"CP0863.DB", 863, {"Nom", "Qu\x82" "bec", "\x90t\x82\x0A\x80" "a"},
       {"Nom", "Qu\xC3\xA9" "bec", "\xC3\x89t\xC3\xA9\x0A\xC3\x87" "a"},
       {"Nom", "Qu\xE9" "bec", "\xC9t\xE9\x0A\xC7" "a"},
       "CP0863", "CP0863", 0, false},
      {"CP0864.DB", 864, {"Ism", "\x80 %", "\xA9\xFB\x0A\xE7"},
       {"Ism", "\xC2\xB0 \xD9\xAA", "\xEF\xBA\x8F\xEF\xBB\x9D\x0A\xEF\xBB\xAB"},
       {"Ism", "\xB0 ?", "??\x0A?"},
       "CP0864", "CP0864", 4, false},
      {"CP0865.DB", 865, {"Navn", "\x92r\x9B \x9Dst", "Bl\x86" "b\x91r\x0A\x8Fs"},
       {"Navn", "\xC3\x86r\xC3\xB8 \xC3\x98st", "Bl\xC3\xA5" "b\xC3\xA6r\x0A\xC3\x85s"},
       {"Navn", "\xC6r\xF8 \xD8st", "Bl\xE5" "b\xE6r\x0A\xC5s"},
       "CP0865", "CP0865", 0, false},
      {"CP0866.DB", 866, {"\x88\xAC\xEF", "\x8F\xE0\xA8\xA2\xA5\xE2", "\x8C\xAE\xE1\xAA\xA2\xA0\x0A\xF0\xAB\xAA\xA0"},
       {"\xD0\x98\xD0\xBC\xD1\x8F",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
        "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\x0A\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0"},
       {"???", "??????", "??????\x0A????"},
       "CP0866", "CP0866", 19, false},
      {"CP0869.DB", 869,
       {"\x92\xE7\xE9\xE6\xD6",
        "\xA8\xE5\xE5\x9B\xDD\xD6",
        "\xA4\xE2\x9E\xE7\xD6\x0A\xD5\xE6\x9D\xD8\xD6"},
       {"\xCE\x8C\xCE\xBD\xCE\xBF\xCE\xBC\xCE\xB1",
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
        "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1\x0A\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"},
       {"?????", "??????", "?????\x0A?????"},
       "CP0869", "CP0869", 21, false},
      {"CP0874.DB", 874,
       {"\xAA\xD7\xE8\xCD",
        "\xCA\xC7\xD1\xCA\xB4\xD5",
        "\xA1\xC3\xD8\xA7\xE0\xB7\xBE\x0A\xE4\xB7\xC2"},
       {"\xE0\xB8\x8A\xE0\xB8\xB7\xE0\xB9\x88\xE0\xB8\xAD",
        "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5",
        "\xE0\xB8\x81\xE0\xB8\xA3\xE0\xB8\xB8\xE0\xB8\x87\xE0\xB9\x80\xE0\xB8\x97\xE0\xB8\x9E\x0A"
        "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2"},
       {"????", "??????", "???????\x0A???"},
       "CP0874", "CP0874", 20, false},
      {"CP0932.DB", 932, {"\x96\xBC\x91O", "\x93\xFA\x96{\x8C\xEA\xB1\x83\\", "\x93\x8C\x8B\x9E\x0A\x95\\\x8E\xA6"},
       {"\xE5\x90\x8D\xE5\x89\x8D",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xEF\xBD\xB1\xE3\x82\xBD",
        "\xE6\x9D\xB1\xE4\xBA\xAC\x0A\xE8\xA1\xA8\xE7\xA4\xBA"},
       {"????", "?????????", "????\x0A????"},
       "CP0932", "CP0932", 11, true},
      {"CP0936.DB", 936, {"\xC3\xFB\xD7\xD6", "\xC4\xE3\xBA\xC3\x81@", "\xB1\xB1\xBE\xA9\x0A\xD6\xD0\xCE\xC4"},
       {"\xE5\x90\x8D\xE5\xAD\x97",
        "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x82",
        "\xE5\x8C\x97\xE4\xBA\xAC\x0A\xE4\xB8\xAD\xE6\x96\x87"},
       {"????", "??????", "????\x0A????"},
       "CP0936", "CP0936", 9, true},
      {"CP0949.DB", 949,
       {"\xC0\xCC\xB8\xA7",
        "\xC7\xD1\xB1\xB9\xBE\xEE\x81" "A",
        "\xBC\xAD\xBF\xEF\x0A\xB4\xEB\xC7\xD1\xB9\xCE\xB1\xB9"},
       {"\xEC\x9D\xB4\xEB\xA6\x84",
        "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\xEA\xB0\x82",
        "\xEC\x84\x9C\xEC\x9A\xB8\x0A\xEB\x8C\x80\xED\x95\x9C\xEB\xAF\xBC\xEA\xB5\xAD"},
       {"????", "????????", "????\x0A????????"},
       "CP0949", "CP0949", 12, true},
      {"CP0950.DB", 950, {"\xA6W\xA6r", "\xA4\xA4\xA4\xE5\xA4@\xB3\\", "\xBBO\xA5_\x0A\xA5\\\xAF\xE0"},
       {"\xE5\x90\x8D\xE5\xAD\x97",
        "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\x80\xE8\xA8\xB1",
        "\xE8\x87\xBA\xE5\x8C\x97\x0A\xE5\x8A\x9F\xE8\x83\xBD"},
       {"????", "????????", "????\x0A????"},
       "CP0950", "CP0950", 10, true},
      {"CP1250.DB", 1250, {"Jm\xE9no", "\xA3\xF3" "d\x9F \x8E\xE1r", "\x8A\x9D" "astn\xFD\x0A\xC8" "esko"},
       {"Jm\xC3\xA9no",
        "\xC5\x81\xC3\xB3" "d\xC5\xBA \xC5\xBD\xC3\xA1r",
        "\xC5\xA0\xC5\xA5" "astn\xC3\xBD\x0A\xC4\x8C" "esko"},
       {"Jm\xE9no", "?\xF3" "d? \x8E\xE1r", "\x8A?astn\xFD\x0A?esko"},
       "CP1250", "CP1250", 4, false},
      {"CP1252.DB", 1252, {"Name", "Gr\xFC\xDF" "e \x80", "\x8Cuvre\x0A\x93quoted\x94"},
       {"Name", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "\xC5\x92uvre\x0A\xE2\x80\x9Cquoted\xE2\x80\x9D"},
       {"Name", "Gr\xFC\xDF" "e \x80", "\x8Cuvre\x0A\x93quoted\x94"},
       "CP1252", "CP1252", 0, false},
      {"CP1253.DB", 1253, {"\xBC\xED\xEF\xEC\xE1", "\xC1\xE8\xDE\xED\xE1", "\xC5\xEB\xEB\xDC\xE4\xE1\x0A\xD9"},
       {"\xCE\x8C\xCE\xBD\xCE\xBF\xCE\xBC\xCE\xB1",
        "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1\x0A\xCE\xA9"},
       {"?????", "?????", "??????\x0A?"},
       "CP1253", "CP1253", 17, false},
      {"CP1254.DB", 1254, {"Ad", "\xDDzmir \xFE", "\xD0\x0A\xFD\xFE\xFDk"},
       {"Ad", "\xC4\xB0zmir \xC5\x9F", "\xC4\x9E\x0A\xC4\xB1\xC5\x9F\xC4\xB1k"},
       {"Ad", "?zmir ?", "?\x0A???k"},
       "CP1254", "CP1254", 6, false},
      {"CP1256.DB", 1256, {"\xC7\xD3\xE3", "\xD3\xE1\xC7\xE3", "\xE3\xD1\xCD\xC8\xC7\x0A\xDA\xD1\xC8\xED"},
       {"\xD8\xA7\xD8\xB3\xD9\x85",
        "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\x0A\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A"},
       {"???", "????", "?????\x0A????"},
       "CP1256", "CP1256", 16, false},
      {"CP1257.DB", 1257, {"V\xE2rds", "Kaunas \xE0\xE8\xE6", "R\xEEga\x0A\xD0iauliai"},
       {"V\xC4\x81rds", "Kaunas \xC4\x85\xC4\x8D\xC4\x99", "R\xC4\xABga\x0A\xC5\xA0iauliai"},
       {"V?rds", "Kaunas ???", "R?ga\x0A\x8Aiauliai"},
       "CP1257", "CP1257", 5, false},
      {"CP1258.DB", 1258, {"T\xEAn", "Vi\xEA\xF2t Nam", "H\xE0 N\xF4\xF2i\x0A\xD0\xE0 N\xE3\xDEng"},
       {"T\xC3\xAAn",
        "Vi\xC3\xAA\xCC\xA3t Nam",
        "H\xC3\xA0 N\xC3\xB4\xCC\xA3i\x0A\xC4\x90\xC3\xA0 N\xC4\x83\xCC\x83ng"},
       {"T\xEAn", "Vi\xEA?t Nam", "H\xE0 N\xF4?i\x0A?\xE0 N??ng"},
       "CP1258", "CP1258", 5, false},
      {"ODD.DB", 4711, {"Name", "Caf\xE9", "Cr\xE8me\x0A" "br\xFBl\xE9" "e"},
       {"Name", "Caf\xC3\xA9", "Cr\xC3\xA8me\x0A" "br\xC3\xBBl\xC3\xA9" "e"},
       {"Name", "Caf\xE9", "Cr\xE8me\x0A" "br\xFBl\xE9" "e"},
       "ODD", "ODD", 0, false},
      {"ZERO.DB", 0, {"Name", "Caf\xE9", "Cr\xE8me\x0A" "br\xFBl\xE9" "e"},
       {"Name", "Caf\xC3\xA9", "Cr\xC3\xA8me\x0A" "br\xC3\xBBl\xC3\xA9" "e"},
       {"Name", "Caf\xE9", "Cr\xE8me\x0A" "br\xFBl\xE9" "e"},
       "ZERO", "ZERO", 0, false},
      {"\xCA\xEB\xE8\xE5\xED\xF2\xFB.DB", 1251,
       {"\xC8\xEC\xFF",
        "\xCC\xEE\xF1\xEA\xE2\xE0",
        "\xCF\xF0\xE8\xE2\xE5\xF2\x0A\xA8\xE6"},
       {"\xD0\x98\xD0\xBC\xD1\x8F",
        "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\x0A\xD0\x81\xD0\xB6"},
       {"???", "??????", "??????\x0A??"},
       "\xD0\x9A\xD0\xBB\xD0\xB8\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B", "\xCA\xEB\xE8\xE5\xED\xF2\xFB", 17, false},
      {"\xD7\x91\xD7\xA0\xD7\xA7\xD7\x99\xD7\x9D.DB", 1255,
       {"\xF9\xED",
        "\xF9\xEC\xE5\xED \xA4",
        "\xF9\xC8\xD1\xEC\xE5\xC9\xED\x0A\xFA\xE5\xE3\xE4"},
       {"\xD7\xA9\xD7\x9D",
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x82\xAA",
        "\xD7\xA9\xD6\xB8\xD7\x81\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D\x0A\xD7\xAA\xD7\x95\xD7\x93\xD7\x94"},
       {"??", "???? ?", "???????\x0A????"},
       "\xD7\x91\xD7\xA0\xD7\xA7\xD7\x99\xD7\x9D", "?????", 23, false},

};

// The tables of kCodePageTables in `folder`.
void WriteCodePageTables(const fs::path& folder) {
  for (const CodePageTable& t : kCodePageTables) {
    px::Options options;
    options.codePage = t.codePage;
    std::vector<std::vector<px::Value>> rows = {{px::Str(std::string(t.bytes[1])), px::Str(std::string(t.bytes[2]))}};
    if (t.doubleByte) rows.push_back({px::Str("ab\x81"), px::Str("\x81 x")});
    px::WriteTableFiles((folder / t.file).string(), {{'A', 40, std::string(t.bytes[0])}, {'M', 11, "Memo"}}, rows,
                        options);
  }
}

// Every code page through the whole document, in both charsets: UTF-8
// documents with every character, and back through the C library's
// converter to the table's bytes; Windows-1252 documents byte for byte as
// before, and the hint after each table that lost characters. A code page
// the engine does not know is named once per table, in both.
TEST_F(CommandLine, EveryCodePageInBothCharsets) {
  WriteCodePageTables(data_);
  const auto document = [](const CodePageTable& t, bool utf8) {
    const std::array<std::string_view, 3>& text = utf8 ? t.utf8 : t.windows1252;
    std::string rows = "<TR><TH>" + std::string(text[0]) + "</TH><TH>Memo</TH></TR>\r\n<TR><TD>" +
                       std::string(text[1]) + "</TD><TD>" + Replaced(std::string(text[2]), "\n", "\r\n") +
                       "</TD></TR>\r\n";
    if (t.doubleByte) {
      rows += utf8 ? "<TR><TD>ab\xEF\xBF\xBD</TD><TD>\xEF\xBF\xBD x</TD></TR>\r\n" : "<TR><TD>ab?</TD><TD>? x</TD></TR>\r\n";
    }
    return TableDocument(std::string(utf8 ? t.utf8Title : t.windows1252Title), rows, utf8 ? "UTF-8" : "WIN1252");
  };
  const std::size_t count = std::size(kCodePageTables);
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "Windows-1252");
    fs::remove_all(work_.path() / "out");
    const Ran ran = Export(utf8 ? std::vector<std::string>{"--charset=UTF-8"} : std::vector<std::string>{});
    EXPECT_EQ(ran.status, 0);
    std::string err;
    for (std::size_t i = 0; i < count; ++i) {
      const CodePageTable& t = kCodePageTables[i];
      err += DisplayTextToUtf8(t.file) + " (" + std::to_string(i + 1) + " of " + std::to_string(count) + "): " +
             (t.doubleByte ? "2 records\n" : "1 record\n");
      if (t.codePage == 4711) {
        err += "Zerv2HTM: ODD.DB: code page 4711 is unknown here, so its text was read as 1252; --code-page=N reads "
               "it as code page N.\n";
      }
      if (t.codePage == 0) {
        err += "Zerv2HTM: ZERO.DB: its header names no code page, so its text was read as 1252; --code-page=N reads "
               "it as code page N.\n";
      }
      if (!utf8 && t.lost == 1) {
        err += "Zerv2HTM: " + DisplayTextToUtf8(t.file) +
               ": 1 character has no windows-1252 form and was written as \"?\"; --charset=utf-8 keeps it.\n";
      } else if (!utf8 && t.lost > 1) {
        err += "Zerv2HTM: " + DisplayTextToUtf8(t.file) + ": " + std::to_string(t.lost) +
               " characters have no windows-1252 form and were written as \"?\"; --charset=utf-8 keeps them.\n";
      }
    }
    err += std::to_string(count) + " tables written to out/\n";
    EXPECT_EQ(ran.err, err);
    for (const CodePageTable& t : kCodePageTables) {
      SCOPED_TRACE(t.codePage);
      const std::string file = std::string(t.file);
      EXPECT_EQ(Out(file.substr(0, file.size() - 3) + ".htm"), document(t, utf8));
    }
  }
  for (const CodePageTable& t : kCodePageTables) {
    SCOPED_TRACE(t.codePage);
    const std::string codePage = "CP" + std::to_string(t.codePage == 4711 || t.codePage == 0 ? 1252 : t.codePage);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(IconvText(codePage, "UTF-8", t.utf8[i]), t.bytes[i]);
  }
}

// --code-page reads every table as that code page, whatever its header
// names: a table whose header says 936 for text in 1251, and one whose code
// page the engine does not know (nothing is said of it then), in both charsets.
TEST_F(CommandLine, CodePageGivenInPlaceOfTheHeaders) {
  for (const int codePage : {936, 4711}) {
    px::Options options;
    options.codePage = codePage;
    px::WriteTableFiles((data_ / (codePage == 936 ? "WRONG.DB" : "ODD.DB")).string(), {{'A', 20, "\xC8\xEC\xFF"}},
                        {{px::Str("\xCF\xF0\xE8\xE2\xE5\xF2")}}, options);
  }
  const Ran utf8 = Export({"--code-page=1251", "--charset=utf-8"});
  EXPECT_EQ(utf8.status, 0);
  EXPECT_EQ(utf8.err, "ODD.DB (1 of 2): 1 record\nWRONG.DB (2 of 2): 1 record\n2 tables written to out/\n");
  const std::string rows = "<TR><TH>\xD0\x98\xD0\xBC\xD1\x8F</TH></TR>\r\n"
                           "<TR><TD>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82</TD></TR>\r\n";
  EXPECT_EQ(Out("WRONG.htm"), TableDocument("WRONG", rows, "UTF-8"));
  EXPECT_EQ(Out("ODD.htm"), TableDocument("ODD", rows, "UTF-8"));

  fs::remove_all(work_.path() / "out");
  const Ran windows1252 = Export({"--code-page", "1251"});
  EXPECT_EQ(windows1252.status, 0);
  const std::string hint = ": 9 characters have no windows-1252 form and were written as \"?\"; --charset=utf-8 keeps "
                           "them.\n";
  EXPECT_EQ(windows1252.err, "ODD.DB (1 of 2): 1 record\nZerv2HTM: ODD.DB" + hint +
                                 "WRONG.DB (2 of 2): 1 record\nZerv2HTM: WRONG.DB" + hint +
                                 "2 tables written to out/\n");
  EXPECT_EQ(Out("WRONG.htm"), TableDocument("WRONG", "<TR><TH>???" "</TH></TR>\r\n"
                                                     "<TR><TD>??????" "</TD></TR>\r\n"));
}

// A memo long enough to be written in pieces counts towards the hint as a
// short one does, and comes out whole in UTF-8: 100,000 Cyrillic letters of
// code page 866.
TEST_F(CommandLine, LongMemoInPiecesCountsItsLostCharacters) {
  px::Options cyrillic;
  cyrillic.codePage = 866;
  const std::string letters(100'000, '\xA0');  // 866's small a
  px::WriteTableFiles((data_ / "LONG.DB").string(), {{'M', 11, "Note"}}, {{px::Str(letters)}}, cyrillic);
  const Ran windows1252 = Export({});
  EXPECT_EQ(windows1252.status, 0);
  EXPECT_EQ(windows1252.err, "LONG.DB (1 of 1): 1 record\nZerv2HTM: LONG.DB: 100000 characters have no windows-1252 "
                             "form and were written as \"?\"; --charset=utf-8 keeps them.\n1 table written to out/\n");
  EXPECT_EQ(Out("LONG.htm"), TableDocument("LONG", "<TR><TH>Note</TH></TR>\r\n<TR><TD>" + std::string(100'000, '?') +
                                                       "</TD></TR>\r\n"));
  fs::remove_all(work_.path() / "out");
  const Ran utf8 = Export({"--charset=utf-8"});
  EXPECT_EQ(utf8.err, "LONG.DB (1 of 1): 1 record\n1 table written to out/\n");
  std::string a;
  for (int i = 0; i < 100'000; ++i) a += "\xD0\xB0";
  EXPECT_EQ(Out("LONG.htm"), TableDocument("LONG", "<TR><TH>Note</TH></TR>\r\n<TR><TD>" + a + "</TD></TR>\r\n", "UTF-8"));
}

// What onsgmls (Debian's opensp, reading UTF-8) says of `file` against the
// DTD its doctype names: empty when it is valid.
std::string SgmlErrors(const fs::path& file, const TempDir& scratch) {
  const std::string errors = scratch.File("onsgmls.err");
  const std::string command = "SP_CHARSET_FIXED=YES SP_ENCODING=UTF-8 onsgmls -s '" + file.string() + "' 2>'" +
                              errors + "'";
  const int status = std::system(command.c_str());
  const std::string said = ReadFileBytes(errors);
  return status == 0 && said.empty() ? std::string() : "status " + std::to_string(status) + ": " + said;
}

// The UTF-8 document of every code page is valid HTML 4.01 Transitional.
TEST_F(CommandLine, Utf8DocumentsOfEveryCodePageAreValidHtml) {
  const TempDir scratch;
  WriteFileBytes(scratch.File("known.htm"), TableDocument("T", "<TR><TH>A</TH></TR>\r\n", "UTF-8"));
  if (std::system("command -v onsgmls >/dev/null") != 0) GTEST_SKIP() << "no onsgmls (Debian's opensp)";
  if (const std::string errors = SgmlErrors(scratch.File("known.htm"), scratch); !errors.empty()) {
    GTEST_SKIP() << "onsgmls has no HTML 4.01 DTD (Debian's sgml-data): " << errors;
  }
  WriteCodePageTables(data_);
  const Ran ran = Export({"--charset=utf-8"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  ASSERT_EQ(OutNames().size(), std::size(kCodePageTables));
  for (const std::string& name : OutNames()) {
    SCOPED_TRACE(name);
    // Under a name of its own: onsgmls reads file names as UTF-8 too.
    WriteFileBytes(scratch.File("document.htm"), Out(name));
    EXPECT_EQ(SgmlErrors(scratch.File("document.htm"), scratch), "");
  }
}

}  // namespace
