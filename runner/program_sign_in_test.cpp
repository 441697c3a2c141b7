// The program end to end on one machine: devcloud as the cloud and the update feed, the
// program under a private X server, and a headless Chromium as the user's browser.

#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarvik::runner {
namespace {

using namespace program_testing;

fs::path shot(const std::string& step) { return screenshotPath("tarvik-sign-in-" + step + ".png"); }

TEST(ProgramSignIn, ABrowserSignInOpensTheCustomerWorkspaceWhoseUpdateDialogStagesTheNewRelease) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  DevCloud cloud(scratch.dir);
  ASSERT_FALSE(cloud.api.empty()) << readText(cloud.log);
  ASSERT_FALSE(cloud.publicKey.empty()) << readText(cloud.log);

  // The desktop's opener records the addresses the program opens; the test's browser opens them.
  const fs::path opened = scratch.dir / "opened.txt";
  const fs::path home = scratch.dir / "home";
  auto env = cloudProgramEnvironment(x, scratch, cloud.api, opened);
  env["TARVIK_UPDATE_FEED_URL"] = cloud.feedUrl;
  env["TARVIK_UPDATE_KEY_ID"] = cloud.keyId;
  env["TARVIK_UPDATE_PUBLIC_KEY"] = cloud.publicKey;
  env["TARVIK_UPDATE_AUTHORITY"] = cloud.authority;

  // A file named on the command line is reported, and start-up goes on.
  std::ofstream(scratch.dir / "notes.txt") << "not a folder\n";
  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, scratch.dir / "program.log",
                                    {"-v", (scratch.dir / "." / "notes.txt").string()}));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  x.screenshot(*window, shot("1-login"));
  EXPECT_NE(readText(scratch.dir / "program.log")
                .find("tarvik: " + (scratch.dir / "notes.txt").string() + " 는 폴더가 아닙니다 — 마지막으로 연 폴더를 엽니다"),
            std::string::npos);

  // "GitHub로 계속" starts the browser sign-in at devcloud's web origin (a click that came
  // while the card was still coming in is given again).
  const auto failed =
      signInFromTheLoginCard(x, *window, opened, "mina@example.com", scratch.dir, scratch.dir / "program.log");
  ASSERT_FALSE(failed) << *failed;
  std::istringstream addresses(readText(opened));
  for (std::string address; std::getline(addresses, address);) EXPECT_EQ(address.rfind(cloud.web, 0), 0u) << address;
  // The customer workspace: the account button in the top bar.
  ASSERT_TRUE(waitForLight(x, *window, 1230, 14, 40, 30s)) << "no customer workspace";
  std::this_thread::sleep_for(500ms);
  x.screenshot(*window, shot("2-workspace"));

  // The account menu's update entry opens the update dialog, which checks at once.
  click(x.name, *window, 1230, 23);
  ASSERT_TRUE(waitForLight(x, *window, 1100, 180, 30, 10s)) << "no account menu";
  x.screenshot(*window, shot("3-menu"));
  click(x.name, *window, 1019, 238);
  // "내려받기", the light button of a found release.
  ASSERT_TRUE(waitForLight(x, *window, 800, 480, 200, 60s)) << "no release offered";
  std::this_thread::sleep_for(300ms);
  x.screenshot(*window, shot("4-dialog"));

  // "내려받기": the release is downloaded, verified and staged in the private cache folder.
  click(x.name, *window, 821, 472);
  const fs::path stages = home / "cache" / "tarvik" / "updates";
  const auto staged = [&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(stages, ec)) {
      if (fs::exists(entry.path() / "bin" / "tarvik")) return true;
    }
    return false;
  };
  EXPECT_TRUE(waitFor(staged, 60s)) << "no stage holds the release; " << readText(scratch.dir / "program.log");
  std::this_thread::sleep_for(1500ms);
  x.screenshot(*window, shot("5-ready"));
  EXPECT_EQ(fs::status(stages).permissions() & fs::perms::all, fs::perms::owner_all);

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0);
}

/// Every file under `folder` whose text holds `needle`.
bool someFileHolds(const fs::path& folder, const std::string& needle) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && readText(it->path()).find(needle) != std::string::npos) return true;
  }
  return false;
}

TEST(ProgramSignIn, TheAdministratorPassesTheTeamWorkspaceGateToTheWorkbenchOnTheFolderNamedAtLaunch) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  DevCloud cloud(scratch.dir, {"--create-admin", "admin@tarvik.test"});
  ASSERT_FALSE(cloud.api.empty()) << readText(cloud.log);

  const fs::path opened = scratch.dir / "opened.txt";
  const fs::path home = scratch.dir / "home";
  auto env = cloudProgramEnvironment(x, scratch, cloud.api, opened);

  // A small git folder to work in.
  const fs::path folder = scratch.dir / "cafe-app";
  fs::create_directories(folder / "lib");
  std::ofstream(folder / "README.md") << "# cafe\n";
  std::ofstream(folder / "lib" / "main.dart") << "void main() {}\n";
  ASSERT_EQ(waitExit(spawn({"git", "init", "-q", folder.string()}, {{"HOME", home.string()}}), 20s), 0);

  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, scratch.dir / "program.log", {folder.string()}));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  x.screenshot(*window, shot("admin-1-login"));

  const auto signedIn = signInFromTheLoginCard(x, *window, opened, "admin@tarvik.test", scratch.dir, scratch.dir / "program.log");
  ASSERT_FALSE(signedIn) << *signedIn;

  // The chain claims the launch folder and remembers it as the workspace's last folder.
  EXPECT_TRUE(waitFor([&] { return someFileHolds(home / "config", folder.string()); }, 30s))
      << readText(scratch.dir / "program.log");
  // The main window's title bar: its task-panel toggle, a light square at the right.
  ASSERT_TRUE(waitForLight(x, *window, 1210, 23, 40, 30s)) << "no main window; " << readText(scratch.dir / "program.log");
  std::this_thread::sleep_for(2s);
  x.screenshot(*window, shot("admin-2-workbench"));

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(scratch.dir / "program.log");
}

}  // namespace
}  // namespace tarvik::runner
