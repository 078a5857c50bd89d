// Writing the alias's folder into the aliases file.
#include "app/export/AliasesFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "db/Exception.h"
#include "support/TempDir.h"

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(AliasesFile, WritesTheFolderAndKeepsTheRest) {
  struct Case {
    const char* what;
    const char* file;    // relative to the test's folder
    const char* before;  // nullptr: no file yet
    mode_t mode;         // of the file before; 0: none
    const char* after;
    mode_t modeAfter;
  } cases[] = {
      {"a new file in folders that are made", "cfg/zerv2htm/aliases.ini", nullptr, 0, "[UserData]\nPATH=/tables\n",
       0600},
      {"other sections, comments and CR LF kept", "aliases.ini", "; mine\r\n[Other]\r\nPATH=/o\r\n", 0644,
       "; mine\r\n[Other]\r\nPATH=/o\r\n[UserData]\r\nPATH=/tables\r\n", 0644},
      {"a section without PATH", "aliases.ini", "[UserData]\nUSER NAME=me\nPASSWORD=$6$x$y\n", 0640,
       "[UserData]\nPATH=/tables\nUSER NAME=me\nPASSWORD=$6$x$y\n", 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.File(c.file);
    if (c.before) {
      WriteFileBytes(path, c.before);
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    }
    SaveAliasPath(path, "UserData", "/tables");
    EXPECT_EQ(ReadFileBytes(path), c.after);
    EXPECT_EQ(ModeOf(path), c.modeAfter);
    // Written beside and renamed over: nothing else is left in the folder.
    EXPECT_EQ(SortedFileNames(std::filesystem::path(path).parent_path()),
              std::vector<std::string>{std::filesystem::path(path).filename().string()});
  }
}

TEST(AliasesFile, AFileThatCannotBeWrittenIsNamed) {
  TempDir dir;
  WriteFileBytes(dir.File("plain"), "a file where a folder should be");
  std::filesystem::create_directory(dir.File("folder.ini"));
  struct Case {
    std::string file;
    std::string folder;
    std::string message;
  } cases[] = {
      {dir.File("plain/aliases.ini"), "/t",
       "Cannot write the aliases file " + dir.File("plain/aliases.ini") + ": its folder " + dir.File("plain") +
           " cannot be made"},
      {dir.File("folder.ini"), "/t", "Cannot write the aliases file " + dir.File("folder.ini") +
                                         ": it is not a regular file"},
      {dir.File("a.ini"), "/t\nPATH=/elsewhere",
       "The folder /t\nPATH=/elsewhere cannot be kept in the aliases file " + dir.File("a.ini") +
           ": its name has a line break or blanks at either end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      SaveAliasPath(c.file, "UserData", c.folder);
      ADD_FAILURE() << "written";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.ini")));
}

}  // namespace
