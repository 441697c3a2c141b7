// The administrator's day in the real program: devcloud as the cloud, the program under a
// private X server, a headless Chromium as the browser for the sign-in, then the workbench
// on a git folder named at launch: a file opened, typed into and saved through the File
// menu, a command run in a terminal, and the file's change badge in the explorer.
//
// Readiness is always seen on screen (a region of the window turning a colour); the
// points are where the main window lays these controls out in its 1280 x 800 window.

#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace tarvik::runner::workbench_road {

using namespace program_testing;

bool green(Pixel p) { return p.g >= 100 && p.g > p.r + 20 && p.g > p.b + 20; }

/// A 160 x 160 PNG of one magenta (230, 0, 180).
constexpr char kMagentaPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\xa0\x00\x00\x00\xa0"
    "\x08\x02\x00\x00\x00\x04\xad\xf0\x7a\x00\x00\x01\x09\x49\x44\x41\x54\x78\xda\xed\xd1\x41\x0d\x00"
    "\x00\x08\x03\xb1\xf9\xd7\x83\x26\x74\xcc\x05\x0f\xd2\xe4\x14\x5c\xb3\x19\x3d\x2e\x16\x00\x16\x60"
    "\x01\x16\x60\x01\x16\x60\x01\x06\x2c\xc0\x02\x2c\xc0\x02\x2c\xc0\x02\x0c\x58\x80\x05\x58\x80\x05"
    "\x58\x80\x05\x58\x80\x01\x0b\xb0\x00\x0b\xb0\x00\x0b\xb0\x00\x03\x16\x60\x01\x16\x60\x01\x16\x60"
    "\x01\x06\x2c\xc0\x02\x2c\xc0\x02\x2c\xc0\x02\x2c\xc0\x80\x05\x58\x80\x05\x58\x80\x05\x58\x80\x01"
    "\x0b\xb0\x00\x0b\xb0\x00\x0b\xb0\x00\x03\x76\x01\xb0\x00\x0b\xb0\x00\x0b\xb0\x00\x0b\x30\x60\x01"
    "\x16\x60\x01\x16\x60\x01\x16\x60\xc0\x02\x2c\xc0\x02\x2c\xc0\x02\x2c\xc0\x02\x0c\x58\x80\x05\x58"
    "\x80\x05\x58\x80\x05\x18\xb0\x00\x0b\xb0\x00\x0b\xb0\x00\x0b\x30\x60\x01\x16\x60\x01\x16\x60\x01"
    "\x16\x60\x01\x06\x2c\xc0\x02\x2c\xc0\x02\x2c\xc0\x02\x0c\x58\x80\x05\x58\x80\x05\x58\x80\x05\x18"
    "\xb0\x0b\x80\x05\x58\x80\x05\x58\x80\x05\x58\x80\x01\x0b\xb0\x00\x0b\xb0\x00\x0b\xb0\x00\x03\x16"
    "\x60\x01\x16\x60\x01\x16\x60\x01\x16\x60\xc0\x02\x2c\xc0\x02\x2c\xc0\x02\x2c\xc0\x80\x05\x58\x80"
    "\x05\x58\x80\x05\x58\x80\x01\x0b\xb0\x00\x0b\xb0\x6e\x2b\x16\xcc\x31\x61\x85\xf7\xa5\xd8\x00\x00"
    "\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

fs::path roadShot(const std::string& step) { return screenshotPath("tarvik-workbench-road-" + step + ".png"); }

TEST(ProgramWorkbenchRoad, TheAdministratorEditsAndSavesAFileRunsATerminalCommandAndSeesTheChangeBadge) {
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

  // A committed git folder, so that a saved change shows as modified.
  const fs::path folder = scratch.dir / "cafe-app";
  fs::create_directories(folder / "lib");
  std::ofstream(folder / "README.md") << "# cafe\n";
  std::ofstream(folder / "lib" / "main.dart") << "void main() {}\n";
  // A 160 x 160 picture of one magenta, last in the explorer (below the status.txt made later).
  std::ofstream(folder / "zz-logo.png", std::ios::binary) << std::string(kMagentaPng, sizeof kMagentaPng - 1);
  const std::map<std::string, std::optional<std::string>> gitEnv{{"HOME", home.string()},
                                                                 {"GIT_AUTHOR_NAME", "t"},
                                                                 {"GIT_AUTHOR_EMAIL", "t@tarvik.test"},
                                                                 {"GIT_COMMITTER_NAME", "t"},
                                                                 {"GIT_COMMITTER_EMAIL", "t@tarvik.test"}};
  ASSERT_EQ(waitExit(spawn({"git", "init", "-q", folder.string()}, gitEnv), 20s), 0);
  ASSERT_EQ(waitExit(spawn({"git", "-C", folder.string(), "add", "-A"}, gitEnv), 20s), 0);
  ASSERT_EQ(waitExit(spawn({"git", "-C", folder.string(), "commit", "-q", "-m", "init"}, gitEnv), 20s), 0);

  const fs::path log = scratch.dir / "program.log";
  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log, {folder.string()}));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, log));
  x.screenshot(*window, roadShot("1-workbench"));

  // The view switch's "코드": the code sidebar with the explorer.
  auto sidebarText = [&] { return countPixels(x, *window, 0, 330, 250, 40, bright); };
  const int chatSidebarText = sidebarText();
  click(x.name, *window, 449, 71);
  ASSERT_TRUE(waitFor([&] { return sidebarText() != chatSidebarText && sidebarText() > 0; }, 20s)) << "no explorer";
  x.screenshot(*window, roadShot("2-code"));

  // README.md from the explorer opens in the editor: its line numbers appear.
  auto gutter = [&] { return countPixels(x, *window, 262, 186, 50, 30, bright); };
  ASSERT_EQ(gutter(), 0);
  click(x.name, *window, 80, 354);
  ASSERT_TRUE(waitFor([&] { return gutter() > 0; }, 20s)) << "no editor";
  x.screenshot(*window, roadShot("3-open"));

  // Typing at the start of the first line.
  auto firstLine = [&] { return countPixels(x, *window, 310, 186, 300, 20, bright); };
  const int before = firstLine();
  click(x.name, *window, 400, 195);
  xdotool(x.name, {"key", "ctrl+Home"});
  xdotool(x.name, {"type", "--delay", "30", "hello "});
  ASSERT_TRUE(waitFor([&] { return firstLine() > before; }, 10s)) << "the typing did not show";
  x.screenshot(*window, roadShot("4-typed"));

  // One undo takes the typed word back at once (the caret may blink meanwhile); redo
  // brings it back.
  const int typed = firstLine();
  const int word = typed - before;
  xdotool(x.name, {"key", "ctrl+z"});
  const bool undone = waitFor([&] { return firstLine() < before + word / 4; }, 10s);
  x.screenshot(*window, roadShot("4a-undone"));
  ASSERT_TRUE(undone) << "one undo left part of the typed word";
  xdotool(x.name, {"key", "ctrl+y"});
  ASSERT_TRUE(waitFor([&] { return firstLine() > typed - word / 4; }, 10s)) << "redo did not bring the word back";

  // File → «저장» writes the typed bytes.
  // A menu drops below its title, over whatever is there.
  auto openMenu = [&](int menuX) {
    auto below = [&] { return countPixels(x, *window, std::max(0, menuX - 20), 150, 150, 120, lifted); };
    const int closed = below();
    click(x.name, *window, menuX, 120);
    return waitFor([&] { return below() > closed + 3000; }, 10s);
  };
  auto readmeBadge = [&] { return countPixels(x, *window, 150, 344, 108, 22, coloured); };
  ASSERT_EQ(readmeBadge(), 0) << "a badge before the save";
  ASSERT_TRUE(openMenu(26)) << "no File menu";
  x.screenshot(*window, roadShot("5-file-menu"));
  click(x.name, *window, 41, 200);
  const fs::path readme = folder / "README.md";
  ASSERT_TRUE(waitFor([&] { return readText(readme) == "hello # cafe\n"; }, 10s)) << readText(readme);

  // The saved change shows as the row's git badge.
  ASSERT_TRUE(waitFor([&] { return readmeBadge() > 0; }, 15s)) << "no change badge";
  x.screenshot(*window, roadShot("6-saved"));

  // Run → «새 터미널» opens a terminal in the bottom pane; a command's coloured output shows.
  auto bottomPane = [&] { return countPixels(x, *window, 262, 560, 690, 200, bright); };
  const int noPane = bottomPane();
  const bool runMenu = openMenu(254);
  x.screenshot(*window, roadShot("7-run-menu"));
  ASSERT_TRUE(runMenu) << "no Run menu";
  // The bottom pane was hidden (the workbench opened in chat mode); the new terminal
  // shows it, on its terminal tab.
  click(x.name, *window, 277, 166);
  const bool terminalShown = waitFor([&] { return bottomPane() > noPane + 50; }, 15s);
  x.screenshot(*window, roadShot("8-terminal"));
  ASSERT_TRUE(terminalShown) << "«새 터미널» left the bottom pane hidden";
  // The terminal's screen, below its tab row (whose running dot is green too).
  auto greenOutput = [&] { return countPixels(x, *window, 262, 712, 690, 58, green); };
  ASSERT_EQ(greenOutput(), 0);
  // The new terminal has the keyboard: the first command goes in without a click.
  xdotool(x.name, {"type", "--delay", "20", "printf '\\033[42m%s\\033[0m\\n' \"road-$((6*7))\" ; git status --short > status.txt"});
  xdotool(x.name, {"key", "Return"});
  const bool output = waitFor([&] { return greenOutput() > 100; }, 15s);
  x.screenshot(*window, roadShot("9-command"));
  ASSERT_TRUE(output) << "no output in the terminal";
  ASSERT_TRUE(waitFor([&] { return readText(folder / "status.txt").find("M README.md") != std::string::npos; }, 10s))
      << readText(folder / "status.txt");
  xdotool(x.name, {"type", "--delay", "20", "exit"});
  xdotool(x.name, {"key", "Return"});

  // The picture from the explorer opens in a tab that shows it.
  auto magenta = [&] {
    return countPixels(x, *window, 262, 150, 690, 400, [](Pixel p) { return p.r > 180 && p.g < 70 && p.b > 120; });
  };
  ASSERT_EQ(magenta(), 0);
  // The command's status.txt comes into the explorer above it first.
  ASSERT_TRUE(waitFor([&] { return countPixels(x, *window, 40, 402, 120, 18, lifted) > 30; }, 15s))
      << "the explorer did not show status.txt";
  click(x.name, *window, 80, 411);
  const bool pictureShown = waitFor([&] { return magenta() > 160 * 160 / 2; }, 20s);
  x.screenshot(*window, roadShot("9a-picture"));
  ASSERT_TRUE(pictureShown) << "the picture's tab shows no picture";

  // The preview mode has the live preview, over the program's browser: this folder has no
  // app, which its bright title says.
  click(x.name, *window, 508, 71);
  const bool previewShown = waitFor([&] { return countPixels(x, *window, 540, 287, 140, 20, bright) > 50; }, 20s);
  x.screenshot(*window, roadShot("10-preview"));
  EXPECT_TRUE(previewShown) << "no live preview";

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

TEST(ProgramWorkbenchRoad, ALaunchFolderThatIsNotThereIsSaidInTheWindow) {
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

  const fs::path log = scratch.dir / "program.log";
  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log, {(scratch.dir / "no-such-app").string()}));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, log));
  // With nothing to open in its place the window shows its dashboard, under a warning
  // that says so until it is closed.
  auto amber = [&] {
    return countPixels(x, *window, 232, 48, 728, 160, [](Pixel p) { return p.r >= 150 && p.g >= 90 && p.b + 80 < p.r; });
  };
  const bool said = waitFor([&] { return amber() > 100; }, 20s);
  x.screenshot(*window, roadShot("missing-folder"));
  ASSERT_TRUE(said) << "no warning above the window";
  click(x.name, *window, 919, 80);
  EXPECT_TRUE(waitFor([&] { return amber() < 20; }, 10s)) << "the warning stayed after 닫기";

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace tarvik::runner::workbench_road
