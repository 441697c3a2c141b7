#include "install_helper/recovery/portable_transaction_locator.hpp"

#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/recovery/portable_user_storage.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace locator_test {

namespace fs = std::filesystem;

const std::string kLocatorId = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kHelperDigest(64, 'a');

HelperPolicy locatorPolicy() {
  HelperPolicy policy;
  policy.policyId = "demo";
  policy.applicationPackageId = "tarvik.desktop";
  policy.helperEndpointIdentitySha256 = kHelperDigest;
  policy.portable = true;
  return policy;
}

PortableRecoveryEndpoint endpointFor(const std::string& state, const std::string& policyDigest, uid_t user) {
  return preparePortableRecoveryHostCopy(state, locatorPolicy(), kHelperDigest, policyDigest,
                                         "uid:" + std::to_string(user));
}

std::string locatorFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

std::string check(bool ok, const std::string& what) { return ok ? "" : what + "; "; }

TEST(PortableTransactionLocator, EncodesStrictlyAndMatchesItsEndpoint) {
  const PortableRecoveryEndpoint endpoint = endpointFor("/home/u/.local/state", std::string(64, 'c'), 1000);
  const PortableTransactionLocator l = makeExpectedPortableLocator(kLocatorId, locatorPolicy(), endpoint);
  EXPECT_EQ(l.indexBindingSha256, computeIndexBindingSha256(locatorPolicy()));
  const std::string text = writePortableTransactionLocator(l);
  EXPECT_TRUE(text.starts_with("{\"helperSha256\":\"" + kHelperDigest + "\",\"indexBindingSha256\":"));
  EXPECT_EQ(parsePortableTransactionLocator(text), l);
  EXPECT_EQ(locatorHostIdentitySha256(l, endpoint.userSid), endpoint.hostIdentitySha256);
  const auto binding = derivePortableLocatorEndpointBinding(l, endpoint.userSid, endpoint.localAppDataPath);
  EXPECT_EQ(binding.hostDirectory, endpoint.hostDirectory);
  EXPECT_EQ(binding.helperPath, endpoint.helperPath);

  const std::string invalid = "portable transaction index: portable transaction locator is invalid";
  for (const std::string& bad : {" " + text, text.substr(0, text.size() - 1) + ",\"z\":1}", std::string("{}"),
                                 std::string("[]"), std::string("")}) {
    EXPECT_EQ(locatorFailure([&] { parsePortableTransactionLocator(bad); }), invalid) << bad;
  }
  EXPECT_EQ(locatorFailure([&] { checkPortableLocatorId("7c9e6679-7425-40de-944b-e07fc1f90ae7", text); }),
            "portable transaction index: portable transaction locator ID changed");
  EXPECT_EQ(locatorFailure([&] {
              makeExpectedPortableLocator("0F8FAD5B-D9CB-469F-A165-70867728950E", locatorPolicy(), endpoint);
            }),
            "portable transaction index: portable transaction locator authority is invalid");
  PortableRecoveryEndpoint otherUser = endpoint;
  otherUser.hostIdentitySha256 = endpointFor("/home/u/.local/state", std::string(64, 'c'), 1001).hostIdentitySha256;
  EXPECT_EQ(locatorFailure([&] { makeExpectedPortableLocator(kLocatorId, locatorPolicy(), otherUser); }),
            "portable transaction index: portable transaction locator endpoint binding changed");
  PortableRecoveryEndpoint spelled = endpoint;
  spelled.hostDirectory += "/";
  EXPECT_NO_THROW(makeExpectedPortableLocator(kLocatorId, locatorPolicy(), spelled));
  EXPECT_EQ(locatorFailure([&] { derivePortableLocatorEndpointBinding(l, endpoint.userSid, "/home/u/../x"); }),
            "portable transaction index: portable transaction stable endpoint root is invalid");
  EXPECT_EQ(decidePortableLocatorPair(text, text), WindowsPortableValidPairDecision::acceptCandidate);
}

TEST(PortableTransactionLocator, BindsOnceAndProvesEveryLaterBind) {
  testing::ScratchStateHome home;
  fs::create_directories(home.state());
  const std::string problems = testing::runAsThrowawayUser(home, [&] {
    std::string found;
    std::string state;
    openRetainedLocalAppData(&state);
    const uid_t me = ::geteuid();
    const PortableRecoveryEndpoint endpoint = endpointFor(state, std::string(64, 'c'), me);
    const fs::path folder = fs::path(state) / "ferrow_portable_transactions_v1" / "transaction_locators" / kLocatorId;

    const std::string otherUser = locatorFailure([&] {
      PortableTransactionIndex::bindLocator(kLocatorId, locatorPolicy(), endpointFor(state, std::string(64, 'c'), me + 1),
                                            std::nullopt);
    });
    found += check(otherUser == "portable transaction index: portable transaction locator current-user root changed",
                   "another user's endpoint: " + otherUser);
    found += check(!fs::exists(fs::path(state) / "ferrow_portable_transactions_v1"), "folders made for another user");

    PortableTransactionIndex::bindLocator(kLocatorId, locatorPolicy(), endpoint, me);
    found += check(fs::exists(folder / "locator.json"), "no locator written");
    const auto written = fs::last_write_time(folder / "locator.json");
    PortableTransactionIndex::bindLocator(kLocatorId, locatorPolicy(), endpoint, std::nullopt);
    found += check(fs::last_write_time(folder / "locator.json") == written, "second bind wrote");

    const std::string otherHost = locatorFailure([&] {
      PortableTransactionIndex::bindLocator(kLocatorId, locatorPolicy(), endpointFor(state, std::string(64, 'd'), me),
                                            std::nullopt);
    });
    found += check(otherHost == "portable transaction index: portable transaction locator immutable binding changed",
                   "another host: " + otherHost);
    HelperPolicy nextGeneration = locatorPolicy();
    nextGeneration.allowedTargetClasses = {"sameUserWritable"};
    const std::string otherGeneration = locatorFailure(
        [&] { PortableTransactionIndex::bindLocator(kLocatorId, nextGeneration, endpoint, std::nullopt); });
    found += check(otherGeneration == "portable transaction index: portable transaction locator immutable binding changed",
                   "another generation: " + otherGeneration);

    // A differing candidate beside the locator is never promoted.
    std::ifstream in(folder / "locator.json");
    std::stringstream text;
    text << in.rdbuf();
    const PortableTransactionLocator stored = parsePortableTransactionLocator(text.str());
    PortableTransactionLocator changed = stored;
    changed.policySha256 = std::string(64, 'e');
    {
      const transactions::UniqueHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      const auto next = createExactUserFile(dir.get(), "locator.next", me);
      const std::string candidate = writePortableTransactionLocator(changed);
      (void)!::write(next.get(), candidate.data(), candidate.size());
    }
    const std::string differing = locatorFailure(
        [&] { PortableTransactionIndex::bindLocator(kLocatorId, locatorPolicy(), endpoint, std::nullopt); });
    found += check(differing == "portable transaction index: durable record valid pair is not a forward transition",
                   "differing candidate: " + differing);
    return found;
  });
  EXPECT_EQ(problems, "");
}

}  // namespace locator_test
}  // namespace ferrow::recovery
