/*
 * Shows an export or a check as text on one file descriptor: on a terminal a single progress line
 * redrawn in place, elsewhere one plain line per opened table. TableNamed sets the entry the line
 * is about and has to come first, TableOpened adds the record count, position changes arriving
 * through the rows object advance the bar, TableDone prints what went wrong, and TablesEnded
 * finishes the line. The flag lineShown_ tells whether a progress line stands on the terminal, so
 * a message can erase it, print itself and have it drawn again below. The summary and message
 * texts are built separately from this state, out of the outcomes alone.
 */
#include "app/cli/CommandLineView.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "db/os/Posix.h"
#include "db/text/Utf8.h"

namespace {

constexpr int kDefaultWidth = 80;
constexpr int kBarWidth = 20;
// Back to the start of the line, and everything from there to its end erased.
constexpr std::string_view kClearLine = "\r\033[K";

std::string Utf8(std::string_view text) { return DisplayTextToUtf8(text); }

// The width is taken only when the call succeeds and reports more than 0 columns; a descriptor
// that is no terminal, or a terminal that does not know its size, gets the default.
int TerminalWidth(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

// The characters of a UTF-8 text (each counted as one column).
std::size_t Columns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return !IsUtf8Continuation(static_cast<unsigned char>(c)); }));
}

// The first `columns` characters of a UTF-8 text.
std::string_view FirstColumns(std::string_view text, std::size_t columns) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size(); ++at) {
    // The count goes up only on bytes that start a character, so the cut falls before a whole
    // character. For "aéb" and 2 columns, the loop stops at the "b", byte 3, and both bytes of the
    // "é" are kept.
    if (!IsUtf8Continuation(static_cast<unsigned char>(text[at])) && seen++ == columns) break;
  }
  return text.substr(0, at);
}

// Only exactly 1 takes the singular, so zero reads "0 records".
std::string Count(std::int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "A, B" of the entries of `kind`.
std::string Names(const TExportResult& result, TTableOutcome::TKind kind) {
  std::string names;
  for (const TTableOutcome& t : result.tables) {
    if (t.kind != kind) continue;
    if (!names.empty()) names += ", ";
    names += EscapeControls(t.entry);
  }
  return names;
}

// "\n... and 12 more damages." when the outcome names fewer damages than it had.
std::string MoreDamages(const TTableOutcome& outcome) {
  // This test also keeps the unsigned subtraction below from wrapping. With 15 damages counted and
  // 3 named, the text says 12 more.
  if (outcome.damageCount <= outcome.damages.size()) return std::string();
  const std::size_t more = outcome.damageCount - outcome.damages.size();
  return "\n... and " + Count(static_cast<std::int64_t>(more), "more damage", "more damages") + ".";
}

}  // namespace

// A positive width given by the caller wins over the terminal's own. It is settled here, and Draw
// lays out every line by it.
TCommandLineView::TCommandLineView(int fd, bool terminal, std::string programName, int width)
    : fd_(fd),
      terminal_(terminal),
      programName_(std::move(programName)),
      width_(width > 0 ? width : (terminal ? TerminalWidth(fd) : kDefaultWidth)),
      rows_(*this) {}

// Ends a progress line still standing when TablesEnded did not run, so that whatever is printed
// next starts on a line of its own.
TCommandLineView::~TCommandLineView() {
  if (lineShown_) Write("\n");
}

void TCommandLineView::Write(std::string_view bytes) {
  posix::WriteAll(fd_, bytes);  // a failure leaves nowhere to show it: the export goes on
}

void TCommandLineView::Message(std::string_view text) {
  // Must be read before ClearProgress, which resets the flag.
  const bool redraw = lineShown_;
  ClearProgress();
  std::string out = programName_ + ": " + Utf8(text) + "\n";
  Write(out);
  if (redraw) Draw();
}

// Like Message, but without the program's name in front.
void TCommandLineView::Line(std::string_view text) {
  const bool redraw = lineShown_;
  ClearProgress();
  Write(Utf8(text) + "\n");
  if (redraw) Draw();
}

// Since only Draw sets the flag, and Draw does nothing off a terminal, the erase sequence does not
// reach a file or a pipe from here.
void TCommandLineView::ClearProgress() {
  if (!lineShown_) return;
  Write(kClearLine);
  lineShown_ = false;
}

std::string TCommandLineView::SalvagedText(const TTableOutcome& outcome) {
  // A header that counted fewer records than the chain holds promised nothing to compare with.
  std::string text = EscapeControls(outcome.entry) + " is damaged: " + EscapeControls(outcome.document) +
                     " holds the " + Count(outcome.records, "record", "records") + " that could be read" +
                     (outcome.records <= outcome.promised
                          ? ", of " + std::to_string(outcome.promised) + " that its header gives."
                          : std::string("."));
  for (const std::string& damage : outcome.damages) text += "\n" + damage;
  return text + MoreDamages(outcome);
}

// In a check, the kind kWritten counts as sound and kSalvaged as damaged. Tables not closed
// cleanly are named on top of these groups, so a sound table can appear there too and the numbers
// may add up to more than the total: "3 tables checked: all sound, 1 not closed cleanly (A)".
std::string TCommandLineView::CheckSummaryText(const TExportResult& result) {
  using TKind = TTableOutcome::TKind;
  const std::size_t damaged = result.Count(TKind::kSalvaged);
  const std::size_t failed = result.Count(TKind::kFailed);
  std::string text = Count(static_cast<std::int64_t>(result.tables.size()), "table", "tables") + " checked: ";
  if (damaged == 0 && failed == 0) {
    text += "all sound";
  } else {
    text += std::to_string(result.Count(TKind::kWritten)) + " sound";
    if (damaged > 0) text += ", " + std::to_string(damaged) + " damaged (" + Names(result, TKind::kSalvaged) + ")";
    if (failed > 0) text += ", " + std::to_string(failed) + " failed (" + Names(result, TKind::kFailed) + ")";
  }
  std::string unclean;
  std::size_t uncleanCount = 0;
  for (const TTableOutcome& t : result.tables) {
    if (t.closedCleanly || t.kind == TKind::kFailed) continue;
    unclean += (unclean.empty() ? "" : ", ") + EscapeControls(t.entry);
    ++uncleanCount;
  }
  if (uncleanCount > 0) text += ", " + std::to_string(uncleanCount) + " not closed cleanly (" + unclean + ")";
  return text;
}

// The destination is named only when no table was salvaged or failed; otherwise the counts and the
// names of the affected tables take its place.
std::string TCommandLineView::SummaryText(const TExportResult& result, const std::string& destination) {
  using TKind = TTableOutcome::TKind;
  const std::size_t salvaged = result.Count(TKind::kSalvaged);
  const std::size_t failed = result.Count(TKind::kFailed);
  const auto tables = static_cast<std::int64_t>(result.tables.size());
  if (salvaged == 0 && failed == 0) {
    return Count(tables, "table", "tables") + " written to " + EscapeControls(destination);
  }
  std::string text =
      Count(tables, "table", "tables") + ": " + std::to_string(result.Count(TKind::kWritten)) + " written";
  if (salvaged > 0) text += ", " + std::to_string(salvaged) + " salvaged (" + Names(result, TKind::kSalvaged) + ")";
  if (failed > 0) text += ", " + std::to_string(failed) + " failed (" + Names(result, TKind::kFailed) + ")";
  return text;
}

void TCommandLineView::EntryLeftOut(const TLeftOutEntry& entry) {
  Message(EscapeControls(entry.path) + " is left out: " + entry.reason);
}

std::string TCommandLineView::CodePageUnknownText(const std::string& entry, int codePage) {
  const std::string what = codePage == 0 ? "its header names no code page"
                                         : "code page " + std::to_string(codePage) + " is unknown here";
  return EscapeControls(entry) + ": " + what + ", so its text was read as 1252; --code-page=N reads it as code page N.";
}

std::string TCommandLineView::LostCharactersText(const TTableOutcome& outcome) {
  const bool one = outcome.lostCharacters == 1;
  return EscapeControls(outcome.entry) + ": " + std::to_string(outcome.lostCharacters) + (one ? " character has" : " characters have") +
         " no windows-1252 form and " + (one ? "was" : "were") + " written as \"?\"; --charset=utf-8 keeps " +
         (one ? "it." : "them.");
}

void TCommandLineView::TableNamed(const TListedTable& table) {
  entry_ = Utf8(EscapeControls(table.entry));
  place_ = table.place;
  listSize_ = table.tables;
  opened_ = false;
  records_ = 0;
  // Until TableOpened gives the record count, no position can trigger a redraw.
  nextDraw_ = INT_MAX;
  Draw();
}

void TCommandLineView::TableOpened(const TListedTable& /*table*/, std::int64_t records) {
  // No entry is set before the first TableNamed or after TablesEnded, and then there is nothing to
  // show.
  if (entry_.empty()) return;
  opened_ = true;
  records_ = records;
  position_ = 0;  // the rows count still stands where the last table left it
  if (!terminal_) {
    Line(entry_ + " (" + std::to_string(place_) + " of " + std::to_string(listSize_) +
         "): " + Count(records_, "record", "records"));
    return;
  }
  Draw();
  PlanNextDraw();
}

void TCommandLineView::TableCodePageUnknown(const TListedTable& table, int codePage) {
  // A check writes no text, so how its text would be read is nothing to it.
  if (action_ == TExportAction::kCheck) return;
  Message(CodePageUnknownText(table.entry, codePage));
}

void TCommandLineView::TableDone(const TTableOutcome& outcome) {
  // The note is printed once for the life of the view, however many tables it applies to.
  if (outcome.inMemory && !inMemoryNoted_) {
    Message(kInMemoryNote);
    inMemoryNoted_ = true;
  }
  if (action_ == TExportAction::kCheck) {
    const std::string table = EscapeControls(outcome.entry) + ": ";
    if (outcome.kind == TTableOutcome::TKind::kFailed) Message(table + outcome.message);
    for (const std::string& damage : outcome.damages) Message(table + damage);
    // MoreDamages begins with a line break meant for a text of several lines; here each damage is
    // its own message with the table's name, so that first character is dropped.
    if (const std::string more = MoreDamages(outcome); !more.empty()) Message(table + more.substr(1));
    if (!outcome.closedCleanly) {
      Message(table + "warning: the table was not closed cleanly (its header says it was being changed).");
    }
    return;
  }
  // A failed table gets its message alone; salvage and lost characters are reported only for
  // tables that produced a document.
  if (outcome.kind == TTableOutcome::TKind::kFailed) {
    Message(outcome.message);
    return;
  }
  if (outcome.kind == TTableOutcome::TKind::kSalvaged) Message(SalvagedText(outcome));
  if (outcome.lostCharacters > 0) Message(LostCharactersText(outcome));
}

void TCommandLineView::TablesEnded() {
  // The terminal's line is finished where it stands.
  if (lineShown_) Write("\n");
  lineShown_ = false;
  // With no entry, Draw and PlanNextDraw do nothing more until the next TableNamed, so a late
  // message cannot bring the finished line back.
  entry_.clear();
}

void TCommandLineView::TRows::Assigned(TPart part) {
  if (part == TPart::kPosition) view_.RecordReached(Position());
}

// Runs for each position change, so it costs one comparison unless the next percent is reached. A
// jump over several percents draws once.
void TCommandLineView::RecordReached(int position) {
  position_ = position;
  if (position_ >= nextDraw_) {
    Draw();
    PlanNextDraw();
  }
}

void TCommandLineView::PlanNextDraw() {
  const std::int64_t max = records_;
  if (!terminal_ || entry_.empty() || max <= 0) {
    nextDraw_ = INT_MAX;
    return;
  }
  // The 64-bit product keeps large positions from overflowing when multiplied by 100. A position
  // past the record count is held at 100 percent, which ends the redrawing.
  const std::int64_t percent = std::clamp<std::int64_t>(std::int64_t{position_} * 100 / max, 0, 100);
  if (percent >= 100) {
    nextDraw_ = INT_MAX;
    return;
  }
  // The first position at which the next percent is reached.
  nextDraw_ = static_cast<int>(((percent + 1) * max + 99) / 100);
}

void TCommandLineView::Draw() {
  if (!terminal_ || entry_.empty()) return;
  // "NAME (k of n) [bar] pct% (position/max)": the numbers stay, the bar and
  // then the name give way to them within the terminal's width, less its last
  // column (a character there makes some terminals wrap). Every part keeps
  // its width while the table is exported, so nothing jumps.
  const std::string numbering = " (" + std::to_string(place_) + " of " + std::to_string(listSize_) + ")";
  const std::int64_t max = records_;
  std::string counts;
  if (opened_ && max > 0) {
    const std::int64_t position = std::clamp<std::int64_t>(position_, 0, max);
    const std::string percent = std::to_string(position * 100 / max);
    const std::string reached = std::to_string(position);
    const std::string all = std::to_string(max);
    // The percent is padded to three places and the position to the width of the total: record 7
    // of 250 gives "  2% (  7/250)" after the leading space.
    counts.append(" ").append(3 - std::min<std::size_t>(3, percent.size()), ' ').append(percent).append("% (");
    counts.append(all.size() - std::min(all.size(), reached.size()), ' ').append(reached).append("/").append(all);
    counts.append(")");
  } else if (opened_) {
    counts = ": " + Count(max, "record", "records");
  }
  const auto room =
      static_cast<std::int64_t>(width_) - 1 - static_cast<std::int64_t>(Columns(numbering) + Columns(counts));
  const auto nameColumns = static_cast<std::int64_t>(Columns(entry_));
  constexpr std::int64_t kNameKept = 16;  // of a long name, before the bar shrinks
  constexpr std::int64_t kLeastBar = 5;
  std::int64_t bar = 0;
  if (opened_ && max > 0) {
    // The 3 are the columns of " [" and "]". With room for 25 columns and a name of 30, the bar
    // gets 25 - 16 - 3 = 6 and the name 16, cut to 13 characters and three dots. With room for 23
    // the bar would get 4, below the least, so it goes and the name has all 23.
    bar = std::clamp<std::int64_t>(room - std::min(nameColumns, kNameKept) - 3, 0, kBarWidth);
    if (bar < kLeastBar) bar = 0;
  }
  const std::int64_t nameRoom = room - (bar > 0 ? bar + 3 : 0);

  line_.assign(kClearLine);
  if (nameColumns <= nameRoom) {
    line_.append(entry_);
  } else if (nameRoom > 3) {
    line_.append(FirstColumns(entry_, static_cast<std::size_t>(nameRoom - 3))).append("...");
  }
  line_.append(numbering);
  if (bar > 0) {
    // The position is clamped so that the filled part stays between 0 and the bar's length, which
    // keeps the count of blanks below from going negative. Record 125 of 250 fills 10 of 20.
    const std::int64_t filled = std::clamp<std::int64_t>(position_, 0, max) * bar / max;
    line_.append(" [").append(static_cast<std::size_t>(filled), '#');
    line_.append(static_cast<std::size_t>(bar - filled), ' ').append("]");
  }
  line_.append(counts);
  Write(line_);
  lineShown_ = true;
}
