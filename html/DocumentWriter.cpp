/*
 * Turns a finished or growing document into a file reached through one open folder descriptor. A
 * streamed document goes through a file sink into an unnamed file that Finish() links into the
 * folder; otherwise blocks collect in the caller's memory document, and Finish() creates the named
 * file and copies them into it. SaveDocument takes a shorter path, writing ready text straight
 * under its name. Errors from creating or naming pass through CreateFailure and those from writing
 * through WriteFailure, so both paths word them alike. The folder and the memory document are held
 * by reference and must outlive the output using them.
 */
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
    // Counted before the error check, so the exception also reports the bytes of a write that
    // failed partway.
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
  // Closed explicitly because some file systems report a failed write only at close, and a
  // destructor could not pass that on.
  if (const int error = fd.Close()) throw WriteFailure(path, error, file.written);
}

}  // namespace

EWriteError WriteFailure(const std::string& path, int error, std::uint64_t written, bool kept) {
  std::string message = "Stream write error\nFile: " + EscapeControls(path) + (kept ? "\n" : " (not kept)\n");
  if (error != 0) message += posix::ErrorText(error) + "; ";
  message += std::to_string(written) + (written == 1 ? " byte was" : " bytes were") + " written";
  return EWriteError(message);
}

// Relies on member order: openError_ is declared before fd_, so its default 0 is set first and the
// errno stored by OpenFolder survives. path_ is also ready by then, while the parameter has been
// moved from.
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
  // Flags 0 make fstatat follow links, unlike the lookup in CreateFailure, which must describe the
  // link itself.
  return fd_ && ::fstatat(fd_.get(), name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
}

posix::UniqueFd TDestinationFolder::CreateFile(const std::string& name) const {
  if (!fd_) throw CreateFailure(name, openError_);
  // A slash would let the name lead into another folder, and an absolute path would ignore the
  // folder descriptor altogether.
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
    // An exact match ends the search and overrides an earlier match by case. For ORDERS.htm with
    // orders.htm listed first, holder is orders.htm until ORDERS.htm itself turns up. If the
    // listing fails, holder stays empty and only the system's text is reported.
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

posix::UniqueFd TDestinationFolder::CreateUnnamedFile(const std::string& name) const {
  if (!fd_) throw CreateFailure(name, openError_);
  if (name.find('/') != std::string::npos) throw CreateFailure(name, EINVAL);
  int error = 0;
  posix::UniqueFd fd = posix::OpenUnnamedFile(fd_.get(), 0666, &error);
  // An error meaning that unnamed files are unsupported is not thrown: the invalid descriptor
  // returned tells TDocumentOutput to compose in memory.
  if (!fd && !posix::UnnamedFilesUnsupported(error)) {
    // A folder removed while it is held open refuses an unnamed file with
    // EPERM (ext4, tmpfs): say what a file made by its name would say.
    struct stat info {};
    // A link count of 0 shows that the open folder has been removed.
    if (::fstat(fd_.get(), &info) == 0 && info.st_nlink == 0) error = ENOENT;
    throw CreateFailure(name, error);
  }
  return fd;
}

void TDestinationFolder::NameFile(int fd, const std::string& name) const {
  if (!fd_) throw CreateFailure(name, openError_);
  if (name.find('/') != std::string::npos) throw CreateFailure(name, EINVAL);
  if (const int error = posix::LinkUnnamedFile(fd, fd_.get(), name)) throw CreateFailure(name, error);
}

// The file is requested from name_, since the parameter is already moved from. If that throws, the
// body has not run and memory keeps its contents.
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
  // The sink was given the raw descriptor of file_, so it goes while that is still open.
  sink_.reset();
  if (createdByName_ && !named_) {
    // Memory's way left a file cut short under the name: it goes, provided
    // the name still leads to the file made here.
    struct stat made {};
    struct stat now {};
    // Comparing device and inode keeps a file that has since replaced ours from being removed.
    // file_ is still open here, because Finish() closes it in memory's way only after setting
    // named_.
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
      throw WriteFailed(true);
    }
    // Linked before the close, because an unnamed file vanishes with its last descriptor. named_
    // is set only after the link succeeds, and a close that fails afterwards leaves the name in
    // place.
    folder_.NameFile(file_.get(), name_);
    named_ = true;
    if ((writeErrno_ = file_.Close()) != 0) throw WriteFailed(true);
    return;
  }
  file_ = folder_.CreateFile(name_);
  // Set only once CreateFile has succeeded; if the name was taken, the destructor must not try to
  // remove what holds it.
  createdByName_ = true;
  for (std::size_t i = 0; i < memory_.BlockCount(); ++i) {
    const posix::WriteResult result = posix::WriteAll(file_.get(), memory_.Block(i), kMostPerWrite);
    writtenInMemoryWay_ += result.written;
    if ((writeErrno_ = result.error) != 0) throw WriteFailed(true);
  }
  named_ = true;
  memory_.Clear();
  if ((writeErrno_ = file_.Close()) != 0) throw WriteFailed(true);
}

int TDocumentOutput::WriteErrno() const {
  // An error recorded by Finish() comes first; before that, a streamed write that failed during
  // composing is known only to the sink.
  if (writeErrno_ != 0 || !sink_) return writeErrno_;
  return sink_->WriteErrno();
}

std::uint64_t TDocumentOutput::Written() const { return sink_ ? sink_->Written() : writtenInMemoryWay_; }

EWriteError TDocumentOutput::WriteFailed(bool kept) const {
  return WriteFailure(folder_.Path() + name_, WriteErrno(), Written(), kept);
}

bool TDocumentOutput::KeepPart() {
  if (named_) return true;
  // The file already has its name, so setting named_ is enough to stop the destructor from
  // removing it.
  if (createdByName_) {
    named_ = true;
    return true;
  }
  // In memory's way before Finish() has created a file, file_ is invalid and the result is false.
  if (file_ && posix::LinkUnnamedFile(file_.get(), folder_.Fd(), name_) == 0) named_ = true;
  return named_;
}

void SaveDocument(std::string_view text, const std::string& path) {
  // Declared outside the branch because bytes may view it until the write ends; text already in CR
  // LF form is written without a copy.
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
