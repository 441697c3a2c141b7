#include "install_helper/recovery/portable_recovery_endpoint.hpp"

#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/recovery/portable_user_storage.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace endpoint_test {

namespace fs = std::filesystem;

const std::string kHelper(64, 'a');
const std::string kPolicyDigest(64, 'c');

HelperPolicy endpointPolicy() {
  HelperPolicy policy;
  policy.policyId = "demo";
  policy.applicationPackageId = "tarvik.desktop";
  policy.helperEndpointIdentitySha256 = kHelper;
  policy.portable = true;
  return policy;
}

std::string endpointFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

PortableRecoveryEndpoint sampleEndpoint(const std::string& state = "/home/u/.local/state") {
  return preparePortableRecoveryHostCopy(state, endpointPolicy(), kHelper, kPolicyDigest, "uid:1000");
}

TEST(PortableRecoveryEndpoint, NamesOneFolderPerPolicyBuildAndUser) {
  const PortableRecoveryEndpoint e = sampleEndpoint();
  EXPECT_EQ(e, sampleEndpoint());
  EXPECT_EQ(e.hostDirectory,
            "/home/u/.local/state/ferrow_portable_recovery_host_v1/" + e.hostIdentitySha256 + "/" + kHelper);
  EXPECT_EQ(e.helperPath, e.hostDirectory + "/ferrow_install_helper");
  EXPECT_EQ(e.policyPath, e.hostDirectory + "/ferrow_helper_policy.json");
  EXPECT_NE(preparePortableRecoveryHostCopy("/home/u/.local/state", endpointPolicy(), kHelper, std::string(64, 'd'),
                                            "uid:1000").hostIdentitySha256,
            e.hostIdentitySha256);
  EXPECT_NE(preparePortableRecoveryHostCopy("/home/u/.local/state", endpointPolicy(), kHelper, kPolicyDigest, "uid:1001")
                .hostIdentitySha256,
            e.hostIdentitySha256);

  const std::string authority = "portable recovery endpoint authority is invalid";
  HelperPolicy protectedPolicy = endpointPolicy();
  protectedPolicy.portable = false;
  const std::pair<std::function<void()>, std::string> refusals[] = {
      {[] { preparePortableRecoveryHostCopy("/home/u/.local/state", endpointPolicy(), std::string(64, 'b'),
                                            kPolicyDigest, "uid:1000"); }, authority},
      {[] { preparePortableRecoveryHostCopy("/home/u/./state", endpointPolicy(), kHelper, kPolicyDigest, "uid:1000"); },
       authority},
      {[] { preparePortableRecoveryHostCopy("home/u", endpointPolicy(), kHelper, kPolicyDigest, "uid:1000"); }, authority},
      {[] { preparePortableRecoveryHostCopy("/home/u", endpointPolicy(), kHelper, kPolicyDigest, "uid:0"); }, authority},
      {[&] { preparePortableRecoveryHostCopy("/home/u", protectedPolicy, kHelper, kPolicyDigest, "uid:1000"); }, authority},
      {[] { preparePortableRecoveryHostCopy("/home/u", endpointPolicy(), kHelper, "C", "uid:1000"); }, authority},
      {[] { preparePortableRecoveryHostCopy("/home/u", endpointPolicy(), kHelper, kPolicyDigest, "u1000"); },
       "portable recovery SID is invalid"},
  };
  for (const auto& [action, message] : refusals) EXPECT_EQ(endpointFailure(action), message);

  PortableRecoveryEndpoint spaced = e;
  spaced.helperPath = e.hostDirectory + "//ferrow_install_helper";
  EXPECT_NO_THROW(spaced.validate());
  PortableRecoveryEndpoint altered = e;
  altered.hostIdentitySha256[0] = altered.hostIdentitySha256[0] == '0' ? '1' : '0';
  EXPECT_EQ(endpointFailure([&] { altered.validate(); }), "portable recovery endpoint path binding changed");
  altered = e;
  altered.policyPath = e.hostDirectory + "/other.json";
  EXPECT_EQ(endpointFailure([&] { altered.validate(); }), "portable recovery endpoint path binding changed");
}

TEST(PortableRecoveryEndpoint, ProbesWhereAHelperRunsAndKeepsClearOfMutations) {
  const PortableRecoveryEndpoint e = sampleEndpoint();
  struct Case {
    std::string helper, policy;
    int want;
  };
  const Case cases[] = {
      {e.helperPath, e.policyPath, 1},
      {"/opt/tarvik/app/ferrow_install_helper", "/opt/tarvik/app/ferrow_helper_policy.json", 0},
      {e.helperPath, "/opt/tarvik/app/ferrow_helper_policy.json", 2},
      {"/opt/tarvik/app/ferrow_install_helper", "/opt/other/ferrow_helper_policy.json", 2},
      {"/opt/tarvik/app/helper", "/opt/tarvik/app/ferrow_helper_policy.json", 2},
      {"relative/ferrow_install_helper", "relative/ferrow_helper_policy.json", 2},
      {"/home/u/.local/state/ferrow_install_helper", "/home/u/.local/state/ferrow_helper_policy.json", 2},
      {e.hostDirectory + "/sub/ferrow_install_helper", e.hostDirectory + "/sub/ferrow_helper_policy.json", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(e.probe(c.helper, c.policy), c.want) << c.helper;

  EXPECT_NO_THROW(e.ensureNoMutationOverlap("/opt/tarvik/app", "/opt/tarvik/stage"));
  const std::string overlap = "portable recovery host overlaps a mutation root";
  for (const auto& [target, stage] : std::initializer_list<std::pair<std::string, std::string>>{
           {"/home/u/.local/state", "/opt/stage"}, {e.hostDirectory, "/opt/stage"}, {"/opt/app", e.helperPath},
           {"/opt/app", "stage"}, {"/", "/opt/stage"}}) {
    EXPECT_EQ(endpointFailure([&] { e.ensureNoMutationOverlap(target, stage); }), overlap) << target << " " << stage;
  }
}

TEST(PortableRecoveryEndpoint, HostFoldersAndThePolicyCopyAreTheUsersAndNeverRewritten) {
  testing::ScratchStateHome home;
  std::string statePath;
  const auto state = openRetainedLocalAppData(&statePath);
  HelperPolicy policy = endpointPolicy();
  // The endpoint never names root; the folders below are made by whoever runs the test.
  const PortableRecoveryEndpoint e = preparePortableRecoveryHostCopy(statePath, policy, kHelper, kPolicyDigest, "uid:4242");
  const uid_t me = ::geteuid();
  {
    const PortableRecoveryHostChain none = openPortableRecoveryHostChain(state.get(), e, me, false);
    EXPECT_FALSE(none.root.valid());
    EXPECT_FALSE(fs::exists(fs::path(statePath) / "ferrow_portable_recovery_host_v1"));
  }
  bool existed = true;
  PortableRecoveryHostChain chain = openPortableRecoveryHostChain(state.get(), e, me, true, &existed);
  ASSERT_TRUE(chain.hostDirectory.valid());
  EXPECT_FALSE(existed);
  EXPECT_TRUE(fs::is_directory(e.hostDirectory));
  openPortableRecoveryHostChain(state.get(), e, me, false, &existed);
  EXPECT_TRUE(existed);

  const std::string text = "{\"policyId\":\"demo\"}";
  writeStablePolicyCopy(chain.hostDirectory.get(), me, text);
  writeStablePolicyCopy(chain.hostDirectory.get(), me, text);
  EXPECT_EQ(endpointFailure([&] { writeStablePolicyCopy(chain.hostDirectory.get(), me, "{\"policyId\":\"other\"}"); }),
            "portable recovery stable policy readback changed");
  fs::create_hard_link(e.policyPath, home.base() / "extra-link");
  EXPECT_THROW(writeStablePolicyCopy(chain.hostDirectory.get(), me, text), transactions::WindowsTransactionJournalError);
  fs::remove(home.base() / "extra-link");

  fs::permissions(e.hostDirectory, fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
  EXPECT_EQ(endpointFailure([&] { openPortableRecoveryHostChain(state.get(), e, me, false); }),
            "portable exact-user storage: DACL mask or flags changed");
}

}  // namespace endpoint_test
}  // namespace ferrow::recovery
