// Saving documents: into a destination folder held open, each file created
// anew, the bytes written in pieces.
//
// The folder is opened once (TDestinationFolder) and every look into it and
// every file made in it go through that descriptor, so a folder renamed, or a
// link planted in its path, after the first look cannot send a document
// elsewhere. A document's file must not exist: it is created with O_CREAT |
// O_EXCL | O_NOFOLLOW (mode 0666 less the umask), so a file, a folder or a
// link of that name, also one that appeared after the folder was looked at,
// fails the save and is left untouched. On a folder whose names ignore letter
// case, X.htm then x.htm fails the same way.
//
// The bytes are written in order, in pieces of at most 1 MiB, each write
// continued while the system writes less, and the file is closed on every
// path. No byte-order mark or end-of-file marker is added and no byte is
// converted; NUL bytes are written like any other.
//
// Failures: EFCreateError "Cannot create file <path>" when the file cannot be
// created (nothing of that name is changed), EWriteError "Stream write error"
// when not all of it could be written (the file keeps what reached it). Each
// is followed by the cause, in the system's words:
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
// Control bytes of the names are shown escaped (EscapeControls).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/Exception.h"
#include "db/os/Posix.h"

class TBlockDocument;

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

 private:
  std::string path_;
  int openError_ = 0;
  posix::UniqueFd fd_;  // O_PATH | O_DIRECTORY, or invalid
};

// The failure of a write (or the close) of the file `path` for the errno
// `error`, after `written` bytes reached it.
EWriteError WriteFailure(const std::string& path, int error, std::uint64_t written);

// Saves the document as the new file `name` in `folder`. REQUIRES: the text
// in CR LF form (every break CR LF, one at the end), as the table producer
// makes a document with a footer; it is written as it is.
void SaveDocument(const TBlockDocument& document, const TDestinationFolder& folder, const std::string& name);

// Saves `text` as the new file at `path`, its line breaks made CR LF: split
// into lines at CR LF, a lone CR or a lone LF, every line written followed by
// CR LF, the last one too (see LineBreaks.h).
void SaveDocument(std::string_view text, const std::string& path);
