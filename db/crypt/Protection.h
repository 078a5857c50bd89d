// Password-protected tables and alias logins.
//
// A protected table's header stays in clear; its data blocks and its memo file
// are encrypted with a key taken from the header. A password is checked by
// computing its header value and comparing it with the table's. Passwords live
// only in memory, never in a message, a log or a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TSession;

// Makes sure the user may read a protected table: tries the passwords the
// session remembers, else asks through the session's password prompt until a
// right one is entered (it is then remembered) or the user cancels.
// Cancel (or no prompt) fails with EDBEngineError naming `tableName` and
// saying that the table is password-protected.
void UnlockProtectedTable(TSession& session, const std::string& tableName, std::uint32_t encryptionValue);

// The header value of a password (for example "secret" -> 0x6E25449A).
std::uint32_t PasswordHeaderValue(std::string_view password);

// Decrypts data block `blockNumber` (1-based) of a table in place.
// `size` is a multiple of 256.
void DecryptDataBlock(std::uint8_t* block, std::size_t size, std::uint32_t encryptionValue,
                      std::uint32_t blockNumber);

// Decrypts 256-byte units of a memo file in place; `data` starts at a file
// offset that is a multiple of 256, and `size` is a multiple of 256.
void DecryptMemoUnits(std::uint8_t* data, std::size_t size, std::uint32_t encryptionValue);

// Verifies the login of an alias whose settings hold a user name: asks through
// the session's login prompt and checks the password against `passwordHash`
// (a crypt(3) hash) until it matches or the user cancels. Fails with
// EDBEngineError "Cannot connect to database '<alias>'" on cancel, without a
// prompt, or when `passwordHash` is empty (with a context line naming the
// missing setting).
void VerifyAliasLogin(TSession& session, const std::string& aliasName, const std::string& userName,
                      const std::string& passwordHash);
