// Placeholder until protected tables land: they cannot be opened, logins fail.
#include "db/crypt/Protection.h"

#include "db/EDBEngineError.h"

// The table's name goes into a context line, apart from the message.
void UnlockProtectedTable(TSession&, const std::string& tableName, std::uint32_t) {
  throw EDBEngineError("The table is password-protected", {"Table: " + tableName});
}

std::uint32_t PasswordHeaderValue(std::string_view) { return 0; }
void DecryptDataBlock(std::uint8_t*, std::size_t, std::uint32_t, std::uint32_t) {}
void DecryptMemoUnits(std::uint8_t*, std::size_t, std::uint32_t) {}

// Only the alias is named in the message; the user name and the password hash stay out of the
// error text.
void VerifyAliasLogin(TSession&, const std::string& aliasName, const std::string&, const std::string&) {
  throw EDBEngineError("Cannot connect to database '" + aliasName + "'");
}
