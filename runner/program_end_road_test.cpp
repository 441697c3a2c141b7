// The program asked to end from outside (a session logging out, a service manager): it
// closes as its window's own end does, and the browser behind its previews closes with it,
// leaving neither processes, nor its profile, nor crash reports behind.

#include "runner/program_cloud_test_support.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace tarvik::runner::program_end_road_test {
namespace {

using namespace program_testing;

fs::path shot(const std::string& step) { return screenshotPath("tarvik-end-road-" + step + ".png"); }

int processesWith(const std::string& part) {
  int found = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = readText(entry.path() / "cmdline");
    for (char& c : line) c = c == '\0' ? ' ' : c;
    if (line.find(part) != std::string::npos) ++found;
  }
  return found;
}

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

TEST(ProgramEndRoad, ATerminationSignalWhileAPreviewShowsClosesItsBrowserAndLeavesNothingBehind) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  DevCloud cloud(scratch.dir);
  ASSERT_FALSE(cloud.api.empty()) << readText(cloud.log);
  const fs::path opened = scratch.dir / "opened.txt";
  auto env = cloudProgramEnvironment(x, scratch, cloud.api, opened);
  env["TARVIK_CLOUD_WEB"] = cloud.web;
  const fs::path home = scratch.dir / "home";
  env["HOME"] = home.string();
  // The browser keeps its profile in a folder the test can look into.
  const fs::path programTemp = scratch.dir / "program-tmp";
  fs::create_directories(programTemp);
  env["TMPDIR"] = programTemp.string();
  const fs::path log = scratch.dir / "program.log";
  struct LogOnFailure {
    fs::path log;
    ~LogOnFailure() {
      if (::testing::Test::HasFailure()) std::cerr << "program log:\n" << readText(log) << std::endl;
    }
  } logOnFailure{log};

  const pid_t pid = spawn({TARVIK_RUNNER_PROGRAM}, env, log);
  ASSERT_GT(pid, 0);
  ChildGuard guard{pid};
  const auto window = x.waitForMap("Tarvik", 60s);
  ASSERT_TRUE(window) << "no window mapped";
  ASSERT_TRUE(waitForLight(x, *window, 460, 412, 40, 30s)) << "no login screen";
  std::this_thread::sleep_for(500ms);
  const auto signedIn = signInFromTheLoginCard(x, *window, opened, "ending@example.com", scratch.dir, log);
  ASSERT_FALSE(signedIn) << *signedIn;
  ASSERT_TRUE(waitForLight(x, *window, 1230, 14, 40, 30s)) << "no customer workspace";
  // The start page's phone shows the base app through the program's browser.
  ASSERT_TRUE(waitFor([&] { return processesWith(programTemp.string()) > 0; }, 60s)) << "no browser started";
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 415, 300) >= 150; }, 60s)) << "the phone shows no page";
  x.screenshot(*window, shot("1-shown"));

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(waitExit(pid, 60s), 0) << "the program did not end by itself";
  guard.pid = -1;
  EXPECT_TRUE(waitFor([&] { return processesWith(programTemp.string()) == 0; }, 30s)) << "a browser process is left";
  EXPECT_EQ(browserLeftovers({programTemp, home}), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarvik::runner::program_end_road_test
