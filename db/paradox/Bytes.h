// Byte decoding for the Paradox reader.
//
// Headers, block headers and blob pointers are little-endian. Field values in
// records use the "sortable" encoding: big-endian, with the top bit of the
// first byte flipped for integers, and for doubles set on non-negative values
// and all bytes complemented on negative ones. An all-zero value is null.
//
// The callers check bounds before they decode: these helpers read exactly the
// bytes they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace paradox {

inline std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Whole words for the lengths of the fixed-size types: no loop per byte.
inline bool AllZero(const std::uint8_t* p, std::size_t n) {
  switch (n) {
    case 1: return p[0] == 0;
    case 2: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return v == 0;
    }
    case 4: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return v == 0;
    }
    case 8: {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      return v == 0;
    }
    default:
      for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != 0) return false;
      }
      return true;
  }
}

// `n` rounded up to a multiple of `unit`:  RoundUp(1000, 256) -> 1024
inline std::uint64_t RoundUp(std::uint64_t n, std::uint64_t unit) { return (n + unit - 1) / unit * unit; }

// A sortable integer of 2 or 4 bytes. REQUIRES: not all zero (that is null).
//   80 01 -> 1    7F FF -> -1    80 00 01 00 -> 256    7F FF FF FE -> -2
inline std::int32_t DecodeSortableInt(const std::uint8_t* p, std::size_t n) {
  if (n == 4) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<std::int32_t>(__builtin_bswap32(v) ^ 0x80000000u);
  }
  if (n == 2) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(__builtin_bswap16(v) ^ 0x8000u));
  }
  std::uint32_t v = static_cast<std::uint32_t>(p[0] ^ 0x80u);
  for (std::size_t i = 1; i < n; ++i) v = (v << 8) | p[i];
  return static_cast<std::int32_t>(v);
}

// A sortable double of 8 bytes. REQUIRES: not all zero (that is null).
//   C0 28 AE 14 7A E1 47 AE -> 12.34    40 07 FF FF FF FF FF FF -> -1.5
//   80 00 00 00 00 00 00 00 -> +0.0
inline double DecodeSortableDouble(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  v = __builtin_bswap64(v);
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  v = (v & kTop) ? (v & ~kTop) : ~v;
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

}  // namespace paradox
