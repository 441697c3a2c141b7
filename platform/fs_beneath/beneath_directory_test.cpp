#include "platform/fs_beneath/beneath_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

namespace tarvik::platform {
namespace {

namespace fs = std::filesystem;

class BeneathDirectoryTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    BeneathDirectory::forceComponentWalkForTesting(GetParam());
    base = fs::temp_directory_path() / ("tarvik-beneath-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "root" / "src");
    fs::create_directories(base / "outside");
    write(base / "outside" / "secret.txt", "secret");
    write(base / "root" / "src" / "a.txt", "a");
    root = BeneathDirectory::open(base / "root");
  }
  void TearDown() override {
    BeneathDirectory::forceComponentWalkForTesting(false);
    fs::remove_all(base);
  }
  static void write(const fs::path& path, const std::string& bytes) { std::ofstream(path) << bytes; }
  static int errorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const fs::filesystem_error& e) {
      return e.code().value();
    }
    return 0;
  }

  fs::path base;
  std::shared_ptr<BeneathDirectory> root;
};

TEST_P(BeneathDirectoryTest, NeverLeavesTheRootThroughLinksOrDots) {
  fs::create_directory_symlink(base / "outside", base / "root" / "out");
  fs::create_symlink(base / "outside" / "secret.txt", base / "root" / "link.txt");
  fs::create_directory_symlink(base / "root" / "src", base / "root" / "inner");
  for (const auto* path : {"out/secret.txt", "link.txt", "inner/a.txt", "../outside/secret.txt", "src/../src/a.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_NE(errorOf([&] { root->readFile(path); }), 0);
    EXPECT_NE(errorOf([&] { root->replaceFile(path, "x"); }), 0);
  }
  EXPECT_EQ(root->readFile("src/a.txt"), "a");
  EXPECT_EQ(root->typeOf("link.txt"), BeneathEntryType::symlink);
  EXPECT_EQ(root->typeOf("out"), BeneathEntryType::symlink);
  std::ifstream in(base / "outside" / "secret.txt");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "secret");
  EXPECT_TRUE(fs::is_symlink(base / "root" / "link.txt"));
}

TEST_P(BeneathDirectoryTest, ReplaceKeepsModeAndLeavesNoTemporaryFile) {
  ::chmod((base / "root" / "src" / "a.txt").c_str(), 0750);
  root->replaceFile("src/a.txt", "new");
  EXPECT_EQ(root->readFile("src/a.txt"), "new");
  EXPECT_EQ(root->status("src/a.txt")->st_mode & 07777, 0750u);
  root->replaceFile("deep/er/b.txt", "b");
  EXPECT_EQ(root->readFile("deep/er/b.txt"), "b");
  EXPECT_EQ(root->list("src").size(), 1u);

  BeneathReplaceOptions crash;
  crash.onStage = [](std::string_view stage) {
    if (stage == "written") throw std::runtime_error("crash");
  };
  EXPECT_THROW(root->replaceFile("src/a.txt", "lost", crash), std::runtime_error);
  EXPECT_EQ(root->readFile("src/a.txt"), "new");
  EXPECT_EQ(root->list("src").size(), 1u);
}

TEST_P(BeneathDirectoryTest, RenameAndCreateRefuseToOverwrite) {
  write(base / "root" / "src" / "b.txt", "b");
  EXPECT_EQ(errorOf([&] { root->rename("src/a.txt", "src/b.txt", BeneathRename::noReplace); }), EEXIST);
  EXPECT_EQ(errorOf([&] { root->createFile("src/b.txt", "x"); }), EEXIST);
  root->rename("src/a.txt", "moved/a.txt", BeneathRename::noReplace);
  EXPECT_EQ(root->readFile("moved/a.txt"), "a");
  EXPECT_EQ(root->typeOf("src/a.txt"), BeneathEntryType::absent);
  EXPECT_FALSE(root->removeFile("src/a.txt"));
  EXPECT_TRUE(root->removeFile("src/b.txt"));
  root->removeTree("moved");
  EXPECT_EQ(root->typeOf("moved"), BeneathEntryType::absent);
}

TEST_P(BeneathDirectoryTest, AFileOrLinkWhereAFolderShouldBeIsNotAbsent) {
  fs::create_directory_symlink(base / "outside", base / "root" / "swapped");
  EXPECT_EQ(errorOf([&] { root->typeOf("src/a.txt/x"); }), ENOTDIR);
  const int viaLink = errorOf([&] { root->status("swapped/secret.txt"); });
  EXPECT_TRUE(viaLink == ELOOP || viaLink == ENOTDIR) << viaLink;
  EXPECT_EQ(root->typeOf("src/missing/x"), BeneathEntryType::absent);
}

TEST_P(BeneathDirectoryTest, APathHoldingNulNeverReachesTheKernel) {
  using namespace std::string_literals;
  // "..\0" reads as ".." to the kernel; every operation must refuse it before that.
  for (const auto& path : {"src/..\0/..\0/escaped.txt"s, "src/a.txt\0x"s, "new\0/x"s}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(errorOf([&] { root->replaceFile(path, "x"); }), EINVAL);
    EXPECT_EQ(errorOf([&] { root->createFile(path, "x"); }), EINVAL);
    EXPECT_EQ(errorOf([&] { root->createDirectories(path); }), EINVAL);
    EXPECT_EQ(errorOf([&] { root->rename("src/a.txt", path, BeneathRename::noReplace); }), EINVAL);
    EXPECT_EQ(errorOf([&] { root->removeFile(path); }), EINVAL);
    EXPECT_EQ(errorOf([&] { root->status(path); }), EINVAL);
  }
  EXPECT_FALSE(fs::exists(base / "escaped.txt"));
  EXPECT_EQ(root->readFile("src/a.txt"), "a");
  EXPECT_EQ(root->list("").size(), 1u);
}

TEST_P(BeneathDirectoryTest, ReplacesFilesWhoseNamesAreAsLongAsTheSystemAllows) {
  // 255 bytes: the longest name, in three-byte characters and in ASCII.
  std::string hangul;
  for (int i = 0; i < 85; ++i) hangul += "\xED\x95\x9C";
  for (const auto& name : {hangul, std::string(255, 'n')}) {
    root->replaceFile("src/" + name, "one");
    root->replaceFile("src/" + name, "two");
    EXPECT_EQ(root->readFile("src/" + name), "two");
    EXPECT_TRUE(root->removeFile("src/" + name));
  }
  EXPECT_EQ(root->list("src").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Resolution, BeneathDirectoryTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ComponentWalk" : "Openat2"; });

}  // namespace
}  // namespace tarvik::platform
