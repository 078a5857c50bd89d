// Saving documents: into a destination folder held open, each document
// named only once it is whole, the bytes written in pieces.
//
// The folder is opened once (TDestinationFolder) and every look into it and
// every file made in it go through that descriptor, so a folder renamed, or a
// link planted in its path, after the first look cannot send a document
// elsewhere. A document's name must not exist: a file, a folder or a link of
// that name, also one that appeared after the folder was looked at, fails the
// save and is left untouched. On a folder whose names ignore letter case,
// X.htm then x.htm fails the same way. New files have mode 0666 less the umask.
//
// Two ways to save, chosen per document where it starts (TDocumentOutput):
//   streamed   the document is written, as it is composed, into a file
//              without a name on the folder's file system (O_TMPFILE), in
//              writes of at most 1 MiB (TFileSink), and given its name with
//              linkat once whole. Until then nothing of it is in the folder:
//              a failure, or the program killed, leaves nothing behind.
//   in memory  where the file system has no unnamed files (FAT through FUSE,
//              some network file systems, an old kernel): the document is
//              composed whole in memory (TBlockDocument, checked against the
//              memory there is), then created under its name (O_CREAT |
//              O_EXCL | O_NOFOLLOW) and written in order.
// No byte-order mark or end-of-file marker is added and no byte is
// converted; NUL bytes are written like any other.
//
// Failures: EFCreateError "Cannot create file <path>" when the file cannot be
// made or named (nothing of that name is changed), EWriteError "Stream write
// error" when not all of it could be written, ENotEnoughRoom from a forecast
// that will not fit in the file system's free room. Each of the first two is
// followed by the cause, in the system's words:
//   Cannot create file /out/ORDERS.htm
//   Permission denied
//
//   Cannot create file /out/ORDERS.htm
//   File exists (a symbolic link)
//
//   Cannot create file /stick/orders.htm
//   File exists: the folder ignores letter case and holds ORDERS.htm
//
//   Stream write error
//   File: /out/ORDERS.htm
//   No space left on device; 1048576 bytes were written
// and a document whose part written is dropped (--keep-going) says so:
//   File: /out/ORDERS.htm (not kept)
// Control bytes of the names are shown escaped (EscapeControls).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Exception.h"
#include "db/os/Posix.h"

class TBlockDocument;
class TDocumentSink;
class TFileSink;

class TDestinationFolder {
 public:
  // `path` is the folder as the user chose it, ending in "/" (empty: the
  // working folder). A folder that
  // cannot be opened is held as missing: it lists nothing and every save
  // into it fails.
  explicit TDestinationFolder(std::string path);
  ~TDestinationFolder();
  TDestinationFolder(const TDestinationFolder&) = delete;
  TDestinationFolder& operator=(const TDestinationFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The descriptor of the folder (O_PATH | O_DIRECTORY), -1 when it is missing.
  int Fd() const { return fd_.get(); }

  // The names in the folder itself, in listing order, "." and ".." left out;
  // empty when it cannot be read. Each call lists the folder once.
  std::vector<std::string> Entries() const;
  // Whether the entry `name` is a folder (a link to a folder is one).
  bool IsFolderEntry(const std::string& name) const;

  // Creates the file `name` (a plain name, no "/"), open for writing. Fails
  // with CreateFailure.
  posix::UniqueFd CreateFile(const std::string& name) const;
  // The failure to create `name` for the errno `error` (of the open, or of
  // the folder's own open when it is held as missing), with its cause line:
  // what holds the name when `error` is EEXIST.
  EFCreateError CreateFailure(const std::string& name, int error) const;
  // A file without a name in the folder, for the document `name`; an invalid
  // descriptor when the folder's file system has no unnamed files. Fails with
  // CreateFailure when the folder cannot take a file at all.
  posix::UniqueFd CreateUnnamedFile(const std::string& name) const;
  // Gives the unnamed file `fd` the name `name`; fails with CreateFailure
  // when that name is taken or cannot be made.
  void NameFile(int fd, const std::string& name) const;

 private:
  std::string path_;
  int openError_ = 0;
  posix::UniqueFd fd_;  // O_PATH | O_DIRECTORY, or invalid
};

// The failure of a write (or the close) of the file `path` for the errno
// `error` (0: not known), after `written` bytes reached it; `kept` false:
// the part written is dropped, and the message says so.
EWriteError WriteFailure(const std::string& path, int error, std::uint64_t written, bool kept = true);

// One table's document on its way into the folder: the one place where the
// two ways of saving part (see above). Made before the document is composed;
// the producer composes into Sink(); Finish() gives the whole document its
// name. Destroyed without Finish(), it leaves nothing (an unnamed file is
// dropped, a file made under its name in memory's way is removed), unless
// KeepPart() was called.
class TDocumentOutput {
 public:
  // Starts the document `name` in `folder`: an unnamed file, or `memory`
  // (emptied first, and again when this output ends) where the folder has no
  // unnamed files. Fails with EFCreateError as CreateUnnamedFile does.
  TDocumentOutput(const TDestinationFolder& folder, std::string name, TBlockDocument& memory);
  ~TDocumentOutput();
  TDocumentOutput(const TDocumentOutput&) = delete;
  TDocumentOutput& operator=(const TDocumentOutput&) = delete;

  bool Streamed() const { return file_.Valid(); }
  TDocumentSink& Sink();
  // The document's expected size (see the sinks).
  std::uint64_t ExpectedSize() const;

  // The whole document is composed: written to its end and given its name.
  // REQUIRES: the text in CR LF form, as the table producer makes it.
  void Finish();
  // After a write that failed (EWriteError): the part written is given its
  // name and kept; false when that name cannot be made (nothing is done).
  bool KeepPart();
  // The errno of the write that failed, 0 when none did or it is not known.
  int WriteErrno() const;
  // The bytes that reached the file.
  std::uint64_t Written() const;
  // The failure of the write that fell short (an EWriteError of the sink or
  // of Finish) as WriteFailure makes it: the document's path, the cause, the
  // bytes written, and whether the part written keeps the name.
  EWriteError WriteFailed(bool kept) const;

 private:
  const TDestinationFolder& folder_;
  std::string name_;
  TBlockDocument& memory_;
  posix::UniqueFd file_;              // the unnamed file, streamed
  std::unique_ptr<TFileSink> sink_;   // into file_
  bool named_ = false;                // the name exists and is ours to keep
  bool createdByName_ = false;        // memory's way: the file under its name is ours
  int writeErrno_ = 0;
  std::uint64_t writtenInMemoryWay_ = 0;  // memory's way: the bytes written under the name
};

// Saves `text` as the new file at `path`, its line breaks made CR LF: split
// into lines at CR LF, a lone CR or a lone LF, every line written followed by
// CR LF, the last one too (see LineBreaks.h).
void SaveDocument(std::string_view text, const std::string& path);
