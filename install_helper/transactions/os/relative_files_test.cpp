#include "install_helper/transactions/os/relative_files.hpp"

#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace ferrow::transactions {
namespace relative_files_test {

namespace fs = std::filesystem;
using Kind = WindowsTransactionJournalErrorKind;

class RelativeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ferrow-rel-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "pinned");
    pinned_ = UniqueHandle(::open((root_ / "pinned").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(pinned_.valid());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path in(const std::string& relative) const { return root_ / "pinned" / relative; }
  static void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

  fs::path root_;
  UniqueHandle pinned_;
};

// Runs `body` and returns the error it throws; fails the test when it throws nothing.
template <typename Body>
WindowsTransactionJournalError errorOf(Body body) {
  try {
    body();
  } catch (const WindowsTransactionJournalError& error) {
    return error;
  }
  ADD_FAILURE() << "no error";
  return WindowsTransactionJournalError(Kind::invalidData, "none");
}

TEST_F(RelativeFiles, OpensEachComponentAndRefusesMalformedPaths) {
  fs::create_directories(in("a/b"));
  write(in("a/b/f"), "x");
  for (const char* good : {"a/b/f", "a\\b\\f", "a/b"}) {
    EXPECT_TRUE(openRelative(pinned_.get(), good, {}).valid()) << good;
  }
  struct Case {
    const char* path;
    const char* message;
  };
  const Case bad[] = {
      {"a//b", "alternateDataStreamRejected: expected one Windows path component"},
      {"a/b/", "alternateDataStreamRejected: expected one Windows path component"},
      {"a/./b", "alternateDataStreamRejected: expected one Windows path component"},
      {"a/../a/b", "alternateDataStreamRejected: expected one Windows path component"},
      {"/a", "relative authority path rejected"},
      {"\\a", "relative authority path rejected"},
      {"C:a", "relative authority path rejected"},
      {"a/b/f:stream", "relative authority path rejected"},
      {"", "relative authority path rejected"},
  };
  for (const Case& c : bad) {
    EXPECT_STREQ(errorOf([&] { openRelative(pinned_.get(), c.path, {}); }).what(), c.message) << c.path;
  }
}

TEST_F(RelativeFiles, RefusesLinksHardLinksAndSpecialFiles) {
  fs::create_directory(root_ / "outside");
  write(root_ / "outside/secret", "s");
  fs::create_directory_symlink(root_ / "outside", in("dirlink"));
  fs::create_symlink(root_ / "outside/secret", in("filelink"));
  write(in("linked"), "l");
  fs::create_hard_link(in("linked"), in("second"));
  ASSERT_EQ(::mkfifo(in("fifo").c_str(), 0600), 0);
  fs::create_directory(in("dir"));
  fs::create_directory(in("dir/sub"));  // a directory's link count is never looked at

  struct Case {
    const char* path;
    RelativeKind kind;
    const char* message;
  };
  const Case cases[] = {
      {"dirlink", RelativeKind::directory, "reparse-point identity rejected"},
      {"dirlink/secret", RelativeKind::any, "reparse-point identity rejected"},
      {"filelink", RelativeKind::any, "reparse-point identity rejected"},
      {"linked", RelativeKind::nonDirectory, "hard-linked mutation object rejected"},
      {"fifo", RelativeKind::any, "special file rejected"},
  };
  for (const Case& c : cases) {
    for (RelativeAccess access : {RelativeAccess::read, RelativeAccess::readWrite}) {
      if (c.kind == RelativeKind::directory && access != RelativeAccess::read) continue;
      const auto error = errorOf([&] { openRelative(pinned_.get(), c.path, {.access = access, .kind = c.kind}); });
      EXPECT_EQ(error.kind(), Kind::rejectedObject) << c.path;
      EXPECT_STREQ(error.what(), c.message) << c.path;
    }
  }
  EXPECT_TRUE(openRelative(pinned_.get(), "dir", {.kind = RelativeKind::directory}).valid());
  EXPECT_EQ(errorOf([&] { relativeEntryExists(pinned_.get(), "filelink"); }).kind(), Kind::rejectedObject);
}

TEST_F(RelativeFiles, EntryExistsIsFalseOnlyForMissingNames) {
  write(in("file"), "x");
  EXPECT_TRUE(relativeEntryExists(pinned_.get(), "file"));
  EXPECT_FALSE(relativeEntryExists(pinned_.get(), "missing"));
  EXPECT_FALSE(relativeEntryExists(pinned_.get(), "missing/child"));
  EXPECT_FALSE(relativeEntryExists(pinned_.get(), "file/child"));
}

TEST_F(RelativeFiles, IdentityEqualityIgnoresModeAndLinkCount) {
  write(in("f"), "x");
  const UniqueHandle a = openRelative(pinned_.get(), "f", {});
  WindowsFileIdentity first = queryWindowsFileIdentity(a.get());
  ::fchmod(a.get(), 0644);
  WindowsFileIdentity second = queryWindowsFileIdentity(a.get());
  second.numberOfLinks = 7;
  EXPECT_EQ(first, second);
  EXPECT_FALSE(first.directory);
  write(in("g"), "x");
  const UniqueHandle b = openRelative(pinned_.get(), "g", {});
  EXPECT_FALSE(first == queryWindowsFileIdentity(b.get()));
}

TEST_F(RelativeFiles, RenameKeepsExistingTargetsUnlessReplacing) {
  write(in("a"), "A");
  write(in("b"), "B");
  const UniqueHandle a = openRelative(pinned_.get(), "a", {});
  EXPECT_STREQ(errorOf([&] { renameRelative(a.get(), pinned_.get(), "a", pinned_.get(), "b", false); }).what(),
               "handle-relative rename failed");
  renameRelative(a.get(), pinned_.get(), "a", pinned_.get(), "c", false);
  EXPECT_FALSE(fs::exists(in("a")));
  renameRelative(a.get(), pinned_.get(), "c", pinned_.get(), "b", true);
  EXPECT_EQ(readRelativeFile(pinned_.get(), "b", 10), "A");
  EXPECT_STREQ(errorOf([&] { renameRelative(a.get(), pinned_.get(), "b", pinned_.get(), "x:y", false); }).what(),
               "alternateDataStreamRejected: expected one Windows path component");
}

TEST_F(RelativeFiles, RenameAndDeleteRefuseANameThatNowHoldsAnotherObject) {
  write(in("a"), "A");
  const UniqueHandle a = openRelative(pinned_.get(), "a", {});
  fs::rename(in("a"), in("moved"));
  write(in("a"), "planted");
  EXPECT_EQ(errorOf([&] { renameRelative(a.get(), pinned_.get(), "a", pinned_.get(), "z", false); }).kind(),
            Kind::rejectedObject);
  EXPECT_EQ(errorOf([&] { deleteByHandle(a.get(), pinned_.get(), "a"); }).kind(), Kind::rejectedObject);
  EXPECT_TRUE(fs::exists(in("a")));
  EXPECT_FALSE(fs::exists(in("z")));
}

TEST_F(RelativeFiles, TreeDeletionStopsAtALinkAndLeavesItsTargetAlone) {
  fs::create_directories(in("tree/a/b"));
  write(in("tree/a/b/f"), "x");
  write(in("tree/g"), "y");
  {
    const UniqueHandle tree = openRelative(pinned_.get(), "tree", {.kind = RelativeKind::directory});
    deleteTreeByHandle(tree.get(), pinned_.get(), "tree");
  }
  EXPECT_FALSE(fs::exists(in("tree")));

  fs::create_directories(in("tree/a"));
  fs::create_directory(root_ / "outside");
  write(root_ / "outside/keep", "k");
  fs::create_directory_symlink(root_ / "outside", in("tree/a/link"));
  const UniqueHandle tree = openRelative(pinned_.get(), "tree", {.kind = RelativeKind::directory});
  EXPECT_EQ(errorOf([&] { deleteTreeByHandle(tree.get(), pinned_.get(), "tree"); }).kind(), Kind::rejectedObject);
  EXPECT_TRUE(fs::exists(root_ / "outside/keep"));
}

TEST_F(RelativeFiles, BackupIsRemovedOnlyWhileItIsTheRememberedDirectory) {
  fs::create_directories(in("backup/x"));
  WindowsFileIdentity remembered;
  {
    const UniqueHandle backup = openRelative(pinned_.get(), "backup", {.kind = RelativeKind::directory});
    remembered = queryWindowsFileIdentity(backup.get());
  }
  fs::rename(in("backup"), in("other"));
  fs::create_directory(in("backup"));
  EXPECT_STREQ(errorOf([&] { verifyChildIdentityAndFlushParent(pinned_.get(), "backup", remembered); }).what(),
               "backupIdentityMismatch");
  fs::remove(in("backup"));
  fs::rename(in("other"), in("backup"));
  verifyChildIdentityAndFlushParent(pinned_.get(), "backup", remembered);
  EXPECT_FALSE(fs::exists(in("backup")));
}

TEST_F(RelativeFiles, ReadLimitCountsTheLastChunk) {
  write(in("exact"), std::string(65536, 'a'));
  write(in("over"), std::string(65537, 'a'));
  EXPECT_EQ(readRelativeFile(pinned_.get(), "exact", 65536).size(), 65536u);
  const auto error = errorOf([&] { readRelativeFile(pinned_.get(), "over", 65536); });
  EXPECT_EQ(error.kind(), Kind::invalidData);
  EXPECT_STREQ(error.what(), "relative file exceeds size limit");
  fs::create_directory(in("dir"));
  EXPECT_EQ(errorOf([&] { readRelativeFile(pinned_.get(), "dir", 10); }).systemError(), EISDIR);
}

TEST_F(RelativeFiles, LockBindingHoldsExactlyTheTransactionId) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const std::string other = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
  UniqueHandle lock = openRelative(pinned_.get(), "lock",
                                   {.access = RelativeAccess::readWrite, .disposition = RelativeDisposition::create});
  ASSERT_EQ(::write(lock.get(), "longer previous content here ...............", 45), 45);
  writeTransactionLockBinding(lock.get(), id);
  EXPECT_EQ(compareRelativeFileContent(lock.get(), id), 0);
  EXPECT_TRUE(fileHasExactContent(lock.get(), id));
  EXPECT_EQ(compareRelativeFileContent(lock.get(), other), 1);
  EXPECT_EQ(compareRelativeFileContent(lock.get(), "not-an-id"), 2);
  EXPECT_EQ(compareRelativeFileContent(-1, id), 2);
  ASSERT_EQ(::pwrite(lock.get(), "\n", 1, 36), 1);
  EXPECT_EQ(compareRelativeFileContent(lock.get(), id), 2);
  EXPECT_STREQ(errorOf([&] { writeTransactionLockBinding(lock.get(), "0F8FAD5B-D9CB-469F-A165-70867728950E"); }).what(),
               "transaction lock binding is invalid");
  EXPECT_EQ(errorOf([&] { openRelative(pinned_.get(), "lock", {.disposition = RelativeDisposition::create}); })
                .systemError(),
            EEXIST);
}

TEST_F(RelativeFiles, FlushesRefuseAnInvalidDirectory) {
  flushContainingDirectory(pinned_.get());
  flushVolumeDurabilityBarrier(pinned_.get());
  EXPECT_STREQ(errorOf([] { flushVolumeDurabilityBarrier(-1); }).what(),
               "volume durability barrier directory is invalid");
}

// A directory on the way is swapped for a link to an outside folder, over and over, while
// the file below it is read: every read either fails or reaches the inside file.
TEST_F(RelativeFiles, SwappingADirectoryForALinkNeverLeadsOutside) {
  fs::create_directory(in("d"));
  write(in("d/f"), "inside");
  fs::create_directory(root_ / "outside");
  write(root_ / "outside/f", "outside");
  fs::create_directory_symlink(root_ / "outside", in("link"));
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string d = in("d").string(), link = in("link").string();
    while (!stop) ::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  });
  int opened = 0;
  for (int i = 0; i < 2000; ++i) {
    try {
      EXPECT_EQ(readRelativeFile(pinned_.get(), "d/f", 100), "inside");
      ++opened;
    } catch (const WindowsTransactionJournalError&) {
      // refused while the link stood in the way
    }
  }
  stop = true;
  swapper.join();
  EXPECT_GT(opened, 0);
}

}  // namespace relative_files_test
}  // namespace ferrow::transactions
