#include "db/Login.h"

#include <crypt.h>
#include <string.h>  // explicit_bzero

#include <memory>
#include <optional>

#include "db/EDBEngineError.h"
#include "db/crypt/Cipher.h"
#include "db/text/Utf8.h"

namespace {

// Overwrites a string's bytes before it is destroyed or reused.
void Wipe(std::string& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}

// Wipes an answer of a prompt on every way out of a scope.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::optional<std::string>& answer) : answer_(answer) {}
  ~WipeOnExit() {
    if (answer_) Wipe(*answer_);
  }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::optional<std::string>& answer_;
};

[[noreturn]] void ThrowTableProtected(const std::string& tableName) {
  throw EDBEngineError(TDBErrorKind::kCancelled, "Table is password-protected.", {"Table: " + tableName});
}

// Equality of two hashes in time that depends only on their lengths.
bool ConstantTimeEquals(const char* a, std::size_t aLength, const std::string& b) {
  if (aLength != b.size()) return false;
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < aLength; ++i) {
    difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

// crypt(3) with its working area, wiped when done.
class Hasher {
 public:
  Hasher() : data_(std::make_unique<crypt_data>()) {}
  ~Hasher() { explicit_bzero(data_.get(), sizeof(crypt_data)); }
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  // True when `phrase` hashes to `hash` (which also serves as the setting).
  bool Matches(const std::string& phrase, const std::string& hash) {
    const char* result = crypt_rn(phrase.c_str(), hash.c_str(), data_.get(), sizeof(crypt_data));
    const bool matches = result != nullptr && result[0] != '*' && ConstantTimeEquals(result, strlen(result), hash);
    explicit_bzero(data_.get(), sizeof(crypt_data));
    return matches;
  }

  // True when `hash` is a complete hash of a method this system supports,
  // so that some password can match it.
  bool CanMatch(const std::string& hash) {
    const int check = crypt_checksalt(hash.c_str());
    if (check == CRYPT_SALT_INVALID || check == CRYPT_SALT_METHOD_DISABLED) return false;
    const char* result = crypt_rn("", hash.c_str(), data_.get(), sizeof(crypt_data));
    const bool complete = result != nullptr && result[0] != '*' && strlen(result) == hash.size();
    explicit_bzero(data_.get(), sizeof(crypt_data));
    return complete;
  }

 private:
  std::unique_ptr<crypt_data> data_;
};

// True when the typed password (Windows-1252 bytes) matches: as typed, or
// re-encoded as UTF-8, the form in which hashes are made on this system
// (mkpasswd, openssl passwd).
bool LoginPasswordMatches(Hasher& hasher, const std::string& password, const std::string& hash) {
  if (hasher.Matches(password, hash)) return true;
  std::string utf8 = Windows1252ToUtf8(password);
  const bool matches = utf8 != password && hasher.Matches(utf8, hash);
  Wipe(utf8);
  return matches;
}

}  // namespace

void TLogin::UnlockTable(const std::string& tableName, std::uint32_t encryptionValue) {
  if (encryptionValue == 0) return;  // Not protected.
  for (const std::string& password : rememberedPasswords_) {
    if (pxcrypt::PasswordHeaderValue(password) == encryptionValue) return;
  }

  IPasswordPrompt* prompt = passwordPrompt_;
  if (prompt == nullptr) ThrowTableProtected(tableName);
  bool rejected = false;
  for (;;) {
    std::optional<std::string> answer = prompt->AskTablePassword(tableName, rejected);
    WipeOnExit wipe(answer);
    if (!answer) ThrowTableProtected(tableName);
    if (pxcrypt::PasswordHeaderValue(*answer) == encryptionValue) {
      rememberedPasswords_.push_back(*answer);
      return;
    }
    rejected = true;
  }
}

void TLogin::VerifyAlias(const std::string& aliasName, const std::string& userName,
                         const std::string& passwordHash) {
  const std::string cannotConnect = "Cannot connect to database '" + aliasName + "'";
  if (passwordHash.empty()) {
    throw EDBEngineError(cannotConnect,
                         {"The alias has a USER NAME but no PASSWORD setting (a crypt(3) hash) to check "
                          "the login against."});
  }
  Hasher hasher;
  if (!hasher.CanMatch(passwordHash)) {
    throw EDBEngineError(cannotConnect,
                         {"The PASSWORD setting of the alias is not a complete crypt(3) hash of a "
                          "supported method."});
  }

  ILoginPrompt* prompt = loginPrompt_;
  if (prompt == nullptr) throw EDBEngineError(TDBErrorKind::kCancelled, cannotConnect);
  std::string user = userName;
  bool rejected = false;
  for (;;) {
    std::optional<std::string> answer = prompt->AskLogin(aliasName, user, rejected);
    WipeOnExit wipe(answer);
    if (!answer) throw EDBEngineError(TDBErrorKind::kCancelled, cannotConnect);
    if (LoginPasswordMatches(hasher, *answer, passwordHash)) return;
    rejected = true;
  }
}
