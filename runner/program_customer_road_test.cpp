// A new customer's road in the real program: devcloud as the cloud, building through a
// scripted chat-completions endpoint, the program under a private X server, headless
// Chromium as the browser.
#include "runner/program_app_builder_endpoint.hpp"
#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tarvik::runner::program_customer_road_test {
namespace {

using namespace program_testing;

class ProgramCustomerRoad : public CloudRoadTest {};

fs::path shot(const std::string& step) { return screenshotPath("tarvik-customer-road-" + step + ".png"); }

/// What a column of the window shows of devcloud's page of a revision in the phone frame:
/// none while the column does not cross the page's blue band (the waiting text, a page
/// still loading); else how many of the grey rules under the page's list rows it crosses
/// below the band, down to the screen's edge. That number grows by one with each requested
/// change. The column lies right of the rows' text.
std::optional<int> revisionPageRules(Xvfb& x, Window w, int column, int top, int bottom) {
  XImage* image = XGetImage(x.display, w, column, top, 1, unsigned(bottom - top), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  std::vector<std::array<int, 3>> pixels;
  for (int y = 0; y < bottom - top; ++y) {
    const unsigned long p = XGetPixel(image, 0, y);
    pixels.push_back({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
  }
  XDestroyImage(image);
  std::optional<std::size_t> bandEnd;
  for (std::size_t y = 0; y < pixels.size(); ++y) {
    const auto [r, g, b] = pixels[y];
    if (r < 90 && g > 100 && g < 160 && b > 200) bandEnd = y;
  }
  if (!bandEnd) return std::nullopt;
  // Past the band's soft lower edge, then row by row until the screen's dark edge.
  std::size_t y = *bandEnd;
  while (y < pixels.size() && pixels[y][2] - pixels[y][0] > 8) ++y;
  // A rule is a grey line with white below it; the screen's own edge fades into the dark.
  int rules = 0;
  bool inRule = false;
  for (; y < pixels.size(); ++y) {
    const auto [r, g, b] = pixels[y];
    const int mean = (r + g + b) / 3;
    if (mean < 200) break;
    const bool rule = b <= 246 && std::abs(r - b) <= 10 && std::abs(g - b) <= 10;
    if (inRule && !rule && mean >= 248) ++rules;
    inRule = rule;
  }
  return rules;
}

/// How many pixels of a window's rectangle are dark (each channel under 100).
int darkPixelsIn(Xvfb& x, Window w, int left, int top, int width, int height) {
  XImage* image = XGetImage(x.display, w, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return 0;
  int dark = 0;
  for (int y = 0; y < height; ++y) {
    for (int column = 0; column < width; ++column) {
      const unsigned long p = XGetPixel(image, column, y);
      dark += ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100;
    }
  }
  XDestroyImage(image);
  return dark;
}

/// A loopback port nothing listens on: one the system just handed out and took back.
int closedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

TEST_F(ProgramCustomerRoad, ANewCustomerConvertsTheBaseAppEditsItAndSharesItsPreviewLink) {
  AppBuilderEndpoint endpoint;
  ASSERT_TRUE(startCloud({"--ai-endpoint", endpoint.url(), "--ai-model", "fake-model"}));
  // The program's pages come from devcloud's web origin; its browser keeps its profile in
  // a folder the test can look into.
  env["TARVIK_CLOUD_WEB"] = cloud->web;
  const fs::path programTemp = programTempFolder(scratch, env);

  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheCustomerWorkspace(x, *window, opened, "bakery@example.com", scratch.dir, log));
  // The start page's phone shows devcloud's base app page.
  const bool basePageShown = waitFor([&] { return columnShowsTheBlue(x, *window, 415, 240, 580); }, 30s);
  std::this_thread::sleep_for(500ms);
  x.screenshot(*window, shot("1-start"));
  EXPECT_TRUE(basePageShown) << "the start page's phone shows no base app page";

  // "이 앱으로 시작" makes the app from the base and opens the base editor, whose toolbar
  // has the light "공유" button.
  ASSERT_GT(x.brightnessAt(*window, 562, 500), 200) << "no start button";
  click(x.name, *window, 618, 515);
  ASSERT_TRUE(waitForLight(x, *window, 1257, 62, 200, 30s)) << "no base editor; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("2-base-editor"));

  // The "카페 주문" example fills the composer, whose "보내기" lights up; sending it converts
  // the base app, and the answer's check mark is green. The examples sit in their place
  // once the conversations have loaded (a line above them says so until then).
  ASSERT_TRUE(waitForTheExamples(x, *window)) << "the examples are not in their place";
  ASSERT_TRUE(chooseTheFirstExample(x, *window)) << "the example did not fill the composer";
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
  ASSERT_TRUE(clickToType(x, *window, 459, 717)) << "the composer took no focus";
  xdotool(x.name, {"type", "--delay", "20", "Add a menu page"});
  ASSERT_TRUE(waitForLight(x, *window, 572, 744, 200, 10s)) << "the typing did not reach the composer";
  x.screenshot(*window, shot("3e-typed"));
  // The phone frame shows the page of the revision the edits so far made.
  constexpr int kRuleColumn = 1080, kPhoneTop = 170, kPhoneBottom = 745;
  auto rules = [&] { return revisionPageRules(x, *window, kRuleColumn, kPhoneTop, kPhoneBottom); };
  std::optional<int> rulesBefore;
  ASSERT_TRUE(waitFor(
      [&] {
        const auto seen = rules();
        if (!seen || seen != rulesBefore) {
          rulesBefore = seen;
          return false;
        }
        return true;
      },
      30s))
      << "the phone frame shows no revision page";
  click(x.name, *window, 597, 755);
  // Applied: the third step's check is green, and the stage says "방금 반영됐어요".
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 301, 278) >= 120; }, 60s))
      << "the new conversation's edit was not applied; " << readText(log);
  // The new revision's page, with one requested change more, replaces the former one.
  const bool nextRevisionShown = waitFor([&] { return rules() == *rulesBefore + 1; }, 30s);
  std::this_thread::sleep_for(500ms);
  x.screenshot(*window, shot("3f-applied"));
  ASSERT_TRUE(nextRevisionShown) << "the phone frame did not show the new revision; rules before " << *rulesBefore
                                 << ", now " << rules().value_or(-1) << "; " << readText(log);

  // A catalogue foldable: its page lies over the inner screen inside the rounded body, and
  // the device row stays where it was.
  click(x.name, *window, 907, 128);
  std::this_thread::sleep_for(1500ms);
  x.screenshot(*window, shot("3g-foldable"));
  // The fold button's tooltip opens below it, leaving the toolbar's "공유" free.
  xdotool(x.name, {"mousemove", "--window", std::to_string(*window), "1176", "128"});
  std::this_thread::sleep_for(800ms);
  x.screenshot(*window, shot("3h-fold-tooltip"));
  EXPECT_GT(x.brightnessAt(*window, 1257, 62), 200) << "the fold tooltip covers 공유";
  click(x.name, *window, 1176, 128);
  std::this_thread::sleep_for(1500ms);
  x.screenshot(*window, shot("3i-folding"));
  click(x.name, *window, 1176, 128);
  std::this_thread::sleep_for(1500ms);
  x.screenshot(*window, shot("3j-folded"));
  click(x.name, *window, 703, 128);
  std::this_thread::sleep_for(1s);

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
  // The code may still be drawing in when its square turns light: the screen is read again
  // until the scanner finds it.
  const fs::path read = scratch.dir / "qr.txt";
  std::vector<std::string> links;
  for (int attempt = 0; attempt < 10 && links.empty(); ++attempt) {
    std::this_thread::sleep_for(500ms);
    x.screenshot(*window, shot("6-link"));
    waitExit(spawn({"zbarimg", "--raw", "--quiet", "-Sdisable", "-Sqrcode.enable", shot("6-link").string()}, {}, read),
             20s);
    // The scanner's own complaints (it looks for a system bus) share the file with its reading.
    std::istringstream lines(readText(read));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("http", 0) == 0) links.push_back(line);
    }
  }
  ASSERT_EQ(links.size(), 1u) << readText(read);
  EXPECT_EQ(links[0].rfind(cloud->web + "share/", 0), 0u) << links[0];
  // Whoever scans it gets the app's page, without signing in.
  const fs::path sharedPage = scratch.dir / "shared.html", status = scratch.dir / "shared-status.txt";
  EXPECT_EQ(waitExit(spawn({"curl", "--silent", "--output", sharedPage.string(), "--write-out", "%{http_code}", links[0]},
                           {}, status),
                     20s),
            0);
  EXPECT_EQ(readText(status), "200") << readText(sharedPage);

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
  // The program's browser ended with it and took its profile along.
  EXPECT_TRUE(waitFor([&] { return processesWith(programTemp.string()) == 0; }, 10s));
  EXPECT_TRUE(fs::is_empty(programTemp)) << fs::directory_iterator(programTemp)->path();
}


TEST_F(ProgramCustomerRoad, APreviewThatCannotConnectSaysSoInKorean) {
  ASSERT_TRUE(startCloud());
  // The pages' origin points at a port nobody listens on.
  const int closedPort = closedLoopbackPort();
  ASSERT_GT(closedPort, 0);
  env["TARVIK_CLOUD_WEB"] = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheCustomerWorkspace(x, *window, opened, "cafe@example.com", scratch.dir, log));
  // The start page's phone shows the failure in dark words on its light screen: many
  // dark dots below the status bar, more than the waiting spinner has.
  const bool darkWords = waitFor([&] { return darkPixelsIn(x, *window, 340, 280, 150, 280) > 400; }, 60s);
  std::this_thread::sleep_for(500ms);
  x.screenshot(*window, shot("8-preview-failure"));
  EXPECT_TRUE(darkWords) << "the failure shows no readable words";
  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace
}  // namespace tarvik::runner::program_customer_road_test
