// Start-up of the development environment in the real program, beside the same program
// showing only its empty engine page (started without a cloud), both under one private X
// server:
//   - cold start: process start to the first painted frame of the workbench on a generated
//     10,000-file git folder, signed in from a stored session (the sign-in runs once through
//     devcloud and a headless Chromium before the measurements);
//   - idle memory: the proportional set size of the program, and separately of all its
//     descendants, 10 s after that frame.
// Needs Xvfb, xdotool, git, Chromium and a session bus with a Secret Service keyring (run it
// as scripts/test runs the tests: `dbus-run-session` with an unlocked gnome-keyring-daemon).

#include "bench/busy_cores.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/webview/chromium_web_view.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using Env = std::map<std::string, std::optional<std::string>>;

/// The program and devcloud under test; TARVIK_BENCH_PROGRAM and TARVIK_BENCH_DEVCLOUD measure
/// other builds with the same benchmark. With TARVIK_BENCH_BEFORE_PROGRAM the "Before" cases
/// start that program instead, side by side in the same run, signed in to the same cloud.
std::string programPath() {
  const char* given = std::getenv("TARVIK_BENCH_PROGRAM");
  return given && *given ? given : TARVIK_RUNNER_PROGRAM;
}
std::string devcloudPath() {
  const char* given = std::getenv("TARVIK_BENCH_DEVCLOUD");
  return given && *given ? given : TARVIK_DEVCLOUD_PROGRAM;
}

pid_t startWith(const std::vector<std::string>& argv, const Env& changes, const std::optional<fs::path>& output = {}) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : changes) {
    if (value) env[key] = *value;
    else env.erase(key);
  }
  std::vector<std::string> strings;
  for (const auto& [k, v] : env) strings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = argv;
  for (auto& s : copy) args.push_back(s.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    posix_spawn_file_actions_addopen(&actions, 1, output->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::optional<int> finish(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  int status = 0;
  while (Clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(5ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool until(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return ready();
}

/// The proportional set size of one process in bytes (0 once it is gone).
double pssOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Pss:", 0) == 0) return std::stod(line.substr(4)) * 1024.0;
  }
  return 0;
}

/// Every process below `root`, read from the parent links in /proc.
std::vector<pid_t> descendantsOf(pid_t root) {
  std::map<pid_t, pid_t> parent;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = slurp(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parent[pid_t(std::stoi(name))] = ppid;
  }
  std::vector<pid_t> out;
  for (const auto& [pid, ppid] : parent) {
    for (pid_t up = ppid; up > 1; up = parent.contains(up) ? parent[up] : 0) {
      if (up == root) {
        out.push_back(pid);
        break;
      }
    }
  }
  return out;
}

struct Stage {
  fs::path dir;
  pid_t xvfb = -1;
  std::string display;
  Display* x = nullptr;
  pid_t cloud = -1;
  std::string api;
  fs::path folder;
  Env env;
  std::string error;
  std::string step;

  Stage() {
    std::string tmpl = (fs::temp_directory_path() / "tarvik-start-bench.XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
      error = "no session bus (run under dbus-run-session with a keyring)";
      return;
    }
    startDisplay();
    if (!x) {
      error = "cannot start Xvfb";
      return;
    }
    startCloud();
    if (api.empty()) {
      error = "devcloud did not start: " + slurp(dir / "devcloud.log");
      return;
    }
    makeEnvironment();
    if (!makeFolder()) {
      error = "cannot make the git folder";
      return;
    }
    if (!signInOnce()) error = "the first sign-in failed at the " + step + ": " + slurp(dir / "program.log");
  }
  ~Stage() {
    if (cloud > 0) {
      kill(cloud, SIGTERM);
      finish(cloud, 10s);
    }
    if (x) XCloseDisplay(x);
    if (xvfb > 0) {
      kill(xvfb, SIGTERM);
      finish(xvfb, 5s);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  void startDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    xvfb = startWith({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"},
                     {});
    close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    display = ":" + number;
    x = XOpenDisplay(display.c_str());
    if (x) XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  }

  void startCloud() {
    const fs::path log = dir / "devcloud.log";
    cloud = startWith({devcloudPath(), "--port", "0", "--web-port", "0", "--feed-port", "0", "--data",
                       (dir / "devcloud").string(), "--create-admin", "admin@tarvik.test"},
                      {}, log);
    until([&] { return slurp(log).find("devcloud: api ") != std::string::npos; }, 30s);
    std::istringstream lines(slurp(log));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("devcloud: api ", 0) == 0) std::istringstream(line.substr(14)) >> api;
    }
  }

  void makeEnvironment() {
    const fs::path home = dir / "home";
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::create_directories(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir / "opened.txt").string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    env = {{"DISPLAY", display},
           {"SDL_VIDEODRIVER", std::nullopt},
           {"WAYLAND_DISPLAY", std::nullopt},
           {"XDG_RUNTIME_DIR", (dir / "runtime").string()},
           {"PATH", bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")},
           {"HOME", home.string()},
           {"XDG_CONFIG_HOME", (home / "config").string()},
           {"XDG_DATA_HOME", (home / "data").string()},
           {"XDG_STATE_HOME", (home / "state").string()},
           {"XDG_CACHE_HOME", (home / "cache").string()},
           {"TARVIK_CLOUD_API", api}};
  }

  /// 100 folders of 100 small files each, committed.
  bool makeFolder() {
    folder = dir / "big-app";
    for (int d = 0; d < 100; ++d) {
      const fs::path sub = folder / "lib" / ("module_" + std::to_string(d));
      fs::create_directories(sub);
      for (int f = 0; f < 100; ++f) {
        std::ofstream(sub / ("file_" + std::to_string(f) + ".dart")) << "// file " << d << "/" << f << "\nvoid f" << f
                                                                     << "() {}\n";
      }
    }
    const Env git{{"HOME", (dir / "home").string()},      {"GIT_AUTHOR_NAME", "b"},
                  {"GIT_AUTHOR_EMAIL", "b@tarvik.test"}, {"GIT_COMMITTER_NAME", "b"},
                  {"GIT_COMMITTER_EMAIL", "b@tarvik.test"}};
    return finish(startWith({"git", "init", "-q", folder.string()}, git), 30s) == 0 &&
           finish(startWith({"git", "-C", folder.string(), "add", "-A"}, git), 60s) == 0 &&
           finish(startWith({"git", "-C", folder.string(), "commit", "-q", "-m", "init"}, git), 60s) == 0;
  }

  int brightnessAt(Window w, int px, int py) {
    XImage* image = XGetImage(x, w, px, py, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
  }

  std::optional<Window> waitForMap(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    do {
      while (XPending(x)) {
        XEvent e;
        XNextEvent(x, &e);
        if (e.type == MapNotify) return e.xmap.window;
      }
      pollfd p{ConnectionNumber(x), POLLIN, 0};
      poll(&p, 1, 1);
    } while (Clock::now() < end);
    return std::nullopt;
  }

  void drainEvents() {
    while (XPending(x)) {
      XEvent e;
      XNextEvent(x, &e);
    }
  }

  /// With TARVIK_BENCH_SHOTS set, writes the window's pixels there as `name`.ppm for a look.
  void saveShot(Window w, const std::string& name) {
    const char* shots = std::getenv("TARVIK_BENCH_SHOTS");
    if (!shots || !*shots) return;
    XWindowAttributes a{};
    XGetWindowAttributes(x, w, &a);
    XImage* image = XGetImage(x, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return;
    std::ofstream out(fs::path(shots) / (name + ".ppm"), std::ios::binary);
    out << "P6\n" << a.width << " " << a.height << "\n255\n";
    for (int py = 0; py < a.height; ++py) {
      for (int px = 0; px < a.width; ++px) {
        const unsigned long p = XGetPixel(image, px, py);
        out.put(char((p >> 16) & 0xFF)).put(char((p >> 8) & 0xFF)).put(char(p & 0xFF));
      }
    }
    XDestroyImage(image);
  }

  void closeWindow(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, w, False, NoEventMask, &e);
    XFlush(x);
  }

  /// How many different colours one rectangle of the window holds: 1 for a blank (or not yet
  /// painted) window of any colour, dozens where anti-aliased text or an icon is drawn.
  int distinctColours(Window w, int left, int top, int width, int height) {
    XImage* image = XGetImage(x, w, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return 0;
    std::set<unsigned long> seen;
    for (int py = 0; py < height; ++py) {
      for (int px = 0; px < width; ++px) seen.insert(XGetPixel(image, px, py) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return int(seen.size());
  }

  struct Mark {
    int left, top, width, height;
  };
  /// Every mark is drawn: the view's own text and icons stand at those places, in either theme.
  bool drawn(Window w, std::initializer_list<Mark> marks) {
    for (const Mark& m : marks) {
      if (distinctColours(w, m.left, m.top, m.width, m.height) < 16) return false;
    }
    return true;
  }

  /// The signed-in workbench is painted (1280x800): the top bar's workspace name, its "Admin"
  /// badge and "배포" button, and the app's name at the head of the explorer.
  bool workbenchShown(Window w) {
    return drawn(w, {{60, 8, 130, 30}, {1124, 12, 60, 22}, {884, 56, 64, 32}, {16, 198, 100, 28}});
  }

  /// The empty page is painted: the "Tarvik" label, and the card's logo, title and warning icon.
  bool emptyPageShown(Window w) {
    return drawn(w, {{18, 14, 42, 20}, {455, 90, 40, 26}, {453, 143, 310, 34}, {470, 252, 26, 26}});
  }

  bool signInOnce() {
    drainEvents();
    const pid_t pid = startWith({programPath(), folder.string()}, env, dir / "program.log");
    const auto window = waitForMap(60s);
    step = "window";
    if (!window) return false;
    // The login card's "GitHub로 계속".
    step = "login screen";
    if (!until([&] { return brightnessAt(*window, 460, 412) >= 40; }, 30s)) return false;
    // The card is painted a moment before it takes clicks (the roads wait the same).
    std::this_thread::sleep_for(500ms);
    const std::string where = std::to_string(*window);
    finish(startWith({"xdotool", "mousemove", "--window", where, "640", "412", "click", "1"}, {{"DISPLAY", display}}),
           10s);
    const fs::path opened = dir / "opened.txt";
    step = "browser opened";
    if (!until([&] { return fs::exists(opened) && !slurp(opened).empty(); }, 20s)) return false;
    std::string address = slurp(opened);
    address = address.substr(0, address.find('\n'));
    step = "browser sign-in";
    if (!browserSignIn(address)) return false;
    step = "workbench";
    const bool shown = until([&] { return workbenchShown(*window); }, 60s);
    if (std::getenv("TARVIK_BENCH_SHOTS")) {
      saveShot(*window, "signin-detected");
      std::this_thread::sleep_for(3s);
      saveShot(*window, "signin-settled");
    }
    closeWindow(*window);
    finish(pid, 30s);
    return shown;
  }

  bool browserSignIn(const std::string& address) {
    tarvik::platform::EventLoop loop;
    tarvik::platform::webview::ChromiumOptions options;
    options.profileParent = dir;
    auto factory = tarvik::platform::webview::makeChromiumWebViewFactory(loop.executor(), options);
    auto page = factory->createController();
    auto script = [&](std::string text) { return loop.runUntilComplete(page->executeScript(std::move(text))); };
    loop.runUntilComplete(page->initialise());
    loop.runUntilComplete(page->loadUrl(address));
    if (!until([&] { return script("!!document.querySelector('input[name=email]')") == "true"; }, 20s)) return false;
    script("(() => { document.querySelector('input[name=email]').value = 'admin@tarvik.test';"
           " document.querySelector('form').submit(); return true; })()");
    const bool answered = until(
        [&] {
          return script("location.pathname === '/customer-auth/callback' && document.readyState === 'complete'") ==
                 "true";
        },
        20s);
    page->dispose();
    return answered;
  }

  struct Run {
    double seconds = -1;
    double pss = 0;
    double childrenPss = 0;
  };

  /// Starts the program; measures until `painted` holds on its window, then (with
  /// `idle`) waits that long and reads the memory of the program and its descendants.
  Run measure(const std::string& program, const Env& changes, const std::vector<std::string>& args, const std::function<bool(Window)>& painted,
              std::optional<std::chrono::seconds> idle, const std::string& shot) {
    drainEvents();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    Run run;
    const auto start = Clock::now();
    const pid_t pid = startWith(argv, changes, dir / "measured.log");
    if (pid < 0) return run;
    Window mapped = 0;
    const auto deadline = start + 60s;
    while (Clock::now() < deadline) {
      if (!mapped) {
        if (auto w = waitForMap(1ms)) mapped = *w;
        continue;
      }
      if (painted(mapped)) {
        run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (std::getenv("TARVIK_BENCH_SHOTS")) {
          saveShot(mapped, shot + "-detected");
          std::this_thread::sleep_for(2s);
          saveShot(mapped, shot + "-settled");
        }
        break;
      }
      // The program, the X server and this check may share one core: checking without a
      // pause would take a large share of it from the start being measured. The pause
      // bounds the error to about 2 ms, the same in every case.
      std::this_thread::sleep_for(2ms);
    }
    if (run.seconds >= 0 && idle) {
      std::this_thread::sleep_for(*idle);
      run.pss = pssOf(pid);
      for (const pid_t child : descendantsOf(pid)) run.childrenPss += pssOf(child);
    }
    if (mapped) closeWindow(mapped);
    finish(pid, 20s);
    return run;
  }
};

Stage& stage() {
  static Stage s;
  return s;
}

void report(benchmark::State& state, bool workbench, bool idle, bool before = false) {
  const char* earlier = std::getenv("TARVIK_BENCH_BEFORE_PROGRAM");
  if (before && !(earlier && *earlier)) {
    state.SkipWithError("TARVIK_BENCH_BEFORE_PROGRAM is not set");
    return;
  }
  const std::string program = before ? std::string(earlier) : programPath();
  Stage& s = stage();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  Env changes = s.env;
  std::vector<std::string> args;
  std::function<bool(Window)> painted;
  if (workbench) {
    args.push_back(s.folder.string());
    painted = [&s](Window w) { return s.workbenchShown(w); };
  } else {
    // Without a cloud the program shows only its empty engine page.
    changes["TARVIK_CLOUD_API"] = std::nullopt;
    painted = [&s](Window w) { return s.emptyPageShown(w); };
  }
  double pss = 0, children = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto run = s.measure(program, changes, args, painted, idle ? std::optional(std::chrono::seconds(10)) : std::nullopt,
                               std::string(workbench ? "workbench-" : "empty-") + (before ? "before-" : "") + std::to_string(runs));
    if (run.seconds < 0) {
      state.SkipWithError("no frame on screen");
      return;
    }
    state.SetIterationTime(run.seconds);
    pss += run.pss;
    children += run.childrenPss;
    ++runs;
  }
  if (idle && runs > 0) {
    state.counters["pss_MB"] = pss / runs / 1e6;
    state.counters["children_pss_MB"] = children / runs / 1e6;
  }
}

/// The workbench's cold start and the empty page's in the same iterations, the order of the
/// two swapped every iteration; each repetition reports the workbench's time over the empty
/// page's (`ratio`), quiet and beside two threads that keep the cores busy (`busy`; run
/// pinned to two cores with `taskset -c 0,1`: the program inherits the pinning).
void BM_ColdStart_WorkbenchVsEmptyPage(benchmark::State& state) {
  Stage& s = stage();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  Env emptyChanges = s.env;
  emptyChanges["TARVIK_CLOUD_API"] = std::nullopt;
  const std::vector<std::string> workbenchArgs{s.folder.string()};
  const std::function<bool(Window)> workbenchPainted = [&s](Window w) { return s.workbenchShown(w); };
  const std::function<bool(Window)> emptyPainted = [&s](Window w) { return s.emptyPageShown(w); };
  tarvik::bench::BusyCores busy(static_cast<int>(state.range(0)));
  double workbenchSeconds = 0;
  double emptySeconds = 0;
  bool workbenchFirst = true;
  int runs = 0;
  for (auto _ : state) {
    const auto workbench = [&] {
      return s.measure(programPath(), s.env, workbenchArgs, workbenchPainted, std::nullopt, "pair-workbench-" + std::to_string(runs)).seconds;
    };
    const auto empty = [&] {
      return s.measure(programPath(), emptyChanges, {}, emptyPainted, std::nullopt, "pair-empty-" + std::to_string(runs)).seconds;
    };
    double w = 0;
    double e = 0;
    if (workbenchFirst) {
      w = workbench();
      e = empty();
    } else {
      e = empty();
      w = workbench();
    }
    if (w < 0 || e < 0) {
      state.SkipWithError("no frame on screen");
      return;
    }
    workbenchFirst = !workbenchFirst;
    workbenchSeconds += w;
    emptySeconds += e;
    state.SetIterationTime(w + e);
    ++runs;
  }
  state.counters["workbench_ms"] = workbenchSeconds / runs * 1e3;
  state.counters["empty_ms"] = emptySeconds / runs * 1e3;
  state.counters["ratio"] = workbenchSeconds / emptySeconds;
}
BENCHMARK(BM_ColdStart_WorkbenchVsEmptyPage)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(6)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

void BM_ColdStart_Workbench(benchmark::State& state) { report(state, true, false); }
void BM_ColdStart_EmptyPage(benchmark::State& state) { report(state, false, false); }
void BM_IdleMemory_Workbench(benchmark::State& state) { report(state, true, true); }
void BM_IdleMemory_EmptyPage(benchmark::State& state) { report(state, false, true); }

void BM_ColdStart_Workbench_Before(benchmark::State& state) { report(state, true, false, true); }
void BM_ColdStart_EmptyPage_Before(benchmark::State& state) { report(state, false, false, true); }

BENCHMARK(BM_ColdStart_Workbench)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdStart_EmptyPage)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdStart_Workbench_Before)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdStart_EmptyPage_Before)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleMemory_Workbench)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleMemory_EmptyPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
