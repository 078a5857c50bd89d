// File-name wildcards of the engine, shared with the export's pre-checks.
//
//   MatchesMask("INDEX.HTM", "*.htm")  -> true    ASCII letters match without regard to case (db/text/Ascii.h)
//   MatchesMask(".htm", "*.htm")       -> true    "*" stands for any run, none included
//   MatchesMask("a.html", "*.htm")     -> false   the whole name must match
//   MatchesMask("ab.db", "a?.DB")      -> true    "?" stands for exactly one character
#pragma once

#include <string_view>

bool MatchesMask(std::string_view name, std::string_view mask);
