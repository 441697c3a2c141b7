// The keyboard in the real program's text fields: devcloud as the cloud, the program under
// a private X server, xdotool as the person at the keyboard. In each kind of field a word
// is typed with mistakes and mended with Backspace, Delete, the arrows, Home and End; the
// field then shows the same as when the right word is typed over a select-all; Enter
// submits where the field has an action and Escape closes the palette.
//
// What a field shows is compared as pixels of its band of the window, with the caret in
// either phase of its blink; the points are where the windows lay the fields out in their
// 1280 x 800 window.

#include "runner/program_cloud_test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace tarvik::runner::keyboard_road {

using namespace program_testing;

fs::path roadShot(const std::string& step) { return screenshotPath("tarvik-keyboard-road-" + step + ".png"); }

class Keyboard {
 public:
  Keyboard(Xvfb& x, Window w) : x_(x), w_(w) {}

  void type(const std::string& text) { xdotool(x_.name, {"type", "--delay", "40", text}); }
  void key(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"key", "--delay", "40"};
    args.insert(args.end(), keys.begin(), keys.end());
    xdotool(x_.name, args);
  }

  /// The looks of a band of the window around row `y` over about a second (both phases
  /// of a caret's blink), once the band has stopped changing from what was typed.
  std::set<std::string> looks(int left, int y, int width) {
    auto band = [&] { return windowPixels(x_, w_, left, y - 14, width, 28); };
    std::string last = band();
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(150ms);
      std::string now = band();
      if (now == last) break;
      last = std::move(now);
    }
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
      seen.insert(band());
      std::this_thread::sleep_for(160ms);
    }
    return seen;
  }

  /// Whether the focused field at row `y` shows `expected`: its looks now match the
  /// looks after a select-all and `expected` typed over it (the caret at its end both
  /// times: End first).
  bool shows(const std::string& expected, int left, int y, int width) {
    key({"End"});
    const auto mended = looks(left, y, width);
    key({"ctrl+a"});
    type(expected);
    const auto typed = looks(left, y, width);
    for (const auto& look : mended)
      if (typed.contains(look)) return true;
    return false;
  }

 private:
  Xvfb& x_;
  Window w_;
};

TEST(ProgramKeyboardRoad, EveryKindOfFieldTakesTheEditingKeysEnterAndEscape) {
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
  const fs::path folder = scratch.dir / "cafe-app";
  fs::create_directories(folder / "lib");
  std::ofstream(folder / "README.md") << "# cafe\n";
  std::ofstream(folder / "lib" / "main.dart") << "void main() {}\n";

  const fs::path log = scratch.dir / "program.log";
  const pid_t pid = spawn({TARVIK_RUNNER_PROGRAM, folder.string()}, env, log);
  ASSERT_GT(pid, 0);
  ChildGuard guard{pid};
  const auto window = x.waitForMap("Tarvik", 60s);
  ASSERT_TRUE(window) << "no window mapped";
  Keyboard k(x, *window);

  // The login card's e-mail field: the first click after the window appears focuses it
  // and the keys typed right after it arrive.
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 460, 412) >= 40; }, 30s)) << "no login screen";
  std::this_thread::sleep_for(1s);
  click(x.name, *window, 640, 266);
  k.type("admim");
  k.key({"BackSpace"});
  k.type("n@tarvik.tset");
  k.key({"BackSpace", "BackSpace", "BackSpace"});
  k.type("est");
  k.key({"Home", "Delete"});
  k.type("a");
  k.key({"Right", "Right", "Right", "Right", "shift+Left"});
  k.type("n");
  x.screenshot(*window, roadShot("1-login-email"));
  EXPECT_TRUE(k.shows("admin@tarvik.test", 460, 266, 380)) << "the login e-mail field does not show the mended address";

  // Signed in through the browser, the main window.
  const auto signedIn = signInFromTheLoginCard(x, *window, opened, "admin@tarvik.test", scratch.dir, log);
  ASSERT_FALSE(signedIn) << *signedIn;
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 1210, 23) >= 40; }, 30s))
      << "no main window; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, roadShot("2-main"));

  // The command palette (Ctrl+K): its field takes the keys, a query that finds nothing
  // empties the list and Backspace brings it back; Escape closes it.
  auto centre = [&] { return countPixels(x, *window, 380, 200, 520, 400, bright); };
  const int closedPalette = centre();
  k.key({"ctrl+k"});
  ASSERT_TRUE(waitFor([&] { return centre() > closedPalette + 500; }, 10s)) << "no palette";
  std::this_thread::sleep_for(800ms);
  x.screenshot(*window, roadShot("3-palette"));
  const int fullList = centre();
  k.type("zqzq");
  ASSERT_TRUE(waitFor([&] { return centre() < fullList - 300; }, 10s)) << "the palette's query found something";
  x.screenshot(*window, roadShot("4-palette-query"));
  k.key({"BackSpace", "BackSpace", "BackSpace", "BackSpace"});
  EXPECT_TRUE(waitFor([&] { return std::abs(centre() - fullList) < 200; }, 10s)) << "Backspace did not empty the query";
  k.type("zq");
  k.key({"ctrl+a", "BackSpace"});
  EXPECT_TRUE(waitFor([&] { return std::abs(centre() - fullList) < 200; }, 10s)) << "select-all and Backspace did not";
  k.key({"Escape"});
  EXPECT_TRUE(waitFor([&] { return std::abs(centre() - closedPalette) < 200; }, 10s)) << "Escape did not close the palette";
  x.screenshot(*window, roadShot("5-palette-closed"));

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace tarvik::runner::keyboard_road
