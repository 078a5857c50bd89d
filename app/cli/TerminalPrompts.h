// The engine's password and login questions where there is no window: asked
// on the terminal, or answered from a file of passwords.
//
// On a terminal the password is read with echo off, and the line break the
// user typed is echoed by hand; the terminal's settings are restored on every
// path, also when a signal (Ctrl+C) ends the program meanwhile. The end of
// input (Ctrl+D) cancels, as the dialogs' Cancel does.
//
// A password file holds one password a line (LF or CR LF), offered in turn,
// table passwords and the alias login alike, as a user would type them into
// the dialogs; once they run out the question is cancelled.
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
// `in` is a terminal; nullopt at the end of input before any character.
std::optional<std::string> ReadSecretLine(int in, int out, std::string_view prompt);

class TTerminalPrompts : public IPasswordPrompt, public ILoginPrompt {
 public:
  // Questions written to `out` (standard error), answers read from `in`.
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

class TPasswordFilePrompts : public IPasswordPrompt, public ILoginPrompt {
 public:
  // The passwords are the lines of `text`, which is overwritten once taken in.
  explicit TPasswordFilePrompts(std::string& text);
  ~TPasswordFilePrompts() override;
  TPasswordFilePrompts(const TPasswordFilePrompts&) = delete;
  TPasswordFilePrompts& operator=(const TPasswordFilePrompts&) = delete;

  // Fails with Exception "Cannot read the password file <path>: <reason>".
  static std::unique_ptr<TPasswordFilePrompts> FromFile(const std::string& path);

  std::optional<std::string> AskTablePassword(const std::string& tableName, bool rejected) override;
  std::optional<std::string> AskLogin(const std::string& aliasName, std::string& userName, bool rejected) override;

 private:
  std::optional<std::string> Next();

  std::vector<std::string> passwords_;
  std::size_t next_ = 0;
};
