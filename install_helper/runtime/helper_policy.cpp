#include "install_helper/runtime/helper_policy.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/contract_patterns.hpp"
#include "install_helper/runtime/install_request.hpp"
#include "install_helper/runtime/install_request_parts.hpp"
#include "install_helper/runtime/release_readers.hpp"
#include "platform/crypto/sha256.hpp"

#include <algorithm>
#include <initializer_list>

namespace ferrow::runtime::internal {

namespace helper_policy_detail {

[[noreturn]] void fail(const std::string& code) { throw HelperPolicyError(code); }

bool isPolicySpace(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

template <typename T>
bool repeatsEarlier(const std::vector<T>& items, std::size_t index) {
  return std::find(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(index), items[index]) !=
         items.begin() + static_cast<std::ptrdiff_t>(index);
}

/// Absent members are reported first in byte order, then unknown ones in byte order.
void requirePolicyFields(const JsonValue& value, std::initializer_list<std::string_view> allowed,
                         std::string_view prefix) {
  const JsonObject& object = value.asObject();
  std::vector<std::string_view> sorted(allowed);
  std::sort(sorted.begin(), sorted.end());
  for (std::string_view name : sorted) {
    if (!object.contains(name)) fail("missingField:" + joinFieldPath(prefix, name));
  }
  for (const auto& [name, member] : object) {
    if (std::find(sorted.begin(), sorted.end(), name) == sorted.end())
      fail("unknownField:" + joinFieldPath(prefix, name));
  }
}

std::string requirePolicyString(const JsonValue& object, std::string_view name, std::string_view path) {
  const std::string& text = object.at(name).asString();
  if (std::all_of(text.begin(), text.end(), isPolicySpace)) fail("invalidString:" + std::string(path));
  return text;
}

std::string requirePolicyIdentifier(const JsonValue& object, std::string_view name) {
  std::string text = requirePolicyString(object, name, name);
  if (!matchesWhole(text, policyIdentifierPattern())) fail("invalidIdentifier:" + std::string(name));
  return text;
}

std::vector<std::string> requirePolicyStringArray(const JsonValue& object, std::string_view name, bool mayBeEmpty) {
  const JsonArray& elements = object.at(name).asArray();
  if (elements.empty() && !mayBeEmpty) fail("invalidArray:" + std::string(name));
  std::vector<std::string> strings;
  for (const JsonValue& element : elements) {
    const std::string& text = element.asString();
    if (text.empty()) fail("invalidString:" + std::string(name));
    strings.push_back(text);
  }
  return strings;
}

AllowedSigner parseAllowedSigner(const JsonValue& document, std::string_view name) {
  const JsonValue& value = document.at(name);
  requirePolicyFields(value, {"kind", "value"}, name);
  AllowedSigner signer;
  signer.kind = requirePolicyString(value, "kind", joinFieldPath(name, "kind"));
  signer.value = requirePolicyString(value, "value", joinFieldPath(name, "value"));
  if (signer.kind != "appleDesignatedRequirement" && signer.kind != "authenticodePublisher" &&
      signer.kind != "sha256") {
    fail("invalidSigner");
  }
  if (signer.value.find_first_of("*?") != std::string::npos) fail("wildcardSigner");
  if (signer.kind == "sha256" && !matchesWhole(signer.value, sha256HexPattern())) fail("invalidSigner");
  return signer;
}

bool isCanonicalKeyBase64(std::string_view text) {
  return text.size() == 44 && text.back() == '=' &&
         std::all_of(text.begin(), text.begin() + 43, [](char c) { return standardBase64Value(c) >= 0; }) &&
         (standardBase64Value(text[42]) & 0x3) == 0;
}

std::vector<ReleaseRootPublicKey> parseReleaseRootPublicKeys(const JsonValue& document) {
  const JsonArray& entries = document.at("releaseRootPublicKeys").asArray();
  if (entries.empty()) fail("emptyReleaseRootPublicKeys");
  std::vector<ReleaseRootPublicKey> keys;
  for (const JsonValue& entry : entries) {
    requirePolicyFields(entry, {"algorithm", "keyId", "publicKeyBase64"}, "releaseRootPublicKeys");
    ReleaseRootPublicKey key;
    key.keyId = requirePolicyString(entry, "keyId", joinFieldPath("releaseRootPublicKeys", "keyId"));
    if (!matchesWhole(key.keyId, releaseKeyIdPattern())) fail("invalidReleaseKeyId");
    for (const ReleaseRootPublicKey& earlier : keys) {
      if (earlier.keyId == key.keyId) fail("duplicateReleaseKeyId");
    }
    key.algorithm = requirePolicyString(entry, "algorithm", joinFieldPath("releaseRootPublicKeys", "algorithm"));
    if (key.algorithm != "ed25519") fail("invalidReleaseKeyAlgorithm");
    const JsonValue& publicKey = entry.at("publicKeyBase64");
    if (publicKey.kind != JsonKind::string)
      fail("invalidType:" + joinFieldPath("releaseRootPublicKeys", "publicKeyBase64"));
    if (!isCanonicalKeyBase64(publicKey.string)) fail("emptyReleaseRootPublicKey");
    key.publicKeyBase64 = publicKey.string;
    keys.push_back(std::move(key));
  }
  return keys;
}

std::vector<AllowedStrategy> parseAllowedStrategies(const JsonValue& document) {
  const JsonArray& entries = document.at("allowedStrategies").asArray();
  if (entries.empty()) fail("emptyAllowedStrategies");
  std::vector<AllowedStrategy> strategies;
  for (const JsonValue& entry : entries) {
    requirePolicyFields(entry, {"provider", "strategy"}, "allowedStrategies");
    AllowedStrategy pair;
    pair.strategy = requirePolicyString(entry, "strategy", joinFieldPath("allowedStrategies", "strategy"));
    if (!isRequestStrategyName(pair.strategy)) fail("unknownStrategy");
    pair.provider = requirePolicyString(entry, "provider", joinFieldPath("allowedStrategies", "provider"));
    if (!strategyAllowsProvider(pair.strategy, pair.provider)) fail("strategyProviderMismatch");
    if (std::find(strategies.begin(), strategies.end(), pair) != strategies.end()) fail("duplicateAllowedStrategy");
    strategies.push_back(std::move(pair));
  }
  return strategies;
}

std::int64_t requirePolicyVersionAtLeastOne(const JsonValue& document, std::string_view name) {
  const std::int64_t value = document.at(name).asInteger();
  if (value < 1) fail("invalidInteger:" + std::string(name));
  return value;
}

bool hasDotSegment(std::string_view root, std::string_view separators) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = root.find_first_of(separators, start);
    const std::string_view segment =
        root.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (segment == "." || segment == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

}  // namespace helper_policy_detail

void validateInstallRoot(std::string_view root, InstallRootRules rules) {
  using helper_policy_detail::fail;
  const bool windows = rules == InstallRootRules::windows;
  if (root == "/" || (windows && matchesWhole(root, driveRootPattern()))) fail("rootFilesystemAuthorization");
  const bool absolute = root.starts_with('/') || (windows && matchesPrefix(root, drivePrefixPattern()));
  if (!absolute) fail("relativeInstallRoot");
  if (root.find_first_of("*?") != std::string_view::npos) fail("invalidInstallRoot");
  if (helper_policy_detail::hasDotSegment(root, windows ? "/\\" : "/")) fail("invalidInstallRoot");
}

HelperPolicyDocument parseHelperPolicy(std::string_view text, std::string_view expectedApplicationPackageId,
                                       std::int64_t minimumPolicyVersion, InstallRootRules rules) {
  using namespace helper_policy_detail;
  try {
    const JsonValue document = parseJson(text);
    requirePolicyFields(
        document,
        {"policyVersion", "policyId", "applicationPackageId", "helperServiceId", "allowedApplicationSigner",
         "allowedHelperSigner", "allowedTargetClasses", "allowedInstallRoots", "releaseRootPublicKeys",
         "allowedStrategies", "minimumHelperProtocolVersion"},
        "");
    HelperPolicyDocument policy;
    policy.policyVersion = requirePolicyVersionAtLeastOne(document, "policyVersion");
    if (policy.policyVersion < minimumPolicyVersion) fail("policyRollback");
    policy.policyId = requirePolicyIdentifier(document, "policyId");
    policy.applicationPackageId = requirePolicyIdentifier(document, "applicationPackageId");
    if (policy.applicationPackageId != expectedApplicationPackageId) fail("applicationPackageIdMismatch");
    policy.helperServiceId = requirePolicyIdentifier(document, "helperServiceId");
    policy.allowedApplicationSigner = parseAllowedSigner(document, "allowedApplicationSigner");
    policy.allowedHelperSigner = parseAllowedSigner(document, "allowedHelperSigner");

    policy.allowedTargetClasses = requirePolicyStringArray(document, "allowedTargetClasses", false);
    for (std::size_t i = 0; i < policy.allowedTargetClasses.size(); ++i) {
      if (!isTargetClassName(policy.allowedTargetClasses[i])) fail("unknownTargetClass");
      if (repeatsEarlier(policy.allowedTargetClasses, i)) fail("duplicateTargetClass");
    }
    policy.allowedInstallRoots = requirePolicyStringArray(document, "allowedInstallRoots", true);
    for (std::size_t i = 0; i < policy.allowedInstallRoots.size(); ++i) {
      validateInstallRoot(policy.allowedInstallRoots[i], rules);
      if (repeatsEarlier(policy.allowedInstallRoots, i)) fail("duplicateInstallRoot");
    }
    policy.releaseRootPublicKeys = parseReleaseRootPublicKeys(document);
    policy.allowedStrategies = parseAllowedStrategies(document);
    policy.minimumHelperProtocolVersion = requirePolicyVersionAtLeastOne(document, "minimumHelperProtocolVersion");

    if (policy.allowedInstallRoots.empty()) {
      const bool elevates =
          std::any_of(policy.allowedTargetClasses.begin(), policy.allowedTargetClasses.end(),
                      [](const std::string& c) { return c != "sameUserWritable"; }) ||
          std::any_of(policy.allowedStrategies.begin(), policy.allowedStrategies.end(), [](const AllowedStrategy& s) {
            return s.strategy != "directoryReplace" && s.strategy != "singleFileReplace";
          });
      if (elevates) fail("portablePolicyRequestsElevation");
    }
    policy.canonicalText = serializeCanonicalJson(document);
    policy.canonicalSha256 = tarvik::platform::toHex(tarvik::platform::sha256(policy.canonicalText));
    return policy;
  } catch (const JsonError&) {
    fail("invalidPolicyJson");
  }
}

}  // namespace ferrow::runtime::internal
