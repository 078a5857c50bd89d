// Passwords asked on a terminal and read from a file.
#include "app/cli/TerminalPrompts.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "db/Exception.h"
#include "db/text/Windows1252.h"
#include "support/TempDir.h"
#include "support/TerminalScreen.h"

namespace {

// A pseudo-terminal: the program's side (`terminal`) and the user's (`user`).
class PseudoTerminal {
 public:
  PseudoTerminal() {
    if (::openpty(&user_, &terminal_, nullptr, nullptr, nullptr) != 0) user_ = terminal_ = -1;
  }
  ~PseudoTerminal() {
    if (user_ >= 0) ::close(user_);
    if (terminal_ >= 0) ::close(terminal_);
  }
  bool ok() const { return user_ >= 0; }
  int terminal() const { return terminal_; }

  // What the terminal shows, read until `until` has appeared (or a second passed without output).
  std::string ShownUntil(const std::string& until) {
    ReadShownUntil(user_, shown_, until);
    return shown_;
  }
  void Type(const std::string& keys) { ASSERT_EQ(::write(user_, keys.data(), keys.size()), ssize_t(keys.size())); }

 private:
  int user_ = -1;
  int terminal_ = -1;
  std::string shown_;
};

bool Echoes(int fd) {
  termios settings{};
  return ::tcgetattr(fd, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

TEST(TerminalPrompts, APasswordIsReadWithoutEcho) {
  PseudoTerminal pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  ASSERT_TRUE(Echoes(pty.terminal()));
  TTerminalPrompts prompts(pty.terminal(), pty.terminal());
  std::optional<std::string> answer;
  std::thread asker([&] { answer = prompts.AskTablePassword("ORDERS.DB", true); });
  // The keys are typed once the question is shown, as a user would.
  EXPECT_NE(pty.ShownUntil("Password for table ORDERS.DB: ").find("The password was not accepted. Try again.\r\n"),
            std::string::npos);
  pty.Type("s3cr\xC3\xA9t\n");
  asker.join();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "s3cr\xE9t");  // as the engine takes it: Windows-1252
  const std::string shown = pty.ShownUntil("ORDERS.DB: \r\n");
  EXPECT_EQ(shown.find("s3cr"), std::string::npos) << shown;
  EXPECT_TRUE(Echoes(pty.terminal()));  // the terminal is put back
}

TEST(TerminalPrompts, TheLoginKeepsTheNameOnAnEmptyAnswerAndTheEndOfInputCancels) {
  PseudoTerminal pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  TTerminalPrompts prompts(pty.terminal(), pty.terminal());
  std::string user = "me";
  std::optional<std::string> answer;
  std::thread asker([&] { answer = prompts.AskLogin("UserData", user, false); });
  EXPECT_NE(pty.ShownUntil("User Name [me]: ").find("Database Login: UserData\r\n"), std::string::npos);
  pty.Type("\n");
  pty.ShownUntil("Password: ");
  pty.Type("pw\n");
  asker.join();
  EXPECT_EQ(answer.value_or("(cancelled)"), "pw");
  EXPECT_EQ(user, "me");

  std::thread canceller([&] { answer = prompts.AskTablePassword("T.DB", false); });
  pty.ShownUntil("Password for table T.DB: ");
  pty.Type("\x04");  // Ctrl+D on an empty line: the end of input
  canceller.join();
  EXPECT_FALSE(answer.has_value());
  EXPECT_TRUE(Echoes(pty.terminal()));
}

TEST(TerminalPrompts, AFileOffersItsLinesInTurnThenCancels) {
  TempDir dir;
  WriteFileBytes(dir.File("pw"), "first\r\n\nthird \xC3\xA9\nlast");
  const std::unique_ptr<TPasswordFilePrompts> prompts = TPasswordFilePrompts::FromFile(dir.File("pw"));
  std::string user = "me";
  EXPECT_EQ(prompts->AskTablePassword("A.DB", false).value_or("(none)"), "first");
  EXPECT_EQ(prompts->AskLogin("UserData", user, false).value_or("(none)"), "");  // an empty line is a password
  EXPECT_EQ(prompts->AskTablePassword("A.DB", true).value_or("(none)"), "third \xE9");
  EXPECT_EQ(prompts->AskTablePassword("B.DB", false).value_or("(none)"), "last");
  EXPECT_FALSE(prompts->AskTablePassword("B.DB", true).has_value());
  EXPECT_EQ(user, "me");

  try {
    TPasswordFilePrompts::FromFile(dir.File("missing"));
    ADD_FAILURE() << "read";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot read the password file " + dir.File("missing") + ": No such file or directory");
  }
}

// What is typed or kept in the file, as the engine gets it.
TEST(Windows1252, TypedTextForTheEngine) {
  struct Case {
    const char* utf8;
    const char* expected;
  } cases[] = {
      {"secret", "secret"},
      {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xE9 \x80"},           // every character has a byte
      {"Caf\xC3\xA9 \xE4\xB8\xAD", "Caf\xC3\xA9 \xE4\xB8\xAD"},  // one has none: the UTF-8 as typed
      {"B\xFC" "cher", "B\xFC" "cher"},                         // not UTF-8: bytes kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToEngineText(c.utf8), c.expected);
  }
}

}  // namespace
