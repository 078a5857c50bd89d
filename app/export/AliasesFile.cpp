#include "app/export/AliasesFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "db/Aliases.h"
#include "db/Exception.h"
#include "db/os/Posix.h"
#include "db/text/Utf8.h"

namespace {

constexpr mode_t kNewFileMode = 0600;
// How often the file is read again when another program keeps changing it.
constexpr int kMostReads = 5;

[[noreturn]] void CannotWrite(const std::string& filePath, const std::string& reason) {
  throw Exception("Cannot write the aliases file " + EscapeControls(filePath) + ": " + reason);
}

// The folder that holds `filePath`, as an absolute path with "." and ".."
// taken out by the names alone (a link in it is not followed).
std::string AbsoluteFolderOf(const std::string& filePath) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(filePath, error);
  return (error ? std::filesystem::path(filePath) : absolute).lexically_normal().parent_path().string();
}

// A file that is not there yet is made: its folder, or one above it, may be missing too.
bool Missing(const TAliasesFileText& read) { return read.error == ENOENT || read.error == ENOTDIR; }

// Whether the file still is what `before` read: the same file, state and bytes.
bool Unchanged(const std::string& filePath, const TAliasesFileText& before) {
  const TAliasesFileText now = ReadAliasesFile(filePath);
  if (Missing(before) || Missing(now)) return Missing(before) && Missing(now);
  return now.problem.empty() && now.state == before.state && now.text == before.text;
}

}  // namespace

void SaveAliasPath(const std::string& filePath, const std::string& aliasName, const std::string& folder,
                   const std::function<void()>& beforeReplacing) {
  if (!PathFitsAliasesFile(folder)) {
    throw Exception("The folder " + EscapeControls(folder) + " cannot be kept in the aliases file " +
                    EscapeControls(filePath) + ": its name has a line break or blanks at either end");
  }

  for (int reads = 1;; ++reads) {
    const TAliasesFileText read = ReadAliasesFile(filePath);
    if (!read.problem.empty() && !Missing(read)) CannotWrite(filePath, read.problem);
    const mode_t mode = Missing(read) ? kNewFileMode : (read.state.mode & 07777);

    const std::string parent = AbsoluteFolderOf(filePath);
    if (posix::MakeFolders(parent) != 0) {
      CannotWrite(filePath, "its folder " + EscapeControls(parent) + " cannot be made");
    }

    // The new text replaces the file only if nothing changed it since it was
    // read; otherwise it is read again and the text made anew.
    const int error = posix::ReplaceFile(filePath, WithAliasPath(read.text, aliasName, folder), mode, [&] {
      if (beforeReplacing) beforeReplacing();
      return Unchanged(filePath, read);
    });
    if (error == 0) return;
    if (error != ECANCELED) CannotWrite(filePath, posix::ErrorText(error));
    if (reads == kMostReads) CannotWrite(filePath, "another program kept changing it while it was rewritten");
  }
}
