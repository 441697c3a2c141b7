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

  /// The looks of a band of the window around row `y` once what was typed has arrived:
  /// about a second of samples that hold no more than the two phases of a caret's blink.
  std::set<std::string> looks(int left, int y, int width) {
    std::set<std::string> seen;
    for (int round = 0; round < 20; ++round) {
      seen.clear();
      for (int i = 0; i < 8; ++i) {
        seen.insert(windowPixels(x_, w_, left, y - 14, width, 28));
        std::this_thread::sleep_for(160ms);
      }
      if (seen.size() <= 2) break;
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

  // The find field of the code mode (the palette's "현재 앱의 파일 검색"): the query mended,
  // then Enter runs the search, whose result rows appear.
  click(x.name, *window, 449, 71);
  ASSERT_TRUE(waitFor([&] { return countPixels(x, *window, 0, 280, 250, 100, bright) > 0; }, 20s)) << "no code mode";
  k.key({"ctrl+k"});
  ASSERT_TRUE(waitFor([&] { return centre() > closedPalette + 500; }, 10s)) << "no palette";
  std::this_thread::sleep_for(500ms);
  click(x.name, *window, 426, 460);
  auto results = [&] { return countPixels(x, *window, 0, 440, 255, 200, bright); };
  ASSERT_TRUE(waitFor([&] { return countPixels(x, *window, 0, 380, 255, 60, lifted) > 200; }, 10s)) << "no find field";
  std::this_thread::sleep_for(500ms);
  click(x.name, *window, 65, 331);
  k.type("maan");
  k.key({"Left", "Left", "Delete"});
  k.type("i");
  EXPECT_TRUE(k.shows("main", 5, 331, 80)) << "the find field does not show the mended query";
  const int beforeSearch = results();
  k.key({"Return"});
  EXPECT_TRUE(waitFor([&] { return results() > beforeSearch + 50; }, 15s)) << "Enter did not run the search";
  x.screenshot(*window, roadShot("6-find"));

  // A menu opened by a click closes with Escape; a dialog's field (a new workspace's name)
  // takes the keys, and Escape closes the dialog.
  // Below the trigger's tooltip, which the pointer left there may show.
  auto menuArea = [&] { return countPixels(x, *window, 60, 85, 300, 100, lifted); };
  const int noMenu = menuArea();
  click(x.name, *window, 120, 23);
  ASSERT_TRUE(waitFor([&] { return menuArea() > noMenu + 3000; }, 10s)) << "no workspace menu";
  std::this_thread::sleep_for(500ms);
  k.key({"Escape"});
  const bool menuClosed = waitFor([&] { return menuArea() < noMenu + 1000; }, 10s);
  x.screenshot(*window, roadShot("7-menu-escaped"));
  EXPECT_TRUE(menuClosed) << "Escape did not close the menu";
  click(x.name, *window, 120, 23);
  ASSERT_TRUE(waitFor([&] { return menuArea() > noMenu + 3000; }, 10s)) << "no workspace menu again";
  std::this_thread::sleep_for(500ms);
  auto dialogArea = [&] { return countPixels(x, *window, 400, 280, 480, 240, lifted); };
  const int noDialog = dialogArea();
  click(x.name, *window, 129, 165);
  ASSERT_TRUE(waitFor([&] { return dialogArea() > noDialog + 20000; }, 10s)) << "no dialog";
  std::this_thread::sleep_for(800ms);
  // The name field has the keyboard as the dialog opens.
  k.type("Alpah Taem");
  k.key({"Left", "BackSpace", "BackSpace"});
  k.type("ea");
  k.key({"Home", "Right", "Right", "Right", "Delete", "Delete"});
  k.type("ha");
  x.screenshot(*window, roadShot("7-dialog-typed"));
  EXPECT_TRUE(k.shows("Alpha Team", 420, 361, 440)) << "the dialog's field does not show the mended name";
  k.key({"Escape"});
  const bool dialogClosed = waitFor([&] { return dialogArea() < noDialog + 5000; }, 10s);
  x.screenshot(*window, roadShot("8-dialog-escaped"));
  EXPECT_TRUE(dialogClosed) << "Escape did not close the dialog";

  // A settings field (the OpenCode agent's default model).
  k.key({"ctrl+comma"});
  ASSERT_TRUE(waitFor([&] { return countPixels(x, *window, 240, 200, 200, 40, bright) > 0; }, 10s)) << "no settings";
  std::this_thread::sleep_for(500ms);
  click(x.name, *window, 284, 219);
  std::this_thread::sleep_for(1s);
  click(x.name, *window, 524, 476);
  ASSERT_TRUE(waitFor([&] { return countPixels(x, *window, 470, 420, 450, 40, lifted) > 2000; }, 10s))
      << "no OpenCode settings";
  std::this_thread::sleep_for(500ms);
  click(x.name, *window, 702, 441);
  k.type("provdier/mdoel");
  k.key({"Left", "Left", "Left", "BackSpace"});
  k.type("od");
  k.key({"Delete", "Home", "Right", "Right", "Right", "Right", "shift+Right", "shift+Right"});
  k.type("id");
  x.screenshot(*window, roadShot("9-settings-field"));
  EXPECT_TRUE(k.shows("provider/model", 490, 441, 420)) << "the settings field does not show the mended text";

  // The chat composer takes the same keys; Enter sends the message into the thread.
  click(x.name, *window, 64, 537);
  std::this_thread::sleep_for(1s);
  click(x.name, *window, 420, 71);
  // The thread above the composer: its suggestions give way to the sent message.
  auto thread = [&] { return countPixels(x, *window, 300, 160, 640, 100, bright); };
  ASSERT_TRUE(waitFor([&] { return countPixels(x, *window, 300, 660, 640, 60, lifted) > 5000; }, 15s)) << "no composer";
  std::this_thread::sleep_for(500ms);
  click(x.name, *window, 600, 684);
  k.type("expalin tihs app");
  k.key({"ctrl+Left", "ctrl+Left", "Right", "Delete", "Delete"});
  k.type("hi");
  k.key({"Home", "Right", "Right", "Right", "Delete", "Delete"});
  k.type("la");
  x.screenshot(*window, roadShot("10-composer-typed"));
  EXPECT_TRUE(k.shows("explain this app", 310, 684, 600)) << "the composer does not show the mended message";
  const int emptyThread = thread();
  k.key({"Return"});
  const bool sent = waitFor([&] { return std::abs(thread() - emptyThread) > 100; }, 15s);
  x.screenshot(*window, roadShot("11-composer-sent"));
  EXPECT_TRUE(sent) << "Enter did not send the message";

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace tarvik::runner::keyboard_road
