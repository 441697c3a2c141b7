// An update the program cannot install: the installer puts a first release into a user's
// prefix without its install helper, devcloud publishes the next one, and under a private X
// server the program downloads it and is refused the install. The next start tells of the
// unfinished install once and settles it; the start after that says nothing of it.
#include "runner/program_update_support.hpp"

#include <gtest/gtest.h>

namespace tarvik::runner::update_recovery_road {
namespace {

using namespace program_testing;
using namespace update_testing;

class ProgramUpdateRoadRecovery : public UpdateRoadTest {
 protected:
  ProgramUpdateRoadRecovery() : UpdateRoadTest("tarvik-update-recovery-") {}
};

TEST_F(ProgramUpdateRoadRecovery, AnInstallWithoutItsHelperWarnsOnceAndThenStops) {
  // The helper and its policy are gone from beside the program: the hand-off is refused.
  fs::remove(prefix / "ferrow_install_helper");
  fs::remove(prefix / "ferrow_install_helper.sig");
  fs::remove(prefix / "ferrow_helper_policy.json");
  const std::string marker = "tarvik.update.pending_install.stable";

  {
    StartedProgram program;
    ASSERT_TRUE(startInstalled(program, "1"));
    const pid_t pid = program.pid();
    const auto& window = program.window;
    ASSERT_NO_FATAL_FAILURE(downloadTheRelease(*window, "1"));
    click(x.name, *window, 821, 472);
    // Refused at once: the marker of the attempt stays for the next start to settle.
    ASSERT_TRUE(waitFor([&] { return preferences().find(marker) != std::string::npos; }, 60s)) << preferences();
    // The failure's lines push "다시 시도" below where the offer's button stood.
    EXPECT_TRUE(waitForLight(x, *window, 800, 500, 200, 30s)) << "no failure shown; " << readText(log());
    std::this_thread::sleep_for(1s);
    x.screenshot(*window, shot("1-refused"));
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the program closed for an install nobody took";
    x.close(*window);
    EXPECT_TRUE(waitExit(pid, 60s).has_value());
    program.guard.pid = -1;
  }

  // The next start settles the attempt and shows it once.
  {
    StartedProgram program;
    ASSERT_TRUE(startInstalled(program, "2"));
    const pid_t pid = program.pid();
    const auto& window = program.window;
    EXPECT_TRUE(waitFor([&] { return preferences().find(marker) == std::string::npos; }, 60s))
        << "the settled attempt is still pending: " << preferences();
    openUpdateDialog(*window);
    EXPECT_TRUE(waitForLight(x, *window, 800, 500, 200, 30s)) << "the unfinished install is not told";
    std::this_thread::sleep_for(1s);
    x.screenshot(*window, shot("2-warned"));
    x.close(*window);
    EXPECT_TRUE(waitExit(pid, 60s).has_value());
    program.guard.pid = -1;
  }

  // The start after that offers the release again and says nothing of the old attempt.
  {
    StartedProgram program;
    ASSERT_TRUE(startInstalled(program, "3"));
    const pid_t pid = program.pid();
    const auto& window = program.window;
    openUpdateDialog(*window);
    EXPECT_TRUE(waitForLight(x, *window, 800, 480, 200, 60s)) << "no release offered; " << readText(log());
    std::this_thread::sleep_for(1s);
    x.screenshot(*window, shot("3-offered"));
    EXPECT_LT(x.brightnessAt(*window, 800, 500), 100) << "the warning is shown again";
    EXPECT_EQ(preferences().find(marker), std::string::npos) << preferences();
    x.close(*window);
    EXPECT_TRUE(waitExit(pid, 60s).has_value());
    program.guard.pid = -1;
  }
}

}  // namespace
}  // namespace tarvik::runner::update_recovery_road
