// TExportCommand: the export of every table of the alias to HTML documents,
// the one mechanism behind every view of it (the window, a command line).
//
// The command sets up the table and the producer it is given, so that every
// view's documents and counts agree by construction: the tables count's Step
// 1, the table on the alias "UserData", its AfterOpen and AfterScroll running
// TableOpened and RecordReached (the progress, the memo binding, the pumps),
// and every setting of the producer in one place: bound to the table, MaxRows
// 2147483647, Width 100, Border 1, the "&nbsp;" rule FormatCell as its
// OnFormatCell, and what the face chose of TExportOptions: the escaping, the
// charset (the header line, the regional settings of that charset, the title
// and the table's text converted into it) and the code page the table's text
// is read in. A view may route
// those events through handlers of its own that call the same methods (the
// window's tblCurrentAfterOpen, tblCurrentAfterScroll and
// DataSetTableProducerFormatCell do).
//
// Run() asks for a destination folder, refuses one that already holds an HTML
// document, lists the alias's Paradox tables, drops the excluded ones and
// writes one document per table, named after it (ExportTable). Every change it
// makes to the view and the application is undone in the reverse order of the
// changes, on success and failure alike, before Run() returns or its failure
// leaves it:
//   button disabled -> wait cursor -> table list -> bars and label -> buffer -> table open
// Under the failure policy kStop (the window's) Run() catches nothing: a
// failure ends the export at once and reaches the caller (the window's handler
// wrapper shows it). Documents written before it stay, complete. kKeepGoing
// and kSalvage let one table fail without ending the export (see
// TFailurePolicy). An allocation that fails while a table is exported (the
// engine's ENotEnoughMemory, std::bad_alloc, std::length_error, or a document
// that will not fit in memory) becomes EDocumentMemory naming the table; a
// document that will not fit in the destination's free room, EDocumentRoom.
//
// Saving (TDocumentOutput, DocumentWriter.h): each document is composed into
// a file without a name in the destination and named once whole, or, where
// the destination has no unnamed files, composed in memory and then saved.
// A table that fails leaves no file, but for a write that fell short under
// kStop: the part written is given its name, as the window has always done.
//
// The check (TExportAction::kCheck) is the same loop over the same tables,
// with the same events, passwords and failures: no folder is asked and no
// document written; each table is read whole, every record and every memo (a
// long one in pieces, as the export writes it), as a salvage reads it, so that
// every damage is found, not only the first. A table that fails does not end it.
//
// First use: when the alias is not set up (no aliases file, no section, no
// PATH=, or a PATH that names no folder) and the command has an alias folder
// offer, the failure goes to the offer once the undo steps ran, instead of to
// the caller. A folder chosen there is written into the aliases file
// (SaveAliasPath) and the export starts again into the destination chosen
// before; a failure to write the file reaches the caller.
//
//   DestinationFolder("/tmp/out")  -> "/tmp/out/"     DestinationFolder("/") -> "/"
//   DocumentTitle("ORDERS.DB")     -> "ORDERS"        DocumentTitle("Sales.2004.DB") -> "Sales.2004"
//   DocumentTitle("README")        -> "README"        DocumentTitle("a.b/c") -> "a.b/c"
//   IsExcludedTable("~tmp.DB"), IsExcludedTable("`x.DB"), IsExcludedTable("ADDRESS.DB") -> true
//   IsExcludedTable("addresses.db"), IsExcludedTable("_tmp.DB") -> false
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/Ports.h"
#include "db/EDBEngineError.h"
#include "db/Exception.h"
#include "html/HtmlTypes.h"
#include "html/TableProducer.h"

class TBlockDocument;
class TDataSet;
class TDestinationFolder;
class TProgress;
class TTable;

inline constexpr std::string_view kBrowsePrompt = "Select destination folder for export . . . ";
// The first-use offer: the button beside OK in the box of an alias that is not
// set up (UTF-8: "Choose Folder" and an ellipsis), and the prompt of the
// folder browser it opens.
inline constexpr std::string_view kChooseAliasFolderButton = "Choose Folder\xE2\x80\xA6";
inline constexpr std::string_view kAliasFolderPrompt = "Choose the folder of the UserData tables";

// The listing of the default session.
class TSessionTableLister : public ITableLister {
 public:
  void GetTableNames(const std::string& databaseName, const std::string& pattern, bool extensions,
                     bool systemTables, std::vector<std::string>& list, std::vector<TLeftOutEntry>& leftOut) override;
};

// What the export does when one table fails.
enum class TFailurePolicy {
  // The failure ends the export (the window).
  kStop,
  // The table gets no document; the view hears of it (TableDone) and the
  // export goes on with the next table.
  kKeepGoing,
  // As kKeepGoing, and a table damaged while its records are read (a damaged
  // block, a chain that breaks or runs past the end of the file, a block whose
  // records do not fit, a damaged memo) still gets its document: every record
  // that could be read, the chain followed past the damage from both ends (see
  // TTable), in chain order, a damaged memo's cell empty, closed as usual. A
  // table that fails before its first record, or for any other reason, gets none.
  kSalvage,
};

// What the command does with each table.
enum class TExportAction {
  kExport,  // its document, into the folder the browser gives
  kCheck,   // read whole, as a salvage reads it; nothing written, no folder asked
};

// What a face may choose of the export; everything else is the same for
// every face. The window takes the defaults.
struct TExportOptions {
  // How the title, the field names and the cell texts are written: kNone,
  // every byte as it is (the window's); kMarkup, with entities for the web.
  TTextEscaping escaping = TTextEscaping::kNone;
  TFailurePolicy policy = TFailurePolicy::kStop;
  TExportAction action = TExportAction::kExport;
  // The tables of this folder (an absolute path) instead of the alias
  // UserData's: no aliases file is read and no alias login asked. Empty: the alias.
  std::string tablesFolder = {};
  // The charset of the documents: Windows-1252, every byte as ever (the
  // window's default), or UTF-8, every text of the tables and of the locale
  // with its own characters.
  Charset charset = Charset::kWindows1252;
  // The code page the text of every table is read in, whatever its header
  // says; none: each table's own. REQUIRES: CanDecodeCodePage.
  std::optional<int> codePage = std::nullopt;
};

// What one Run() did.
struct TExportResult {
  bool ran = false;                   // false: no folder was chosen
  std::vector<TTableOutcome> tables;  // in export order
  std::size_t Count(TTableOutcome::TKind kind) const;
};

// The document of the table `entry` would need more memory than there is:
//   "Not enough memory for the document of BOMB.DB (268,000 MB needed, 6,100 MB available)."
// or an allocation failed while it was composed:
//   "Not enough memory for the document of BIG.DB (an allocation of 3 MB failed after 1,204 MB)."
// The sizes as MemorySizesText and AllocationFailedText give them.
class EDocumentMemory : public Exception {
 public:
  EDocumentMemory(const std::string& entry, const std::string& sizesText);
};

// The document of the table `entry` will not fit in the free room of the
// destination `folder` (its path as shown, ending in "/"):
//   "Not enough room for the document of BIG.DB (43,000 MB needed, 1,073 MB free in /media/stick)."
class EDocumentRoom : public Exception {
 public:
  EDocumentRoom(const std::string& entry, std::uint64_t needed, std::uint64_t free, const std::string& folder);
};

// Whether `failure` says the alias is not set up (no aliases file, no
// section, no PATH=, or a PATH that names no folder): the failures the
// first-use offer takes.
bool IsAliasNotSetUp(const EDBEngineError& failure);

// The chosen folder with "/" appended unless it already ends in one.
std::string DestinationFolder(std::string chosen);

// The entry less its last extension: the part from the last "." on, provided
// no "/" or ":" comes after that point.
std::string DocumentTitle(std::string_view entry);

// Whether a listed table is left out of the export: a first character "`" or
// "~", or the whole name "address.db" or "version.db" in any letter case.
bool IsExcludedTable(std::string_view entry);

// Removes the excluded entries, visiting them from the last to the first; the
// others keep their order.
void FilterTableList(std::vector<std::string>& list);

// The first entry of `folder` itself (not its subfolders) that is an HTML
// document: the first, in listing order, whose name matches "*.htm", else
// the first that matches "*.html". Folders do not count (a link to a folder
// is one); hidden files do. The folder is listed once. nullopt when there is
// none or the folder cannot be read.
std::optional<std::string> FindDocumentEntry(const TDestinationFolder& folder);

class TExportCommand {
 public:
  // Nothing is owned; everything must outlive the command, and the table and
  // the producer must not be used for anything else meanwhile.
  struct Parts {
    IFolderBrowser& browser;
    IMessagePump& pump;
    ITableLister& lister;
    IExportView& view;
    TTable& table;
    TDataSetTableProducer& producer;
    // The first-use offer; none: the failure reaches the caller.
    IAliasFolderOffer* aliasFolderOffer = nullptr;
  };

  // Sets the table and the producer up (see above).
  explicit TExportCommand(Parts parts, TExportOptions options = {});
  TExportCommand(const TExportCommand&) = delete;
  TExportCommand& operator=(const TExportCommand&) = delete;

  // The whole export (or check). Returns normally when the user cancels the
  // folder choice or dismisses the first-use offer, when every table was
  // exported, and when the policy let tables fail; otherwise throws the
  // failure after the undo steps ran.
  TExportResult Run();

  const TExportOptions& Options() const { return options_; }

  // The work of the table's events, in this order:
  //   TableOpened:   tables count StepIt, GetMemoText bound to every ftMemo
  //                  field, rows count Max := the record count, the view's
  //                  TableOpened (and its TableCodePageUnknown when the
  //                  table's header names a code page the engine does not
  //                  know and none is given in its place), pump
  //   RecordReached: rows count Position := the record's number, pump
  void TableOpened(TDataSet& DataSet);
  void RecordReached(TDataSet& DataSet);
  // The producer's cell rule: an empty CellData becomes "&nbsp;"; any other
  // text, and every other argument, stays as it came. Inline: it runs for
  // every cell.
  static void FormatCell(TDataSetTableProducer& /*Sender*/, std::int32_t /*CellRow*/, std::int32_t /*CellColumn*/,
                         THTMLBgColor& /*BgColor*/, THTMLAlign& /*Align*/, THTMLVAlign& /*VAlign*/,
                         std::string& /*CustomAttrs*/, std::string& CellData) {
    NbspForEmptyCell(CellData);
  }

 private:
  // What one run keeps from table to table.
  struct TRun {
    const TDestinationFolder* destination;  // nullptr: a check
    TBlockDocument& memory;                 // the documents of a destination without unnamed files
    std::map<std::string, std::string> exportedBy;  // output file name -> its table
    bool inMemory = false;                          // the current table's document is composed in memory
  };

  // Run() after the folder choice: every step into `chosen` (none: a check).
  TExportResult ExportInto(const std::optional<std::string>& chosen);
  // One entry of the table list: named, shown, opened, its document composed
  // and saved, closed again on every path.
  TTableOutcome ExportTable(const TListedTable& listed, TRun& run);

  Parts parts_;
  const TExportOptions options_;
  TProgress& tablesBar_;
  TProgress& rowsBar_;
  TListedTable current_;  // the entry being exported, for the view's TableOpened
};
