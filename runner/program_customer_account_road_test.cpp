// A new customer's account page in the real program, with devcloud as the cloud and a
// session bus without the desktop portal: the page shows the sign-up date devcloud keeps,
// and the export says that the save dialog is missing, on the export tab only.
#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace tarvik::runner::program_customer_account_road_test {
namespace {

using namespace program_testing;

class ProgramCustomerAccountRoad : public CloudRoadTest {};

fs::path shot(const std::string& step) { return screenshotPath("tarvik-customer-account-road-" + step + ".png"); }

TEST_F(ProgramCustomerAccountRoad, TheAccountPageShowsTheSignUpDateAndAnExportWithoutAPortalSaysSo) {
  ASSERT_TRUE(startCloud());
  // A session bus of the program's own with the keyring and no file-chooser portal.
  PrivateDesktopBus bus(scratch, env);
  ASSERT_TRUE(bus.ready()) << readText(scratch.dir / "bus.log");

  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheCustomerWorkspace(x, *window, opened, "bakery@example.com", scratch.dir, log));
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("1-start"));

  // The account menu's "계정 설정": the account line has the grey "가입 …" line under it.
  click(x.name, *window, 1229, 23);
  std::this_thread::sleep_for(700ms);
  x.screenshot(*window, shot("2-menu"));
  click(x.name, *window, 1007, 125);
  ASSERT_TRUE(waitForLight(x, *window, 1175, 178, 60, 20s)) << "no account page";
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("3-settings"));
  const auto greyText = [](Pixel p) { return (p.r + p.g + p.b) / 3 >= 100; };
  EXPECT_GT(countPixels(x, *window, 566, 184, 100, 16, greyText), 20) << "no sign-up date line";

  // "데이터 · 내보내기" → "내보내기" with no portal: an amber notice in the export panel, and
  // no failure line above the page.
  const auto amber = [](Pixel p) { return p.r > 180 && p.g > 120 && p.b < 80; };
  auto noticeShown = [&] { return countPixels(x, *window, 520, 280, 700, 90, amber) > 50; };
  click(x.name, *window, 299, 212);
  ASSERT_TRUE(waitForLight(x, *window, 560, 243, 60, 10s)) << "no export tab";
  EXPECT_FALSE(noticeShown());
  click(x.name, *window, 560, 243);
  const bool noticed = waitFor(noticeShown, 30s);
  std::this_thread::sleep_for(500ms);
  x.screenshot(*window, shot("4-export-no-portal"));
  ASSERT_TRUE(noticed) << "the export said nothing about the missing save dialog";
  EXPECT_EQ(countPixels(x, *window, 452, 48, 828, 40, amber), 0) << "a failure line above the page";

  // Home and back: the notice went with the page.
  click(x.name, *window, 58, 75);
  std::this_thread::sleep_for(1500ms);
  x.screenshot(*window, shot("5-home"));
  EXPECT_EQ(countPixels(x, *window, 240, 56, 1040, 130, amber), 0) << "the notice followed to the home page";
  click(x.name, *window, 64, 262);
  ASSERT_TRUE(waitForLight(x, *window, 1175, 178, 60, 20s)) << "no account page";
  click(x.name, *window, 299, 212);
  ASSERT_TRUE(waitForLight(x, *window, 560, 243, 60, 10s)) << "no export tab";
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(noticeShown()) << "the notice outlived the page";

  // The issue form in the 800-pixel-high window: the panel keeps its rounded foot inside
  // the window while the form scrolls in it, down to "버그 등록".
  click(x.name, *window, 1229, 23);
  std::this_thread::sleep_for(700ms);
  click(x.name, *window, 1000, 163);
  std::this_thread::sleep_for(1s);
  click(x.name, *window, 640, 435);
  ASSERT_TRUE(waitForLight(x, *window, 461, 86, 60, 20s)) << "no feedback board";
  click(x.name, *window, 461, 86);
  std::this_thread::sleep_for(1500ms);
  x.screenshot(*window, shot("6-issue-form"));
  xdotool(x.name, {"mousemove", "--window", std::to_string(*window), "640", "500"});
  for (int i = 0; i < 10; ++i) xdotool(x.name, {"click", "5"});
  std::this_thread::sleep_for(700ms);
  x.screenshot(*window, shot("7-issue-form-scrolled"));
  EXPECT_GE(x.brightnessAt(*window, 959, 716), 200) << "no light \"버그 등록\" at the form's foot";
  EXPECT_LT(x.brightnessAt(*window, 251, 763), 20) << "the panel's foot is cut square";

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace
}  // namespace tarvik::runner::program_customer_account_road_test
