// The C library's conversion of a whole text, as a check independent of the
// engine's own tables (which convert a byte or a pair at a time).
#pragma once

#include <string>
#include <string_view>

// `text` from the charset `from` into `to` ("UTF-8", "CP866"), flushed at
// its end. Throws std::runtime_error when the C library has no such
// converter or the text does not convert.
std::string IconvText(const std::string& to, const std::string& from, std::string_view text);
