#include "app/cli/CommandLine.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>

#include "app/cli/CommandLineView.h"
#include "app/cli/TerminalPrompts.h"
#include "app/export/Ports.h"
#include "app/export/ScopeGuard.h"
#include "db/EDBEngineError.h"
#include "db/Exception.h"
#include "db/Session.h"
#include "db/Table.h"
#include "db/os/Posix.h"
#include "db/text/Ascii.h"
#include "db/text/Codepage.h"
#include "db/text/Utf8.h"
#include "html/RegionalSettings.h"
#include "html/TableProducer.h"

namespace {

struct TOption {
  const char* shortName;  // nullptr: none
  const char* name;
  const char* valueName;  // nullptr: a switch
  const char* description;
};

// The options, in the order --help shows them.
constexpr TOption kOptions[] = {
    {nullptr, "export", "DIR",
     "Export every table of the alias UserData (or of FOLDER) into the folder DIR, with no window; DIR is made when "
     "it does not exist."},
    {nullptr, "check", nullptr,
     "Read every table and memo of the alias UserData (or of FOLDER) whole and print every damage found; nothing is "
     "written."},
    {nullptr, "aliases", "FILE",
     "Read the aliases from FILE instead of $ZERV2HTM_ALIASES or ~/.config/zerv2htm/aliases.ini (also for the "
     "window)."},
    {nullptr, "charset", "CHARSET",
     "The charset of the documents: windows-1252 (the default: every document as the window has always written "
     "it) or utf-8, which keeps every character of the tables and of the regional settings (also for the window)."},
    {nullptr, "code-page", "N",
     "Read the text of every table as code page N (such as 866, 1251 or 1255), whatever its header names, for "
     "tables whose header names the wrong one (also for the window)."},
    {nullptr, "escape", nullptr,
     "Write &, <, > and \" in the title, the field names and the cell texts as &amp;, &lt;, &gt; and &quot;, for "
     "documents published on the web. Without it every byte is as the window writes it."},
    {nullptr, "keep-going", nullptr,
     "When a table fails, print its message and go on with the next one; it gets no document."},
    {nullptr, "salvage", nullptr,
     "As --keep-going, and a table that is damaged while its records are read still gets a document of every "
     "record that could be read, in chain order."},
    {nullptr, "password-file", "FILE",
     "The passwords of protected tables and of the alias login, one a line, offered in turn. Without it they are "
     "asked on the terminal."},
    {"h", "help", nullptr, "Show this help and exit."},
    {nullptr, "version", nullptr, "Show the version and exit."},
};

// The options that mean nothing without --export, and without --export or --check.
constexpr const char* kExportOnly[] = {"escape", "keep-going", "salvage"};
constexpr const char* kTablesOnly[] = {"password-file"};

// A short option takes no value: "-h" may stand in a cluster ("-hh") and a
// value after it is refused.
constexpr bool ShortOptionsAreSwitches() {
  for (const TOption& option : kOptions) {
    if (option.shortName && option.valueName) return false;
  }
  return true;
}
static_assert(ShortOptionsAreSwitches());

const TOption* FindOption(std::string_view name) {
  for (const TOption& option : kOptions) {
    if (name == option.name || (option.shortName && name == option.shortName)) return &option;
  }
  return nullptr;
}

// The arguments after the program's name, read as bytes by the GNU
// conventions: "--name", "--name=VALUE" and "--name VALUE" (an option with a
// value takes the next argument, whatever it is), "-h" and clusters of short
// options, "--" before arguments that are no options, and options also after
// such arguments. A long option is known by its whole name only: an
// abbreviation is an unknown option (see the header).
struct TParsedArguments {
  std::vector<const TOption*> given;               // every option met, in order
  std::map<std::string_view, std::string> values;  // by option name: its last value
  std::vector<std::string> operands;               // the arguments that are no options
  std::vector<std::string> unknown;                // the names of unknown options, in order
  std::string valueError;                          // the last value missing or not wanted

  bool Given(std::string_view name) const {
    return std::any_of(given.begin(), given.end(), [&](const TOption* o) { return name == o->name; });
  }
  // The usage error, or empty: a value error before unknown options.
  std::string Error() const {
    if (!valueError.empty()) return valueError;
    if (unknown.size() == 1) return "Unknown option '" + unknown.front() + "'.";
    if (unknown.empty()) return std::string();
    std::string names;
    for (const std::string& name : unknown) names += (names.empty() ? "" : ", ") + name;
    return "Unknown options: " + names + ".";
  }
};

TParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  TParsedArguments parsed;
  bool operandsOnly = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (operandsOnly || argument.size() < 2 || argument[0] != '-') {
      parsed.operands.push_back(argument);  // "-" and "" too
    } else if (argument == "--") {
      operandsOnly = true;
    } else if (argument[1] == '-') {
      const std::size_t assign = argument.find('=');
      const std::string name = argument.substr(2, assign == std::string::npos ? std::string::npos : assign - 2);
      const TOption* option = FindOption(name);
      if (!option) {
        parsed.unknown.push_back(name);
        continue;
      }
      parsed.given.push_back(option);
      if (!option->valueName) {
        if (assign != std::string::npos) {
          parsed.valueError = "Unexpected value after '" + argument.substr(0, assign) + "'.";
        }
      } else if (assign != std::string::npos) {
        parsed.values[option->name] = argument.substr(assign + 1);
      } else if (i + 1 < arguments.size()) {
        parsed.values[option->name] = arguments[++i];
      } else {
        parsed.valueError = "Missing value after '" + argument + "'.";
      }
    } else {
      // A cluster of short options, each a character (a UTF-8 sequence, else
      // a byte). A "=" right after a known one ends the cluster; its value is
      // refused, as every short option is a switch.
      const TOption* last = nullptr;
      for (std::size_t at = 1; at < argument.size();) {
        char32_t codePoint = 0;
        const std::size_t length = std::max<std::size_t>(1, DecodeUtf8Sequence(argument, at, codePoint));
        const std::string name = argument.substr(at, length);
        at += length;
        last = FindOption(name);
        if (!last) {
          parsed.unknown.push_back(name);
          continue;
        }
        parsed.given.push_back(last);
        if (at < argument.size() && argument[at] == '=') break;
      }
      if (const std::size_t assign = argument.find('='); last && assign != std::string::npos) {
        parsed.valueError = "Unexpected value after '" + argument.substr(0, assign) + "'.";
      }
    }
  }
  return parsed;
}

// The charset of --charset, in any letter case.
std::optional<Charset> CharsetNamed(const std::string& name) {
  if (SameTextIgnoringCase(name, "windows-1252")) return Charset::kWindows1252;
  if (SameTextIgnoringCase(name, "utf-8")) return Charset::kUtf8;
  return std::nullopt;
}

// The code page of --code-page: decimal digits, a code page the engine decodes.
std::optional<int> CodePageNamed(const std::string& text) {
  int codePage = 0;
  const char* const end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, codePage);
  if (text.empty() || text[0] == '-' || error != std::errc() || at != end) return std::nullopt;
  if (!CanDecodeCodePage(codePage)) return std::nullopt;
  return codePage;
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes `text` to `fd`: 0, or the errno of the write that failed.
int Print(int fd, const std::string& text) { return posix::WriteAll(fd, text).error; }

// --help and --version: a write that fails (a full disk, a closed standard
// output) is an error, as with GNU tools.
int PrintOut(const std::string& programName, const std::string& text) {
  if (const int error = Print(STDOUT_FILENO, text)) {
    Print(STDERR_FILENO, programName + ": write error: " + posix::ErrorText(error) + "\n");
    return 1;
  }
  return 0;
}

// `text` in lines of at most `width` columns, each after `indent` blanks but
// the first, which continues the line already begun (of `used` columns).
std::string Wrapped(std::string_view text, std::size_t used, std::size_t indent, std::size_t width) {
  std::string out;
  std::size_t column = used;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    if (column > indent && column + 1 + word.size() > width) {
      out.append("\n").append(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out.push_back(' ');
      ++column;
    }
    out.append(word);
    column += word.size();
  }
  return out;
}

// The prompts of the terminal or of the password file, with the progress line
// cleared before each question.
class TPromptsBesideProgress : public IPasswordPrompt, public ILoginPrompt {
 public:
  TPromptsBesideProgress(TCommandLineView& view, IPasswordPrompt& password, ILoginPrompt& login)
      : view_(view), password_(password), login_(login) {}

  std::optional<std::string> AskTablePassword(const std::string& tableName, bool rejected) override {
    view_.ClearProgress();
    return password_.AskTablePassword(tableName, rejected);
  }
  std::string WhyNoPassword(const std::string& tablePath) const override { return password_.WhyNoPassword(tablePath); }
  std::optional<std::string> AskLogin(const std::string& aliasName, std::string& userName, bool rejected) override {
    view_.ClearProgress();
    return login_.AskLogin(aliasName, userName, rejected);
  }

 private:
  TCommandLineView& view_;
  IPasswordPrompt& password_;
  ILoginPrompt& login_;
};

// The destination of --export: the folder the user would have chosen.
class TGivenFolder : public IFolderBrowser {
 public:
  explicit TGivenFolder(std::string folder) : folder_(std::move(folder)) {}
  std::optional<std::string> BrowseForFolder(const std::string&) override { return folder_; }

 private:
  std::string folder_;
};

// With no window there are no messages to pump.
class TNoMessages : public IMessagePump {
 public:
  void Pump() override {}
};

void MakeFolder(const std::string& folder) {
  if (const int error = posix::MakeFolders(folder)) {
    throw Exception(posix::ErrorMessage("Cannot make the folder " + EscapeControls(folder), error));
  }
}

// FOLDER as the engine takes a folder of tables: absolute, without "./" in
// front or "/" at the end ("data/" -> "/home/me/data").
std::string TablesFolderPath(std::string folder) {
  while (folder.starts_with("./")) folder.erase(0, 2);
  if (folder.empty() || folder.front() != '/') {
    std::error_code error;
    const std::string current = std::filesystem::current_path(error).string();
    if (error) throw Exception("Cannot find the current folder: " + error.message());
    folder = current + (current.ends_with('/') ? "" : "/") + (folder == "." ? "" : folder);
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The engine's message of an alias that is not set up, and the way round it
// that only the command line has.
std::string AliasNotSetUpText(const std::string& message, const TCommandLine& commandLine) {
  const std::string command = commandLine.action == TCommandLine::TAction::kCheck
                                  ? commandLine.programName + " --check"
                                  : commandLine.programName + " --export " + EscapeControls(commandLine.destination);
  return message + "\nOr name the folder of the tables on the command line: " + command + " /path/to/the/tables";
}

int RunExport(const TCommandLine& commandLine, int argc, char** argv) {
  LoadRegionalSettings();
  const QCoreApplication application(argc, argv);
  const bool check = commandLine.action == TCommandLine::TAction::kCheck;
  TCommandLineView view(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1, commandLine.programName);
  view.SetAction(commandLine.options.action);
  TSession& session = TSession::Default();
  try {
    posix::UniqueFd terminal;
    std::unique_ptr<TPasswordFilePrompts> filePrompts;
    std::unique_ptr<TTerminalPrompts> terminalPrompts;
    std::unique_ptr<TPromptsBesideProgress> prompts;
    if (commandLine.passwordFile) {
      filePrompts = TPasswordFilePrompts::FromFile(*commandLine.passwordFile);
      prompts = std::make_unique<TPromptsBesideProgress>(view, *filePrompts, *filePrompts);
    } else if (::isatty(STDIN_FILENO) == 1) {
      // Asked and answered on the terminal itself, wherever standard error
      // goes (2>log): the question is seen where the answer is typed.
      terminal = posix::Open("/dev/tty", O_RDWR | O_NOCTTY);
      const int in = terminal ? terminal.get() : STDIN_FILENO;
      const int out = terminal ? terminal.get() : STDERR_FILENO;
      terminalPrompts = std::make_unique<TTerminalPrompts>(in, out);
      prompts = std::make_unique<TPromptsBesideProgress>(view, *terminalPrompts, *terminalPrompts);
    }
    session.SetPasswordPrompt(prompts.get());
    session.SetLoginPrompt(prompts.get());
    const ScopeGuard forgetPrompts([&] {
      session.SetPasswordPrompt(nullptr);
      session.SetLoginPrompt(nullptr);
    });

    TExportOptions options = commandLine.options;
    if (commandLine.tablesFolder) options.tablesFolder = TablesFolderPath(*commandLine.tablesFolder);
    if (!check) MakeFolder(commandLine.destination);
    TGivenFolder folder(commandLine.destination);
    TNoMessages pump;
    TSessionTableLister lister;
    TTable table;
    TDataSetTableProducer producer;  // bound to the table: goes first
    TExportCommand command({folder, pump, lister, view, table, producer}, options);
    const TExportResult result = command.Run();

    const std::string summary =
        check ? TCommandLineView::CheckSummaryText(result)
              : TCommandLineView::SummaryText(result, DestinationFolder(commandLine.destination));
    if (result.Count(TTableOutcome::TKind::kWritten) == result.tables.size()) {
      view.Line(summary);
      return 0;
    }
    view.Message(summary);
    return 1;
  } catch (const EDBEngineError& failure) {
    view.Message(IsAliasNotSetUp(failure) ? AliasNotSetUpText(failure.what(), commandLine) : failure.what());
    return 1;
  } catch (const std::exception& failure) {
    view.Message(failure.what());
    return 1;
  }
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  TCommandLine commandLine;
  commandLine.programName = arguments.empty() ? "Zerv2HTM" : EscapeControls(FileName(arguments.front()));
  if (arguments.size() <= 1) return commandLine;
  const auto usageError = [&](std::string error) {
    commandLine.action = TCommandLine::TAction::kUsageError;
    commandLine.error = std::move(error);
    return commandLine;
  };

  const TParsedArguments parsed = ParseArguments(arguments);
  if (std::string error = parsed.Error(); !error.empty()) return usageError(std::move(error));

  if (parsed.Given("help")) {
    commandLine.action = TCommandLine::TAction::kHelp;
    return commandLine;
  }
  if (parsed.Given("version")) {
    commandLine.action = TCommandLine::TAction::kVersion;
    return commandLine;
  }
  const bool exporting = parsed.Given("export");
  const bool checking = parsed.Given("check");
  // One operand: the folder of the tables, after --export DIR or --check.
  const std::size_t operandsAllowed = exporting || checking ? 1 : 0;
  if (parsed.operands.size() > operandsAllowed) {
    return usageError("Unexpected argument '" + parsed.operands[operandsAllowed] + "'.");
  }
  if (parsed.Given("aliases")) commandLine.aliasesFile = parsed.values.at("aliases");
  if (exporting && checking) return usageError("--check and --export cannot be given together.");
  if (parsed.Given("charset")) {
    const std::string& name = parsed.values.at("charset");
    const std::optional<Charset> charset = CharsetNamed(name);
    if (!charset) return usageError("--charset takes windows-1252 or utf-8, not '" + EscapeControls(name) + "'.");
    commandLine.options.charset = *charset;
  }
  if (parsed.Given("code-page")) {
    const std::string& number = parsed.values.at("code-page");
    commandLine.options.codePage = CodePageNamed(number);
    if (!commandLine.options.codePage) {
      return usageError(
          "--code-page takes the number of a code page that can be read, such as 866, 1251 or 1255, not '" + EscapeControls(number) +
          "'.");
    }
  }
  if (!exporting) {
    for (const char* name : kExportOnly) {
      if (parsed.Given(name)) return usageError("--" + std::string(name) + " needs --export DIR.");
    }
  }
  if (!exporting && !checking) {
    for (const char* name : kTablesOnly) {
      if (parsed.Given(name)) return usageError("--" + std::string(name) + " needs --export DIR or --check.");
    }
    return commandLine;  // the window
  }

  if (!parsed.operands.empty()) {
    // An empty FOLDER would become the working folder.
    if (parsed.operands.front().empty()) return usageError("The folder of the tables is empty.");
    commandLine.tablesFolder = parsed.operands.front();
  }
  if (parsed.Given("password-file")) commandLine.passwordFile = parsed.values.at("password-file");
  if (checking) {
    commandLine.action = TCommandLine::TAction::kCheck;
    commandLine.options.action = TExportAction::kCheck;
    return commandLine;
  }
  commandLine.action = TCommandLine::TAction::kExport;
  commandLine.destination = parsed.values.at("export");
  // An empty DIR would become the root folder.
  if (commandLine.destination.empty()) return usageError("The folder of --export is empty.");
  if (parsed.Given("escape")) commandLine.options.escaping = TTextEscaping::kMarkup;
  if (parsed.Given("salvage")) {
    commandLine.options.policy = TFailurePolicy::kSalvage;
  } else if (parsed.Given("keep-going")) {
    commandLine.options.policy = TFailurePolicy::kKeepGoing;
  }
  return commandLine;
}

void UseAliasesFile(const TCommandLine& commandLine) {
  if (commandLine.aliasesFile) ::setenv("ZERV2HTM_ALIASES", commandLine.aliasesFile->c_str(), 1);
}

std::string HelpText(const std::string& programName) {
  constexpr std::size_t kWidth = 79;
  constexpr std::size_t kIndent = 24;
  std::string text = "Usage: " + programName + " [--aliases FILE] [--charset CHARSET] [--code-page N]\n       " +
                     programName + " --export DIR [FOLDER] [OPTION]...\n       " + programName +
                     " --check [FOLDER] [OPTION]...\n";
  text += Wrapped(
      "Export every table of the database alias UserData, or of the folder FOLDER, to HTML documents, one per "
      "table; with --check, read them and report every damage. Without --export or --check the window starts.",
      0, 0, kWidth);
  text += "\n\n";
  // Appended piece by piece: GCC 12 warns wrongly about a literal + a temporary.
  for (const TOption& option : kOptions) {
    std::string names = "  ";
    if (option.shortName) {
      names.append("-").append(option.shortName).append(", ");
    } else {
      names.append("    ");
    }
    names.append("--").append(option.name);
    if (option.valueName) names.append(" ").append(option.valueName);
    if (names.size() + 2 > kIndent) {
      text += names + "\n" + std::string(kIndent, ' ');
    } else {
      text += names + std::string(kIndent - names.size(), ' ');
    }
    text += Wrapped(option.description, kIndent, kIndent, kWidth) + "\n";
  }
  text += "\n";
  text += Wrapped(
      "Exit status: 0 if every table was written whole (with --check: if every table is sound); 1 if the export "
      "stopped on a failure, or a table failed or was salvaged (with --check: if a table is damaged or cannot be "
      "read); 2 for a usage error.",
      0, 0, kWidth);
  text += "\n";
  return text;
}

std::string VersionText(const std::string& programName) { return programName + " " + ZERV_VERSION + "\n"; }

int RunCommandLine(const TCommandLine& commandLine, int argc, char** argv) {
  switch (commandLine.action) {
    case TCommandLine::TAction::kHelp:
      return PrintOut(commandLine.programName, HelpText(commandLine.programName));
    case TCommandLine::TAction::kVersion:
      return PrintOut(commandLine.programName, VersionText(commandLine.programName));
    case TCommandLine::TAction::kExport:
    case TCommandLine::TAction::kCheck:
      return RunExport(commandLine, argc, argv);
    case TCommandLine::TAction::kUsageError:
    case TCommandLine::TAction::kWindow:
      break;
  }
  // The arguments named in the error are shown with their control bytes escaped.
  Print(STDERR_FILENO, commandLine.programName + ": " + EscapeControls(commandLine.error) + "\nTry '" +
                           commandLine.programName + " --help' for more information.\n");
  return 2;
}
