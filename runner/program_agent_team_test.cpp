// The administrator's road to the agent team in the real program: devcloud as the cloud,
// the program under a private X server, headless Chromium as the browser.
#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarvik::runner::program_agent_team_test {
namespace {

using namespace program_testing;

fs::path shot(const std::string& step) { return screenshotPath("tarvik-agent-team-" + step + ".png"); }

int windowHeight(Xvfb& x, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(x.display, w, &a);
  return a.height;
}

TEST(ProgramAgentTeam, TheAdministratorReachesTheAgentTeamPageForTheFolderNamedAtLaunch) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  DevCloud cloud(scratch.dir, {"--create-admin", "admin@tarvik.test"});
  ASSERT_FALSE(cloud.api.empty()) << readText(cloud.log);
  const fs::path opened = scratch.dir / "opened.txt";
  const fs::path home = scratch.dir / "home";
  auto env = cloudProgramEnvironment(x, scratch, cloud.api, opened);
  const fs::path folder = scratch.dir / "cafe-app";
  fs::create_directories(folder / "lib");
  std::ofstream(folder / "README.md") << "# cafe\n";
  std::ofstream(folder / "lib" / "main.dart") << "void main() {}\n";
  ASSERT_EQ(waitExit(spawn({"git", "init", "-q", folder.string()}, {{"HOME", home.string()}}), 20s), 0);

  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, scratch.dir / "program.log", {folder.string()}));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, scratch.dir / "program.log"));
  std::this_thread::sleep_for(2s);
  x.screenshot(*window, shot("1-workbench"));

  // The task panel's "작업 보드 열기", at its foot, leads to the board and the sidebar of
  // destinations, where the board's row is marked.
  click(x.name, *window, 1121, windowHeight(x, *window) - 60);
  ASSERT_TRUE(waitForLight(x, *window, 200, 155, 30, 10s)) << "no board";
  std::this_thread::sleep_for(500ms);
  x.screenshot(*window, shot("2-board"));

  // "멀티에이전트": the row is marked at once, the page's "작업 이력" button once the agent
  // team has opened over the folder.
  click(x.name, *window, 88, 231);
  ASSERT_TRUE(waitForLight(x, *window, 200, 231, 30, 10s)) << "the agent team is not selected";
  ASSERT_TRUE(waitForLight(x, *window, 872, 80, 55, 60s)) << "no agent-team page; " << readText(scratch.dir / "program.log");
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("3-page"));
  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(scratch.dir / "program.log");
}

}  // namespace
}  // namespace tarvik::runner::program_agent_team_test
