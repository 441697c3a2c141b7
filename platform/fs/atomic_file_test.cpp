#include "platform/fs/atomic_file.hpp"
#include "platform/fs/temporary_name.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace tarvik::platform {
namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("tarvik-atomic-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
  }
  std::filesystem::path dir;
};

TEST_F(AtomicFileTest, ReplacesContentAndKeepsPermissionBits) {
  const auto file = dir / "run.sh";
  atomicReplace(file, "old");
  ::chmod(file.c_str(), 0751);
  atomicReplace(file, "new");
  EXPECT_EQ(readFileBytes(file), "new");
  struct stat st{};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, InterruptedBeforeRenameLeavesOldFileIntact) {
  const auto file = dir / "settings.json";
  atomicReplace(file, "old contents");
  std::filesystem::path seenTemporary;
  AtomicWriteOptions options;
  options.beforeRename = [&](const std::filesystem::path& temporary) {
    seenTemporary = temporary;
    EXPECT_TRUE(isTemporaryStandIn(temporary.filename().string()));
    EXPECT_EQ(readFileBytes(temporary), "new contents");
    throw std::runtime_error("crash");
  };
  EXPECT_THROW(atomicReplace(file, "new contents", options), std::runtime_error);
  EXPECT_EQ(readFileBytes(file), "old contents");
  EXPECT_FALSE(std::filesystem::exists(seenTemporary));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, ReplacesAFileWhoseNameIsAtTheLengthLimit) {
  // 85 three-byte characters: exactly the 255 bytes a name may have. The temporary name
  // beside it must be cut to fit, and cut between characters.
  std::string name;
  for (int i = 0; i < 85; ++i) name += "가";
  const auto file = dir / name;
  const auto temporary = temporarySiblingOf(file).filename().string();
  EXPECT_LE(temporary.size(), 255u);
  EXPECT_TRUE(isTemporaryStandIn(temporary));
  EXPECT_EQ(temporary.substr(1, temporary.find(".tarvik-tmp-") - 1).size() % 3, 0u) << "cut inside a character";

  atomicReplace(file, "first");
  atomicReplace(file, "second");
  EXPECT_EQ(readFileBytes(file), "second");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, ReadRefusesFilesOverTheCap) {
  const auto file = dir / "big";
  atomicReplace(file, std::string(100, 'x'));
  EXPECT_EQ(readFileBytes(file, 100).size(), 100u);
  EXPECT_ANY_THROW(readFileBytes(file, 99));
  EXPECT_THROW(readFileBytes(dir / "missing"), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace tarvik::platform
