#include "app/cli/CommandLine.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/cli/CommandLineView.h"
#include "app/cli/TerminalPrompts.h"
#include "app/export/Ports.h"
#include "app/export/ScopeGuard.h"
#include "db/Exception.h"
#include "db/Session.h"
#include "db/Table.h"
#include "db/os/Posix.h"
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
     "Export every table of the alias UserData into the folder DIR, with no window; DIR is made when it does not "
     "exist."},
    {nullptr, "aliases", "FILE",
     "Read the aliases from FILE instead of $ZERV2HTM_ALIASES or ~/.config/zerv2htm/aliases.ini (also for the "
     "window)."},
    {nullptr, "escape", nullptr,
     "Write &, <, > and \" in the title, the field names and the cell texts as &amp;, &lt;, &gt; and &quot;, for "
     "documents published on the web. Without it every byte is as the window writes it."},
    {nullptr, "keep-going", nullptr,
     "When a table fails, print its message and go on with the next one; it gets no document."},
    {nullptr, "salvage", nullptr,
     "As --keep-going, and a table that is damaged while its records are read still gets a document of every "
     "record read before the damage."},
    {nullptr, "password-file", "FILE",
     "The passwords of protected tables and of the alias login, one a line, offered in turn. Without it they are "
     "asked on the terminal."},
    {"h", "help", nullptr, "Show this help and exit."},
    {nullptr, "version", nullptr, "Show the version and exit."},
};

// The options that mean nothing without --export.
constexpr const char* kExportOnly[] = {"escape", "keep-going", "salvage", "password-file"};

constexpr char16_t kEscapedByteBase = 0xDC00;

// Argument bytes as a text the parser takes, and back, without loss: a byte
// that begins no well-formed UTF-8 sequence stands for itself as U+DC00 plus
// the byte (a lone surrogate, which no decoded text holds).
QString ArgumentText(std::string_view bytes) {
  QString text;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8Sequence(bytes, pos, codePoint);
    if (length > 0) {
      const char32_t units[1] = {codePoint};
      text.append(QString::fromUcs4(units, 1));
      pos += length;
    } else {
      text.append(QChar(static_cast<char16_t>(kEscapedByteBase + static_cast<unsigned char>(bytes[pos]))));
      ++pos;
    }
  }
  return text;
}

std::string ArgumentBytes(const QString& text) {
  std::string bytes;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      AppendUtf8(bytes, QChar::surrogateToUcs4(c, text[i + 1]));
      ++i;
    } else if (c.unicode() >= kEscapedByteBase + 0x80 && c.unicode() <= kEscapedByteBase + 0xFF) {
      bytes.push_back(static_cast<char>(c.unicode() - kEscapedByteBase));
    } else {
      AppendUtf8(bytes, c.unicode());
    }
  }
  return bytes;
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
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
    throw Exception(posix::ErrorMessage("Cannot make the folder " + folder, error));
  }
}

int RunExport(const TCommandLine& commandLine, int argc, char** argv) {
  LoadRegionalSettings();
  const QCoreApplication application(argc, argv);
  TCommandLineView view(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1, commandLine.programName);
  TSession& session = TSession::Default();
  try {
    std::unique_ptr<TPasswordFilePrompts> filePrompts;
    std::unique_ptr<TTerminalPrompts> terminalPrompts;
    std::unique_ptr<TPromptsBesideProgress> prompts;
    if (commandLine.passwordFile) {
      filePrompts = TPasswordFilePrompts::FromFile(*commandLine.passwordFile);
      prompts = std::make_unique<TPromptsBesideProgress>(view, *filePrompts, *filePrompts);
    } else if (::isatty(STDIN_FILENO) == 1) {
      terminalPrompts = std::make_unique<TTerminalPrompts>(STDIN_FILENO, STDERR_FILENO);
      prompts = std::make_unique<TPromptsBesideProgress>(view, *terminalPrompts, *terminalPrompts);
    }
    session.SetPasswordPrompt(prompts.get());
    session.SetLoginPrompt(prompts.get());
    const ScopeGuard forgetPrompts([&] {
      session.SetPasswordPrompt(nullptr);
      session.SetLoginPrompt(nullptr);
    });

    MakeFolder(commandLine.destination);
    TGivenFolder folder(commandLine.destination);
    TNoMessages pump;
    TSessionTableLister lister;
    TTable table;
    TDataSetTableProducer producer;  // bound to the table: goes first
    TExportCommand command({folder, pump, lister, view, table, producer}, commandLine.options);
    const TExportResult result = command.Run();

    const std::string summary = TCommandLineView::SummaryText(result, DestinationFolder(commandLine.destination));
    if (result.Count(TTableOutcome::TKind::kWritten) == result.tables.size()) {
      view.Line(summary);
      return 0;
    }
    view.Message(summary);
    return 1;
  } catch (const std::exception& failure) {
    view.Message(failure.what());
    return 1;
  }
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  TCommandLine commandLine;
  commandLine.programName = arguments.empty() ? "Zerv2HTM" : FileName(arguments.front());
  if (arguments.size() <= 1) return commandLine;
  const auto usageError = [&](std::string error) {
    commandLine.action = TCommandLine::TAction::kUsageError;
    commandLine.error = std::move(error);
    return commandLine;
  };

  QCommandLineParser parser;
  for (const TOption& option : kOptions) {
    QStringList names;
    if (option.shortName) names << QString::fromLatin1(option.shortName);
    names << QString::fromLatin1(option.name);
    parser.addOption(option.valueName ? QCommandLineOption(names, QString(), QString::fromLatin1(option.valueName))
                                      : QCommandLineOption(names));
  }
  QStringList texts;
  for (const std::string& argument : arguments) texts << ArgumentText(argument);
  if (!parser.parse(texts)) return usageError(ArgumentBytes(parser.errorText()));

  if (parser.isSet(QStringLiteral("help"))) {
    commandLine.action = TCommandLine::TAction::kHelp;
    return commandLine;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    commandLine.action = TCommandLine::TAction::kVersion;
    return commandLine;
  }
  if (!parser.positionalArguments().isEmpty()) {
    return usageError("Unexpected argument '" + ArgumentBytes(parser.positionalArguments().front()) + "'.");
  }
  if (parser.isSet(QStringLiteral("aliases"))) commandLine.aliasesFile = ArgumentBytes(parser.value("aliases"));
  if (!parser.isSet(QStringLiteral("export"))) {
    for (const char* name : kExportOnly) {
      if (parser.isSet(QString::fromLatin1(name))) return usageError("--" + std::string(name) + " needs --export DIR.");
    }
    return commandLine;  // the window
  }

  commandLine.action = TCommandLine::TAction::kExport;
  commandLine.destination = ArgumentBytes(parser.value(QStringLiteral("export")));
  // An empty DIR would become the root folder.
  if (commandLine.destination.empty()) return usageError("The folder of --export is empty.");
  if (parser.isSet(QStringLiteral("password-file"))) {
    commandLine.passwordFile = ArgumentBytes(parser.value(QStringLiteral("password-file")));
  }
  if (parser.isSet(QStringLiteral("escape"))) commandLine.options.escaping = TTextEscaping::kMarkup;
  if (parser.isSet(QStringLiteral("salvage"))) {
    commandLine.options.policy = TFailurePolicy::kSalvage;
  } else if (parser.isSet(QStringLiteral("keep-going"))) {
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
  std::string text = "Usage: " + programName + " [--aliases FILE]\n       " + programName +
                     " --export DIR [OPTION]...\n"
                     "Export every table of the database alias UserData to HTML documents, one per table.\n"
                     "Without --export the window starts.\n\n";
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
      "Exit status: 0 if every table was written whole; 1 if the export stopped on a failure, or a table failed or "
      "was salvaged; 2 for a usage error.",
      0, 0, kWidth);
  text += "\n";
  return text;
}

std::string VersionText(const std::string& programName) { return programName + " " + ZERV_VERSION + "\n"; }

int RunCommandLine(const TCommandLine& commandLine, int argc, char** argv) {
  switch (commandLine.action) {
    case TCommandLine::TAction::kHelp:
      Print(stdout, HelpText(commandLine.programName));
      return 0;
    case TCommandLine::TAction::kVersion:
      Print(stdout, VersionText(commandLine.programName));
      return 0;
    case TCommandLine::TAction::kExport:
      return RunExport(commandLine, argc, argv);
    case TCommandLine::TAction::kUsageError:
    case TCommandLine::TAction::kWindow:
      break;
  }
  Print(stderr, commandLine.programName + ": " + commandLine.error + "\nTry '" + commandLine.programName +
                    " --help' for more information.\n");
  return 2;
}
