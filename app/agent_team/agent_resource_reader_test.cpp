#include "app/agent_team/agent_resource_reader.hpp"

#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/cancelled.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

namespace tarvik {
namespace agent_resource_reader_test {

namespace fs = std::filesystem;

std::int64_t ownBlocks(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return static_cast<std::int64_t>(info.st_blocks) * 512;
}

class ResourceReaderTest : public testing::TempWorkspace {};

TEST_F(ResourceReaderTest, FolderSizeCountsEachInodeOnceAndFollowsNoLink) {
  const auto outside = base / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "large.bin") << std::string(1 << 20, 'x');
  fs::create_directories(root / "nested" / "deeper");
  put("nested/deeper/data.bin", std::string(64 * 1024, 'y'));
  put("small.txt", "hi");
  fs::create_hard_link(root / "nested/deeper/data.bin", root / "nested/again.bin");
  fs::create_directory_symlink(outside, root / "nested/outside");
  fs::create_symlink(outside / "large.bin", root / "large-link");

  const std::int64_t expected = ownBlocks(root) + ownBlocks(root / "nested") + ownBlocks(root / "nested/deeper") +
                                ownBlocks(root / "nested/deeper/data.bin") + ownBlocks(root / "small.txt") +
                                ownBlocks(root / "nested/outside") + ownBlocks(root / "large-link");
  ResourceReader reader;
  EXPECT_EQ(run(reader.diskBytes(root.string())), expected);
  EXPECT_LT(expected, 1 << 20);
  // A link given as the folder itself is measured as the link.
  EXPECT_EQ(run(reader.diskBytes((root / "nested/outside").string())), ownBlocks(root / "nested/outside"));
  EXPECT_THROW(run(reader.diskBytes((root / "missing").string())), std::system_error);

  reader.dispose();
  EXPECT_THROW(run(reader.diskBytes(root.string())), platform::CancelledError);
  const std::atomic<bool> stopped = true;
  EXPECT_THROW(ResourceReader::folderBytes(root, stopped), platform::CancelledError);
}

TEST_F(ResourceReaderTest, ASampleShowsThisProcessWithItsParentMemoryAndTime) {
  ResourceReader reader;
  const auto processes = run(reader.sample());
  const auto self = std::find_if(processes.begin(), processes.end(),
                                 [](const ResourceProcess& p) { return p.pid == ::getpid(); });
  ASSERT_NE(self, processes.end());
  EXPECT_EQ(self->parentPid, ::getppid());
  EXPECT_GT(self->residentBytes, 1 << 20);
  EXPECT_GE(self->cpuSeconds, 0.0);
  EXPECT_TRUE(std::any_of(processes.begin(), processes.end(), [](const auto& p) { return p.pid == 1; }));

  // A process table with a stat line that cannot be read is passed over.
  const auto fake = base / "proc";
  fs::create_directories(fake / "7");
  fs::create_directories(fake / "8");
  fs::create_directories(fake / "self");
  std::ofstream(fake / "7" / "stat") << "7 (a (odd) name) S 3 7 7 0 -1 0 0 0 0 0 250 50 0 0 20 0 1 0 9 1000 12\n";
  std::ofstream(fake / "8" / "stat") << "8 (broken";
  const auto read = ResourceReader::readProcesses(fake);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].pid, 7);
  EXPECT_EQ(read[0].parentPid, 3);
  EXPECT_EQ(read[0].residentBytes, 12 * ::sysconf(_SC_PAGESIZE));
  EXPECT_DOUBLE_EQ(read[0].cpuSeconds, 300.0 / static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

}  // namespace agent_resource_reader_test
}  // namespace tarvik
