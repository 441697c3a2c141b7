#include "app/source_control/git_workspace_service.hpp"

#include "app/source_control/git_test_repository.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/async/shared_result.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using source_control_test::GitRepositoryTest;
using Kind = GitWriteFailureKind;
namespace fs = std::filesystem;

class GitWorkspaceServiceTest : public GitRepositoryTest {
 protected:
  GitWorkspaceService& service(const fs::path& where = {}, GitWorkspaceService::Options options = {}) {
    services_.push_back(std::make_unique<GitWorkspaceService>(*launcher, *clock, where.empty() ? root : where, options));
    return *services_.back();
  }
  GitSnapshotRef read(GitWorkspaceService& s) { return run(s.read()); }

  /// The kind of the failure `task` ends with; fails the test when it succeeds.
  template <class T>
  Kind failureOf(awaitable<T> task) {
    try {
      run(std::move(task));
    } catch (const GitWriteFailure& failure) {
      return failure.kind();
    }
    ADD_FAILURE() << "no failure";
    return Kind::unavailable;
  }

 private:
  std::vector<std::unique_ptr<GitWorkspaceService>> services_;
};

TEST_F(GitWorkspaceServiceTest, AFreshRepositoryStagesUnstagesAndMakesARootCommit) {
  initRepository();
  addBareRemote();
  put("a.txt", "a\n");
  put("b.txt", "b\n");
  auto& svc = service();

  auto snapshot = read(svc);
  EXPECT_EQ(snapshot->branch, "main");
  EXPECT_EQ(snapshot->head, std::nullopt);
  EXPECT_TRUE(snapshot->stagedPaths.empty());
  EXPECT_EQ(snapshot->stagedDiff, "");
  EXPECT_FALSE(snapshot->hasConflicts);
  // No upstream: origin and the branch of the same name.
  ASSERT_TRUE(snapshot->pushTarget);
  EXPECT_EQ(snapshot->pushTarget->label(), "origin/main");

  run(svc.stage(snapshot, "a.txt", false));
  snapshot = read(svc);
  EXPECT_EQ(snapshot->stagedPaths, std::vector<std::string>{"a.txt"});
  // Before the first commit unstaging uses "rm --cached": there is no HEAD to restore from.
  launcher->requests.clear();
  run(svc.stage(snapshot, "a.txt", true));
  EXPECT_EQ(launcher->count("rm"), 1);
  EXPECT_EQ(launcher->count("restore"), 0);
  snapshot = read(svc);
  EXPECT_TRUE(snapshot->stagedPaths.empty());

  run(svc.stage(snapshot, "b.txt", false));
  snapshot = read(svc);
  EXPECT_EQ(failureOf(svc.push(snapshot)), Kind::detached);

  const auto committed = run(svc.commit(snapshot, "  first  \n"));
  ASSERT_TRUE(committed.snapshot->head);
  EXPECT_EQ(committed.fileCount, 1);
  EXPECT_EQ(committed.snapshot->branch, "main");
  EXPECT_TRUE(committed.snapshot->stagedPaths.empty());
  EXPECT_EQ(trimmedGit("rev-list --parents -n 1 HEAD"), *committed.snapshot->head);
  EXPECT_EQ(trimmedGit("log -1 --format=%B"), "first");

  // Every command ran git directly with the fixed prefix, never prompting, in English.
  for (const auto& request : launcher->requests) {
    EXPECT_EQ(request.executable, "git");
    EXPECT_EQ(request.profile, SandboxProfile::humanTerminal);
    EXPECT_FALSE(request.terminal);
    EXPECT_EQ(request.workingDirectory, root.string());
    EXPECT_EQ(request.environment, (EnvironmentMap{{"GIT_TERMINAL_PROMPT", "0"}, {"LC_ALL", "C"}}));
    ASSERT_GE(request.arguments.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(request.arguments.begin(), request.arguments.begin() + 3),
              (std::vector<std::string>{"--literal-pathspecs", "-c", "credential.interactive=false"}));
  }
}

TEST_F(GitWorkspaceServiceTest, ACommitIsOneNewCommitOnTheOldHeadAndPushesAreCounted) {
  initRepository();
  put("a.txt", "1\n");
  commitAll("base");
  const auto bare = addBareRemote();
  git("push -q -u origin main");
  const auto oldHead = trimmedGit("rev-parse HEAD");

  auto& svc = service();
  put("a.txt", "2\n");
  put("new dir/b.txt", "b\n");
  auto snapshot = read(svc);
  EXPECT_EQ(snapshot->head, oldHead);
  run(svc.stage(snapshot, "a.txt", false));
  snapshot = read(svc);
  run(svc.stage(snapshot, "new dir/b.txt", false));
  snapshot = read(svc);
  EXPECT_EQ(snapshot->stagedPaths, (std::vector<std::string>{"a.txt", "new dir/b.txt"}));

  // Unstaging with a HEAD restores the index entry.
  launcher->requests.clear();
  run(svc.stage(snapshot, "a.txt", true));
  EXPECT_EQ(launcher->count("restore"), 1);
  snapshot = read(svc);
  EXPECT_EQ(snapshot->stagedPaths, std::vector<std::string>{"new dir/b.txt"});
  run(svc.stage(snapshot, "a.txt", false));
  const auto beforeCommit = read(svc);

  const auto committed = run(svc.commit(beforeCommit, "second"));
  EXPECT_EQ(committed.fileCount, 2);
  EXPECT_EQ(trimmedGit("rev-list --parents -n 1 HEAD"), *committed.snapshot->head + " " + oldHead);
  EXPECT_EQ(trimmedGit("rev-list --count HEAD"), "2");
  // The snapshot the commit was made from is stale now.
  EXPECT_EQ(failureOf(svc.commit(beforeCommit, "again")), Kind::changed);

  const auto pushed = run(svc.push(committed.snapshot));
  EXPECT_FALSE(pushed.upToDate);
  EXPECT_EQ(pushed.commitCount, 1);
  EXPECT_EQ(trimmedGit("rev-parse main", bare), *committed.snapshot->head);

  const auto again = run(svc.push(read(svc)));
  EXPECT_TRUE(again.upToDate);
  EXPECT_EQ(again.commitCount, std::nullopt);

  // Someone else pushed first: refused, and nothing is forced.
  const auto other = base / "other";
  git("clone -q '" + bare.string() + "' '" + other.string() + "'", base);
  std::ofstream(other / "c.txt") << "c\n";
  git("add c.txt && git -c user.name=O -c user.email=o@e commit -qm theirs && git push -q", other);
  const auto theirs = trimmedGit("rev-parse main", bare);
  put("d.txt", "d\n");
  snapshot = read(svc);
  run(svc.stage(snapshot, "d.txt", false));
  const auto mine = run(svc.commit(read(svc), "mine"));
  EXPECT_EQ(failureOf(svc.push(mine.snapshot)), Kind::rejected);
  EXPECT_EQ(trimmedGit("rev-parse main", bare), theirs);

  // With two push URLs the push is never counted.
  git("pull -q --no-rebase --no-edit origin main");
  const auto second = base / "second.git";
  git("init -q --bare -b main '" + second.string() + "'", base);
  git("remote set-url --add --push origin '" + bare.string() + "'");
  git("remote set-url --add --push origin '" + second.string() + "'");
  snapshot = read(svc);
  ASSERT_EQ(snapshot->pushTarget->pushUrls.size(), 2u);
  const auto both = run(svc.push(snapshot));
  EXPECT_FALSE(both.upToDate);
  EXPECT_EQ(both.commitCount, std::nullopt);
  EXPECT_EQ(trimmedGit("rev-parse main", second), *snapshot->head);
}

TEST_F(GitWorkspaceServiceTest, AWriteOnAStaleSnapshotIsRefused) {
  initRepository();
  put("a.txt", "1\n");
  put("b.txt", "1\n");
  commitAll("base");
  put("a.txt", "2\n");
  put("b.txt", "2\n");
  auto& svc = service();
  const auto seen = read(svc);
  git("add b.txt");  // elsewhere, after the user's read
  EXPECT_EQ(failureOf(svc.stage(seen, "a.txt", false)), Kind::changed);
  EXPECT_EQ(trimmedGit("diff --cached --name-only"), "b.txt");
  EXPECT_EQ(failureOf(svc.commit(seen, "x")), Kind::empty);
}

TEST_F(GitWorkspaceServiceTest, ALinkedWorktreeAndADetachedHead) {
  initRepository();
  put("a.txt", "1\n");
  commitAll("base");
  const auto linked = base / "linked";
  git("worktree add -q -b feature '" + linked.string() + "'");
  ASSERT_TRUE(fs::is_regular_file(linked / ".git"));
  auto& inLinked = service(linked);
  const auto snapshot = read(inLinked);
  EXPECT_EQ(snapshot->branch, "feature");
  EXPECT_EQ(snapshot->head, trimmedGit("rev-parse HEAD"));

  git("checkout -q --detach");
  auto& svc = service();
  put("a.txt", "2\n");
  git("add a.txt");
  const auto detached = read(svc);
  EXPECT_EQ(detached->branch, std::nullopt);
  EXPECT_EQ(detached->pushTarget, std::nullopt);
  EXPECT_TRUE(detached->head);
  EXPECT_EQ(failureOf(svc.commit(detached, "x")), Kind::detached);
  EXPECT_EQ(failureOf(svc.push(detached)), Kind::detached);

  fs::remove_all(root / ".git");
  launcher->requests.clear();
  EXPECT_EQ(failureOf(svc.read()), Kind::notRepository);
  EXPECT_TRUE(launcher->requests.empty());
}

TEST_F(GitWorkspaceServiceTest, PushTargetsThatAreNotSafeAreAbsent) {
  initRepository();
  put("a.txt", "1\n");
  commitAll("base");
  auto& svc = service();
  EXPECT_EQ(read(svc)->pushTarget, std::nullopt);  // no origin
  addBareRemote();
  git("config branch.main.remote .");
  git("config branch.main.merge refs/heads/main");
  EXPECT_EQ(read(svc)->pushTarget, std::nullopt);
  git("config branch.main.remote origin");
  git("config branch.main.merge refs/tags/v1");
  EXPECT_EQ(read(svc)->pushTarget, std::nullopt);
  git("config branch.main.merge 'refs/heads/bad..name'");
  EXPECT_EQ(read(svc)->pushTarget, std::nullopt);
  git("config branch.main.merge refs/heads/release");
  const auto snapshot = read(svc);
  ASSERT_TRUE(snapshot->pushTarget);
  EXPECT_EQ(snapshot->pushTarget->label(), "origin/release");
  // A new branch on the remote: sent, but not counted.
  const auto pushed = run(svc.push(snapshot));
  EXPECT_FALSE(pushed.upToDate);
  EXPECT_EQ(pushed.commitCount, std::nullopt);
}

TEST_F(GitWorkspaceServiceTest, CommitFailuresAreClassified) {
  initRepository();
  put("f.txt", "base\n");
  commitAll("base");

  // Identity: none configured anywhere, and git may not guess one.
  git("config --unset user.name");
  git("config --unset user.email");
  git("config user.useConfigOnly true");
  put("f.txt", "changed\n");
  git("add f.txt");
  auto& svc = service();
  const auto head = trimmedGit("rev-parse HEAD");
  EXPECT_EQ(failureOf(svc.commit(read(svc), "who")), Kind::identity);
  EXPECT_EQ(trimmedGit("rev-parse HEAD"), head);
  git("config user.name Tester");
  git("config user.email tester@example.com");
  git("commit -qm ours");

  // Conflict: the staged state holds unmerged entries.
  git("checkout -q -b side HEAD~1");
  put("f.txt", "side\n");
  git("commit -qam side");
  git("checkout -q main");
  sh("git -c user.name=S -c user.email=s@e merge side >/dev/null 2>&1 || true");
  const auto conflicted = read(svc);
  EXPECT_TRUE(conflicted->hasConflicts);
  EXPECT_EQ(conflicted->stagedPaths, std::vector<std::string>{"f.txt"});
  EXPECT_EQ(failureOf(svc.commit(conflicted, "merge")), Kind::conflict);
}

TEST_F(GitWorkspaceServiceTest, AHookThatOutlivesTheLimitIsKilledAsATimeout) {
  initRepository();
  put("a.txt", "1\n");
  git("add a.txt");
  const auto marker = base / "hook-finished";
  put(".git/hooks/pre-commit", "#!/bin/sh\nsleep 20\ntouch '" + marker.string() + "'\n");
  fs::permissions(root / ".git/hooks/pre-commit", fs::perms::owner_all);
  auto& svc = service({}, {.timeLimit = std::chrono::milliseconds(1500), .trustedRepository = true});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf(svc.commit(read(svc), "slow")), Kind::timeout);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(exists(".git/index.lock"));
}

TEST_F(GitWorkspaceServiceTest, MessagesAreCountedInUtf16UnitsAndTrimmed) {
  initRepository();
  put("a.txt", "1\n");
  git("add a.txt");
  auto& svc = service();
  const auto snapshot = read(svc);
  std::string longest;
  for (int i = 0; i < 4096; ++i) longest += "가";  // one unit, three bytes each
  EXPECT_EQ(failureOf(svc.commit(snapshot, longest + "x")), Kind::message);
  EXPECT_EQ(failureOf(svc.commit(snapshot, "   \n\t ")), Kind::message);
  EXPECT_EQ(failureOf(svc.commit(snapshot, std::string("a\0b", 3))), Kind::message);
  EXPECT_EQ(failureOf(svc.commit(snapshot, "")), Kind::message);
  const auto committed = run(svc.commit(snapshot, longest));
  EXPECT_EQ(trimmedGit("log -1 --format=%B"), longest);
  EXPECT_EQ(committed.fileCount, 1);
}

TEST_F(GitWorkspaceServiceTest, PathsOutsideTheWorkTreeAreRefusedBeforeGitRuns) {
  initRepository();
  auto& svc = service();
  const auto snapshot = read(svc);
  const std::pair<const char*, bool> table[] = {
      {"a.txt", true},        {"dir/a.txt", true},    {"..a", true},          {".gitignore", true},
      {"dir/.git", true},     {"a..b/c", true},       {"", false},            {".", false},
      {"./", false},          {"./.", false},         {"..", false},          {"a/../b", false},
      {"a\\..\\b", false},    {"/etc/passwd", false}, {"\\share", false},     {"C:\\x", false},
      {"c:/x", false},        {".git", false},        {".git/config", false}, {"./.git/hooks", false},
  };
  for (const auto& [path, accepted] : table) {
    EXPECT_EQ(GitWorkspaceService::acceptsPath(path), accepted) << path;
    if (accepted) continue;
    launcher->requests.clear();
    EXPECT_EQ(failureOf(svc.stage(snapshot, path, false)), Kind::changed) << path;
    EXPECT_TRUE(launcher->requests.empty()) << path;
  }
  EXPECT_FALSE(GitWorkspaceService::acceptsPath(std::string("a\0b", 3)));
}

/// Answers every HTTP request with 401, on a port the system picks.
awaitable<void> serveUnauthorized(boost::asio::ip::tcp::acceptor& acceptor, int& answered) {
  using boost::asio::use_awaitable;
  while (true) {
    auto socket = co_await acceptor.async_accept(use_awaitable);
    boost::asio::streambuf request;
    co_await boost::asio::async_read_until(socket, request, "\r\n\r\n", use_awaitable);
    const std::string reply =
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n";
    co_await boost::asio::async_write(socket, boost::asio::buffer(reply), use_awaitable);
    ++answered;
  }
}

TEST_F(GitWorkspaceServiceTest, ARemoteThatAsksForALoginIsAnAuthenticationFailure) {
  initRepository();
  put("a.txt", "1\n");
  commitAll("base");
  boost::asio::ip::tcp::acceptor acceptor(loop.context(), {boost::asio::ip::make_address("127.0.0.1"), 0});
  int answered = 0;
  loop.spawn(serveUnauthorized(acceptor, answered), "test.http");
  const auto port = acceptor.local_endpoint().port();
  git("remote add origin http://127.0.0.1:" + std::to_string(port) + "/repo.git");
  auto& svc = service();
  const auto snapshot = read(svc);
  ASSERT_TRUE(snapshot->pushTarget);
  EXPECT_EQ(failureOf(svc.push(snapshot)), Kind::authentication);
  EXPECT_GE(answered, 1);
  acceptor.close();
}

TEST_F(GitWorkspaceServiceTest, AnUntrustedRepositoryRunsNoneOfItsCommandsWhenRead) {
  initRepository();
  put("a.txt", "1\n");
  commitAll("base");
  const auto marker = base / "monitor-ran";
  put("monitor.sh", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  fs::permissions(root / "monitor.sh", fs::perms::owner_all);
  git("config core.fsmonitor '" + (root / "monitor.sh").string() + "'");
  git("config filter.evil.clean 'touch " + marker.string() + "'");
  put(".gitattributes", "* filter=evil\n");

  auto& untrusted = service();
  const auto snapshot = read(untrusted);
  EXPECT_EQ(snapshot->branch, "main");
  EXPECT_FALSE(fs::exists(marker));
  for (const auto& request : launcher->requests) {
    const auto& a = request.arguments;
    if (std::find(a.begin(), a.end(), "diff") == a.end()) continue;
    EXPECT_NE(std::find(a.begin(), a.end(), "core.fsmonitor=false"), a.end());
    EXPECT_NE(std::find(a.begin(), a.end(), "filter.evil.clean="), a.end());
  }

  // The same read of a trusted repository runs the monitor: the switch is what kept it quiet.
  auto& trusted = service({}, {.trustedRepository = true});
  read(trusted);
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(GitWorkspaceServiceTest, OneCommandAtATimeAndCloseCancelsTheRunningOne) {
  initRepository();
  put("a.txt", "1\n");
  git("add a.txt");
  put(".git/hooks/pre-commit", "#!/bin/sh\nsleep 20\n");
  fs::permissions(root / ".git/hooks/pre-commit", fs::perms::owner_all);
  auto& svc = service({}, {.trustedRepository = true});
  const auto snapshot = read(svc);
  auto committing = platform::SharedResult<GitCommitted>::start(loop.executor(), svc.commit(snapshot, "slow"));
  // Let the commit reach its git child (the hook keeps it running).
  while (launcher->count("commit") == 0) loop.poll();
  for (int i = 0; i < 50; ++i) loop.poll();
  EXPECT_EQ(failureOf(svc.read()), Kind::unavailable);
  svc.close();
  EXPECT_EQ(failureOf(committing.get()), Kind::cancelled);
  EXPECT_EQ(failureOf(svc.read()), Kind::cancelled);
}

TEST(GitWriteFailure, ClassifiesByTheFirstGroupWithAHit) {
  const std::pair<const char*, Kind> table[] = {
      {"remote: Permission denied to someone.", Kind::authentication},
      {"fatal: could not read Username for 'https://x': terminal prompts disabled", Kind::authentication},
      {"error: The requested URL returned error: 403", Kind::authentication},
      {"HTTP 401 [rejected]", Kind::authentication},
      {" ! [rejected]        abc -> main (fetch first)", Kind::rejected},
      {"! [remote rejected] (non-fast-forward)", Kind::rejected},
      // Object names that merely contain 401 or 403 say nothing about logins.
      {" ! [rejected] 4031a2b..9401ffe main -> main (non-fast-forward)", Kind::rejected},
      {"error: 1403a7 is not a commit; a401", Kind::unavailable},
      {"*** Please tell me who you are.", Kind::identity},
      {"fatal: unable to auto-detect email address", Kind::identity},
      {"error: gpg failed to sign the data", Kind::identity},
      {"error: Committing is not possible because you have unmerged files.", Kind::conflict},
      {"fatal: something else", Kind::unavailable},
  };
  for (const auto& [text, kind] : table) EXPECT_EQ(classifyGitFailure("", text), kind) << text;
  EXPECT_EQ(classifyGitFailure("401", ""), Kind::authentication);
  EXPECT_STREQ(GitWriteFailure(Kind::remoteMissing).what(), "GitWriteFailure(remoteMissing)");
}

TEST(GitPushTarget, GithubAddressesLabelsAndSameness) {
  const std::pair<std::vector<std::string>, std::optional<std::string>> table[] = {
      {{"git@github.com:owner/repo.git"}, "https://github.com/owner/repo"},
      {{"git@github.com:owner/repo"}, "https://github.com/owner/repo"},
      {{"https://github.com/owner/repo.git"}, "https://github.com/owner/repo"},
      {{"https://GitHub.com/owner/repo"}, "https://github.com/owner/repo"},
      {{"https://user:token@github.com/owner/repo.git"}, "https://github.com/owner/repo"},
      {{"ssh://git@github.com/owner/repo.git"}, "https://github.com/owner/repo"},
      {{"https://github.com/owner/repo?tab=1"}, std::nullopt},
      {{"https://github.com/owner/repo#x"}, std::nullopt},
      {{"https://github.com/owner/repo/extra"}, std::nullopt},
      {{"https://gitlab.com/owner/repo"}, std::nullopt},
      {{"http://github.com/owner/repo"}, std::nullopt},
      {{"git@gitlab.com:owner/repo.git"}, std::nullopt},
      {{"https://github.com/owner/re%20po"}, std::nullopt},
      {{"git@github.com:owner/repo.git", "https://github.com/owner/repo.git"}, std::nullopt},
  };
  for (const auto& [urls, expected] : table) {
    const GitPushTarget target{"origin", "refs/heads/main", urls};
    EXPECT_EQ(target.githubUri(), expected) << urls.front();
  }
  const GitPushTarget a{"origin", "refs/heads/main", {"x", "y"}};
  GitPushTarget b = a;
  EXPECT_EQ(a.label(), "origin/main");
  EXPECT_TRUE(a.sameAs(&b));
  EXPECT_FALSE(a.sameAs(nullptr));
  b.pushUrls = {"y", "x"};
  EXPECT_FALSE(a.sameAs(&b));
  b = a;
  b.mergeRef = "refs/heads/dev";
  EXPECT_FALSE(a.sameAs(&b));
}

}  // namespace
}  // namespace tarvik
