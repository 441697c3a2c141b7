#include "app/projects/views/create_project_section.hpp"

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using engine::find::byKey;

engine::Key createTestKey(const char* suffix) {
  return engine::ValueKey(std::string("tarvik.projects.add_dialog.create.") + suffix);
}

class CreateSectionTest : public ::testing::Test {
 protected:
  CreateSectionTest() {
    platform::sha256("");
    views::registerTarvikIcons();
    // No process id in the name: goldens show the location.
    dir = fs::temp_directory_path() / "tarvik-create-view" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "home" / "Projects");
    home = (dir / "home").string();
    useGit("/usr/bin:/bin");
  }
  ~CreateSectionTest() override {
    tester.pumpWidget(engine::SizedBox({}));
    fs::remove_all(dir);
  }
  void useGit(const std::string& path) {
    ToolchainProcessLauncher::Options options;
    options.parentEnvironment = EnvironmentMap{{"PATH", path}, {"HOME", home}};
    launcher = std::make_unique<ToolchainProcessLauncher>(tester.loop().executor(), options);
  }
  void show() {
    tester.pumpWidget(views::look_test::lookPage(
        engine::SizedBox({.width = 560,
                          .child = CreateProjectSection(
                              {.launcher = launcher.get(),
                               .pickFolder = [this](std::string initial, std::string confirm)
                                   -> awaitable<std::optional<std::string>> { return pick(initial, confirm); },
                               .defaultParent = home + "/Projects",
                               .home = home,
                               .onCreated = [this](std::string path) { created.push_back(path); },
                               .onBusy = [this](bool busy) { busyReports.push_back(busy); },
                               .onChat = [this](std::string text) { chats.push_back(text); },
                               .onClose = [this] { ++closed; }})}),
        1.0, {640, 560}));
    tester.pump();
  }
  awaitable<std::optional<std::string>> pick(std::string initial, std::string confirm) {
    picks.emplace_back(initial, confirm);
    co_return picked;
  }
  CreateProjectSectionState& state() {
    return tester.state<CreateProjectSectionState>(engine::find::byType<CreateProjectSection>());
  }
  bool waitIdle() {
    const bool idle = tester.runAsync([&] { return !state().busy(); });
    for (int i = 0; i < 4; ++i) tester.pump(std::chrono::milliseconds(16));
    return idle;
  }

  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester tester{{640, 560}};
  fs::path dir;
  std::string home;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::optional<std::string> picked;
  std::vector<std::pair<std::string, std::string>> picks;
  std::vector<std::string> created;
  std::vector<bool> busyReports;
  std::vector<std::string> chats;
  int closed = 0;
};

TEST_F(CreateSectionTest, RefusesBadNamesAndLocationsBeforeMakingAnything) {
  show();
  EXPECT_EQ(state().location(), "~/Projects");
  const std::string forbidden = "이름에 \\ / : * ? \" < > | 를 쓸 수 없습니다";
  const std::string missing = "위치 폴더를 찾을 수 없습니다";
  struct Case {
    const char* name;
    std::string location;
    ProjectFolderProblem problem;
  };
  const std::vector<Case> table{
      {"a:b", "~/Projects", {"이름을 확인하세요", forbidden}},
      {"..", "~/Projects", {"이름을 확인하세요", "폴더 이름으로 쓸 수 없는 이름입니다"}},
      {"   ", "~/Projects", {"이름을 확인하세요", "이름을 입력하세요"}},
      {"app", "Projects", {missing, "있는 폴더를 고르세요 — «변경…»"}},
      {"app", "~/nowhere", {missing, "있는 폴더를 고르세요 — «변경…»"}},
  };
  for (const auto& c : table) {
    state().setName(c.name);
    state().setLocation(c.location);
    state().create();
    EXPECT_EQ(state().problem(), c.problem) << c.name << " in " << c.location;
  }
  EXPECT_TRUE(busyReports.empty());
  EXPECT_TRUE(fs::is_empty(fs::path(home) / "Projects"));
  tester.pump();
  views::look_test::expectLookGolden(tester, "create_section_problem", 1.0);

  // The picker starts at the expanded location; its choice is shown abbreviated.
  picked = home + "/Projects";
  state().setLocation("~");
  state().changeLocation();
  tester.pump();
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0], std::pair(home, std::string("선택")));
  EXPECT_EQ(state().location(), "~/Projects");

  // Chat hands over the trimmed name, possibly empty.
  state().setName("  ");
  tester.tap(byKey(createTestKey("chat")));
  EXPECT_EQ(chats, (std::vector<std::string>{""}));
}

TEST_F(CreateSectionTest, MakesTheFolderWithOrWithoutARepository) {
  show();
  views::look_test::expectLookGolden(tester, "create_section", 1.0);
  // "~" alone is the home folder; an empty existing folder is used as it is.
  fs::create_directories(fs::path(home) / "shop");
  state().setName("shop");
  state().setLocation("~");
  state().create();
  EXPECT_TRUE(state().busy());
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(state().problem(), std::nullopt);
  EXPECT_EQ(created, (std::vector<std::string>{home + "/shop"}));
  EXPECT_TRUE(fs::is_directory(fs::path(home) / "shop" / ".git"));
  EXPECT_EQ(busyReports, (std::vector<bool>{true, false}));

  // Without the checkbox no git runs: a missing git does not matter.
  useGit((dir / "nowhere").string());
  show();
  tester.tap(byKey(createTestKey("git_init")));
  EXPECT_FALSE(state().gitInit());
  state().setName("plain");
  state().setLocation("~/Projects");
  state().create();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(created.back(), home + "/Projects/plain");
  EXPECT_FALSE(fs::exists(fs::path(home) / "Projects" / "plain" / ".git"));
}

TEST_F(CreateSectionTest, AFailedGitInitKeepsTheFolderAndARetryFindsItFull) {
  std::ofstream(dir / "bin" / "git") << "#!/bin/sh\ntouch half-made\necho 'fatal: cannot init' >&2\nexit 128\n";
  fs::permissions(dir / "bin" / "git", fs::perms::owner_all);
  useGit((dir / "bin").string() + ":/usr/bin:/bin");
  show();
  state().setName("app");
  state().create();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(state().problem(),
            (ProjectFolderProblem{"git 저장소로 초기화하지 못했습니다 (종료 코드 128)", "fatal: cannot init"}));
  EXPECT_TRUE(created.empty());
  state().create();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(state().problem(),
            (ProjectFolderProblem{"이미 있는 폴더이고 비어 있지 않습니다", home + "/Projects/app"}));
}

}  // namespace
}  // namespace tarvik
