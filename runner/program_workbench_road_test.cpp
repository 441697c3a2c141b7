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
  click(x.name, *window, 600, 740);
  xdotool(x.name, {"type", "--delay", "20", "printf '\\033[42m%s\\033[0m\\n' \"road-$((6*7))\" ; git status --short > status.txt"});
  xdotool(x.name, {"key", "Return"});
  const bool output = waitFor([&] { return greenOutput() > 100; }, 15s);
  x.screenshot(*window, roadShot("9-command"));
  ASSERT_TRUE(output) << "no output in the terminal";
  ASSERT_TRUE(waitFor([&] { return readText(folder / "status.txt").find("M README.md") != std::string::npos; }, 10s))
      << readText(folder / "status.txt");
  xdotool(x.name, {"type", "--delay", "20", "exit"});
  xdotool(x.name, {"key", "Return"});

  // The preview mode has the live preview, over the program's browser: this folder has no
  // app, which its bright title says.
  click(x.name, *window, 508, 71);
  const bool previewShown = waitFor([&] { return countPixels(x, *window, 540, 287, 140, 20, bright) > 50; }, 20s);
  x.screenshot(*window, roadShot("10-preview"));
  EXPECT_TRUE(previewShown) << "no live preview";

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace tarvik::runner::workbench_road
