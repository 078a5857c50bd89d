// The benchmark driver: our export against its peers on the same rows.
//
//   zerv_bench --bin DIR --data DIR --work DIR [--runs N] [--tables a,b,...] [--warm-up]
//              [--program PATH]
//
// --warm-up runs every measured command once, unmeasured, right before it is
// measured. On a virtual machine whose host takes back the guest's free
// memory, the first process to touch a few hundred megabytes pays for the
// host handing them back (seen as a slow write and slow page faults), and
// without a warm-up that is whichever tool comes first after a run that
// freed less than it needs.
//
// --bin holds the bench programs (zerv_bench_gen, _export, _pxlib, _iofloor,
// _pump); --data the generated tables and their SQLite copies (made when
// missing); --work the scratch folder for aliases files and output folders;
// --program the tool itself (Zerv2HTM), for its command line.
//
// Every measurement is a child process of its own, started with fork/exec and
// reaped with wait4, so its wall time and its peak resident set (ru_maxrss)
// are its own. Each output goes to a fresh empty folder, removed after it has
// been measured. The measurements of one round run one after the other; the
// median of N rounds (3 unless told) is reported. The page cache is left warm.
//
// The tools, on the same rows:
//   ours         the main window's export (zerv_bench_export)
//   ours-glib    the same with the GLib event dispatcher (QT_NO_GLIB set to
//                the empty text; ours uses Qt's own unless told)
//   ours-nopump  the same with a message pump that does nothing
//   ours-cli     the tool's command line, Zerv2HTM --export (with --program)
//   sqlite3      Debian's sqlite3 shell, .mode html, from a SQLite copy of the table
//   pxlib        a plain HTML exporter on Debian's pxlib (not for memo tables)
//   io-floor     reading the table's files and writing a file of our document's size
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Dataset {
  std::string name;       // folder under --data
  std::string tableFile;  // the one table in it
  long rows;
};

const std::vector<Dataset> kDatasets = {
    {"orders1m", "ORDERS.DB", 1000000},
    {"orders100k", "ORDERS.DB", 100000},
    {"memo100k", "MEMOS.DB", 100000},
};

struct Run {
  double wall = 0;        // seconds, fork to reap
  long maxRssKiB = 0;     // the child's own peak
  unsigned long long outBytes = 0;
  std::string stdoutText;
};

struct Options {
  fs::path bin, data, work, program;
  int runs = 3;
  bool warmUp = false;
  std::vector<std::string> tables;
};

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "zerv_bench: %s\n", message.c_str());
  std::exit(1);
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

unsigned long long FolderBytes(const fs::path& folder) {
  unsigned long long total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

// Runs argv[0] with `env` added to the environment; stdout goes to a file and
// comes back in the result, stderr to a file that is shown only when the
// child fails. A failing child ends the benchmark.
Run RunChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const fs::path& stdoutFile) {
  std::fflush(stdout);
  double start = Now();
  pid_t pid = fork();
  if (pid < 0) Die(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    if (!std::freopen(stdoutFile.c_str(), "w", stdout)) _exit(126);
    if (!std::freopen((stdoutFile.string() + ".err").c_str(), "w", stderr)) _exit(126);
    for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::fprintf(stderr, "zerv_bench: cannot start %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) Die(std::string("wait4: ") + std::strerror(errno));
  Run run;
  run.wall = Now() - start;
  run.maxRssKiB = usage.ru_maxrss;
  run.stdoutText = ReadText(stdoutFile);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string cmd;
    for (const auto& a : argv) cmd += a + " ";
    Die("failed (status " + std::to_string(status) + "): " + cmd + "\n" + run.stdoutText +
        ReadText(stdoutFile.string() + ".err"));
  }
  return run;
}

fs::path FreshFolder(const fs::path& path) {
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The value of "key value" on a line of a child's output.
std::optional<double> Reported(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + " ", 0) == 0) return std::atof(line.c_str() + key.size() + 1);
  }
  return std::nullopt;
}

struct Summary {
  double wall = 0;
  double maxRssMiB = 0;
  double outBytes = 0;
  std::optional<double> inner;  // the export's own time, as it reports it
};

Summary Summarise(const std::vector<Run>& runs, const char* innerKey = nullptr) {
  std::vector<double> wall, rss, bytes, inner;
  for (const auto& r : runs) {
    wall.push_back(r.wall);
    rss.push_back(static_cast<double>(r.maxRssKiB) / 1024.0);
    bytes.push_back(static_cast<double>(r.outBytes));
    if (innerKey) {
      if (auto v = Reported(r.stdoutText, innerKey)) inner.push_back(*v);
    }
  }
  Summary s{Median(wall), Median(rss), Median(bytes), std::nullopt};
  if (!inner.empty()) s.inner = Median(inner);
  return s;
}

void PrintRow(const Dataset& d, const std::string& tool, const Summary& s) {
  std::printf("%-11s %8ld  %-12s %8.3f %11.0f %9.1f %8.1f %9.1f\n", d.name.c_str(), d.rows,
              tool.c_str(), s.wall, static_cast<double>(d.rows) / s.wall, s.outBytes / 1e6,
              s.outBytes / 1e6 / s.wall, s.maxRssMiB);
}

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) Die("missing value after " + a);
      return argv[++i];
    };
    if (a == "--bin") o.bin = next();
    else if (a == "--data") o.data = next();
    else if (a == "--work") o.work = next();
    else if (a == "--runs") o.runs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--warm-up") o.warmUp = true;
    else if (a == "--program") o.program = next();
    else if (a == "--tables") {
      std::stringstream s(next());
      std::string t;
      while (std::getline(s, t, ',')) o.tables.push_back(t);
    } else Die("unknown option " + a);
  }
  if (o.bin.empty() || o.data.empty() || o.work.empty()) Die("usage: zerv_bench --bin DIR --data DIR --work DIR [--runs N] [--tables a,b] [--warm-up]");
  if (!o.program.empty()) o.program = fs::absolute(o.program);
  o.bin = fs::absolute(o.bin);
  o.data = fs::absolute(o.data);
  o.work = fs::absolute(o.work);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt = ParseOptions(argc, argv);
  fs::create_directories(opt.work);
  fs::create_directories(opt.data);
  const fs::path log = opt.work / "child-stdout.txt";
  auto program = [&](const char* name) { return (opt.bin / name).string(); };

  std::vector<Dataset> datasets;
  for (const auto& d : kDatasets) {
    if (opt.tables.empty() || std::find(opt.tables.begin(), opt.tables.end(), d.name) != opt.tables.end())
      datasets.push_back(d);
  }

  // The tables, written by our own writer, and their SQLite copies from the same
  // rows: made once, only when missing, never timed.
  bool missing = false;
  for (const auto& d : datasets)
    missing |= !fs::exists(opt.data / d.name / d.tableFile) || !fs::exists(opt.data / (d.name + ".sqlite"));
  if (missing) {
    if (!fs::exists(program("zerv_bench_gen"))) Die("zerv_bench_gen is not built (needs the table writer)");
    std::printf("generating tables in %s ...\n", opt.data.c_str());
    Run gen = RunChild({program("zerv_bench_gen"), opt.data.string()}, {}, log);
    std::printf("%s  done in %.1f s\n", gen.stdoutText.c_str(), gen.wall);
  }

  const bool haveOurs = fs::exists(program("zerv_bench_export"));
  bool haveNoPump = false;
  if (haveOurs) {
    pid_t pid = fork();
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
      execl(program("zerv_bench_export").c_str(), "zerv_bench_export", "--has-no-pump", nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    haveNoPump = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  } else {
    std::printf("note: zerv_bench_export is not built (needs the main window); our export is skipped\n");
  }

  const fs::path runtime = opt.work / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  // "ours" runs with the tool's own choice of event dispatcher, whatever this shell says.
  unsetenv("QT_NO_GLIB");
  const std::map<std::string, std::string> qtEnv = {
      {"QT_QPA_PLATFORM", "offscreen"}, {"LC_ALL", "C"}, {"LANG", "C"}, {"XDG_RUNTIME_DIR", runtime.string()}};

  std::printf("\nwall: fork to reap; MB = 10^6 bytes of output; peak: the child's ru_maxrss\n");
  std::printf("%-11s %8s  %-12s %8s %11s %9s %8s %9s\n", "table", "rows", "tool", "wall s", "rows/s",
              "out MB", "MB/s", "peak MiB");

  struct Result {
    Dataset d;
    std::map<std::string, Summary> by;
  };
  std::vector<Result> results;

  for (const auto& d : datasets) {
    const fs::path table = opt.data / d.name / d.tableFile;
    std::vector<std::string> tableFiles = {table.string()};
    fs::path memo = table;
    memo.replace_extension(".MB");
    if (fs::exists(memo)) tableFiles.push_back(memo.string());

    fs::path aliases = opt.work / ("aliases-" + d.name + ".ini");
    {
      std::ofstream ini(aliases);
      ini << "[UserData]\nPATH=" << (opt.data / d.name).string() << "\n";
    }
    std::map<std::string, std::string> oursEnv = qtEnv;
    oursEnv["ZERV2HTM_ALIASES"] = aliases.string();

    std::map<std::string, std::vector<Run>> runs;
    unsigned long long docBytes = 0;
    for (int round = 0; round < opt.runs; ++round) {
      auto measure = [&](const std::string& tool, auto argvFor, const std::map<std::string, std::string>& env) {
        if (opt.warmUp) {
          fs::path warm = FreshFolder(opt.work / ("warm-" + tool));
          RunChild(argvFor(warm), env, log);
          fs::remove_all(warm);
        }
        fs::path out = FreshFolder(opt.work / ("out-" + tool));
        Run r = RunChild(argvFor(out), env, log);
        r.outBytes = FolderBytes(out);
        fs::remove_all(out);
        runs[tool].push_back(r);
        return r;
      };
      std::string htm = d.tableFile.substr(0, d.tableFile.rfind('.')) + ".htm";
      if (haveOurs) {
        Run r = measure("ours", [&](const fs::path& out) {
          return std::vector<std::string>{program("zerv_bench_export"), out.string()};
        }, oursEnv);
        docBytes = std::max(docBytes, r.outBytes);
        // The same with the GLib event dispatcher in place of Qt's own.
        std::map<std::string, std::string> glibEnv = oursEnv;
        glibEnv["QT_NO_GLIB"] = "";
        measure("ours-glib", [&](const fs::path& out) {
          return std::vector<std::string>{program("zerv_bench_export"), out.string()};
        }, glibEnv);
        if (haveNoPump) {
          measure("ours-nopump", [&](const fs::path& out) {
            return std::vector<std::string>{program("zerv_bench_export"), out.string(), "--no-pump"};
          }, oursEnv);
        }
      }
      if (!opt.program.empty()) {
        measure("ours-cli", [&](const fs::path& out) {
          return std::vector<std::string>{opt.program.string(), "--export", out.string()};
        }, oursEnv);
      }
      measure("sqlite3", [&](const fs::path& out) {
        return std::vector<std::string>{"sqlite3", "-batch", (opt.data / (d.name + ".sqlite")).string(),
                                        ".mode html", ".output " + (out / htm).string(), "SELECT * FROM t;"};
      }, {});
      // Debian's pxlib aborts on every .MB file (in PX_set_blob_file): no pxlib peer for memos.
      if (tableFiles.size() == 1) {
        measure("pxlib", [&](const fs::path& out) {
          return std::vector<std::string>{program("zerv_bench_pxlib"), "html", table.string(), (out / htm).string()};
        }, {});
      }
      if (docBytes > 0) {
        measure("io-floor", [&](const fs::path& out) {
          std::vector<std::string> a = {program("zerv_bench_iofloor"), (out / htm).string(), std::to_string(docBytes)};
          a.insert(a.end(), tableFiles.begin(), tableFiles.end());
          return a;
        }, {});
      }
    }

    Result res{d, {}};
    for (const char* tool : {"ours", "ours-glib", "ours-nopump", "ours-cli", "sqlite3", "pxlib", "io-floor"}) {
      if (!runs.count(tool)) continue;
      Summary s = Summarise(runs[tool], "export_seconds");
      res.by[tool] = s;
      PrintRow(d, tool, s);
    }
    results.push_back(res);
  }

  // Ratios of ours to each peer.
  std::printf("\nratios of our wall time to each peer (median of %d)\n", opt.runs);
  for (const auto& r : results) {
    if (!r.by.count("ours")) continue;
    const Summary& ours = r.by.at("ours");
    std::printf("  %-11s", r.d.name.c_str());
    for (const char* tool : {"sqlite3", "pxlib", "io-floor"}) {
      if (r.by.count(tool)) std::printf("  /%s %.2f", tool, ours.wall / r.by.at(tool).wall);
    }
    if (ours.inner) std::printf("   (export alone %.3f s, start-up and window %.3f s)", *ours.inner, ours.wall - *ours.inner);
    std::printf("\n");
  }

  // The message pump per record.
  std::printf("\nmessage pump per record\n");
  for (const auto& r : results) {
    if (r.by.count("ours") && r.by.count("ours-nopump")) {
      double ns = (r.by.at("ours").wall - r.by.at("ours-nopump").wall) / static_cast<double>(r.d.rows) * 1e9;
      std::printf("  %-11s with pump - no-op pump: %.0f ns per record\n", r.d.name.c_str(), ns);
    }
  }
  if (fs::exists(program("zerv_bench_pump"))) {
    std::map<std::string, std::string> qtOwnEnv = qtEnv;
    qtOwnEnv["QT_NO_GLIB"] = "1";
    std::map<std::string, std::string> glibEnv = qtEnv;
    glibEnv["QT_NO_GLIB"] = "";
    struct PumpVariant {
      const char* name;
      const std::map<std::string, std::string>* env;
      bool ours;
    };
    for (const PumpVariant& v : {PumpVariant{"the program's own", &qtEnv, true}, PumpVariant{"Qt's own", &qtOwnEnv, false},
                                 PumpVariant{"GLib", &glibEnv, false}}) {
      const char* name = v.name;
      std::vector<std::string> argv{program("zerv_bench_pump")};
      if (v.ours) argv.push_back("--ours");
      argv.push_back("1000000");
      Run pump = RunChild(argv, *v.env, log);
      std::printf("  micro-benchmark, %s event dispatcher, ns per call: processEvents() with nothing pending %.0f;\n"
                  "    QProgressBar::setValue alone %.0f; setValue + processEvents %.0f; the same with the bar's\n"
                  "    text hidden %.0f; with the position scaled to the bar's 150 pixels %.0f\n",
                  name, Reported(pump.stdoutText, "idle").value_or(0), Reported(pump.stdoutText, "set").value_or(0),
                  Reported(pump.stdoutText, "bar").value_or(0), Reported(pump.stdoutText, "plain").value_or(0),
                  Reported(pump.stdoutText, "scaled").value_or(0));
    }
  }

  // Targets (reported, never asserted).
  std::printf("\ntargets\n");
  const Result* big = nullptr;
  const Result* small = nullptr;
  for (const auto& r : results) {
    if (r.d.name == "orders1m") big = &r;
    if (r.d.name == "orders100k") small = &r;
  }
  if (big && big->by.count("ours")) {
    const Summary& o = big->by.at("ours");
    if (big->by.count("sqlite3")) {
      double q = o.wall / big->by.at("sqlite3").wall;
      std::printf("  1M export <= 0.5 x sqlite3 HTML mode: %.2f x  %s\n", q, Verdict(q <= 0.5));
    }
    if (big->by.count("ours-cli")) {
      // Median against median: each round runs both, one after the other.
      double q = big->by.at("ours-cli").wall / o.wall;
      std::printf("  1M command line <= the window:        %.2f x  %s\n", q, Verdict(q <= 1.0));
    }
    if (big->by.count("io-floor")) {
      double q = o.wall / big->by.at("io-floor").wall;
      std::printf("  1M export <= 3 x I/O floor:           %.2f x  %s\n", q, Verdict(q <= 3.0));
    }
    if (small && small->by.count("ours")) {
      // Judged on the export alone: start-up and the window are the same for
      // any table and do not grow with it.
      double q = o.wall / small->by.at("ours").wall;
      if (o.inner && small->by.at("ours").inner) {
        double qi = *o.inner / *small->by.at("ours").inner;
        std::printf("  1M / 100k within 10 %% of 10:          %.2f     %s   (export alone)\n", qi,
                    Verdict(qi >= 9.0 && qi <= 11.0));
        std::printf("    (whole runs, start-up included:    %.2f)\n", q);
      } else {
        std::printf("  1M / 100k within 10 %% of 10:          %.2f     %s\n", q, Verdict(q >= 9.0 && q <= 11.0));
      }
    }
  }
  for (const auto& r : results) {
    if (!r.by.count("ours")) continue;
    const Summary& o = r.by.at("ours");
    double limit = 1.25 * o.outBytes / (1024.0 * 1024.0) + 40.0;
    std::printf("  %-11s peak %.1f MiB <= 1.25 x %.1f MiB document + 40 MiB = %.1f MiB  %s\n", r.d.name.c_str(),
                o.maxRssMiB, o.outBytes / (1024.0 * 1024.0), limit, Verdict(o.maxRssMiB <= limit));
  }
  return 0;
}
