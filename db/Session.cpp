#include "db/Session.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "db/Aliases.h"
#include "db/EDBEngineError.h"
#include "db/Wildcard.h"
#include "db/crypt/Protection.h"

namespace {

std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// Names compared without regard to case, ties by their bytes.
bool ListingOrder(const std::string& a, const std::string& b) {
  const std::string fa = FoldedName(a), fb = FoldedName(b);
  return fa != fb ? fa < fb : a < b;
}

}  // namespace

struct TSession::State {
  // Connected aliases: folded name -> folder of the tables.
  std::map<std::string, std::string> folders;
};

TSession::TSession() : state_(std::make_unique<State>()) {}
TSession::~TSession() = default;

TSession& TSession::Default() {
  static TSession session;
  return session;
}

std::string TSession::AliasFolder(const std::string& databaseName) {
  const std::string key = FoldedName(databaseName);
  if (auto it = state_->folders.find(key); it != state_->folders.end()) return it->second;
  if (databaseName.empty()) throw EDBEngineError("No database name given: the table needs an alias.");
  const std::string filePath = AliasesFilePath();
  const TAliasSettings settings = LoadAlias(filePath, databaseName);
  CheckAliasFolder(settings, filePath);
  if (settings.userName) {
    VerifyAliasLogin(*this, databaseName, *settings.userName, settings.passwordHash.value_or(""));
  }
  state_->folders.emplace(key, settings.path);
  return settings.path;
}

void TSession::GetTableNames(const std::string& databaseName, const std::string& pattern, bool extensions,
                             bool /*systemTables: a folder of tables holds none*/, std::vector<std::string>& list) {
  list.clear();
  const std::string folder = AliasFolder(databaseName);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    const int error = errno;
    throw EDBEngineError("Cannot list the tables of alias '" + databaseName + "': " + std::strerror(error),
                         {"Folder: " + folder});
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !MatchesMask(name, pattern)) continue;
    struct stat info {};
    // A symbolic link counts when it leads to a regular file.
    if (::stat((folder + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(), ListingOrder);
  for (std::string& name : names) {
    if (!extensions) {
      if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot != 0) name.resize(dot);
    }
    list.push_back(std::move(name));
  }
}

void TSession::Reset() {
  state_ = std::make_unique<State>();
  rememberedPasswords_.clear();
}
