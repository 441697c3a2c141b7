// Runs the edit gate on a small tmpfs that is filled to the last byte or the last inode
// at chosen moments of a commit. Mounting needs root (as in CI); elsewhere the tests are
// skipped with the reason.
#include "app/workspace/file_workspace_gate.hpp"
#include "app/workspace/testing/temp_workspace.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

class FullDiskTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    disk = base / "disk";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m,nr_inodes=256") != 0) {
      GTEST_SKIP() << "a small tmpfs is needed to fill a disk, and mounting one was refused: " << std::strerror(errno);
    }
    mounted = true;
    root = disk / "project";
    fs::create_directories(root);
  }
  void TearDown() override {
    if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
    TempWorkspace::TearDown();
  }

  /// Takes every free byte of the disk.
  void fillBytes() const {
    const int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string chunk(65536, 'f');
    for (std::size_t size : {chunk.size(), std::size_t{4096}, std::size_t{1}}) {
      while (::write(fd, chunk.data(), size) > 0) {
      }
    }
    ::close(fd);
  }
  /// Takes every free inode of the disk.
  void fillInodes() {
    for (int i = 0;; ++i) {
      const auto name = disk / ("inode-" + std::to_string(i));
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) break;
      ::close(fd);
      inodes.push_back(name);
    }
  }
  void freeSpace() {
    fs::remove(disk / "filler");
    for (const auto& name : inodes) fs::remove(name);
    inodes.clear();
  }
  static int errorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const fs::filesystem_error& e) {
      return e.code().value();
    }
    return 0;
  }

  fs::path disk;
  bool mounted = false;
  std::vector<fs::path> inodes;
};

TEST_F(FullDiskTest, ACommitOnAFullDiskFailsWithTheDiskErrorAndChangesNothing) {
  put("a.txt", "v0");
  auto gate = run(FileWorkspaceGate::open(root));
  fillBytes();
  // Contents, journal and staged file all fail at once; the error is the disk's own.
  const std::string big(256 * 1024, 'x');
  EXPECT_EQ(errorOf([&] { run(gate->apply(WriteFileOperation{"a.txt", big}, FileEditContext("t"))); }), ENOSPC);
  EXPECT_EQ(get("a.txt"), "v0");
  EXPECT_EQ(tree(".tarvik/history/journal/writes"), std::vector<std::string>{});
  freeSpace();
  EXPECT_EQ(std::get<FileEditApplied>(run(gate->apply(WriteFileOperation{"a.txt", "v1"}, FileEditContext("t")))).edits.at(0).seq, 0);
}

TEST_F(FullDiskTest, AFileChangedBeforeTheHistoryRanOutOfSpaceIsPutBack) {
  put("a.txt", "");
  auto gate = run(FileWorkspaceGate::open(root, [this](std::string_view point) {
    if (point == "commit.mutated") fillBytes();
  }));
  // An empty file takes no space to restore: the caller told of the failure finds the
  // file as it was, no journal, and the path open.
  EXPECT_EQ(errorOf([&] { run(gate->apply(WriteFileOperation{"a.txt", "v1"}, FileEditContext("t"))); }), ENOSPC);
  EXPECT_EQ(get("a.txt"), "");
  EXPECT_EQ(tree(".tarvik/history/journal/writes"), std::vector<std::string>{});
  EXPECT_TRUE(gate->recoveryPendingKeys().empty());
}

TEST_F(FullDiskTest, AFileThatCannotBePutBackStaysBlockedUntilSpaceReturns) {
  put("a.txt", "v0");
  bool fill = true;
  auto gate = run(FileWorkspaceGate::open(root, [this, &fill](std::string_view point) {
    if (point == "commit.mutated" && std::exchange(fill, false)) fillBytes();
  }));
  EXPECT_EQ(errorOf([&] { run(gate->apply(WriteFileOperation{"a.txt", "v1"}, FileEditContext("t"))); }), ENOSPC);
  EXPECT_EQ(get("a.txt"), "v1");
  const auto blocked = run(gate->apply(WriteFileOperation{"a.txt", "v2"}, FileEditContext("t")));
  ASSERT_TRUE(std::holds_alternative<FileEditConflict>(blocked)) << toString(blocked);
  EXPECT_EQ(std::get<FileEditConflict>(blocked).kind, FileEditConflictKind::recoveryPending);
  EXPECT_EQ(std::get<FileEditConflict>(blocked).message.find("abandonWriteJournal"), std::string::npos);

  // A gate opened while the disk is still full serves, with the path blocked.
  auto reopened = run(FileWorkspaceGate::open(root));
  const auto stillBlocked = run(reopened->apply(WriteFileOperation{"a.txt", "v2"}, FileEditContext("t")));
  EXPECT_TRUE(std::holds_alternative<FileEditConflict>(stillBlocked)) << toString(stillBlocked);

  // Once space returns, the next use finishes the interrupted commit; no id names two steps.
  freeSpace();
  const auto next = std::get<FileEditApplied>(run(gate->apply(WriteFileOperation{"a.txt", "v2"}, FileEditContext("t"))));
  EXPECT_EQ(next.edits.at(0).snapshotId, "t-1");
  const auto versions = run(gate->chains().versionsOf("a.txt"));
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].snapshotId, "t-0");
  EXPECT_EQ(versions[0].result, platform::contentHashOf("v1"));
  EXPECT_EQ(tree(".tarvik/history/journal/writes"), std::vector<std::string>{});
}

TEST_F(FullDiskTest, AStepWhoseHistoryRanOutOfRoomLeavesNoLineInAnyChain) {
  // The task chain takes its line first; the disk runs out (of bytes or of inodes) before
  // the moved file's chain takes its own. The files are put back, and no chain may keep
  // a step that did not happen, in this run or the next.
  for (const bool byInodes : {false, true}) {
    SCOPED_TRACE(byInodes ? "inodes" : "bytes");
    put("a.txt", "");
    bool fill = true;
    auto gate = run(FileWorkspaceGate::open(root, [&](std::string_view point) {
      if (point != "chain.appended" || !std::exchange(fill, false)) return;
      if (byInodes) {
        fillInodes();
      } else {
        fillBytes();
      }
    }));
    EXPECT_EQ(errorOf([&] { run(gate->apply(RenameFileOperation{"a.txt", "moved/a.txt"}, FileEditContext("t"))); }),
              ENOSPC);
    EXPECT_EQ(get("a.txt"), "");
    EXPECT_FALSE(exists("moved/a.txt"));
    EXPECT_TRUE(run(gate->chains().snapshotsOfTask("t")).empty());
    EXPECT_TRUE(run(gate->chains().versionsOf("a.txt")).empty());
    EXPECT_TRUE(run(gate->chains().versionsOf("moved/a.txt")).empty());
    freeSpace();
    gate.reset();
    auto reopened = run(FileWorkspaceGate::open(root));
    EXPECT_TRUE(run(reopened->chains().snapshotsOfTask("t")).empty());
    // The next step of the task is numbered as if the failed one had never been tried.
    const auto next = run(reopened->apply(RenameFileOperation{"a.txt", "moved/a.txt"}, FileEditContext("t")));
    ASSERT_TRUE(std::holds_alternative<FileEditApplied>(next)) << toString(next);
    EXPECT_EQ(run(reopened->chains().snapshotsOfTask("t")).size(), 1u);
    EXPECT_EQ(run(reopened->chains().versionsOf("moved/a.txt")).size(), 1u);
    reopened.reset();
    fs::remove_all(root);
    fs::create_directories(root);
  }
}

TEST_F(FullDiskTest, ACreateWithNoFreeInodeFailsWithNoSpace) {
  put("a.txt", "v0");
  auto gate = run(FileWorkspaceGate::open(root));
  ASSERT_TRUE(std::holds_alternative<FileEditApplied>(run(gate->apply(WriteFileOperation{"a.txt", "v1"}, FileEditContext("t")))));
  for (int spare = 0; spare < 8; ++spare) {
    SCOPED_TRACE(spare);
    fillInodes();
    for (int i = 0; i < spare && !inodes.empty(); ++i) {
      fs::remove(inodes.back());
      inodes.pop_back();
    }
    const auto name = "new-" + std::to_string(spare) + "/new.txt";
    try {
      const auto result = run(gate->apply(WriteFileOperation{name, "n"}, FileEditContext("t")));
      EXPECT_TRUE(std::holds_alternative<FileEditApplied>(result)) << toString(result);
    } catch (const fs::filesystem_error& error) {
      EXPECT_EQ(error.code().value(), ENOSPC) << error.what();
      EXPECT_FALSE(exists(name));
    } catch (const std::exception& error) {
      ADD_FAILURE() << typeid(error).name() << error.what();
    }
    freeSpace();
  }
}

TEST_F(FullDiskTest, AGateDoesNotOpenWhenTheCaseProbeCannotRun) {
  fs::create_directories(root / ".tarvik");
  fillInodes();
  // Guessing "folds case" here would file README.md under another key than every later
  // open that can measure.
  EXPECT_THROW(run(FileWorkspaceGate::open(root)), fs::filesystem_error);
  freeSpace();
  auto gate = run(FileWorkspaceGate::open(root));
  EXPECT_FALSE(gate->chains().normalizer().foldsCase());
  ASSERT_TRUE(std::holds_alternative<FileEditApplied>(run(gate->apply(WriteFileOperation{"README.md", "v1"}, FileEditContext("t")))));
  gate.reset();

  // With history begun, a later open that cannot measure keeps the keys it was filed under.
  fillInodes();
  gate = run(FileWorkspaceGate::open(root));
  EXPECT_FALSE(gate->chains().normalizer().foldsCase());
  EXPECT_EQ(run(gate->chains().versionsOf("README.md")).size(), 1u);
}

}  // namespace
}  // namespace tarvik
