#include "install_helper/recovery/portable_transaction_locator.hpp"

#include "install_helper/recovery/portable_user_storage.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/contract_patterns.hpp"
#include "install_helper/transactions/os/relative_files.hpp"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace ferrow::recovery {
namespace {

namespace json = runtime::internal;

[[noreturn]] void failLocator(const std::string& message) {
  throw std::runtime_error("portable transaction index: " + message);
}

std::string locatorPathKey(std::string_view path) {
  std::string key = std::filesystem::path(path).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

void checkPortableLocatorAuthority(const PortableTransactionLocator& l) {
  const bool valid = l.schemaVersion == 1 && json::matchesWhole(l.transactionId, json::uuidV4Pattern()) &&
                     json::matchesWhole(l.policyId, json::contractIdentifierPattern()) &&
                     json::matchesWhole(l.packageId, json::contractIdentifierPattern()) &&
                     json::matchesWhole(l.indexBindingSha256, json::sha256HexPattern()) &&
                     json::matchesWhole(l.helperSha256, json::sha256HexPattern()) &&
                     json::matchesWhole(l.policySha256, json::sha256HexPattern());
  if (!valid) failLocator("portable transaction locator authority is invalid");
}

std::string writePortableTransactionLocator(const PortableTransactionLocator& l) {
  checkPortableLocatorAuthority(l);
  json::JsonObject object;
  object["schemaVersion"] = json::JsonValue::fromInteger(l.schemaVersion);
  object["transactionId"] = json::JsonValue::fromString(l.transactionId);
  object["indexBindingSha256"] = json::JsonValue::fromString(l.indexBindingSha256);
  object["policyId"] = json::JsonValue::fromString(l.policyId);
  object["packageId"] = json::JsonValue::fromString(l.packageId);
  object["helperSha256"] = json::JsonValue::fromString(l.helperSha256);
  object["policySha256"] = json::JsonValue::fromString(l.policySha256);
  return json::serializeCanonicalJson(json::JsonValue::fromObject(std::move(object)));
}

PortableTransactionLocator parsePortableTransactionLocator(std::string_view text) {
  try {
    const json::JsonValue value = json::parseJson(text);
    if (json::serializeCanonicalJson(value) != text) throw std::runtime_error("not canonical");
    if (value.asObject().size() != 7) throw std::runtime_error("keys");
    PortableTransactionLocator l;
    l.schemaVersion = value.at("schemaVersion").asInteger();
    l.transactionId = value.at("transactionId").asString();
    l.indexBindingSha256 = value.at("indexBindingSha256").asString();
    l.policyId = value.at("policyId").asString();
    l.packageId = value.at("packageId").asString();
    l.helperSha256 = value.at("helperSha256").asString();
    l.policySha256 = value.at("policySha256").asString();
    if (writePortableTransactionLocator(l) != text) throw std::runtime_error("encoding");
    return l;
  } catch (const std::exception&) {
    failLocator("portable transaction locator is invalid");
  }
}

void checkPortableLocatorId(std::string_view expectedId, std::string_view text) {
  if (parsePortableTransactionLocator(text).transactionId != expectedId) {
    failLocator("portable transaction locator ID changed");
  }
}

WindowsPortableValidPairDecision decidePortableLocatorPair(std::string_view current, std::string_view candidate) {
  return current == candidate ? WindowsPortableValidPairDecision::acceptCandidate
                              : WindowsPortableValidPairDecision::rejectPair;
}

std::string locatorHostIdentitySha256(const PortableTransactionLocator& l, std::string_view userSid) {
  return portableIndexSha256Hex("portable-recovery-host-v1\n" + l.policyId + "\n" + l.packageId + "\n" +
                                l.helperSha256 + "\n" + l.policySha256 + "\n" + std::string(userSid));
}

PortableLocatorEndpointBinding derivePortableLocatorEndpointBinding(const PortableTransactionLocator& locator,
                                                                    std::string_view userSid,
                                                                    std::string_view localAppDataPath) {
  checkPortableLocatorAuthority(locator);
  if (userSid.empty() || localAppDataPath.empty() || localAppDataPath.front() != '/' ||
      std::filesystem::path(localAppDataPath).lexically_normal().string() != localAppDataPath) {
    failLocator("portable transaction stable endpoint root is invalid");
  }
  PortableLocatorEndpointBinding b;
  b.locator = locator;
  b.userSid = std::string(userSid);
  b.localAppDataPath = std::string(localAppDataPath);
  const std::filesystem::path host = std::filesystem::path(localAppDataPath) / kPortableHostRootName /
                                     locatorHostIdentitySha256(locator, userSid) / locator.helperSha256;
  b.hostDirectory = host.string();
  b.helperPath = (host / kStableHelperName).string();
  b.policyPath = (host / kStablePolicyName).string();
  return b;
}

PortableTransactionLocator makeExpectedPortableLocator(std::string_view transactionId, const HelperPolicy& policy,
                                                       const PortableRecoveryEndpoint& endpoint) {
  PortableTransactionLocator l;
  l.transactionId = std::string(transactionId);
  l.indexBindingSha256 = computeIndexBindingSha256(policy);
  l.policyId = policy.policyId;
  l.packageId = policy.applicationPackageId;
  l.helperSha256 = endpoint.helperSha256;
  l.policySha256 = endpoint.policySha256;
  checkPortableLocatorAuthority(l);
  const PortableLocatorEndpointBinding b =
      derivePortableLocatorEndpointBinding(l, endpoint.userSid, endpoint.localAppDataPath);
  if (!policy.portable || endpoint.version != 1 || endpoint.policyId != l.policyId ||
      endpoint.applicationPackageId != l.packageId || policy.helperEndpointIdentitySha256 != endpoint.helperSha256 ||
      locatorHostIdentitySha256(l, endpoint.userSid) != endpoint.hostIdentitySha256 ||
      locatorPathKey(b.hostDirectory) != locatorPathKey(endpoint.hostDirectory) ||
      locatorPathKey(b.helperPath) != locatorPathKey(endpoint.helperPath) ||
      locatorPathKey(b.policyPath) != locatorPathKey(endpoint.policyPath)) {
    failLocator("portable transaction locator endpoint binding changed");
  }
  return l;
}

void PortableTransactionIndex::bindLocator(std::string_view transactionId, const HelperPolicy& policy,
                                           const PortableRecoveryEndpoint& endpoint, std::optional<uid_t> callerUid) {
  const PortableTransactionLocator expected = makeExpectedPortableLocator(transactionId, policy, endpoint);
  const uid_t user = ::geteuid();
  requireCallerIsCurrentUser(callerUid, user);
  std::string finalPath;
  const transactions::UniqueHandle localAppData = openRetainedLocalAppData(&finalPath);
  if (endpoint.userSid != userSidString(user) || locatorPathKey(endpoint.localAppDataPath) != locatorPathKey(finalPath)) {
    failLocator("portable transaction locator current-user root changed");
  }
  const auto root = openIndexComponent(localAppData.get(), "ferrow_portable_transactions_v1",
                                       IndexComponentDisposition::openOrCreate, user);
  const auto locators =
      openIndexComponent(root.get(), "transaction_locators", IndexComponentDisposition::openOrCreate, user);
  const auto folder = openIndexComponent(locators.get(), transactionId, IndexComponentDisposition::openOrCreate, user);
  const PortableDocumentValidator validator = [&](std::string_view text) { checkPortableLocatorId(transactionId, text); };
  const PortablePairRule rule = decidePortableLocatorPair;
  const std::optional<std::string> stored =
      decideCrashPair(folder.get(), "locator.json", "locator.next", kPortableLocatorLimit, user, validator, rule);
  const std::string expectedText = writePortableTransactionLocator(expected);
  if (stored) {
    if (*stored != expectedText) failLocator("portable transaction locator immutable binding changed");
    return;
  }
  NoWindowsPortableTransactionStoreFaultInjector none;
  writePortableRecordDurably(folder.get(), "locator.json", "locator.next", expectedText, kPortableLocatorLimit, user,
                             validator, rule, none);
  transactions::flushContainingDirectory(locators.get());
}

}  // namespace ferrow::recovery
