#include "app/export/ExportCommand.h"

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <string_view>

#include "app/export/AliasesFile.h"
#include "app/export/MemoText.h"
#include "app/export/Progress.h"
#include "app/export/ScopeGuard.h"
#include "db/Aliases.h"
#include "db/DataSet.h"
#include "db/EDBEngineError.h"
#include "db/Exception.h"
#include "db/Field.h"
#include "db/FieldTypes.h"
#include "db/os/Memory.h"
#include "db/Session.h"
#include "db/Table.h"
#include "db/text/Ascii.h"
#include "db/text/Utf8.h"
#include "db/text/Codepage.h"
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
  throw Exception("An HTML document (" + EscapeControls(document) +
                  ") exists in the destination folder.  Operation aborted");
}

// A listing entry is a file name in the alias's folder: it never leaves the
// destination folder when the title is appended to it. Refuse anything else.
void RequirePlainFileName(const std::string& entry) {
  if (entry.empty() || entry == "." || entry == ".." || entry.find('/') != std::string::npos ||
      entry.find('\0') != std::string::npos) {
    throw Exception("Invalid table name '" + EscapeControls(entry) + "'");
  }
}

// A text given in pieces that goes nowhere.
class TDroppedText final : public TTextPieces {
 public:
  void Piece(std::string_view /*piece*/) override {}
};

// Reads every record of the open `table` and the text of every memo, as the
// document would (a long memo in pieces, never held whole): the check's read.
void ReadEveryRecord(TDataSet& table) {
  std::string text;
  TDroppedText pieces;
  for (; !table.Eof(); table.Next()) {
    for (int i = 0; i < table.FieldCount(); ++i) {
      auto* memo = dynamic_cast<TMemoField*>(&table.Fields(i));
      if (memo && !memo->GetValuePieces(pieces)) memo->GetValue(text);
    }
  }
}

}  // namespace

bool IsAliasNotSetUp(const EDBEngineError& failure) {
  return failure.Kind() == TDBErrorKind::kAliasUndefined || failure.Kind() == TDBErrorKind::kAliasFolder;
}

std::size_t TExportResult::Count(TTableOutcome::TKind kind) const {
  return static_cast<std::size_t>(
      std::count_if(tables.begin(), tables.end(), [kind](const TTableOutcome& t) { return t.kind == kind; }));
}

void TSessionTableLister::GetTableNames(const std::string& databaseName, const std::string& pattern,
                                        bool extensions, bool systemTables, std::vector<std::string>& list,
                                        std::vector<TLeftOutEntry>& leftOut) {
  TSession::Default().GetTableNames(databaseName, pattern, extensions, systemTables, list, &leftOut);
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

EDocumentMemory::EDocumentMemory(const std::string& entry, const std::string& sizesText)
    : Exception("Not enough memory for the document of " + EscapeControls(entry) + " " + sizesText + ".") {}

EDocumentRoom::EDocumentRoom(const std::string& entry, std::uint64_t needed, std::uint64_t free,
                             const std::string& folder)
    : Exception("Not enough room for the document of " + EscapeControls(entry) + " (" + MegabytesText(needed, true) +
                " MB needed, " + MegabytesText(free, false) + " MB free in " +
                EscapeControls(folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1)
                                                                         : folder) +
                ").") {}

TExportCommand::TExportCommand(Parts parts, TExportOptions options)
    : parts_(parts), options_(options), tablesBar_(parts.view.TablesBar()), rowsBar_(parts.view.RowsBar()) {
  tablesBar_.SetStep(1);
  TTable& table = parts_.table;
  table.SetDatabaseName(options_.tablesFolder.empty() ? "UserData" : options_.tablesFolder);
  table.AfterOpen = [this](TDataSet& dataSet) { TableOpened(dataSet); };
  table.AfterScroll = [this](TDataSet& dataSet) { RecordReached(dataSet); };

  // The one place that sets the producer up.
  TDataSetTableProducer& producer = parts_.producer;
  producer.MaxRows = 2147483647;
  producer.TableAttributes.Width = 100;
  producer.TableAttributes.Border = 1;
  producer.Escaping = options_.escaping;
  producer.SetDataSet(&table);
  producer.OnFormatCell = &TExportCommand::FormatCell;
  // The program's settings of the documents' charset, followed cell by cell:
  // a settings change that a pump handles in the middle of a document reaches
  // every cell after it.
  producer.FollowRegionalSettings(ProgramRegionalSettingsSource(options_.charset));
  table.SetTextOptions({options_.charset, options_.codePage});
}

void TExportCommand::TableOpened(TDataSet& DataSet) {
  tablesBar_.StepIt();
  BindMemoText(DataSet);
  const int records = DataSet.RecordCount();
  rowsBar_.SetMax(records);
  parts_.view.TableOpened(current_, records);
  const CodepageTable* text = parts_.table.TextConversion();
  if (text != nullptr && text->TakenAs1252() && !options_.codePage) {
    parts_.view.TableCodePageUnknown(current_, parts_.table.CodePage());
  }
  parts_.pump.Pump();
}

void TExportCommand::RecordReached(TDataSet& DataSet) {
  rowsBar_.SetPosition(DataSet.RecNo());
  parts_.pump.Pump();
}

TExportResult TExportCommand::Run() {
  std::optional<std::string> chosen;
  if (options_.action == TExportAction::kExport) {
    chosen = parts_.browser.BrowseForFolder(std::string(kBrowsePrompt));
    if (!chosen) return {};
  }
  for (;;) {
    try {
      return ExportInto(chosen);
    } catch (const EDBEngineError& failure) {
      if (!parts_.aliasFolderOffer || !IsAliasNotSetUp(failure)) throw;
      const std::optional<std::string> folder = parts_.aliasFolderOffer->OfferAliasFolder(failure.what());
      if (!folder) return {true, {}};
      SaveAliasPath(AliasesFilePath(), parts_.table.DatabaseName(), *folder);
    }
  }
}

TExportResult TExportCommand::ExportInto(const std::optional<std::string>& chosen) {
  IExportView& view = parts_.view;
  IMessagePump& pump = parts_.pump;
  TTable& table = parts_.table;

  view.SetExportEnabled(false);
  const ScopeGuard enableButton([&] { view.SetExportEnabled(true); });
  pump.Pump();

  view.SetWaitCursor(true);
  const ScopeGuard restoreCursor([&] { view.SetWaitCursor(false); });
  pump.Pump();

  // Held from the pre-check on: every document goes into the folder looked at.
  std::optional<TDestinationFolder> destination;
  if (chosen) {
    destination.emplace(DestinationFolder(*chosen));
    if (const std::optional<std::string> document = FindDocumentEntry(*destination)) {
      RefuseFolder(destination->Path() + *document);
    }
  }

  std::vector<std::string> tableList;
  std::vector<TLeftOutEntry> leftOut;
  parts_.lister.GetTableNames(table.DatabaseName(), std::string(kTablePattern), true, false, tableList, leftOut);
  FilterTableList(tableList);
  for (const TLeftOutEntry& entry : leftOut) {
    if (!IsExcludedTable(entry.name)) view.EntryLeftOut(entry);
  }

  tablesBar_.SetMax(static_cast<int>(std::min<std::size_t>(tableList.size(), INT_MAX)));
  const ScopeGuard resetProgress([&] {
    current_ = TListedTable();
    view.TablesEnded();
    tablesBar_.SetPosition(0);
    rowsBar_.SetPosition(0);
  });
  pump.Pump();

  TExportResult result{true, {}};
  result.tables.reserve(tableList.size());
  TBlockDocument memory;
  TRun run{destination ? &*destination : nullptr, memory, {}, false};
  for (std::size_t i = 0; i < tableList.size(); ++i) {
    const TListedTable listed{tableList[i], i + 1, tableList.size()};
    if (options_.policy == TFailurePolicy::kStop && options_.action == TExportAction::kExport) {
      result.tables.push_back(ExportTable(listed, run));
    } else {
      try {
        result.tables.push_back(ExportTable(listed, run));
      } catch (const std::exception& failure) {
        TTableOutcome failed;
        failed.kind = TTableOutcome::TKind::kFailed;
        failed.entry = listed.entry;
        failed.message = failure.what();
        failed.inMemory = run.inMemory;
        result.tables.push_back(std::move(failed));
      }
    }
    view.TableDone(result.tables.back());
  }
  return result;
}

TTableOutcome TExportCommand::ExportTable(const TListedTable& listed, TRun& run) {
  TTable& table = parts_.table;
  TDataSetTableProducer& producer = parts_.producer;
  const std::string& entry = listed.entry;
  run.inMemory = false;

  RequirePlainFileName(entry);
  const std::string title = DocumentTitle(entry);
  const bool check = !run.destination;
  const std::string outputName = check ? std::string() : title + std::string(kOutputExtension);
  // On a file system whose names are case-sensitive, X.DB and X.db are two
  // tables with one document name: the second must not replace the first.
  if (!check) {
    if (const auto [earlier, isNew] = run.exportedBy.emplace(outputName, entry); !isNew) {
      throw EFCreateError("Cannot create file " + EscapeControls(run.destination->Path() + outputName) +
                          "\nThe table " + EscapeControls(entry) + " has the same document name as " +
                          EscapeControls(earlier->second) + ", exported before it");
    }
  }

  table.SetTableName(entry);
  table.SetSalvage(options_.policy == TFailurePolicy::kSalvage || check);
  current_ = listed;
  parts_.view.TableNamed(listed);
  parts_.pump.Pump();

  // The memory and room failures are caught once the table is closed again
  // and the document is dropped, so that its memory is given back before
  // their message is made.
  std::string memoryText;
  std::optional<ENotEnoughRoom> room;
  std::uint64_t titleLost = 0;
  try {
    table.Open();
    const ScopeGuard closeTable([&] { table.Close(); });
    if (check) {
      ReadEveryRecord(table);
    } else {
      // The file keeps the entry's own bytes; the document gets the title in
      // its charset.
      std::string titleText;
      const CodepageTable* text = table.TextConversion();
      titleLost = ConvertFileName(title, text != nullptr ? *text : CodepageTable::For(1252, options_.charset),
                                  titleText);
      producer.SetHeader(DocumentHeader(producer.TextForDocument(titleText), options_.charset));
      producer.SetFooter(kDocumentFooter);
      TDocumentOutput output(*run.destination, outputName, run.memory);
      run.inMemory = !output.Streamed();
      try {
        producer.WriteDocument(output.Sink());
        // The producer makes every break CR LF as the texts go in, and the footer
        // ends the document with one.
        output.Finish();
      } catch (const EWriteError&) {
        // Without --keep-going the part written keeps the name, as the window's
        // export always did; otherwise the table gets no document: the part is
        // dropped with the output.
        const bool kept = options_.policy == TFailurePolicy::kStop && output.KeepPart();
        throw output.WriteFailed(kept);
      } catch (const ENotEnoughMemory& e) {
        memoryText = MemorySizesText(std::max(e.Needed(), output.ExpectedSize()), e.Available());
      } catch (const EAllocationFailed& e) {
        memoryText = AllocationFailedText(e.Size(), e.After());
      } catch (const std::bad_alloc&) {
        memoryText = AllocationFailedText(0, output.Sink().Size());
      } catch (const std::length_error&) {
        memoryText = AllocationFailedText(0, output.Sink().Size());
      } catch (const ENotEnoughRoom& e) {
        room = e;
      }
    }
    if (memoryText.empty() && !room) {
      TTableOutcome outcome;
      outcome.entry = entry;
      outcome.document = outputName;
      // The table is at its end: the count is what was read, also of a salvaged one.
      outcome.records = table.RecordCount();
      outcome.closedCleanly = table.ClosedCleanly();
      outcome.inMemory = run.inMemory;
      outcome.lostCharacters = titleLost + table.LostCharacters();
      if (table.Damage()) {
        outcome.kind = TTableOutcome::TKind::kSalvaged;
        outcome.promised = table.HeaderRecordCount();
        for (const EDBEngineError& damage : table.Damages()) outcome.damages.push_back(damage.what());
        outcome.damageCount = table.DamageCount();
      }
      return outcome;
    }
  } catch (const ENotEnoughMemory& e) {
    // The engine's, outside the document (a memo larger than memory).
    memoryText = MemorySizesText(e.Needed(), e.Available());
  } catch (const std::bad_alloc&) {
    memoryText = AllocationFailedText(0, 0);
  } catch (const std::length_error&) {
    memoryText = AllocationFailedText(0, 0);
  }
  if (room) throw EDocumentRoom(entry, room->Needed(), room->Free(), run.destination->Path());
  throw EDocumentMemory(entry, memoryText);
}
