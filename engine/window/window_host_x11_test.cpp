// What a real X11 window shows, read back from the X server. Without a display the test
// runs itself again under a private Xvfb.

#include "engine/widgets/basic.hpp"
#include "engine/window/window_host.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <gtest/gtest.h>

// After gtest: Xlib defines Bool and None as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarvik::engine {
namespace {

using namespace std::chrono_literals;

pid_t spawnWith(std::vector<std::string> argv, const std::vector<std::string>& extraEnv, int keepFd = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& x) {
      return entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    });
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (keepFd < 0) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

/// Runs the current test again in a child process under a private Xvfb; its failures show
/// in the child's output and fail this test through the exit status.
void runUnderXvfb() {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t server = spawnWith({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x480x24", "-nolisten", "tcp"},
                                 {}, -1);
  ::close(fds[1]);
  std::string number;
  char c;
  pollfd p{fds[0], POLLIN, 0};
  while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (server < 0 || number.empty()) {
    if (server > 0) ::kill(server, SIGKILL), ::waitpid(server, nullptr, 0);
    GTEST_SKIP() << "no Xvfb";
  }
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const pid_t child = spawnWith({"/proc/self/exe", std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
                                {"DISPLAY=:" + number, "SDL_VIDEODRIVER=x11"}, 2);
  int status = -1;
  if (child > 0) ::waitpid(child, &status, 0);
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  EXPECT_TRUE(child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test under Xvfb failed (output above)";
}

struct XWindowProbe {
  Display* display = XOpenDisplay(nullptr);
  ::Window window;
  explicit XWindowProbe(std::uint64_t id) : window(::Window(id)) {}
  ~XWindowProbe() {
    if (display) XCloseDisplay(display);
  }
  bool viewable() {
    XWindowAttributes a;
    return XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
  }
  /// The pixel the server shows at (x, y), as 0xRRGGBB.
  unsigned long pixel(int x, int y) {
    XSync(display, False);
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return value;
  }
};

/// Turns the loop (and frames due on the fake clock) until `ready`; the X server answers
/// in real time.
bool until(platform::EventLoop& loop, platform::FakeClock& clock, const std::function<bool()>& ready, int turns = 500) {
  for (int i = 0; i < turns; ++i) {
    clock.advance(16ms);
    loop.poll();
    if (ready()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(WindowHostX11, ShowsItsBackgroundBeforeTheFirstTreeAndRepaintsTheTreeWhenExposed) {
  if (!std::getenv("DISPLAY")) return runUnderXvfb();
  platform::EventLoop loop;
  platform::FakeClock clock(loop.context());
  WindowHost host(loop, {.title = "x11 test",
                         .size = {200, 120},
                         .visible = false,
                         .background = Color(0xFF3366CC),
                         .devicePixelRatio = 1.0,
                         .clock = &clock});
  ASSERT_EQ(host.videoDriver(), "x11");
  XWindowProbe probe(host.nativeWindowId());
  ASSERT_TRUE(probe.display);

  // The pointer away from the window: its entering would ask for a frame of its own.
  XWarpPointer(probe.display, None, DefaultRootWindow(probe.display), 0, 0, 0, 0, 639, 479);
  XSync(probe.display, False);

  // As the runner starts: a first frame while nothing is set, then the window is shown.
  int framesWhenShown = -1;
  host.requestRedraw();
  host.addNextFrameCallback([&] {
    host.show();
    framesWhenShown = host.frameCount();
  });
  ASSERT_TRUE(until(loop, clock, [&] { return framesWhenShown >= 0; }));
  // Read before the window host sees the map's expose.
  for (int i = 0; i < 400 && !probe.viewable(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(probe.viewable());
  EXPECT_EQ(probe.pixel(100, 60), 0x3366CCul) << "the background shows from the moment the window is mapped";
  EXPECT_FALSE(until(loop, clock, [&] { return host.frameCount() > framesWhenShown; }, 40))
      << "the window's first expose needs no frame while only the background shows";
  EXPECT_EQ(probe.pixel(100, 60), 0x3366CCul);

  host.setRoot(ColoredBox({.color = Color(0xFF11AA22)}));
  ASSERT_TRUE(until(loop, clock, [&] { return probe.pixel(100, 60) == 0x11AA22ul; }));
  EXPECT_EQ(probe.pixel(0, 0), 0x11AA22ul) << "the first frame with a tree is sent whole";

  // From now on the server leaves what it shows alone until a frame paints it again.
  XClearArea(probe.display, probe.window, 0, 0, 0, 0, False);
  EXPECT_EQ(probe.pixel(100, 60), 0x11AA22ul);

  // Unmapped, the window loses its pixels; mapped again, it is repainted.
  host.hide();
  ASSERT_TRUE(until(loop, clock, [&] { return !probe.viewable(); }));
  const int framesWhenHidden = host.frameCount();
  host.show();
  ASSERT_TRUE(until(loop, clock, [&] { return probe.viewable() && host.frameCount() > framesWhenHidden; }));
  EXPECT_TRUE(until(loop, clock, [&] { return probe.pixel(100, 60) == 0x11AA22ul && probe.pixel(199, 119) == 0x11AA22ul; }));
}

}  // namespace
}  // namespace tarvik::engine
