// The program's start-up in the real program, under a private X server: without a usable
// cloud address the window stays and says why (and standard error says it too); with
// devcloud on ports of its own the program finds the web pages' origin by asking it, so
// the base app's page shows.
#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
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
    if (!c.api) {
      // The application menu at the top left still opens the update dialog, which dims the card.
      click(x.name, *window, 37, 24);
      std::this_thread::sleep_for(700ms);
      click(x.name, *window, 60, 66);
      EXPECT_TRUE(waitFor([&] { return !showsTheWarning(x, *window); }, 20s)) << "no update dialog";
      x.screenshot(*window, shot(c.name + "-updates"));
    }
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the program ended; " << readText(log);
  }
}

// devcloud on ports of its own, and no TARVIK_CLOUD_WEB: the program asks it for its web
// origin, so the start page shows the base app's page. An administrator invites a
// customer, who accepts from the account menu and switches to the team's workspace in the
// application menu the inbox names.
/// A cloud on this machine that takes connections and never answers them.
class SilentCloud {
 public:
  SilentCloud() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    api = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    accepter_ = std::thread([this] {
      while (!done_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        if (const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); connection >= 0) {
          held_.push_back(connection);
        }
      }
    });
  }
  ~SilentCloud() {
    done_ = true;
    if (accepter_.joinable()) accepter_.join();
    for (const int connection : held_) ::close(connection);
    if (listener_ >= 0) ::close(listener_);
  }
  SilentCloud(const SilentCloud&) = delete;
  SilentCloud& operator=(const SilentCloud&) = delete;

  std::string api;

 private:
  int listener_ = -1;
  std::atomic<bool> done_{false};
  std::vector<int> held_;
  std::thread accepter_;
};

// Asked where its web pages are, a cloud on this machine that does not answer within the
// limit leaves the origin to the address rule, and the program goes on to its login card.
TEST(ProgramStartupRoad, ALocalCloudThatDoesNotNameItsWebOriginStillLeadsToTheLoginCard) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  SilentCloud cloud;
  ASSERT_FALSE(cloud.api.empty()) << "cannot listen on the loopback";
  const fs::path opened = scratch.dir / "opened.txt";
  auto env = cloudProgramEnvironment(x, scratch, cloud.api, opened);
  env["TARVIK_CLOUD_WEB"] = std::nullopt;
  const fs::path log = scratch.dir / "program.log";
  StartedProgram program;
  ASSERT_TRUE(startProgram(x, program, {TARVIK_RUNNER_PROGRAM}, env, log, 60s));
  // The window is blank and white until the start gives up on the origin (3 s).
  const bool gaveUp =
      waitFor([&] { return readText(log).find("the cloud did not name its web origin") != std::string::npos; }, 30s);
  // The login card: its light "이메일로 계속" button on the dark page.
  const bool card = waitFor(
      [&] { return x.brightnessAt(*program.window, 470, 322) >= 200 && x.brightnessAt(*program.window, 100, 400) < 60; },
      30s);
  x.screenshot(*program.window, shot("silent-cloud"));
  EXPECT_TRUE(gaveUp) << readText(log);
  EXPECT_TRUE(card) << "no login card; " << readText(log);
}

TEST(ProgramStartupRoad, ACloudOnPortsOfItsOwnShowsItsPagesAndAnInvitedCustomerSwitchesInTheMenu) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  DevCloud cloud(scratch.dir, {"--create-admin", "admin@tarvik.test"});
  ASSERT_FALSE(cloud.api.empty()) << readText(cloud.log);
  ASSERT_EQ(cloud.web.find(":8082/"), std::string::npos) << cloud.web;
  const fs::path opened = scratch.dir / "opened.txt";
  auto env = cloudProgramEnvironment(x, scratch, cloud.api, opened);
  env["TARVIK_CLOUD_WEB"] = std::nullopt;
  const fs::path log = scratch.dir / "program.log";
  LogOnFailure logOnFailure{log};

  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log));
  const pid_t pid = program.pid();
  const auto& window = program.window;

  // The administrator invites the customer from the members page.
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, log));
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(fillTheInvitation(x, *window, "kim@example.com"));
  click(x.name, *window, 853, 517);
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 853, 517) < 100; }, 20s)) << "the dialog stays";
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(signOut(x, *window, 1251, 235, {852, 457}, opened)) << "no sign-out";
  std::this_thread::sleep_for(500ms);

  // The customer's start page shows the base app from devcloud's own web port.
  ASSERT_TRUE(signInToTheCustomerWorkspace(x, *window, opened, "kim@example.com", scratch.dir, log));
  const bool basePageShown = waitFor([&] { return columnShowsTheBlue(x, *window, 415, 240, 580); }, 30s);
  x.screenshot(*window, shot("start"));
  EXPECT_TRUE(basePageShown) << "the start page's phone shows no base app page";

  // The invitation, accepted from the account menu's "받은 초대".
  click(x.name, *window, 1229, 23);
  std::this_thread::sleep_for(700ms);
  click(x.name, *window, 1007, 201);
  ASSERT_TRUE(waitForLight(x, *window, 873, 407, 200, 20s)) << "no invitation to accept";
  click(x.name, *window, 873, 407);
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 873, 407) < 100; }, 20s)) << "not accepted";
  std::this_thread::sleep_for(500ms);
  x.screenshot(*window, shot("accepted"));
  click(x.name, *window, 884, 473);
  std::this_thread::sleep_for(700ms);

  // The menu the inbox names, "작업 공간" at the top left: the customer's own workspace is
  // open (its row says "사용 중"), the team's is listed first; choosing it switches.
  auto openRowSays = [&](int rowTop) {
    return countPixels(x, *window, 195, rowTop, 45, 16, [](Pixel p) { return (p.r + p.g + p.b) / 3 >= 90; }) > 10;
  };
  click(x.name, *window, 40, 24);
  ASSERT_TRUE(waitFor([&] { return openRowSays(110); }, 20s)) << "the menu does not mark the open workspace";
  x.screenshot(*window, shot("menu"));
  EXPECT_FALSE(openRowSays(57));
  click(x.name, *window, 100, 73);
  std::this_thread::sleep_for(700ms);
  click(x.name, *window, 40, 24);
  ASSERT_TRUE(waitFor([&] { return openRowSays(57) && !openRowSays(110); }, 20s)) << "no switch to the team";
  x.screenshot(*window, shot("switched"));
  xdotool(x.name, {"key", "Escape"});

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace
}  // namespace tarvik::runner::program_startup_road_test
