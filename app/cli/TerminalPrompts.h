// The engine's password and login questions where there is no window: asked
// on the terminal, or answered from a file of passwords.
//
// On a terminal the password is read with echo off, and the line break the
// user typed is echoed by hand; the terminal's settings are restored on every
// path, also when a signal (Ctrl+C) ends the program meanwhile. Stopped
// (Ctrl+Z), the program leaves the terminal as the user had it; continued (fg),
// it turns echo off again, drops what was typed meanwhile and asks again, so
// a shell that put echo back on never shows the password. The end of input
// (Ctrl+D) cancels, as the dialogs' Cancel does.
//
// A password file holds one password a line (LF, CR LF or a lone CR; a UTF-8
// byte-order mark at its start is skipped), offered in turn, table passwords
// and the alias login alike, as a user would type them into the dialogs; once
// they run out the question is cancelled. It holds at most 1 MiB, and no line
// longer than a table's password can be.
//
// Typed and stored texts are UTF-8; they reach the engine as a dialog gives
// them (Utf8ToEngineText). No password is ever printed, and the copies kept
// here are overwritten when they are no longer needed.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Session.h"

// Writes `prompt` to `out` and reads one line from `in` without echo when
// `in` is a terminal (asking again when the program is continued after a
// stop); nullopt at the end of input before any character.
std::optional<std::string> ReadSecretLine(int in, int out, std::string_view prompt);

class TTerminalPrompts : public IPasswordPrompt, public ILoginPrompt {
 public:
  // Questions written to `out`, answers read from `in` (the command line
  // gives the terminal itself, /dev/tty, for both). Control bytes of the
  // names in a question are shown escaped.
  explicit TTerminalPrompts(int in = 0, int out = 2) : in_(in), out_(out) {}

  //   Password for table ORDERS.DB:
  std::optional<std::string> AskTablePassword(const std::string& tableName, bool rejected) override;
  //   Database Login: UserData
  //   User Name [me]:        (an empty answer keeps the name shown)
  //   Password:
  std::optional<std::string> AskLogin(const std::string& aliasName, std::string& userName, bool rejected) override;

 private:
  int in_;
  int out_;
};

inline constexpr std::size_t kMostPasswordFileBytes = std::size_t{1} << 20;

class TPasswordFilePrompts : public IPasswordPrompt, public ILoginPrompt {
 public:
  // The passwords (the engine's bytes) of the file `path`, offered in turn;
  // they are overwritten when the prompts go.
  TPasswordFilePrompts(std::string path, std::vector<std::string> passwords);
  ~TPasswordFilePrompts() override;
  TPasswordFilePrompts(const TPasswordFilePrompts&) = delete;
  TPasswordFilePrompts& operator=(const TPasswordFilePrompts&) = delete;

  // Reads the passwords of the file `path` (a pipe or a device too, read no
  // further than the bound). Fails with Exception "Cannot read the password
  // file <path>: <reason>": the system's reason, "it holds more than 1 MiB",
  // or "its line 3 is longer than any password a table can hold (256 bytes)".
  // Every copy of the file's bytes is overwritten on every path.
  static std::unique_ptr<TPasswordFilePrompts> FromFile(const std::string& path);

  std::optional<std::string> AskTablePassword(const std::string& tableName, bool rejected) override;
  std::optional<std::string> AskLogin(const std::string& aliasName, std::string& userName, bool rejected) override;
  // Once the passwords ran out for a table: whether every one of them was
  // tried on it (those that opened earlier tables are tried again by the
  // engine) or some went to other questions first:
  //   "None of the 3 passwords in pw.txt opens /data/P.DB."
  //   "The only password in pw.txt does not open /data/P.DB."
  //   "The password file has no more passwords for /data/P.DB."
  //   "The password file holds no password for /data/P.DB."
  std::string WhyNoPassword(const std::string& tablePath) const override;

 private:
  std::optional<std::string> Next();

  std::string path_;
  std::vector<std::string> passwords_;
  std::size_t next_ = 0;
  // The last password went to a table's question, which has not asked again yet.
  bool handedToTable_ = false;
  // Passwords handed out that no later table is offered: wrong for a table, or a login's.
  std::size_t spent_ = 0;
  std::size_t spentBeforeThisTable_ = 0;  // spent_ when the current table's question began
};
