// Writes one large Paradox table for trying the export's progress display by
// hand: BIG.DB with the given number of rows (300000 unless told) in the
// folder given, through the streaming writer, so the rows never sit in memory.
//
//   zerv_bigtable FOLDER [ROWS]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/pxwriter/ParadoxWriter.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s FOLDER [ROWS]\n", argv[0]);
    return 2;
  }
  const long rows = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 300000;
  if (rows < 0 || rows > 50000000) {
    std::fprintf(stderr, "%s: ROWS must lie between 0 and 50000000\n", argv[0]);
    return 2;
  }
  try {
    using namespace pxwriter;
    std::filesystem::create_directories(argv[1]);
    Options o;
    o.tableName = "BIG";
    o.blockSizeKiB = 16;
    auto w = TableWriter::ToFiles(std::string(argv[1]) + "/BIG.DB",
                                  {{'I', 0, "No"}, {'A', 30, "Label"}, {'$', 0, "Amount"}, {'D', 0, "Day"},
                                   {'T', 0, "At"}, {'L', 0, "Even"}},
                                  o);
    for (long i = 1; i <= rows; ++i) {
      w->AddRow({Int(i), Str("row " + std::to_string(i)), Dbl(static_cast<double>(i) / 4.0),
                 Int(DayNumber(2000, 1, 1) + i % 3650), Int(TimeMs(static_cast<int>(i % 24), static_cast<int>(i % 60), 0)),
                 Bool(i % 2 == 0)});
    }
    w->Finish();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
