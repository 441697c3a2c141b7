// The installed program updating itself: the installer puts a first release into a user's
// prefix, devcloud publishes the next one, and under a private X server the program
// downloads it, closes for the same-user install helper and comes back as the new version.

#include "install_helper/installer/tarvik_installer.hpp"
#include "runner/program_update_support.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tarvik::runner::update_road {
namespace {

using namespace program_testing;
using namespace update_testing;

/// The environment `pid` was started with.
std::map<std::string, std::string> environmentOf(pid_t pid) {
  std::map<std::string, std::string> entries;
  std::istringstream in(readText("/proc/" + std::to_string(pid) + "/environ"));
  for (std::string entry; std::getline(in, entry, '\0');) {
    const std::size_t equals = entry.find('=');
    if (equals != std::string::npos) entries.emplace(entry.substr(0, equals), entry.substr(equals + 1));
  }
  return entries;
}

class ProgramUpdateRoad : public UpdateRoadTest {
 protected:
  ProgramUpdateRoad() : UpdateRoadTest("tarvik-update-") {}

  /// From the first start to the click on "다시 시작해 설치": the release downloaded and
  /// staged, the window closed, the first program gone.
  void downloadAndRestart(const std::string& step) {
    StartedProgram program;
    ASSERT_TRUE(startInstalled(program, step + "-1"));
    const pid_t pid = program.pid();
    const auto& window = program.window;
    ASSERT_NO_FATAL_FAILURE(downloadTheRelease(*window, step));
    // "다시 시작해 설치": the helper takes the install, and the window closes.
    click(x.name, *window, 821, 472);
    std::this_thread::sleep_for(1s);
    x.screenshot(*window, shot(step + "-3-installing"));
    int status = -1;
    const bool exited = waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 120s);
    if (!exited) x.screenshot(*window, shot(step + "-3-still-open"));
    ASSERT_TRUE(exited) << "the window stayed open; " << readText(log());
    program.guard.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(log());
  }

  /// The program the helper started again, its window and the update dialog it shows.
  std::optional<Window> relaunched(const std::string& step) {
    std::optional<Window> window = x.waitForMap("Tarvik", 180s);
    if (!window) return std::nullopt;
    if (!reachWorkspace(*window, step + "-4")) return std::nullopt;
    return window;
  }

  /// Exactly one program runs again, and it has the user's search path and cloud address:
  /// it finds its tools by name and reaches the cloud the first one used.
  void expectOneRelaunchWithTheUsersEnvironment() {
    const std::vector<pid_t> programs = processesOf(prefix / "tarvik");
    ASSERT_EQ(programs.size(), 1u);
    const std::map<std::string, std::string> started = environmentOf(programs.front());
    EXPECT_EQ(started.count("PATH") ? started.at("PATH") : "", *env["PATH"]);
    EXPECT_EQ(started.count("TARVIK_CLOUD_API") ? started.at("TARVIK_CLOUD_API") : "", cloud->api);
    EXPECT_EQ(started.count("FERROW_RESTARTED") ? started.at("FERROW_RESTARTED") : "", "1");
  }
};

TEST_F(ProgramUpdateRoad, TheDownloadedReleaseIsInstalledOnRestartAndTheNewVersionStarts) {
  downloadAndRestart("install");
  if (HasFatalFailure()) return;

  const auto window = relaunched("install");
  ASSERT_TRUE(window) << "the new program did not start; " << readText(log());
  EXPECT_EQ(readText(log()).find("killed at test fault point"), std::string::npos);
  // The new tree is the release's, and the first start of it settled the install.
  std::map<std::string, std::string> installed = digestsBelow(prefix);
  installed.erase(".ferrow_install_identity.json");
  EXPECT_EQ(installed, next);
  expectOneRelaunchWithTheUsersEnvironment();
  EXPECT_TRUE(waitFor([&] { return preferences().find("tarvik.update.pending_install") == std::string::npos; }, 30s))
      << preferences();

  openUpdateDialog(*window);
  // The dialog checks the feed again: this version is the newest.
  std::this_thread::sleep_for(4s);
  x.screenshot(*window, shot("install-5-dialog"));
  x.close(*window);
  EXPECT_TRUE(waitFor([&] { return processesOf(prefix / "tarvik").empty(); }, 30s));
}

TEST_F(ProgramUpdateRoad, AHelperKilledAfterTheBackupRenameIsFinishedAndTheNextStartReportsIt) {
  // The helper dies right after it moved the old tree aside; its recovery host finishes.
  env["FERROW_TEST_KILL_AT_FAULT_POINT"] = "6";
  downloadAndRestart("crash");
  if (HasFatalFailure()) return;

  const auto window = relaunched("crash");
  ASSERT_TRUE(window) << "no program started after the crash; " << readText(log());
  EXPECT_NE(readText(log()).find("ferrow_install_helper: killed at test fault point 6"), std::string::npos) << readText(log());
  std::map<std::string, std::string> installed = digestsBelow(prefix);
  installed.erase(".ferrow_install_identity.json");
  installed.erase(ferrow::installer::kInstallerManifestName);
  // The commit was accepted before the old tree moved aside: recovery finishes it forward.
  EXPECT_EQ(installed, next) << (installed == first ? "rolled back" : "the tree is neither release");
  expectOneRelaunchWithTheUsersEnvironment();
  EXPECT_TRUE(waitFor([&] { return preferences().find("tarvik.update.pending_install") == std::string::npos; }, 30s))
      << preferences();
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("crash-5-started"));
  openUpdateDialog(*window);
  std::this_thread::sleep_for(4s);
  x.screenshot(*window, shot("crash-6-dialog"));
  x.close(*window);
  EXPECT_TRUE(waitFor([&] { return processesOf(prefix / "tarvik").empty(); }, 30s));
}

}  // namespace
}  // namespace tarvik::runner::update_road
