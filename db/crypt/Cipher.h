// The block cipher of protected Paradox tables.
//
// Data is enciphered in units of 256 bytes. A unit is keyed by four bytes
// (a, b, c, d); how a table derives them from its 32-bit encryption value
// depends on where the unit lies (a data block, the memo file) and is the
// business of db/crypt/Protection.cpp. Only the low 16 bits of the encryption
// value take part in the key (a = bits 0-7, b = bits 8-15); the high 16 bits
// are a check value of the password.
//
// Decrypting a unit, for each output position x = 0..255 with
// y = (C[x] - d) mod 256:
//     out[x] = in[y] ^ A[(x + a) mod 256] ^ B[(y + b) mod 256] ^ C[(y + c) mod 256]
// Encrypting writes the same XOR of input x to position y instead. A, B and C
// are the format's three fixed 256-byte tables (B and C are permutations).
#pragma once

#include <cstddef>
#include <cstdint>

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

// Enciphers a data block / memo units in place: the inverse of
// DecryptDataBlock / DecryptMemoUnits (Protection.h). The engine only reads;
// these exist so that tests can build protected tables. `size` is a multiple
// of kUnitSize (a trailing part unit is left as it is).
void EncryptDataBlock(std::uint8_t* block, std::size_t size, std::uint32_t encryptionValue,
                      std::uint32_t blockNumber);
void EncryptMemoUnits(std::uint8_t* data, std::size_t size, std::uint32_t encryptionValue);

}  // namespace pxcrypt
