// ASCII letter case, the one rule by which the engine compares names (aliases,
// table and memo file names, field names, locale and charset names): only
// 'A'-'Z' and 'a'-'z' fold; every other byte stands for itself, whatever the
// code page, so a comparison never depends on the user's locale.
//
//   AsciiLower('Q') -> 'q'     AsciiLower('\xC9') -> '\xC9'
//   AsciiLowered("ORDERS.DB") -> "orders.db"      AsciiUppered("x.mb") -> "X.MB"
//   SameTextIgnoringCase("Version.DB", "version.db") -> true
//   SameTextIgnoringCase("\xC9", "\xE9") -> false    only ASCII letters fold
#pragma once

#include <string>
#include <string_view>

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiLowered(std::string_view text);
std::string AsciiUppered(std::string_view text);

// Equality of two texts with ASCII letters compared without regard to case.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);
