// The one failure type of the database engine.
//
// Its message is the engine's text for the error, then its context texts
// (which file, block, record or field), each text once, joined by line
// breaks. With no text at all the message is "Engine error $%.4x" with the
// error code, which is the number of the error's kind:
//   EDBEngineError("Corrupt", {"Table: /d/A.DB", "Corrupt"})  -> "Corrupt\nTable: /d/A.DB"
//   EDBEngineError(TDBErrorKind::kCorrupt, "")                 -> "Engine error $0501"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/Exception.h"

// What kind of failure an engine error is, for callers that act on it (offer
// to set up an alias, go on with the next table) rather than only show it.
// The kind is the error's classification, and its number the error code: the
// high byte the class (configuration, the user, the system, the data), the
// low byte the error within it.
enum class TDBErrorKind : std::uint16_t {
  kGeneral = 0x0000,         // none of the kinds below
  kAliasUndefined = 0x0201,  // no aliases file, no section for the alias, or a section without PATH=
  kAliasFolder = 0x0202,     // the alias's PATH names no folder that can be read
  kCancelled = 0x0301,       // the user cancelled a password or login, or no prompt could ask
  kFileAccess = 0x0401,      // a table or memo file cannot be opened or read
  kCorrupt = 0x0501,         // a table or memo file is damaged or cut short
};

class EDBEngineError : public Exception {
 public:
  // `text` is what is wrong; `context` names where (file, block, record, field).
  explicit EDBEngineError(const std::string& text, const std::vector<std::string>& context = {});
  EDBEngineError(TDBErrorKind kind, const std::string& text, const std::vector<std::string>& context = {});

  TDBErrorKind Kind() const { return kind_; }

 private:
  TDBErrorKind kind_;
};
