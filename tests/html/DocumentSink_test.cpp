// The sinks of the export. The block document: pieces kept in order in
// blocks that never move, a piece larger than a block in a block of its own,
// the memory check against the probe of available memory. The file sink: the
// text written as it is composed, a write that falls short, the room check.
#include "html/DocumentSink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "db/os/Memory.h"
#include "db/os/Posix.h"
#include "support/TempDir.h"
#include "support/TestFileSystem.h"

namespace {

std::uint64_t g_available = 0;
int g_readings = 0;
std::uint64_t Probe() {
  ++g_readings;
  return g_available;
}

class BlockDocumentMemory : public testing::Test {
 protected:
  void SetUp() override {
    g_readings = 0;
    SetAvailableMemoryProbe(Probe);
  }
  void TearDown() override { SetAvailableMemoryProbe(nullptr); }
};

std::string FailureOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const ENotEnoughMemory& e) {
    return e.what();
  }
  return "no failure";
}

TEST(BlockDocument, KeepsPiecesInOrderWithoutMovingThem) {
  TBlockDocument document(16);
  EXPECT_EQ(document.BlockCount(), 0u);
  document.Append("0123456789");
  const char* const first = document.Block(0).data();
  document.Append("abcdefgh");            // does not fit beside the first: a new block
  document.Append(std::string(40, 'L'));  // larger than a block: one of its own
  char* room = document.Room(16);
  room[0] = 'x';
  room[1] = 'y';
  document.Advance(2);  // two of the sixteen taken
  document.Append("z");
  ASSERT_EQ(document.BlockCount(), 4u);
  EXPECT_EQ(document.Block(0), "0123456789");
  EXPECT_EQ(document.Block(0).data(), first);
  EXPECT_EQ(document.Block(1), "abcdefgh");
  EXPECT_EQ(document.Block(2), std::string(40, 'L'));
  EXPECT_EQ(document.Block(3), "xyz");
  EXPECT_EQ(document.Size(), 61u);
  EXPECT_EQ(document.Text(), "0123456789abcdefgh" + std::string(40, 'L') + "xyz");

  document.Clear();
  EXPECT_EQ(document.BlockCount(), 0u);
  EXPECT_EQ(document.Size(), 0u);
  document.Append("again");
  EXPECT_EQ(document.Text(), "again");
}

TEST_F(BlockDocumentMemory, ForecastBeyondTheMemoryThereIsFails) {
  g_available = 6'100'000'000;
  TBlockDocument document;
  document.Append(std::string(1000, 'h'));
  EXPECT_EQ(FailureOf([&] { document.Forecast(267'999'999'000, 100); }),
            "Not enough memory (268,000 MB needed, 6,100 MB available)");
  EXPECT_EQ(document.ExpectedSize(), 268'000'000'000u);
  EXPECT_EQ(FailureOf([&] { document.Forecast(6'000'000'000, 100); }), "no failure");
}

TEST_F(BlockDocumentMemory, PieceOfItsOwnBeyondTheMemoryFails) {
  g_available = 3'000'000;
  TBlockDocument document(1024);
  document.Append("head");
  EXPECT_EQ(FailureOf([&] { document.Room(2'500'000); }), "no failure");
  document.Advance(2'500'000);
  EXPECT_EQ(FailureOf([&] { document.Room(4'000'000); }), "Not enough memory (7 MB needed, 3 MB available)");
  EXPECT_EQ(document.Size(), 2'500'004u);  // the text so far stays
}

// The memory is read again as the document grows by an eighth of what was
// available at the last reading, so that memory taken meanwhile is noticed.
TEST_F(BlockDocumentMemory, MemoryTakenMeanwhileIsNoticed) {
  g_available = 80'000'000;
  TBlockDocument document(1024);
  document.Forecast(1000, 10);
  EXPECT_EQ(g_readings, 1);
  document.Append(std::string(5'000'000, 'a'));
  document.Forecast(1000, 10);
  EXPECT_EQ(g_readings, 1);  // still clear from the first reading
  g_available = 2'000'000;
  document.Append(std::string(6'000'000, 'b'));
  EXPECT_EQ(FailureOf([&] { document.Forecast(3'000'000, 10); }), "Not enough memory (14 MB needed, 2 MB available)");
  EXPECT_EQ(g_readings, 2);
}

// A block the system refuses says what failed, not a forecast's figures.
TEST_F(BlockDocumentMemory, RefusedBlockSaysWhatFailed) {
  g_available = UINT64_MAX;  // the memory check sees room enough
  TBlockDocument document(std::size_t{1} << 20);
  document.Append(std::string(3'500'000, 'a'));
  try {
    // More than any address space: the mapping is refused.
    document.Room(std::size_t{1} << 62);
    FAIL() << "no failure";
  } catch (const EAllocationFailed& e) {
    EXPECT_STREQ(e.what(), "Not enough memory (an allocation of 4,611,686,018,428 MB failed after 3 MB)");
  }
  EXPECT_EQ(document.Size(), 3'500'000u);
}

// The file sink: the text reaches the file in order, in writes of its buffer
// when the buffer is full, a piece larger than the buffer whole; nothing
// before the buffer fills.
TEST(FileSink, WritesTheTextInOrderAsTheBufferFills) {
  TempDir dir;
  const std::string path = dir.File("out");
  posix::UniqueFd fd = posix::Open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_TRUE(fd);
  TFileSink sink(fd.get(), 16);
  std::string expected;
  const auto add = [&](const std::string& piece) {
    sink.Append(piece);
    expected += piece;
  };
  add("0123456789");
  EXPECT_EQ(sink.Written(), 0u);
  EXPECT_EQ(ReadFileBytes(path), "");
  add("abcdefgh");  // does not fit beside the first: the first is written
  EXPECT_EQ(sink.Written(), 10u);
  add(std::string(40, 'L'));  // larger than the buffer: a buffer of its own
  char* room = sink.Room(16);
  room[0] = 'x';
  room[1] = 'y';
  sink.Advance(2);
  add("z");
  EXPECT_EQ(sink.Size(), 61u);
  EXPECT_EQ(ReadFileBytes(path), expected.substr(0, 58));
  sink.Finish();
  expected += "xyz";
  EXPECT_EQ(sink.Written(), 61u);
  EXPECT_EQ(ReadFileBytes(path), "0123456789abcdefgh" + std::string(40, 'L') + "xyz");
}

// A write that cannot complete: "Stream write error", the bytes written
// before it stay, and the sink takes nothing more. In a child, so that the
// size limit holds for nothing else; works as root too.
TEST(FileSink, ShortWriteFailsAndKeepsWhatWasWritten) {
  TempDir dir;
  const std::string path = dir.File("out");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{25, 25};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    posix::UniqueFd fd = posix::Open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    TFileSink sink(fd.get(), 16);
    int failures = 0;
    for (const char* piece : {"0123456789", "abcdefghij", "ABCDEFGHIJ", "klmnopqrst", "more"}) {
      try {
        sink.Append(piece);
      } catch (const EWriteError& e) {
        if (std::string(e.what()) != "Stream write error") ::_exit(1);
        ++failures;
      }
    }
    try {
      sink.Finish();
    } catch (const EWriteError&) {
      ++failures;
    }
    ::_exit(failures == 3 && sink.WriteErrno() == EFBIG && sink.Written() == 25 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: other message, 2: other failures, 3: no limit";
  EXPECT_EQ(ReadFileBytes(path), "0123456789abcdefghijABCDE");
}

// Forecasts against the room of the file system: a tmpfs of 1 MiB.
TEST(FileSink, ForecastBeyondTheFreeRoomFailsBeforeAnythingIsWritten) {
  TempDir dir;
  const std::filesystem::path small = dir.path() / "small";
  std::filesystem::create_directory(small);
  const TestFileSystem mounted = TestFileSystem::Tmpfs(small, 1 << 20);
  if (!mounted.Mounted()) GTEST_SKIP() << mounted.Why();
  posix::UniqueFd fd = posix::Open((small / "out").string(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_TRUE(fd);
  TFileSink sink(fd.get(), 4096);
  sink.Append("<Table>");
  sink.Forecast(900'000, 100);  // fits
  try {
    sink.Forecast(43'000'000'000, 100);
    FAIL() << "no failure";
  } catch (const ENotEnoughRoom& e) {
    EXPECT_STREQ(e.what(), "Not enough room (43,001 MB needed, 1 MB free)");
    EXPECT_EQ(e.Free(), std::uint64_t{1} << 20);
  }
  EXPECT_EQ(sink.Written(), 0u);
  // Later, with bytes written: the room counted is what is free and what
  // the document holds already.
  sink.Append(std::string(600'000, 'a'));
  sink.Finish();
  try {
    sink.Forecast(600'000, 100);
    FAIL() << "no failure";
  } catch (const ENotEnoughRoom& e) {
    EXPECT_EQ(e.Needed(), 1'200'007u);
    EXPECT_EQ(e.Free(), 1'046'471u);  // 446,464 free (whole pages) and the 600,007 written
  }
}

}  // namespace
