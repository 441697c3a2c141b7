#pragma once

#include "app/agent_team/agent_team_controller.hpp"
#include "app/agent_team/agent_team_feature.hpp"
#include "app/agent_team/testing/fake_agent_sandbox.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_icons.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace tarvik::testing {

/// The agent team's views over a real repository: a headless tester, an agent-team
/// feature on the tester's loop whose agents find the test's fake `claude`, `codex` and
/// `opencode` first on their search path, and git run through a search path that starts
/// with the same folder (so a test may put a `git` wrapper there).
class AgentTeamViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // OpenSSL's one-time set-up leaves per-thread state that the leak checker reports when
    // it first happens on a worker thread; let it happen here.
    platform::sha256("");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (auto& c : name) {
      if (c == '/') c = '_';
    }
    base = std::filesystem::temp_directory_path() / ("tarvik-teamview-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(bin());
    views::registerTarvikIcons();
  }
  void TearDown() override {
    if (feature) run(feature->close());
    feature.reset();
    tester.reset();
    clock.reset();
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    if (!fixedRepo.empty()) std::filesystem::remove_all(fixedRepo, ignored);
  }

  std::filesystem::path bin() const { return base / "bin"; }
  std::filesystem::path team() const { return base / "agent-teams"; }

  /// Starts the tester at `size` and makes the feature (not opened yet). With `repoPath`
  /// the repository lives there (golden images show its path), else under the test's folder.
  void start(engine::Size size, std::filesystem::path repoPath = {}) {
    tester = std::make_unique<engine::WidgetTester>(size);
    clock = std::make_unique<platform::SystemClock>(tester->loop().context());
    if (repoPath.empty()) {
      repo = base / "project";
    } else {
      repo = fixedRepo = repoPath;
      std::filesystem::remove_all(repo);
    }
    std::filesystem::create_directories(repo);
    shell("git init -q -b main && git config user.name t && git config user.email t@t && "
          "git config commit.gpgsign false && echo hi > README.md && git add -A && git commit -q -m init");
    ToolchainProcessLauncher::Options git;
    git.parentEnvironment =
        EnvironmentMap{{"PATH", bin().string() + ":/usr/bin:/bin"}, {"HOME", base.string()}, {"LANG", "C.UTF-8"}};
    gitLauncher = std::make_shared<ToolchainProcessLauncher>(tester->loop().executor(), std::move(git));
    auto executor = tester->loop().executor();
    feature = std::make_unique<AgentTeamFeature>(
        executor,
        AgentTeamFeature::Options{
            .sandboxFactory =
                [this, executor] {
                  auto made = makeFakeAgentSandbox(executor, bin(), base, clock.get());
                  sandbox = made.get();
                  return made;
                },
            .processLauncher = gitLauncher,
            .baseDirectory = team(),
            .scopeKey = "scope",
            .trustOf = [](const RepositoryKey&) -> awaitable<WorkspaceTrust> { co_return WorkspaceTrust::trusted; },
            .clock = clock.get()});
  }

  AgentTeamController& controller() {
    if (controller_ == nullptr) controller_ = run(feature->open());
    return *controller_;
  }

  /// `child` in the main window's theme, inside a task host when asked; with
  /// `showSlot`, the host's open task takes the child's place as in the main window.
  engine::WidgetRef app(engine::WidgetRef child, bool taskHost = false, bool showSlot = false) {
    if (taskHost) {
      child = RenewalTaskHost({.child = engine::Builder({.builder = [this, child, showSlot](engine::BuildContext& c) -> engine::WidgetRef {
                                 slot = RenewalTaskScope::maybeOf(c);
                                 if (showSlot && slot != nullptr && slot->isOpen()) {
                                   return engine::KeyedSubtree({.key = engine::ValueKey(slot->value()->id),
                                                                .child = slot->value()->builder(c)});
                                 }
                                 return child;
                               }})});
    }
    return kit::KuvoApp({.home = engine::ColoredBox({.color = RenewalTokens::frameBackground, .child = std::move(child)}),
                         .theme = RenewalTokens::theme(),
                         .darkTheme = RenewalTokens::theme(),
                         .themeMode = CoreThemeMode::dark});
  }

  void shell(const std::string& command) const {
    ASSERT_EQ(std::system(("cd '" + repo.string() + "' && " + command + " >/dev/null 2>&1").c_str()), 0) << command;
  }
  /// A fake command `name` on the agents' search path that runs `body` with bash.
  void fake(const std::string& name, const std::string& body) const {
    const auto path = bin() / name;
    std::ofstream(path, std::ios::trunc) << "#!/bin/bash\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }

  /// Runs `work` on the tester's loop to its end.
  template <class T>
  T run(awaitable<T> work) {
    std::optional<T> out;
    std::exception_ptr failure;
    bool done = false;
    tester->binding().spawn([](awaitable<T> work, std::optional<T>& out, std::exception_ptr& failure,
                               bool& done) -> awaitable<void> {
      try {
        out.emplace(co_await std::move(work));
      } catch (...) {
        failure = std::current_exception();
      }
      done = true;
    }(std::move(work), out, failure, done));
    if (!tester->runAsync([&] { return done; }, std::chrono::seconds(60))) throw std::runtime_error("work did not end");
    if (failure) std::rethrow_exception(failure);
    return std::move(*out);
  }
  void run(awaitable<void> work) {
    run([](awaitable<void> work) -> awaitable<bool> {
      co_await std::move(work);
      co_return true;
    }(std::move(work)));
  }
  /// Cancels `runId` as a test's last step, asking again while a task is still ending: on a
  /// busy machine a task's git work can outlast the controller's wait for it.
  void cancelEventually(const std::string& runId) {
    for (int attempt = 1;; ++attempt) {
      try {
        run(controller().cancelRun(runId));
        return;
      } catch (const std::system_error& error) {
        if (error.code() != std::errc::timed_out || attempt == 12) throw;
      }
    }
  }
  template <class T>
  std::string failureOf(awaitable<T> work) {
    try {
      run(std::move(work));
    } catch (const platform::StateError& error) {
      return error.message();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "<no failure>";
  }
  /// Runs the loop, drawing frames as it goes, until `done` holds (at most two minutes, a
  /// safety net for a busy machine).
  bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      tester->runAsync([] { return false; }, std::chrono::milliseconds(20));
      tester->pumpAndSettle();
    }
    tester->pumpAndSettle();
    return true;
  }
  const TeamTaskSnapshot* taskOf(const std::string& runId, const std::string& taskId) {
    for (const auto& r : controller().runs()) {
      if (r.id != runId) continue;
      for (const auto& t : r.tasks) {
        if (t.id == taskId) {
          lastTask_ = t;
          return &lastTask_;
        }
      }
    }
    return nullptr;
  }
  std::optional<TeamTaskStatus> statusOf(const std::string& runId, const std::string& taskId) {
    const auto* t = taskOf(runId, taskId);
    return t ? std::optional<TeamTaskStatus>(t->status) : std::nullopt;
  }
  /// A `git` in front of the real one whose "worktree add" waits while `flag` exists, so
  /// that a task stays `preparing`.
  void holdWorktreeCreation(const std::filesystem::path& flag) const {
    std::ofstream(flag) << "";
    fake("git", "case \" $* \" in *\" worktree add \"*) while [ -e '" + flag.string() +
                    "' ]; do sleep 0.05; done;; esac\nexec /usr/bin/git \"$@\"");
  }
  static engine::Finder byKey(const std::string& key) { return engine::find::byKey(engine::ValueKey(key)); }

  engine::ReducedMotion::Scope motion{true};
  std::filesystem::path base;
  std::filesystem::path repo;
  std::filesystem::path fixedRepo;
  std::unique_ptr<engine::WidgetTester> tester;
  std::unique_ptr<platform::SystemClock> clock;
  std::shared_ptr<ToolchainProcessLauncher> gitLauncher;
  std::unique_ptr<AgentTeamFeature> feature;
  RenewalTaskController* slot = nullptr;
  /// The feature's sandbox once it opened.
  AgentTeamSandbox* sandbox = nullptr;

 private:
  AgentTeamController* controller_ = nullptr;
  TeamTaskSnapshot lastTask_{};
};

}  // namespace tarvik::testing
