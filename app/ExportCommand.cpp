#include "app/ExportCommand.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>

#include "app/Application.h"
#include "app/FolderBrowser.h"
#include "app/ProgressBar.h"
#include "app/ScopeGuard.h"
#include "app/Windows1252.h"
#include "db/Exception.h"
#include "db/Session.h"
#include "db/Table.h"
#include "db/Wildcard.h"
#include "html/DocumentSink.h"
#include "html/DocumentTemplate.h"
#include "html/DocumentWriter.h"
#include "html/TableProducer.h"

namespace {

constexpr std::string_view kDocumentPatterns[] = {"*.htm", "*.html"};
constexpr std::string_view kTablePattern = "*.DB";
constexpr std::string_view kOutputExtension = ".htm";

[[noreturn]] void RefuseFolder(const std::string& document) {
  throw Exception("An HTML document (" + document + ") exists in the destination folder.  Operation aborted");
}

// A listing entry is a file name in the alias's folder: it never leaves the
// destination folder when the title is appended to it. Refuse anything else.
void RequirePlainFileName(const std::string& entry) {
  if (entry.empty() || entry == "." || entry == ".." || entry.find('/') != std::string::npos ||
      entry.find('\0') != std::string::npos) {
    throw Exception("Invalid table name '" + entry + "'");
  }
}

}  // namespace

void TSessionTableLister::GetTableNames(const std::string& databaseName, const std::string& pattern,
                                        bool extensions, bool systemTables, std::vector<std::string>& list) {
  TSession::Default().GetTableNames(databaseName, pattern, extensions, systemTables, list);
}

std::string DestinationFolder(std::string chosen) {
  if (chosen.empty() || chosen.back() != '/') chosen.push_back('/');
  return chosen;
}

std::string DocumentTitle(std::string_view entry) {
  const std::size_t last = entry.find_last_of("./:");
  if (last == std::string_view::npos || entry[last] != '.') return std::string(entry);
  return std::string(entry.substr(0, last));
}

bool IsExcludedTable(std::string_view entry) {
  if (!entry.empty() && (entry.front() == '`' || entry.front() == '~')) return true;
  return SameTextIgnoringCase(entry, "address.db") || SameTextIgnoringCase(entry, "version.db");
}

void FilterTableList(std::vector<std::string>& list) {
  for (std::size_t i = list.size(); i-- > 0;) {
    if (IsExcludedTable(list[i])) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

std::optional<std::string> FindDocumentEntry(const TDestinationFolder& folder) {
  // A folder that cannot be searched lists nothing: it holds no document.
  const std::vector<std::string> entries = folder.Entries();
  for (const std::string_view pattern : kDocumentPatterns) {
    for (const std::string& name : entries) {
      if (MatchesMask(name, pattern) && !folder.IsFolderEntry(name)) return name;
    }
  }
  return std::nullopt;
}

void TExportCommand::Run() {
  IExportView& view = parts_.view;
  IMessagePump& pump = parts_.pump;
  TTable& table = parts_.table;

  const std::optional<std::string> chosen = parts_.browser.BrowseForFolder(std::string(kBrowsePrompt));
  if (!chosen) return;

  view.SetExportEnabled(false);
  const ScopeGuard enableButton([&] { view.SetExportEnabled(true); });
  pump.Pump();

  view.SetWaitCursor(true);
  const ScopeGuard restoreCursor([&] { view.SetWaitCursor(false); });
  pump.Pump();

  // Held from the pre-check on: every document goes into the folder looked at.
  const TDestinationFolder destination(DestinationFolder(*chosen));
  if (const std::optional<std::string> document = FindDocumentEntry(destination)) {
    RefuseFolder(destination.Path() + *document);
  }

  std::vector<std::string> tableList;
  parts_.lister.GetTableNames(table.DatabaseName(), std::string(kTablePattern), true, false, tableList);
  FilterTableList(tableList);

  view.TablesBar().SetMax(static_cast<int>(std::min<std::size_t>(tableList.size(), INT_MAX)));
  const ScopeGuard resetProgress([&] {
    view.SetTableNameCaption(std::string());
    view.TablesBar().SetPosition(0);
    view.RowsBar().SetPosition(0);
  });
  pump.Pump();

  TBlockDocument documentBuffer;
  // On a file system whose names are case-sensitive, X.DB and X.db are two
  // tables with one document name: the second must not replace the first.
  std::map<std::string, std::string> exportedBy;  // output file name -> its table
  for (const std::string& entry : tableList) {
    RequirePlainFileName(entry);
    const std::string title = DocumentTitle(entry);
    const std::string outputName = title + std::string(kOutputExtension);
    const std::string outputFile = destination.Path() + outputName;
    if (const auto [earlier, isNew] = exportedBy.emplace(outputFile, entry); !isNew) {
      throw EFCreateError("Cannot create file " + outputFile + "\nThe table " + entry +
                          " has the same document name as " + earlier->second + ", exported before it");
    }

    table.SetTableName(entry);
    view.SetTableNameCaption(entry);
    pump.Pump();

    table.Open();
    const ScopeGuard closeTable([&] { table.Close(); });
    // The file keeps the entry's own bytes; the document, a Windows-1252
    // text, gets the title in that code page.
    parts_.producer.SetHeader(DocumentHeader(Utf8ToWindows1252(title)));
    parts_.producer.SetFooter(kDocumentFooter);
    documentBuffer.Clear();
    parts_.producer.WriteDocument(documentBuffer);
    // The producer makes every break CR LF as the texts go in, and the footer
    // ends the document with one.
    SaveDocument(documentBuffer, destination, outputName);
    documentBuffer.Clear();
  }
}
