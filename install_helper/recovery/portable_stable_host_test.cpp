#include "install_helper/recovery/portable_stable_host.hpp"

#include "install_helper/recovery/portable_recovery_primitives.hpp"
#include "install_helper/recovery/recovery_site_fixture.hpp"

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace stable_host_test {

using namespace testing;
namespace json = runtime::internal;

std::string stableFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

// An application folder holding a signed portable helper and its policy, in the scratch
// home that the throwaway user gets.
class StableHost : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = home_.base() / "app";
    std::filesystem::create_directories(app_);
    transactions::testing::writeTextFile(helperPath(), "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(helperPath(), std::filesystem::perms(0755));
    helperSha256_ = helper::sha256HexOf(transactions::testing::readTextFile(helperPath()));
    transactions::testing::writeTextFile(helperPath().string() + ".sig",
                                         signatureDocument("Tarvik Labs", root_, signer_, helperSha256_));
    policyText_ = policyText();
    transactions::testing::writeTextFile(policyPath(), policyText_);
    policy_ = sealStableRecoveryPolicy(policyText_, helperSha256_);
  }
  std::filesystem::path helperPath() const { return app_ / "ferrow_install_helper"; }
  std::filesystem::path policyPath() const { return app_ / "ferrow_helper_policy.json"; }

  std::string policyText() const {
    auto s = [](std::string text) { return json::JsonValue::fromString(std::move(text)); };
    auto object = [](json::JsonObject members) { return json::JsonValue::fromObject(std::move(members)); };
    json::JsonObject p;
    p["policyVersion"] = json::JsonValue::fromInteger(3);
    p["policyId"] = s("ferrow.policy");
    p["applicationPackageId"] = s("tarvik.desktop");
    p["helperServiceId"] = s("ferrow.helper");
    p["allowedApplicationSigner"] = object({{"kind", s("sha256")}, {"value", s(std::string(64, 'd'))}});
    p["allowedHelperSigner"] = object({{"kind", s("sha256")}, {"value", s(helperSha256_)}});
    p["allowedTargetClasses"] = json::JsonValue::fromArray({s("sameUserWritable")});
    p["allowedInstallRoots"] = json::JsonValue::fromArray({});
    p["releaseRootPublicKeys"] = json::JsonValue::fromArray({object(
        {{"keyId", s("root-1")}, {"algorithm", s("ed25519")}, {"publicKeyBase64", s(base64Of(root_.publicKeyBytes()))}})});
    p["allowedStrategies"] =
        json::JsonValue::fromArray({object({{"strategy", s("directoryReplace")}, {"provider", s("platformDirectory")}})});
    p["minimumHelperProtocolVersion"] = json::JsonValue::fromInteger(1);
    return json::serializeCanonicalJson(json::JsonValue::fromObject(std::move(p)));
  }

  /// Prepares the stable host as the running helper `module` would; "" or what failed.
  std::string prepare(const std::filesystem::path& module, PortableRecoveryEndpoint* endpoint = nullptr,
                      const std::optional<std::string>& signerRevocations = std::nullopt) {
    try {
      const auto keys = recoveryTrustOf(policy_).rootKeys;
      const auto identity = helper::openFixedHelperExecutable(module.string(), keys);
      const transactions::UniqueHandle helperFile(::open(module.c_str(), O_RDONLY | O_CLOEXEC));
      const auto policyFile = module.parent_path() / "ferrow_helper_policy.json";
      const transactions::UniqueHandle policy(::open(policyFile.c_str(), O_RDONLY | O_CLOEXEC));
      const PortableRecoveryEndpoint made = preparePortableRecoveryEndpoint(
          policy_, identity, helperFile.get(), policy.get(), ::getpid(), module.string(), signerRevocations);
      if (endpoint != nullptr) *endpoint = made;
      return "";
    } catch (const std::exception& error) {
      return error.what();
    }
  }

  ScratchStateHome home_;
  std::filesystem::path app_;
  TestSigningKey root_{1};
  TestSigningKey signer_{2};
  std::string helperSha256_;
  std::string policyText_;
  HelperPolicy policy_;
};

TEST_F(StableHost, CopiesTheHelperOnceAndTheCopyProvesItIsTheStableHost) {
  const std::string failure = runAsThrowawayUser(home_, [&]() -> std::string {
    PortableRecoveryEndpoint endpoint;
    if (const std::string error = prepare(helperPath(), &endpoint); !error.empty()) return "prepare: " + error;
    if (transactions::testing::readTextFile(endpoint.helperPath) != transactions::testing::readTextFile(helperPath()) ||
        transactions::testing::readTextFile(endpoint.policyPath) != policyText_) {
      return "copies differ";
    }
    struct stat st {};
    ::stat(endpoint.helperPath.c_str(), &st);
    if ((st.st_mode & 07777) != 0700 || st.st_uid != ::geteuid()) return "helper copy is not the user's runnable file";

    const PortableRecoveryHostContext context = loadCurrentPortableHelper(endpoint.helperPath);
    if (!(context.endpoint == endpoint) || !sameHelperPolicy(context.policy, policy_) || !context.helperIdentity.trusted) {
      return "context differs";
    }
    // The stable copy preparing again only proves itself.
    PortableRecoveryEndpoint again;
    if (const std::string error = prepare(endpoint.helperPath, &again); !error.empty()) return "again: " + error;
    if (!(again == endpoint)) return "another endpoint";
    const std::string outside = stableFailure([&] { loadCurrentPortableHelper(helperPath().string()); });
    if (outside != "portable recovery process is outside the stable endpoint") return "outside: " + outside;
    return "";
  });
  EXPECT_EQ(failure, "");
}

TEST_F(StableHost, AHostDirectoryWithAChangedCopyIsSetAsideAndRebuiltOnce) {
  const std::string failure = runAsThrowawayUser(home_, [&]() -> std::string {
    PortableRecoveryEndpoint endpoint;
    if (const std::string error = prepare(helperPath(), &endpoint); !error.empty()) return "prepare: " + error;
    std::ofstream(endpoint.helperPath, std::ios::app) << "tampered";
    if (const std::string error = prepare(helperPath()); !error.empty()) return "rebuild: " + error;
    if (transactions::testing::readTextFile(endpoint.helperPath) != transactions::testing::readTextFile(helperPath())) {
      return "copy not rebuilt";
    }
    const auto identityFolder = std::filesystem::path(endpoint.hostDirectory).parent_path();
    if (transactions::testing::namesIn(identityFolder) != std::vector<std::string>{endpoint.helperSha256}) {
      return "a set-aside folder is left";
    }
    return "";
  });
  EXPECT_EQ(failure, "");
}

// The copy honours the revocations the helper that made it honoured, and only a newer
// list takes the place of the one beside it.
TEST_F(StableHost, TheSignerRevocationListInForceGoesBesideTheCopy) {
  using runtime::internal::testing::signerRevocationListText;
  const std::string revoking = signerRevocationListText(root_, {base64Of(signer_.publicKeyBytes())}, 2);
  const std::string older = signerRevocationListText(root_, {}, 1);
  const std::string newer = signerRevocationListText(root_, {}, 3);
  const std::string failure = runAsThrowawayUser(home_, [&]() -> std::string {
    PortableRecoveryEndpoint endpoint;
    if (const std::string error = prepare(helperPath(), &endpoint, revoking); !error.empty()) return "prepare: " + error;
    const std::filesystem::path beside = std::filesystem::path(endpoint.hostDirectory) / helper::kSignerRevocationFileName;
    struct stat st {};
    if (::stat(beside.c_str(), &st) != 0 || (st.st_mode & 07777) != 0600 || st.st_uid != ::geteuid()) {
      return "no list of the user's beside the copy";
    }
    if (transactions::testing::readTextFile(beside) != revoking) return "another list beside the copy";
    const auto load = [&] { return stableFailure([&] { loadCurrentPortableHelper(endpoint.helperPath); }); };
    if (const std::string revoked = load(); revoked != "unsigned or untrusted helper") return "revoked: " + revoked;

    helper::setRevokedSignerKeys({});
    if (const std::string error = prepare(helperPath(), nullptr, older); !error.empty()) return "older: " + error;
    if (transactions::testing::readTextFile(beside) != revoking) return "an older list replaced the copy's";
    helper::setRevokedSignerKeys({});
    if (const std::string error = prepare(helperPath(), nullptr, newer); !error.empty()) return "newer: " + error;
    if (transactions::testing::readTextFile(beside) != newer) return "the newer list is not beside the copy";
    if (const std::string lifted = load(); !lifted.empty()) return "lifted: " + lifted;
    // Nothing but the list is left of the replacement.
    for (const auto& name : transactions::testing::namesIn(endpoint.hostDirectory)) {
      if (name.front() == '.') return "left behind: " + name;
    }
    return "";
  });
  EXPECT_EQ(failure, "");
}

TEST_F(StableHost, AStableCopyWhosePolicyGainedALinkIsRefused) {
  const std::string failure = runAsThrowawayUser(home_, [&]() -> std::string {
    PortableRecoveryEndpoint endpoint;
    if (const std::string error = prepare(helperPath(), &endpoint); !error.empty()) return "prepare: " + error;
    const std::string link = (home_.base() / "policy-link").string();
    if (::link(endpoint.policyPath.c_str(), link.c_str()) != 0) return "link failed";
    const std::string linked = stableFailure([&] { loadCurrentPortableHelper(endpoint.helperPath); });
    if (linked != "portable recovery stable endpoint readback changed") return "linked: " + linked;
    return "";
  });
  EXPECT_EQ(failure, "");
}

TEST_F(StableHost, RootIsNeverTheStableHostsUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs as root to be refused";
  EXPECT_EQ(stableFailure([&] { loadCurrentPortableHelper(helperPath().string()); }),
            "portable recovery host must run as the exact non-elevated user");
  EXPECT_EQ(prepare(helperPath()), "portable recovery host must run as the exact non-elevated user");
}

}  // namespace stable_host_test
}  // namespace ferrow::recovery
