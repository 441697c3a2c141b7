#include "app/builder/workspace_file_locator.hpp"

#include "app/builder/workspace_edit_completion.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

TEST(WorkspaceFileLocator, RefusesPathsOutsideOrThroughLinks) {
  const fs::path base = fs::temp_directory_path() / ("tarvik-locator-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "project/lib");
  fs::create_directories(base / "elsewhere");
  std::ofstream(base / "project/lib/a.dart") << "a\n";
  std::ofstream(base / "elsewhere/b.dart") << "b\n";
  std::ofstream(base / "project/bad.txt") << std::string("\xff\xfe");
  fs::create_directory_symlink(base / "elsewhere", base / "project/linked");
  fs::create_symlink(base / "project/lib/a.dart", base / "project/alias.dart");
  auto root = platform::BeneathDirectory::open(fs::canonical(base / "project"));

  EXPECT_EQ(locateWorkspaceFile(*root, "lib/a.dart"), "lib/a.dart");
  EXPECT_EQ(locateWorkspaceFile(*root, "./lib//a.dart"), "lib/a.dart");
  EXPECT_EQ(readWorkspaceFileText(*root, "lib/a.dart"), "a\n");
  struct Case {
    std::string path;
    std::string message;
  };
  const std::vector<Case> refused{
      {"lib/../secrets.dart", "프로젝트 밖의 파일은 수정할 수 없어요."},
      {(base / "project/lib/a.dart").string(), "프로젝트 밖의 파일은 수정할 수 없어요."},
      {"", "프로젝트 밖의 파일은 수정할 수 없어요."},
      {"linked/b.dart", "연결된 파일은 수정할 수 없어요. 원본 프로젝트를 열어 주세요."},
      {"alias.dart", "연결된 파일은 수정할 수 없어요. 원본 프로젝트를 열어 주세요."},
  };
  for (const auto& c : refused) {
    try {
      locateWorkspaceFile(*root, c.path);
      ADD_FAILURE() << c.path;
    } catch (const WorkspaceEditFailure& e) {
      EXPECT_EQ(e.message(), c.message) << c.path;
    }
  }
  EXPECT_THROW(locateWorkspaceFile(*root, "lib/missing.dart"), fs::filesystem_error);
  EXPECT_THROW(readWorkspaceFileText(*root, "bad.txt"), platform::FormatError);
  root.reset();
  fs::remove_all(base);
}

}  // namespace
}  // namespace tarvik
