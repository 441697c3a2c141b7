// The team workspace's road in the real program, with devcloud as the cloud, the program
// under a private X server, headless Chromium as the browser and a fake of the desktop
// portal's file chooser on the session bus: an administrator invites two people, makes a
// second workspace and switches back through the menu, and saves the usage CSV; one of the
// invited customers accepts, writes and publishes two knowledge documents and files an
// issue with a screenshot; the administrator then disables that member.
#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tarvik::runner::program_team_road_test {
namespace {

using namespace program_testing;

class ProgramTeamRoad : public CloudRoadTest {};

fs::path shot(const std::string& step) { return screenshotPath("tarvik-team-road-" + step + ".png"); }

TEST_F(ProgramTeamRoad, AnAdministratorRunsTheTeamAndAnInvitedCustomerPublishesAndReports) {
  ASSERT_TRUE(startCloud({"--create-admin", "admin@tarvik.test", "--company-budget", "50000000000"}));
  PrivateDesktopBus bus(scratch, env);
  ASSERT_TRUE(bus.ready()) << readText(scratch.dir / "bus.log");
  PortalThread portal;

  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, log));
  std::this_thread::sleep_for(1s);

  // Two addresses for the customer role: the send button reads "2명 초대" and lights up.
  ASSERT_TRUE(fillTheInvitation(x, *window, "kim@example.com, lee@example.com"));
  x.screenshot(*window, shot("1-invite"));
  click(x.name, *window, 853, 517);
  // Both wait on the "초대 대기" tab.
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 853, 517) < 100; }, 20s)) << "the dialog stays";
  click(x.name, *window, 337, 181);
  std::this_thread::sleep_for(1500ms);
  x.screenshot(*window, shot("2-invitations"));

  // A second workspace, made from the workspace menu, becomes the open one; the menu
  // switches back to the first.
  click(x.name, *window, 125, 23);
  std::this_thread::sleep_for(1s);
  click(x.name, *window, 129, 165);
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(clickToType(x, *window, 640, 362)) << "the name field took no focus";
  xdotool(x.name, {"type", "--delay", "20", "Bakery team"});
  click(x.name, *window, 818, 479);
  ASSERT_TRUE(waitForLight(x, *window, 100, 23, 120, 30s)) << "the new workspace is not open; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("3-created"));
  // The pointer stays on the trigger: its tooltip would turn below it, over the list's
  // first row (a light bubble where the list is dark above the row's name).
  // The title's text while "Bakery team" is open, to see it change.
  auto titleText = [&] { return countPixels(x, *window, 90, 12, 110, 22, bright); };
  const int bakeryTitle = titleText();
  click(x.name, *window, 135, 23);
  std::this_thread::sleep_for(1500ms);
  x.screenshot(*window, shot("4-menu"));
  EXPECT_LT(x.brightnessAt(*window, 170, 56), 100) << "the trigger's tooltip covers the list";
  click(x.name, *window, 150, 82);
  ASSERT_TRUE(waitFor([&] { return std::abs(titleText() - bakeryTitle) > 20; }, 30s)) << "no switch back";
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("5-switched"));

  // "사용량": the company's usage page; its CSV goes where the file chooser says.
  const fs::path csv = scratch.dir / "usage.csv";
  portal.answerWith(csv);
  click(x.name, *window, 70, 340);
  ASSERT_TRUE(waitForLight(x, *window, 833, 105, 50, 20s)) << "no usage page; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("6-usage"));
  click(x.name, *window, 880, 105);
  ASSERT_TRUE(waitFor([&] { return fs::exists(csv); }, 20s)) << "no CSV saved; asked " << portal.asked().size() << "; " << readText(log);
  EXPECT_NE(readText(csv).find(','), std::string::npos) << readText(csv);
  EXPECT_EQ(portal.asked(), std::vector<std::string>{"SaveFile"});

  ASSERT_TRUE(signOut(x, *window, 1251, 235, {852, 457}, opened)) << "no sign-out; " << readText(log);
  std::this_thread::sleep_for(500ms);

  // The invited customer: the invitation from the account menu's "받은 초대".
  ASSERT_TRUE(signInToTheCustomerWorkspace(x, *window, opened, "kim@example.com", scratch.dir, log));
  std::this_thread::sleep_for(1s);
  click(x.name, *window, 1229, 23);
  std::this_thread::sleep_for(700ms);
  click(x.name, *window, 1007, 201);
  ASSERT_TRUE(waitForLight(x, *window, 873, 407, 200, 20s)) << "no invitation to accept";
  x.screenshot(*window, shot("7-inbox"));
  click(x.name, *window, 873, 407);
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 873, 407) < 100; }, 20s)) << "not accepted";
  std::this_thread::sleep_for(500ms);
  x.screenshot(*window, shot("8-accepted"));
  click(x.name, *window, 884, 473);
  std::this_thread::sleep_for(700ms);

  // The base app, then two of its knowledge documents written and published.
  click(x.name, *window, 618, 515);
  ASSERT_TRUE(waitForLight(x, *window, 1257, 62, 200, 30s)) << "no base editor; " << readText(log);
  click(x.name, *window, 60, 127);
  std::this_thread::sleep_for(1500ms);
  click(x.name, *window, 64, 189);
  ASSERT_TRUE(waitForLight(x, *window, 1214, 110, 200, 20s)) << "no knowledge page";
  std::this_thread::sleep_for(1s);
  const std::pair<int, std::pair<std::string, std::string>> documents[] = {
      {243, {"A neighbourhood bakery app", "Fresh bread every morning."}},
      {315, {"How to order", "Order at the counter."}}};
  for (const auto& [row, text] : documents) {
    click(x.name, *window, 343, row);
    ASSERT_TRUE(waitForLight(x, *window, 830, 615, 200, 10s)) << "no document editor";
    std::this_thread::sleep_for(500ms);
    xdotool(x.name, {"type", "--delay", "20", text.first});
    ASSERT_TRUE(clickToType(x, *window, 640, 464)) << "the document body took no focus";
    xdotool(x.name, {"type", "--delay", "20", text.second});
    click(x.name, *window, 830, 615);
    ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 830, 615) < 100; }, 20s)) << "not saved";
    std::this_thread::sleep_for(700ms);
  }
  x.screenshot(*window, shot("9-documents"));
  click(x.name, *window, 1214, 110);
  std::this_thread::sleep_for(1s);
  click(x.name, *window, 395, 351);
  click(x.name, *window, 395, 390);
  x.screenshot(*window, shot("10-publish"));
  click(x.name, *window, 841, 602);
  ASSERT_TRUE(waitForLight(x, *window, 1214, 110, 200, 20s)) << "the publish dialog stays";
  // The published address takes the place of "아직 게시하지 않았어요".
  ASSERT_TRUE(waitForLight(x, *window, 894, 214, 150, 20s)) << "not published; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("11-published"));

  // "도움말" → "버그 · 개선 제안" → "버그 보고", with a screenshot from the file chooser.
  const fs::path picture = scratch.dir / "screen.png";
  fs::copy_file(shot("11-published"), picture);
  portal.answerWith(picture);
  click(x.name, *window, 1229, 23);
  std::this_thread::sleep_for(700ms);
  click(x.name, *window, 1000, 163);
  std::this_thread::sleep_for(1s);
  click(x.name, *window, 640, 435);
  ASSERT_TRUE(waitForLight(x, *window, 461, 86, 60, 20s)) << "no feedback board";
  click(x.name, *window, 461, 86);
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(clickToType(x, *window, 640, 222)) << "the report title took no focus";
  xdotool(x.name, {"type", "--delay", "15", "Menu page is blank"});
  ASSERT_TRUE(clickToType(x, *window, 640, 347)) << "the report body took no focus";
  xdotool(x.name, {"type", "--delay", "15", "The menu page shows nothing."});
  for (int i = 0; i < 4; ++i) xdotool(x.name, {"click", "5"});
  std::this_thread::sleep_for(700ms);
  click(x.name, *window, 669, 618);
  std::this_thread::sleep_for(2s);
  // The picture makes the form taller: its foot, with "버그 등록", is scrolled into view.
  xdotool(x.name, {"mousemove", "--window", std::to_string(*window), "640", "500"});
  for (int i = 0; i < 10; ++i) xdotool(x.name, {"click", "5"});
  std::this_thread::sleep_for(700ms);
  x.screenshot(*window, shot("12-issue"));
  click(x.name, *window, 959, 716);
  // The filed issue opens: "#1 Menu page is blank".
  ASSERT_TRUE(waitForLight(x, *window, 404, 215, 200, 20s)) << "the issue was not filed; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("13-filed"));
  EXPECT_EQ(portal.asked(), (std::vector<std::string>{"SaveFile", "OpenFile"}));

  ASSERT_TRUE(signOut(x, *window, 1229, 277, {811, 453}, opened)) << "no sign-out; " << readText(log);
  std::this_thread::sleep_for(500ms);

  // The administrator disables the new member, once the question is confirmed.
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, log));
  std::this_thread::sleep_for(1s);
  click(x.name, *window, 80, 448);
  ASSERT_TRUE(waitForLight(x, *window, 862, 351, 200, 20s)) << "the member is not listed as enabled";
  click(x.name, *window, 862, 351);
  ASSERT_TRUE(waitForLight(x, *window, 500, 470, 38, 10s)) << "no question";
  x.screenshot(*window, shot("14-disable"));
  click(x.name, *window, 812, 451);
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 862, 351) < 150; }, 20s)) << "not disabled";
  std::this_thread::sleep_for(500ms);
  x.screenshot(*window, shot("15-disabled"));

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

// An invited customer who has an app in their own space switches to the team's space from
// the workspace menu: the apps page shows the team's apps (none yet), and switching back
// shows their own app again.
TEST_F(ProgramTeamRoad, ACustomerSwitchingToTheTeamsWorkspaceSeesThatWorkspacesApps) {
  ASSERT_TRUE(startCloud({"--create-admin", "admin@tarvik.test"}));
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, log));
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(fillTheInvitation(x, *window, "kim@example.com"));
  click(x.name, *window, 853, 517);
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 853, 517) < 100; }, 20s)) << "the dialog stays";
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(signOut(x, *window, 1251, 235, {852, 457}, opened)) << "no sign-out; " << readText(log);
  std::this_thread::sleep_for(500ms);

  ASSERT_TRUE(signInToTheCustomerWorkspace(x, *window, opened, "kim@example.com", scratch.dir, log));
  std::this_thread::sleep_for(1s);
  // The base app, opened once, is the customer's app in their own space.
  click(x.name, *window, 618, 515);
  ASSERT_TRUE(waitForLight(x, *window, 1257, 62, 200, 30s)) << "no base editor; " << readText(log);
  std::this_thread::sleep_for(1s);
  click(x.name, *window, 60, 79);
  std::this_thread::sleep_for(1500ms);
  click(x.name, *window, 65, 113);
  std::this_thread::sleep_for(1500ms);
  x.screenshot(*window, shot("s1-own-apps"));
  // The invitation, accepted from the account menu's "받은 초대".
  click(x.name, *window, 1229, 23);
  std::this_thread::sleep_for(700ms);
  click(x.name, *window, 1007, 201);
  ASSERT_TRUE(waitForLight(x, *window, 873, 407, 200, 20s)) << "no invitation to accept";
  click(x.name, *window, 873, 407);
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 873, 407) < 100; }, 20s)) << "not accepted";
  std::this_thread::sleep_for(500ms);
  click(x.name, *window, 884, 473);
  std::this_thread::sleep_for(700ms);
  std::this_thread::sleep_for(1s);
  // The own app's card: its name, bright on the card.
  auto ownAppShown = [&] { return countPixels(x, *window, 284, 350, 70, 20, bright) > 20; };
  ASSERT_TRUE(ownAppShown()) << "the own app is not listed";
  // The workspace menu lists both spaces; the team's comes first.
  auto openMenu = [&] {
    auto shown = [&] { return countPixels(x, *window, 20, 58, 120, 16, bright) > 20; };
    for (int attempt = 0; attempt < 3 && !shown(); ++attempt) {
      click(x.name, *window, 43, 23);
      waitFor(shown, 3s);
    }
    return shown();
  };
  ASSERT_TRUE(openMenu()) << "no workspace menu";
  x.screenshot(*window, shot("s2-menu"));
  click(x.name, *window, 75, 72);
  ASSERT_TRUE(waitFor([&] { return !ownAppShown(); }, 20s)) << "the team's space still shows the own app; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("s3-team-apps"));
  ASSERT_TRUE(openMenu()) << "no workspace menu";
  click(x.name, *window, 75, 125);
  ASSERT_TRUE(waitFor(ownAppShown, 20s)) << "back in the own space, its app is not listed; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("s4-own-again"));

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace
}  // namespace tarvik::runner::program_team_road_test
