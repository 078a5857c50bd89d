// The system calls for files and folders: errno handed back, never thrown.
#include "db/os/Posix.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "support/TempDir.h"

namespace {

TEST(Posix, ListsAFolderAndGivesTheErrnoOfOneThatCannotBe) {
  TempDir dir;
  WriteFileBytes(dir.File("a.DB"), "x");
  std::filesystem::create_directory(dir.File("sub"));
  std::vector<posix::FolderEntry> entries;
  ASSERT_EQ(posix::ListFolder(dir.path().string(), entries), 0);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.DB", "sub"}));

  // Through a folder held open as well.
  posix::UniqueFd folder = posix::OpenFolder(dir.path().string());
  ASSERT_TRUE(folder);
  entries.clear();
  EXPECT_EQ(posix::ListFolderAt(folder.get(), entries), 0);
  EXPECT_EQ(entries.size(), 2u);

  entries.clear();
  EXPECT_EQ(posix::ListFolder(dir.File("missing"), entries), ENOENT);
  EXPECT_EQ(posix::ListFolder(dir.File("a.DB"), entries), ENOTDIR);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(posix::ErrorMessage("Cannot list " + dir.File("missing"), ENOENT),
            "Cannot list " + dir.File("missing") + ": No such file or directory");
}

TEST(Posix, OpenGivesTheErrnoAndTheDescriptorClosesItself) {
  TempDir dir;
  int error = 0;
  EXPECT_FALSE(posix::Open(dir.File("missing"), O_RDONLY, 0, &error));
  EXPECT_EQ(error, ENOENT);
  const posix::UniqueFd folder = posix::OpenFolder(dir.path().string());
  posix::UniqueFd made = posix::OpenAt(folder.get(), "new", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_TRUE(made);
  const auto result = posix::WriteAll(made.get(), "hello");
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.written, 5u);
  EXPECT_EQ(made.Close(), 0);
  EXPECT_FALSE(made);
  EXPECT_EQ(ReadFileBytes(dir.File("new")), "hello");
}

// A read that is bounded: a file up to the bound is read whole, anything more
// (a device that never ends too) stops one byte past it.
TEST(Posix, ReadAllStopsOneBytePastTheBound) {
  TempDir dir;
  WriteFileBytes(dir.File("ten"), "0123456789");
  struct Case {
    std::string path;
    std::size_t most;
    int error;
    std::string read;
  } cases[] = {
      {dir.File("ten"), 10, 0, "0123456789"},
      {dir.File("ten"), 9, EFBIG, "0123456789"},
      {"/dev/zero", 5, EFBIG, std::string(6, '\0')},
      {"/dev/zero", std::size_t{1} << 20, EFBIG, std::string((std::size_t{1} << 20) + 1, '\0')},
      {dir.path().string(), 10, EISDIR, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.most));
    const posix::UniqueFd fd = posix::Open(c.path, O_RDONLY);
    ASSERT_TRUE(fd);
    std::string out;
    EXPECT_EQ(posix::ReadAll(fd.get(), c.most, out), c.error);
    EXPECT_TRUE(out == c.read) << out.size();
  }
}

TEST(Posix, HomeFolderFallsBackOnThePasswordDatabase) {
  const char* saved = std::getenv("HOME");
  const std::string kept = saved ? saved : "";
  ::setenv("HOME", "/some/home", 1);
  EXPECT_EQ(posix::HomeFolder(), "/some/home");
  const passwd* user = ::getpwuid(::getuid());
  for (const bool set : {false, true}) {
    if (set) {
      ::setenv("HOME", "", 1);  // set but empty counts as unset
    } else {
      ::unsetenv("HOME");
    }
    EXPECT_EQ(posix::HomeFolder(), user && user->pw_dir ? user->pw_dir : "");
  }
  if (saved) ::setenv("HOME", kept.c_str(), 1);
}

// A file without a name: invisible in its folder until it is named, named
// only where the name is free, and gone with its descriptor otherwise.
TEST(Posix, UnnamedFileAppearsOnlyWhenNamed) {
  TempDir dir;
  posix::UniqueFd folder = posix::OpenFolder(dir.path().string());
  ASSERT_TRUE(folder);
  int error = 0;
  posix::UniqueFd file = posix::OpenUnnamedFile(folder.get(), 0644, &error);
  ASSERT_TRUE(file) << posix::ErrorText(error);
  ASSERT_EQ(::write(file.get(), "whole", 5), 5);
  EXPECT_TRUE(SortedFileNames(dir.path()).empty());
  WriteFileBytes(dir.File("taken"), "theirs");
  EXPECT_EQ(posix::LinkUnnamedFile(file.get(), folder.get(), "taken"), EEXIST);
  EXPECT_EQ(ReadFileBytes(dir.File("taken")), "theirs");
  EXPECT_EQ(posix::LinkUnnamedFile(file.get(), folder.get(), "D.htm"), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("D.htm")), "whole");

  posix::UniqueFd dropped = posix::OpenUnnamedFile(folder.get(), 0644);
  ASSERT_TRUE(dropped);
  ASSERT_EQ(::write(dropped.get(), "part", 4), 4);
  dropped = posix::UniqueFd();
  EXPECT_EQ(SortedFileNames(dir.path()), (std::vector<std::string>{"D.htm", "taken"}));

  EXPECT_TRUE(posix::UnnamedFilesUnsupported(EOPNOTSUPP));
  EXPECT_TRUE(posix::UnnamedFilesUnsupported(EISDIR));
  EXPECT_FALSE(posix::UnnamedFilesUnsupported(ENOENT));
  EXPECT_FALSE(posix::UnnamedFilesUnsupported(EACCES));
}

// Without the privilege that AT_EMPTY_PATH needs before Linux 6.10
// (CAP_DAC_READ_SEARCH, which root has and a user has not), the file is named
// all the same (through /proc/self/fd there). In a child that gives the
// capability up, so that this holds as root too.
TEST(Posix, UnnamedFileIsNamedWithoutPrivilege) {
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) ::_exit(3);
    data[0].effective &= ~(1u << CAP_DAC_READ_SEARCH);
    if (::syscall(SYS_capset, &header, data) != 0) ::_exit(3);
    posix::UniqueFd folder = posix::OpenFolder(dir.path().string());
    posix::UniqueFd file = posix::OpenUnnamedFile(folder.get(), 0644);
    if (!file || ::write(file.get(), "whole", 5) != 5) ::_exit(4);
    ::_exit(posix::LinkUnnamedFile(file.get(), folder.get(), "D.htm") == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not named, 3: capabilities, 4: no unnamed file";
  EXPECT_EQ(SortedFileNames(dir.path()), (std::vector<std::string>{"D.htm"}));
  EXPECT_EQ(ReadFileBytes(dir.File("D.htm")), "whole");
}

}  // namespace
