// Start to first frame on screen: the program `tarvik` against a bare SDL2 program that
// maps a window and presents one frame. Both run under one private X server; a frame is
// on screen once the mapped window's centre shows something other than black.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t spawnWith(std::vector<std::string> argv, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0 ||
        entry.rfind("XDG_RUNTIME_DIR=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
  return pid;
}

struct Server {
  pid_t pid = -1;
  std::string name;
  Display* display = nullptr;
  fs::path runtime;

  Server() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = spawnWith({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"}, {});
    close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    name = ":" + number;
    display = XOpenDisplay(name.c_str());
    if (display) XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    std::string tmpl = (fs::temp_directory_path() / "tarvik-bench.XXXXXX").string();
    runtime = mkdtemp(tmpl.data());
  }
  ~Server() {
    if (display) XCloseDisplay(display);
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(runtime, ec);
  }

  /// Starts `argv` and returns the seconds until its window shows a frame; -1 on failure.
  double startToFirstFrame(const std::vector<std::string>& argv) {
    while (XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
    }
    const auto start = Clock::now();
    const pid_t child = spawnWith(argv, {"DISPLAY=" + name, "XDG_RUNTIME_DIR=" + runtime.string()});
    if (child < 0) return -1;
    Window mapped = 0;
    double seconds = -1;
    const auto deadline = start + std::chrono::seconds(30);
    while (Clock::now() < deadline && seconds < 0) {
      while (XPending(display)) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == MapNotify) mapped = e.xmap.window;
      }
      if (mapped) {
        XWindowAttributes a{};
        XGetWindowAttributes(display, mapped, &a);
        if (XImage* image = XGetImage(display, mapped, a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap)) {
          const bool painted = (XGetPixel(image, 0, 0) & 0xFFFFFF) != 0;
          XDestroyImage(image);
          if (painted) seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
      } else {
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, 1);
      }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return seconds;
  }
};

Server& server() {
  static Server s;
  return s;
}

void run(benchmark::State& state, const std::vector<std::string>& argv) {
  if (!server().display) {
    state.SkipWithError("cannot start Xvfb");
    return;
  }
  for (auto _ : state) {
    const double seconds = server().startToFirstFrame(argv);
    if (seconds < 0) {
      state.SkipWithError("no frame on screen");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_StartToFirstFrame_Tarvik(benchmark::State& state) { run(state, {TARVIK_RUNNER_PROGRAM}); }
void BM_StartToFirstFrame_BareSdl(benchmark::State& state) { run(state, {TARVIK_BARE_SDL_PROGRAM}); }

BENCHMARK(BM_StartToFirstFrame_Tarvik)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstFrame_BareSdl)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
