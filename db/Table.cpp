// Placeholder until the Paradox reader lands: every open fails.
#include "db/Table.h"

#include "db/EDBEngineError.h"
#include "db/Session.h"

class TTable::Cursor {};

TTable::TTable(TSession* session) : session_(session ? session : &TSession::Default()) {}
TTable::~TTable() { Close(); }

void TTable::SetDatabaseName(std::string name) {
  if (Active()) throw EDBEngineError("Cannot perform this operation on an open dataset");
  databaseName_ = std::move(name);
}

void TTable::SetTableName(std::string name) {
  if (Active()) throw EDBEngineError("Cannot perform this operation on an open dataset");
  tableName_ = std::move(name);
}

int TTable::RecordCount() { return 0; }
int TTable::RecNo() { return 0; }
bool TTable::GetFieldIsNull(int) { return true; }
std::int64_t TTable::GetFieldInteger(int) { return 0; }
double TTable::GetFieldFloat(int) { return 0; }
TBcd TTable::GetFieldBcd(int) { return {}; }
void TTable::GetFieldText(int, std::string& out) { out.clear(); }

void TTable::InternalOpen() { throw EDBEngineError("Table reader not built yet", {tableName_}); }
void TTable::InternalClose() noexcept { cursor_.reset(); }
bool TTable::InternalFirst() { return false; }
bool TTable::InternalNext() { return false; }
