#include "app/source_control/git_workspace_controller.hpp"

#include "app/source_control/git_test_repository.hpp"
#include "app/source_control/git_write_messages.hpp"
#include "platform/async/shared_result.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace tarvik {
namespace {

using source_control_test::GitRepositoryTest;
using Kind = GitWriteFailureKind;

class GitWorkspaceControllerTest : public GitRepositoryTest {
 protected:
  void makeController(GitWorkspaceService::Options options = {}) {
    auto service = std::make_unique<GitWorkspaceService>(*launcher, *clock, root, options);
    controller = std::make_unique<GitWorkspaceController>(
        loop.executor(), std::move(service),
        [this] {
          ++asked;
          return allowed;
        },
        [this]() -> awaitable<void> {
          ++written;
          co_return;
        });
    subscription = controller->addListener([this] { ++notified; });
  }
  /// Runs the loop until a refresh is under way, one handler at a time: one poll can run a
  /// whole read when its git commands end while the test waits for the processor.
  void untilRefreshing() {
    auto& context = loop.context();
    if (context.stopped()) context.restart();
    while (!controller->refreshing()) {
      if (context.run_one() == 0) {
        ADD_FAILURE() << "no refresh started";
        return;
      }
    }
  }
  /// Runs the loop until no refresh or write is left.
  void settle() {
    while (controller->refreshing() || controller->writing()) loop.poll();
    loop.poll();
  }
  const GitWriteProblem& problem() const { return std::get<GitWriteProblem>(*controller->notice()); }

  std::unique_ptr<GitWorkspaceController> controller;
  platform::Subscription subscription;
  bool allowed = true;
  int asked = 0;
  int written = 0;
  int notified = 0;
};

TEST_F(GitWorkspaceControllerTest, RefreshesAskedForDuringOneReadRunExactlyOneMore) {
  initRepository();
  makeController();
  loop.spawn(controller->refresh());
  untilRefreshing();
  for (int i = 0; i < 3; ++i) run(controller->refresh());
  settle();
  EXPECT_EQ(launcher->count("symbolic-ref"), 2);
  ASSERT_TRUE(controller->snapshot());
  EXPECT_EQ(controller->snapshot()->branch, "main");
  EXPECT_FALSE(controller->failure());
  // Each read notified when it started and when it ended.
  EXPECT_EQ(notified, 4);
}

TEST_F(GitWorkspaceControllerTest, RefusedWritesChangeNothing) {
  initRepository();
  put("a.txt", "1\n");
  git("add a.txt");
  makeController();

  // No snapshot yet: not even the guard is asked.
  EXPECT_FALSE(run(controller->commit("x")));
  EXPECT_EQ(asked, 0);
  run(controller->refresh());

  // During a read.
  loop.spawn(controller->refresh());
  untilRefreshing();
  EXPECT_FALSE(run(controller->commit("x")));
  settle();

  // The guard says no.
  allowed = false;
  EXPECT_FALSE(run(controller->commit("x")));
  run(controller->stage("a.txt"));
  EXPECT_EQ(asked, 2);
  allowed = true;

  // A read failure keeps the last snapshot and blocks every write.
  const auto kept = controller->snapshot();
  std::filesystem::rename(root / ".git", base / "moved.git");
  run(controller->refresh());
  ASSERT_TRUE(controller->failure());
  EXPECT_EQ(controller->failure()->kind(), Kind::notRepository);
  EXPECT_EQ(controller->snapshot(), kept);
  EXPECT_FALSE(run(controller->commit("x")));
  run(controller->push());
  std::filesystem::rename(base / "moved.git", root / ".git");

  EXPECT_EQ(asked, 2);
  EXPECT_EQ(launcher->count("commit"), 0);
  EXPECT_FALSE(controller->notice());
  EXPECT_EQ(written, 0);

  // After dispose nothing runs and no listener hears of it.
  run(controller->refresh());
  ASSERT_FALSE(controller->failure());
  controller->dispose();
  const int heard = notified;
  EXPECT_FALSE(run(controller->commit("x")));
  run(controller->refresh());
  controller->dismiss();
  EXPECT_EQ(notified, heard);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(trimmedGit("rev-list --all --count"), "0");
}

TEST_F(GitWorkspaceControllerTest, ACommitNoticeOffersItsSnapshotForThePush) {
  initRepository();
  put("a.txt", "1\n");
  commitAll("base");
  addBareRemote();
  git("push -q -u origin main");
  makeController();
  put("a.txt", "2\n");
  run(controller->refresh());
  run(controller->stage("a.txt"));
  EXPECT_EQ(controller->snapshot()->stagedPaths, std::vector<std::string>{"a.txt"});
  EXPECT_FALSE(controller->notice());  // a stage that worked shows nothing
  EXPECT_EQ(written, 1);

  EXPECT_TRUE(run(controller->commit("change a")));
  EXPECT_EQ(written, 2);
  const auto notice = controller->notice();
  ASSERT_TRUE(notice);
  const auto& committed = std::get<GitCommitted>(*notice);
  const auto head = trimmedGit("rev-parse HEAD");
  EXPECT_EQ(gitNoticeTitle(*notice), "커밋했어요 (" + head.substr(0, 7) + ")");
  EXPECT_EQ(gitNoticeMessage(*notice), "파일 1개 · main 브랜치");

  // Another commit made elsewhere makes the committed snapshot stale.
  put("b.txt", "b\n");
  git("add b.txt && git -c user.name=O -c user.email=o@e commit -qm elsewhere");
  run(controller->push(committed.snapshot));
  const auto& failed = problem();
  EXPECT_EQ(failed.failure.kind(), Kind::changed);
  EXPECT_EQ(failed.pushSnapshot, committed.snapshot);
  EXPECT_EQ(gitNoticeTitle(*controller->notice()), "원격에 올리지 못했어요");
  EXPECT_EQ(gitNoticeMessage(*controller->notice()),
            "저장소나 스테이지한 변경이 바뀌었어요. 다시 확인한 뒤 시도해 주세요. 커밋은 이 컴퓨터에 그대로 있어요.");
  EXPECT_EQ(gitNoticeCopyText(failed), "git status");

  // The current snapshot pushes both commits.
  run(controller->push());
  const auto& pushed = std::get<GitPushed>(*controller->notice());
  EXPECT_EQ(pushed.commitCount, 2);
  EXPECT_EQ(gitNoticeTitle(*controller->notice()), "원격에 올렸어요");
  EXPECT_EQ(gitNoticeMessage(*controller->notice()), "origin/main · 커밋 2개");

  // A failed stage replaces the notice; it carries no push snapshot.
  run(controller->stage("../outside"));
  EXPECT_EQ(problem().failure.kind(), Kind::changed);
  EXPECT_FALSE(problem().pushSnapshot);
  EXPECT_EQ(gitNoticeTitle(*controller->notice()), "Git 작업을 완료하지 못했어요");
  controller->dismiss();
  EXPECT_FALSE(controller->notice());
}

TEST_F(GitWorkspaceControllerTest, DisposingDuringAWriteKillsGitAndDropsTheResult) {
  initRepository();
  put("a.txt", "1\n");
  git("add a.txt");
  put(".git/hooks/pre-commit", "#!/bin/sh\nsleep 20\n");
  std::filesystem::permissions(root / ".git/hooks/pre-commit", std::filesystem::perms::owner_all);
  makeController({.trustedRepository = true});
  run(controller->refresh());
  auto committing = platform::SharedResult<bool>::start(loop.executor(), controller->commit("slow"));
  while (launcher->count("commit") == 0) loop.poll();
  const int heard = notified;
  const auto started = std::chrono::steady_clock::now();
  controller.reset();
  EXPECT_FALSE(run(committing.get()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(notified, heard);
  EXPECT_EQ(written, 0);
}

GitSnapshotRef snapshotWith(std::vector<std::string> urls, bool head = true) {
  auto snapshot = std::make_shared<GitWorkspaceSnapshot>();
  snapshot->branch = "main";
  if (head) snapshot->head = std::string(40, 'a');
  snapshot->pushTarget = GitPushTarget{"origin", "refs/heads/main", std::move(urls)};
  return snapshot;
}

TEST(GitWriteNoticeTexts, TitlesMessagesAndTheCommandToCopy) {
  const auto github = snapshotWith({"git@github.com:owner/repo.git"});
  const auto twoUrls = snapshotWith({"https://a.example/r.git", "https://b.example/r.git"});
  const auto noHead = snapshotWith({"https://a.example/r.git"}, false);
  const std::string kept = " 커밋은 이 컴퓨터에 그대로 있어요.";
  struct Row {
    GitWriteNotice notice;
    std::string title;
    std::string message;
  };
  const Row table[] = {
      {GitCommitted{noHead, 3}, "커밋했어요", "파일 3개 · main 브랜치"},
      {GitPushed{github, std::nullopt, true}, "이미 원격에 반영됐어요", "origin/main"},
      {GitPushed{github, 4, false}, "원격에 올렸어요", "origin/main · 커밋 4개"},
      {GitWriteProblem{GitWriteFailure(Kind::timeout), github}, "Git 작업 결과를 확인해 주세요",
       gitFailureMessage(GitWriteFailure(Kind::timeout)) + kept},
      {GitWriteProblem{GitWriteFailure(Kind::uncertain), nullptr}, "Git 작업 결과를 확인해 주세요",
       "Git 작업의 결과를 확인하지 못했어요. 상태를 다시 읽거나 터미널에서 결과를 확인해 주세요."},
      {GitWriteProblem{GitWriteFailure(Kind::rejected), twoUrls}, "원격 전송을 확인해 주세요",
       "원격에 다른 변경이 있어요. 터미널에서 확인한 뒤 다시 시도해 주세요." + kept},
      {GitWriteProblem{GitWriteFailure(Kind::detached), noHead}, "원격에 올리지 못했어요",
       "브랜치를 확인한 뒤 시도해 주세요. 분리된 HEAD에서는 이 동작을 할 수 없어요."},
      {GitWriteProblem{GitWriteFailure(Kind::identity), nullptr}, "Git 작업을 완료하지 못했어요",
       "Git 작성자 또는 서명 설정을 확인한 뒤 다시 시도해 주세요."},
  };
  for (const auto& row : table) {
    EXPECT_EQ(gitNoticeTitle(row.notice), row.title);
    EXPECT_EQ(gitNoticeMessage(row.notice), row.message);
  }
  EXPECT_EQ(gitNoticeCopyText({GitWriteFailure(Kind::authentication), github}), "gh auth login");
  EXPECT_EQ(gitNoticeCopyText({GitWriteFailure(Kind::authentication), twoUrls}), "git status");
  EXPECT_EQ(gitNoticeCopyText({GitWriteFailure(Kind::authentication), nullptr}), "git status");
  EXPECT_EQ(gitNoticeCopyText({GitWriteFailure(Kind::rejected), github}), "git status");
  for (const auto kind : platform::enumValues<Kind>()) EXPECT_FALSE(gitFailureMessage(GitWriteFailure(kind)).empty());
  EXPECT_EQ(gitFailureMessage(GitWriteFailure(Kind::cancelled)), "Git 작업을 닫았어요. 다시 열어 실제 상태를 확인해 주세요.");
}

}  // namespace
}  // namespace tarvik
