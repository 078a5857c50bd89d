// The ports of the export: what TExportCommand asks of the face that runs it
// (the window, the command line) and of the engine, as plain interfaces that
// need no display and no Qt. A test supplies "the user picked /tmp/x" or "the
// user cancelled" through them without a modal dialog blocking.
//
//   IFolderBrowser     the destination folder (the window's browser; --export DIR)
//   IMessagePump       pending window messages handled (nothing to do without a window)
//   IExportView        what the user sees of the export while it runs
//   IAliasFolderOffer  the first-use offer of an alias that is not set up
//   IErrorBox          a failure's message shown to the user (the window's box)
//   ITableLister       the engine's table listing
//
// The engine asks its own questions (a table's password, the alias login)
// through IPasswordPrompt and ILoginPrompt of db/Session.h; each face installs
// its prompts there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/Session.h"

class TProgress;

class IFolderBrowser {
 public:
  virtual ~IFolderBrowser() = default;
  // Shows `prompt` above a tree of folders, modal for the whole application.
  // The chosen folder's path (bytes as the file system has them), or nullopt
  // when the user cancels or the browser cannot be shown.
  virtual std::optional<std::string> BrowseForFolder(const std::string& prompt) = 0;
};

// Handles every pending window message and returns when none is left. A quit
// request met there is only recorded; it takes effect in the main event loop.
class IMessagePump {
 public:
  virtual ~IMessagePump() = default;
  virtual void Pump() = 0;
};

// Shows one failure's text to the user and returns when it was dismissed.
class IErrorBox {
 public:
  virtual ~IErrorBox() = default;
  // `title` and `text` are Windows-1252 bytes (file names in them may be UTF-8).
  virtual void ShowError(const std::string& title, const std::string& text) = 0;
  // The same box with a second button, `choice`, beside OK; true when the
  // user pressed it, false for OK and Escape. A box that offers no choice
  // shows the text as ShowError does.
  virtual bool ShowErrorWithChoice(const std::string& title, const std::string& text, const std::string& choice) {
    (void)choice;
    ShowError(title, text);
    return false;
  }
};

// The table listing of the engine. REQUIRES of an implementation: the
// semantics of TSession::GetTableNames, `leftOut` included.
class ITableLister {
 public:
  virtual ~ITableLister() = default;
  virtual void GetTableNames(const std::string& databaseName, const std::string& pattern, bool extensions,
                             bool systemTables, std::vector<std::string>& list,
                             std::vector<TLeftOutEntry>& leftOut) = 0;
};

// What became of one entry of the table list.
struct TTableOutcome {
  // A check reads and writes nothing else: kWritten is a table read whole
  // and sound, kSalvaged one read with damage.
  enum class TKind {
    kWritten,   // its whole document is saved
    kSalvaged,  // it is damaged: its document holds every record that could be read
    kFailed,    // it has no document (but for a write that fell short under the
                // failure policy kStop: the part written is left under its name)
  };
  TKind kind = TKind::kWritten;
  std::string entry = {};
  std::string document = {};  // the output file name; empty when it failed before it was known, and in a check
  std::int64_t records = 0;   // the rows written (in a check, read)
  std::int64_t promised = 0;  // the record count of the table's header (kSalvaged)
  std::string message = {};   // kFailed: the failure's
  // kSalvaged: every damage, in the order found (at most the first 100), and how many there were.
  std::vector<std::string> damages = {};
  std::size_t damageCount = 0;
  // False when the table's header says it was not closed cleanly.
  bool closedCleanly = true;
  // Its document was composed whole in memory, then saved: the destination
  // has no files without a name (see TDocumentOutput).
  bool inMemory = false;
  // Characters of its text (the title, the field names, the values) that had
  // no Windows-1252 form and were written as "?"; 0 in UTF-8 documents.
  std::uint64_t lostCharacters = 0;
};

// One entry of the table list as the export takes it up.
struct TListedTable {
  std::string entry;       // bytes as the folder listing gives them
  std::size_t place = 0;   // in the table list, from 1
  std::size_t tables = 0;  // the entries of the table list
};

// What a view shows of the export while it runs: numbers and texts only, so
// that a view with no display can implement it. For each entry of the table
// list, in this order:
//   TableNamed -> (the table opened) TableOpened [TableCodePageUnknown]
//     -> (its records) -> TableDone
// and once the export went through its list or stopped, TablesEnded. A table
// that fails to open gets no TableOpened; a failure that ends the export gets
// no TableDone (it reaches Run's caller instead).
class IExportView {
 public:
  virtual ~IExportView() = default;
  // The command that starts an export (the window's button).
  virtual void SetExportEnabled(bool enabled) = 0;
  // The wait cursor for the whole application (true) or the default pointer (false).
  virtual void SetWaitCursor(bool wait) = 0;
  // The tables exported and the record reached. Each returns the same object
  // for the view's whole life.
  virtual TProgress& TablesBar() = 0;
  virtual TProgress& RowsBar() = 0;
  // An entry of the alias's folder that matches "*.DB" but is no table (a
  // folder, a named pipe, a link that leads nowhere): left out of the table
  // list, before the first table is named. Not told of excluded names.
  virtual void EntryLeftOut(const TLeftOutEntry& /*entry*/) {}
  // The export takes up `table`: it is named, and opened next.
  virtual void TableNamed(const TListedTable& table) = 0;
  // `table` is open with `records` records: the tables count has stepped to
  // it and the rows count's maximum is `records`.
  virtual void TableOpened(const TListedTable& /*table*/, std::int64_t /*records*/) {}
  // The open `table`'s header names `codePage`, which the engine does not
  // know (0: none): its text is read as code page 1252.
  virtual void TableCodePageUnknown(const TListedTable& /*table*/, int /*codePage*/) {}
  // What became of the entry.
  virtual void TableDone(const TTableOutcome& /*outcome*/) {}
  // No table is being exported any more: the list is through, or the export
  // stopped. Before the counts go back to 0.
  virtual void TablesEnded() = 0;
};

// Offered the failure of an alias that is not set up, after the export's undo
// steps ran: shows its message as the error box does, and lets the user
// choose the folder of the alias's tables. The folder chosen, or nullopt when
// the user only dismissed the message or cancelled the choice (the export
// then ends, its message shown).
class IAliasFolderOffer {
 public:
  virtual ~IAliasFolderOffer() = default;
  virtual std::optional<std::string> OfferAliasFolder(const std::string& message) = 0;
};
