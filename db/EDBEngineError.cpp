#include "db/EDBEngineError.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string ComposeMessage(const std::string& text, const std::vector<std::string>& context, TDBErrorKind kind) {
  std::vector<std::string> parts;
  if (!text.empty()) parts.push_back(text);
  for (const std::string& c : context) {
    if (c.empty() || std::find(parts.begin(), parts.end(), c) != parts.end()) continue;
    parts.push_back(c);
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
