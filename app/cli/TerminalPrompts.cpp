#include "app/cli/TerminalPrompts.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>  // explicit_bzero
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "db/Exception.h"
#include "db/os/Posix.h"
#include "db/text/Windows1252.h"

namespace {

constexpr std::string_view kRejectedText = "The password was not accepted. Try again.\n";
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void Wipe(std::string& secret) { explicit_bzero(secret.data(), secret.size()); }

// A prompt that cannot be shown does not stop the question.
void WriteAll(int fd, std::string_view text) { posix::WriteAll(fd, text); }

// The terminal whose echo is off, for the signal handler to put it right.
int g_quietTerminal = -1;
termios g_terminalSettings;

void RestoreTerminalAndEnd(int signalNumber) {
  if (g_quietTerminal >= 0) ::tcsetattr(g_quietTerminal, TCSAFLUSH, &g_terminalSettings);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// Echo off on a terminal for as long as it lives; nothing on anything else.
class QuietTerminal {
 public:
  explicit QuietTerminal(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) return;
    g_terminalSettings = settings;
    g_quietTerminal = fd;
    struct sigaction action {};
    action.sa_handler = RestoreTerminalAndEnd;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &action, &old_[i]);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (::tcsetattr(fd, TCSAFLUSH, &settings) == 0) fd_ = fd;
  }
  ~QuietTerminal() {
    if (g_quietTerminal < 0) return;
    if (fd_ >= 0) ::tcsetattr(fd_, TCSAFLUSH, &g_terminalSettings);
    g_quietTerminal = -1;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &old_[i], nullptr);
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;
  bool Quiet() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  struct sigaction old_[std::size(kEndingSignals)]{};
};

// One line from `in`, without its line break; nullopt at the end of input
// before any character. Grows its buffer by hand so that no copy of what was
// typed is left behind in freed memory.
std::optional<std::string> ReadLine(int in) {
  std::string line;
  line.reserve(256);
  bool any = false;
  for (;;) {
    char c;
    const ssize_t got = ::read(in, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    any = true;
    if (c == '\n') break;
    if (line.size() == line.capacity()) {
      std::string larger;
      larger.reserve(2 * line.capacity());
      larger.assign(line);
      Wipe(line);
      line.swap(larger);
    }
    line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!any) return std::nullopt;
  return line;
}

// The typed line as the engine's bytes; the typed copy is wiped.
std::optional<std::string> ForEngine(std::optional<std::string> typed) {
  if (!typed) return std::nullopt;
  std::string bytes = Utf8ToEngineText(*typed);
  Wipe(*typed);
  return bytes;
}

}  // namespace

std::optional<std::string> ReadSecretLine(int in, int out, std::string_view prompt) {
  std::optional<std::string> line;
  {
    const QuietTerminal quiet(in);
    WriteAll(out, prompt);
    line = ReadLine(in);
    if (quiet.Quiet()) WriteAll(out, "\n");  // the user's Enter, which the terminal did not echo
  }
  return line;
}

std::optional<std::string> TTerminalPrompts::AskTablePassword(const std::string& tableName, bool rejected) {
  if (rejected) WriteAll(out_, kRejectedText);
  return ForEngine(ReadSecretLine(in_, out_, "Password for table " + tableName + ": "));
}

std::optional<std::string> TTerminalPrompts::AskLogin(const std::string& aliasName, std::string& userName,
                                                      bool rejected) {
  if (rejected) WriteAll(out_, kRejectedText);
  WriteAll(out_, "Database Login: " + aliasName + "\nUser Name [" + userName + "]: ");
  const std::optional<std::string> typedName = ReadLine(in_);
  if (!typedName) return std::nullopt;
  std::optional<std::string> password = ForEngine(ReadSecretLine(in_, out_, "Password: "));
  if (password && !typedName->empty()) userName = Utf8ToEngineText(*typedName);
  return password;
}

TPasswordFilePrompts::TPasswordFilePrompts(std::string& text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    if (end > begin && text[end - 1] == '\r') --end;
    passwords_.push_back(Utf8ToEngineText(std::string_view(text).substr(begin, end - begin)));
    begin = next;
  }
  Wipe(text);
}

TPasswordFilePrompts::~TPasswordFilePrompts() {
  for (std::string& password : passwords_) Wipe(password);
}

std::unique_ptr<TPasswordFilePrompts> TPasswordFilePrompts::FromFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw Exception("Cannot read the password file " + path + ": " + strerror(errno));
  std::string text;
  text.reserve(4096);
  char block[4096];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      explicit_bzero(block, sizeof block);
      Wipe(text);
      throw Exception("Cannot read the password file " + path + ": " + strerror(error));
    }
    if (got == 0) break;
    if (text.size() + static_cast<std::size_t>(got) > text.capacity()) {
      std::string larger;
      larger.reserve(2 * (text.size() + static_cast<std::size_t>(got)));
      larger.assign(text);
      Wipe(text);
      text.swap(larger);
    }
    text.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  explicit_bzero(block, sizeof block);
  return std::make_unique<TPasswordFilePrompts>(text);
}

std::optional<std::string> TPasswordFilePrompts::Next() {
  if (next_ >= passwords_.size()) return std::nullopt;
  return passwords_[next_++];
}

std::optional<std::string> TPasswordFilePrompts::AskTablePassword(const std::string&, bool) { return Next(); }

std::optional<std::string> TPasswordFilePrompts::AskLogin(const std::string&, std::string&, bool) { return Next(); }
