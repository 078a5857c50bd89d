#include "support/TestLocales.h"

#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Runs a program with its output in `log`; its exit status, or -1.
int Run(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The version line of localedef, part of what a compiled locale depends on.
const std::string& LocaledefVersion() {
  static const std::string version = [] {
    // A file of this process's own: other test processes ask at the same time.
    const fs::path log = fs::path(TestLocalePath()) / (".localedef-version." + std::to_string(getpid()));
    const int status = Run({"localedef", "--version"}, log);
    const std::string text = ReadText(log);
    std::error_code ignored;
    fs::remove(log, ignored);
    return status == 0 ? text.substr(0, text.find('\n')) : std::string();
  }();
  return version;
}

// Holds an exclusive lock on a file for the life of the object.
class FileLock {
 public:
  explicit FileLock(const fs::path& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

// Runs localedef on one source; the reason when it wrote no locale into `work`.
std::optional<std::string> RunLocaledef(const std::string& name, const std::string& source, const std::string& charmap,
                                        const fs::path& work) {
  const fs::path dir = TestLocalePath();
  const fs::path sourceFile = dir / (name + ".src");
  const fs::path log = dir / (name + ".log");
  std::error_code ignored;
  fs::remove_all(work, ignored);
  if (!WriteText(sourceFile, source)) return "cannot write " + sourceFile.string();
  // -c: write the locale despite warnings (categories the tests do not read are left out).
  const int status = Run({"localedef", "-c", "-i", sourceFile.string(), "-f", charmap, work.string()}, log);
  if (status != 0 && status != 1) {
    return "localedef failed for " + name + " (" +
           (status < 0 ? std::string("crashed") : "exit status " + std::to_string(status)) + "): " + ReadText(log);
  }
  if (!fs::exists(work / "LC_TIME")) return "localedef wrote no locale " + name + ": " + ReadText(log);
  return std::nullopt;
}

// Compiles the first of `sources` that localedef takes, unless the locale was
// compiled from the same inputs before.
std::optional<std::string> Compile(const std::string& name, const std::vector<std::string>& sources,
                                   const std::string& charmap) {
  const fs::path dir = TestLocalePath();
  if (dir.empty()) return "no folder for the test locales";
  if (LocaledefVersion().empty()) return "localedef cannot be run";
  std::string stamp = LocaledefVersion() + "\ncharmap " + charmap;
  for (const std::string& source : sources) stamp += "\n" + source;
  const fs::path target = dir / name;
  const fs::path stampFile = dir / (name + ".stamp");
  const FileLock lock(dir / (name + ".lock"));
  if (fs::exists(target / "LC_TIME") && ReadText(stampFile) == stamp) return std::nullopt;

  std::error_code ignored;
  fs::remove_all(target, ignored);
  fs::remove(stampFile, ignored);
  const fs::path work = dir / (name + ".new");
  std::optional<std::string> failure;
  for (const std::string& source : sources) {
    failure = RunLocaledef(name, source, charmap, work);
    if (!failure) break;
  }
  if (failure) return failure;
  std::error_code error;
  fs::rename(work, target, error);
  if (error) return "cannot move the locale to " + target.string() + ": " + error.message();
  if (!WriteText(stampFile, stamp)) return "cannot write " + stampFile.string();
  return std::nullopt;
}

// A folder of this process, removed when it ends.
class ProcessFolder {
 public:
  ProcessFolder() {
    std::string pattern = (fs::temp_directory_path() / "zerv-locales-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ProcessFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::string TestLocalePath() {
  static const std::string path = []() -> std::string {
    if (const char* binary = std::getenv("ZERV_TEST_BINARY_DIR"); binary != nullptr && *binary != '\0') {
      const fs::path dir = fs::path(binary) / "test-locales";
      std::error_code ignored;
      fs::create_directories(dir, ignored);
      return dir.string();
    }
    static const ProcessFolder folder;
    return folder.Path();
  }();
  return path;
}

void UseTestLocales() { setenv("LOCPATH", TestLocalePath().c_str(), 1); }

std::optional<std::string> MakeSystemTestLocale(const std::string& name, const std::string& base,
                                                const std::string& charmap) {
  const fs::path file = fs::path("/usr/share/i18n/locales") / base;
  if (!fs::exists(file)) return "no locale source " + file.string() + " (Debian's locales package)";
  // Only the categories that the program reads, which compiles fast; some
  // sources cannot be copied so (localedef crashes on ja_JP's): then all of it.
  std::string part = "comment_char %\nescape_char /\nLC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n";
  for (const char* category : {"LC_NUMERIC", "LC_MONETARY", "LC_TIME"}) {
    part += std::string(category) + "\ncopy \"" + base + "\"\nEND " + category + "\n";
  }
  return Compile(name, {part, ReadText(file)}, charmap);
}

std::optional<std::string> MakeTestLocaleFromSource(const std::string& name, const std::string& source,
                                                    const std::string& charmap) {
  return Compile(name, {source}, charmap);
}

std::string UninstalledLocaleName(const std::string& base) { return base + ".NO-SUCH-CHARSET"; }

std::optional<std::string> CheckUninstalled(const std::string& name) {
  // Each category the program reads, as it opens them: with LC_CTYPE.
  for (const int category : {LC_NUMERIC_MASK, LC_MONETARY_MASK, LC_TIME_MASK}) {
    const locale_t locale = newlocale(category | LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == nullptr) continue;
    freelocale(locale);
    return "the C library has a locale " + name + " on this system, which the test takes as not installed";
  }
  return std::nullopt;
}
