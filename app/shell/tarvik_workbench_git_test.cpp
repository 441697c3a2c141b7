// Source control in the workbench: the write notice and a failed commit.

#include "app/shell/tarvik_workbench.hpp"

#include "app/shell/testing/workbench_fixture.hpp"

namespace tarvik {
namespace tarvik_workbench_test {

using namespace std::chrono_literals;
using engine::find::byKey;

TEST_F(TarvikWorkbenchTest, GoldenGitWriteNoticeInANarrowWindow) {
  engine::ReducedMotion::Scope motion(true);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    t->host().setSize({460, 680}, 1.0);
    openFolder(dark);
    ASSERT_TRUE(settleUntil([&] { return state().gitController() != nullptr; }));
    // First, as it moves the clock a varying amount, which the notice would show.
    ASSERT_TRUE(languageServerShownAbsent());
    // No remote to push to: the write fails and says so over the workbench.
    platform::spawn(
        t->loop().executor(),
        [](GitWorkspaceController& git) -> awaitable<void> {
          co_await git.refresh();
          co_await git.push();
        }(*state().gitController()),
        "test");
    // Its buttons wait for the reads that follow the write.
    ASSERT_TRUE(settleUntil([&] {
      const auto* git = state().gitController();
      return t->exists(byKey(k("tarvik.git.notice"))) && !git->writing() && !git->refreshing();
    }));
    t->pumpAndSettle();
    const auto notice = t->getRect(byKey(k("tarvik.git.notice")));
    EXPECT_LE(notice.width(), 460 - 32 + 0.5);
    const auto result = t->matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/tarvik_workbench_git_notice_460_" +
                                         (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
    t->pumpWidget(engine::SizedBox({}));
    t->runAsync([] { return workbenchChildProcesses().empty(); }, 5s);
  }
}

TEST_F(TarvikWorkbenchTest, AFailedCommitKeepsTheTypedMessageUntilACommitSucceeds) {
  engine::ReducedMotion::Scope motion(true);
  // The repository refuses every commit, as it does without a git identity.
  const auto hook = root / ".git" / "hooks" / "pre-commit";
  std::filesystem::create_directories(hook.parent_path());
  std::ofstream(hook) << "#!/bin/sh\necho 'no identity' >&2\nexit 1\n";
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
  put("README.md", "# demo, changed\n");
  openFolder();
  ASSERT_TRUE(settleUntil([&] { return state().gitController() != nullptr; }));
  state().layout().showCodePanel(NavigationTab::sourceControl);
  state().codePanel().selectCodePanelTab(NavigationTab::sourceControl);
  auto* git = state().gitController();
  ASSERT_TRUE(settleUntil([&] { return git->snapshot() && !git->writing() && !git->refreshing(); }));
  platform::spawn(t->loop().executor(), git->stage("README.md"), "test");
  ASSERT_TRUE(settleUntil([&] {
    return git->snapshot() && git->snapshot()->isStaged("README.md") && !git->writing() && !git->refreshing();
  }));
  t->enterText(byKey(k("tarvik.git.message")), "README 고침");
  t->pumpAndSettle();
  auto message = [&] {
    if (!t->exists(byKey(k("tarvik.git.message")))) return std::string("(no field)");
    return t->widget<kit::TextField>(byKey(k("tarvik.git.message"))).props.controller->text();
  };
  t->tap(byKey(k("tarvik.git.commit")));
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(k("tarvik.git.notice"))) && !git->writing() && !git->refreshing(); }));
  ASSERT_TRUE(std::holds_alternative<GitWriteProblem>(*git->notice()));
  EXPECT_EQ(message(), "README 고침");

  // Once the repository takes commits again, the kept message is the one committed.
  std::filesystem::remove(hook);
  t->tap(byKey(k("tarvik.git.commit")));
  ASSERT_TRUE(settleUntil([&] {
    return git->notice() && std::holds_alternative<GitCommitted>(*git->notice());
  }));
  EXPECT_EQ(trimmedGit("log -1 --format=%s"), "README 고침");
}

}  // namespace tarvik_workbench_test
}  // namespace tarvik
