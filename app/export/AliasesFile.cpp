#include "app/export/AliasesFile.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "db/Aliases.h"
#include "db/Exception.h"

namespace {

constexpr mode_t kNewFileMode = 0600;

[[noreturn]] void CannotWrite(const std::string& filePath, const std::string& reason) {
  throw Exception("Cannot write the aliases file " + filePath + ": " + reason);
}

std::string ErrorText(const QFileDevice& file) { return file.errorString().toStdString(); }

}  // namespace

void SaveAliasPath(const std::string& filePath, const std::string& aliasName, const std::string& folder) {
  if (!PathFitsAliasesFile(folder)) {
    throw Exception("The folder " + folder + " cannot be kept in the aliases file " + filePath +
                    ": its name has a line break or blanks at either end");
  }

  std::string text;
  mode_t mode = kNewFileMode;
  struct stat info {};
  if (::stat(filePath.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) CannotWrite(filePath, "it is not a regular file");
    std::ifstream in(filePath, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || !in.is_open()) CannotWrite(filePath, "it cannot be read");
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT && errno != ENOTDIR) {  // a missing file or folder is made below
    CannotWrite(filePath, std::strerror(errno));
  }

  const QString name = QFile::decodeName(filePath.c_str());
  const QString parent = QFileInfo(name).absolutePath();
  if (!QDir().mkpath(parent))
    CannotWrite(filePath, "its folder " + QFile::encodeName(parent).toStdString() + " cannot be made");

  const std::string updated = WithAliasPath(text, aliasName, folder);
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly)) CannotWrite(filePath, ErrorText(file));
  if (file.write(updated.data(), static_cast<qint64>(updated.size())) != static_cast<qint64>(updated.size())) {
    const std::string reason = ErrorText(file);
    file.cancelWriting();
    CannotWrite(filePath, reason);
  }
  if (::fchmod(file.handle(), mode) != 0) {
    const std::string reason = std::strerror(errno);
    file.cancelWriting();
    CannotWrite(filePath, reason);
  }
  if (!file.commit()) CannotWrite(filePath, ErrorText(file));
}
