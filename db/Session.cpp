/*
 * Turns database names into folders and lists the tables in them. AliasFolder connects an alias
 * once and remembers its folder; GetTableNames lists that folder, and FindEntryIgnoringCase
 * answers from the same stored listing. Both maps live in State, keyed by folded alias name and by
 * folder path. Failures to connect or to list surface as EDBEngineError, while an unreadable
 * folder in a lookup merely has no entries.
 */
#include "db/Session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>

#include "db/Aliases.h"
#include "db/EDBEngineError.h"
#include "db/Wildcard.h"
#include "db/os/Posix.h"
#include "db/text/Ascii.h"

namespace {

// Names compared without regard to case, ties by their bytes.
bool ListingOrder(const std::string& a, const std::string& b) {
  const std::string fa = AsciiLowered(a), fb = AsciiLowered(b);
  // The byte comparison makes this a total order, so std::sort gives one result for names that
  // differ only in case: "A.DB" comes before "a.db", as 'A' is 0x41 and 'a' is 0x61.
  return fa != fb ? fa < fb : a < b;
}

}  // namespace

struct TSession::State {
  // Connected aliases: folded name -> folder of the tables.
  std::map<std::string, std::string> folders;
  // Folders listed: folder -> (folded name -> the first such name in listing order).
  std::map<std::string, std::unordered_map<std::string, std::string>> listings;
};

namespace {

// Every entry of `folder` but "." and "..", in listing order; false when it cannot be read.
bool ListFolder(const std::string& folder, std::vector<std::string>& names, int& error) {
  std::vector<posix::FolderEntry> entries;
  error = posix::ListFolder(folder, entries);
  if (error != 0) return false;
  names.reserve(entries.size());
  for (posix::FolderEntry& entry : entries) names.push_back(std::move(entry.name));
  std::sort(names.begin(), names.end(), ListingOrder);
  return true;
}

// Why the entry at `path` is no table, or nullopt when it is a regular file
// (or a link to one).
std::optional<std::string> WhyNoTable(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a regular file passes here; lstat is needed afterwards only
  // to word the reason.
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode)) return std::nullopt;
    std::string reason = "it is ";
    // lstat overwrites `info` with the link itself, hence the second stat below: the type named
    // must be that of the link's target.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
      reason += "a symbolic link to ";
      ::stat(path.c_str(), &info);
    }
    return reason.append(posix::FileTypeName(info.st_mode)).append(", not a regular file");
  }
  // Saved at once, because the lstat below may change errno. ENOENT for an entry that lstat still
  // finds means a dangling link.
  const int error = errno;
  struct stat link {};
  if (error == ENOENT && ::lstat(path.c_str(), &link) == 0) {
    return std::string("it is a symbolic link that leads nowhere");
  }
  return posix::ErrorText(error);
}

std::unordered_map<std::string, std::string> FoldedListing(const std::vector<std::string>& names) {
  std::unordered_map<std::string, std::string> listing;
  // emplace keeps the entry already there, so the order of `names` decides which of several
  // spellings wins: of "A.DB" and "a.db", sorted, "A.DB" stays.
  for (const std::string& name : names) listing.emplace(AsciiLowered(name), name);
  return listing;
}

}  // namespace

TSession::TSession() : state_(std::make_unique<State>()) {}
TSession::~TSession() = default;

TSession& TSession::Default() {
  static TSession session;
  return session;
}

bool TSession::IsFolderName(const std::string& databaseName) {
  return !databaseName.empty() && databaseName.front() == '/';
}

std::string TSession::AliasFolder(const std::string& databaseName) {
  // A folder name returns before any lookup, so it is never stored as a connected alias.
  if (IsFolderName(databaseName)) return databaseName;
  const std::string key = AsciiLowered(databaseName);
  if (auto it = state_->folders.find(key); it != state_->folders.end()) return it->second;
  if (databaseName.empty()) throw EDBEngineError("No database name given: the table needs an alias.");
  const std::string filePath = AliasesFilePath();
  const TAliasSettings settings = LoadAlias(filePath, databaseName);
  CheckAliasFolder(settings, filePath);
  if (settings.userName) {
    login_.VerifyAlias(databaseName, *settings.userName, settings.passwordHash.value_or(""));
  }
  // Reached only when the folder check and any login have passed; a throw above leaves the alias
  // unconnected, and the next call goes through both again.
  state_->folders.emplace(key, settings.path);
  return settings.path;
}

void TSession::GetTableNames(const std::string& databaseName, const std::string& pattern, bool extensions,
                             bool /*systemTables: a folder of tables holds none*/, std::vector<std::string>& list,
                             std::vector<TLeftOutEntry>* leftOut) {
  // Cleared before anything can throw, so a failed call leaves it empty. `leftOut` is only
  // appended to.
  list.clear();
  const std::string folder = AliasFolder(databaseName);
  std::vector<std::string> entries;
  int error = 0;
  if (!ListFolder(folder, entries, error)) {
    const std::string of = IsFolderName(databaseName) ? "the folder " + folder : "alias '" + databaseName + "'";
    throw EDBEngineError("Cannot list the tables of " + of + ": " + posix::ErrorText(error), {"Folder: " + folder});
  }
  // Stores the unfiltered entries, replacing any older listing, so that lookups also find files
  // outside `pattern`, such as a table's memo file.
  state_->listings[folder] = FoldedListing(entries);
  std::vector<std::string> names;
  for (const std::string& name : entries) {
    if (!MatchesMask(name, pattern)) continue;
    // A symbolic link counts when it leads to a regular file.
    const std::string path = folder + "/" + name;
    if (std::optional<std::string> reason = WhyNoTable(path)) {
      if (leftOut) leftOut->push_back({name, path, std::move(*reason)});
      continue;
    }
    names.push_back(name);
  }
  for (std::string& name : names) {
    if (!extensions) {
      // Only the last extension goes: "a.b.DB" becomes "a.b". A name whose only dot comes first,
      // such as ".DB", stays whole rather than becoming empty.
      if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot != 0) name.resize(dot);
    }
    list.push_back(std::move(name));
  }
}

std::optional<std::string> TSession::FindEntryIgnoringCase(const std::string& folder, const std::string& name) {
  auto it = state_->listings.find(folder);
  if (it == state_->listings.end()) {
    std::vector<std::string> entries;
    int error = 0;
    ListFolder(folder, entries, error);  // a folder that cannot be read has no entries
    // The listing is stored even when empty, so a folder that could not be read is not tried again
    // until GetTableNames lists it or Reset drops it.
    it = state_->listings.emplace(folder, FoldedListing(entries)).first;
  }
  const auto found = it->second.find(AsciiLowered(name));
  if (found == it->second.end()) return std::nullopt;
  return found->second;
}

void TSession::Reset() {
  // A fresh State drops connections and listings together. The prompts set on login_ are not
  // touched here.
  state_ = std::make_unique<State>();
  login_.RememberedPasswords().clear();
}
