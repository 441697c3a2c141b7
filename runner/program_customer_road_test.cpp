// A new customer's road in the real program: devcloud as the cloud with its scripted
// builder, the program under a private X server, headless Chromium as the browser.
#include "runner/program_cloud_test_support.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tarvik::runner::program_customer_road_test {
namespace {

using namespace program_testing;

fs::path shot(const std::string& step) { return screenshotPath("tarvik-customer-road-" + step + ".png"); }

TEST(ProgramCustomerRoad, ANewCustomerConvertsTheBaseAppEditsItAndSharesItsPreviewLink) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  DevCloud cloud(scratch.dir);
  ASSERT_FALSE(cloud.api.empty()) << readText(cloud.log);
  const fs::path opened = scratch.dir / "opened.txt";
  auto env = cloudProgramEnvironment(x, scratch, cloud.api, opened);
  const fs::path log = scratch.dir / "program.log";

  const pid_t pid = spawn({TARVIK_RUNNER_PROGRAM}, env, log);
  ASSERT_GT(pid, 0);
  ChildGuard guard{pid};
  const auto window = x.waitForMap("Tarvik", 60s);
  ASSERT_TRUE(window) << "no window mapped";
  ASSERT_TRUE(waitForLight(x, *window, 460, 412, 40, 30s)) << "no login screen";
  std::this_thread::sleep_for(500ms);
  const auto signedIn = signInFromTheLoginCard(x, *window, opened, "bakery@example.com", scratch.dir, log);
  ASSERT_FALSE(signedIn) << *signedIn;
  ASSERT_TRUE(waitForLight(x, *window, 1230, 14, 40, 30s)) << "no customer workspace";
  std::this_thread::sleep_for(2s);
  x.screenshot(*window, shot("1-start"));

  // "이 앱으로 시작" makes the app from the base and opens the base editor, whose toolbar
  // has the light "공유" button.
  ASSERT_GT(x.brightnessAt(*window, 562, 500), 200) << "no start button";
  click(x.name, *window, 618, 515);
  ASSERT_TRUE(waitForLight(x, *window, 1257, 62, 200, 30s)) << "no base editor; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("2-base-editor"));

  // The "카페 주문" example fills the composer, whose "보내기" lights up; sending it converts
  // the base app, and the answer's check mark is green.
  click(x.name, *window, 497, 279);
  ASSERT_TRUE(waitForLight(x, *window, 572, 744, 200, 10s)) << "the example did not fill the composer";
  click(x.name, *window, 597, 755);
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 313, 202) >= 120; }, 60s))
      << "no conversion; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("3-converted"));

  // The code view is read-only; its toolbar's "이 부분 고쳐 줘" is dim until lines are chosen.
  click(x.name, *window, 587, 71);
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 1205, 140) < 60; }, 20s)) << "no code view";
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("3a-code"));
  // Line 3 in the gutter, then line 5 with Shift: the band covers lines 3 and 4.
  click(x.name, *window, 561, 273);
  xdotool(x.name, {"keydown", "shift"});
  click(x.name, *window, 561, 315);
  xdotool(x.name, {"keyup", "shift"});
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 700, 273) >= 60; }, 10s)) << "no chosen lines";
  x.screenshot(*window, shot("3b-lines"));
  // "이 부분 고쳐 줘" hands them to the composer of the conversation, whose "보내기" lights up.
  click(x.name, *window, 1205, 140);
  ASSERT_TRUE(waitForLight(x, *window, 572, 744, 200, 10s)) << "the lines did not reach the composer";
  x.screenshot(*window, shot("3c-handed"));
  // The composer has the focus: the customer adds a word and sends; the third step of the
  // edit, "미리보기에 반영", gets its green check.
  xdotool(x.name, {"type", "--delay", "20", "Make it green"});
  click(x.name, *window, 597, 755);
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 301, 496) >= 120; }, 60s)) << "the edit was not applied; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("3d-applied"));

  // A new conversation typed by hand: a click gives the composer the focus.
  click(x.name, *window, 63, 228);
  std::this_thread::sleep_for(1s);
  click(x.name, *window, 459, 717);
  xdotool(x.name, {"type", "--delay", "20", "Add a menu page"});
  ASSERT_TRUE(waitForLight(x, *window, 572, 744, 200, 10s)) << "the typing did not reach the composer";
  x.screenshot(*window, shot("3e-typed"));
  click(x.name, *window, 597, 755);
  // Applied: the third step's check is green, and the stage says "방금 반영됐어요".
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 301, 278) >= 120; }, 60s))
      << "the new conversation's edit was not applied; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("3f-applied"));

  // "공유" leads to the publishing overview, its link card to the link page.
  click(x.name, *window, 1230, 71);
  ASSERT_TRUE(waitForLight(x, *window, 330, 183, 200, 20s)) << "no publishing overview";
  x.screenshot(*window, shot("4-publishing"));
  click(x.name, *window, 426, 200);
  ASSERT_TRUE(waitForLight(x, *window, 450, 354, 50, 20s)) << "no link page";
  x.screenshot(*window, shot("5-link-page"));

  // "링크 만들기": the QR code fills its light square, and a scanner reads devcloud's link.
  click(x.name, *window, 491, 368);
  ASSERT_TRUE(waitForLight(x, *window, 1030, 267, 200, 30s)) << "no QR code; " << readText(log);
  std::this_thread::sleep_for(500ms);
  x.screenshot(*window, shot("6-link"));
  const fs::path read = scratch.dir / "qr.txt";
  EXPECT_EQ(waitExit(spawn({"zbarimg", "--raw", "--quiet", "-Sdisable", "-Sqrcode.enable", shot("6-link").string()}, {},
                           read),
                     20s),
            0);
  // The scanner's own complaints (it looks for a system bus) share the file with its reading.
  std::istringstream lines(readText(read));
  std::vector<std::string> links;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("http", 0) == 0) links.push_back(line);
  }
  ASSERT_EQ(links.size(), 1u) << readText(read);
  EXPECT_EQ(links[0].rfind(cloud.web + "share/", 0), 0u) << links[0];

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace
}  // namespace tarvik::runner::program_customer_road_test
