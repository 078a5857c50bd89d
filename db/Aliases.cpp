#include "db/Aliases.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "db/EDBEngineError.h"
#include "db/os/Posix.h"
#include "db/text/Ascii.h"
#include "db/text/TextLines.h"

namespace {

// Drops a trailing '\r' too, so lines cut at '\n' from a CRLF text compare and parse like LF ones.
// The result points into the caller's text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string> ExampleSection(const std::string& aliasName) {
  return {"[" + aliasName + "]", "PATH=/path/to/the/tables"};
}

// Puts the file path ahead of the lines given, so a reader sees first which file is meant, then
// the advice and the example section.
std::vector<std::string> WithFile(const std::string& filePath, std::vector<std::string> lines) {
  lines.insert(lines.begin(), "Aliases file: " + filePath);
  return lines;
}

}  // namespace

std::string AliasesFilePath() {
  if (const char* file = std::getenv("ZERV2HTM_ALIASES"); file && *file) return file;
  // A relative XDG_CONFIG_HOME is not taken (the XDG rules): it would name a
  // folder that depends on where the program was started.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    return std::string(config) + "/zerv2htm/aliases.ini";
  }
  return posix::HomeFolder() + "/.config/zerv2htm/aliases.ini";
}

std::vector<TAliasSettings> ParseAliases(std::string_view text) {
  std::vector<TAliasSettings> aliases;
  for (const TTextLine& textLine : SplitTextLines(text)) {
    const std::string_view line = Trim(textLine.content);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      aliases.push_back({std::string(Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1))),
                         "", std::nullopt, std::nullopt});
      continue;
    }
    const std::size_t eq = line.find('=');
    if (aliases.empty() || eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string value(Trim(line.substr(eq + 1)));
    TAliasSettings& alias = aliases.back();
    if (SameTextIgnoringCase(key, "PATH")) {
      alias.path = value;
    } else if (SameTextIgnoringCase(key, "USER NAME")) {
      alias.userName = value;
    } else if (SameTextIgnoringCase(key, "PASSWORD")) {
      alias.passwordHash = value;
    }
  }
  return aliases;
}

TAliasesFileText ReadAliasesFile(const std::string& filePath) {
  TAliasesFileText read;
  // Without blocking: a FIFO in its place is refused below, not waited on.
  const posix::UniqueFd fd =
      posix::Open(filePath, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, &read.error);
  struct stat info {};
  if (fd && ::fstat(fd.get(), &info) != 0) read.error = errno;
  if (read.error != 0) {
    read.problem = posix::ErrorText(read.error);
    return read;
  }
  if (!S_ISREG(info.st_mode)) {
    read.problem = "it is not a regular file";
    return read;
  }
  read.state = posix::FileState::Of(info);
  const std::string tooLarge = "it holds more than " + std::to_string(kMostAliasesFileBytes >> 20) + " MiB";
  if (static_cast<std::uint64_t>(info.st_size) > kMostAliasesFileBytes) {
    read.problem = tooLarge;
    return read;
  }
  read.text.reserve(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), kMostAliasesFileBytes) + 1);
  if (const int error = posix::ReadAll(fd.get(), kMostAliasesFileBytes, read.text)) {
    read.text.clear();
    read.error = error == EFBIG ? 0 : error;
    read.problem = error == EFBIG ? tooLarge : posix::ErrorText(error);
    return read;
  }
  std::size_t number = 0;
  for (const TTextLine& line : SplitTextLines(read.text)) {
    ++number;
    if (line.content.size() > kMostAliasesLineBytes) {
      read.text.clear();
      read.problem = "its line " + std::to_string(number) + " is longer than " +
                     std::to_string(kMostAliasesLineBytes >> 10) + " KiB";
      return read;
    }
  }
  return read;
}

TAliasSettings LoadAlias(const std::string& filePath, const std::string& aliasName) {
  const TAliasesFileText read = ReadAliasesFile(filePath);
  if (read.error == ENOENT) {
    throw EDBEngineError(TDBErrorKind::kAliasUndefined,
                         "Alias '" + aliasName + "' is not defined: the aliases file does not exist.",
                         WithFile(filePath, [&] {
                           auto lines = ExampleSection(aliasName);
                           lines.insert(lines.begin(), "Create it with a section like:");
                           lines.push_back("(or set ZERV2HTM_ALIASES to the path of an aliases file)");
                           return lines;
                         }()));
  }
  if (!read.problem.empty()) {
    throw EDBEngineError("Cannot read the aliases file: " + read.problem, {"Aliases file: " + filePath});
  }
  for (const TAliasSettings& alias : ParseAliases(read.text)) {
    if (!SameTextIgnoringCase(alias.name, aliasName)) continue;
    if (alias.path.empty()) {
      throw EDBEngineError(TDBErrorKind::kAliasUndefined, "Alias '" + aliasName + "' has no PATH setting.",
                           WithFile(filePath, [&] {
                             auto lines = ExampleSection(alias.name);
                             lines.insert(lines.begin(), "Give its section the folder of the tables:");
                             return lines;
                           }()));
    }
    return alias;
  }
  throw EDBEngineError(TDBErrorKind::kAliasUndefined, "Alias '" + aliasName + "' is not defined.",
                       WithFile(filePath, [&] {
                         auto lines = ExampleSection(aliasName);
                         lines.insert(lines.begin(), "Add a section like:");
                         return lines;
                       }()));
}

void CheckAliasFolder(const TAliasSettings& settings, const std::string& filePath) {
  const std::vector<std::string> context = {
      "Folder: " + settings.path, "Aliases file: " + filePath,
      "Set PATH in the section [" + settings.name + "] to the folder of the tables."};
  if (settings.path.find('\0') != std::string::npos) {
    throw EDBEngineError(TDBErrorKind::kAliasFolder,
                         "The folder of alias '" + settings.name + "' cannot be used: its PATH holds a NUL byte",
                         context);
  }
  struct stat info {};
  if (::stat(settings.path.c_str(), &info) != 0) {
    const int error = errno;
    throw EDBEngineError(TDBErrorKind::kAliasFolder,
                         "The folder of alias '" + settings.name + "' cannot be used: " + posix::ErrorText(error),
                         context);
  }
  if (!S_ISDIR(info.st_mode)) {
    throw EDBEngineError(TDBErrorKind::kAliasFolder,
                         "The folder of alias '" + settings.name + "' cannot be used: it is not a folder", context);
  }
  int error = 0;
  if (!posix::Open(settings.path, O_RDONLY | O_DIRECTORY, 0, &error)) {
    throw EDBEngineError(TDBErrorKind::kAliasFolder,
                         "The folder of alias '" + settings.name + "' cannot be read: " + posix::ErrorText(error),
                         context);
  }
}

namespace {

// The section name of a header line ("[name]", trimmed), or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view trimmedLine) {
  if (trimmedLine.empty() || trimmedLine.front() != '[') return std::nullopt;
  const std::size_t close = trimmedLine.find(']');
  return Trim(trimmedLine.substr(1, close == std::string_view::npos ? trimmedLine.npos : close - 1));
}

// Follows the comment and key rules of ParseAliases; keep the two in step.
bool IsPathLine(std::string_view trimmedLine) {
  if (trimmedLine.empty() || trimmedLine.front() == ';' || trimmedLine.front() == '#') return false;
  const std::size_t eq = trimmedLine.find('=');
  return eq != std::string_view::npos && SameTextIgnoringCase(Trim(trimmedLine.substr(0, eq)), "PATH");
}

}  // namespace

// Accepts only paths that ParseAliases would read back unchanged: a line break would split the
// setting, and blanks at either end would be trimmed away. Blanks inside are fine.
bool PathFitsAliasesFile(std::string_view path) {
  // The explicit length 3 keeps the NUL in the set, which would otherwise end at it.
  if (path.empty() || path.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !blank(path.front()) && !blank(path.back());
}

std::string WithAliasPath(std::string_view text, std::string_view aliasName, std::string_view path) {
  const std::vector<TTextLine> lines = SplitTextLines(text);
  const std::string_view newline = !lines.empty() && !lines.front().ending.empty() ? lines.front().ending : "\n";
  const std::string pathLine = "PATH=" + std::string(path);

  const TTextLine* header = nullptr;
  const TTextLine* lastPath = nullptr;
  for (const TTextLine& line : lines) {
    const std::string_view trimmed = Trim(line.content);
    if (const std::optional<std::string_view> name = SectionName(trimmed)) {
      if (header) break;  // the alias's section has ended
      if (SameTextIgnoringCase(*name, aliasName)) header = &line;
      continue;
    }
    if (header && IsPathLine(trimmed)) lastPath = &line;
  }

  std::string out;
  out.reserve(text.size() + pathLine.size() + aliasName.size() + 8);
  if (lastPath) {
    out.append(text.substr(0, lastPath->begin)).append(pathLine).append(lastPath->ending);
    out.append(text.substr(lastPath->begin + lastPath->content.size() + lastPath->ending.size()));
  } else if (header) {
    const std::size_t after = header->begin + header->content.size() + header->ending.size();
    out.append(text.substr(0, after));
    // The new line ends as the header does; a header that ends the text
    // without a line ending gets one, and the new line ends the text as it did.
    if (header->ending.empty()) out.append(newline);
    out.append(pathLine).append(header->ending);
    out.append(text.substr(after));
  } else {
    out.append(text);
    if (!lines.empty() && lines.back().ending.empty()) out.append(newline);
    out.append("[").append(aliasName).append("]").append(newline).append(pathLine).append(newline);
  }
  return out;
}
