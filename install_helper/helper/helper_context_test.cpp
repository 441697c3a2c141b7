#include "install_helper/helper/helper_context.hpp"

#include "install_helper/helper/helper_site_fixture.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace ferrow::helper {
namespace {

using testing::failureOf;
using testing::HelperSite;
using runtime::internal::testing::TestSigningKey;
namespace fs = std::filesystem;

std::string readBoundedFailure(const std::string& bytes) {
  HelperSite site(true);
  const fs::path file = site.base / "policy";
  transactions::testing::writeTextFile(file, bytes);
  const transactions::UniqueHandle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  return failureOf([&] { readBoundedPolicyText(fd.get()); });
}

TEST(HelperContext, PolicyTextIsBoundedAndLosesExactlyOneLineFeed) {
  HelperSite site(true);
  const fs::path file = site.base / "policy";
  transactions::testing::writeTextFile(file, "{}\n\n");
  const transactions::UniqueHandle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(readBoundedPolicyText(fd.get()), "{}\n");
  EXPECT_EQ(readBoundedFailure(""), "protected policy is not a bounded regular file");
  EXPECT_EQ(readBoundedFailure(std::string(kMaxPolicyFileBytes + 1, ' ')), "protected policy is not a bounded regular file");
  EXPECT_EQ(readBoundedFailure(std::string(kMaxPolicyFileBytes, ' ')), "");
}

TEST(HelperContext, SealingJudgesThePolicyShape) {
  const TestSigningKey root(3);
  const std::string helper(64, 'a');
  const auto seal = [&](const std::string& text, const std::string& digest = "") {
    return sealHelperPolicy(text, digest.empty() ? sha256HexOf(text) : digest, "tarvik.desktop", helper);
  };
  const std::string portable = testing::helperPolicyText(true, helper, std::string(64, 'd'), root, {});
  const HelperPolicy sealed = seal(portable);
  EXPECT_TRUE(sealed.portable);
  EXPECT_EQ(sealed.helperEndpointIdentitySha256, helper);

  const std::string otherHelper = testing::helperPolicyText(true, std::string(64, 'b'), std::string(64, 'd'), root, {});
  const std::string sha256Roots = testing::helperPolicyText(true, helper, std::string(64, 'd'), root, {"/opt/tarvik"});
  const std::string protectedPolicy = testing::helperPolicyText(false, helper, "Tarvik Labs", root, {"/opt/tarvik"});
  const std::string noRootsPublisher = testing::helperPolicyText(false, helper, "Tarvik Labs", root, {});
  struct Case {
    std::string text;
    std::string digest;
    std::string failure;
  };
  for (const Case& c : {
           Case{otherHelper, "", "portableElevationRejected"},
           Case{sha256Roots, "", "portableElevationRejected"},
           Case{noRootsPublisher, "", "portablePolicyRequestsElevation"},
           Case{portable, std::string(64, 'e'), "sealed policy digest does not match canonical policy"},
           Case{portable + " ", "", "sealed policy digest does not match canonical policy"},
           Case{protectedPolicy, "", ""},
       }) {
    EXPECT_EQ(failureOf([&] { seal(c.text, c.digest); }), c.failure) << c.text;
  }
  EXPECT_FALSE(seal(protectedPolicy).portable);
  EXPECT_EQ(failureOf([&] { sealHelperPolicy(portable, sha256HexOf(portable), "tarvik.desktop", "A"); }),
            "Windows privileged policy requires exact publishers and helper digest");
}

TEST(HelperContext, PolicyAuthorityNeedsVersionClassAndStrategy) {
  const TestSigningKey root(3);
  const std::string text = testing::helperPolicyText(true, std::string(64, 'a'), std::string(64, 'd'), root, {});
  const HelperPolicy policy = sealHelperPolicy(text, sha256HexOf(text), "tarvik.desktop", std::string(64, 'a'));
  struct Case {
    std::int64_t version;
    const char* targetClass;
    const char* strategy;
    const char* provider;
    bool granted;
  };
  for (const Case& c : {Case{1, "sameUserWritable", "directoryReplace", "platformDirectory", true},
                        Case{2, "sameUserWritable", "directoryReplace", "platformDirectory", false},
                        Case{1, "applicationDirectory", "directoryReplace", "platformDirectory", false},
                        Case{1, "sameUserWritable", "directoryReplace", "platformFile", false},
                        Case{1, "sameUserWritable", "singleFileReplace", "platformFile", false}}) {
    EXPECT_EQ(hasPolicyAuthority(policy, c.version, c.targetClass, c.strategy, c.provider), c.granted)
        << c.version << c.targetClass << c.strategy << c.provider;
  }
}

TEST(HelperContext, PortableHelperLoadsBesideItsPolicy) {
  HelperSite site(true);
  const PortableHelperContext context = loadPortableHelperContext(::getpid(), site.options());
  EXPECT_TRUE(context.policy.portable);
  EXPECT_EQ(context.identity.sha256, site.helperSha256);
  EXPECT_EQ(context.identity.publisher, testing::kHelperPublisher);
  EXPECT_TRUE(context.executable.valid());
  EXPECT_TRUE(context.policyFile.valid());

  EXPECT_EQ(failureOf([&] { loadPortableHelperContext(0, site.options()); }),
            "portable helper caller process ID is invalid");
  site.writePolicy(site.policyText + "\n");
  EXPECT_EQ(failureOf([&] { loadPortableHelperContext(::getpid(), site.options()); }), "");
  site.writePolicy(site.policyText + "\n\n");
  EXPECT_EQ(failureOf([&] { loadPortableHelperContext(::getpid(), site.options()); }),
            "portable helper policy is not canonical JSON");

  fs::remove(site.policyPath());
  transactions::testing::writeTextFile(site.base / "elsewhere.json", site.policyText);
  fs::create_symlink(site.base / "elsewhere.json", site.policyPath());
  EXPECT_EQ(failureOf([&] { loadPortableHelperContext(::getpid(), site.options()); }),
            "portable helper policy has unsafe filesystem metadata");
  fs::remove(site.policyPath());
  fs::create_directory(site.policyPath());
  EXPECT_EQ(failureOf([&] { loadPortableHelperContext(::getpid(), site.options()); }),
            "portable helper policy is unavailable");
  fs::remove(site.policyPath());

  // A policy with install roots is not the same-user policy.
  site.writePolicy(testing::helperPolicyText(false, site.helperSha256, "Tarvik Labs", site.rootKey, {"/opt/tarvik"}));
  EXPECT_EQ(failureOf([&] { loadPortableHelperContext(::getpid(), site.options()); }),
            "portable helper policy grants unsupported authority");
}

// The list beside the policy is in force for the run, and the newest list the helper has
// seen stays in force when the folder is replaced without it or with an older one: a helper
// whose signer it revokes does not load, and a list that is there but not the root's stops
// the load.
TEST(HelperContext, TheNewestSignerRevocationListIsInForce) {
  using runtime::internal::testing::base64OfBytes;
  using runtime::internal::testing::signerRevocationListText;
  recovery::testing::ScratchStateHome home;
  HelperSite site(true);
  const fs::path list = site.bin / kSignerRevocationFileName;
  const runtime::internal::testing::TestSigningKey other{9};
  const std::string helperSigner = base64OfBytes(site.signer.publicKeyBytes());
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {signerRevocationListText(site.rootKey, {base64OfBytes(other.publicKeyBytes())}, 1), ""},
      {signerRevocationListText(site.rootKey, {helperSigner}, 2), "unsigned or untrusted helper"},
      // An update replaced the folder: its list is gone, or an older one came with it.
      {std::nullopt, "unsigned or untrusted helper"},
      {signerRevocationListText(site.rootKey, {}, 1), "unsigned or untrusted helper"},
      {signerRevocationListText(site.rootKey, {}), "unsigned or untrusted helper"},
      {signerRevocationListText(other, {}, 3), "signer revocation list is invalid"},
      // The publisher lifts the revocation with a newer list.
      {signerRevocationListText(site.rootKey, {}, 3), ""},
      {std::nullopt, ""},
  };
  for (const auto& [text, want] : cases) {
    std::error_code ignored;
    fs::remove(list, ignored);
    if (text) transactions::testing::writeTextFile(list, *text);
    EXPECT_EQ(failureOf([&] { loadPortableHelperContext(::getpid(), site.options()); }), want)
        << text.value_or("no list");
  }
  EXPECT_EQ(loadPortableHelperContext(::getpid(), site.options()).signerRevocations,
            signerRevocationListText(site.rootKey, {}, 3));
  setRevokedSignerKeys({});
}

TEST(HelperContext, PortableHelperMustBeSigned) {
  HelperSite site(true);
  fs::remove(site.helperPath().string() + kSignatureSuffix);
  EXPECT_EQ(failureOf([&] { loadPortableHelperContext(::getpid(), site.options()); }), "unsigned or untrusted helper");
}

class ProtectedHelperContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  }
};

TEST_F(ProtectedHelperContextTest, RegisteredHelperLoadsForACaller) {
  HelperSite site(false);
  const ProtectedHelperEndpointRecord record = site.registerEndpoint();
  EXPECT_EQ(record.helperPath, site.helperPath().string());
  EXPECT_EQ(record.policySha256, sha256HexOf(site.policyText));

  const ProtectedHelperContext context = loadProtectedHelperContextForCaller(65534, site.options());
  EXPECT_FALSE(context.policy.portable);
  EXPECT_TRUE(context.identity.protectedLocation);
  EXPECT_EQ(context.record, record);
  // A caller running as root could change every file the helper trusts.
  EXPECT_EQ(failureOf([&] { loadProtectedHelperContextForCaller(0, site.options()); }),
            "protected helper parent is writable by the named-pipe caller");
  EXPECT_EQ(failureOf([&] { loadProtectedHelperContextForTransaction(transactions::testing::kTransactionId, site.options()); }),
            "registered protected helper endpoint is unavailable");

  // Validation derives the record without one registered.
  HelperSite fresh(false);
  EXPECT_EQ(failureOf([&] { loadProtectedHelperContextForRegistration(fresh.options()); }), "");
  EXPECT_EQ(failureOf([&] { loadProtectedHelperContextForCaller(65534, fresh.options()); }),
            "registered protected helper endpoint is unavailable");
}

TEST_F(ProtectedHelperContextTest, FoldersAndFilesMustBeRootsAlone) {
  HelperSite site(false);
  site.registerEndpoint();
  const auto load = [&] { return failureOf([&] { loadProtectedHelperContextForCaller(65534, site.options()); }); };
  fs::permissions(site.bin, fs::perms(0775));
  EXPECT_EQ(load(), "protected helper parent grants untrusted write authority");
  fs::permissions(site.bin, fs::perms(0755));
  ASSERT_EQ(::chown(site.bin.c_str(), 65534, 65534), 0);
  EXPECT_EQ(load(), "protected helper parent owner or DACL protection is invalid");
  ASSERT_EQ(::chown(site.bin.c_str(), 0, 0), 0);
  fs::permissions(site.base, fs::perms(0757));
  EXPECT_EQ(load(), "protected helper parent grants untrusted write authority");
  fs::permissions(site.base, fs::perms(0755));
  ASSERT_EQ(::chown(site.policyPath().c_str(), 65534, 0), 0);
  EXPECT_EQ(load(), "protected helper policy owner or DACL protection is invalid");
  ASSERT_EQ(::chown(site.policyPath().c_str(), 0, 0), 0);
  EXPECT_EQ(load(), "");

  // A changed policy no longer matches its registered record.
  site.writePolicy(testing::helperPolicyText(false, site.helperSha256, "Tarvik Labs", site.rootKey,
                                             {site.base.string(), "/opt/other"}));
  EXPECT_EQ(load(), "registered protected helper endpoint binding changed");
}

// Root's helper keeps the newest list in its protected state: a list root later puts
// beside the policy that its root signed earlier does not lift a revocation.
TEST_F(ProtectedHelperContextTest, AnOlderSignerRevocationListLosesToTheKeptOne) {
  using runtime::internal::testing::base64OfBytes;
  using runtime::internal::testing::signerRevocationListText;
  HelperSite site(false);
  site.registerEndpoint();
  const fs::path list = site.bin / kSignerRevocationFileName;
  const std::string kRevoked = "helper executable is not a retained protected signed binary";
  const auto load = [&] { return failureOf([&] { loadProtectedHelperContextForCaller(65534, site.options()); }); };
  const auto place = [&](const std::string& text) {
    fs::remove(list);
    transactions::testing::writeTextFile(list, text);
    fs::permissions(list, fs::perms(0644));
  };
  place(signerRevocationListText(site.rootKey, {base64OfBytes(site.signer.publicKeyBytes())}, 5));
  EXPECT_EQ(load(), kRevoked);
  place(signerRevocationListText(site.rootKey, {}, 4));
  EXPECT_EQ(load(), kRevoked);
  fs::remove(list);
  EXPECT_EQ(load(), kRevoked);
  place(signerRevocationListText(site.rootKey, {}, 6));
  EXPECT_EQ(load(), "");
  setRevokedSignerKeys({});
}

TEST_F(ProtectedHelperContextTest, ProtectedHelperRefusesTheSameUserPolicy) {
  HelperSite site(false);
  site.writePolicy(testing::helperPolicyText(true, site.helperSha256, std::string(64, 'd'), site.rootKey, {}));
  EXPECT_EQ(failureOf([&] { loadProtectedHelperContextForRegistration(site.options()); }),
            "portable helper cannot acquire elevation authority");
}

}  // namespace
}  // namespace ferrow::helper
