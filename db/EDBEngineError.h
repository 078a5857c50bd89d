// The one failure type of the database engine.
//
// Its message is the engine's text for the error, then its context texts
// (which file, block, record or field), each text once, joined by line
// breaks. Each text is one line: a control byte in it (of a file or field
// name) is shown escaped (EscapeControls), so that no name can add a line to
// the message or reach a terminal as a command. With no text at all the
// message is "Engine error $%.4x" with the error code, for example
// "Engine error $2108".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/Exception.h"

// What kind of failure an engine error is, for callers that act on it (offer
// to set up an alias, go on with the next table) rather than only show it.
enum class TDBErrorKind {
  kGeneral,         // none of the kinds below
  kAliasUndefined,  // no aliases file, no section for the alias, or a section without PATH=
  kAliasFolder,     // the alias's PATH names no folder that can be read
  kCancelled,       // the user cancelled a password or login, or no prompt could ask
  kFileAccess,      // a table or memo file cannot be opened or read
  kCorrupt,         // a table or memo file is damaged or cut short
};

class EDBEngineError : public Exception {
 public:
  // `text` is what is wrong; `context` names where (file, block, record, field).
  explicit EDBEngineError(const std::string& text, const std::vector<std::string>& context = {},
                          std::uint16_t errorCode = 0);
  EDBEngineError(TDBErrorKind kind, const std::string& text, const std::vector<std::string>& context = {});

  std::uint16_t ErrorCode() const { return errorCode_; }
  TDBErrorKind Kind() const { return kind_; }

  // The message as composed from its parts (see above).
  static std::string ComposeMessage(const std::string& text, const std::vector<std::string>& context,
                                    std::uint16_t errorCode);

 private:
  std::uint16_t errorCode_;
  TDBErrorKind kind_ = TDBErrorKind::kGeneral;
};
