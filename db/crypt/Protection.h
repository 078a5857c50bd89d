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
// Does nothing when `encryptionValue` is 0. A wrong password asks again with
// `rejected` true. Cancel (or no prompt) fails with EDBEngineError
// "Table is password-protected." and the context "Table: <tableName>".
void UnlockProtectedTable(TSession& session, const std::string& tableName, std::uint32_t encryptionValue);

// The header value of a password (for example "secret" -> 0x6E25449A): its
// low 16 bits are the cipher's key, its high 16 bits a check of the password.
// A password is right when all 32 bits equal the table's value. The empty
// password gives 0, which no protected table has.
std::uint32_t PasswordHeaderValue(std::string_view password);

// The cipher (db/crypt/Cipher.h). Both work in place, one 256-byte unit at a
// time through a stack buffer; a trailing part unit is left as it is.
//
// Decrypts data block `blockNumber` (1-based) of a table in place.
// `size` is a multiple of 256. Unit k of the block is keyed
// (a, b, c = k, d = blockNumber mod 256), a and b being the low 16 bits of
// `encryptionValue`.
void DecryptDataBlock(std::uint8_t* block, std::size_t size, std::uint32_t encryptionValue,
                      std::uint32_t blockNumber);

// Decrypts 256-byte units of a memo file in place; `data` starts at a file
// offset that is a multiple of 256, and `size` is a multiple of 256. Every
// unit is keyed (a, b, c = a + 1, d = b + 1), whatever its place in the file.
void DecryptMemoUnits(std::uint8_t* data, std::size_t size, std::uint32_t encryptionValue);

// Verifies the login of an alias whose settings hold a user name: asks through
// the session's login prompt and checks the password against `passwordHash`
// (a crypt(3) hash such as `mkpasswd -m sha-512` prints) until it matches or
// the user cancels. A wrong password asks again with `rejected` true. The
// password is tried as typed (Windows-1252) and as UTF-8. The user name is
// shown filled in; the hash alone decides. Fails with EDBEngineError
// "Cannot connect to database '<alias>'" on cancel or without a prompt, and
// without asking when `passwordHash` is empty or no password can match it
// (with a context line that names the PASSWORD setting).
void VerifyAliasLogin(TSession& session, const std::string& aliasName, const std::string& userName,
                      const std::string& passwordHash);
