#include "app/export/AliasesFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "db/Aliases.h"
#include "db/Exception.h"
#include "db/os/Posix.h"

namespace {

constexpr mode_t kNewFileMode = 0600;

[[noreturn]] void CannotWrite(const std::string& filePath, const std::string& reason) {
  throw Exception("Cannot write the aliases file " + filePath + ": " + reason);
}

// The folder that holds `filePath`, as an absolute path with "." and ".."
// taken out by the names alone (a link in it is not followed).
std::string AbsoluteFolderOf(const std::string& filePath) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(filePath, error);
  return (error ? std::filesystem::path(filePath) : absolute).lexically_normal().parent_path().string();
}

}  // namespace

void SaveAliasPath(const std::string& filePath, const std::string& aliasName, const std::string& folder) {
  if (!PathFitsAliasesFile(folder)) {
    throw Exception("The folder " + folder + " cannot be kept in the aliases file " + filePath +
                    ": its name has a line break or blanks at either end");
  }

  std::string text;
  mode_t mode = kNewFileMode;
  struct stat info {};
  if (::stat(filePath.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) CannotWrite(filePath, "it is not a regular file");
    std::ifstream in(filePath, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || !in.is_open()) CannotWrite(filePath, "it cannot be read");
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT && errno != ENOTDIR) {  // a missing file or folder is made below
    CannotWrite(filePath, posix::ErrorText(errno));
  }

  const std::string parent = AbsoluteFolderOf(filePath);
  if (posix::MakeFolders(parent) != 0) CannotWrite(filePath, "its folder " + parent + " cannot be made");

  if (const int error = posix::ReplaceFile(filePath, WithAliasPath(text, aliasName, folder), mode)) {
    CannotWrite(filePath, posix::ErrorText(error));
  }
}
