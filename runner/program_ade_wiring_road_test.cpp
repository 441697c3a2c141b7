// The administrator's doors out of the main window in the real program: devcloud as the
// cloud, the program under a private X server, a headless Chromium for the sign-in, then
// the workbench on a git folder named at launch. The account menu's "단축키" shows the
// window's shortcuts; the settings' "문서 열기" hands the documentation's address to the
// desktop's opener (a stand-in `xdg-open` first on PATH records it); "라이선스" lists the
// packages of the licences file that the build puts beside the program, scrolls inside its
// dialog, closes on Escape and opens again at once; and once the cloud
// takes the administrator role away, the re-sign-in banner's "모두 저장" writes the edited
// file before anything else happens.
//
// Readiness is always seen on screen (a region of the window turning a colour) or on disk;
// the points are where the main window lays these controls out in its 1280 x 800 window.

#include "devcloud/sqlite_database.hpp"
#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace tarvik::runner::ade_wiring_road {

using namespace program_testing;

/// The danger tone of an alert.
bool red(Pixel p) { return p.r >= 120 && p.r > p.g + 50 && p.r > p.b + 40; }

fs::path roadShot(const std::string& step) { return screenshotPath("tarvik-ade-wiring-road-" + step + ".png"); }

TEST(ProgramAdeWiringRoad, ShortcutsLicencesAndSaveAllInTheReSignInBanner) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  DevCloud cloud(scratch.dir, {"--create-admin", "admin@tarvik.test"});
  ASSERT_FALSE(cloud.api.empty()) << readText(cloud.log);

  const fs::path opened = scratch.dir / "opened.txt";
  const fs::path home = scratch.dir / "home";
  fs::create_directories(home);
  auto env = cloudProgramEnvironment(x, scratch, cloud.api, opened);
  env["HOME"] = home.string();
  env["SHELL"] = "/bin/sh";
  // Tools run with the PATH of the user's login shell: the stand-in opener comes first there too.
  std::ofstream(home / ".profile") << "PATH='" << (scratch.dir / "bin").string() << "':\"$PATH\"\n";

  const fs::path folder = scratch.dir / "cafe-app";
  fs::create_directories(folder / "lib");
  std::ofstream(folder / "README.md") << "# cafe\n";
  std::ofstream(folder / "lib" / "main.dart") << "void main() {}\n";
  const std::map<std::string, std::optional<std::string>> gitEnv{{"HOME", home.string()},
                                                                 {"GIT_AUTHOR_NAME", "t"},
                                                                 {"GIT_AUTHOR_EMAIL", "t@tarvik.test"},
                                                                 {"GIT_COMMITTER_NAME", "t"},
                                                                 {"GIT_COMMITTER_EMAIL", "t@tarvik.test"}};
  ASSERT_EQ(waitExit(spawn({"git", "init", "-q", folder.string()}, gitEnv), 20s), 0);
  ASSERT_EQ(waitExit(spawn({"git", "-C", folder.string(), "add", "-A"}, gitEnv), 20s), 0);
  ASSERT_EQ(waitExit(spawn({"git", "-C", folder.string(), "commit", "-q", "-m", "init"}, gitEnv), 20s), 0);

  // The build ships the licences beside the program; the dialog below reads them there.
  const fs::path licences = fs::path(TARVIK_RUNNER_PROGRAM).parent_path() / "licences.txt";
  ASSERT_TRUE(fs::exists(licences)) << licences;

  const fs::path log = scratch.dir / "program.log";
  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log, {folder.string()}));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, log));
  x.screenshot(*window, roadShot("1-workbench"));

  // The account menu's "단축키": the dialog with the window's three shortcuts, over the
  // middle of the window, until "닫기".
  auto openAccountMenu = [&] {
    auto menu = [&] { return countPixels(x, *window, 960, 100, 300, 150, lifted); };
    const int closed = menu();
    click(x.name, *window, 1251, 23);
    return waitFor([&] { return menu() > closed + 5000; }, 10s);
  };
  ASSERT_TRUE(openAccountMenu()) << "no account menu";
  x.screenshot(*window, roadShot("2-account-menu"));
  auto dialogPanel = [&] { return countPixels(x, *window, 300, 300, 300, 150, lifted); };
  const int noDialog = dialogPanel();
  click(x.name, *window, 1004, 197);
  ASSERT_TRUE(waitFor([&] { return dialogPanel() > noDialog + 20000; }, 10s)) << "no shortcuts dialog";
  x.screenshot(*window, roadShot("3-shortcuts"));
  // The key caps of the three rows, at the right of the panel.
  EXPECT_GT(countPixels(x, *window, 930, 370, 80, 100, bright), 50);
  click(x.name, *window, 968, 521);
  ASSERT_TRUE(waitFor([&] { return dialogPanel() < noDialog + 5000; }, 10s)) << "the dialog stayed";

  // "계정 설정" → "정보" → "라이선스".
  ASSERT_TRUE(openAccountMenu()) << "no account menu";
  auto settingsTitle = [&] { return countPixels(x, *window, 470, 85, 100, 35, bright); };
  click(x.name, *window, 1011, 120);
  ASSERT_TRUE(waitFor([&] { return settingsTitle() > 100; }, 10s)) << "no settings page";
  const int accountTitle = settingsTitle();
  click(x.name, *window, 272, 387);
  ASSERT_TRUE(waitFor([&] { return settingsTitle() != accountTitle && settingsTitle() > 50; }, 10s)) << "no about section";
  x.screenshot(*window, roadShot("4-about"));

  // "문서 열기" hands the documentation's address to the desktop's opener.
  click(x.name, *window, 675, 293);
  ASSERT_TRUE(waitFor([&] { return readText(opened).find("https://docs.tarvik.dev/\n") != std::string::npos; }, 15s))
      << readText(opened);

  // "라이선스": the dialog lists the packages of the shipped file.
  auto licenceText = [&] { return countPixels(x, *window, 288, 180, 700, 420, bright); };
  const int beforeDialog = licenceText();
  click(x.name, *window, 765, 293);
  // The file holds some hundred packages: its first reading is slow under the sanitizers.
  const bool listed = waitFor([&] { return licenceText() > beforeDialog + 2000; }, 120s);
  x.screenshot(*window, roadShot("5-licences"));
  ASSERT_TRUE(listed) << "no licences listed";

  // Until the licence area shows the same for three grabs in a row: what slides or fades
  // there has come to rest (a click during the dialog's fade-out goes to its barrier).
  auto settled = [&](const std::function<bool(int)>& ready) {
    int last = -1, same = 0;
    return waitFor([&] {
      const int now = licenceText();
      same = now == last ? same + 1 : 0;
      last = now;
      return same >= 3 && ready(now);
    }, 20s);
  };
  const auto closed = [&](int now) { return now <= beforeDialog + 500; };

  // Scrolled, the list stays inside the dialog (x 260 to 1020, y 108 to 692): the empty
  // page above and below it stays dark.
  auto outside = [&] {
    return countPixels(x, *window, 560, 52, 390, 50, bright) + countPixels(x, *window, 262, 700, 690, 60, bright);
  };
  EXPECT_EQ(outside(), 0);
  xdotool(x.name, {"mousemove", "--window", std::to_string(*window), "640", "400"});
  for (int turn = 0; turn < 15; ++turn) xdotool(x.name, {"click", "5"});
  ASSERT_TRUE(settled([](int) { return true; })) << "the list did not come to rest";
  x.screenshot(*window, roadShot("5a-licences-scrolled"));
  EXPECT_EQ(outside(), 0) << "the scrolled licences ran out of the dialog";
  EXPECT_GT(licenceText(), beforeDialog + 2000) << "the scrolled list shows nothing";

  // Escape closes it.
  xdotool(x.name, {"key", "Escape"});
  ASSERT_TRUE(settled(closed)) << "Escape left the licences open";

  // Opened again, the list is there as soon as the file is read: nothing long is laid out
  // in one go (whole entries of the shipped file held the loop for seconds).
  const auto reopened = std::chrono::steady_clock::now();
  click(x.name, *window, 765, 293);
  ASSERT_TRUE(waitFor([&] { return licenceText() > beforeDialog + 2000; }, 60s)) << "no licences on the second opening";
  const auto listedAgain = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - reopened);
  x.screenshot(*window, roadShot("5b-licences-again"));
  EXPECT_LT(listedAgain, 5s) << listedAgain.count() << " ms";
  click(x.name, *window, 968, 652);
  ASSERT_TRUE(settled(closed)) << "the licences stayed";

  // Back in the workbench's code mode, README.md gets an unsaved edit.
  click(x.name, *window, 115, 537);
  auto sidebarText = [&] { return countPixels(x, *window, 0, 330, 250, 40, bright); };
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 449, 71) > 0 && sidebarText() > 0; }, 20s)) << "no workbench";
  const int chatSidebarText = sidebarText();
  click(x.name, *window, 449, 71);
  ASSERT_TRUE(waitFor([&] { return sidebarText() != chatSidebarText && sidebarText() > 0; }, 20s)) << "no explorer";
  auto gutter = [&] { return countPixels(x, *window, 262, 186, 50, 30, bright); };
  click(x.name, *window, 80, 354);
  ASSERT_TRUE(waitFor([&] { return gutter() > 0; }, 20s)) << "no editor";
  auto firstLine = [&] { return countPixels(x, *window, 310, 186, 300, 20, bright); };
  const int before = firstLine();
  click(x.name, *window, 400, 195);
  xdotool(x.name, {"key", "ctrl+Home"});
  xdotool(x.name, {"type", "--delay", "30", "hello "});
  ASSERT_TRUE(waitFor([&] { return firstLine() > before; }, 10s)) << "the typing did not show";
  const fs::path readme = folder / "README.md";
  ASSERT_EQ(readText(readme), "# cafe\n");

  // The cloud takes the administrator role away; the next re-check (once a minute) puts
  // the re-sign-in banner over the window.
  {
    devcloud::SqliteDatabase database((scratch.dir / "devcloud" / "devcloud.sqlite").string());
    auto demote = database.prepare("UPDATE accounts SET plan = 'free' WHERE email = ?1");
    demote.bind(1, "admin@tarvik.test");
    demote.run();
    ASSERT_EQ(database.changes(), 1);
  }
  auto banner = [&] { return countPixels(x, *window, 0, 40, 960, 120, red); };
  const bool warned = waitFor([&] { return banner() > 300; }, 150s);
  x.screenshot(*window, roadShot("6-banner"));
  ASSERT_TRUE(warned) << "no re-sign-in banner; " << readText(log);

  // "모두 저장" writes the edit before the user signs in again.
  click(x.name, *window, 740, 80);
  ASSERT_TRUE(waitFor([&] { return readText(readme) == "hello # cafe\n"; }, 15s)) << readText(readme);
  std::this_thread::sleep_for(500ms);
  x.screenshot(*window, roadShot("7-saved"));

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace tarvik::runner::ade_wiring_road
