// The block cipher of protected Paradox tables, and the header value of a
// password. It knows no prompt and no table: who may read a table is decided
// by the login (db/Login.h), where the blocks lie by the reader (db/paradox/).
//
// A protected table's header stays in clear; its data blocks and its memo
// file are enciphered in units of 256 bytes. A unit is keyed by four bytes
// (a, b, c, d), which the table derives from its 32-bit encryption value by
// where the unit lies (a data block, the memo file). Only the low 16 bits of
// the encryption value take part in the key (a = bits 0-7, b = bits 8-15);
// the high 16 bits are a check value of the password.
//
// Decrypting a unit, for each output position x = 0..255 with
// y = (C[x] - d) mod 256:
//     out[x] = in[y] ^ A[(x + a) mod 256] ^ B[(y + b) mod 256] ^ C[(y + c) mod 256]
// Encrypting writes the same XOR of input x to position y instead. A, B and C
// are the format's three fixed 256-byte tables (B and C are permutations).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pxcrypt {

// The cipher's unit: every enciphered area is a sequence of these.
inline constexpr std::size_t kUnitSize = 256;

struct UnitKey {
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  std::uint8_t c = 0;
  std::uint8_t d = 0;
};

// `in` and `out` each hold kUnitSize bytes and must not overlap.
void DecryptUnit(const std::uint8_t* in, std::uint8_t* out, UnitKey key);
void EncryptUnit(const std::uint8_t* in, std::uint8_t* out, UnitKey key);

// The keys the format gives each unit.
//   DataBlockUnitKey(0x6E25449A, 3, 1) -> {0x9A, 0x44, 1, 3}
//   MemoUnitKey(0x6E25449A)            -> {0x9A, 0x44, 0x9B, 0x45}
UnitKey DataBlockUnitKey(std::uint32_t encryptionValue, std::uint32_t blockNumber, std::size_t unitIndex);
UnitKey MemoUnitKey(std::uint32_t encryptionValue);

// The header value of a password (for example "secret" -> 0x6E25449A): its
// low 16 bits are the cipher's key, its high 16 bits a check of the password.
// A password is right when all 32 bits equal the table's value. The empty
// password gives 0, which no protected table has.
std::uint32_t PasswordHeaderValue(std::string_view password);

// Both work in place, one unit at a time through a stack buffer; a trailing
// part unit is left as it is.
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

// Enciphers a data block / memo units in place: the inverse of
// DecryptDataBlock / DecryptMemoUnits. The engine only reads; these exist so
// that tests can build protected tables. `size` is a multiple of kUnitSize
// (a trailing part unit is left as it is).
void EncryptDataBlock(std::uint8_t* block, std::size_t size, std::uint32_t encryptionValue,
                      std::uint32_t blockNumber);
void EncryptMemoUnits(std::uint8_t* data, std::size_t size, std::uint32_t encryptionValue);

}  // namespace pxcrypt
