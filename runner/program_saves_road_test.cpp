// The person's own saves in the real program: a file changed outside while it has unsaved
// edits is kept as the person's through "내 편집 유지" and the next save writes the kept
// text over it; a file deleted outside is written again by the next save.
//
// Readiness is always seen on screen or on disk; the points are where the main window lays
// these controls out in its 1280 x 800 window.

#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tarvik::runner::saves_road {

using namespace program_testing;

fs::path roadShot(const std::string& step) { return screenshotPath("tarvik-saves-road-" + step + ".png"); }

TEST(ProgramSavesRoad, KeptEditsAreSavedOverAnOutsideChangeAndADeletedFileIsWrittenAgain) {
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

  const fs::path folder = scratch.dir / "cafe-app";
  fs::create_directories(folder / "lib");
  const fs::path readme = folder / "README.md";
  std::ofstream(readme) << "# cafe\n";
  std::ofstream(folder / "lib" / "main.dart") << "void main() {}\n";

  const fs::path log = scratch.dir / "program.log";
  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log, {folder.string()}));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, log));

  // "코드", then README.md from the explorer.
  auto sidebarText = [&] { return countPixels(x, *window, 0, 330, 250, 40, bright); };
  const int chatSidebarText = sidebarText();
  click(x.name, *window, 449, 71);
  ASSERT_TRUE(waitFor([&] { return sidebarText() != chatSidebarText && sidebarText() > 0; }, 20s)) << "no explorer";
  auto gutter = [&] { return countPixels(x, *window, 262, 186, 50, 30, bright); };
  click(x.name, *window, 80, 354);
  ASSERT_TRUE(waitFor([&] { return gutter() > 0; }, 20s)) << "no editor";

  // Unsaved edits, then the file changes outside.
  auto firstLine = [&] { return countPixels(x, *window, 310, 186, 300, 20, bright); };
  const int before = firstLine();
  click(x.name, *window, 400, 195);
  xdotool(x.name, {"key", "ctrl+Home"});
  xdotool(x.name, {"type", "--delay", "30", "mine "});
  ASSERT_TRUE(waitFor([&] { return firstLine() > before; }, 10s)) << "the typing did not show";
  std::ofstream(readme, std::ios::trunc) << "outside\n";
  // The warning banner above the text: its amber mark.
  auto banner = [&] { return countPixels(x, *window, 270, 196, 40, 40, coloured); };
  const bool asked = waitFor([&] { return banner() > 100; }, 15s);
  x.screenshot(*window, roadShot("1-changed-outside"));
  ASSERT_TRUE(asked) << "no question about the outside change";

  // «내 편집 유지», then File → «저장»: the kept text goes over the outside change.
  click(x.name, *window, 905, 216);
  ASSERT_TRUE(waitFor([&] { return banner() == 0; }, 10s)) << "the banner stayed";
  auto openMenu = [&](int menuX) {
    auto below = [&] { return countPixels(x, *window, std::max(0, menuX - 20), 150, 150, 120, lifted); };
    const int closed = below();
    click(x.name, *window, menuX, 120);
    return waitFor([&] { return below() > closed + 3000; }, 10s);
  };
  auto save = [&] {
    if (!openMenu(26)) return false;
    click(x.name, *window, 41, 200);
    return true;
  };
  ASSERT_TRUE(save()) << "no File menu";
  const bool kept = waitFor([&] { return readText(readme) == "mine # cafe\n"; }, 10s);
  x.screenshot(*window, roadShot("2-kept-and-saved"));
  ASSERT_TRUE(kept) << readText(readme);

  // Deleted outside, edited on, saved: the file is there again with the editor's text.
  fs::remove(readme);
  std::this_thread::sleep_for(2s);
  x.screenshot(*window, roadShot("3-deleted-outside"));
  click(x.name, *window, 600, 500);
  xdotool(x.name, {"key", "ctrl+Home"});
  xdotool(x.name, {"type", "--delay", "30", "again "});
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(save()) << "no File menu";
  const bool back = waitFor([&] { return readText(readme) == "again mine # cafe\n"; }, 10s);
  x.screenshot(*window, roadShot("4-saved-back"));
  ASSERT_TRUE(back) << readText(readme);

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace tarvik::runner::saves_road
