// The one failure type of the database engine.
//
// Its message is the engine's text for the error, then its context texts
// (which file, block, record or field), each text once, joined by line
// breaks. With no text at all the message is "Engine error $%.4x" with the
// error code, for example "Engine error $2108".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/Exception.h"

class EDBEngineError : public Exception {
 public:
  // `text` is what is wrong; `context` names where (file, block, record, field).
  explicit EDBEngineError(const std::string& text, const std::vector<std::string>& context = {},
                          std::uint16_t errorCode = 0);

  std::uint16_t ErrorCode() const { return errorCode_; }

  // The message as composed from its parts (see above).
  static std::string ComposeMessage(const std::string& text, const std::vector<std::string>& context,
                                    std::uint16_t errorCode);

 private:
  std::uint16_t errorCode_;
};
