// The program `tarvik` itself, run under a private X server.

#include "platform/async/event_loop.hpp"
#include "platform/dbus/dbus_test_support.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarvik::runner {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& changes) {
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
  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
  return pid;
}

/// The exit code, or none when the process still ran after `timeout` (it is then killed).
std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds timeout) {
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
    pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "2560x1600x24", "-nolisten", "tcp"}, {});
    ::close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    name = ":" + number;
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
    Atom type = None;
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

std::map<std::string, std::optional<std::string>> programEnvironment(const std::string& display, const Scratch& s) {
  return {{"DISPLAY", display},
          {"SDL_VIDEODRIVER", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"XDG_RUNTIME_DIR", (s.dir / "runtime").string()},
          // The engine and its libraries keep process-wide caches until exit by design; the
          // tests of the folders below check their own leaks.
          {"ASAN_OPTIONS", "detect_leaks=0"}};
}

/// Where the screenshots go; they are kept for a look.
fs::path screenshotPath(const std::string& name) {
  const char* dir = std::getenv("TARVIK_SCREENSHOT_DIR");
  return fs::path(dir && *dir ? dir : fs::temp_directory_path().c_str()) / name;
}

class RunnerProgram : public ::testing::TestWithParam<int> {};

TEST_P(RunnerProgram, MapsAtItsLogicalSizeKeepsItsMinimumAndExitsZeroWhenClosed) {
  const int dpi = GetParam();
  const double scale = dpi / 96.0;
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  x.setDpi(dpi);
  Scratch scratch;
  const pid_t pid = spawn({TARVIK_RUNNER_PROGRAM}, programEnvironment(x.name, scratch));
  ASSERT_GT(pid, 0);
  ChildGuard guard{pid};
  const auto window = x.waitForMap("Tarvik", 60s);
  ASSERT_TRUE(window) << "no window mapped";

  XWindowAttributes a{};
  XGetWindowAttributes(x.display, *window, &a);
  EXPECT_EQ(a.width, int(1280 * scale));
  EXPECT_EQ(a.height, int(800 * scale));
  EXPECT_EQ(a.x, int(10 * scale));
  EXPECT_EQ(a.y, int(10 * scale));
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(x.display, *window, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, int(1024 * scale));
  EXPECT_EQ(hints.min_height, int(640 * scale));

  // The first frame is redrawn when the mapped window is exposed.
  std::this_thread::sleep_for(1500ms);
  const fs::path png = screenshotPath("tarvik-" + std::to_string(dpi) + "dpi.png");
  EXPECT_GT(x.screenshot(*window, png), 0.9) << "the window shows the application: " << png;

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0);
}

INSTANTIATE_TEST_SUITE_P(Dpi, RunnerProgram, ::testing::Values(96, 144));

TEST(RunnerProgramLinks, ASecondLaunchWithALinkHandsItOverAndExitsWithoutAWindow) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  const auto env = programEnvironment(x.name, scratch);
  const pid_t first = spawn({TARVIK_RUNNER_PROGRAM}, env);
  ChildGuard guard{first};
  const auto window = x.waitForMap("Tarvik", 60s);
  ASSERT_TRUE(window);
  EXPECT_TRUE(fs::exists(scratch.dir / "runtime" / "tarvik" / "app-links.sock"));

  const pid_t second = spawn({TARVIK_RUNNER_PROGRAM, "tarvik://desktop/auth/email#token=t&state=s"}, env);
  EXPECT_EQ(waitExit(second, 30s), 0);
  EXPECT_FALSE(x.waitForMap("Tarvik", 300ms)) << "the second launch opens no window";

  x.close(*window);
  EXPECT_EQ(waitExit(first, 30s), 0);
}

TEST(RunnerProgramLinks, WithoutADisplayTheProgramExitsOne) {
  Scratch scratch;
  auto env = programEnvironment("", scratch);
  env["DISPLAY"] = std::nullopt;
  const pid_t pid = spawn({TARVIK_RUNNER_PROGRAM}, env);
  EXPECT_EQ(waitExit(pid, 30s), 1);
}

TEST(RunnerProgramLinks, TheDesktopEntryDeclaresTheScheme) {
  std::ifstream in(TARVIK_DESKTOP_ENTRY);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("MimeType=x-scheme-handler/tarvik;"), std::string::npos);
  EXPECT_NE(text.find("Exec=tarvik %u"), std::string::npos);
}

/// The program follows the desktop's colour scheme as the portal publishes it: the value at
/// start and each change, in the window's theme hint and in what the application draws.
TEST(RunnerProgramAppearance, TheWindowFollowsTheColourSchemeOfThePortal) {
  using platform::dbus_testing::FakeSettingsPortal;
  platform::dbus_testing::PrivateSessionBus bus;
  platform::EventLoop loop;
  FakeSettingsPortal portal(loop.runUntilComplete(platform::dbus_testing::connectForTest(loop.executor())));
  portal.appearance = {{"color-scheme", 1}, {"contrast", 0}};
  loop.runUntilComplete(portal.service.own(platform::kPortalBusName));

  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  // The program reaches the private bus through the address the bus put in our environment.
  const pid_t pid = spawn({TARVIK_RUNNER_PROGRAM}, programEnvironment(x.name, scratch));
  ASSERT_GT(pid, 0);
  ChildGuard guard{pid};
  // Serves the portal until `done` holds; false after 60 s.
  auto serveUntil = [&](auto done) {
    const auto end = Clock::now() + 60s;
    while (Clock::now() < end) {
      loop.poll();
      if (done()) return true;
      pollfd p{ConnectionNumber(x.display), POLLIN, 0};
      ::poll(&p, 1, 20);
    }
    return false;
  };
  // The portal answers while the program starts: it and its libraries ask the bus.
  std::optional<Window> window;
  ASSERT_TRUE(serveUntil([&] {
    if (!window) window = x.waitForMap("Tarvik", 0ms);
    return window && portal.reads > 0;
  })) << (window ? "the program never read the portal's settings" : "no window mapped");
  const int cx = 640, cy = 400;

  struct Step {
    std::uint32_t colorScheme;
    std::string variant;
    bool dark;
  };
  const std::vector<Step> steps = {{1, "dark", true}, {2, "light", false}, {0, "light", false}, {1, "dark", true}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (i > 0) portal.change(FakeSettingsPortal::kAppearance, "color-scheme", g_variant_new_uint32(step.colorScheme));
    EXPECT_TRUE(serveUntil([&] { return x.themeVariant(*window) == step.variant; }))
        << "step " << i << ": the hint stays " << x.themeVariant(*window);
    // The application draws with its dark theme exactly when the desktop is dark; the
    // theme fades over, so the look is checked once it has settled at its surface.
    EXPECT_TRUE(serveUntil([&] {
      const int b = x.brightnessAt(*window, cx, cy);
      return step.dark ? b >= 0 && b < 48 : b > 230;
    })) << "step " << i << ": the application's background has brightness " << x.brightnessAt(*window, cx, cy);
    const fs::path png = screenshotPath("tarvik-color-scheme-" + std::to_string(i) + "-" + step.variant + ".png");
    x.screenshot(*window, png);
  }
  EXPECT_EQ(portal.reads, 1) << "changes come by signal; nothing is read again";

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0);
}

}  // namespace
}  // namespace tarvik::runner
