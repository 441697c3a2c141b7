// The steps the program's roads over devcloud share: starting the program up to its login
// screen, signing in from the login card and out through the account menu.
#pragma once

#include "runner/program_cloud_test_support.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <utility>

namespace tarvik::runner::program_testing {

/// Prints the program's log when the road failed.
struct LogOnFailure {
  fs::path log;
  ~LogOnFailure() {
    if (::testing::Test::HasFailure()) std::cerr << "program log:\n" << readText(log) << std::endl;
  }
};

/// A program a road started, killed when the road ends early, and its window once mapped.
struct StartedProgram {
  ChildGuard guard{-1};
  std::optional<Window> window;
  pid_t pid() const { return guard.pid; }
};

/// Starts `argv` with `env`, its output in `log`, and waits at most `timeout` for its window.
inline ::testing::AssertionResult startProgram(Xvfb& x, StartedProgram& program, const std::vector<std::string>& argv,
                                               const std::map<std::string, std::optional<std::string>>& env,
                                               const fs::path& log, std::chrono::milliseconds timeout) {
  program.guard.pid = spawn(argv, env, log);
  if (program.guard.pid <= 0) return ::testing::AssertionFailure() << "the program did not start";
  program.window = x.waitForMap("Tarvik", timeout);
  if (!program.window) return ::testing::AssertionFailure() << "no window mapped; " << readText(log);
  return ::testing::AssertionSuccess();
}

/// Starts the program (with `arguments`) and waits for its login card, which is then let
/// settle.
inline ::testing::AssertionResult startAtTheLoginScreen(Xvfb& x, StartedProgram& program,
                                                        const std::map<std::string, std::optional<std::string>>& env,
                                                        const fs::path& log,
                                                        const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> argv{TARVIK_RUNNER_PROGRAM};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  if (auto started = startProgram(x, program, argv, env, log, 60s); !started) return started;
  // The login card's "GitHub로 계속" button.
  if (!waitForLight(x, *program.window, 460, 412, 40, 30s)) return ::testing::AssertionFailure() << "no login screen";
  std::this_thread::sleep_for(500ms);
  return ::testing::AssertionSuccess();
}

/// Signs `email` in from the login card and waits until the point (`px`, `py`) of the
/// screen it leads to lights up; `missing` names that screen when it does not.
inline ::testing::AssertionResult signInFromTheLoginCardTo(Xvfb& x, Window w, const fs::path& opened,
                                                           const std::string& email, const fs::path& profiles,
                                                           const fs::path& log, int px, int py,
                                                           const std::string& missing) {
  if (const auto failed = signInFromTheLoginCard(x, w, opened, email, profiles, log)) {
    return ::testing::AssertionFailure() << *failed;
  }
  if (!waitForLight(x, w, px, py, 40, 30s)) return ::testing::AssertionFailure() << missing;
  return ::testing::AssertionSuccess();
}

/// Signs `email` in from the login card and waits for the customer workspace (its account
/// button at the top right).
inline ::testing::AssertionResult signInToTheCustomerWorkspace(Xvfb& x, Window w, const fs::path& opened,
                                                               const std::string& email, const fs::path& profiles,
                                                               const fs::path& log) {
  return signInFromTheLoginCardTo(x, w, opened, email, profiles, log, 1230, 14, "no customer workspace");
}

/// Signs `email` (an administrator) in from the login card and waits for the main window
/// (its title bar's task-panel toggle, a light square at the right).
inline ::testing::AssertionResult signInToTheMainWindow(Xvfb& x, Window w, const fs::path& opened,
                                                        const std::string& email, const fs::path& profiles,
                                                        const fs::path& log) {
  return signInFromTheLoginCardTo(x, w, opened, email, profiles, log, 1210, 23, "no main window; " + readText(log));
}

/// The main window's "멤버 · 권한" page and its "멤버 초대" dialog, filled with `addresses`
/// for the customer role; ready once the dialog's send button lights up.
inline ::testing::AssertionResult fillTheInvitation(Xvfb& x, Window w, const std::string& addresses) {
  click(x.name, w, 80, 448);
  if (!waitForLight(x, w, 880, 127, 200, 20s)) return ::testing::AssertionFailure() << "no members page";
  click(x.name, w, 893, 127);
  if (!waitForLight(x, w, 380, 520, 38, 10s)) return ::testing::AssertionFailure() << "no invite dialog";
  std::this_thread::sleep_for(500ms);
  if (!clickToType(x, w, 640, 352)) return ::testing::AssertionFailure() << "the e-mail field took no focus";
  xdotool(x.name, {"type", "--delay", "20", addresses});
  click(x.name, w, 768, 444);
  if (!waitForLight(x, w, 853, 517, 200, 10s)) return ::testing::AssertionFailure() << "the invitation cannot be sent";
  return ::testing::AssertionSuccess();
}

/// A folder that the program gets as its TMPDIR, where its browser keeps its profile for the
/// road to look into.
inline fs::path programTempFolder(const Scratch& scratch, std::map<std::string, std::optional<std::string>>& env) {
  const fs::path folder = scratch.dir / "program-tmp";
  fs::create_directories(folder);
  env["TMPDIR"] = folder.string();
  return folder;
}

/// Signs out through the account menu at the window's top right (`avatarX`) and its
/// "로그아웃" row at `rowY`, confirmed at `confirm`; true once the login card is back.
inline bool signOut(Xvfb& x, Window w, int avatarX, int rowY, std::pair<int, int> confirm, const fs::path& opened) {
  click(x.name, w, avatarX, 23);
  std::this_thread::sleep_for(700ms);
  click(x.name, w, 1010, rowY);
  std::this_thread::sleep_for(700ms);
  click(x.name, w, confirm.first, confirm.second);
  fs::remove(opened);
  return waitForLight(x, w, 460, 412, 40, 30s);
}

/// Waits until the base editor's examples sit in their place, as they do once the
/// conversations have loaded (a line above them says so until then).
inline bool waitForTheExamples(Xvfb& x, Window w) {
  return waitFor(
      [&] {
        const int button = x.brightnessAt(w, 466, 290), below = x.brightnessAt(w, 466, 300);
        return button >= 45 && button <= 90 && below < 30;
      },
      30s);
}

/// Clicks the base editor's first example, "카페 주문"; true once it fills the composer,
/// whose "보내기" lights up.
inline bool chooseTheFirstExample(Xvfb& x, Window w) {
  click(x.name, w, 497, 279);
  return waitForLight(x, w, 572, 744, 200, 10s);
}

/// A road over devcloud: a private X server, a scratch folder, devcloud in it once the road
/// starts it, and the program's environment over that cloud, whose opener records the
/// addresses the program opens in `opened`. The program's log is printed when the road
/// fails.
class CloudRoadTest : public ::testing::Test {
 protected:
  /// Starts devcloud with `arguments` and makes the program's environment over it.
  ::testing::AssertionResult startCloud(std::vector<std::string> arguments = {}) {
    if (!x.display) return ::testing::AssertionFailure() << "cannot start Xvfb";
    cloud.emplace(scratch.dir, std::move(arguments));
    if (cloud->api.empty()) return ::testing::AssertionFailure() << readText(cloud->log);
    env = cloudProgramEnvironment(x, scratch, cloud->api, opened);
    return ::testing::AssertionSuccess();
  }

  Xvfb x;
  Scratch scratch;
  std::optional<DevCloud> cloud;
  fs::path opened = scratch.dir / "opened.txt";
  fs::path log = scratch.dir / "program.log";
  std::map<std::string, std::optional<std::string>> env;
  LogOnFailure logOnFailure{log};
  StartedProgram program;
};

}  // namespace tarvik::runner::program_testing
