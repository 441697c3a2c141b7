// What a customer meets in the real program when the cloud cannot do what was asked:
// devcloud without an AI endpoint refuses builds as the service does while its AI is
// unavailable, and the editor says the change was not made instead of reporting success.
#include "runner/program_app_builder_endpoint.hpp"
#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <string>

namespace tarvik::runner::program_customer_failures_road_test {
namespace {

using namespace program_testing;

class ProgramCustomerFailuresRoad : public CloudRoadTest {
 protected:
  /// Signs `email` in; "이 앱으로 시작" then makes the app from the base and opens the base
  /// editor, ready once its examples are in their place.
  ::testing::AssertionResult startFromTheBaseAs(const std::string& email) {
    if (auto started = startAtTheLoginScreen(x, program, env, log); !started) return started;
    const Window w = *program.window;
    if (auto signedIn = signInToTheCustomerWorkspace(x, w, opened, email, scratch.dir, log); !signedIn) return signedIn;
    if (!waitForLight(x, w, 562, 500, 200, 30s)) return ::testing::AssertionFailure() << "no start button";
    click(x.name, w, 618, 515);
    if (!waitForLight(x, w, 1257, 62, 200, 30s)) {
      return ::testing::AssertionFailure() << "no base editor; " << readText(log);
    }
    if (!waitForTheExamples(x, w)) return ::testing::AssertionFailure() << "the examples are not in their place";
    return ::testing::AssertionSuccess();
  }
};

fs::path shot(const std::string& step) { return screenshotPath("tarvik-customer-failures-road-" + step + ".png"); }

/// The editor notice's amber (its border, disc and title).
bool amber(Pixel p) { return p.r >= 170 && p.g >= 100 && p.g <= 200 && p.b <= 110 && p.r - p.g >= 40; }
/// The green of a done step or an applied badge.
bool green(Pixel p) { return p.g >= 150 && p.g - p.r >= 60 && p.g - p.b >= 30; }

TEST_F(ProgramCustomerFailuresRoad, WithoutAnAiEndpointTheFirstChangeFailsAndSaysSo) {
  ASSERT_TRUE(startCloud());
  env["TARVIK_CLOUD_WEB"] = cloud->web;

  ASSERT_TRUE(startFromTheBaseAs("florist@example.com"));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  auto conversation = [&](const std::function<bool(Pixel)>& test) { return countPixels(x, *window, 0, 90, 680, 690, test); };
  const int amberBefore = conversation(amber);
  const int greenBefore = conversation(green);

  // An example fills the composer and is sent: devcloud refuses the build, and the
  // editor shows its amber failure notice, with no green step or badge anywhere.
  ASSERT_TRUE(chooseTheFirstExample(x, *window)) << "the example did not fill the composer";
  click(x.name, *window, 597, 755);
  const bool noticeShown = waitFor([&] { return conversation(amber) > amberBefore + 300; }, 60s);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("1-refused"));
  ASSERT_TRUE(noticeShown) << "no failure notice; amber " << conversation(amber) << " before " << amberBefore << "; "
                           << readText(log);
  EXPECT_LE(conversation(green), greenBefore) << "something green says the change was made";

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

/// The port of a loopback address "http://127.0.0.1:<port>/".
std::string portOf(const std::string& address) {
  const auto colon = address.rfind(':');
  return address.substr(colon + 1, address.find('/', colon) - colon - 1);
}

TEST_F(ProgramCustomerFailuresRoad, AnEditWhileTheAiIsGoneFailsInTheEditorAndSaysSo) {
  AppBuilderEndpoint endpoint;
  ASSERT_TRUE(startCloud({"--ai-endpoint", endpoint.url(), "--ai-model", "fake-model"}));
  env["TARVIK_CLOUD_WEB"] = cloud->web;

  // With the AI there, the base app is converted as usual.
  ASSERT_TRUE(startFromTheBaseAs("baker@example.com"));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(chooseTheFirstExample(x, *window)) << "the example did not fill the composer";
  click(x.name, *window, 597, 755);
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 313, 202) >= 120; }, 60s)) << "no conversion; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("2-converted"));

  // devcloud comes back on the same ports and data, without an AI endpoint.
  ::kill(cloud->pid, SIGTERM);
  ASSERT_EQ(waitExit(cloud->pid, 20s), 0) << readText(cloud->log);
  cloud->pid = -1;
  const fs::path againLog = scratch.dir / "devcloud-again.log";
  const pid_t again = spawn({TARVIK_DEVCLOUD_PROGRAM, "--port", portOf(cloud->api), "--web-port", portOf(cloud->web),
                             "--feed-port", "0", "--data", (scratch.dir / "devcloud").string()},
                            {}, againLog);
  ASSERT_GT(again, 0);
  ChildGuard againGuard{again};
  ASSERT_TRUE(waitFor([&] { return readText(againLog).find("devcloud: api ") != std::string::npos; }, 30s))
      << readText(againLog);

  // The next change is typed and sent: the editor's amber notice says it was not made.
  ASSERT_TRUE(clickToType(x, *window, 459, 717)) << "the composer took no focus";
  xdotool(x.name, {"type", "--delay", "20", "Make it green"});
  ASSERT_TRUE(waitForLight(x, *window, 572, 744, 200, 10s)) << "the typing did not reach the composer";
  auto conversation = [&] { return countPixels(x, *window, 0, 90, 680, 690, amber); };
  const int amberBefore = conversation();
  click(x.name, *window, 597, 755);
  const bool noticeShown = waitFor([&] { return conversation() > amberBefore + 300; }, 60s);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("3-refused"));
  ASSERT_TRUE(noticeShown) << "no failure notice; " << readText(log) << readText(againLog);

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
  ::kill(again, SIGTERM);
  EXPECT_EQ(waitExit(again, 20s), 0) << readText(againLog);
}

/// The "tarvik:" login link of the newest message in devcloud's outbox; empty without one.
std::string outboxAppLink(const fs::path& outbox) {
  if (!fs::exists(outbox)) return {};
  std::string newest;
  fs::file_time_type when{};
  for (const auto& entry : fs::directory_iterator(outbox)) {
    if (newest.empty() || entry.last_write_time() > when) {
      newest = entry.path().string();
      when = entry.last_write_time();
    }
  }
  if (newest.empty()) return {};
  const std::string text = readText(newest);
  const auto start = text.find("tarvik://desktop/auth/email#");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find('\n', start) - start);
}

/// The error panel's and a marked field's red.
bool red(Pixel p) { return p.r >= 170 && p.g <= 110 && p.b <= 110; }

TEST_F(ProgramCustomerFailuresRoad, ALinkThatFailsShowsItsFaultOnTheFirstStepAndTheRightLinkStillSignsIn) {
  ASSERT_TRUE(startCloud());
  const fs::path outbox = scratch.dir / "devcloud" / "outbox";
  env["TARVIK_CLOUD_WEB"] = cloud->web;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  // Hands a link to the running program as the desktop does: a second launch with it.
  auto handOver = [&](const std::string& link) {
    return waitExit(spawn({TARVIK_RUNNER_PROGRAM, link}, env, scratch.dir / "second.log"), 30s);
  };
  auto card = [&](const std::function<bool(Pixel)>& test) { return countPixels(x, *window, 400, 100, 480, 600, test); };

  // The e-mail step: a link is on its way, and the screen waits for it.
  ASSERT_TRUE(clickToType(x, *window, 640, 266)) << "the e-mail field took no focus";
  xdotool(x.name, {"type", "--delay", "20", "linker@example.com"});
  xdotool(x.name, {"key", "Return"});
  ASSERT_TRUE(waitFor([&] { return !outboxAppLink(outbox).empty(); }, 30s)) << "no mail; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("4-mailed"));
  const auto mailedPixels = windowPixels(x, *window, 400, 100, 480, 600);
  ASSERT_EQ(card(red), 0);

  // A link of another sign-in fails: the screen is back on its first step with the fault
  // in the red panel, and no spinner says a link is awaited.
  const std::string stranger = "tarvik://desktop/auth/email#token=" + std::string(43, 'T') + "&state=" + std::string(43, 'S');
  ASSERT_EQ(handOver(stranger), 0);
  ASSERT_TRUE(waitFor([&] { return card(red) > 80; }, 30s)) << "no error panel; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("5-stranger-link"));
  EXPECT_NE(windowPixels(x, *window, 400, 100, 480, 600), mailedPixels);

  // The link the mail carries still signs in.
  ASSERT_EQ(handOver(outboxAppLink(outbox)), 0);
  ASSERT_TRUE(waitForLight(x, *window, 1230, 14, 40, 30s)) << "no customer workspace; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("6-signed-in"));

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace
}  // namespace tarvik::runner::program_customer_failures_road_test
