// Writing the alias's folder into the aliases file.
#include "app/export/AliasesFile.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>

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
       "The folder /t\\nPATH=/elsewhere cannot be kept in the aliases file " + dir.File("a.ini") +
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

// A link is followed: the file it leads to (through a chain, each target
// relative to its link's folder) is written and keeps its mode, and the links
// stay; a link that leads nowhere yet makes its file there, with 0600.
TEST(AliasesFile, ALinkIsFollowedAndStays) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;  // link -> target, made in this order
    const char* file;                                       // the file written, relative to the folder
    mode_t modeAfter;
  } cases[] = {
      {"a link to a file in another folder", {{"cfg/aliases.ini", "../real/aliases.ini"}}, "real/aliases.ini", 0640},
      {"a chain of links", {{"b.ini", "real/aliases.ini"}, {"cfg/aliases.ini", "../b.ini"}}, "real/aliases.ini",
       0640},
      {"a link that leads nowhere yet", {{"cfg/aliases.ini", "../real/new.ini"}}, "real/new.ini", 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "cfg");
    std::filesystem::create_directory(dir.path() / "real");
    WriteFileBytes(dir.File("real/aliases.ini"), "[Other]\nPATH=/o\n");
    ASSERT_EQ(::chmod(dir.File("real/aliases.ini").c_str(), 0640), 0);
    for (const auto& [link, target] : c.links) std::filesystem::create_symlink(target, dir.path() / link);
    SaveAliasPath(dir.File("cfg/aliases.ini"), "UserData", "/tables");
    const std::string expected = std::string(c.modeAfter == 0600 ? "" : "[Other]\nPATH=/o\n") + "[UserData]\nPATH=/tables\n";
    EXPECT_EQ(ReadFileBytes(dir.File(c.file)), expected);
    EXPECT_EQ(ModeOf(dir.File(c.file)), c.modeAfter);
    for (const auto& [link, target] : c.links) {
      EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / link));
      EXPECT_EQ(std::filesystem::read_symlink(dir.path() / link).string(), target);
    }
    EXPECT_EQ(SortedFileNames(dir.path() / "cfg"), std::vector<std::string>{"aliases.ini"});
  }
}

// A write that falls short (here the file-size limit, as a full disk would)
// leaves the old file byte for byte, its mode too, and nothing beside it.
TEST(AliasesFile, AWriteThatFailsLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir.File("aliases.ini");
  const std::string before = "; " + std::string(100, 'x') + "\n[Other]\nPATH=/o\n";
  WriteFileBytes(path, before);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = before.size();  // the new text is longer
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    SaveAliasPath(path, "UserData", "/tables");
  } catch (const Exception& e) {
    message = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(message, "Cannot write the aliases file " + path + ": File too large");
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(SortedFileNames(dir.path()), std::vector<std::string>{"aliases.ini"});
}

}  // namespace

// Another program changes the file between the read and the rename: its change
// is kept, the folder is set in what the file holds now; one that changes it
// every time leaves it as it made it.
TEST(AliasesFile, AChangeMadeSinceTheReadIsKept) {
  struct Case {
    const char* what;
    int changes;  // how many times the file changes, once per read
    std::function<void(const std::string& path, int n)> change;
    std::string after;    // empty: the save fails
  } cases[] = {
      {"a section added", 1,
       [](const std::string& path, int) { WriteFileBytes(path, "[Other]\nPATH=/o\n[Added]\nPATH=/a\n"); },
       "[Other]\nPATH=/o\n[Added]\nPATH=/a\n[UserData]\nPATH=/tables\n"},
      {"a line changed in place, the size kept", 1,
       [](const std::string& path, int) { WriteFileBytes(path, "[Other]\nPATH=/x\n"); },
       "[Other]\nPATH=/x\n[UserData]\nPATH=/tables\n"},
      {"another file put in its place", 1,
       [](const std::string& path, int) {
         WriteFileBytes(path + ".theirs", "[Theirs]\nPATH=/t\n");
         std::filesystem::rename(path + ".theirs", path);
       },
       "[Theirs]\nPATH=/t\n[UserData]\nPATH=/tables\n"},
      {"removed", 1, [](const std::string& path, int) { std::filesystem::remove(path); }, "[UserData]\nPATH=/tables\n"},
      {"changed at every read", 100,
       [](const std::string& path, int n) { WriteFileBytes(path, "[Other]\nPATH=/" + std::to_string(n) + "\n"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.File("aliases.ini");
    WriteFileBytes(path, "[Other]\nPATH=/o\n");
    int changed = 0;
    std::string message;
    try {
      SaveAliasPath(path, "UserData", "/tables", [&] {
        if (changed < c.changes) c.change(path, ++changed);
      });
    } catch (const Exception& e) {
      message = e.what();
    }
    if (c.after.empty()) {
      EXPECT_EQ(message, "Cannot write the aliases file " + path +
                             ": another program kept changing it while it was rewritten");
      EXPECT_EQ(ReadFileBytes(path), "[Other]\nPATH=/" + std::to_string(changed) + "\n");
    } else {
      EXPECT_EQ(message, "");
      EXPECT_EQ(ReadFileBytes(path), c.after);
    }
    EXPECT_EQ(SortedFileNames(dir.path()), std::vector<std::string>{"aliases.ini"});
  }
}
