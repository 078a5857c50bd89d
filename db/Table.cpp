#include "db/Table.h"

#include <dirent.h>

#include "db/EDBEngineError.h"
#include "db/Session.h"
#include "db/Wildcard.h"
#include "db/crypt/Protection.h"
#include "db/paradox/File.h"
#include "db/paradox/TableReader.h"

class TTable::Cursor {
 public:
  explicit Cursor(std::unique_ptr<paradox::RandomAccessFile> file) : reader(std::move(file)) {}
  paradox::TableReader reader;
};

namespace {

// The memo file beside `tablePath`: its base name with ".MB" in any letter
// case. Sets `expected` to the path it would have; nullptr when it is missing.
std::unique_ptr<paradox::RandomAccessFile> OpenMemoFile(const std::string& tablePath, std::string& expected) {
  const std::size_t slash = tablePath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : tablePath.substr(0, slash);
  const std::string file = slash == std::string::npos ? tablePath : tablePath.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
  const bool lower = !file.empty() && file.back() >= 'a' && file.back() <= 'z';
  const std::string wanted = base + (lower ? ".mb" : ".MB");
  expected = folder + "/" + wanted;
  std::string found;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (!SameTextIgnoringCase(name, wanted)) continue;
      if (found.empty() || name == wanted) found = name;  // the same spelling as the table wins
    }
    ::closedir(dir);
  }
  if (found.empty()) return nullptr;
  expected = folder + "/" + found;
  return paradox::OpenReadOnlyFile(expected, "Memo file");
}

}  // namespace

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

int TTable::RecordCount() { return cursor_ ? static_cast<int>(cursor_->reader.RecordCount()) : -1; }
int TTable::RecNo() { return cursor_ ? static_cast<int>(cursor_->reader.RecNo()) : 0; }

bool TTable::GetFieldIsNull(int fieldNo) { return cursor_->reader.IsNull(fieldNo); }
std::int64_t TTable::GetFieldInteger(int fieldNo) { return cursor_->reader.Integer(fieldNo); }
double TTable::GetFieldFloat(int fieldNo) { return cursor_->reader.Float(fieldNo); }
TBcd TTable::GetFieldBcd(int fieldNo) { return cursor_->reader.Bcd(fieldNo); }
void TTable::GetFieldText(int fieldNo, std::string& out) { cursor_->reader.Text(fieldNo, out); }

void TTable::InternalOpen() {
  if (tableName_.empty()) throw EDBEngineError("No table name given.");
  // An absolute path names a folder of tables directly; anything else is an alias.
  const std::string folder =
      (!databaseName_.empty() && databaseName_.front() == '/') ? databaseName_ : session_->AliasFolder(databaseName_);
  const std::string path = folder + "/" + tableName_;
  auto cursor = std::make_unique<Cursor>(paradox::OpenReadOnlyFile(path, "Table"));
  paradox::TableReader& reader = cursor->reader;
  if (reader.NeedsMemoFile()) {
    std::string expected;
    auto memo = OpenMemoFile(path, expected);
    reader.AttachMemoFile(std::move(memo), expected);
  }
  if (reader.EncryptionValue() != 0) UnlockProtectedTable(*session_, tableName_, reader.EncryptionValue());
  reader.LoadChain();
  const auto& fields = reader.Fields();
  cursor_ = std::move(cursor);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    AddField(static_cast<int>(i), fields[i].fieldType, fields[i].name, fields[i].DeclaredSize());
  }
}

void TTable::InternalClose() noexcept { cursor_.reset(); }
bool TTable::InternalFirst() { return cursor_->reader.First(); }
bool TTable::InternalNext() { return cursor_->reader.Next(); }
