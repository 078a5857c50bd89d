#include "html/DocumentWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "db/Exception.h"
#include "db/os/Posix.h"
#include "html/DocumentSink.h"
#include "html/LineBreaks.h"

namespace {

constexpr std::size_t kMostPerWrite = std::size_t{1} << 20;

[[noreturn]] void WriteFailed() { throw EWriteError("Stream write error"); }

void WriteAll(int fd, std::string_view bytes) {
  if (posix::WriteAll(fd, bytes, kMostPerWrite).error != 0) WriteFailed();
}

// Creates `name` in `folder`, hands its descriptor to `write` and closes it.
template <class Write>
void SaveFile(const TDestinationFolder& folder, const std::string& name, Write write) {
  posix::UniqueFd file = folder.CreateFile(name);
  write(file.get());
  if (file.Close() != 0) WriteFailed();
}

}  // namespace

TDestinationFolder::TDestinationFolder(std::string path) : path_(std::move(path)), fd_(posix::OpenFolder(path_)) {}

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
  posix::UniqueFd fd;
  if (fd_ && name.find('/') == std::string::npos) {
    fd = posix::OpenAt(fd_.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
  }
  if (!fd) throw EFCreateError("Cannot create file " + path_ + name);
  return fd;
}

void SaveDocument(const TBlockDocument& document, const TDestinationFolder& folder, const std::string& name) {
  SaveFile(folder, name, [&](int fd) {
    for (std::size_t i = 0; i < document.BlockCount(); ++i) WriteAll(fd, document.Block(i));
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
  SaveFile(folder, path.substr(nameStart), [&](int fd) { WriteAll(fd, bytes); });
}
