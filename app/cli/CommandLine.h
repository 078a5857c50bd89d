// The command line: the window's export with no window and no display.
//
//   Zerv2HTM                          the window
//   Zerv2HTM --aliases FILE           the window, reading that aliases file
//   Zerv2HTM --charset utf-8          the window, writing UTF-8 documents
//   Zerv2HTM --export DIR [FOLDER] [--aliases FILE] [--charset CHARSET] [--code-page N]
//            [--escape] [--keep-going | --salvage]
//            [--password-file FILE]   the export into DIR (made when missing)
//   Zerv2HTM --check [FOLDER] [--aliases FILE] [--password-file FILE]
//                                     every table read whole, every damage
//                                     printed, nothing written
//   Zerv2HTM --help, --version        to standard output, status 0
//
// FOLDER: the tables of that folder instead of the alias UserData's (no
// aliases file is read, no alias login asked). The export and the check are
// the window's own command (TExportCommand) with a view that prints
// (TCommandLineView): the same tables in the same order, the same documents,
// pre-checks and messages. It runs on a QCoreApplication: no platform plugin,
// no display.
//
// Arguments are bytes as given (those that are not UTF-8 reach the export
// unchanged), read by the GNU conventions: --opt=VALUE and --opt VALUE, the
// last of a repeated option counts, "-h" alone or in a cluster, "--" ends the
// options, options may follow operands; an unknown option, a value missing or
// given to a switch, and an operand left over are usage errors. A long option
// is known by its whole name only: an abbreviation such as --exp is an unknown
// option, so that a scheduled job's command line keeps its meaning when
// options are added (getopt_long would take it, which is why the reading is
// our own).
//
// Passwords of protected tables and the alias login: from --password-file
// when it is given (one a line, offered in turn), else asked on the terminal
// without echo when standard input is one, else none (the table fails as if
// its dialog were cancelled). An alias that is not set up is not offered a
// folder here: its message says how to set it up, and how to name the
// folder on the command line instead.
//
// Exit statuses:
//   0  every table was written whole (--check: every table is sound)
//   1  the export stopped on a failure, or (with --keep-going or --salvage)
//      a table failed or was salvaged; the documents written stay
//      (--check: a table is damaged or cannot be read)
//   2  a usage error: nothing was done
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/export/ExportCommand.h"

struct TCommandLine {
  enum class TAction { kWindow, kExport, kCheck, kHelp, kVersion, kUsageError };
  TAction action = TAction::kWindow;
  // The file name of the program as it was started: the name messages begin with.
  std::string programName;
  std::string destination;  // kExport
  // kExport, kCheck: FOLDER as given (options.tablesFolder is set from it when the run starts).
  std::optional<std::string> tablesFolder;
  std::optional<std::string> aliasesFile;
  std::optional<std::string> passwordFile;
  // kExport: --escape, --keep-going, --salvage; kCheck: the action; kExport
  // and kWindow: --charset, --code-page.
  TExportOptions options;
  std::string error;  // kUsageError
};

// `arguments` are argv: the program, then its arguments, bytes as given.
//   {"Zerv2HTM"}                              -> kWindow
//   {"Zerv2HTM", "--export", "/out"}          -> kExport, destination "/out"
//   {"Zerv2HTM", "--export=/out", "--salvage"} -> kExport, options.policy kSalvage
//   {"Zerv2HTM", "--export", "/out", "data"}  -> kExport, tablesFolder "data"
//   {"Zerv2HTM", "--check"}                   -> kCheck, the alias's tables
//   {"Zerv2HTM", "--check", "--export", "o"}  -> kUsageError "--check and --export cannot be given together."
//   {"Zerv2HTM", "--frob"}                    -> kUsageError "Unknown option 'frob'."
//   {"Zerv2HTM", "--frob", "-xy"}             -> kUsageError "Unknown options: frob, x, y."
//   {"Zerv2HTM", "--export"}                  -> kUsageError "Missing value after '--export'."
//   {"Zerv2HTM", "--escape=1"}                -> kUsageError "Unexpected value after '--escape'."
//   {"Zerv2HTM", "--escape"}                  -> kUsageError "--escape needs --export DIR."
//   {"Zerv2HTM", "--charset=UTF-8"}           -> kWindow, options.charset kUtf8
//   {"Zerv2HTM", "--charset=latin1"}          -> kUsageError "--charset takes windows-1252 or utf-8, not 'latin1'."
//   {"Zerv2HTM", "--code-page=4711"}          -> kUsageError "--code-page takes the number of a code page ...
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Makes --aliases FILE the engine's aliases file for the rest of the run (as
// $ZERV2HTM_ALIASES names it), for the window and the export alike.
void UseAliasesFile(const TCommandLine& commandLine);

// What --help and --version print.
std::string HelpText(const std::string& programName);
std::string VersionText(const std::string& programName);

// Carries out every action but kWindow and returns the exit status: prints the
// help, the version or the usage error, or runs the export or the check, on
// a QCoreApplication made of `argc` and `argv`.
int RunCommandLine(const TCommandLine& commandLine, int argc, char** argv);
