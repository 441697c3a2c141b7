// The program `tarvik` itself, run under a private X server.

#include "platform/async/event_loop.hpp"
#include "platform/dbus/dbus_test_support.hpp"
#include "runner/program_test_support.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace tarvik::runner {
namespace {

using namespace program_testing;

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
/// start and each change, in the window's theme hint. Without a cloud the window shows the
/// customer screens' notice, which has one dark look whatever the scheme: it stays drawn
/// through every change.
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
  };
  const std::vector<Step> steps = {{1, "dark"}, {2, "light"}, {0, "light"}, {1, "dark"}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (i > 0) portal.change(FakeSettingsPortal::kAppearance, "color-scheme", g_variant_new_uint32(step.colorScheme));
    EXPECT_TRUE(serveUntil([&] { return x.themeVariant(*window) == step.variant; }))
        << "step " << i << ": the hint stays " << x.themeVariant(*window);
    EXPECT_TRUE(serveUntil([&] {
      const int b = x.brightnessAt(*window, cx, cy);
      return b >= 0 && b < 48;
    })) << "step " << i << ": the notice's panel has brightness " << x.brightnessAt(*window, cx, cy);
    const fs::path png = screenshotPath("tarvik-color-scheme-" + std::to_string(i) + "-" + step.variant + ".png");
    x.screenshot(*window, png);
  }
  EXPECT_EQ(portal.reads, 1) << "changes come by signal; nothing is read again";

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0);
}

}  // namespace
}  // namespace tarvik::runner
