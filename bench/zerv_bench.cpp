// The benchmark driver: our export against its peers on the same rows.
//
//   zerv_bench --bin DIR --data DIR --work DIR [--runs N] [--tables a,b,...] [--warm-up]
//              [--program PATH] [--baseline PATH] [--user-path] [--instructions]
//
// --warm-up runs every measured command once, unmeasured, right before it is
// measured. On a virtual machine whose host takes back the guest's free
// memory, the first process to touch a few hundred megabytes pays for the
// host handing them back (seen as a slow write and slow page faults), and
// without a warm-up that is whichever tool comes first after a run that
// freed less than it needs.
//
// --bin holds the bench programs (zerv_bench_gen, _export, _user, _pxlib,
// _iofloor, _pump); --data the generated tables and their SQLite copies (made
// when missing); --work the scratch folder for aliases files and output
// folders; --program the tool itself (Zerv2HTM), for its command line and the
// user's path.
//
// --user-path adds the export as a user runs it (zerv_bench_user) on the X
// server of $DISPLAY, which has a window manager: the real window on the xcb
// platform, Alt+E, the folder typed in the browser, Enter after an idle gap
// of 2.5 s, timed from Enter to the document's last byte. It runs last in
// each round, into a new folder under /tmp (the browser is driven from "/").
//
// --baseline names another build of the tool (an earlier commit's) whose
// command line and user's path run in every round beside ours (base-cli,
// base-user), so that a change is judged against it on the same machine in
// the same state.
//
// --instructions counts our export's instructions under callgrind on
// orders100k and orders1m (when chosen): the whole run, and the click on
// Export alone, whose ratio tells whether the work is linear in the rows.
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
//   ours-cli-utf8  the same with --charset=utf-8: UTF-8 documents
//   sqlite3      Debian's sqlite3 shell, .mode html, from a SQLite copy of the table
//   pxlib        a plain HTML exporter on Debian's pxlib (not for memo tables)
//   io-floor     reading the table's files and writing a file of our document's size
//   ours-user    the tool through its real window, as a user runs it (--user-path)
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
    {"grow1m", "GROW.DB", 1000000},  // written by pxlib; its first rows are shorter than the average
    {"memo200m", "BIG.DB", 3},       // one memo of 200,000,000 bytes
    {"cyrillic300k", "CYRILLIC.DB", 300000},  // Russian texts in code page 866
};

struct Run {
  double wall = 0;        // seconds, fork to reap
  long maxRssKiB = 0;     // the child's own peak
  unsigned long long outBytes = 0;
  std::string stdoutText;
};

struct Options {
  fs::path bin, data, work, program, baseline;
  int runs = 3;
  bool warmUp = false;
  bool userPath = false;
  bool instructions = false;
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
  std::printf("%-12s %8ld  %-13s %8.3f %11.0f %9.1f %8.1f %9.1f\n", d.name.c_str(), d.rows,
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
    else if (a == "--baseline") o.baseline = next();
    else if (a == "--user-path") o.userPath = true;
    else if (a == "--instructions") o.instructions = true;
    else if (a == "--tables") {
      std::stringstream s(next());
      std::string t;
      while (std::getline(s, t, ',')) o.tables.push_back(t);
    } else Die("unknown option " + a);
  }
  if (o.bin.empty() || o.data.empty() || o.work.empty()) {
    Die("usage: zerv_bench --bin DIR --data DIR --work DIR [--runs N] [--tables a,b] [--warm-up] [--program PATH]"
        " [--user-path] [--instructions]");
  }
  if (o.userPath && o.program.empty()) Die("--user-path needs --program");
  if (!o.program.empty()) o.program = fs::absolute(o.program);
  if (!o.baseline.empty()) o.baseline = fs::absolute(o.baseline);
  o.bin = fs::absolute(o.bin);
  o.data = fs::absolute(o.data);
  o.work = fs::absolute(o.work);
  return o;
}

// Our export's instructions under callgrind, in three parts: up to the click
// on Export, the click (btnExportClick to the end of the export command), and
// what follows it.
struct CallgrindParts {
  double startUp = 0;
  double click = 0;
  double end = 0;
  double Total() const { return startUp + click + end; }
};

// The "totals:" line of a callgrind dump.
double CallgrindTotal(const fs::path& file) {
  const std::optional<double> total = Reported(ReadText(file), "totals:");
  if (!total) Die("no totals in " + file.string());
  return *total;
}

CallgrindParts CountInstructions(const std::string& exporter, const fs::path& work, const std::string& name,
                                 const std::map<std::string, std::string>& env, const fs::path& log) {
  const fs::path out = FreshFolder(work / ("out-callgrind-" + name));
  const fs::path dump = work / ("callgrind-" + name + ".out");
  for (const fs::path& f : {dump, fs::path(dump.string() + ".1"), fs::path(dump.string() + ".2")}) fs::remove(f);
  RunChild({"valgrind", "--tool=callgrind", "--callgrind-out-file=" + dump.string(),
            "--dump-before=TfrmZerv2HTM::btnExportClick*", "--dump-after=TExportCommand::Run*", exporter, out.string()},
           env, log);
  fs::remove_all(out);
  CallgrindParts parts;
  parts.startUp = CallgrindTotal(dump.string() + ".1");
  parts.click = CallgrindTotal(dump.string() + ".2");
  parts.end = CallgrindTotal(dump);
  return parts;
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

  // The user's path: the program on the X server of $DISPLAY, with the same locale.
  const std::map<std::string, std::string> userEnv = {
      {"LC_ALL", "C"}, {"LANG", "C"}, {"XDG_RUNTIME_DIR", runtime.string()}};
  if (opt.userPath && !fs::exists(program("zerv_bench_user"))) Die("zerv_bench_user is not built");

  std::printf("\nwall: fork to reap (ours-user: Enter to the document's last byte); MB = 10^6 bytes of output;\n"
              "peak: the child's ru_maxrss (ours-user: the program's)\n");
  std::printf("%-12s %8s  %-13s %8s %11s %9s %8s %9s\n", "table", "rows", "tool", "wall s", "rows/s",
              "out MB", "MB/s", "peak MiB");

  struct Result {
    Dataset d;
    std::map<std::string, Summary> by;
    std::map<std::string, std::vector<Run>> runs;  // by tool, one per round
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
        // Memos escaped piece by piece.
        if (tableFiles.size() > 1) {
          measure("ours-cli-esc", [&](const fs::path& out) {
            return std::vector<std::string>{opt.program.string(), "--export", out.string(), "--escape"};
          }, oursEnv);
        }
        measure("ours-cli-utf8", [&](const fs::path& out) {
          return std::vector<std::string>{opt.program.string(), "--export", out.string(), "--charset=utf-8"};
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
      if (!opt.baseline.empty()) {
        measure("base-cli", [&](const fs::path& out) {
          return std::vector<std::string>{opt.baseline.string(), "--export", out.string()};
        }, oursEnv);
      }
      // The user's path, never warmed up: it starts after a quiet spell, as a
      // user's export does. Its times and peak are the ones it reports. The
      // baseline's goes first in even rounds, ours first in odd ones.
      const auto userPath = [&](const std::string& tool, const fs::path& programPath) {
        const fs::path out = FreshFolder(fs::path("/tmp") / ("zerv-user-" + std::to_string(getpid()) + "-" + d.name +
                                                             "-" + std::to_string(round)));
        Run r = RunChild({program("zerv_bench_user"), programPath.string(), aliases.string(), out.string(), htm,
                          std::to_string(docBytes)},
                         userEnv, log);
        r.outBytes = FolderBytes(out);
        fs::remove_all(out);
        r.wall = Reported(r.stdoutText, "enter_to_last_byte").value_or(0);
        r.maxRssKiB = static_cast<long>(Reported(r.stdoutText, "peak_kib").value_or(0));
        runs[tool].push_back(r);
      };
      if (opt.userPath && docBytes > 0) {
        const bool baseFirst = !opt.baseline.empty() && round % 2 == 0;
        if (baseFirst) userPath("base-user", opt.baseline);
        userPath("ours-user", opt.program);
        if (!opt.baseline.empty() && !baseFirst) userPath("base-user", opt.baseline);
      }
    }

    Result res{d, {}, runs};
    for (const char* tool : {"ours", "ours-user", "base-user", "ours-glib", "ours-nopump", "ours-cli", "ours-cli-esc",
                             "ours-cli-utf8", "base-cli", "sqlite3", "pxlib", "io-floor"}) {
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
    for (const char* ours : {"ours", "ours-user", "base-user"}) {
      if (!r.by.count(ours)) continue;
      const Summary& o = r.by.at(ours);
      std::printf("  %-11s %-9s", r.d.name.c_str(), ours);
      for (const char* tool : {"sqlite3", "pxlib", "io-floor"}) {
        if (r.by.count(tool)) std::printf("  /%s %.2f", tool, o.wall / r.by.at(tool).wall);
      }
      if (o.inner) std::printf("   (export alone %.3f s, start-up and window %.3f s)", *o.inner, o.wall - *o.inner);
      if (std::string(ours) != "ours") {
        std::vector<double> key;
        for (const Run& run : r.runs.at(ours)) key.push_back(Reported(run.stdoutText, "enter_key").value_or(0));
        std::printf("   (sending Enter took %.1f ms of it)", Median(key) * 1e3);
      }
      std::printf("\n");
    }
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

  // Instructions, which stay put where wall time does not.
  std::map<std::string, CallgrindParts> instructions;
  if (opt.instructions && haveOurs) {
    std::printf("\ninstructions (callgrind), our export on the offscreen platform\n");
    for (const auto& r : results) {
      if (r.d.name != "orders100k" && r.d.name != "orders1m") continue;
      std::map<std::string, std::string> env = qtEnv;
      env["ZERV2HTM_ALIASES"] = (opt.work / ("aliases-" + r.d.name + ".ini")).string();
      const CallgrindParts parts = CountInstructions(program("zerv_bench_export"), opt.work, r.d.name, env, log);
      instructions[r.d.name] = parts;
      std::printf("  %-11s %.1f M in all: start-up %.1f M, the click on Export %.1f M (%.0f per row), the end %.1f M\n",
                  r.d.name.c_str(), parts.Total() / 1e6, parts.startUp / 1e6, parts.click / 1e6,
                  parts.click / static_cast<double>(r.d.rows), parts.end / 1e6);
    }
  }

  // Targets (reported, never asserted).
  std::printf("\ntargets (reported, never enforced)\n");
  // The ratio of `tool`'s time to `peer`'s on one table, round by round: the
  // median and the range, against `limit`. `label` names the window's path.
  const auto printRoundRatios = [](const Result& r, const char* tool, const char* peer, const char* label,
                                   double limit) {
    if (!r.runs.count(tool) || !r.runs.count(peer)) return;
    std::vector<double> q;
    const auto& a = r.runs.at(tool);
    const auto& b = r.runs.at(peer);
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) q.push_back(a[i].wall / b[i].wall);
    const double m = Median(q);
    std::printf("    %-12s %-9s %.2f x (%.2f to %.2f)  %s\n", r.d.name.c_str(), label, m,
                *std::min_element(q.begin(), q.end()), *std::max_element(q.begin(), q.end()), Verdict(m <= limit));
  };
  std::printf("  1M rows <= 0.35 x sqlite3's .mode html time on the same rows, in the same round (median; range of rounds);\n"
              "  the user's path aims at 0.25 x\n");
  for (const auto& r : results) {
    if (r.d.rows != 1000000) continue;
    printRoundRatios(r, "ours", "sqlite3", "offscreen", 0.35);
    printRoundRatios(r, "ours-user", "sqlite3", "window", 0.35);
    printRoundRatios(r, "ours-user", "sqlite3", "aim 0.25", 0.25);
  }
  if (!opt.baseline.empty()) {
    std::printf("  the user's path and the command line no slower than the baseline's, in the same round\n");
    for (const auto& r : results) {
      printRoundRatios(r, "ours-user", "base-user", "window", 1.0);
      printRoundRatios(r, "ours-cli", "base-cli", "cli", 1.0);
    }
  }
  std::printf("  1M rows by the command line <= the window's time, in the same round (median; range of rounds)\n");
  for (const auto& r : results) {
    if (r.d.rows != 1000000) continue;
    printRoundRatios(r, "ours-cli", "ours", "offscreen", 1.0);
    printRoundRatios(r, "ours-cli", "ours-user", "window", 1.0);
  }
  std::printf("  UTF-8 documents <= 1.05 x the Windows-1252 time, by the command line, in the same round (median;\n"
              "  range of rounds); cyrillic300k's UTF-8 document is larger, two bytes a letter for one \"?\"\n");
  for (const auto& r : results) printRoundRatios(r, "ours-cli-utf8", "ours-cli", "cli", 1.05);
  const Result* big = nullptr;
  const Result* small = nullptr;
  for (const auto& r : results) {
    if (r.d.name == "orders1m") big = &r;
    if (r.d.name == "orders100k") small = &r;
  }
  if (big && big->by.count("ours") && big->by.count("io-floor")) {
    const double q = big->by.at("ours").wall / big->by.at("io-floor").wall;
    std::printf("  orders1m export <= 3 x the I/O floor: %.2f x  %s\n", q, Verdict(q <= 3.0));
  }
  if (big && small && big->by.count("ours") && small->by.count("ours")) {
    // Judged on the export alone: start-up and the window are the same for
    // any table and do not grow with it.
    const Summary& o = big->by.at("ours");
    const Summary& p = small->by.at("ours");
    if (o.inner && p.inner) {
      const double q = *o.inner / *p.inner;
      std::printf("  1M / 100k within 10 %% of 10, wall time of the export alone: %.2f  %s  (whole runs %.2f)\n", q,
                  Verdict(q >= 9.0 && q <= 11.0), o.wall / p.wall);
    }
    if (instructions.count("orders1m") && instructions.count("orders100k")) {
      const double q = instructions["orders1m"].click / instructions["orders100k"].click;
      std::printf("  1M / 100k within 10 %% of 10, instructions of the click on Export: %.2f  %s\n", q,
                  Verdict(q >= 9.0 && q <= 11.0));
    }
  }
  // The documents are written as they are composed: the peak does not grow
  // with the table (and no memo is held whole; the reader maps no part of
  // the memo file).
  std::printf("  peak <= 40 MiB on every table, through the window and the command line\n");
  for (const auto& r : results) {
    for (const char* ours : {"ours", "ours-user", "ours-cli", "ours-cli-esc"}) {
      if (!r.by.count(ours)) continue;
      const double peak = r.by.at(ours).maxRssMiB;
      std::printf("    %-11s %-12s %.1f MiB  %s\n", r.d.name.c_str(),
                  std::string(ours) == "ours" ? "offscreen" : std::string(ours) == "ours-user" ? "window" : ours, peak,
                  Verdict(peak <= 40.0));
    }
  }
  if (big && small) {
    std::printf("  peak of 1M rows within 2 MiB of 100k rows\n");
    for (const char* ours : {"ours", "ours-user", "ours-cli"}) {
      if (!big->by.count(ours) || !small->by.count(ours)) continue;
      const double grown = big->by.at(ours).maxRssMiB - small->by.at(ours).maxRssMiB;
      std::printf("    %-12s %+.1f MiB  %s\n",
                  std::string(ours) == "ours" ? "offscreen" : std::string(ours) == "ours-user" ? "window" : ours, grown,
                  Verdict(grown <= 2.0 && grown >= -2.0));
    }
  }
  return 0;
}
