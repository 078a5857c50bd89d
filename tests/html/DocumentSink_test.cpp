// The block document: pieces kept in order in blocks that never move, a
// piece larger than a block in a block of its own, the memory check against
// the probe of available memory, and the blocks made ready ahead.
#include "html/DocumentSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "db/os/Memory.h"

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

// Fills `blocks` blocks of the document, each with its own letter, pausing
// between them as a composer does, until `enough` says so.
std::string FillBlocks(TBlockDocument& document, std::size_t blockSize, int blocks,
                       const std::function<bool()>& enough) {
  std::string expected;
  for (int i = 0; i < blocks && !enough(); ++i) {
    const std::string piece(blockSize, static_cast<char>('a' + i % 26));
    document.Append(piece);
    expected += piece;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return expected;
}

// A document that expects many blocks gets them ready ahead; the text is the
// same whichever blocks were ready, and after Clear the document starts anew.
TEST_F(BlockDocumentMemory, LargeDocumentTakesBlocksMadeReadyAhead) {
  g_available = std::uint64_t{1} << 40;
  constexpr std::size_t kBlock = std::size_t{64} << 10;
  TBlockDocument document(kBlock);
  document.Append("<Table>");
  document.Forecast(400 * kBlock, 200);
  std::string expected = "<Table>" + FillBlocks(document, kBlock, 400, [&] { return document.BlocksTakenReady() >= 3; });
  EXPECT_GE(document.BlocksTakenReady(), 3u);
  document.Append("</Table>");
  expected += "</Table>";
  EXPECT_EQ(document.Text(), expected);

  document.Clear();
  EXPECT_EQ(document.BlocksTakenReady(), 0u);
  document.Append("again");
  EXPECT_EQ(document.Text(), "again");
}

// A small document, or blocks too small to be mapped, never start the thread.
TEST_F(BlockDocumentMemory, SmallDocumentMakesItsOwnBlocks) {
  g_available = std::uint64_t{1} << 40;
  for (const auto& [blockSize, forecastBlocks] :
       {std::pair{std::size_t{64} << 10, std::size_t{2}}, std::pair{std::size_t{1024}, std::size_t{1000}}}) {
    TBlockDocument document(blockSize);
    document.Forecast(forecastBlocks * blockSize, 100);
    const std::string expected = FillBlocks(document, blockSize, 10, [] { return false; });
    EXPECT_EQ(document.BlocksTakenReady(), 0u) << blockSize;
    EXPECT_EQ(document.Text(), expected);
  }
}

}  // namespace
