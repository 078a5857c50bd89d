#include "db/Table.h"

#include <sys/stat.h>

#include <optional>

#include "db/EDBEngineError.h"
#include "db/Session.h"
#include "db/paradox/File.h"
#include "db/paradox/TableReader.h"
#include "db/text/Ascii.h"

namespace {

bool EntryExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The memo file beside `tablePath`: its base name with ".MB" in any letter
// case. The usual spellings are tried first (the table's own with the case of
// its extension, with the other case, then all in capitals and all in small
// letters), then the session's listing of the folder. When it is missing the
// file is nullptr and the path the one it would have.
paradox::MemoFileLookup OpenMemoFile(TSession& session, const std::string& tablePath) {
  const std::size_t slash = tablePath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : tablePath.substr(0, slash);
  const std::string file = slash == std::string::npos ? tablePath : tablePath.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
  const bool lower = !file.empty() && file.back() >= 'a' && file.back() <= 'z';
  const std::string wanted = base + (lower ? ".mb" : ".MB");
  std::optional<std::string> found;
  for (const std::string& name :
       {wanted, base + (lower ? ".MB" : ".mb"), AsciiUppered(base) + ".MB", AsciiLowered(base) + ".mb"}) {
    if (EntryExists(folder + "/" + name)) {
      found = name;
      break;
    }
  }
  // The listing may be older than the folder: a name gone since is missing.
  if (!found) found = session.FindEntryIgnoringCase(folder, wanted);
  if (!found || !EntryExists(folder + "/" + *found)) return {nullptr, folder + "/" + wanted};
  const std::string path = folder + "/" + *found;
  return {paradox::OpenReadOnlyFile(path, "Memo file"), path};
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

void TTable::SetTextOptions(const TTextOptions& text) {
  if (Active()) throw EDBEngineError("Cannot perform this operation on an open dataset");
  text_ = text;
}

void TTable::SetSalvage(bool salvage) {
  if (Active()) throw EDBEngineError("Cannot perform this operation on an open dataset");
  salvage_ = salvage;
}

const EDBEngineError* TTable::Damage() const { return damage_ ? damage_->First() : nullptr; }
std::vector<EDBEngineError> TTable::Damages() const {
  return damage_ ? damage_->Kept() : std::vector<EDBEngineError>();
}
std::size_t TTable::DamageCount() const { return damage_ ? damage_->Count() : 0; }

std::unique_ptr<paradox::TableReader> TTable::OpenReader() {
  if (tableName_.empty()) throw EDBEngineError("No table name given.");
  const std::string path = session_->AliasFolder(databaseName_) + "/" + tableName_;
  damage_ = salvage_ ? std::make_unique<paradox::SalvageReporter>() : nullptr;
  paradox::OpenOptions options;
  options.reporter = damage_.get();
  options.text = text_;
  options.unlock = [&](std::uint32_t value) { session_->Login().UnlockTable(tableName_, path, value); };
  return paradox::OpenTable(
      paradox::OpenReadOnlyFile(path, "Table"), [&] { return OpenMemoFile(*session_, path); }, options);
}
