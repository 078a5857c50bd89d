/*
 * Writes a table with one real memo and null records after it, then copies the first record's
 * bytes over the others so that all refer to the same memo. The memo file is thinned out last.
 */
#include "support/RepeatedMemoTable.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "support/TempDir.h"
#include "tools/pxwriter/ParadoxWriter.h"

namespace px = pxwriter;

void WriteRepeatedMemoTable(const std::string& dbPath, int records, std::size_t memoBytes) {
  constexpr std::size_t kRecordSize = 11;  // one memo field: a byte of leader and the descriptor
  // 4090 / 11 gives 371 records to a block.
  constexpr std::size_t kPerBlock = (4096 - 6) / kRecordSize;
  std::vector<std::vector<px::Value>> rows{{px::Str(std::string(memoBytes, 'x'))}};
  for (int i = 1; i < records; ++i) rows.push_back({px::Null()});
  px::WriteTableFiles(dbPath, {{'M', 11, "Note"}}, rows);
  std::string bytes = ReadFileBytes(dbPath);
  const std::string record = bytes.substr(px::BlockOffset(bytes, 1) + 6, kRecordSize);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // Blocks count from 1: record 371 is the first of block 2, right after its 6-byte header.
    const std::size_t at = px::BlockOffset(bytes, static_cast<int>(i / kPerBlock) + 1) + 6 + i % kPerBlock * kRecordSize;
    bytes.replace(at, kRecordSize, record);
  }
  WriteFileBytes(dbPath, bytes);
  // Clearing the low byte leaves a file offset that is a multiple of 256.
  const std::uint32_t memoBlock = px::GetU32(record, 1) & 0xFFFFFF00u;
  const std::string mbPath = dbPath.substr(0, dbPath.size() - 3) + ".MB";
  const int mb = ::open(mbPath.c_str(), O_WRONLY);
  if (mb < 0) throw std::runtime_error("cannot open " + mbPath);
  // Best effort: where holes cannot be punched the memo file stays whole.
  ::fallocate(mb, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, memoBlock + 4096,
              static_cast<off_t>((memoBytes + 9 - 4096) & ~std::size_t{4095}));
  ::close(mb);
}
