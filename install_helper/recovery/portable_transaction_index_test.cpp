#include "install_helper/recovery/portable_transaction_index.hpp"

#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace index_test {

namespace fs = std::filesystem;
using testing::ScratchStateHome;

constexpr const char* kTransaction = "0f8fad5b-d9cb-469f-a165-70867728950e";

HelperPolicy portablePolicy() {
  HelperPolicy policy;
  policy.policyId = "demo";
  policy.applicationPackageId = "com.tarvik.app";
  policy.helperServiceId = "ferrow";
  policy.allowedApplicationSigner = {"authenticodePublisher", "Tarvik"};
  policy.allowedHelperSigner = {"sha256", std::string(64, 'a')};
  policy.helperEndpointIdentitySha256 = std::string(64, 'a');
  policy.portable = true;
  policy.allowedTargetClasses = {"app"};
  policy.releaseRootPublicKeys = {{"root-1", "ed25519", "QUJD"}};
  policy.allowedStrategies = {{"directory", "zip"}};
  policy.minimumHelperProtocolVersion = 1;
  return policy;
}

std::string indexMessage(const std::string& tail) { return "portable transaction index: " + tail; }

template <typename F>
std::string messageOf(F&& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

fs::path indexRoot(const ScratchStateHome& home) { return home.state() / "ferrow_portable_transactions_v1"; }

TEST(PortableTransactionIndex, GenerationTextListsEveryPolicyFieldLengthPrefixed) {
  HelperPolicy policy = portablePolicy();
  const std::string hash(64, 'a');
  EXPECT_EQ(makePortableIndexGeneration(policy),
            "portable-index-generation-v2\n4:demo\n14:com.tarvik.app\n6:ferrow\n21:authenticodePublisher\n6:Tarvik\n"
            "6:sha256\n64:" + hash + "\n64:" + hash + "\n1:1\n1:0\n1:1\n3:app\n1:1\n6:root-1\n7:ed25519\n4:QUJD\n"
            "1:1\n9:directory\n3:zip\n");
  policy.minimumHelperProtocolVersion = -7;
  policy.allowedInstallRoots = {"/opt/a", ""};
  policy.helperServiceId.clear();
  const std::string text = makePortableIndexGeneration(policy);
  EXPECT_NE(text.find("\n0:\n"), std::string::npos);
  EXPECT_NE(text.find("\n2:-7\n1:2\n6:/opt/a\n0:\n1:1\n3:app\n"), std::string::npos);
  // The portable flag is not part of the text, but a protected policy has no index.
  policy.portable = false;
  EXPECT_EQ(makePortableIndexGeneration(policy), text);
  EXPECT_EQ(messageOf([&] { computeIndexBindingSha256(policy); }), indexMessage("binding policy is not portable"));
  EXPECT_EQ(computeIndexBindingSha256(portablePolicy()), portableIndexSha256Hex(makePortableIndexGeneration(portablePolicy())));
  EXPECT_EQ(portableIndexSha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(PortableTransactionIndex, OpeningWithoutCreateLeavesNothingBehind) {
  ScratchStateHome home;
  const PortableTransactionIndex index(portablePolicy(), std::nullopt, false);
  EXPECT_FALSE(fs::exists(indexRoot(home)));
  EXPECT_FALSE(index.openTransactionDirectory(kTransaction, false).valid());
  EXPECT_FALSE(index.openTransactionDirectory(kTransaction, true).valid());
  EXPECT_FALSE(fs::exists(indexRoot(home)));
}

TEST(PortableTransactionIndex, EachHelperBuildSeesOnlyItsOwnGeneration) {
  ScratchStateHome home;
  HelperPolicy other = portablePolicy();
  other.helperEndpointIdentitySha256 = std::string(64, 'b');
  {
    const PortableTransactionIndex index(portablePolicy(), ::geteuid(), true);
    ASSERT_TRUE(index.openTransactionDirectory(kTransaction, true).valid());
    EXPECT_TRUE(index.openTransactionDirectory(kTransaction, false).valid());
    EXPECT_EQ(messageOf([&] { index.openTransactionDirectory(kTransaction, true); }),
              indexMessage("index component already exists"));
  }
  const PortableTransactionIndex index(other, std::nullopt, true);
  EXPECT_FALSE(index.openTransactionDirectory(kTransaction, false).valid());
  int generations = 0;
  for (const auto& entry : fs::directory_iterator(indexRoot(home))) {
    ++generations;
    struct stat st {};
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
  EXPECT_EQ(generations, 2);
}

TEST(PortableTransactionIndex, RefusesBadIdsCallersPoliciesAndFolders) {
  ScratchStateHome home;
  const PortableTransactionIndex index(portablePolicy(), std::nullopt, true);
  for (const char* id : {"0F8FAD5B-D9CB-469F-A165-70867728950E", "0f8fad5b-d9cb-169f-a165-70867728950e",
                         "0f8fad5b-d9cb-469f-7165-70867728950e", "../etc", ""}) {
    EXPECT_EQ(messageOf([&] { index.openTransactionDirectory(id, true); }), indexMessage("transaction ID is invalid"))
        << id;
  }
  HelperPolicy protectedPolicy = portablePolicy();
  protectedPolicy.portable = false;
  EXPECT_EQ(messageOf([&] { PortableTransactionIndex(protectedPolicy, std::nullopt, true); }),
            indexMessage("policy is not portable"));

  ScratchStateHome other;
  EXPECT_EQ(messageOf([&] { PortableTransactionIndex(portablePolicy(), ::geteuid() + 1, true); }),
            indexMessage("caller token is not the current user"));
  EXPECT_FALSE(fs::exists(other.state()));  // refused before the state folder is touched

  fs::create_directories(other.state());
  std::ofstream(indexRoot(other)) << "not a folder";
  EXPECT_THROW(PortableTransactionIndex(portablePolicy(), std::nullopt, true), transactions::WindowsTransactionJournalError);
  EXPECT_TRUE(fs::is_regular_file(indexRoot(other)));
  fs::remove(indexRoot(other));
  fs::create_directory(indexRoot(other));
  fs::permissions(indexRoot(other), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(messageOf([&] { PortableTransactionIndex(portablePolicy(), std::nullopt, true); }),
            "portable exact-user storage: DACL mask or flags changed");
  fs::permissions(indexRoot(other), fs::perms::owner_all);
  if (testing::addForeignAclEntry(indexRoot(other))) {
    EXPECT_EQ(messageOf([&] { PortableTransactionIndex(portablePolicy(), std::nullopt, true); }),
              "portable exact-user storage: DACL grants another principal");
  }
  EXPECT_EQ(messageOf([&] { openIndexComponent(index.rootDirectory(), "x", static_cast<IndexComponentDisposition>(4),
                                               ::geteuid()); }),
            indexMessage("index directory disposition is invalid"));
}

TEST(PortableTransactionIndex, HelpersCreatingTheIndexAtOnceShareOneFolder) {
  ScratchStateHome home;
  constexpr int kHelpers = 4;
  std::vector<pid_t> children;
  for (int i = 0; i < kHelpers; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        const PortableTransactionIndex index(portablePolicy(), std::nullopt, true);
        struct stat st {};
        ::_exit(index.generationDirectory() >= 0 && ::fstat(index.rootDirectory(), &st) == 0 ? 0 : 1);
      } catch (...) {
        ::_exit(2);
      }
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(indexRoot(home)), fs::directory_iterator{}), 1);
}

}  // namespace index_test
}  // namespace ferrow::recovery
