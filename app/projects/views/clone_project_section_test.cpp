#include "app/projects/views/clone_project_section.hpp"

#include "app/design/components/form/text_field.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using engine::find::byKey;
using State = CloneProjectSectionState;

engine::Key cloneTestKey(const char* suffix) {
  return engine::ValueKey(std::string("tarvik.projects.add_dialog.clone.") + suffix);
}

/// A stand-in git: what it does is read from "$HOME/mode" ("ok", "hang" or "fail").
constexpr const char* kFakeGit = R"(#!/bin/sh
mode=$(cat "$HOME/mode")
echo $$ > "$HOME/pid"
printf 'Cloning into repo...\nReceiving objects:  45%% (450/1,000)\r' >&2
case "$mode" in
  ok) mkdir -p "$5"; printf 'Receiving objects: 100%% (1000/1000), done.\n' >&2; exit 0 ;;
  hang) exec sleep 600 ;;
  *) printf '\nfatal: Authentication failed for the repository\n' >&2; exit 128 ;;
esac
)";

/// Holds an exclusive lock on a file for its life: copies of the suite that run at once
/// take turns with the folder whose name they share.
class FileLock {
 public:
  explicit FileLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

class CloneSectionTest : public ::testing::Test {
 protected:
  CloneSectionTest() {
    platform::sha256("");
    views::registerTarvikIcons();
    // No process id in the name: the done view's golden shows the path.
    dir = fs::temp_directory_path() / "tarvik-clone-view" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "home" / "Projects");
    std::ofstream(dir / "bin" / "git") << kFakeGit;
    fs::permissions(dir / "bin" / "git", fs::perms::owner_all);
    home = (dir / "home").string();
    useGit(true);
  }
  ~CloneSectionTest() override {
    tester.pumpWidget(engine::SizedBox({}));
    fs::remove_all(dir);
  }

  void useGit(bool present) {
    ToolchainProcessLauncher::Options options;
    const auto bin = present ? (dir / "bin").string() : (dir / "nowhere").string();
    options.parentEnvironment = EnvironmentMap{{"PATH", bin + ":/usr/bin:/bin"}, {"HOME", home}};
    if (!present) options.parentEnvironment = EnvironmentMap{{"PATH", bin}, {"HOME", home}};
    launcher = std::make_unique<ToolchainProcessLauncher>(tester.loop().executor(), options);
  }
  void mode(const char* what) { std::ofstream(fs::path(home) / "mode") << what; }
  void show(double scale = 1.0) {
    tester.pumpWidget(views::look_test::lookPage(
        engine::SizedBox({.width = 560,
                          .child = CloneProjectSection(
                              {.launcher = launcher.get(),
                               .pickFolder = [this](std::string initial, std::string confirm)
                                   -> awaitable<std::optional<std::string>> { return pick(initial, confirm); },
                               .defaultParent = home + "/Projects",
                               .home = home,
                               .onCloned = [this](std::string path,
                                                  WorkspaceTrust trust) { cloned.emplace_back(path, trust); },
                               .onBusy = [this](bool busy) { busyReports.push_back(busy); },
                               .onClose = [this] { ++closed; }})}),
        scale, {640, 560}));
    tester.pump();
  }
  awaitable<std::optional<std::string>> pick(std::string initial, std::string confirm) {
    picks.emplace_back(initial, confirm);
    co_return picked;
  }
  State& state() { return tester.state<State>(engine::find::byType<CloneProjectSection>()); }
  void settle() {
    for (int i = 0; i < 4; ++i) tester.pump(std::chrono::milliseconds(16));
  }
  bool waitFor(const std::function<bool()>& done) {
    const bool reached = tester.runAsync(done);
    settle();
    return reached;
  }
  int gitPid() {
    std::ifstream in(fs::path(home) / "pid");
    int pid = 0;
    in >> pid;
    return pid;
  }
  void expectGolden(const std::string& name) { views::look_test::expectLookGolden(tester, name, 1.0); }

  // No process id in the folder's name, so a copy of the suite running beside this one
  // waits for it.
  FileLock folderLock{fs::temp_directory_path() / "tarvik-clone-view.lock"};
  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester tester{{640, 560}};
  fs::path dir;
  std::string home;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::optional<std::string> picked;
  std::vector<std::pair<std::string, std::string>> picks;
  std::vector<std::pair<std::string, WorkspaceTrust>> cloned;
  std::vector<bool> busyReports;
  int closed = 0;
};

TEST_F(CloneSectionTest, TheDestinationFollowsTheAddressUntilEditedOrPicked) {
  show();
  state().setUrl("git@github.com:acme/shop.git");
  EXPECT_EQ(state().destination(), "~/Projects/shop");
  state().setUrl("https://github.com/acme/");
  EXPECT_EQ(state().destination(), "~/Projects/acme");
  state().setUrl("not a url");
  EXPECT_EQ(state().destination(), "");

  state().setUrl("https://github.com/acme/shop");
  state().setDestination("~/elsewhere");
  state().setUrl("https://github.com/acme/blog");
  EXPECT_EQ(state().destination(), "~/elsewhere");

  // The picker starts at the parent; a pick ends the user's edit.
  picked = (dir / "srv").string();
  state().changeDestination();
  settle();
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0], std::pair(home + "/Projects", std::string("선택")));
  EXPECT_EQ(state().destination(), (dir / "srv" / "blog").string());
  state().setUrl("https://github.com/acme/docs.git");
  EXPECT_EQ(state().destination(), (dir / "srv" / "docs").string());

  // Cancelling the picker changes nothing.
  picked.reset();
  state().changeDestination();
  settle();
  EXPECT_EQ(state().parent(), (dir / "srv").string());
}

TEST_F(CloneSectionTest, ProblemsFoundBeforeGitStarts) {
  show();
  fs::create_directories(fs::path(home) / "Projects" / "empty");
  fs::create_directories(fs::path(home) / "Projects" / "full");
  std::ofstream(fs::path(home) / "Projects" / "full" / "a") << "x";
  std::ofstream(fs::path(home) / "Projects" / "file") << "x";
  const std::string occupied = "저장 위치에 이미 파일이 있습니다";
  struct Case {
    const char* url;
    std::string destination;
    std::optional<State::Problem> problem;
  };
  const std::vector<Case> table{
      {"http://github.com/acme/shop", "~/Projects/shop",
       State::Problem{"저장소 주소를 확인하세요", "https:// · ssh:// 또는 git@호스트:경로 형식의 주소를 넣어 주세요"}},
      {"-uecho@host:acme/shop", "~/Projects/shop",
       State::Problem{"저장소 주소를 확인하세요", "https:// · ssh:// 또는 git@호스트:경로 형식의 주소를 넣어 주세요"}},
      {"https://github.com/acme/shop", "  ",
       State::Problem{"저장 위치를 확인하세요", "절대 경로나 ~ 로 시작하는 경로를 넣어 주세요"}},
      {"https://github.com/acme/shop", "Projects/shop",
       State::Problem{"저장 위치를 확인하세요", "절대 경로나 ~ 로 시작하는 경로를 넣어 주세요"}},
      {"https://github.com/acme/shop", "~/Projects/full",
       State::Problem{occupied, "비어 있는 폴더나 새 경로를 고르세요 — ~/Projects/full"}},
      {"https://github.com/acme/shop", home + "/Projects/file",
       State::Problem{occupied, "비어 있는 폴더나 새 경로를 고르세요 — ~/Projects/file"}},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.url + (" " + c.destination));
    state().setUrl(c.url);
    state().setDestination(c.destination);
    state().clone();
    EXPECT_EQ(state().problem(), c.problem);
    EXPECT_FALSE(state().busy());
  }
  EXPECT_TRUE(busyReports.empty());
  EXPECT_FALSE(fs::exists(fs::path(home) / "pid"));
  // The address field shows its error only for an address problem.
  state().setUrl("ftp://x/y");
  state().setDestination("~/Projects/shop");
  state().clone();
  tester.pump();
  EXPECT_EQ(tester.widget<kit::TextField>(byKey(cloneTestKey("url"))).props.errorText,
            std::optional<std::string>("주소와 접근 권한을 확인해 주세요"));
  expectGolden("clone_section_address_problem");

  // An empty existing folder is a fine destination.
  mode("fail");
  state().setUrl("https://github.com/acme/shop");
  state().setDestination("~/Projects/empty");
  state().clone();
  EXPECT_TRUE(state().busy());
  ASSERT_TRUE(waitFor([&] { return !state().busy(); }));
}

TEST_F(CloneSectionTest, ACloneShowsProgressThenAsksForTrust) {
  show();
  expectGolden("clone_section_empty");
  mode("hang");
  state().setUrl("https://github.com/acme/shop");
  tester.pump();
  EXPECT_EQ(state().destination(), "~/Projects/shop");
  expectGolden("clone_section_form");
  state().clone();
  ASSERT_TRUE(waitFor([&] { return state().progress().has_value(); }));
  EXPECT_EQ(*state().progress(), (GitCloneProgress{"Receiving objects", 45, 450, 1000}));
  expectGolden("clone_section_progress");
  state().cancel();
  ASSERT_TRUE(waitFor([&] { return !state().busy(); }));
  EXPECT_EQ(state().problem(), (State::Problem{"복제를 멈췄습니다", std::nullopt}));
  EXPECT_EQ(busyReports, (std::vector<bool>{true, false}));
  EXPECT_NE(::kill(gitPid(), 0), 0);

  // The retry goes into the folder git left behind only if it is still empty.
  fs::remove_all(fs::path(home) / "Projects" / "shop");
  mode("ok");
  tester.tap(byKey(cloneTestKey("submit")));
  ASSERT_TRUE(waitFor([&] { return state().finished().has_value(); }));
  EXPECT_EQ(*state().finished(), (State::FinishedClone{home + "/Projects/shop", "https://github.com/acme/shop"}));
  EXPECT_EQ(busyReports, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(tester.exists(byKey(cloneTestKey("done"))));
  expectGolden("clone_section_done");

  tester.tap(byKey(engine::ValueKey(std::string("tarvik.workspace_trust.card.trust"))));
  tester.tap(byKey(engine::ValueKey(std::string("tarvik.workspace_trust.card.restrict"))));
  EXPECT_EQ(cloned, (std::vector<std::pair<std::string, WorkspaceTrust>>{
                        {home + "/Projects/shop", WorkspaceTrust::trusted},
                        {home + "/Projects/shop", WorkspaceTrust::untrusted}}));
  // The card's cancel closes without an outcome; the folder stays.
  tester.tap(byKey(engine::ValueKey(std::string("tarvik.workspace_trust.card.cancel"))));
  tester.pump();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(busyReports.back(), false);
  EXPECT_FALSE(state().finished());
  EXPECT_TRUE(fs::is_directory(fs::path(home) / "Projects" / "shop"));
}

TEST_F(CloneSectionTest, FailuresOfGitItself) {
  show();
  mode("fail");
  state().setUrl("https://github.com/acme/shop");
  state().clone();
  ASSERT_TRUE(waitFor([&] { return !state().busy(); }));
  EXPECT_EQ(state().problem(),
            (State::Problem{"복제하지 못했습니다 (종료 코드 128)", "fatal: Authentication failed for the repository"}));
  EXPECT_TRUE(tester.widget<kit::TextField>(byKey(cloneTestKey("url"))).props.errorText);
  expectGolden("clone_section_failed");

  useGit(false);
  show();
  state().clone();
  ASSERT_TRUE(waitFor([&] { return !state().busy(); }));
  ASSERT_TRUE(state().problem());
  EXPECT_EQ(state().problem()->title, "git 을 실행하지 못했습니다");
  EXPECT_NE(state().problem()->detail.value_or("").find("git"), std::string::npos);
  EXPECT_FALSE(tester.widget<kit::TextField>(byKey(cloneTestKey("url"))).props.errorText);
}

TEST_F(CloneSectionTest, ClosingTheSectionKillsGit) {
  show();
  mode("hang");
  state().setUrl("https://github.com/acme/shop");
  state().clone();
  ASSERT_TRUE(waitFor([&] { return state().progress().has_value(); }));
  const int pid = gitPid();
  ASSERT_GT(pid, 0);
  tester.pumpWidget(engine::SizedBox({}));
  ASSERT_TRUE(tester.runAsync([&] { return ::kill(pid, 0) != 0; }));
}

}  // namespace
}  // namespace tarvik
