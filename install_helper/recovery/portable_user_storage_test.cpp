#include "install_helper/recovery/portable_user_storage.hpp"

#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace user_storage_test {

namespace fs = std::filesystem;
using testing::ScratchStateHome;

std::string storageMessage(const std::string& tail) { return "portable exact-user storage: " + tail; }

template <typename F>
std::string messageOf(F&& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

mode_t modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(ExactUserStorage, OpensTheStateFolderCreatingItsMissingChain) {
  ScratchStateHome home;
  std::string finalPath;
  const auto handle = openRetainedLocalAppData(&finalPath);
  ASSERT_TRUE(handle.valid());
  EXPECT_EQ(finalPath, home.state().string());
  EXPECT_EQ(modeOf(home.state()), 0700u);
  // A second open finds the same folder.
  EXPECT_TRUE(openRetainedLocalAppData().valid());
}

TEST(ExactUserStorage, RefusesStateFoldersThatAreNotAPlainChain) {
  ScratchStateHome home;
  fs::create_directories(home.base() / "real");
  fs::create_symlink(home.base() / "real", home.base() / "link");
  std::ofstream(home.base() / "file") << "x";

  home.pointAt((home.base() / "state/").string());
  EXPECT_EQ(messageOf([] { openRetainedLocalAppData(); }), storageMessage("LocalAppData component is invalid"));

  home.pointAt((home.base() / "file" / "state").string());
  EXPECT_EQ(messageOf([] { openRetainedLocalAppData(); }), storageMessage("LocalAppData ancestor is not plain"));

  home.pointAt((home.base() / "link" / "state").string());
  try {
    openRetainedLocalAppData();
    ADD_FAILURE() << "a link on the way was followed";
  } catch (const transactions::WindowsTransactionJournalError& error) {
    EXPECT_STREQ(error.what(), "reparse-point identity rejected");
  }
  EXPECT_FALSE(fs::exists(home.base() / "real" / "state"));

  // "." and ".." are resolved lexically before the walk.
  home.pointAt((home.base() / "real" / ".." / "state2").string());
  std::string finalPath;
  openRetainedLocalAppData(&finalPath);
  EXPECT_EQ(finalPath, (home.base() / "state2").string());
}

TEST(ExactUserStorage, CreatedObjectsReadBackAsTheUsersAlone) {
  ScratchStateHome home;
  const auto root = openRetainedLocalAppData();
  const uid_t me = ::geteuid();
  // A strict umask must not change what is created, nor a lax one add to it.
  const mode_t oldMask = ::umask(0077);
  const auto folder = createExactUserDirectory(root.get(), "folder", me);
  ::umask(0);
  const auto file = createExactUserFile(root.get(), "file", me);
  ::umask(oldMask);
  EXPECT_EQ(modeOf(home.state() / "folder"), 0700u);
  EXPECT_EQ(modeOf(home.state() / "file"), 0600u);
  EXPECT_NO_THROW(verifyExactUserSecurity(folder.get(), me, true));
  EXPECT_NO_THROW(verifyExactUserSecurity(file.get(), me, false));

  // An existing name fails in the file layer and keeps its content.
  ASSERT_EQ(::write(file.get(), "kept", 4), 4);
  EXPECT_THROW(createExactUserFile(root.get(), "file", me), transactions::WindowsTransactionJournalError);
  EXPECT_THROW(createExactUserDirectory(root.get(), "folder", me), transactions::WindowsTransactionJournalError);
  EXPECT_EQ(fs::file_size(home.state() / "file"), 4u);

  EXPECT_EQ(messageOf([&] { createExactUserFile(root.get(), "other", me + 1); }),
            storageMessage("atomic file user is invalid"));
  EXPECT_FALSE(fs::exists(home.state() / "other"));
}

TEST(ExactUserStorage, SecurityCheckNamesTheRuleThatBreaks) {
  const uid_t me = 1000;
  const ExactUserSecurity file{.owner = me, .mode = 0600, .directory = false};
  const ExactUserSecurity folder{.owner = me, .mode = 0700, .directory = true};
  struct Case {
    ExactUserSecurity security;
    bool directory;
    const char* message;  // empty when accepted
  };
  auto with = [](ExactUserSecurity s, auto change) {
    change(s);
    return s;
  };
  const Case cases[] = {
      {file, false, ""},
      {folder, true, ""},
      {with(file, [](auto& s) { s.owner = 0; }), false, "owner, group, or protected DACL changed"},
      {file, true, "owner, group, or protected DACL changed"},
      {with(folder, [](auto& s) { s.defaultAcl = true; }), true, "owner, group, or protected DACL changed"},
      {with(file, [](auto& s) { s.accessAcl = true; }), false, "DACL grants another principal"},
      {with(file, [](auto& s) { s.mode = 0640; }), false, "DACL mask or flags changed"},
      {with(file, [](auto& s) { s.mode = 0400; }), false, "DACL mask or flags changed"},
      {with(folder, [](auto& s) { s.mode = 01700; }), true, "DACL mask or flags changed"},
      {with(folder, [](auto& s) { s.mode = 0600; }), true, "DACL mask or flags changed"},
  };
  for (const Case& c : cases) {
    const std::string got = messageOf([&] { verifyExactUserSecurity(c.security, me, c.directory); });
    EXPECT_EQ(got, *c.message ? storageMessage(c.message) : "") << c.message;
  }
}

TEST(ExactUserStorage, ReadsTheSecurityOfRealObjects) {
  ScratchStateHome home;
  const auto root = openRetainedLocalAppData();
  const uid_t me = ::geteuid();
  createExactUserFile(root.get(), "acl", me);
  if (testing::addForeignAclEntry(home.state() / "acl")) {
    const transactions::UniqueHandle fd(::open((home.state() / "acl").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(readExactUserSecurity(fd.get()).accessAcl);
    EXPECT_THROW(verifyExactUserSecurity(fd.get(), me, false), WindowsPortableUserStorageError);
  }
  if (me == 0) {
    createExactUserDirectory(root.get(), "foreign", me);
    ASSERT_EQ(::chown((home.state() / "foreign").c_str(), 4242, 4242), 0);
    const transactions::UniqueHandle fd(::open((home.state() / "foreign").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(messageOf([&] { verifyExactUserSecurity(fd.get(), me, true); }),
              storageMessage("owner, group, or protected DACL changed"));
  }
}

TEST(ExactUserStorage, UserTextsRoundTripStrictly) {
  EXPECT_EQ(userSidString(1000), "uid:1000");
  EXPECT_EQ(copySidFromString("uid:0"), 0u);
  EXPECT_EQ(copySidFromString(userSidString(65534)), 65534u);
  for (const char* bad : {"", "uid:", "uid:01", "uid:-1", "uid:1x", "UID:1", "S-1-5-18", "uid:4294967295",
                          "uid:99999999999"}) {
    EXPECT_EQ(messageOf([&] { copySidFromString(bad); }), storageMessage("SID is invalid")) << bad;
  }
}

}  // namespace user_storage_test
}  // namespace ferrow::recovery
