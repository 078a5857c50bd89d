#include "app/cli/TerminalPrompts.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>  // explicit_bzero
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "db/Exception.h"
#include "db/crypt/Cipher.h"
#include "db/os/Posix.h"
#include "db/text/TextLines.h"
#include "db/text/Utf8.h"
#include "db/text/Windows1252.h"

namespace {

constexpr std::string_view kRejectedText = "The password was not accepted. Try again.\n";
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void Wipe(std::string& secret) { explicit_bzero(secret.data(), secret.size()); }

// A prompt that cannot be shown does not stop the question.
void WriteAll(int fd, std::string_view text) { posix::WriteAll(fd, text); }

// The terminal whose echo is off, for the signal handlers: its settings as
// the user had them and as the question needs them, and the pipe that tells
// the question that the program was continued after a stop.
volatile sig_atomic_t g_quietTerminal = -1;
volatile sig_atomic_t g_continuedPipe = -1;
termios g_userSettings;
termios g_quietSettings;
struct sigaction g_stopAction;

void RestoreTerminalAndEnd(int signalNumber) {
  if (g_quietTerminal >= 0) ::tcsetattr(g_quietTerminal, TCSAFLUSH, &g_userSettings);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// Ctrl+Z: the terminal goes back to the user's settings while the program is
// stopped (the shell gets it as it was), and echo off again when it goes on.
void StopWithTheUsersTerminal(int signalNumber) {
  const int saved = errno;
  if (g_quietTerminal >= 0) ::tcsetattr(g_quietTerminal, TCSANOW, &g_userSettings);
  ::signal(signalNumber, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(signalNumber);  // stops here, until SIGCONT
  ::sigaction(signalNumber, &g_stopAction, nullptr);
  // Where nothing stopped (a process group with no shell to return to), no
  // SIGCONT follows: the terminal is made quiet again here.
  if (g_quietTerminal >= 0) ::tcsetattr(g_quietTerminal, TCSANOW, &g_quietSettings);
  errno = saved;
}

// Continued (fg after Ctrl+Z, kill -CONT): the shell may have put echo back on.
// Off again, with what was typed meanwhile dropped; the question is told to
// ask again.
void QuietAgainOnContinue(int) {
  const int saved = errno;
  if (g_quietTerminal >= 0) ::tcsetattr(g_quietTerminal, TCSAFLUSH, &g_quietSettings);
  if (g_continuedPipe >= 0) {
    const char byte = 'c';
    [[maybe_unused]] const ssize_t ignored = ::write(g_continuedPipe, &byte, 1);
  }
  errno = saved;
}

// Echo off on a terminal for as long as it lives; nothing on anything else.
class QuietTerminal {
 public:
  explicit QuietTerminal(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) return;
    // Without the pipe (no descriptor left) echo still goes off; only the
    // question is not asked again after a stop.
    if (int pipeFds[2]; ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0) {
      continuedRead_ = posix::UniqueFd(pipeFds[0]);
      continuedWrite_ = posix::UniqueFd(pipeFds[1]);
    }
    g_userSettings = settings;
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    g_quietSettings = settings;
    g_continuedPipe = continuedWrite_.get();
    g_quietTerminal = fd;

    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = RestoreTerminalAndEnd;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &action, &old_[i]);
    action.sa_handler = StopWithTheUsersTerminal;
    action.sa_flags = SA_RESTART;
    g_stopAction = action;
    ::sigaction(SIGTSTP, &action, &oldStop_);
    action.sa_handler = QuietAgainOnContinue;
    ::sigaction(SIGCONT, &action, &oldContinue_);

    if (::tcsetattr(fd, TCSAFLUSH, &g_quietSettings) == 0) fd_ = fd;
  }
  ~QuietTerminal() {
    if (g_quietTerminal < 0) return;
    ::sigaction(SIGCONT, &oldContinue_, nullptr);
    ::sigaction(SIGTSTP, &oldStop_, nullptr);
    if (fd_ >= 0) ::tcsetattr(fd_, TCSAFLUSH, &g_userSettings);
    g_quietTerminal = -1;
    g_continuedPipe = -1;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &old_[i], nullptr);
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;
  bool Quiet() const { return fd_ >= 0; }
  // Readable once the program was continued after a stop; -1 when not quiet
  // or without the pipe.
  int ContinuedFd() const { return Quiet() ? continuedRead_.get() : -1; }

 private:
  int fd_ = -1;
  posix::UniqueFd continuedRead_;
  posix::UniqueFd continuedWrite_;
  struct sigaction old_[std::size(kEndingSignals)]{};
  struct sigaction oldStop_ {};
  struct sigaction oldContinue_ {};
};

enum class TRead { kLine, kEnd, kContinued };

// Waits until `in` can be read, or `continued` (when not -1) tells that the
// program was continued: then true, once the pipe is drained.
bool WaitForInput(int in, int continued) {
  if (continued < 0) return false;
  for (;;) {
    pollfd fds[2] = {{in, POLLIN, 0}, {continued, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;  // the read then tells what is wrong
    }
    if (fds[1].revents & POLLIN) {
      char drained[16];
      while (::read(continued, drained, sizeof drained) > 0) {
      }
      return true;
    }
    return false;
  }
}

// One line from `in` into `line`, without its line break: kEnd at the end of
// input before any character, kContinued (the line so far wiped) when the
// program was continued after a stop meanwhile. Grows its buffer by hand so
// that no copy of what was typed is left behind in freed memory.
TRead ReadLine(int in, std::string& line, int continued = -1) {
  line.clear();
  line.reserve(256);
  bool any = false;
  for (;;) {
    if (WaitForInput(in, continued)) {
      Wipe(line);
      line.clear();
      return TRead::kContinued;
    }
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
  return any ? TRead::kLine : TRead::kEnd;
}

std::optional<std::string> ReadLine(int in) {
  std::string line;
  if (ReadLine(in, line) == TRead::kEnd) return std::nullopt;
  return line;
}

// The typed line as the engine's bytes; the typed copy is wiped.
std::optional<std::string> ForEngine(std::optional<std::string> typed) {
  if (!typed) return std::nullopt;
  std::string bytes = Utf8ToEngineText(*typed);
  Wipe(*typed);
  return bytes;
}

[[noreturn]] void CannotRead(const std::string& path, const std::string& reason) {
  throw Exception("Cannot read the password file " + EscapeControls(path) + ": " + reason);
}

}  // namespace

std::optional<std::string> ReadSecretLine(int in, int out, std::string_view prompt) {
  std::string line;
  TRead read;
  {
    const QuietTerminal quiet(in);
    do {
      WriteAll(out, prompt);
      read = ReadLine(in, line, quiet.ContinuedFd());
    } while (read == TRead::kContinued);
    if (quiet.Quiet()) WriteAll(out, "\n");  // the user's Enter, which the terminal did not echo
  }
  if (read == TRead::kEnd) return std::nullopt;
  return line;
}

std::optional<std::string> TTerminalPrompts::AskTablePassword(const std::string& tableName, bool rejected) {
  if (rejected) WriteAll(out_, kRejectedText);
  return ForEngine(ReadSecretLine(in_, out_, "Password for table " + EscapeControls(tableName) + ": "));
}

std::optional<std::string> TTerminalPrompts::AskLogin(const std::string& aliasName, std::string& userName,
                                                      bool rejected) {
  if (rejected) WriteAll(out_, kRejectedText);
  WriteAll(out_, "Database Login: " + EscapeControls(aliasName) + "\nUser Name [" + EscapeControls(userName) + "]: ");
  const std::optional<std::string> typedName = ReadLine(in_);
  if (!typedName) return std::nullopt;
  std::optional<std::string> password = ForEngine(ReadSecretLine(in_, out_, "Password: "));
  if (password && !typedName->empty()) userName = Utf8ToEngineText(*typedName);
  return password;
}

TPasswordFilePrompts::TPasswordFilePrompts(std::string path, std::vector<std::string> passwords)
    : path_(std::move(path)), passwords_(std::move(passwords)) {}

TPasswordFilePrompts::~TPasswordFilePrompts() {
  for (std::string& password : passwords_) Wipe(password);
}

std::unique_ptr<TPasswordFilePrompts> TPasswordFilePrompts::FromFile(const std::string& path) {
  int error = 0;
  const posix::UniqueFd fd = posix::Open(path, O_RDONLY | O_NOCTTY, 0, &error);
  if (!fd) CannotRead(path, posix::ErrorText(error));
  // Room for all of it at once: the bytes are never copied to a larger buffer.
  std::string text;
  text.reserve(kMostPasswordFileBytes + 1);
  struct WipeText {
    std::string& text;
    ~WipeText() { Wipe(text); }
  } wipeText{text};
  if ((error = posix::ReadAll(fd.get(), kMostPasswordFileBytes, text)) != 0) {
    CannotRead(path, error == EFBIG ? "it holds more than 1 MiB" : posix::ErrorText(error));
  }

  std::vector<std::string> passwords;
  struct WipePasswords {
    std::vector<std::string>& passwords;
    bool taken = false;
    ~WipePasswords() {
      if (taken) return;
      for (std::string& password : passwords) Wipe(password);
    }
  } wipePasswords{passwords};
  const std::vector<TTextLine> lines = SplitTextLines(text);
  passwords.reserve(lines.size());  // never moved to a larger buffer, which would leave copies behind
  for (const TTextLine& line : lines) {
    passwords.push_back(Utf8ToEngineText(line.content));
    if (passwords.back().size() > pxcrypt::kLongestPassword) {
      CannotRead(path, "its line " + std::to_string(passwords.size()) +
                           " is longer than any password a table can hold (" +
                           std::to_string(pxcrypt::kLongestPassword) + " bytes)");
    }
  }
  auto prompts = std::make_unique<TPasswordFilePrompts>(path, std::move(passwords));
  wipePasswords.taken = true;
  return prompts;
}

std::optional<std::string> TPasswordFilePrompts::Next() {
  if (next_ >= passwords_.size()) return std::nullopt;
  return passwords_[next_++];
}

std::optional<std::string> TPasswordFilePrompts::AskTablePassword(const std::string&, bool rejected) {
  // The password handed to the question before: wrong when it asks again; it
  // opened its table when another question begins, and the engine tries it on
  // every table after that without asking.
  if (handedToTable_ && rejected) ++spent_;
  handedToTable_ = false;
  if (!rejected) spentBeforeThisTable_ = spent_;
  std::optional<std::string> password = Next();
  handedToTable_ = password.has_value();
  return password;
}

std::optional<std::string> TPasswordFilePrompts::AskLogin(const std::string&, std::string&, bool) {
  handedToTable_ = false;
  std::optional<std::string> password = Next();
  if (password) ++spent_;  // a login's password is never tried on a table
  return password;
}

std::string TPasswordFilePrompts::WhyNoPassword(const std::string& tablePath) const {
  if (passwords_.empty()) return "The password file holds no password for " + tablePath + ".";
  if (spentBeforeThisTable_ > 0) return "The password file has no more passwords for " + tablePath + ".";
  if (passwords_.size() == 1) return "The only password in " + path_ + " does not open " + tablePath + ".";
  return "None of the " + std::to_string(passwords_.size()) + " passwords in " + path_ + " opens " + tablePath + ".";
}
