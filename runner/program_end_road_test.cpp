// The program asked to end from outside (a session logging out, a service manager): it
// closes as its window's own end does, and the browser behind its previews closes with it,
// leaving neither processes, nor its profile, nor crash reports behind.

#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace tarvik::runner::program_end_road_test {
namespace {

using namespace program_testing;

class ProgramEndRoad : public CloudRoadTest {};

fs::path shot(const std::string& step) { return screenshotPath("tarvik-end-road-" + step + ".png"); }

/// What a browser leaves when it is not closed: its profile and socket folders, crash
/// reports and a settings folder of its own.
std::vector<std::string> browserLeftovers(const std::vector<fs::path>& folders) {
  std::vector<std::string> out;
  for (const auto& folder : folders) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.starts_with("tarvik-webview-") || name.starts_with("org.chromium.") || name == "chromium" ||
          name == "Crash Reports" || it->path().extension() == ".dmp") {
        out.push_back(it->path().string());
        it.disable_recursion_pending();
      }
    }
  }
  return out;
}

TEST_F(ProgramEndRoad, ATerminationSignalWhileAPreviewShowsClosesItsBrowserAndLeavesNothingBehind) {
  ASSERT_TRUE(startCloud());
  env["TARVIK_CLOUD_WEB"] = cloud->web;
  const fs::path home = scratch.dir / "home";
  env["HOME"] = home.string();
  const fs::path programTemp = programTempFolder(scratch, env);

  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheCustomerWorkspace(x, *window, opened, "ending@example.com", scratch.dir, log));
  // The start page's phone shows the base app through the program's browser.
  ASSERT_TRUE(waitFor([&] { return processesWith(programTemp.string()) > 0; }, 60s)) << "no browser started";
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 415, 300) >= 150; }, 60s)) << "the phone shows no page";
  x.screenshot(*window, shot("1-shown"));

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(waitExit(pid, 60s), 0) << "the program did not end by itself";
  program.guard.pid = -1;
  EXPECT_TRUE(waitFor([&] { return processesWith(programTemp.string()) == 0; }, 30s)) << "a browser process is left";
  EXPECT_EQ(browserLeftovers({programTemp, home}), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarvik::runner::program_end_road_test
