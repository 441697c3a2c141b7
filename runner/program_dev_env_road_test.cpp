// A new user's rough edges in the real program: devcloud as the cloud, the program under
// a private X server whose session bus has no desktop portal, on a small Flutter-shaped
// git folder (the SDK declared, a main file, no web folder) on a machine without `flutter`.
// The preview says what the app lacks, the flutter tool first; a commit the repository
// refuses keeps the typed message, which a later commit takes; and "폴더 찾아보기" without a
// portal says so in the dialog and opens a typed path instead.
//
// Readiness is seen on screen (a region of the window turning a colour) or in files; the
// points are where the main window lays these controls out in its 1280 x 800 window.

#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tarvik::runner::dev_env_road {
namespace {

using namespace program_testing;

fs::path roadShot(const std::string& step) { return screenshotPath("tarvik-dev-env-road-" + step + ".png"); }

/// The reddish tone of an error alert's panel or text.
bool reddish(Pixel p) { return p.r >= 90 && p.r > p.g + 40 && p.r > p.b + 30; }

TEST(ProgramDevEnvRoad, PreviewWithoutFlutterAFailedCommitAndAddingAFolderWithoutAPortal) {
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

  // The small Flutter app, committed, with one staged change; its repository refuses
  // commits (as it does without a git identity) until the hook goes.
  const fs::path folder = scratch.dir / "cafe";
  fs::create_directories(folder / "lib");
  std::ofstream(folder / "pubspec.yaml") << "name: cafe\ndependencies:\n  flutter:\n    sdk: flutter\n";
  std::ofstream(folder / "lib" / "main.dart") << "void main() {}\n";
  std::ofstream(folder / "README.md") << "# cafe\n";
  const std::map<std::string, std::optional<std::string>> gitEnv{{"HOME", home.string()},
                                                                 {"GIT_AUTHOR_NAME", "t"},
                                                                 {"GIT_AUTHOR_EMAIL", "t@tarvik.test"},
                                                                 {"GIT_COMMITTER_NAME", "t"},
                                                                 {"GIT_COMMITTER_EMAIL", "t@tarvik.test"}};
  ASSERT_EQ(waitExit(spawn({"git", "init", "-q", folder.string()}, gitEnv), 20s), 0);
  ASSERT_EQ(waitExit(spawn({"git", "-C", folder.string(), "add", "-A"}, gitEnv), 20s), 0);
  ASSERT_EQ(waitExit(spawn({"git", "-C", folder.string(), "commit", "-q", "-m", "init"}, gitEnv), 20s), 0);
  std::ofstream(folder / "README.md") << "# cafe, changed\n";
  ASSERT_EQ(waitExit(spawn({"git", "-C", folder.string(), "add", "README.md"}, gitEnv), 20s), 0);
  const fs::path hook = folder / ".git" / "hooks" / "pre-commit";
  std::ofstream(hook) << "#!/bin/sh\necho 'Please tell me who you are.' >&2\nexit 1\n";
  fs::permissions(hook, fs::perms::owner_all);
  // The folder to add later, by its typed path.
  const fs::path other = home / "shop";
  fs::create_directories(other);
  std::ofstream(other / "README.md") << "# shop\n";

  const fs::path log = scratch.dir / "program.log";
  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log, {folder.string()}));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, log));

  auto shot = [&](const std::string& step) { x.screenshot(*window, roadShot(step)); };
  auto at = [&](int px, int py) { click(x.name, *window, px, py); };
  auto type = [&](const std::string& text) { xdotool(x.name, {"type", "--delay", "30", text}); };
  auto text = [&](int left, int top, int width, int height) {
    return countPixels(x, *window, left, top, width, height, bright);
  };
  auto lit = [&](int left, int top, int width, int height) {
    return countPixels(x, *window, left, top, width, height, lifted);
  };
  shot("1-workbench");

  // The preview mode: no app to preview, and the lines under the title say why, the
  // missing flutter tool among them (one line of "not found" before).
  at(508, 71);
  ASSERT_TRUE(waitFor([&] { return text(400, 248, 160, 20) > 50; }, 20s)) << "no preview empty state";
  const bool explained = waitFor([&] { return lit(200, 298, 560, 36) > 400; }, 20s);
  shot("2-preview");
  EXPECT_TRUE(explained) << "the preview does not say what is missing";

  // The code mode's source control: the staged change, a message, "커밋"; the hook refuses.
  at(449, 71);
  ASSERT_TRUE(waitFor([&] { return text(0, 280, 120, 30) > 0; }, 20s)) << "no code sidebar";
  at(54, 257);
  std::this_thread::sleep_for(1s);
  shot("3-source-control");
  ASSERT_TRUE(x.keepKeysFor("README 고침"));
  auto message = [&] { return text(14, 322, 170, 20); };
  ASSERT_EQ(message(), 0) << "the message field is not empty";
  at(100, 331);
  type("README 고침");
  ASSERT_TRUE(waitFor([&] { return message() > 0; }, 10s)) << "the typing did not show";
  const int typed = message();
  shot("4-message");
  at(228, 331);
  const bool refused = waitFor([&] { return countPixels(x, *window, 560, 60, 400, 200, reddish) > 200; }, 20s);
  shot("5-refused");
  EXPECT_TRUE(refused) << "no failure notice";
  // The message is still in its field: the same text pixels as before the press.
  EXPECT_GT(message(), typed / 2) << "the message is gone";

  // Once the repository takes commits (and the user has a git identity), the kept message
  // is the one committed.
  fs::remove(hook);
  std::ofstream(home / ".gitconfig") << "[user]\n\tname = t\n\temail = t@tarvik.test\n";
  // "커밋" turns white again once the reads after the failed write are done.
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 214, 331) >= 200; }, 20s)) << "the commit button stays off";
  at(228, 331);
  const bool committed = waitFor(
      [&] {
        const fs::path out = scratch.dir / "log.txt";
        waitExit(spawn({"sh", "-c", "git -C '" + folder.string() + "' log -1 --format=%s > '" + out.string() + "'"},
                       gitEnv),
                 10s);
        return readText(out) == "README 고침\n";
      },
      20s);
  shot("6-committed");
  EXPECT_TRUE(committed) << "the kept message was not committed";

  // From the chat mode, the apps page's "폴더 추가": the add-project dialog; "폴더 찾아보기"
  // finds no portal.
  at(400, 71);
  std::this_thread::sleep_for(1s);
  at(65, 170);
  const bool apps = waitFor([&] { return text(260, 270, 250, 100) > 0; }, 15s);
  shot("7-apps");
  ASSERT_TRUE(apps) << "no apps page";
  at(782, 105);
  ASSERT_TRUE(waitFor([&] { return text(364, 240, 560, 30) > 0; }, 15s)) << "no add-project dialog";
  shot("7-add-dialog-open");
  at(640, 378);
  const bool alert = waitFor([&] { return countPixels(x, *window, 340, 150, 600, 500, reddish) > 200; }, 15s);
  shot("8-no-portal");
  ASSERT_TRUE(alert) << "no word about the missing portal";
  // The path field is filled with the default parent: the typed path replaces it. On a busy
  // machine the field may not hold the keyboard yet when the alert shows: a click gives it.
  ASSERT_TRUE(clickToType(x, *window, 600, 488)) << "the path field took no focus";
  xdotool(x.name, {"key", "ctrl+a"});
  type(other.string());
  xdotool(x.name, {"key", "Return"});
  const bool closed = waitFor([&] { return countPixels(x, *window, 340, 150, 600, 500, reddish) == 0; }, 15s);
  shot("9-typed-path");
  EXPECT_TRUE(closed) << "the typed path did not open";
  // The typed folder goes the way of a picked one: the trust question, then the registry.
  ASSERT_TRUE(waitFor([&] { return text(384, 270, 200, 24) > 0; }, 15s)) << "no trust question";
  shot("10-trust");
  auto registered = [&] {
    std::error_code ec;
    for (const auto& place : {home / "config", home / "data"}) {
      for (auto it = fs::recursive_directory_iterator(place, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == ".json" &&
            readText(it->path()).find(other.string()) != std::string::npos) {
          return true;
        }
      }
    }
    return false;
  };
  // A click while the question still fades in is not taken: it is given again while the
  // folder is not registered and the question stays.
  bool added = false;
  for (int attempt = 0; attempt < 4 && !added; ++attempt) {
    if (attempt == 0 || text(384, 270, 200, 24) > 0) at(430, 522);
    added = waitFor(registered, 10s);
  }
  shot("11-added");
  EXPECT_TRUE(added) << "the typed folder was not added";

  x.close(*window);
  waitExit(pid, 30s);
}

}  // namespace
}  // namespace tarvik::runner::dev_env_road
