// One export run as a user runs it, for the benchmarks: the real program in
// its window on the X server of $DISPLAY (an Xvfb with a window manager,
// started by bench/run), the export started with the keyboard.
//
//   zerv_bench_user PROGRAM ALIASES OUT_DIR DOCUMENT SIZE [IDLE_SECONDS]
//
// Starts PROGRAM (QT_QPA_PLATFORM=xcb, ZERV2HTM_ALIASES=ALIASES), waits for
// its window, presses Alt+E, and in the folder browser picks OUT_DIR, a new
// empty folder right under /tmp, with the keys a user types: "tmp", Right,
// Down, then the folder's name. After IDLE_SECONDS (2.5 unless told, at least
// 2) without input it presses Enter and times the export from that moment to
// the last byte of OUT_DIR/DOCUMENT: the first change of the file, or its
// appearance under its name (watched with inotify), after which its size is SIZE bytes, the size of the same
// document from the offscreen run (0: the first close after writing). Then it
// ends the program (SIGTERM) and reaps it. Prints
//   enter_to_last_byte S    seconds from Enter to the document's last byte
//   peak_kib N              the program's own peak resident set (ru_maxrss)
//   enter_key S             the part of that spent in "xdotool key Return"
// A step that does not happen in time (no window, no browser, no document)
// fails with a message on standard error and exit status 1.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "zerv_bench_user: %s\n", message.c_str());
  std::exit(1);
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void Sleep(double seconds) {
  const auto whole = static_cast<time_t>(seconds);
  timespec ts{whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Runs a helper (xdotool) to its end; its standard output, trimmed, or
// failure when it exits with another status than 0.
std::string Run(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) Die(std::string("pipe: ") + std::strerror(errno));
  const pid_t pid = fork();
  if (pid < 0) Die(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::fprintf(stderr, "zerv_bench_user: cannot start %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string cmd;
    for (const auto& a : argv) cmd += a + " ";
    Die("failed: " + cmd);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.substr(0, text.find('\n'));
}

// Presses and releases each key in turn, `delay` ms apart.
void Keys(const std::vector<std::string>& keys, int delay = 60) {
  std::vector<std::string> argv{"xdotool", "key", "--delay", std::to_string(delay)};
  argv.insert(argv.end(), keys.begin(), keys.end());
  Run(argv);
}

void Type(const std::string& text) { Run({"xdotool", "type", "--delay", "60", text}); }

// The id of the window titled exactly `title`, waiting for it up to 30 s.
std::string WaitForWindow(const std::string& title) {
  return Run({"timeout", "30", "xdotool", "search", "--sync", "--name", "^" + title + "$"});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: zerv_bench_user PROGRAM ALIASES OUT_DIR DOCUMENT SIZE [IDLE_SECONDS]\n");
    return 2;
  }
  const std::string program = argv[1];
  const std::string aliases = argv[2];
  const std::string outDir = argv[3];
  const std::string document = argv[4];
  const long long size = std::atoll(argv[5]);
  const double idle = argc == 7 ? std::max(2.0, std::atof(argv[6])) : 2.5;
  const std::string folder = outDir.substr(outDir.rfind('/') + 1);
  if (outDir != "/tmp/" + folder || folder.empty()) Die("OUT_DIR must be a folder right under /tmp: " + outDir);
  if (std::getenv("DISPLAY") == nullptr) Die("DISPLAY is not set");

  const pid_t app = fork();
  if (app < 0) Die(std::string("fork: ") + std::strerror(errno));
  if (app == 0) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("ZERV2HTM_ALIASES", aliases.c_str(), 1);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
      dup2(devNull, 1);
      dup2(devNull, 2);
    }
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Whatever happens from here, the program does not outlive this run.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0) kill(pid, SIGTERM);
    }
  } reaper{app};

  const std::string window = WaitForWindow("Zerv2HTM");
  Run({"xdotool", "windowactivate", "--sync", window});
  Sleep(0.5);
  Keys({"alt+e"});
  WaitForWindow("Browse for Folder");
  Sleep(0.5);
  Type("tmp");
  Keys({"Right"});
  Sleep(0.8);  // the browser reads /tmp
  Keys({"Down"});
  Sleep(0.4);
  Type(folder);
  Sleep(idle);

  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) Die(std::string("inotify_init1: ") + std::strerror(errno));
  // A document written under its name changes (IN_MODIFY, IN_CLOSE_WRITE);
  // one composed without a name appears whole when it is named (IN_CREATE).
  if (inotify_add_watch(watch, outDir.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO) < 0) {
    Die("cannot watch " + outDir + ": " + std::strerror(errno));
  }
  const std::string path = outDir + "/" + document;

  const double enter = Now();
  Keys({"Return"}, 0);
  const double keyDone = Now();

  // The first change of the document after which it has its final size.
  double lastByte = 0;
  const double deadline = enter + 300;
  alignas(inotify_event) char events[4096];
  while (lastByte == 0) {
    pollfd p{watch, POLLIN, 0};
    const int left = static_cast<int>((deadline - Now()) * 1000);
    if (left <= 0) Die("no complete " + path + " within 300 s (the folder picked may not be " + outDir + ")");
    if (poll(&p, 1, left) <= 0) continue;
    const ssize_t n = read(watch, events, sizeof events);
    const double at = Now();
    for (ssize_t i = 0; i < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + i);
      i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->len == 0 || document != e->name) continue;
      struct stat st {};
      if (stat(path.c_str(), &st) != 0) continue;
      if (size > 0 ? st.st_size == size : (e->mask & IN_CLOSE_WRITE) != 0 && st.st_size > 0) {
        lastByte = at;
        break;
      }
    }
  }
  close(watch);

  Sleep(0.3);  // the program closes the table and returns to its idle state
  kill(app, SIGTERM);
  int status = 0;
  rusage usage{};
  while (wait4(app, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  reaper.pid = 0;
  std::printf("enter_to_last_byte %.6f\npeak_kib %ld\nenter_key %.6f\n", lastByte - enter, usage.ru_maxrss,
              keyDone - enter);
  return 0;
}
