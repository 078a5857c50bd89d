#include "html/DocumentWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "db/Exception.h"
#include "db/os/Posix.h"
#include "db/text/Ascii.h"
#include "db/text/Utf8.h"
#include "html/DocumentSink.h"
#include "html/LineBreaks.h"

namespace {

constexpr std::size_t kMostPerWrite = std::size_t{1} << 20;

// The file being written, and how much of it reached the file.
struct TFileBeingWritten {
  const std::string& path;
  int fd;
  std::uint64_t written = 0;

  void WriteAll(std::string_view bytes) {
    const posix::WriteResult result = posix::WriteAll(fd, bytes, kMostPerWrite);
    written += result.written;
    if (result.error != 0) throw WriteFailure(path, result.error, written);
  }
};

// Creates `name` in `folder`, hands it to `write` and closes it.
template <class Write>
void SaveFile(const TDestinationFolder& folder, const std::string& name, Write write) {
  const std::string path = folder.Path() + name;
  posix::UniqueFd fd = folder.CreateFile(name);
  TFileBeingWritten file{path, fd.get()};
  write(file);
  if (const int error = fd.Close()) throw WriteFailure(path, error, file.written);
}

}  // namespace

EWriteError WriteFailure(const std::string& path, int error, std::uint64_t written) {
  return EWriteError("Stream write error\nFile: " + EscapeControls(path) + "\n" + posix::ErrorText(error) + "; " +
                     std::to_string(written) + (written == 1 ? " byte was" : " bytes were") + " written");
}

TDestinationFolder::TDestinationFolder(std::string path)
    : path_(std::move(path)), fd_(posix::OpenFolder(path_, &openError_)) {}

TDestinationFolder::~TDestinationFolder() = default;

std::vector<std::string> TDestinationFolder::Entries() const {
  std::vector<std::string> names;
  if (!fd_) return names;
  std::vector<posix::FolderEntry> entries;
  if (posix::ListFolderAt(fd_.get(), entries) != 0) return names;
  names.reserve(entries.size());
  for (posix::FolderEntry& entry : entries) names.push_back(std::move(entry.name));
  return names;
}

bool TDestinationFolder::IsFolderEntry(const std::string& name) const {
  struct stat info {};
  return fd_ && ::fstatat(fd_.get(), name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
}

posix::UniqueFd TDestinationFolder::CreateFile(const std::string& name) const {
  if (!fd_) throw CreateFailure(name, openError_);
  if (name.find('/') != std::string::npos) throw CreateFailure(name, EINVAL);
  int error = 0;
  posix::UniqueFd fd =
      posix::OpenAt(fd_.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666, &error);
  if (!fd) throw CreateFailure(name, error);
  return fd;
}

EFCreateError TDestinationFolder::CreateFailure(const std::string& name, int error) const {
  std::string cause = posix::ErrorText(error);
  if (error == EEXIST && fd_) {
    // What holds the name: the entry of that very name, else one that differs
    // only in letter case (on a folder that ignores case, such as a FAT stick).
    std::string holder;
    for (const std::string& entry : Entries()) {
      if (entry == name) {
        holder = entry;
        break;
      }
      if (holder.empty() && SameTextIgnoringCase(entry, name)) holder = entry;
    }
    struct stat info {};
    if (holder == name && ::fstatat(fd_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(info.st_mode)) cause.append(" (").append(posix::FileTypeName(info.st_mode)).append(")");
    } else if (!holder.empty() && holder != name) {
      cause += ": the folder ignores letter case and holds " + EscapeControls(holder);
    }
  }
  return EFCreateError("Cannot create file " + EscapeControls(path_ + name) + "\n" + cause);
}

void SaveDocument(const TBlockDocument& document, const TDestinationFolder& folder, const std::string& name) {
  SaveFile(folder, name, [&](TFileBeingWritten& file) {
    for (std::size_t i = 0; i < document.BlockCount(); ++i) file.WriteAll(document.Block(i));
  });
}

void SaveDocument(std::string_view text, const std::string& path) {
  std::string normalized;
  std::string_view bytes = text;
  if (!IsCrLfText(text)) {
    ToCrLfText(text, normalized);
    bytes = normalized;
  }
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const TDestinationFolder folder(path.substr(0, nameStart));
  SaveFile(folder, path.substr(nameStart), [&](TFileBeingWritten& file) { file.WriteAll(bytes); });
}
