// What the tests of the program itself share: children with a changed environment, a
// private X server with screenshots, and a scratch folder.
#pragma once

#include "platform/text/utf8.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
// Xlib's None and Bool would rename the test framework's names in every file that includes
// the framework after this header.
#undef Bool
#undef None

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarvik::runner::program_testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// Starts `argv` with the environment changed by `changes` (a none removes the variable);
/// with `output`, the child's standard output and error go to that file.
inline pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& changes,
                   const std::optional<fs::path>& output = std::nullopt) {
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
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  for (auto& s : argvCopy) args.push_back(s.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (output) {
    ::posix_spawn_file_actions_addopen(&actions, 1, output->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

/// The exit code, or none when the process still ran after `timeout` (it is then killed).
inline std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  int status = 0;
  while (Clock::now() < end) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return std::nullopt;
}

/// Kills the process when the test ends early.
struct ChildGuard {
  pid_t pid;
  ~ChildGuard() {
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

struct Xvfb {
  pid_t pid = -1;
  std::string name;
  Display* display = nullptr;

  Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    // Not on the test's own output: a server left behind by a test that died would keep
    // the runner waiting for the end of that output.
    pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "2560x1600x24", "-nolisten", "tcp"}, {},
                fs::path("/dev/null"));
    ::close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    name = ":" + number;
    // Xlib's own handler ends the process on a protocol error, such as asking about the
    // program's window after the program went away, and skips the test's clean-up; the
    // failed request fails the wait that made it instead.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    display = XOpenDisplay(name.c_str());
    if (!display) return;
    // Sent now, not with the next request: a window mapped before that would go unseen.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
  }
  ~Xvfb() {
    if (display) XCloseDisplay(display);
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      waitExit(pid, 5s);
    }
  }

  /// The desktop's scale, as a desktop session publishes it.
  void setDpi(int dpi) {
    const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
    XSync(display, False);
  }

  std::string windowName(Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(display, w, &name) && name) out = name;
    if (name) XFree(name);
    return out;
  }

  /// The next top-level window named `title` that is mapped, waiting at most `timeout`
  /// (with none, it looks at what has arrived).
  std::optional<Window> waitForMap(const std::string& title, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    do {
      while (XPending(display)) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == MapNotify && windowName(e.xmap.window) == title) return e.xmap.window;
      }
      pollfd p{ConnectionNumber(display), POLLIN, 0};
      ::poll(&p, 1, 50);
    } while (Clock::now() < end);
    return std::nullopt;
  }

  void close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &e);
    XFlush(display);
  }

  /// The window's `_GTK_THEME_VARIANT` hint, empty when it has none.
  std::string themeVariant(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(display, w, XInternAtom(display, "_GTK_THEME_VARIANT", False), 0, 64, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data && format == 8) {
      out.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return out;
  }

  /// Gives every character of `utf8` beyond ASCII a key of its own on spare key codes.
  /// Otherwise xdotool types such a character by rebinding a key for that one press and
  /// changing it back, and a busy program that reads the press after the change gets
  /// another character or none.
  bool keepKeysFor(const std::string& utf8) {
    int low = 0, high = 0;
    XDisplayKeycodes(display, &low, &high);
    int perKey = 0;
    KeySym* keys = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &perKey);
    if (!keys) return false;
    auto spare = [&](int code) {
      for (int k = 0; k < perKey; ++k)
        if (keys[(code - low) * perKey + k] != NoSymbol) return false;
      return true;
    };
    std::vector<char32_t> given;
    int code = high;
    bool ok = true;
    for (const char32_t point : platform::toCodePoints(utf8)) {
      if (point < 0x80 || std::find(given.begin(), given.end(), point) != given.end()) continue;
      while (code >= low && !spare(code)) --code;
      if (code < low) {
        ok = false;
        break;
      }
      std::vector<KeySym> row(std::size_t(perKey), NoSymbol);
      row[0] = row[1] = KeySym(0x1000000 + point);
      XChangeKeyboardMapping(display, code, perKey, row.data(), 1);
      keys[(code - low) * perKey] = row[0];
      given.push_back(point);
    }
    XFree(keys);
    XSync(display, False);
    return ok;
  }

  /// The mean of red, green and blue at a point of the window, 0 to 255.
  int brightnessAt(Window w, int x, int y) {
    XImage* image = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
  }

  /// Writes the window's pixels as a PNG; returns the share of pixels that are not black.
  double screenshot(Window w, const fs::path& png) {
    XWindowAttributes a{};
    XGetWindowAttributes(display, w, &a);
    XImage* image = XGetImage(display, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
    auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    long lit = 0;
    for (int y = 0; y < a.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
      for (int x = 0; x < a.width; ++x) {
        row[x] = std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
        if (row[x] != 0) ++lit;
      }
    }
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, png.c_str());
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    return double(lit) / (double(a.width) * a.height);
  }
};

struct Scratch {
  fs::path dir;
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "tarvik-program.XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    fs::create_directories(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

inline std::map<std::string, std::optional<std::string>> programEnvironment(const std::string& display, const Scratch& s) {
  return {{"DISPLAY", display},
          {"SDL_VIDEODRIVER", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"XDG_RUNTIME_DIR", (s.dir / "runtime").string()},
          // The engine and its libraries keep process-wide caches until exit by design; the
          // tests of the folders below check their own leaks.
          {"ASAN_OPTIONS", "detect_leaks=0"}};
}

/// Where the screenshots go; they are kept for a look.
inline fs::path screenshotPath(const std::string& name) {
  const char* dir = std::getenv("TARVIK_SCREENSHOT_DIR");
  return fs::path(dir && *dir ? dir : fs::temp_directory_path().c_str()) / name;
}

}  // namespace tarvik::runner::program_testing
