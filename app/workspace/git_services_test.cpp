#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/git_command.hpp"
#include "app/workspace/git_status_service.hpp"
#include "app/workspace/ignore_matcher.hpp"
#include "app/workspace/testing/folder_walk.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/io_context.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

/// A child that prints nothing and exits with `exitCode`, or never ends until killed.
class FakeProcess final : public LaunchedProcess {
 public:
  FakeProcess(platform::Clock& clock, int exitCode, bool hang, bool& killed)
      : clock_(clock), exitCode_(exitCode), hang_(hang), killed_(killed) {}
  awaitable<void> writeStdin(std::string) override { co_return; }
  void closeStdin() override {}
  awaitable<std::optional<std::string>> readStdout() override { return waitForEnd(); }
  awaitable<std::optional<std::string>> readStderr() override { return waitForEnd(); }
  awaitable<int> exitCode() override {
    co_await waitForEnd();
    co_return killed_ ? -15 : exitCode_;
  }
  int pid() const override { return 4242; }
  bool kill() override {
    killed_ = true;
    return true;
  }

 private:
  awaitable<std::optional<std::string>> waitForEnd() {
    while (hang_ && !killed_) co_await clock_.sleepFor(std::chrono::milliseconds(100));
    co_return std::nullopt;
  }
  platform::Clock& clock_;
  int exitCode_;
  bool hang_;
  bool& killed_;
};

class FakeLauncher final : public ProcessLauncher {
 public:
  FakeLauncher(platform::Clock& clock, int exitCode, bool hang) : hang(hang), clock_(clock), exitCode_(exitCode) {}
  awaitable<ProcessRunResult> run(ProcessLaunchRequest) override { throw std::logic_error("unused"); }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest request) override {
    requests.push_back(request);
    co_return std::make_unique<FakeProcess>(clock_, exitCode_, hang, killed);
  }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest) override { throw std::logic_error("unused"); }

  /// Children started from now on run until killed.
  bool hang;
  std::vector<ProcessLaunchRequest> requests;
  bool killed = false;

 private:
  platform::Clock& clock_;
  int exitCode_;
};

/// The real launcher, counting the children alive at any moment.
class CountingLauncher final : public ProcessLauncher {
 public:
  explicit CountingLauncher(ProcessLauncher& inner) : inner_(inner) {}
  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override { return inner_.run(std::move(request)); }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest request) override {
    arguments.push_back(request.arguments);
    auto process = co_await inner_.start(std::move(request));
    ++started;
    most = std::max(most, ++live);
    co_return std::make_unique<Counted>(std::move(process), live);
  }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest request) override {
    return inner_.startPty(std::move(request));
  }

  int started = 0;
  int live = 0;
  int most = 0;
  std::vector<std::vector<std::string>> arguments;

 private:
  class Counted final : public LaunchedProcess {
   public:
    Counted(std::unique_ptr<LaunchedProcess> inner, int& live) : inner_(std::move(inner)), live_(live) {}
    ~Counted() override { ended(); }
    awaitable<void> writeStdin(std::string bytes) override { return inner_->writeStdin(std::move(bytes)); }
    void closeStdin() override { inner_->closeStdin(); }
    awaitable<std::optional<std::string>> readStdout() override { return inner_->readStdout(); }
    awaitable<std::optional<std::string>> readStderr() override { return inner_->readStderr(); }
    awaitable<int> exitCode() override {
      const int code = co_await inner_->exitCode();
      ended();
      co_return code;
    }
    int pid() const override { return inner_->pid(); }
    bool kill() override { return inner_->kill(); }

   private:
    void ended() {
      if (!ended_) --live_;
      ended_ = true;
    }
    std::unique_ptr<LaunchedProcess> inner_;
    int& live_;
    bool ended_ = false;
  };
  ProcessLauncher& inner_;
};

/// The real launcher, except that git refuses to start while `command` ("" for every git
/// command) is among its arguments and `refusing` holds.
class ThrowingLauncher final : public ProcessLauncher {
 public:
  ThrowingLauncher(ProcessLauncher& inner, std::string command) : inner_(inner), command_(std::move(command)) {}
  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override { return inner_.run(std::move(request)); }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest request) override {
    const auto& arguments = request.arguments;
    if (refusing && (command_.empty() || std::find(arguments.begin(), arguments.end(), command_) != arguments.end())) {
      ++refused;
      throw std::runtime_error("git: not found");
    }
    co_return co_await inner_.start(std::move(request));
  }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest request) override {
    return inner_.startPty(std::move(request));
  }

  bool refusing = true;
  int refused = 0;

 private:
  ProcessLauncher& inner_;
  std::string command_;
};

/// Log lines of one logger while alive.
class LogCapture {
 public:
  explicit LogCapture(std::string logger) : logger_(std::move(logger)) {
    previous_ = platform::setLogSink([this](platform::LogLevel, std::string_view logger, std::string_view message) {
      if (logger == logger_) lines.emplace_back(message);
    });
  }
  ~LogCapture() { platform::setLogSink(previous_); }
  std::vector<std::string> lines;

 private:
  std::string logger_;
  platform::LogSink previous_;
};

class GitServicesTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    launcher = std::make_unique<ToolchainProcessLauncher>(loop.executor(), ToolchainProcessLauncher::Options{});
    clock = std::make_unique<platform::SystemClock>(loop.context());
  }
  void git(const std::string& arguments) const {
    const std::string command = "cd '" + root.string() + "' && git -c user.name=t -c user.email=t@t " + arguments +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << arguments;
  }
  void initRepository() const {
    git("init -q -b main");
    git("config commit.gpgsign false");
  }

  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::unique_ptr<platform::SystemClock> clock;
};

TEST_F(GitServicesTest, MatcherAsksGitInARepositoryIncludingNestedIgnoreFiles) {
  initRepository();
  put(".gitignore", "*.log\n");
  put("sub/.gitignore", "secret.txt\n");
  put("sub/secret.txt", "");
  put("sub/plain.txt", "");
  put("a.log", "");
  put("b.txt", "");
  auto matcher = run(IgnoreMatcher::open(*launcher, *clock, root));
  EXPECT_EQ(matcher->mode(), IgnoreMode::gitAuthoritative);
  EXPECT_EQ(run(matcher->ignoredAmong({"a.log", "b.txt", "sub"}, {"sub"})), std::set<std::string>{"a.log"});
  EXPECT_EQ(run(matcher->ignoredAmong({"sub/secret.txt", "sub/plain.txt"}, {})),
            std::set<std::string>{"sub/secret.txt"});

  // Answers are kept per folder until invalidated.
  put("c.log", "");
  EXPECT_EQ(run(matcher->ignoredAmong({"c.log"}, {})), std::set<std::string>{"a.log"});
  run(matcher->invalidate());
  EXPECT_EQ(run(matcher->ignoredAmong({"c.log", "b.txt"}, {})), std::set<std::string>{"c.log"});
}

TEST_F(GitServicesTest, MatcherUsesTheRootRulesWithoutGit) {
  put(".gitignore", "build/\n*.tmp\n");
  auto plain = run(IgnoreMatcher::open(*launcher, *clock, root));
  EXPECT_EQ(plain->mode(), IgnoreMode::fileRules);
  EXPECT_EQ(run(plain->ignoredAmong({"build", "x.tmp", "src"}, {"build", "src"})),
            (std::set<std::string>{"build", "x.tmp"}));

  // A .git that git does not accept falls back to the same rules.
  put(".git", "not a pointer");
  platform::FakeClock fakeClock(loop.context());
  FakeLauncher failing(fakeClock, 128, false);
  auto fallback = run(IgnoreMatcher::open(failing, fakeClock, root));
  EXPECT_EQ(fallback->mode(), IgnoreMode::fileRulesFallback);
  EXPECT_EQ(run(fallback->ignoredAmong({"x.tmp"}, {})), std::set<std::string>{"x.tmp"});

  // So does a git that cannot be started at all; the index is then not listed either.
  ThrowingLauncher missing(*launcher, "");
  auto withoutGit = run(IgnoreMatcher::open(missing, fakeClock, root));
  EXPECT_EQ(withoutGit->mode(), IgnoreMode::fileRulesFallback);
  EXPECT_EQ(run(withoutGit->ignoredAmong({"x.tmp", "src"}, {"src"})), std::set<std::string>{"x.tmp"});
  EXPECT_EQ(missing.refused, 1);
}

TEST_F(GitServicesTest, CheckIgnoreOfAFolderLargerThanAPipeDoesNotDeadlock) {
  initRepository();
  put(".gitignore", "*.gen\n");
  std::vector<std::string> paths;
  std::set<std::string> expected;
  // Far more than a pipe holds in either direction (64 KiB).
  for (int i = 0; i < 6000; ++i) {
    const std::string name = "big/" + std::string(40, 'n') + std::to_string(i) + (i % 2 ? ".gen" : ".src");
    paths.push_back(name);
    if (i % 2) expected.insert(name);
  }
  auto matcher = run(IgnoreMatcher::open(*launcher, *clock, root));
  ASSERT_EQ(matcher->mode(), IgnoreMode::gitAuthoritative);
  EXPECT_EQ(run(matcher->ignoredAmong(paths, {})), expected);
}

// Thousands of folders with nested ignore files, ignored build output beside the
// sources, a tracked file that matches an ignore rule, a link, a Hangul name and a
// re-included dotfile, walked with every folder asked at once.
TEST_F(GitServicesTest, AWalkOfAGeneratedRepositoryListsWhatGitLists) {
  initRepository();
  put(".gitignore", "*.o\n.*.cmd\n!.keep.cmd\n*~\n/build*/\n");
  put(".keep.cmd", "");
  for (int m = 0; m < 20; ++m) {
    const std::string mod = "mod" + std::to_string(m) + "/";
    put(mod + ".gitignore", "gen/\n*.tmp\n!keep.tmp\n");
    for (int s = 0; s < 10; ++s) {
      const std::string sub = mod + "sub" + std::to_string(s) + "/";
      if (s % 3 == 0) put(sub + ".gitignore", "/local.txt\n");
      put(sub + "local.txt", "");
      for (int l = 0; l < 10; ++l) {
        const std::string leaf = sub + "leaf" + std::to_string(l) + "/";
        put(leaf + "a.c", "int a;\n");
        put(leaf + "a.o", "");
        put(leaf + ".a.o.cmd", "");
        if (l % 4 == 0) put(leaf + "gen/out.h", "");
        if (l % 5 == 0) put(leaf + "x.tmp", "");
        if (l % 5 == 1) put(leaf + "keep.tmp", "");
        if (l % 7 == 0) put(leaf + "a.c~", "");
      }
    }
  }
  for (int i = 0; i < 200; ++i) put("build-x86/obj/f" + std::to_string(i) + ".o", "");
  put("mod2/한글.txt", "");
  fs::create_directory_symlink("../mod0", root / "mod1" / "link");
  put("mod0/sub0/leaf0/tracked.o", "");
  git("add -A");
  git("add -f mod0/sub0/leaf0/tracked.o");
  git("commit -q -m init");
  put("mod3/untracked.c", "");

  std::vector<std::string> expected;
  {
    const std::string command = "cd '" + root.string() + "' && git -c core.quotePath=false ls-files -co --exclude-standard -z";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[65536];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    for (std::size_t start = 0; start < out.size();) {
      const auto end = out.find('\0', start);
      expected.push_back(out.substr(start, end - start));
      start = end + 1;
    }
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_GT(expected.size(), 2000u);

  LogCapture log("tarvik.workspace.ignore");
  for (const std::size_t limit : {3u, 1u}) {
    CountingLauncher counting(*launcher);
    IgnoreMatcher::Options options;
    options.maxGitProcesses = limit;
    auto matcher = run(IgnoreMatcher::open(counting, *clock, root, options));
    ASSERT_EQ(matcher->mode(), IgnoreMode::gitAuthoritative);
    auto files = run(testing::walkKeptFiles(WorkspaceScanner(root), *matcher));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expected) << limit;
    EXPECT_LE(counting.most, static_cast<int>(limit));
    // The check-ignore processes wait for more folders a moment, and go with the matcher.
    matcher.reset();
    loop.context().restart();
    while (counting.live > 0) loop.context().run_one();
    // Folders that waited for a free run went to git together.
    EXPECT_LT(counting.started, 100);
  }
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// Where the folder is the top of its work tree, the matcher reads git's index itself and
// starts only the probe and check-ignore; where git must resolve the index further, or
// the work tree lies above the folder, it lists the index with git. The answers are the
// same: a tracked file that matches a rule is kept.
TEST_F(GitServicesTest, TheIndexIsListedWithoutGitWhereItReadsTheSame) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    bool listedByGit;
  };
  const std::vector<Case> cases{
      {"plain", [] {}, false},
      {"split index", [&] { git("update-index --split-index"); }, true},
      {"work tree above", [&] { git("config core.worktree '" + base.string() + "'"); }, true},
  };
  for (const auto& [name, setUp, listedByGit] : cases) {
    fs::remove_all(root);
    fs::create_directories(root);
    initRepository();
    put(".gitignore", "*.log\n");
    put("a.txt", "");
    put("keep.log", "");
    setUp();
    git("add a.txt .gitignore");
    git("add -f keep.log");
    put("x.log", "");
    CountingLauncher counting(*launcher);
    auto matcher = run(IgnoreMatcher::open(counting, *clock, root));
    ASSERT_EQ(matcher->mode(), IgnoreMode::gitAuthoritative) << name;
    EXPECT_EQ(run(matcher->ignoredAmong({"a.txt", "keep.log", "x.log"}, {})), std::set<std::string>{"x.log"}) << name;
    const auto listings = std::count_if(counting.arguments.begin(), counting.arguments.end(), [](const auto& arguments) {
      return std::find(arguments.begin(), arguments.end(), "ls-files") != arguments.end();
    });
    EXPECT_EQ(listings, listedByGit ? 1 : 0) << name;
    EXPECT_EQ(counting.started, listedByGit ? 3 : 2) << name;
    matcher.reset();
    loop.context().restart();
    while (counting.live > 0) loop.context().run_one();
  }
}

// Folders asked one after another go to one check-ignore process, which answers a
// negative pattern as not ignored; a folder of tracked entries needs no git run, and new
// rules after `invalidate` get a new process.
TEST_F(GitServicesTest, OneCheckIgnoreAnswersFolderAfterFolder) {
  initRepository();
  put(".gitignore", "*.log\n!keep.log\n");
  put("src/a.c", "");
  put("src/lib/b.c", "");
  git("add -A");
  git("commit -q -m init");
  CountingLauncher counting(*launcher);
  auto matcher = run(IgnoreMatcher::open(counting, *clock, root));
  ASSERT_EQ(matcher->mode(), IgnoreMode::gitAuthoritative);
  const auto checks = [&] {
    return std::count_if(counting.arguments.begin(), counting.arguments.end(), [](const auto& arguments) {
      return std::find(arguments.begin(), arguments.end(), "check-ignore") != arguments.end();
    });
  };
  const std::vector<std::pair<std::vector<std::string>, std::set<std::string>>> cases{
      {{"a.log", "keep.log", "b.txt", "src"}, {"a.log"}},
      {{"src/a.c", "src/lib"}, {}},
      {{"d/x.log", "d/keep.log", "d/y"}, {"d/x.log"}},
      {{"e/f.log", "e/g.log"}, {"e/f.log", "e/g.log"}},
  };
  for (const auto& [paths, ignored] : cases) {
    EXPECT_EQ(run(matcher->ignoredAmong(paths, {})), ignored) << paths.front();
  }
  EXPECT_EQ(checks(), 1);

  put(".gitignore", "*.txt\n");
  run(matcher->invalidate());
  EXPECT_EQ(run(matcher->ignoredAmong({"a.log", "b.txt"}, {})), std::set<std::string>{"b.txt"});
  EXPECT_EQ(checks(), 2);
  matcher.reset();
  loop.context().restart();
  while (counting.live > 0) loop.context().run_one();
}

// Folders asked all at once share one write to git and one wake when answered (more paths
// than one write takes, too); each gets what it gets when asked alone.
TEST_F(GitServicesTest, FoldersAskedTogetherGetTheAnswersOfFoldersAskedAlone) {
  initRepository();
  put(".gitignore", "*.o\n!keep*.o\n");
  put("d3/.gitignore", "*.c\n");
  put("d5/tracked.o", "");
  put("d5/tracked.c", "");
  git("add -A");
  git("add -f d5/tracked.o");
  git("commit -q -m init");
  std::vector<std::vector<std::string>> folders;
  for (int d = 0; d < 30; ++d) {
    const std::string folder = "d" + std::to_string(d) + "/";
    std::vector<std::string> paths;
    if (d == 5) paths = {folder + "tracked.o", folder + "tracked.c"};
    for (int f = 0; d != 5 && f < 800; ++f) {
      const std::string stem = folder + (f % 9 == 0 ? "keep" : "f") + std::to_string(f);
      paths.push_back(stem + (f % 2 ? ".o" : ".c"));
    }
    folders.push_back(std::move(paths));
  }

  std::vector<std::set<std::string>> alone;
  {
    auto matcher = run(IgnoreMatcher::open(*launcher, *clock, root));
    ASSERT_EQ(matcher->mode(), IgnoreMode::gitAuthoritative);
    for (const auto& paths : folders) alone.push_back(run(matcher->ignoredAmong(paths, {})));
  }
  EXPECT_EQ(alone[5], std::set<std::string>{});
  EXPECT_EQ(alone[3].size(), 800u - 44u);
  EXPECT_EQ(alone[4].size(), 400u - 44u);

  auto matcher = run(IgnoreMatcher::open(*launcher, *clock, root));
  std::vector<platform::SharedResult<std::set<std::string>>> together;
  for (const auto& paths : folders) {
    together.push_back(
        platform::SharedResult<std::set<std::string>>::start(loop.executor(), matcher->ignoredAmong(paths, {})));
  }
  for (std::size_t i = 0; i < folders.size(); ++i) EXPECT_EQ(run(together[i].get()), alone[i]) << i;
}

// A check-ignore that cannot start fails every folder that waited for it, and the next
// folder asked starts git again.
TEST_F(GitServicesTest, FoldersWaitingForAGitThatCannotStartEachGetTheFailure) {
  initRepository();
  put(".gitignore", "*.log\n");
  ThrowingLauncher refusing(*launcher, "check-ignore");
  auto matcher = run(IgnoreMatcher::open(refusing, *clock, root));
  ASSERT_EQ(matcher->mode(), IgnoreMode::gitAuthoritative);
  std::vector<platform::SharedResult<std::set<std::string>>> asked;
  for (const char* folder : {"a", "b", "c"}) {
    std::vector<std::string> paths{std::string(folder) + "/x.log", std::string(folder) + "/y.txt"};
    asked.push_back(
        platform::SharedResult<std::set<std::string>>::start(loop.executor(), matcher->ignoredAmong(paths, {})));
  }
  for (auto& answer : asked) EXPECT_THROW(run(answer.get()), std::runtime_error);
  EXPECT_GE(refusing.refused, 1);

  refusing.refusing = false;
  EXPECT_EQ(run(matcher->ignoredAmong({"a/x.log", "a/y.txt"}, {})), std::set<std::string>{"a/x.log"});
  EXPECT_EQ(run(matcher->ignoredAmong({"d/x.log"}, {})), std::set<std::string>{"d/x.log"});
}

/// The real launcher, except that `check-ignore` runs until killed.
class HangingCheckIgnore final : public ProcessLauncher {
 public:
  HangingCheckIgnore(ProcessLauncher& inner, platform::Clock& clock) : inner_(inner), clock_(clock) {}
  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override { return inner_.run(std::move(request)); }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest request) override {
    if (std::find(request.arguments.begin(), request.arguments.end(), "check-ignore") == request.arguments.end()) {
      co_return co_await inner_.start(std::move(request));
    }
    ++checks;
    co_return std::make_unique<FakeProcess>(clock_, 0, true, killed);
  }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest request) override {
    return inner_.startPty(std::move(request));
  }
  int checks = 0;
  bool killed = false;

 private:
  ProcessLauncher& inner_;
  platform::Clock& clock_;
};

// A check-ignore that never answers costs one time limit, not one per folder or batch:
// after it, folders are judged by the rules at once until the rules are read again.
TEST_F(GitServicesTest, ACheckIgnoreWithoutAnAnswerCostsOneTimeLimitUntilInvalidated) {
  initRepository();
  put(".gitignore", "*.tmp\n");
  platform::FakeClock fakeClock(loop.context());
  HangingCheckIgnore hanging(*launcher, fakeClock);
  auto matcher = run(IgnoreMatcher::open(hanging, fakeClock, root));
  ASSERT_EQ(matcher->mode(), IgnoreMode::gitAuthoritative);

  LogCapture log("tarvik.workspace.ignore");
  const auto checks = [&] { return hanging.checks; };
  for (int round = 0; round < 2; ++round) {
    hanging.killed = false;
    const auto before = checks();
    // Folders asked at once, as a walk asks them, more than one write to git holds.
    std::vector<platform::SharedResult<std::set<std::string>>> answers;
    for (int folder = 0; folder < 4; ++folder) {
      std::vector<std::string> paths;
      for (int i = 0; i < 10'001; ++i) paths.push_back("d" + std::to_string(folder) + "/f" + std::to_string(i) + ".txt");
      paths.push_back("d" + std::to_string(folder) + "/a.tmp");
      answers.push_back(platform::SharedResult<std::set<std::string>>::start(
          loop.executor(), matcher->ignoredAmong(std::move(paths), {})));
    }
    // The index is listed by the real git; the time runs out only once check-ignore has
    // been asked.
    loop.context().restart();
    while (checks() == before) loop.context().run_one();
    loop.context().poll();
    fakeClock.advance(std::chrono::seconds(8));
    // One time limit settles them all: the rules' answers take only real time.
    const auto allReady = [&] {
      return std::all_of(answers.begin(), answers.end(), [](const auto& answer) { return answer.isReady(); });
    };
    for (int turn = 0; turn < 500 && !allReady(); ++turn) loop.context().run_for(std::chrono::milliseconds(10));
    for (int folder = 0; folder < 4; ++folder) {
      ASSERT_TRUE(answers[folder].isReady()) << folder;
      EXPECT_EQ(run(answers[folder].get()), std::set<std::string>{"d" + std::to_string(folder) + "/a.tmp"});
    }
    const auto asked = checks();
    // Asked again, a folder is judged at once, without git and without waiting.
    EXPECT_EQ(run(matcher->ignoredAmong({"e/c.tmp", "e/d.txt"}, {})), std::set<std::string>{"e/c.tmp"});
    EXPECT_EQ(checks(), asked);
    run(matcher->invalidate());
  }
  EXPECT_EQ(log.lines.size(), 2u);
}

class TrackedInIgnoredFolders : public GitServicesTest {
 protected:
  void SetUp() override {
    GitServicesTest::SetUp();
    initRepository();
    put(".gitignore", ".*\n!.gitignore\nbuild/\n*.log\n");
    put(".github/x.md", "");
    put(".github/untracked.md", "");
    put("build/keep.txt", "");
    put("build/out.o", "");
    put("lib/lwip/.vscode/launch.json", "");
    put("debug.log", "");
    put("src/a.c", "");
    git("add .gitignore src/a.c");
    git("add -f .github/x.md build/keep.txt lib/lwip/.vscode/launch.json debug.log");
  }
  std::vector<std::string> gitListing() const {
    const std::string command = "cd '" + root.string() + "' && git ls-files -co --exclude-standard";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<std::string> out;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) out.emplace_back(line, std::strlen(line) - 1);
    ::pclose(pipe);
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(TrackedInIgnoredFolders, AWalkListsTrackedFilesInsideFoldersARuleIgnores) {
  const auto expected = gitListing();
  ASSERT_EQ(expected, (std::vector<std::string>{".github/x.md", ".gitignore", "build/keep.txt", "debug.log",
                                                "lib/lwip/.vscode/launch.json", "src/a.c"}));
  auto matcher = run(IgnoreMatcher::open(*launcher, *clock, root));
  ASSERT_EQ(matcher->mode(), IgnoreMode::gitAuthoritative);
  auto files = run(testing::walkKeptFiles(WorkspaceScanner(root), *matcher));
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, expected);
}

// Without git, or with a git that never answers, the index is read directly: the walk
// still lists what git lists, tracked files inside ignored folders included.
TEST_F(TrackedInIgnoredFolders, WithoutGitTheIndexStillKeepsTrackedFiles) {
  const auto expected = gitListing();
  platform::FakeClock fakeClock(loop.context());
  ThrowingLauncher missing(*launcher, "");
  FakeLauncher hanging(fakeClock, 0, true);
  for (ProcessLauncher* git : std::initializer_list<ProcessLauncher*>{&missing, &hanging}) {
    std::unique_ptr<IgnoreMatcher> matcher;
    auto opening = [](ProcessLauncher& g, platform::Clock& c, fs::path r,
                      std::unique_ptr<IgnoreMatcher>& out) -> awaitable<void> {
      out = co_await IgnoreMatcher::open(g, c, r);
    };
    loop.spawn(opening(*git, fakeClock, root, matcher));
    loop.context().restart();
    while (!matcher) {
      loop.context().run_for(std::chrono::milliseconds(5));
      fakeClock.advance(std::chrono::seconds(1));
    }
    ASSERT_EQ(matcher->mode(), IgnoreMode::fileRulesFallback);
    auto files = run(testing::walkKeptFiles(WorkspaceScanner(root), *matcher));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expected);
  }
  EXPECT_GT(missing.refused, 0);
}

TEST_F(TrackedInIgnoredFolders, AGitTimeOutKeepsTrackedFilesAndTheFoldersThatHoldThem) {
  platform::FakeClock fakeClock(loop.context());
  HangingCheckIgnore hanging(*launcher, fakeClock);
  auto matcher = run(IgnoreMatcher::open(hanging, fakeClock, root));
  ASSERT_EQ(matcher->mode(), IgnoreMode::gitAuthoritative);
  std::vector<std::string> paths{".git", ".github", ".gitignore", "build", "debug.log", "lib", "src"};
  std::set<std::string> directories{".git", ".github", "build", "lib", "src"};
  auto answer = platform::SharedResult<std::set<std::string>>::start(
      loop.executor(), matcher->ignoredAmong(std::move(paths), std::move(directories)));
  // The index is listed by the real git; once check-ignore is under way, its time runs out.
  loop.context().restart();
  while (hanging.checks == 0) loop.context().run_one();
  fakeClock.advance(std::chrono::seconds(8));
  EXPECT_EQ(run(answer.get()), std::set<std::string>{".git"});
  EXPECT_TRUE(hanging.killed);
}

TEST_F(GitServicesTest, StatusReportsEachKindOfChangeAndTheBranch) {
  initRepository();
  put("kept.txt", "1");
  put("gone.txt", "1");
  put("edited.txt", "1");
  git("add -A");
  git("commit -qm first");
  put("edited.txt", "2");
  fs::remove(root / "gone.txt");
  put("staged new.txt", "new");
  git("add 'staged new.txt'");
  put("untracked/deep/file", "");
  put("ünïcode.txt", "");
  GitStatusService service(*launcher, *clock, root);
  const auto status = run(service.read());
  ASSERT_TRUE(std::holds_alternative<GitStatusChanges>(status)) << std::get<GitStatusUnavailable>(status).message;
  auto entries = std::get<GitStatusChanges>(status).entries;
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.path < b.path; });
  EXPECT_EQ(entries, (std::vector<GitChangeEntry>{
                         {"edited.txt", GitChangeKind::modified, false},
                         {"gone.txt", GitChangeKind::deleted, false},
                         {"staged new.txt", GitChangeKind::added, false},
                         {"untracked", GitChangeKind::untracked, true},
                         {"ünïcode.txt", GitChangeKind::untracked, false},
                     }));
  EXPECT_EQ(run(service.readBranch()), "main");
  git("checkout -q --detach");
  EXPECT_EQ(run(service.readBranch()), std::nullopt);

  GitStatusService elsewhere(*launcher, *clock, base);
  EXPECT_EQ(run(elsewhere.read()), GitStatus(GitStatusNotRepository{}));
  EXPECT_EQ(run(elsewhere.readBranch()), std::nullopt);
}

TEST_F(GitServicesTest, UntrustedReadsDoNotRunTheRepositorysMonitorHookOrFilters) {
  initRepository();
  const auto marker = base / "hook-ran";
  put("hook.sh", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  fs::permissions(root / "hook.sh", fs::perms::owner_all);
  git("config core.fsmonitor '" + (root / "hook.sh").string() + "'");
  git("config filter.evil.clean '" + (root / "hook.sh").string() + "'");
  put(".gitattributes", "*.txt filter=evil\n");
  put(".gitignore", "*.log\n");
  put("a.txt", "x");
  git("-c core.fsmonitor=false -c filter.evil.clean=cat add -A");
  fs::remove(marker);

  auto matcher = run(IgnoreMatcher::open(*launcher, *clock, root));
  run(matcher->ignoredAmong({"a.txt", "x.log"}, {}));
  GitStatusService service(*launcher, *clock, root);
  put("a.txt", "y");
  run(service.read());
  run(service.readBranch());
  EXPECT_FALSE(fs::exists(marker));

  const auto overrides = run(filterDriverOverrides(*launcher, *clock, root, std::chrono::seconds(5)));
  EXPECT_NE(std::find(overrides.begin(), overrides.end(), "filter.evil.clean="), overrides.end());

  // Trusted, the same repository's hook does run: the overrides are what kept it out.
  GitStatusService trusted(*launcher, *clock, root, GitStatusService::Options{.trustedRepository = true});
  run(trusted.read());
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(GitServicesTest, AStatusThatTakesTooLongIsKilled) {
  fs::create_directory(root / ".git");
  platform::FakeClock fakeClock(loop.context());
  FakeLauncher hanging(fakeClock, 0, true);
  GitStatusService service(hanging, fakeClock, root,
                           GitStatusService::Options{.timeLimit = std::chrono::seconds(30), .trustedRepository = true});
  std::optional<GitStatus> result;
  auto reading = [](GitStatusService& s, std::optional<GitStatus>& out) -> awaitable<void> { out = co_await s.read(); };
  loop.spawn(reading(service, result));
  fakeClock.flush();
  fakeClock.advance(std::chrono::seconds(29));
  EXPECT_FALSE(result);
  EXPECT_FALSE(hanging.killed);
  fakeClock.advance(std::chrono::seconds(2));
  fakeClock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(result);
  EXPECT_TRUE(hanging.killed);
  EXPECT_TRUE(std::holds_alternative<GitStatusUnavailable>(*result));
}

TEST_F(GitServicesTest, StatusExplainsAnErrorExitAndAMissingGit) {
  fs::create_directory(root / ".git");
  platform::FakeClock fakeClock(loop.context());
  FakeLauncher failing(fakeClock, 128, false);
  GitStatusService service(failing, fakeClock, root, GitStatusService::Options{.trustedRepository = true});
  EXPECT_EQ(run(service.read()), GitStatus(GitStatusUnavailable{"git status 가 128 로 끝났습니다"}));
  const auto& arguments = failing.requests.back().arguments;
  EXPECT_EQ(arguments, (std::vector<std::string>{"--no-optional-locks", "status", "--porcelain=v1", "-z",
                                                 "--no-renames"}));
  EXPECT_EQ(failing.requests.back().workingDirectory, root.string());

  ToolchainProcessLauncher noPath(loop.executor(), ToolchainProcessLauncher::Options{.parentEnvironment = EnvironmentMap{}});
  GitStatusService missing(noPath, *clock, root);
  const auto status = run(missing.read());
  ASSERT_TRUE(std::holds_alternative<GitStatusUnavailable>(status));
  EXPECT_FALSE(std::get<GitStatusUnavailable>(status).message.empty());
}

TEST(GitStatusParse, ClassifiesEachStatusPair) {
  using namespace std::string_literals;
  const auto output = "?? build/\0 M a\0MM b\0AM c\0UU d\0AA e\0DD f\0D  g\0 D h\0!! i\0R  new\0old\0"
                      "with space ü\0?? x\0  j\0"s;
  EXPECT_EQ(GitStatusService::parsePorcelainZ(output),
            (std::vector<GitChangeEntry>{
                {"build", GitChangeKind::untracked, true},
                {"a", GitChangeKind::modified, false},
                {"b", GitChangeKind::modified, false},
                {"c", GitChangeKind::added, false},
                {"d", GitChangeKind::conflicted, false},
                {"e", GitChangeKind::conflicted, false},
                {"f", GitChangeKind::conflicted, false},
                {"g", GitChangeKind::deleted, false},
                {"h", GitChangeKind::deleted, false},
                {"new", GitChangeKind::added, false},
                {"x", GitChangeKind::untracked, false},
            }));
  EXPECT_TRUE(GitStatusService::parsePorcelainZ("").empty());
}

}  // namespace
}  // namespace tarvik
