#include "install_helper/recovery/portable_recovery_primitives.hpp"

#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace primitives_test {

namespace fs = std::filesystem;
namespace json = runtime::internal;

std::string hostFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

std::string policyText(bool portable) {
  auto s = [](std::string text) { return json::JsonValue::fromString(std::move(text)); };
  auto object = [](json::JsonObject members) { return json::JsonValue::fromObject(std::move(members)); };
  json::JsonObject policy;
  policy["policyVersion"] = json::JsonValue::fromInteger(3);
  policy["policyId"] = s("ferrow.policy");
  policy["applicationPackageId"] = s("ferrow.app");
  policy["helperServiceId"] = s("ferrow.helper");
  policy["allowedApplicationSigner"] = object({{"kind", s("sha256")}, {"value", s(std::string(64, 'd'))}});
  policy["allowedHelperSigner"] = object({{"kind", s("sha256")}, {"value", s(std::string(64, 'a'))}});
  policy["allowedTargetClasses"] = json::JsonValue::fromArray({s("sameUserWritable")});
  policy["allowedInstallRoots"] = json::JsonValue::fromArray(portable ? json::JsonArray{} : json::JsonArray{s("/opt/ferrow")});
  policy["releaseRootPublicKeys"] = json::JsonValue::fromArray(
      {object({{"keyId", s("root-1")}, {"algorithm", s("ed25519")}, {"publicKeyBase64", s(std::string(42, 'A') + "E=")}})});
  policy["allowedStrategies"] =
      json::JsonValue::fromArray({object({{"strategy", s("directoryReplace")}, {"provider", s("platformDirectory")}})});
  policy["minimumHelperProtocolVersion"] = json::JsonValue::fromInteger(1);
  return json::serializeCanonicalJson(json::JsonValue::fromObject(std::move(policy)));
}

TEST(PortableRecoveryPrimitives, TextFormatsAndPathContainment) {
  const std::string nonce(43, 'A');
  EXPECT_TRUE(isBase64UrlNonce(nonce));
  EXPECT_TRUE(isBase64UrlNonce(std::string(41, 'z') + "-_"));
  for (const std::string& bad : {std::string(42, 'A'), std::string(44, 'A'), std::string(42, 'A') + "+",
                                 std::string(42, 'A') + "/", std::string(42, 'A') + "="}) {
    EXPECT_FALSE(isBase64UrlNonce(bad)) << bad;
  }
  EXPECT_TRUE(isLowerHexSha256(std::string(64, 'f')));
  EXPECT_FALSE(isLowerHexSha256(std::string(63, 'f') + "F"));
  EXPECT_FALSE(isLowerHexSha256(std::string(63, 'f')));

  struct Case {
    const char *a, *b;
    bool within;
  };
  const Case cases[] = {{"/home/u/app", "/home/u/app", true},   {"/home/u/app/", "/home/u/app", true},
                        {"/home/u/app/bin", "/home/u/app", true}, {"/home/u/app2", "/home/u/app", false},
                        {"/home/u/App", "/home/u/app", false},   {"/home/u/app/../other", "/home/u/app", false},
                        {"/anything", "/", true}};
  for (const Case& c : cases) EXPECT_EQ(isPathWithin(c.a, c.b), c.within) << c.a << " in " << c.b;

  EXPECT_EQ(parseRecoverySid("uid:1000"), 1000u);
  EXPECT_EQ(hostFailure([] { parseRecoverySid("S-1-5-18"); }), "portable recovery SID is invalid");
  const std::string refused = "portable recovery host must run as the exact non-elevated user";
  EXPECT_EQ(hostFailure([] { requireExactNonElevatedUser("uid:1000", "uid:1000", false, false); }), "");
  EXPECT_EQ(hostFailure([] { requireExactNonElevatedUser("uid:1000", "uid:1001", false, false); }), refused);
  EXPECT_EQ(hostFailure([] { requireExactNonElevatedUser("uid:0", "uid:0", false, false); }), refused);
  EXPECT_EQ(hostFailure([] { requireExactNonElevatedUser("uid:1000", "uid:1000", true, false); }), refused);
  EXPECT_EQ(queryCurrentProcessUser().user, ::geteuid());
  EXPECT_EQ(queryCurrentProcessUser().localSystem, ::geteuid() == 0);
  EXPECT_EQ(queryProcessUserSid(::getpid()), ::geteuid());
}

TEST(PortableRecoveryPrimitives, PolicyFilesAreReadBoundedPlainAndCanonical) {
  testing::ScratchStateHome home;
  const fs::path file = home.base() / "policy.json";
  std::ofstream(file) << policyText(true);
  std::string finalPath;
  transactions::UniqueHandle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(readRecoveryPolicyText(fd.get(), &finalPath), policyText(true));
  EXPECT_EQ(finalPath, file.string());
  const std::size_t size = policyText(true).size();
  EXPECT_EQ(readRecoveryFile(fd.get(), size).size(), size);
  EXPECT_EQ(hostFailure([&] { readRecoveryFile(fd.get(), size - 1); }), "portable recovery file exceeds size limit");

  fs::create_hard_link(file, home.base() / "linked.json");
  EXPECT_THROW(readRecoveryPolicyFile(file.string()), std::exception);
  fs::remove(home.base() / "linked.json");
  fs::create_symlink(file, home.base() / "link.json");
  EXPECT_EQ(hostFailure([&] { readRecoveryPolicyFile((home.base() / "link.json").string()); }),
            "portable recovery policy cannot open");
  std::ofstream(file, std::ios::trunc) << " " << policyText(true);
  EXPECT_EQ(hostFailure([&] { readRecoveryPolicyFile(file.string()); }), "portable recovery policy is not canonical JSON");
  std::ofstream(file, std::ios::trunc);
  EXPECT_EQ(hostFailure([&] { readRecoveryPolicyFile(file.string()); }), "portable recovery policy is empty");
  EXPECT_EQ(hostFailure([&] { readRecoveryPolicyText(-1); }), "portable recovery policy handle is unavailable");
}

TEST(PortableRecoveryPrimitives, SealsOnlyTheSameUserPolicy) {
  const std::string helper(64, 'b');
  const HelperPolicy sealed = sealStableRecoveryPolicy(policyText(true), helper);
  EXPECT_TRUE(sealed.portable);
  EXPECT_EQ(sealed.helperEndpointIdentitySha256, helper);
  EXPECT_EQ(sealed.applicationPackageId, "ferrow.app");
  EXPECT_EQ(hostFailure([&] { sealStableRecoveryPolicy(policyText(false), helper); }),
            "stable recovery policy is not portable");
  EXPECT_EQ(hostFailure([&] { sealStableRecoveryPolicy("{}", helper); }), "stable recovery policy is invalid");
  EXPECT_EQ(hostFailure([&] { sealStableRecoveryPolicy(policyText(true), "B"); }), "stable recovery policy is invalid");

  HelperPolicy copy = sealed;
  copy.portable = false;
  EXPECT_TRUE(sameHelperPolicy(sealed, copy));
  copy.allowedTargetClasses.push_back("other");
  EXPECT_FALSE(sameHelperPolicy(sealed, copy));
  EXPECT_FALSE(sameHelperPolicy(sealed, sealStableRecoveryPolicy(policyText(true), std::string(64, 'c'))));
}

TEST(PortableRecoveryPrimitives, RetainedHelperHandleMustStillBeTheVerifiedFile) {
  testing::ScratchStateHome home;
  const fs::path file = home.base() / "helper";
  std::ofstream(file) << "helper build";
  const transactions::UniqueHandle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  const std::string digest = sha256HexOfFile(fd.get());
  EXPECT_TRUE(isLowerHexSha256(digest));
  const transactions::WindowsFileIdentity fileIdentity = transactions::queryWindowsFileIdentity(fd.get());
  helper::VerifiedExecutableIdentity identity;
  identity.trusted = true;
  identity.sha256 = digest;
  identity.path = recoveryFinalPath(fd.get());
  identity.volumeSerial = fileIdentity.volumeSerial;
  identity.fileId = fileIdentity.fileId;
  EXPECT_NO_THROW(requireRetainedHelperHandle(identity, fileIdentity, digest, identity.path));
  const std::string changed = "portable recovery retained helper handle identity changed";
  EXPECT_EQ(hostFailure([&] { requireRetainedHelperHandle(identity, fileIdentity, std::string(64, '0'), identity.path); }),
            changed);
  EXPECT_EQ(hostFailure([&] { requireRetainedHelperHandle(identity, fileIdentity, digest, "/elsewhere/helper"); }), changed);
  transactions::WindowsFileIdentity other = fileIdentity;
  other.fileId[0] ^= 1;
  EXPECT_EQ(hostFailure([&] { requireRetainedHelperHandle(identity, other, digest, identity.path); }), changed);
  other = fileIdentity;
  other.numberOfLinks = 2;
  EXPECT_EQ(hostFailure([&] { requireRetainedHelperHandle(identity, other, digest, identity.path); }), changed);
}

}  // namespace primitives_test
}  // namespace ferrow::recovery
