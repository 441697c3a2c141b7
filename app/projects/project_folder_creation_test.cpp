#include "app/projects/project_folder_creation.hpp"

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

TEST(ProjectFolderName, ProblemTable) {
  const std::string forbidden = "이름에 \\ / : * ? \" < > | 를 쓸 수 없습니다";
  for (auto [name, want] : {std::pair<const char*, std::optional<std::string>>{"", "이름을 입력하세요"},
                            {".", "폴더 이름으로 쓸 수 없는 이름입니다"},
                            {"..", "폴더 이름으로 쓸 수 없는 이름입니다"},
                            {"a/b", forbidden},
                            {"a|b", forbidden},
                            {"what?", forbidden},
                            {"my app", std::nullopt},
                            {"...", std::nullopt}}) {
    EXPECT_EQ(projectFolderNameProblem(name), want) << name;
  }
  EXPECT_EQ(lastOutputLine("first\r\n  second  \n\n\r"), "second");
  EXPECT_EQ(lastOutputLine(" \n\r "), std::nullopt);
}

class CreateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::sha256("");  // OpenSSL's one-time set-up on this thread, not on a pool thread
    dir = fs::temp_directory_path() / ("tarvik-create-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
  }
  void TearDown() override { fs::remove_all(dir); }
  std::unique_ptr<ToolchainProcessLauncher> launcherWith(const std::string& path) {
    ToolchainProcessLauncher::Options options;
    options.parentEnvironment = EnvironmentMap{{"PATH", path}, {"HOME", dir.string()}};
    return std::make_unique<ToolchainProcessLauncher>(loop.executor(), options);
  }
  std::optional<ProjectFolderProblem> create(ProcessLauncher& launcher, bool gitInit, const std::string& name) {
    return loop.runUntilComplete(createProjectFolder(gitInit, launcher, name, dir.string()));
  }

  platform::EventLoop loop;
  fs::path dir;
};

TEST_F(CreateFolderTest, MakesAFolderWithARepositoryOrReportsWhy) {
  auto real = launcherWith("/usr/bin:/bin");
  EXPECT_EQ(create(*real, true, "app"), std::nullopt);
  EXPECT_TRUE(fs::is_directory(dir / "app" / ".git"));

  fs::create_directories(dir / "empty");
  EXPECT_EQ(create(*real, false, "empty"), std::nullopt);
  EXPECT_EQ(create(*real, false, "app"),
            (ProjectFolderProblem{"이미 있는 폴더이고 비어 있지 않습니다", (dir / "app").string()}));
  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(create(*real, false, "file"),
            (ProjectFolderProblem{"같은 이름의 파일이 이미 있습니다", (dir / "file").string()}));

  std::ofstream(dir / "bin" / "git") << "#!/bin/sh\necho 'hint: something' >&2\necho 'fatal: cannot init' >&2\nexit 128\n";
  fs::permissions(dir / "bin" / "git", fs::perms::owner_all);
  auto failing = launcherWith((dir / "bin").string() + ":/usr/bin:/bin");
  EXPECT_EQ(create(*failing, true, "second"),
            (ProjectFolderProblem{"git 저장소로 초기화하지 못했습니다 (종료 코드 128)", "fatal: cannot init"}));

  auto none = launcherWith((dir / "nowhere").string());
  const auto missing = create(*none, true, "third");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->title, "git 을 실행하지 못했습니다");
}

}  // namespace
}  // namespace tarvik
