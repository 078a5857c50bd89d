// TExportCommand: the export of every table of the alias to HTML documents.
//
// Run() asks for a destination folder, refuses one that already holds an HTML
// document, lists the alias's Paradox tables, drops the excluded ones and
// writes one document per table, named after it. Every change it makes to the
// window and the application is undone in the reverse order of the changes,
// on success and failure alike, before Run() returns or its failure leaves it:
//   button disabled -> wait cursor -> table list -> bars and label -> buffer -> table open
// Run() catches nothing: a failure ends the export at once and reaches the
// caller (the window's handler wrapper shows it). Documents written before it
// stay, complete.
//
//   DestinationFolder("/tmp/out")  -> "/tmp/out/"     DestinationFolder("/") -> "/"
//   DocumentTitle("ORDERS.DB")     -> "ORDERS"        DocumentTitle("Sales.2004.DB") -> "Sales.2004"
//   DocumentTitle("README")        -> "README"        DocumentTitle("a.b/c") -> "a.b/c"
//   IsExcludedTable("~tmp.DB"), IsExcludedTable("`x.DB"), IsExcludedTable("ADDRESS.DB") -> true
//   IsExcludedTable("addresses.db"), IsExcludedTable("_tmp.DB") -> false
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IFolderBrowser;
class IMessagePump;
class TDataSetTableProducer;
class TDestinationFolder;
class TProgressBar;
class TTable;

inline constexpr std::string_view kBrowsePrompt = "Select destination folder for export . . . ";

// The table listing of the engine. REQUIRES of an implementation: the
// semantics of TSession::GetTableNames.
class ITableLister {
 public:
  virtual ~ITableLister() = default;
  virtual void GetTableNames(const std::string& databaseName, const std::string& pattern, bool extensions,
                             bool systemTables, std::vector<std::string>& list) = 0;
};

// The listing of the default session.
class TSessionTableLister : public ITableLister {
 public:
  void GetTableNames(const std::string& databaseName, const std::string& pattern, bool extensions,
                     bool systemTables, std::vector<std::string>& list) override;
};

// The parts of the window that the export changes while it runs.
class IExportView {
 public:
  virtual ~IExportView() = default;
  virtual void SetExportEnabled(bool enabled) = 0;
  // The wait cursor for the whole application (true) or the default pointer (false).
  virtual void SetWaitCursor(bool wait) = 0;
  // `entry` is a table list entry, bytes as the folder listing gives them.
  virtual void SetTableNameCaption(const std::string& entry) = 0;
  virtual TProgressBar& TablesBar() = 0;
  virtual TProgressBar& RowsBar() = 0;
};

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
  // Nothing is owned; everything must outlive the command.
  struct Parts {
    IFolderBrowser& browser;
    IMessagePump& pump;
    ITableLister& lister;
    IExportView& view;
    TTable& table;
    TDataSetTableProducer& producer;
  };

  explicit TExportCommand(Parts parts) : parts_(parts) {}

  // The whole export. Returns normally when the user cancels or every table
  // was exported; otherwise throws the first failure after the undo steps ran.
  void Run();

 private:
  Parts parts_;
};
