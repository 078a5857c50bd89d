// The engine's aliases file: where the tables of each alias live.
//
// An INI file with one section per alias:
//     [UserData]
//     PATH=/home/me/data
//     USER NAME=me          ; optional: the alias then asks for a login
//     PASSWORD=$y$j9T$...   ; optional: crypt(3) hash of the login password
// Section and key names compare without regard to case; blanks around names
// and values are dropped; lines starting with ';' or '#' are comments.
// The file is $ZERV2HTM_ALIASES if set, else $XDG_CONFIG_HOME/zerv2htm/aliases.ini,
// else ~/.config/zerv2htm/aliases.ini.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The settings of `aliasName` from the file `filePath`. Fails with
// EDBEngineError when the file cannot be read, the alias is not defined or
// has no PATH; the message names the file and shows a section to add.
TAliasSettings LoadAlias(const std::string& filePath, const std::string& aliasName);

// Checks that `settings.path` is a folder that can be read; fails with
// EDBEngineError naming the alias, the folder and the aliases file.
void CheckAliasFolder(const TAliasSettings& settings, const std::string& filePath);

// The text of an aliases file with the PATH of `aliasName` set to `path`;
// every other byte stays as it was. The alias's section is the first whose
// name matches (as LoadAlias reads it):
//   its last PATH line is replaced, keeping that line's own ending;
//   a section without PATH gets "PATH=<path>" right after its header line;
//   no such section: "[<aliasName>]" and "PATH=<path>" are added at the end.
// Added lines end as the text's first line does (CR LF or LF; LF for an
// empty text), and a text whose last line has no ending gets one first.
//   WithAliasPath("", "UserData", "/d")                       -> "[UserData]\nPATH=/d\n"
//   WithAliasPath("[Other]\r\nPATH=/o\r\n", "UserData", "/d") -> "[Other]\r\nPATH=/o\r\n[UserData]\r\nPATH=/d\r\n"
//   WithAliasPath("[userdata] ; x\npath = /old\n", "UserData", "/d") -> "[userdata] ; x\nPATH=/d\n"
// REQUIRES: PathFitsAliasesFile(path).
std::string WithAliasPath(std::string_view text, std::string_view aliasName, std::string_view path);

// Whether `path` reads back unchanged from a PATH line: not empty, no line
// break or NUL, and no blank or tab at either end (the reader drops those).
bool PathFitsAliasesFile(std::string_view path);
