// Takes typed values off the front of a fuzzer's input. Every read succeeds:
// past the end, numbers are 0 and texts empty, so any input is a case.
// Shared by the fuzz targets and by the tests that replay their corpora.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

class InputReader {
 public:
  explicit InputReader(std::string_view bytes) : bytes_(bytes) {}

  std::uint8_t Byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  // Each value is read in statements of its own: the operands of one
  // expression may be evaluated in any order, and compilers differ.
  std::uint16_t U16() {
    const unsigned low = Byte();
    const unsigned high = Byte();
    return static_cast<std::uint16_t>(low | (high << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    const std::uint32_t high = U16();
    return low | (high << 16);
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  // A value in [low, high], from one or two bytes.
  int Between(int low, int high) {
    const unsigned span = static_cast<unsigned>(high - low) + 1;
    const unsigned raw = span <= 256 ? Byte() : U16();
    return low + static_cast<int>(raw % span);
  }
  double Double() {
    const std::uint64_t low = U32();
    const std::uint64_t high = U32();
    const std::uint64_t bits = low | (high << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // A length byte (up to `maxLength`), then that many bytes.
  std::string Text(std::size_t maxLength) {
    const std::size_t wanted = Byte() % (maxLength + 1);
    const std::size_t n = std::min(wanted, bytes_.size());
    std::string text(bytes_.substr(0, n));
    bytes_.remove_prefix(n);
    return text;
  }
  // Everything that is left.
  std::string_view Rest() {
    const std::string_view rest = bytes_;
    bytes_ = {};
    return rest;
  }

 private:
  std::string_view bytes_;
};

// The table targets' input: a u32 (little-endian) length n, then n bytes of
// the .DB file (fewer when the input ends), then the .MB file (none when no
// bytes are left). None when the input cannot hold the length.
struct TableInput {
  std::string_view db;
  std::string_view mb;
};

inline std::optional<TableInput> SplitTableInput(std::string_view input) {
  if (input.size() < 4) return std::nullopt;
  InputReader in(input);
  const std::size_t n = std::min<std::size_t>(in.U32(), input.size() - 4);
  const std::string_view rest = in.Rest();
  return TableInput{rest.substr(0, n), rest.substr(n)};
}

}  // namespace fuzz
