#include "install_helper/runtime/helper_policy.hpp"

#include "install_helper/runtime/canonical_json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ferrow::runtime::internal {
namespace helper_policy_test {

const std::string kKey = std::string(42, 'A') + "E=";  // 'E' is 4: low two bits clear

JsonValue str(std::string text) { return JsonValue::fromString(std::move(text)); }

JsonValue object(std::initializer_list<std::pair<const std::string, JsonValue>> members) {
  return JsonValue::fromObject(JsonObject(members));
}

JsonValue strings(std::initializer_list<std::string> items) {
  JsonArray array;
  for (const std::string& item : items) array.push_back(str(item));
  return JsonValue::fromArray(std::move(array));
}

JsonValue strategy(std::string name, std::string provider) {
  return object({{"strategy", str(std::move(name))}, {"provider", str(std::move(provider))}});
}

JsonValue key(std::string id, std::string algorithm = "ed25519", JsonValue publicKey = str(kKey)) {
  return object(
      {{"keyId", str(std::move(id))}, {"algorithm", str(std::move(algorithm))}, {"publicKeyBase64", publicKey}});
}

JsonObject validPolicy() {
  JsonObject policy;
  policy["policyVersion"] = JsonValue::fromInteger(3);
  policy["policyId"] = str("ferrow.policy");
  policy["applicationPackageId"] = str("ferrow.app");
  policy["helperServiceId"] = str("ferrow.helper");
  policy["allowedApplicationSigner"] = object({{"kind", str("authenticodePublisher")}, {"value", str("Ferrow Ltd")}});
  policy["allowedHelperSigner"] = object({{"kind", str("sha256")}, {"value", str(std::string(64, 'a'))}});
  policy["allowedTargetClasses"] = strings({"applicationDirectory", "sameUserWritable"});
  policy["allowedInstallRoots"] = strings({"/opt/ferrow"});
  policy["releaseRootPublicKeys"] = JsonValue::fromArray({key("root-1")});
  policy["allowedStrategies"] = JsonValue::fromArray({strategy("directoryReplace", "platformDirectory")});
  policy["minimumHelperProtocolVersion"] = JsonValue::fromInteger(1);
  return policy;
}

std::string policyErrorOf(std::string_view text, InstallRootRules rules = InstallRootRules::posix) {
  try {
    parseHelperPolicy(text, "ferrow.app", 2, rules);
  } catch (const HelperPolicyError& error) {
    EXPECT_EQ(error.code, error.what());
    return error.code;
  }
  return "";
}

std::string errorAfter(const std::function<void(JsonObject&)>& change) {
  JsonObject policy = validPolicy();
  change(policy);
  return policyErrorOf(serializeCanonicalJson(JsonValue::fromObject(std::move(policy))));
}

struct Case {
  std::string name;
  std::function<void(JsonObject&)> change;
  std::string error;
};

std::function<void(JsonObject&)> set(std::string name, JsonValue value) {
  return [name, value](JsonObject& policy) { policy[name] = value; };
}

TEST(HelperPolicy, ValidPolicyReads) {
  const std::string text = serializeCanonicalJson(JsonValue::fromObject(validPolicy()));
  const HelperPolicyDocument policy = parseHelperPolicy(text, "ferrow.app", 1);
  EXPECT_EQ(policy.policyVersion, 3);
  EXPECT_EQ(policy.allowedTargetClasses, (std::vector<std::string>{"applicationDirectory", "sameUserWritable"}));
  EXPECT_EQ(policy.allowedHelperSigner, (AllowedSigner{"sha256", std::string(64, 'a')}));
  EXPECT_EQ(policy.releaseRootPublicKeys, (std::vector<ReleaseRootPublicKey>{{"root-1", "ed25519", kKey}}));
  EXPECT_EQ(policy.canonicalText, text);
  EXPECT_EQ(policy.canonicalSha256.size(), 64u);

  // Reordered and spaced, the same content has the same canonical text and digest.
  std::string spaced = text;
  const std::string version = "\"policyVersion\":3";
  spaced.erase(spaced.find("," + version), version.size() + 1);
  spaced = "{ " + version + ",\n" + spaced.substr(1, spaced.size() - 2) + " }";
  const HelperPolicyDocument reordered = parseHelperPolicy(spaced, "ferrow.app", 1);
  EXPECT_EQ(reordered.canonicalText, text);
  EXPECT_EQ(reordered.canonicalSha256, policy.canonicalSha256);
}

TEST(HelperPolicy, SchemaFaultsInOrderOfChecking) {
  const Case cases[] = {
      {"not json", [](JsonObject& p) { p["policyVersion"] = JsonValue::fromArray({}); }, "invalidPolicyJson"},
      {"extra", set("extra", JsonValue()), "unknownField:extra"},
      {"two missing, byte order first",
       [](JsonObject& p) {
         p.erase("policyId");
         p.erase("allowedStrategies");
       },
       "missingField:allowedStrategies"},
      {"missing and unknown",
       [](JsonObject& p) {
         p.erase("policyId");
         p["a"] = JsonValue();
       },
       "missingField:policyId"},
      {"version 0", set("policyVersion", JsonValue::fromInteger(0)), "invalidInteger:policyVersion"},
      {"version string", set("policyVersion", str("3")), "invalidPolicyJson"},
      {"rollback", set("policyVersion", JsonValue::fromInteger(1)), "policyRollback"},
      {"id two chars", set("policyId", str("ab")), "invalidIdentifier:policyId"},
      {"id upper", set("policyId", str("Ferrow")), "invalidIdentifier:policyId"},
      {"id 129", set("policyId", str(std::string(129, 'a'))), "invalidIdentifier:policyId"},
      {"id spaces", set("policyId", str("   ")), "invalidString:policyId"},
      {"id empty", set("helperServiceId", str("")), "invalidString:helperServiceId"},
      {"package case", set("applicationPackageId", str("ferrow.App")), "invalidIdentifier:applicationPackageId"},
      {"package other", set("applicationPackageId", str("ferrow.apq")), "applicationPackageIdMismatch"},
      {"signer upper sha256",
       set("allowedHelperSigner", object({{"kind", str("sha256")}, {"value", str(std::string(64, 'A'))}})),
       "invalidSigner"},
      {"signer kind", set("allowedHelperSigner", object({{"kind", str("gpg")}, {"value", str("x")}})), "invalidSigner"},
      {"signer wildcard",
       set("allowedApplicationSigner", object({{"kind", str("authenticodePublisher")}, {"value", str("Ferrow*")}})),
       "wildcardSigner"},
      {"signer third member",
       set("allowedApplicationSigner", object({{"kind", str("sha256")}, {"value", str("x")}, {"extra", str("y")}})),
       "unknownField:allowedApplicationSigner.extra"},
      {"signer blank value", set("allowedHelperSigner", object({{"kind", str("sha256")}, {"value", str("\t")}})),
       "invalidString:allowedHelperSigner.value"},
      {"signer not object", set("allowedHelperSigner", str("x")), "invalidPolicyJson"},
      {"classes empty", set("allowedTargetClasses", strings({})), "invalidArray:allowedTargetClasses"},
      {"classes empty string", set("allowedTargetClasses", strings({"desktop", ""})),
       "invalidString:allowedTargetClasses"},
      {"class unknown", set("allowedTargetClasses", strings({"desktop"})), "unknownTargetClass"},
      {"class twice", set("allowedTargetClasses", strings({"applicationDirectory", "applicationDirectory"})),
       "duplicateTargetClass"},
      {"root twice", set("allowedInstallRoots", strings({"/opt/a", "/opt/a"})), "duplicateInstallRoot"},
      {"keys empty", set("releaseRootPublicKeys", JsonValue::fromArray({})), "emptyReleaseRootPublicKeys"},
      {"key id space", set("releaseRootPublicKeys", JsonValue::fromArray({key("a b")})), "invalidReleaseKeyId"},
      {"key id slash", set("releaseRootPublicKeys", JsonValue::fromArray({key("a/b")})), "invalidReleaseKeyId"},
      {"key id twice", set("releaseRootPublicKeys", JsonValue::fromArray({key("k"), key("k")})),
       "duplicateReleaseKeyId"},
      {"key algorithm", set("releaseRootPublicKeys", JsonValue::fromArray({key("k", "Ed25519")})),
       "invalidReleaseKeyAlgorithm"},
      {"key number",
       set("releaseRootPublicKeys", JsonValue::fromArray({key("k", "ed25519", JsonValue::fromInteger(1))})),
       "invalidType:releaseRootPublicKeys.publicKeyBase64"},
      {"key 43", set("releaseRootPublicKeys", JsonValue::fromArray({key("k", "ed25519", str(std::string(43, 'A')))})),
       "emptyReleaseRootPublicKey"},
      {"key no pad",
       set("releaseRootPublicKeys", JsonValue::fromArray({key("k", "ed25519", str(std::string(44, 'A')))})),
       "emptyReleaseRootPublicKey"},
      {"key low bits",
       set("releaseRootPublicKeys", JsonValue::fromArray({key("k", "ed25519", str(std::string(42, 'A') + "B="))})),
       "emptyReleaseRootPublicKey"},
      {"key entry extra",
       set("releaseRootPublicKeys", JsonValue::fromArray({object({{"keyId", str("k")},
                                                                  {"algorithm", str("ed25519")},
                                                                  {"publicKeyBase64", str(kKey)},
                                                                  {"comment", str("x")}})})),
       "unknownField:releaseRootPublicKeys.comment"},
      {"strategies empty", set("allowedStrategies", JsonValue::fromArray({})), "emptyAllowedStrategies"},
      {"strategy unknown", set("allowedStrategies", JsonValue::fromArray({strategy("replace", "x")})),
       "unknownStrategy"},
      {"provider mismatch",
       set("allowedStrategies", JsonValue::fromArray({strategy("directoryReplace", "windowsInno")})),
       "strategyProviderMismatch"},
      {"pair twice",
       set("allowedStrategies", JsonValue::fromArray({strategy("directoryReplace", "platformDirectory"),
                                                      strategy("directoryReplace", "platformDirectory")})),
       "duplicateAllowedStrategy"},
      {"strategy entry missing", set("allowedStrategies", JsonValue::fromArray({object({{"strategy", str("x")}})})),
       "missingField:allowedStrategies.provider"},
      {"minimum protocol 0", set("minimumHelperProtocolVersion", JsonValue::fromInteger(0)),
       "invalidInteger:minimumHelperProtocolVersion"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorAfter(c.change), c.error) << c.name;
  EXPECT_EQ(policyErrorOf("{\"policyVersion\":1.0}"), "invalidPolicyJson");
  EXPECT_EQ(policyErrorOf("[]"), "invalidPolicyJson");
  EXPECT_EQ(errorAfter(set("policyId", str("a"))), "");
  EXPECT_EQ(
      errorAfter(set("allowedStrategies", JsonValue::fromArray({strategy("verifiedInstallerHandoff", "macosInstaller"),
                                                                strategy("verifiedInstallerHandoff", "windowsInno")}))),
      "");
}

TEST(HelperPolicy, PortablePoliciesMayNotElevate) {
  auto portable = [](JsonObject& p) {
    p["allowedInstallRoots"] = strings({});
    p["allowedTargetClasses"] = strings({"sameUserWritable"});
    p["allowedStrategies"] = JsonValue::fromArray(
        {strategy("directoryReplace", "platformDirectory"), strategy("singleFileReplace", "platformFile")});
  };
  EXPECT_EQ(errorAfter(portable), "");
  EXPECT_EQ(errorAfter([&](JsonObject& p) {
              portable(p);
              p["allowedTargetClasses"] = strings({"sameUserWritable", "protectedApplication"});
            }),
            "portablePolicyRequestsElevation");
  EXPECT_EQ(errorAfter([&](JsonObject& p) {
              portable(p);
              p["allowedStrategies"] = JsonValue::fromArray({strategy("verifiedInstallerHandoff", "windowsInno")});
            }),
            "portablePolicyRequestsElevation");
}

std::string rootError(std::string_view root, InstallRootRules rules) {
  try {
    validateInstallRoot(root, rules);
  } catch (const HelperPolicyError& error) {
    return error.code;
  }
  return "";
}

TEST(HelperPolicy, PosixInstallRoots) {
  const std::pair<std::string, std::string> cases[] = {
      {"/", "rootFilesystemAuthorization"},
      {"opt/ferrow", "relativeInstallRoot"},
      {"C:\\Apps", "relativeInstallRoot"},
      {"/opt/../etc", "invalidInstallRoot"},
      {"/opt/.", "invalidInstallRoot"},
      {"/opt/*", "invalidInstallRoot"},
      {"/opt/ferrow", ""},
      {"/opt//ferrow/", ""},
      {"/opt/a\\..", ""},
      {"/opt/..a", ""},
  };
  for (const auto& [root, error] : cases) EXPECT_EQ(rootError(root, InstallRootRules::posix), error) << root;
}

TEST(HelperPolicy, WindowsInstallRoots) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:", "rootFilesystemAuthorization"},
      {"C:\\", "rootFilesystemAuthorization"},
      {"c:/", "rootFilesystemAuthorization"},
      {"/", "rootFilesystemAuthorization"},
      {"Apps\\Ferrow", "relativeInstallRoot"},
      {"C:Apps", "relativeInstallRoot"},
      {"\\\\server\\share", "relativeInstallRoot"},
      {"C:\\Apps\\*", "invalidInstallRoot"},
      {"C:\\Apps\\..\\Windows", "invalidInstallRoot"},
      {"C:/Apps/./x", "invalidInstallRoot"},
      {"C:\\Apps\\Ferrow", ""},
      {"c:\\apps\\ferrow", ""},
      {"C:\\\\Apps", ""},
      {"/opt/ferrow", ""},
  };
  for (const auto& [root, error] : cases) EXPECT_EQ(rootError(root, InstallRootRules::windows), error) << root;
  // The same path in two cases is two roots.
  JsonObject policy = validPolicy();
  policy["allowedInstallRoots"] = strings({"C:\\Apps\\Ferrow", "c:\\apps\\ferrow"});
  EXPECT_EQ(policyErrorOf(serializeCanonicalJson(JsonValue::fromObject(std::move(policy))), InstallRootRules::windows),
            "");
}

}  // namespace helper_policy_test
}  // namespace ferrow::runtime::internal
