// The logins of a session: who may read a protected table, and who may
// connect to an alias whose settings hold a user name.
//
// The login holds the session's two prompts and the passwords of protected
// tables that proved right, in memory only, for the life of the session:
// never in a message, a log or a file. A table's password is checked by its
// header value (db/crypt/Cipher.h), an alias's against a crypt(3) hash. Every
// answer of a prompt is wiped when it has been checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Asks the user for the password of a protected table. nullopt: cancelled.
// `rejected` is true when the previous answer was not accepted.
class IPasswordPrompt {
 public:
  virtual ~IPasswordPrompt() = default;
  virtual std::optional<std::string> AskTablePassword(const std::string& tableName, bool rejected) = 0;
};

// Asks the user to log in to an alias. nullopt: cancelled. `userName` comes
// filled in from the alias and may be changed by the user.
class ILoginPrompt {
 public:
  virtual ~ILoginPrompt() = default;
  virtual std::optional<std::string> AskLogin(const std::string& aliasName, std::string& userName,
                                              bool rejected) = 0;
};

class TLogin {
 public:
  TLogin() = default;
  TLogin(const TLogin&) = delete;
  TLogin& operator=(const TLogin&) = delete;

  // The dialogs of the engine; not owned. Without a prompt, a protected table
  // or a login fails as if cancelled.
  void SetPasswordPrompt(IPasswordPrompt* prompt) { passwordPrompt_ = prompt; }
  IPasswordPrompt* PasswordPrompt() const { return passwordPrompt_; }
  void SetLoginPrompt(ILoginPrompt* prompt) { loginPrompt_ = prompt; }
  ILoginPrompt* LoginPrompt() const { return loginPrompt_; }

  // Passwords of protected tables that proved right.
  std::vector<std::string>& RememberedPasswords() { return rememberedPasswords_; }

  // Makes sure the user may read a protected table: tries the remembered
  // passwords, else asks through the password prompt until a right one is
  // entered (it is then remembered) or the user cancels. Does nothing when
  // `encryptionValue` is 0. A wrong password asks again with `rejected`
  // true. Cancel (or no prompt) fails with EDBEngineError (kCancelled)
  // "Table is password-protected." and the context "Table: <tableName>".
  void UnlockTable(const std::string& tableName, std::uint32_t encryptionValue);

  // Verifies the login of an alias whose settings hold a user name: asks
  // through the login prompt and checks the password against `passwordHash`
  // (a crypt(3) hash such as `mkpasswd -m sha-512` prints) until it matches
  // or the user cancels. A wrong password asks again with `rejected` true.
  // The password is tried as typed (Windows-1252) and as UTF-8. The user name
  // is shown filled in; the hash alone decides. Fails with EDBEngineError
  // "Cannot connect to database '<alias>'" on cancel or without a prompt
  // (kCancelled), and without asking when `passwordHash` is empty or no
  // password can match it (with a context line that names the PASSWORD
  // setting).
  void VerifyAlias(const std::string& aliasName, const std::string& userName, const std::string& passwordHash);

 private:
  IPasswordPrompt* passwordPrompt_ = nullptr;
  ILoginPrompt* loginPrompt_ = nullptr;
  std::vector<std::string> rememberedPasswords_;
};
