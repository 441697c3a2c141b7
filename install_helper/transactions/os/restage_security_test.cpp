#include "install_helper/transactions/os/restage_security.hpp"

#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace ferrow::transactions {
namespace restage_security_test {

namespace fs = std::filesystem;

class RestageSecurityChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ferrow-sec-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  UniqueHandle makeFile(const std::string& name) {
    std::ofstream(root_ / name) << "x";
    return UniqueHandle(::open((root_ / name).c_str(), O_RDWR | O_CLOEXEC));
  }
  static std::string messageOf(const std::function<void()>& body) {
    try {
      body();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

  fs::path root_;
};

// A POSIX ACL with one named user entry: what a planted extra grant looks like.
std::string aclWithNamedUser(uid_t uid) {
  std::string acl;
  auto put32 = [&](std::uint32_t v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
  auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    acl.append(reinterpret_cast<const char*>(&tag), 2);
    acl.append(reinterpret_cast<const char*>(&perm), 2);
    put32(id);
  };
  put32(2);
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, 6, uid);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x10, 6, 0xFFFFFFFF);
  entry(0x20, 4, 0xFFFFFFFF);
  return acl;
}

TEST_F(RestageSecurityChecks, ObjectsPassOnlyWithTheirAuthoritysOwnerAndMode) {
  const RestageCaller alice{.uid = 41001, .gid = 41001};
  const RestageCaller bob{.uid = 41002, .gid = 41002};
  const UniqueHandle file = makeFile("f");
  applyRestageSecurity(file.get(), makeRestageSecurity(RestageAuthority::portableExactCaller, alice), false);
  verifyRestageSecurityDescriptor(file.get(), RestageAuthority::portableExactCaller, alice);
  EXPECT_EQ(messageOf([&] { verifyRestageSecurityDescriptor(file.get(), RestageAuthority::portableExactCaller, bob); }),
            "restage owner, group, or exact DACL changed");
  EXPECT_EQ(messageOf([&] { verifyRestageSecurityDescriptor(file.get(), RestageAuthority::installerProtected, alice); }),
            "restage owner, group, or exact DACL changed");

  const UniqueHandle protectedFile = makeFile("p");
  for (bool executable : {false, true}) {
    applyRestageSecurity(protectedFile.get(), makeRestageSecurity(RestageAuthority::installerProtected, {}), executable);
    struct stat st {};
    ::fstat(protectedFile.get(), &st);
    EXPECT_EQ(st.st_mode & 07777, executable ? 0755u : 0644u);
    verifyRestageSecurityDescriptor(protectedFile.get(), RestageAuthority::installerProtected, alice);
  }
  for (mode_t bad : {0664, 0646, 04755, 0600}) {
    ::fchmod(protectedFile.get(), bad);
    EXPECT_EQ(messageOf([&] { verifyRestageSecurityDescriptor(protectedFile.get(), RestageAuthority::installerProtected, alice); }),
              "restage DACL ACE mask or SID changed")
        << std::oct << bad;
  }
}

TEST_F(RestageSecurityChecks, AnAclEntryOrAnInheritableAclIsRefused) {
  const UniqueHandle file = makeFile("f");
  applyRestageSecurity(file.get(), makeRestageSecurity(RestageAuthority::installerProtected, {}), false);
  const std::string acl = aclWithNamedUser(41003);
  if (::fsetxattr(file.get(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no POSIX ACL: " << std::strerror(errno);
  }
  EXPECT_EQ(messageOf([&] { verifyRestageSecurityDescriptor(file.get(), RestageAuthority::installerProtected, {}); }),
            "restage owner, group, or exact DACL changed");

  fs::create_directory(root_ / "d");
  const UniqueHandle dir(::open((root_ / "d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  applyRestageSecurity(dir.get(), makeRestageSecurity(RestageAuthority::installerProtected, {}), false);
  verifyRestageSecurityDescriptor(dir.get(), RestageAuthority::installerProtected, {});
  ASSERT_EQ(::fsetxattr(dir.get(), "system.posix_acl_default", acl.data(), acl.size(), 0), 0);
  EXPECT_EQ(messageOf([&] { verifyRestageSecurityDescriptor(dir.get(), RestageAuthority::installerProtected, {}); }),
            "restage DACL is not protected");
}

TEST_F(RestageSecurityChecks, AbsoluteDirectoriesRefuseLinksAndFiles) {
  fs::create_directories(root_ / "a/b");
  fs::create_directory_symlink(root_ / "a", root_ / "link");
  std::ofstream(root_ / "a/file") << "x";
  EXPECT_TRUE(openAbsoluteDirectory((root_ / "a/b").string()).valid());
  for (const fs::path& linked : {root_ / "link", root_ / "link/b"}) {
    try {
      openAbsoluteDirectory(linked.string());
      ADD_FAILURE() << linked;
    } catch (const WindowsTransactionJournalError& error) {
      EXPECT_EQ(error.kind(), WindowsTransactionJournalErrorKind::rejectedObject);
    }
  }
  EXPECT_EQ(messageOf([&] { openAbsoluteDirectory((root_ / "a/file").string()); }), "absolute path is not a directory");
  for (const std::string bad : {"", "relative", "/a//b", "/a/./b", "/a/../b", "/a/"}) {
    EXPECT_EQ(messageOf([&] { openAbsoluteDirectory(bad); }), "absolute directory open failed") << bad;
  }

  const UniqueHandle parent = openParentDirectory((root_ / "a/b").string());
  const UniqueHandle a = openAbsoluteDirectory((root_ / "a").string());
  EXPECT_EQ(queryWindowsFileIdentity(parent.get()), queryWindowsFileIdentity(a.get()));
  const UniqueHandle top = openParentDirectory("/tmp");
  const UniqueHandle slash = openAbsoluteDirectory("/");
  EXPECT_EQ(queryWindowsFileIdentity(top.get()), queryWindowsFileIdentity(slash.get()));
}

TEST_F(RestageSecurityChecks, LengthsAndDigestsOfOpenFiles) {
  const UniqueHandle empty(::open((root_ / "e").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  EXPECT_EQ(restageFileSha256Hex(empty.get()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(fileLengthByHandle(empty.get()), 0);
  const std::string big(200'000, 'q');
  ASSERT_EQ(::write(empty.get(), big.data(), big.size()), static_cast<ssize_t>(big.size()));
  EXPECT_EQ(restageFileSha256Hex(empty.get()), restageSha256Hex(big));
  EXPECT_EQ(fileLengthByHandle(empty.get()), 200'000);
}

}  // namespace restage_security_test
}  // namespace ferrow::transactions
