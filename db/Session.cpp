// Placeholder until the engine's aliases land.
#include "db/Session.h"

#include "db/EDBEngineError.h"

struct TSession::State {};

TSession::TSession() : state_(std::make_unique<State>()) {}
TSession::~TSession() = default;

TSession& TSession::Default() {
  static TSession session;
  return session;
}

void TSession::GetTableNames(const std::string& databaseName, const std::string&, bool, bool,
                             std::vector<std::string>& list) {
  list.clear();
  throw EDBEngineError("Alias not configured: " + databaseName);
}

std::string TSession::AliasFolder(const std::string& databaseName) {
  throw EDBEngineError("Alias not configured: " + databaseName);
}

void TSession::Reset() {
  state_ = std::make_unique<State>();
  rememberedPasswords_.clear();
}
