// Aliases and the table listing.
#include "db/Session.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/Aliases.h"
#include "db/EDBEngineError.h"
#include "db/Table.h"
#include "db/Wildcard.h"
#include "db/text/Ascii.h"
#include "support/TempDir.h"
#include "tools/pxwriter/ParadoxWriter.h"

namespace {

// Points ZERV2HTM_ALIASES at a file for one test and puts the old value back.
class AliasesFile {
 public:
  explicit AliasesFile(std::string path) {
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may no longer be valid once the environment changes.
    if (const char* old = std::getenv("ZERV2HTM_ALIASES")) old_ = old;
    setenv("ZERV2HTM_ALIASES", path.c_str(), 1);
  }
  ~AliasesFile() {
    // An empty string stands both for a variable that was not set and for one set to nothing, so
    // either way the variable ends up unset.
    if (old_.empty()) {
      unsetenv("ZERV2HTM_ALIASES");
    } else {
      setenv("ZERV2HTM_ALIASES", old_.c_str(), 1);
    }
  }

 private:
  std::string old_;
};

// Searches from the start again after each replacement, so `to` must not contain `from` and `from`
// must not be empty, or the loop would not end. The tests use it both ways: to put the real folder
// into expected texts, and to take it out of results.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

// The pattern ignores letter case, but the order is by byte value: capitals come before small
// letters and '~' (0x7E) comes last, hence "B.DB", "b.db" and at the end "~tmp.DB".
TEST(Session, ListsRegularFilesMatchingThePatternByName) {
  TempDir dir;
  const std::filesystem::path data = dir.path() / "data";
  std::filesystem::create_directory(data);
  // "b.db" and "B.DB" are two files only where the file system tells letter case apart; elsewhere
  // the second write would replace the first and the expected list would be one name short.
  for (const char* name : {"c.Db", "b.db", "A.DB", "x.txt", "B.DB", "a.db.bak", "~tmp.DB"}) {
    WriteFileBytes((data / name).string(), "x");
  }
  std::filesystem::create_directory(data / "dir.db");
  std::filesystem::create_directory_symlink(data / "dir.db", data / "link.DB");  // to a folder: not a table
  std::filesystem::create_symlink(data / "A.DB", data / "same.DB");               // to a file: a table
  std::filesystem::create_symlink(data / "nowhere", data / "gone.DB");
  // Opening a pipe for reading blocks until a writer turns up, so a listing that opened its
  // entries to find out what they are would hang here.
  ASSERT_EQ(::mkfifo((data / "pipe.DB").c_str(), 0600), 0);
  // The section header has blanks inside its brackets and another letter case than the lookup, the
  // key and value have blanks around them, and the lines end in CR LF. The section before it has a
  // PATH of its own, which must not be taken.
  WriteFileBytes(dir.File("aliases.ini"), "; tables of the tool\r\n[Other]\r\nPATH=/nowhere\r\n"
                                          "[ userdata ]\r\n PATH = " + data.string() + " \r\n");
  AliasesFile aliases(dir.File("aliases.ini"));
  TSession session;
  // The entry already in the list must be gone afterwards: the listing replaces the contents and
  // does not append to them.
  std::vector<std::string> list = {"left over"};
  std::vector<TLeftOutEntry> leftOut;
  session.GetTableNames("UserData", "*.DB", true, false, list, &leftOut);
  EXPECT_EQ(list, (std::vector<std::string>{"A.DB", "B.DB", "b.db", "c.Db", "same.DB", "~tmp.DB"}));
  // What matched but is no table, and why, in listing order.
  std::vector<std::string> said;
  for (const TLeftOutEntry& e : leftOut) {
    said.push_back(e.name + " " + Replace(e.path, data.string(), "<data>") + ": " + e.reason);
  }
  // Entries that fail the pattern, such as x.txt and a.db.bak, are not reported; only names that
  // match but are no regular file appear here.
  EXPECT_EQ(said, (std::vector<std::string>{
                      "dir.db <data>/dir.db: it is a folder, not a regular file",
                      "gone.DB <data>/gone.DB: it is a symbolic link that leads nowhere",
                      "link.DB <data>/link.DB: it is a symbolic link to a folder, not a regular file",
                      "pipe.DB <data>/pipe.DB: it is a named pipe, not a regular file",
                  }));
  // With the third argument false the names come without their extension, so "B.DB" and "b.db"
  // become "B" and "b" and the file can no longer be told from the name alone.
  session.GetTableNames("USERDATA", "*.DB", false, false, list);
  EXPECT_EQ(list, (std::vector<std::string>{"A", "B", "b", "c", "same", "~tmp"}));
  // '?' stands for exactly one character, so same.DB and ~tmp.DB drop out, while the lower-case
  // pattern still finds A.DB.
  session.GetTableNames("UserData", "?.db", true, false, list);
  EXPECT_EQ(list, (std::vector<std::string>{"A.DB", "B.DB", "b.db", "c.Db"}));
}

// The memo lookup answers from the listing the session keeps: one listing of
// the folder per table listing, not one per table.
TEST(Session, FindsAnEntryIgnoringCaseInItsListing) {
  TempDir dir;
  const std::filesystem::path data = dir.path() / "data";
  std::filesystem::create_directory(data);
  // Both memo names match "ORDERS.MB" when case is ignored. 'O' (0x4F) sorts before 'o' (0x6F),
  // which makes Orders.mb the expected answer.
  for (const char* name : {"ORDERS.DB", "orders.Mb", "Orders.mb"}) WriteFileBytes((data / name).string(), "x");
  WriteFileBytes(dir.File("aliases.ini"), "[UserData]\nPATH=" + data.string() + "\n");
  AliasesFile aliases(dir.File("aliases.ini"));
  TSession session;
  std::vector<std::string> list;
  // The names this returns are not looked at; the call is here to make the session list the
  // folder. The lookups below find .mb files although the pattern is *.DB, so the listing kept
  // holds more than the names that matched.
  session.GetTableNames("UserData", "*.DB", true, false, list);
  EXPECT_EQ(session.FindEntryIgnoringCase(data.string(), "ORDERS.MB"), "Orders.mb");  // the first by name
  EXPECT_EQ(session.FindEntryIgnoringCase(data.string(), "PARTS.MB"), std::nullopt);
  WriteFileBytes((data / "parts.mB").string(), "x");
  EXPECT_EQ(session.FindEntryIgnoringCase(data.string(), "PARTS.MB"), std::nullopt);  // not listed yet
  session.GetTableNames("UserData", "*.DB", true, false, list);
  EXPECT_EQ(session.FindEntryIgnoringCase(data.string(), "PARTS.MB"), "parts.mB");
  // A folder no table listing has seen is listed on first use.
  EXPECT_EQ(session.FindEntryIgnoringCase(dir.path().string(), "ALIASES.INI"), "aliases.ini");
  // A folder that does not exist gives no entry; it does not throw.
  EXPECT_EQ(session.FindEntryIgnoringCase(dir.File("nowhere"), "X"), std::nullopt);
}

TEST(Session, AliasStaysConnectedUntilReset) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "one");
  pxwriter::WriteTableFiles(dir.File("one/T.DB"), {{'I', 0, "N"}}, {{pxwriter::Int(5)}});
  WriteFileBytes(dir.File("aliases.ini"), "[UserData]\nPATH=" + dir.File("one") + "\n");
  AliasesFile aliases(dir.File("aliases.ini"));
  TSession session;
  // The first use connects the alias under one spelling; the lookup after the file is removed uses
  // another, so the connection is found ignoring case.
  EXPECT_EQ(session.AliasFolder("userdata"), dir.File("one"));
  std::filesystem::remove(dir.File("aliases.ini"));
  EXPECT_EQ(session.AliasFolder("UserData"), dir.File("one"));  // connected: the file is not read again
  // The table is given this session, so "UserData" resolves through the connection held here even
  // though the aliases file is gone by now.
  TTable table(&session);
  table.SetDatabaseName("UserData");
  table.SetTableName("T.DB");
  table.Open();
  EXPECT_EQ(table.GetFieldInteger(0), 5);
  table.Close();
  session.RememberedPasswords().push_back("pw");
  // Reset drops the remembered passwords and the connections together. The next lookup has to read
  // the aliases file again, and since that was removed above, it throws.
  session.Reset();
  EXPECT_TRUE(session.RememberedPasswords().empty());
  EXPECT_THROW(session.AliasFolder("UserData"), EDBEngineError);
}

TEST(Session, ExplainsWhatIsWrongWithTheAlias) {
  TempDir dir;
  WriteFileBytes(dir.File("plain"), "not a folder");
  // "<dir>" in both the file and the message is replaced by the temporary folder at run time. The
  // kind separates the two sorts of trouble: kAliasUndefined when the aliases file yields no path,
  // kAliasFolder when it yields one that cannot be used as a folder.
  struct Case {
    const char* what;
    const char* file;  // nullptr: no aliases file
    const char* message;
    TDBErrorKind kind;
  } cases[] = {
      {"no file", nullptr,
       "Alias 'UserData' is not defined: the aliases file does not exist.\nAliases file: <dir>/aliases.ini\n"
       "Create it with a section like:\n[UserData]\nPATH=/path/to/the/tables\n"
       "(or set ZERV2HTM_ALIASES to the path of an aliases file)",
       TDBErrorKind::kAliasUndefined},
      {"not defined", "[Other]\nPATH=<dir>\n",
       "Alias 'UserData' is not defined.\nAliases file: <dir>/aliases.ini\nAdd a section like:\n[UserData]\n"
       "PATH=/path/to/the/tables", TDBErrorKind::kAliasUndefined},
      {"no path", "[USERDATA]\nUSER NAME=me\n",
       "Alias 'UserData' has no PATH setting.\nAliases file: <dir>/aliases.ini\n"
       "Give its section the folder of the tables:\n[USERDATA]\nPATH=/path/to/the/tables",
       TDBErrorKind::kAliasUndefined},
      {"missing folder", "[UserData]\nPATH=<dir>/gone\n",
       "The folder of alias 'UserData' cannot be used: No such file or directory\nFolder: <dir>/gone\n"
       "Aliases file: <dir>/aliases.ini\nSet PATH in the section [UserData] to the folder of the tables.",
       TDBErrorKind::kAliasFolder},
      {"a file, not a folder", "[UserData]\nPATH=<dir>/plain\n",
       "The folder of alias 'UserData' cannot be used: it is not a folder\nFolder: <dir>/plain\n"
       "Aliases file: <dir>/aliases.ini\nSet PATH in the section [UserData] to the folder of the tables.",
       TDBErrorKind::kAliasFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without the file of the case before it; removing a file that is not there
    // is no error.
    std::filesystem::remove(dir.File("aliases.ini"));
    if (c.file) WriteFileBytes(dir.File("aliases.ini"), Replace(c.file, "<dir>", dir.path().string()));
    AliasesFile aliases(dir.File("aliases.ini"));
    TSession session;
    std::vector<std::string> list = {"left over"};
    try {
      session.GetTableNames("UserData", "*.DB", true, false, list);
      ADD_FAILURE() << "listed";
    } catch (const EDBEngineError& e) {
      // The whole text is compared, including which spelling is quoted where: in the "no path"
      // case the first line has the name asked for, 'UserData', while the advice has the section
      // as the file spells it, [USERDATA].
      EXPECT_EQ(std::string(e.what()), Replace(c.message, "<dir>", dir.path().string()));
      EXPECT_EQ(e.Kind(), c.kind);
    }
    // The list is emptied even when the call throws, so a caller that catches the error does not
    // go on with old names.
    EXPECT_TRUE(list.empty());
  }
}

TEST(Session, AliasWithUserNameAsksForALoginOnFirstConnection) {
  TempDir dir;
  WriteFileBytes(dir.File("aliases.ini"), "[UserData]\nPATH=" + dir.path().string() + "\nUSER NAME=me\n");
  AliasesFile aliases(dir.File("aliases.ini"));
  TSession session;  // no login prompt: the login is cancelled
  try {
    session.AliasFolder("UserData");
    ADD_FAILURE() << "connected without a login";
  } catch (const EDBEngineError& e) {
    // The first 37 characters are exactly the quoted text; what follows them, the reason for the
    // failure, is left open.
    EXPECT_EQ(std::string(e.what()).substr(0, 37), "Cannot connect to database 'UserData'");
  }
  EXPECT_THROW(session.AliasFolder("UserData"), EDBEngineError);  // a failed login does not connect
}

// Checks the order of the sources: ZERV2HTM_ALIASES first, then an absolute XDG_CONFIG_HOME, then
// .config under HOME. The variables belong to the whole process, so their values are copied before
// the first change and put back before the parsing checks.
TEST(Aliases, FileComesFromTheEnvironment) {
  const char* oldAliases = std::getenv("ZERV2HTM_ALIASES");
  const std::string keepAliases = oldAliases ? oldAliases : "";
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string keepConfig = oldConfig ? oldConfig : "";
  unsetenv("ZERV2HTM_ALIASES");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(AliasesFilePath(), "/cfg/zerv2htm/aliases.ini");
  const std::string keepHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", "/home/me", 1);
  setenv("XDG_CONFIG_HOME", "cfg", 1);  // relative: not taken
  EXPECT_EQ(AliasesFilePath(), "/home/me/.config/zerv2htm/aliases.ini");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(AliasesFilePath(), "/home/me/.config/zerv2htm/aliases.ini");
  setenv("HOME", keepHome.c_str(), 1);
  setenv("ZERV2HTM_ALIASES", "/x/a.ini", 1);
  EXPECT_EQ(AliasesFilePath(), "/x/a.ini");
  if (keepAliases.empty()) unsetenv("ZERV2HTM_ALIASES"); else setenv("ZERV2HTM_ALIASES", keepAliases.c_str(), 1);
  // Nothing is needed for an empty old value, since the variable was already unset above.
  if (!keepConfig.empty()) setenv("XDG_CONFIG_HOME", keepConfig.c_str(), 1);

  // Keys are matched ignoring case and values lose the blanks around them. A value starts after
  // the first '=' of its line, so "/b=c" stays whole, and the '#' line is skipped.
  const auto parsed = ParseAliases("[A]\npath=/a\nUser Name = u \npassword=$6$x\n[B]\n# c\nPATH=/b=c\n");
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0].path, "/a");
  EXPECT_EQ(parsed[0].userName.value_or("?"), "u");
  EXPECT_EQ(parsed[0].passwordHash.value_or("?"), "$6$x");
  EXPECT_EQ(parsed[1].path, "/b=c");
  EXPECT_FALSE(parsed[1].userName.has_value());
}

}  // namespace

// The line written is spelled PATH whatever the old key looked like. A section without PATH gets
// it right below its header; a missing section is added at the end. New lines take the ending that
// comes first in the text, so "[Other]\rPATH=/o\r\n" gets lone CRs.
TEST(Aliases, SettingAPathKeepsEveryOtherByte) {
  struct Case {
    const char* what;
    const char* before;
    const char* after;
  } cases[] = {
      {"no file yet", "", "[UserData]\nPATH=/new\n"},
      {"other sections and comments kept", "; mine\n[Other]\nPATH=/o\n\n# end\n",
       "; mine\n[Other]\nPATH=/o\n\n# end\n[UserData]\nPATH=/new\n"},
      {"CR LF kept and used for the new lines", "[Other]\r\nPATH=/o\r\n",
       "[Other]\r\nPATH=/o\r\n[UserData]\r\nPATH=/new\r\n"},
      {"a last line without an ending", "[Other]\nPATH=/o", "[Other]\nPATH=/o\n[UserData]\nPATH=/new\n"},
      {"the last PATH of the first matching section", "[USERDATA]\r\npath = /a\r\nPath=/b\r\nUSER NAME=me\r\n"
       "[UserData]\r\nPATH=/c\r\n",
       "[USERDATA]\r\npath = /a\r\nPATH=/new\r\nUSER NAME=me\r\n[UserData]\r\nPATH=/c\r\n"},
      {"a section without PATH", "[UserData] ; main\nUSER NAME=me\n[B]\nPATH=/b\n",
       "[UserData] ; main\nPATH=/new\nUSER NAME=me\n[B]\nPATH=/b\n"},
      {"a header that ends the text", "[x]\r\n[UserData]", "[x]\r\n[UserData]\r\nPATH=/new"},
      {"a commented PATH is no PATH", "[UserData]\n;PATH=/c\n", "[UserData]\nPATH=/new\n;PATH=/c\n"},
      {"a byte-order mark before the first section", "\xEF\xBB\xBF[UserData]\r\nPATH=/old\r\n",
       "\xEF\xBB\xBF[UserData]\r\nPATH=/new\r\n"},
      {"only a byte-order mark", "\xEF\xBB\xBF", "\xEF\xBB\xBF[UserData]\nPATH=/new\n"},
      {"lone CRs end the lines, and the new ones", "[Other]\rPATH=/o\r[UserData]\rUSER NAME=me\r",
       "[Other]\rPATH=/o\r[UserData]\rPATH=/new\rUSER NAME=me\r"},
      {"a CR LF after lone CRs", "[Other]\rPATH=/o\r\n", "[Other]\rPATH=/o\r\n[UserData]\rPATH=/new\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string after = WithAliasPath(c.before, "UserData", "/new");
    EXPECT_EQ(after, c.after);
    // What was written reads back as the new folder.
    bool found = false;
    // Only the first matching section is checked, as a later one of the same name keeps its own
    // path ("/c" above). That section still has "path = /a" before the new line, so reading "/new"
    // also shows that the last PATH of a section counts.
    for (const TAliasSettings& alias : ParseAliases(after)) {
      if (!found && SameTextIgnoringCase(alias.name, "UserData")) {
        found = true;
        EXPECT_EQ(alias.path, "/new");
      }
    }
    EXPECT_TRUE(found);
  }
}

// Reading trims blanks around a value and ends it at a line break, so a path with either would
// come back changed. Characters such as ';', '#' and '=' inside a path do no harm.
TEST(Aliases, OnlyPathsThatReadBackUnchangedFit) {
  EXPECT_TRUE(PathFitsAliasesFile("/home/me/Paradox data"));
  EXPECT_TRUE(PathFitsAliasesFile("/x;y#z=w"));
  for (const char* path : {"", " /lead", "/trail\t", "/a\nb", "/a\rb"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(PathFitsAliasesFile(path));
  }
  // The length is given because a plain C string would stop at the NUL and leave "/a", which
  // contains nothing to refuse.
  EXPECT_FALSE(PathFitsAliasesFile(std::string_view("/a\0b", 4)));
}
