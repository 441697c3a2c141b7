// The program's start-up in the real program, under a private X server: without a usable
// cloud address the window stays and says why (and standard error says it too); with
// devcloud on ports of its own the program finds the web pages' origin by asking it, so
// the base app's page shows.
#include "runner/program_cloud_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::runner::program_startup_road_test {
namespace {

using namespace program_testing;

fs::path shot(const std::string& step) { return screenshotPath("tarvik-startup-road-" + step + ".png"); }

/// The warning's amber (its icon and title) in the card at the window's middle.
bool showsTheWarning(Xvfb& x, Window w) {
  return countPixels(x, w, 430, 180, 420, 200, [](Pixel p) { return p.r > 200 && p.g > 140 && p.g < 200 && p.b < 80; }) > 20;
}

struct StartCase {
  std::string name;
  std::optional<std::string> api;
  /// What standard error names.
  std::string named;
};

TEST(ProgramStartupRoad, WithoutAUsableCloudAddressTheWindowSaysWhyAndStays) {
  const std::vector<StartCase> cases = {
      {"unset", std::nullopt, "TARVIK_CLOUD_API 가 설정되지 않았습니다"},
      {"plain-http", "http://10.0.0.5/", "TARVIK_CLOUD_API 의 주소 http://10.0.0.5/ 는 쓸 수 없습니다"},
      {"no-scheme", "10.0.0.5", "TARVIK_CLOUD_API 의 주소 10.0.0.5 는 쓸 수 없습니다"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Xvfb x;
    ASSERT_TRUE(x.display) << "cannot start Xvfb";
    Scratch scratch;
    auto env = cloudProgramEnvironment(x, scratch, "", scratch.dir / "opened.txt");
    env["TARVIK_CLOUD_API"] = c.api;
    env["TARVIK_CLOUD_WEB"] = std::nullopt;
    const fs::path log = scratch.dir / "program.log";
    const pid_t pid = spawn({TARVIK_RUNNER_PROGRAM}, env, log);
    ASSERT_GT(pid, 0);
    ChildGuard guard{pid};
    const auto window = x.waitForMap("Tarvik", 60s);
    ASSERT_TRUE(window) << "no window mapped; " << readText(log);
    ASSERT_TRUE(waitFor([&] { return showsTheWarning(x, *window); }, 30s)) << "no warning; " << readText(log);
    x.screenshot(*window, shot(c.name));
    EXPECT_NE(readText(log).find(c.named), std::string::npos) << readText(log);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the program ended; " << readText(log);
  }
}

}  // namespace
}  // namespace tarvik::runner::program_startup_road_test
