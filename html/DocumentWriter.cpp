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

[[noreturn]] void CreateFailed(const TDestinationFolder& folder, const std::string& name) {
  throw EFCreateError("Cannot create file " + folder.Path() + name);
}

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
  if (!fd) CreateFailed(*this, name);
  return fd;
}

posix::UniqueFd TDestinationFolder::CreateUnnamedFile(const std::string& name) const {
  int error = 0;
  posix::UniqueFd fd;
  if (fd_ && name.find('/') == std::string::npos) fd = posix::OpenUnnamedFile(fd_.get(), 0666, &error);
  if (!fd && !posix::UnnamedFilesUnsupported(error)) CreateFailed(*this, name);
  return fd;
}

void TDestinationFolder::NameFile(int fd, const std::string& name) const {
  if (!fd_ || name.find('/') != std::string::npos || posix::LinkUnnamedFile(fd, fd_.get(), name) != 0) {
    CreateFailed(*this, name);
  }
}

TDocumentOutput::TDocumentOutput(const TDestinationFolder& folder, std::string name, TBlockDocument& memory)
    : folder_(folder), name_(std::move(name)), memory_(memory), file_(folder.CreateUnnamedFile(name_)) {
  memory_.Clear();
  if (file_) {
    sink_ = std::make_unique<TFileSink>(file_.get());
  } else {
    memory_.SetRoom(TRoomGauge(folder_.Fd()));
  }
}

TDocumentOutput::~TDocumentOutput() {
  sink_.reset();
  if (createdByName_ && !named_) {
    // Memory's way left a file cut short under the name: it goes, provided
    // the name still leads to the file made here.
    struct stat made {};
    struct stat now {};
    if (::fstat(file_.get(), &made) == 0 &&
        ::fstatat(folder_.Fd(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && made.st_dev == now.st_dev &&
        made.st_ino == now.st_ino) {
      ::unlinkat(folder_.Fd(), name_.c_str(), 0);
    }
  }
  memory_.Clear();
}

TDocumentSink& TDocumentOutput::Sink() {
  if (sink_) return *sink_;
  return memory_;
}

std::uint64_t TDocumentOutput::ExpectedSize() const { return sink_ ? sink_->ExpectedSize() : memory_.ExpectedSize(); }

void TDocumentOutput::Finish() {
  if (sink_) {
    try {
      sink_->Finish();
    } catch (const EWriteError&) {
      writeErrno_ = sink_->WriteErrno();
      throw;
    }
    folder_.NameFile(file_.get(), name_);
    named_ = true;
    if (file_.Close() != 0) WriteFailed();
    return;
  }
  file_ = folder_.CreateFile(name_);
  createdByName_ = true;
  for (std::size_t i = 0; i < memory_.BlockCount(); ++i) {
    writeErrno_ = posix::WriteAll(file_.get(), memory_.Block(i), kMostPerWrite).error;
    if (writeErrno_ != 0) WriteFailed();
  }
  named_ = true;
  memory_.Clear();
  if (file_.Close() != 0) WriteFailed();
}

int TDocumentOutput::WriteErrno() const {
  if (writeErrno_ != 0 || !sink_) return writeErrno_;
  return sink_->WriteErrno();
}

void TDocumentOutput::KeepPart() {
  if (named_) return;
  if (createdByName_) {
    named_ = true;
    return;
  }
  if (file_ && posix::LinkUnnamedFile(file_.get(), folder_.Fd(), name_) == 0) named_ = true;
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
