// Small tables as other writers leave them, written by our test writer, for
// the tests that read them through the engine and through a whole document:
//   kSectorCut     the last block ends with the 512-byte sector of its last record
//   kLaggingHeader the header counts 3 blocks and 6 records of a chain of 5 and 9
//   kBlankBcd      blanks stored without bit 6 (06 or 82 and zero digits), a
//                  zero, a value whose first byte lacks bit 6, a null
//   kPaddedBcd     32 decimals with filler nibbles past the 19th: 0.1229999999999999980,
//                  its negative, 0.9999, 0.99995, and filler within four decimals
//   kDoubleByte    code page 936 text with lead and trail bytes
// Each table's first column numbers its records where it has room for one.
#pragma once

#include <string>
#include <vector>

#include "tools/pxwriter/ParadoxWriter.h"

struct WriterHabit {
  const char* what;
  std::vector<pxwriter::Field> fields;
  std::vector<std::vector<pxwriter::Value>> rows;
  pxwriter::Options options;
};

enum WriterHabitIndex { kSectorCut, kLaggingHeader, kBlankBcd, kPaddedBcd, kDoubleByte };

inline std::vector<WriterHabit> WriterHabits() {
  using pxwriter::HexBytes;
  using pxwriter::Int;
  using pxwriter::Null;
  using pxwriter::RawValue;
  using pxwriter::Str;
  const std::string zeros(32, '0');
  std::vector<WriterHabit> habits(5);
  habits[kSectorCut] = {"the last block ends with the sector of its last record",
                        {{'I', 0, "N"}, {'A', 8, "Name"}},
                        {{Int(1), Str("a")}, {Int(2), Str("b")}, {Int(3), Str("c")}, {Int(4), Str("d")},
                         {Int(5), Str("e")}},
                        {}};
  habits[kSectorCut].options.blockSizeKiB = 1;
  habits[kSectorCut].options.recordsPerBlock = 2;
  habits[kSectorCut].options.lastBlockSectorBytes = 512;

  habits[kLaggingHeader] = {"the header lags two blocks behind its chain", {{'I', 0, "N"}}, {}, {}};
  for (int n = 1; n <= 9; ++n) habits[kLaggingHeader].rows.push_back({Int(n)});
  habits[kLaggingHeader].options.blockSizeKiB = 1;
  habits[kLaggingHeader].options.recordsPerBlock = 2;
  habits[kLaggingHeader].options.headerLagBlocks = 2;

  habits[kBlankBcd] = {"blank packed decimals without bit 6",
                       {{'I', 0, "N"}, {'#', 2, "Amount"}},
                       {{Int(1), RawValue(HexBytes("06" + zeros))},
                        {Int(2), RawValue(HexBytes("82" + zeros))},
                        {Int(3), RawValue(HexBytes("c2" + zeros))},
                        {Int(4), RawValue(HexBytes("82" + zeros.substr(6) + "012345"))},
                        {Int(5), Null()}},
                       {}};

  habits[kPaddedBcd] = {"packed decimals padded past the 19th decimal",
                        {{'#', 32, "Amount"}},
                        {{RawValue(HexBytes("e0 12 29 99 99 99 99 99 99 98 0b 00 e0 00 00 bf 4a"))},
                         {RawValue(HexBytes("60 ed d6 66 66 66 66 66 66 67 f4 ff 1f ff ff 40 b5"))},
                         {RawValue(HexBytes("e0 99 99 0b" + zeros.substr(6)))},
                         {RawValue(HexBytes("e0 99 99 5b" + zeros.substr(6)))},
                         {RawValue(HexBytes("e0 12 3b" + zeros.substr(4)))}},
                        {}};

  habits[kDoubleByte] = {"double-byte text",
                         {{'A', 10, "Name"}},
                         {{Str("A\x81\x41"
                               "B")},
                          {Str("\x81 x")},
                          {Str("\xB0\xA1\xB0")}},
                         {}};
  habits[kDoubleByte].options.codePage = 936;
  return habits;
}
