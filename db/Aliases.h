// The engine's aliases file: where the tables of each alias live.
//
// An INI file with one section per alias:
//     [UserData]
//     PATH=/home/me/data
//     USER NAME=me          ; optional: the alias then asks for a login
//     PASSWORD=$y$j9T$...   ; optional: crypt(3) hash of the login password
// Section and key names compare without regard to case; blanks around names
// and values are dropped; lines starting with ';' or '#' are comments. Lines
// end with LF, CR LF or a lone CR; a UTF-8 byte-order mark at the start is
// no part of the first line.
// The file is $ZERV2HTM_ALIASES if set, else $XDG_CONFIG_HOME/zerv2htm/aliases.ini
// (when that is an absolute path), else ~/.config/zerv2htm/aliases.ini.
// It is read whole, at most 16 MiB with lines of at most 64 KiB: an aliases
// file is a few lines, and anything larger is refused rather than read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/os/Posix.h"

inline constexpr std::size_t kMostAliasesFileBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMostAliasesLineBytes = std::size_t{64} << 10;

struct TAliasSettings {
  std::string name;  // as the section spells it
  std::string path;  // empty when the section has no PATH
  std::optional<std::string> userName;
  std::optional<std::string> passwordHash;
};

// The path of the aliases file, from the environment.
std::string AliasesFilePath();

// Parses the text of an aliases file.
std::vector<TAliasSettings> ParseAliases(std::string_view text);

// The bytes of an aliases file and the state of the file they were read from.
struct TAliasesFileText {
  // Why the file cannot be read, empty when it was: the system's words
  // ("No such file or directory"), "it is not a regular file", "it holds more
  // than 16 MiB", "its line 3 is longer than 64 KiB".
  std::string problem;
  int error = 0;  // the errno behind `problem`, where the system gave one
  std::string text;
  posix::FileState state;
};

// Reads the aliases file `filePath` (links followed) within the bounds above.
TAliasesFileText ReadAliasesFile(const std::string& filePath);

// The settings of `aliasName` from the file `filePath`. Fails with
// EDBEngineError when the file cannot be read, the alias is not defined or
// has no PATH; the message names the file and shows a section to add.
TAliasSettings LoadAlias(const std::string& filePath, const std::string& aliasName);

// Checks that `settings.path` is a folder that can be read (a PATH that holds
// a NUL byte names none); fails with EDBEngineError of the kind kAliasFolder,
// naming the alias, the folder and the aliases file.
void CheckAliasFolder(const TAliasSettings& settings, const std::string& filePath);

// The text of an aliases file with the PATH of `aliasName` set to `path`;
// every other byte stays as it was. The alias's section is the first whose
// name matches (as LoadAlias reads it):
//   its last PATH line is replaced, keeping that line's own ending;
//   a section without PATH gets "PATH=<path>" right after its header line;
//   no such section: "[<aliasName>]" and "PATH=<path>" are added at the end.
// Added lines end as the text's first line does (CR LF, LF or CR; LF for an
// empty text), and a text whose last line has no ending gets one first. A
// leading byte-order mark stays where it is.
//   WithAliasPath("", "UserData", "/d")                       -> "[UserData]\nPATH=/d\n"
//   WithAliasPath("[Other]\r\nPATH=/o\r\n", "UserData", "/d") -> "[Other]\r\nPATH=/o\r\n[UserData]\r\nPATH=/d\r\n"
//   WithAliasPath("[userdata] ; x\npath = /old\n", "UserData", "/d") -> "[userdata] ; x\nPATH=/d\n"
// REQUIRES: PathFitsAliasesFile(path).
std::string WithAliasPath(std::string_view text, std::string_view aliasName, std::string_view path);

// Whether `path` reads back unchanged from a PATH line: not empty, no line
// break or NUL, and no blank or tab at either end (the reader drops those).
bool PathFitsAliasesFile(std::string_view path);
