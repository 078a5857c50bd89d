// The engine's session: the aliases it knows, their connections, and the
// table listing.
//
// Aliases are the engine's configuration (never the tool's): an INI file with
// one section per alias,
//     [UserData]
//     PATH=/home/me/data
//     USER NAME=me            ; optional: the alias then asks for a login
//     PASSWORD=<crypt(3) hash> ; optional: what the login is checked against
// read from $ZERV2HTM_ALIASES, else $XDG_CONFIG_HOME/zerv2htm/aliases.ini
// (default ~/.config/zerv2htm/aliases.ini). Alias names compare without regard
// to case. An alias stays connected from its first use until the program ends.
// A database name that begins with "/" names a folder of tables directly: no
// aliases file is read and no login asked for it.
// The listing holds the regular files of the alias's folder (symbolic links
// to regular files included) whose names match the pattern without regard to
// case, ordered by name without regard to case (ties by their bytes). An
// entry that matches but is no regular file is no table; the listing can say
// which were left out so, and why.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Login.h"

// An entry of an alias's folder that matches the pattern but is no table.
struct TLeftOutEntry {
  std::string name;    // as the listing gives it
  std::string path;    // the folder and the name
  std::string reason;  // "it is a folder, not a regular file", "it is a symbolic link that leads nowhere", ...
};

class TSession {
 public:
  TSession();
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // The program's one session.
  static TSession& Default();

  // Clears `list`, then adds one entry per table of the alias whose file name
  // matches `pattern` ("*.DB"), in the engine's order. Each entry is the
  // table's file name; with `extensions` false the extension is left off.
  // System tables are left out unless `systemTables`. Entries that match but
  // are no regular file are added to `leftOut` when it is given, in the same
  // order. Fails with EDBEngineError.
  void GetTableNames(const std::string& databaseName, const std::string& pattern, bool extensions,
                     bool systemTables, std::vector<std::string>& list, std::vector<TLeftOutEntry>* leftOut = nullptr);

  // The folder of the alias's tables, connecting the alias on first use; a
  // folder's name as it is.
  std::string AliasFolder(const std::string& databaseName);
  // True when `databaseName` names a folder of tables ("/data/shop"), not an alias.
  static bool IsFolderName(const std::string& databaseName);

  // The entry of `folder` whose name equals `name` without regard to case
  // (the first in listing order); nullopt when there is none. Answered from
  // the session's listing of the folder, which GetTableNames makes (or this
  // call on first use) and keeps until the next GetTableNames of the folder,
  // so the time per lookup does not grow with the folder.
  std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, const std::string& name);

  // The session's logins: its prompts, the passwords that proved right, and
  // the checks of protected tables and of alias logins (Login.h).
  TLogin& Login() { return login_; }
  // The dialogs of the engine (see TLogin); not owned.
  void SetPasswordPrompt(IPasswordPrompt* prompt) { login_.SetPasswordPrompt(prompt); }
  IPasswordPrompt* PasswordPrompt() const { return login_.PasswordPrompt(); }
  void SetLoginPrompt(ILoginPrompt* prompt) { login_.SetLoginPrompt(prompt); }
  ILoginPrompt* LoginPrompt() const { return login_.LoginPrompt(); }
  std::vector<std::string>& RememberedPasswords() { return login_.RememberedPasswords(); }

  // Forgets every connection and remembered password (tests start afresh with it).
  void Reset();

  struct State;
  State& state() { return *state_; }

 private:
  TLogin login_;
  std::unique_ptr<State> state_;
};
