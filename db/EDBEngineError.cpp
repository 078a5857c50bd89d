#include "db/EDBEngineError.h"

#include <algorithm>
#include <cstdio>

#include "db/text/Utf8.h"

namespace {

std::string ComposeMessage(const std::string& text, const std::vector<std::string>& context, TDBErrorKind kind) {
  std::vector<std::string> parts;
  if (!text.empty()) parts.push_back(EscapeControls(text));
  for (const std::string& c : context) {
    std::string part = EscapeControls(c);
    if (part.empty() || std::find(parts.begin(), parts.end(), part) != parts.end()) continue;
    parts.push_back(std::move(part));
  }
  if (parts.empty()) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Engine error $%.4x", static_cast<unsigned>(kind));
    return buffer;
  }
  std::string message = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    message += '\n';
    message += parts[i];
  }
  return message;
}

}  // namespace

EDBEngineError::EDBEngineError(const std::string& text, const std::vector<std::string>& context)
    : EDBEngineError(TDBErrorKind::kGeneral, text, context) {}

EDBEngineError::EDBEngineError(TDBErrorKind kind, const std::string& text, const std::vector<std::string>& context)
    : Exception(ComposeMessage(text, context, kind)), kind_(kind) {}
