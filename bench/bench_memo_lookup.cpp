// The time per memo table against the size of its folder. For each count N
// the folder DIR/memo-N holds N small tables with a memo field and their .MB
// files (written once, kept for the next run); the session lists the folder
// as the export does, then every table is opened, its records and memos read
// and closed. A time per table that grows with N is a lookup that scans the
// folder.
//
//   zerv_bench_memo_lookup DIR N [N...] [--runs R] [--odd-case]
//
// --odd-case spells every memo file in another letter case than its table
// ("T00001.DB" beside "t00001.Mb"), so the lookup must go past the usual
// spellings. Prints per count: "memo_tables N seconds S tables_per_second R",
// the best of R runs (default 3).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/EDBEngineError.h"
#include "db/Session.h"
#include "db/Table.h"
#include "tools/pxwriter/ParadoxWriter.h"

namespace {

std::string TableName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "T%05d", i);
  return name;
}

// Writes the N tables into `folder` unless its last table is there already.
void Generate(const std::filesystem::path& folder, int count, bool oddCase) {
  const std::string last = (folder / (TableName(count) + ".DB")).string();
  if (std::filesystem::exists(last)) return;
  std::filesystem::create_directories(folder);
  for (int i = 1; i <= count; ++i) {
    const std::string base = TableName(i);
    const std::string db = (folder / (base + ".DB")).string();
    pxwriter::WriteTableFiles(db, {{'I', 0, "N"}, {'M', 20, "Notes"}},
                              {{pxwriter::Int(i), pxwriter::Str(std::string(300, 'm'))},
                               {pxwriter::Int(i + 1), pxwriter::Str("short")}});
    if (oddCase) {
      std::string odd = base;
      odd[0] = 't';
      std::filesystem::rename(folder / (base + ".MB"), folder / (odd + ".Mb"));
    }
  }
}

// Lists the folder through a fresh session and reads every table; seconds.
double ExportOnce(const std::filesystem::path& folder) {
  const auto start = std::chrono::steady_clock::now();
  TSession session;
  // The table listing is the alias's: an alias that names the folder.
  const std::string aliases = (folder.parent_path() / (folder.filename().string() + ".ini")).string();
  if (std::FILE* f = std::fopen(aliases.c_str(), "w")) {
    std::fprintf(f, "[UserData]\nPATH=%s\n", folder.c_str());
    std::fclose(f);
  }
  setenv("ZERV2HTM_ALIASES", aliases.c_str(), 1);
  std::vector<std::string> tables;
  session.GetTableNames("UserData", "*.DB", true, false, tables);
  std::string text;
  for (const std::string& name : tables) {
    TTable table(&session);
    table.SetDatabaseName("UserData");
    table.SetTableName(name);
    table.Open();
    for (; !table.Eof(); table.Next()) table.GetFieldText(1, text);
    table.Close();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DIR N [N...] [--runs R] [--odd-case]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::vector<int> counts;
  int runs = 3;
  bool oddCase = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (arg == "--odd-case") {
      oddCase = true;
    } else {
      counts.push_back(std::atoi(arg.c_str()));
    }
  }
  try {
    for (const int count : counts) {
      const std::filesystem::path folder = dir / ((oddCase ? "memo-odd-" : "memo-") + std::to_string(count));
      Generate(folder, count, oddCase);
      double best = 0;
      for (int r = 0; r < runs; ++r) {
        const double seconds = ExportOnce(folder);
        if (r == 0 || seconds < best) best = seconds;
      }
      std::printf("memo_tables %d seconds %.3f tables_per_second %.0f\n", count, best, count / best);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zerv_bench_memo_lookup: %s\n", e.what());
    return 1;
  }
  return 0;
}
