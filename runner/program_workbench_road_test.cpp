// The administrator's day in the real program: devcloud as the cloud, the program under a
// private X server, a headless Chromium as the browser for the sign-in, then the workbench
// on a git folder named at launch: a file opened, typed into and saved through the File
// menu, a command run in a terminal, and the file's change badge in the explorer.
//
// Readiness is always seen on screen (a region of the window turning a colour); the
// points are where the main window lays these controls out in its 1280 x 800 window.

#include "platform/async/event_loop.hpp"
#include "platform/webview/chromium_web_view.hpp"
#include "runner/program_test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace tarvik::runner::workbench_road {

using namespace program_testing;

std::string roadRead(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Polls `ready` until it holds, at most `timeout`.
bool roadWait(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return ready();
}

/// devcloud on free ports, with the administrator account made at start.
struct RoadCloud {
  pid_t pid = -1;
  fs::path log;
  std::string api, web;

  explicit RoadCloud(const fs::path& scratch) {
    log = scratch / "devcloud.log";
    pid = spawn({TARVIK_DEVCLOUD_PROGRAM, "--port", "0", "--web-port", "0", "--feed-port", "0", "--data",
                 (scratch / "devcloud").string(), "--create-admin", "admin@tarvik.test"},
                {}, log);
    roadWait([&] { return roadRead(log).find("devcloud: api ") != std::string::npos; }, 30s);
    std::istringstream lines(roadRead(log));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("devcloud: api ", 0) != 0) continue;
      std::istringstream words(line.substr(14));
      std::string word;
      words >> api;
      while (words >> word) {
        if (word == "web") words >> web;
      }
    }
  }
  ~RoadCloud() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      waitExit(pid, 10s);
    }
  }
};

/// Runs xdotool against the private display and waits for it to finish.
void xdo(const std::string& display, std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  waitExit(spawn(args, {{"DISPLAY", display}}), 10s);
}

void roadClick(const std::string& display, Window w, int x, int y) {
  xdo(display, {"mousemove", "--window", std::to_string(w), std::to_string(x), std::to_string(y), "click", "1"});
}

/// The browser's part of the sign-in: devcloud's form filled and sent, the redirect to the
/// program's callback followed.
bool roadBrowserSignIn(const std::string& address, const std::string& email, const fs::path& profiles) {
  platform::EventLoop loop;
  platform::webview::ChromiumOptions options;
  options.profileParent = profiles;
  auto factory = platform::webview::makeChromiumWebViewFactory(loop.executor(), options);
  auto page = factory->createController();
  auto script = [&](std::string text) { return loop.runUntilComplete(page->executeScript(std::move(text))); };
  loop.runUntilComplete(page->initialise());
  loop.runUntilComplete(page->loadUrl(address));
  if (!roadWait([&] { return script("!!document.querySelector('input[name=email]')") == "true"; }, 20s)) return false;
  script("(() => { document.querySelector('input[name=email]').value = '" + email +
         "'; document.querySelector('form').submit(); return true; })()");
  const bool answered = roadWait(
      [&] {
        return script("location.pathname === '/customer-auth/callback' && document.readyState === 'complete'") ==
               "true";
      },
      20s);
  page->dispose();
  return answered;
}

struct Pixel {
  int r, g, b;
};

/// How many pixels of the window's rectangle satisfy `test`.
int countPixels(Xvfb& x, Window w, int left, int top, int width, int height, const std::function<bool(Pixel)>& test) {
  XImage* image = XGetImage(x.display, w, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return -1;
  int count = 0;
  for (int py = 0; py < height; ++py) {
    for (int px = 0; px < width; ++px) {
      const unsigned long p = XGetPixel(image, px, py);
      if (test({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)})) ++count;
    }
  }
  XDestroyImage(image);
  return count;
}

bool bright(Pixel p) { return (p.r + p.g + p.b) / 3 >= 150; }
/// Lighter than the dark theme's page and sidebar: a menu's panel.
bool lifted(Pixel p) { return (p.r + p.g + p.b) / 3 >= 32; }
/// A colour, not a grey: what badges, highlights and coloured output are drawn in.
bool coloured(Pixel p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) >= 60; }
bool green(Pixel p) { return p.g >= 100 && p.g > p.r + 20 && p.g > p.b + 20; }

fs::path roadShot(const std::string& step) { return screenshotPath("tarvik-workbench-road-" + step + ".png"); }

TEST(ProgramWorkbenchRoad, TheAdministratorEditsAndSavesAFileRunsATerminalCommandAndSeesTheChangeBadge) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  RoadCloud cloud(scratch.dir);
  ASSERT_FALSE(cloud.api.empty()) << roadRead(cloud.log);

  const fs::path bin = scratch.dir / "bin";
  const fs::path opened = scratch.dir / "opened.txt";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const fs::path home = scratch.dir / "home";
  fs::create_directories(home);
  auto env = programEnvironment(x.name, scratch);
  env["PATH"] = bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  env["HOME"] = home.string();
  env["SHELL"] = "/bin/sh";
  env["XDG_CONFIG_HOME"] = (home / "config").string();
  env["XDG_DATA_HOME"] = (home / "data").string();
  env["XDG_STATE_HOME"] = (home / "state").string();
  env["XDG_CACHE_HOME"] = (home / "cache").string();
  env["TARVIK_CLOUD_API"] = cloud.api;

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
  const pid_t pid = spawn({TARVIK_RUNNER_PROGRAM, folder.string()}, env, log);
  ASSERT_GT(pid, 0);
  ChildGuard guard{pid};
  const auto window = x.waitForMap("Tarvik", 60s);
  ASSERT_TRUE(window) << "no window mapped";
  // The login card's "GitHub로 계속" button.
  ASSERT_TRUE(roadWait([&] { return x.brightnessAt(*window, 460, 412) >= 40; }, 30s)) << "no login screen";
  roadClick(x.name, *window, 640, 412);
  ASSERT_TRUE(roadWait([&] { return fs::exists(opened) && !roadRead(opened).empty(); }, 20s))
      << "the program opened no address; " << roadRead(log);
  std::string address = roadRead(opened);
  address = address.substr(0, address.find('\n'));
  ASSERT_TRUE(roadBrowserSignIn(address, "admin@tarvik.test", scratch.dir)) << "the browser did not reach the callback";

  // The main window's title bar: its task-panel toggle, a light square at the right.
  ASSERT_TRUE(roadWait([&] { return x.brightnessAt(*window, 1210, 23) >= 40; }, 30s))
      << "no main window; " << roadRead(log);
  x.screenshot(*window, roadShot("1-workbench"));

  // The view switch's "코드": the code sidebar with the explorer.
  auto sidebarText = [&] { return countPixels(x, *window, 0, 330, 250, 40, bright); };
  const int chatSidebarText = sidebarText();
  roadClick(x.name, *window, 449, 71);
  ASSERT_TRUE(roadWait([&] { return sidebarText() != chatSidebarText && sidebarText() > 0; }, 20s)) << "no explorer";
  x.screenshot(*window, roadShot("2-code"));

  // README.md from the explorer opens in the editor: its line numbers appear.
  auto gutter = [&] { return countPixels(x, *window, 262, 186, 50, 30, bright); };
  ASSERT_EQ(gutter(), 0);
  roadClick(x.name, *window, 80, 354);
  ASSERT_TRUE(roadWait([&] { return gutter() > 0; }, 20s)) << "no editor";
  x.screenshot(*window, roadShot("3-open"));

  // Typing at the start of the first line.
  auto firstLine = [&] { return countPixels(x, *window, 310, 186, 300, 20, bright); };
  const int before = firstLine();
  roadClick(x.name, *window, 400, 195);
  xdo(x.name, {"key", "ctrl+Home"});
  xdo(x.name, {"type", "--delay", "30", "hello "});
  ASSERT_TRUE(roadWait([&] { return firstLine() > before; }, 10s)) << "the typing did not show";
  x.screenshot(*window, roadShot("4-typed"));

  // File → «저장» writes the typed bytes.
  // A menu drops below its title, over whatever is there.
  auto openMenu = [&](int menuX) {
    auto below = [&] { return countPixels(x, *window, std::max(0, menuX - 20), 150, 150, 120, lifted); };
    const int closed = below();
    roadClick(x.name, *window, menuX, 120);
    return roadWait([&] { return below() > closed + 3000; }, 10s);
  };
  auto readmeBadge = [&] { return countPixels(x, *window, 150, 344, 108, 22, coloured); };
  ASSERT_EQ(readmeBadge(), 0) << "a badge before the save";
  ASSERT_TRUE(openMenu(26)) << "no File menu";
  x.screenshot(*window, roadShot("5-file-menu"));
  roadClick(x.name, *window, 41, 200);
  const fs::path readme = folder / "README.md";
  ASSERT_TRUE(roadWait([&] { return roadRead(readme) == "hello # cafe\n"; }, 10s)) << roadRead(readme);

  // The saved change shows as the row's git badge.
  ASSERT_TRUE(roadWait([&] { return readmeBadge() > 0; }, 15s)) << "no change badge";
  x.screenshot(*window, roadShot("6-saved"));

  // Run → «새 터미널» opens a terminal in the bottom pane; a command's coloured output shows.
  auto bottomPane = [&] { return countPixels(x, *window, 262, 560, 690, 200, bright); };
  const int noPane = bottomPane();
  const bool runMenu = openMenu(254);
  x.screenshot(*window, roadShot("7-run-menu"));
  ASSERT_TRUE(runMenu) << "no Run menu";
  roadClick(x.name, *window, 277, 166);
  // The new terminal opens in the bottom pane, which View → «터미널 보기» shows.
  const bool viewMenu = openMenu(124);
  x.screenshot(*window, roadShot("8-view-menu"));
  ASSERT_TRUE(viewMenu) << "no View menu";
  roadClick(x.name, *window, 150, 302);
  const bool terminalShown = roadWait([&] { return bottomPane() > noPane + 50; }, 15s);
  x.screenshot(*window, roadShot("9-terminal"));
  ASSERT_TRUE(terminalShown) << "no terminal";
  // The terminal's screen, below its tab row (whose running dot is green too).
  auto greenOutput = [&] { return countPixels(x, *window, 262, 712, 690, 58, green); };
  ASSERT_EQ(greenOutput(), 0);
  roadClick(x.name, *window, 600, 740);
  xdo(x.name, {"type", "--delay", "20", "printf '\\033[42m%s\\033[0m\\n' \"road-$((6*7))\" ; git status --short > status.txt"});
  xdo(x.name, {"key", "Return"});
  const bool output = roadWait([&] { return greenOutput() > 100; }, 15s);
  x.screenshot(*window, roadShot("10-command"));
  ASSERT_TRUE(output) << "no output in the terminal";
  ASSERT_TRUE(roadWait([&] { return roadRead(folder / "status.txt").find("M README.md") != std::string::npos; }, 10s))
      << roadRead(folder / "status.txt");
  xdo(x.name, {"type", "--delay", "20", "exit"});
  xdo(x.name, {"key", "Return"});

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << roadRead(log);
}

}  // namespace tarvik::runner::workbench_road
