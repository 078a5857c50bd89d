// TCommandLineView: the export as the command line shows it, on standard
// error, with no display.
//
// Progress, one line per table as it is opened, with its record count, when
// the output is not a terminal (a log, a pipe, a scheduled job's mail):
//   ORDERS.DB (2 of 3): 1000000 records
// On a terminal one line instead, drawn again in place as the export moves
// on and finished with a line break when it ends:
//   ORDERS.DB (2 of 3) [#########           ]  45% ( 450000/1000000)
// It is drawn again when a table starts and when its record reaches the next
// percent, so a table costs about a hundred drawings whatever its size. On a
// narrow terminal the bar, then the name, give way to the numbers.
//
// Once per export, when a document is composed in memory (a destination
// without files without a name), a note says so, since such a document takes
// its size in memory:
//   Zerv2HTM: note: the destination has no files without a name (FAT, some network file systems): ...
//
// Messages (failures, a salvaged table, the summary) are the program's name,
// ": " and the text; a text of several lines is written as it is, the name
// before its first line only. On a terminal the progress line is cleared
// before a message and drawn again after it.
//   Zerv2HTM: An HTML document (/out/A.htm) exists in the destination folder.  Operation aborted
// A check (SetAction(kCheck)) names the table before each of its damages,
// each on a message of its own, and warns of a table not closed cleanly:
//   Zerv2HTM: ORDERS.DB: Corrupt data block 51 (its previous block is 7, the chain came from block 50).
//   Table: /data/ORDERS.DB
//   Zerv2HTM: ORDERS.DB: warning: the table was not closed cleanly (its header says it was being changed).
// A table whose code page the engine does not know is named once, as it
// opens; one whose text lost characters to Windows-1252 once, after its
// document (neither in a check, which writes no text):
//   Zerv2HTM: ODD.DB: code page 4711 is unknown here, so its text was read as 1252;
//     --code-page=N reads it as code page N.                            (one line)
//   Zerv2HTM: Banks.DB: 412 characters have no windows-1252 form and were written
//     as "?"; --charset=utf-8 keeps them.                               (one line)
//
// Texts are Windows-1252 bytes mixed with UTF-8 file names (DisplayTextToUtf8);
// they are written as UTF-8. The names of tables, documents and folders are
// shown with their control bytes escaped (EscapeControls), in the progress,
// the summary and the salvage message alike: no name can forge a line or
// send the terminal a command. A failure's message comes escaped already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/export/ExportCommand.h"
#include "app/export/Ports.h"
#include "app/export/Progress.h"

class TCommandLineView : public IExportView {
 public:
  // `fd` is not owned. `width`: the terminal's columns, 0 to ask the terminal.
  TCommandLineView(int fd, bool terminal, std::string programName, int width = 0);
  ~TCommandLineView() override;
  TCommandLineView(const TCommandLineView&) = delete;
  TCommandLineView& operator=(const TCommandLineView&) = delete;

  // "<program>: <text>" and a line break.
  void Message(std::string_view text);
  // A line of its own, without the program's name.
  void Line(std::string_view text);
  // Clears the progress line of a terminal until it is next drawn (before a
  // question is asked on the terminal).
  void ClearProgress();
  // What the export does with each table (the export's unless told).
  void SetAction(TExportAction action) { action_ = action; }

  // The message for a salvaged table, its damages after it:
  //   "CUT.DB is damaged: CUT.htm holds the 4 records that could be read, of 7 that its header gives.\n<damage>..."
  //   "ANSWER.DB is damaged: ANSWER.htm holds the 868 records that could be read.\n<damage>" (the header counted fewer)
  // and "... and 12 more damages." after the first 100.
  static std::string SalvagedText(const TTableOutcome& outcome);
  // What the export did, for the end of a run that went through the table list:
  //   every table written:  "3 tables written to /out/"
  //   else, as a message:   "4 tables: 1 written, 1 salvaged (CUT.DB), 2 failed (BAD.DB, HEAD.DB)"
  static std::string SummaryText(const TExportResult& result, const std::string& destination);
  // The note for a document composed in memory.
  static constexpr std::string_view kInMemoryNote =
      "note: the destination has no files without a name (FAT, some network file systems): each document is "
      "composed whole in memory there, then saved";
  // What the check found:
  //   every table sound:    "3 tables checked: all sound"
  //   else, as a message:   "4 tables checked: 1 sound, 2 damaged (CUT.DB, ZERO.DB), 1 failed (HEAD.DB)"
  // either followed by ", 1 not closed cleanly (OPEN.DB)" when the headers say so.
  static std::string CheckSummaryText(const TExportResult& result);
  // The message for a table whose header names a code page the engine does
  // not know (0: none):
  //   (ODD.DB, 4711) -> "ODD.DB: code page 4711 is unknown here, so its text was read as 1252; --code-page=N ..."
  //   (ZERO.DB, 0)   -> "ZERO.DB: its header names no code page, so its text was read as 1252; --code-page=N ..."
  static std::string CodePageUnknownText(const std::string& entry, int codePage);
  // The message for a written or salvaged table whose text lost characters
  // to Windows-1252:
  //   412 -> "Banks.DB: 412 characters have no windows-1252 form and were written as "?"; --charset=utf-8 keeps them."
  //   1   -> "Banks.DB: 1 character has no windows-1252 form and was written as "?"; --charset=utf-8 keeps it."
  static std::string LostCharactersText(const TTableOutcome& outcome);

  // IExportView
  void SetExportEnabled(bool) override {}
  void SetWaitCursor(bool) override {}
  TProgress& TablesBar() override { return tables_; }
  TProgress& RowsBar() override { return rows_; }
  //   Zerv2HTM: /data/OLD.DB is left out: it is a folder, not a regular file
  void EntryLeftOut(const TLeftOutEntry& entry) override;
  void TableNamed(const TListedTable& table) override;
  void TableOpened(const TListedTable& table, std::int64_t records) override;
  void TableCodePageUnknown(const TListedTable& table, int codePage) override;
  void TableDone(const TTableOutcome& outcome) override;
  void TablesEnded() override;

 private:
  // The record reached, which the export sets on the rows count.
  class TRows : public TProgress {
   public:
    explicit TRows(TCommandLineView& view) : view_(view) {}

   protected:
    void Assigned(TPart part) override;

   private:
    TCommandLineView& view_;
  };

  void Write(std::string_view bytes);
  void RecordReached(int position);
  void Draw();
  // The position from which the next percent is drawn.
  void PlanNextDraw();

  int fd_;
  bool terminal_;
  std::string programName_;
  TExportAction action_ = TExportAction::kExport;
  int width_;
  // The table being exported: its entry as UTF-8 (empty between tables'
  // exports), its place in the table list, whether it is open, with how many
  // records, and the record reached.
  std::string entry_;
  std::size_t place_ = 0;
  std::size_t listSize_ = 0;
  bool opened_ = false;
  std::int64_t records_ = 0;
  int position_ = 0;
  TProgress tables_;
  TRows rows_;
  bool lineShown_ = false;  // a progress line is on the terminal, not yet finished
  bool inMemoryNoted_ = false;
  int nextDraw_ = 0;
  std::string line_;  // reused for every drawing
};
