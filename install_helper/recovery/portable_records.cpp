#include "install_helper/recovery/portable_records.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/contract_patterns.hpp"
#include "install_helper/runtime/helper_endpoint_record.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/windows_path_text.hpp"
#include "install_helper/transactions/windows_transaction_journal.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace ferrow::recovery {
namespace {

namespace json = runtime::internal;

[[noreturn]] void failRecords(const std::string& message) {
  throw std::runtime_error("portable transaction index: " + message);
}

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> options) {
  return std::find(options.begin(), options.end(), value) != options.end();
}

bool isNonceText(std::string_view text) {
  return text.size() == 43 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
         });
}

bool isPid(const json::JsonValue& value) {
  return value.kind == json::JsonKind::integer && value.integer >= 1 && value.integer <= 4'294'967'295;
}
bool isStart(const json::JsonValue& value) { return value.kind == json::JsonKind::integer && value.integer >= 1; }
bool isText(const json::JsonValue& value) { return value.kind == json::JsonKind::string; }

bool isPortablePathHint(std::string_view path) {
  try {
    transactions::utf8ToWide(path);
  } catch (const std::exception&) {
    return false;
  }
  return path.size() >= 2 && path.front() == '/' && path.back() != '/' &&
         std::filesystem::path(path).lexically_normal().string() == path;
}

const std::set<std::string> kPortableRecordKeys{
    "callerProcessId",  "callerProcessStartIdentity", "executorProcessId", "executorProcessStartIdentity",
    "helperEndpointIdentitySha256", "journalCanonical", "journalSha256", "packageId", "policyId", "recordState",
    "recoveryReadyNonce", "relaunchState", "schemaVersion", "targetPathHint", "transactionId", "transactionKind",
    "verifiedOutcome"};
const std::set<std::string> kPortableClaimKeys{"callerProcessId",   "callerProcessStartIdentity",
                                               "claimNonce",        "resolverProcessId",
                                               "resolverProcessStartIdentity", "schemaVersion",
                                               "state",             "transactionId"};

bool hasExactKeys(const json::JsonValue& value, const std::set<std::string>& keys) {
  if (value.kind != json::JsonKind::object || value.object.size() != keys.size()) return false;
  return std::all_of(keys.begin(), keys.end(), [&](const std::string& key) { return value.object.contains(key); });
}

std::string subsetText(const json::JsonValue& value, std::initializer_list<const char*> keys) {
  json::JsonObject object;
  for (const char* key : keys) object[key] = value.at(key);
  return json::serializeCanonicalJson(json::JsonValue::fromObject(std::move(object)));
}

json::JsonValue canonicalOrThrow(std::string_view text, const char* message) {
  json::JsonValue value = json::parseJson(text);
  if (json::serializeCanonicalJson(value) != text) failRecords(message);
  return value;
}

json::JsonValue checkedRecord(const HelperPolicy& policy, std::string_view transactionId, std::string_view text) {
  json::JsonValue v = canonicalOrThrow(text, "record is not canonical JSON");
  auto bindingHolds = [&] {
    if (!hasExactKeys(v, kPortableRecordKeys)) return false;
    const auto& o = v.object;
    for (const char* key : {"transactionId", "transactionKind", "policyId", "packageId", "helperEndpointIdentitySha256",
                            "recoveryReadyNonce", "targetPathHint", "recordState", "relaunchState", "verifiedOutcome",
                            "journalCanonical", "journalSha256"}) {
      if (!isText(o.at(key))) return false;
    }
    const std::string& state = o.at("recordState").string;
    const std::string& relaunch = o.at("relaunchState").string;
    const std::string& outcome = o.at("verifiedOutcome").string;
    const std::string_view expectedOutcome = isOneOf(state, {"completed", "completedCleanupPending"}) ? "newTarget"
                                             : isOneOf(state, {"rolledBack", "rolledBackCleanupPending"})
                                                 ? "oldTarget"
                                                 : "none";
    return o.at("schemaVersion").kind == json::JsonKind::integer && o.at("schemaVersion").integer == 4 &&
           o.at("transactionId").string == transactionId && o.at("transactionKind").string == "directoryReplace" &&
           o.at("policyId").string == policy.policyId && o.at("packageId").string == policy.applicationPackageId &&
           o.at("helperEndpointIdentitySha256").string == policy.helperEndpointIdentitySha256 &&
           isPid(o.at("executorProcessId")) && isPid(o.at("callerProcessId")) &&
           isStart(o.at("executorProcessStartIdentity")) && isStart(o.at("callerProcessStartIdentity")) &&
           isNonceText(o.at("recoveryReadyNonce").string) && isPortablePathHint(o.at("targetPathHint").string) &&
           isOneOf(state, {"preparing", "prepared", "commitAccepted", "cancelling", "completedCleanupPending",
                           "rolledBackCleanupPending", "completed", "rolledBack", "manualActionRequired"}) &&
           isOneOf(relaunch, {"notRequested", "launchPending", "launchAttempting", "launched", "launchFailed"}) &&
           json::matchesWhole(o.at("journalSha256").string, json::sha256HexPattern()) &&
           !o.at("journalCanonical").string.empty() && outcome == expectedOutcome &&
           !(isOneOf(state, {"commitAccepted", "completedCleanupPending", "completed"}) && relaunch == "notRequested") &&
           (!isOneOf(relaunch, {"launchAttempting", "launched", "launchFailed"}) ||
            isOneOf(state, {"completed", "rolledBack"})) &&
           o.at("journalSha256").string == portableIndexSha256Hex(o.at("journalCanonical").string);
  };
  if (!bindingHolds()) failRecords("record authority binding changed");
  const auto journal = transactions::parseWindowsTransactionJournal(v.at("journalCanonical").string);
  const std::string& hint = v.at("targetPathHint").string;
  if (journal.transactionId != transactionId ||
      journal.ownerProcessId != static_cast<std::uint32_t>(v.at("executorProcessId").integer) ||
      journal.ownerProcessStartIdentity != static_cast<std::uint64_t>(v.at("executorProcessStartIdentity").integer) ||
      journal.targetName != hint.substr(hint.find_last_of('/') + 1)) {
    failRecords("record journal authority binding changed");
  }
  return v;
}

json::JsonValue checkedClaim(std::string_view transactionId, std::string_view text) {
  json::JsonValue v = canonicalOrThrow(text, "resolver claim is not canonical JSON");
  const bool holds = hasExactKeys(v, kPortableClaimKeys) && v.at("schemaVersion").kind == json::JsonKind::integer &&
                     v.at("schemaVersion").integer == 1 && isText(v.at("transactionId")) &&
                     v.at("transactionId").string == transactionId && isPid(v.at("resolverProcessId")) &&
                     isPid(v.at("callerProcessId")) && isStart(v.at("resolverProcessStartIdentity")) &&
                     isStart(v.at("callerProcessStartIdentity")) && isText(v.at("claimNonce")) &&
                     isNonceText(v.at("claimNonce").string) && isText(v.at("state")) &&
                     isOneOf(v.at("state").string, {"claimed", "consumed"});
  if (!holds) failRecords("resolver claim authority binding changed");
  return v;
}

bool isRelaunchStepAllowed(std::string_view state, std::string_view from, std::string_view to) {
  if (from == to) return true;
  if (from == "notRequested" && to == "launchPending") return state != "manualActionRequired";
  const bool terminalOutcome = isOneOf(state, {"completed", "rolledBack"});
  if (from == "launchPending" && to == "launchAttempting") return terminalOutcome;
  if (from == "launchAttempting" && isOneOf(to, {"launched", "launchFailed"})) return terminalOutcome;
  return false;
}

}  // namespace

void parsePortableTransactionRecord(const HelperPolicy& policy, std::string_view transactionId, std::string_view text) {
  checkedRecord(policy, transactionId, text);
}

void parsePortableResolverClaim(std::string_view transactionId, std::string_view text) {
  checkedClaim(transactionId, text);
}

PortableRecordProjection projectPortableRecord(const HelperPolicy& policy, std::string_view transactionId,
                                               std::string_view text) {
  const json::JsonValue v = checkedRecord(policy, transactionId, text);
  return {.immutable = subsetText(v, {"callerProcessId", "callerProcessStartIdentity", "executorProcessId",
                                      "executorProcessStartIdentity", "helperEndpointIdentitySha256",
                                      "journalCanonical", "journalSha256", "packageId", "policyId",
                                      "recoveryReadyNonce", "schemaVersion", "targetPathHint", "transactionId",
                                      "transactionKind"}),
          .recordState = v.at("recordState").string,
          .verifiedOutcome = v.at("verifiedOutcome").string,
          .relaunchState = v.at("relaunchState").string};
}

PortableClaimProjection projectPortableResolverClaim(std::string_view transactionId, std::string_view text) {
  const json::JsonValue v = checkedClaim(transactionId, text);
  return {.immutable = subsetText(v, {"callerProcessId", "callerProcessStartIdentity", "schemaVersion", "transactionId"}),
          .resolver = subsetText(v, {"claimNonce", "resolverProcessId", "resolverProcessStartIdentity"}),
          .state = v.at("state").string};
}

bool isPortableRecordForwardTransition(const PortableRecordProjection& current,
                                       const PortableRecordProjection& candidate) {
  if (current.immutable != candidate.immutable) return false;
  const std::string& from = current.recordState;
  const std::string& to = candidate.recordState;
  if (from == to) {
    return current.verifiedOutcome == candidate.verifiedOutcome &&
           isRelaunchStepAllowed(from, current.relaunchState, candidate.relaunchState);
  }
  const bool relaunchKept = current.relaunchState == candidate.relaunchState;
  auto outcomes = [&](std::string_view before, std::string_view after) {
    return current.verifiedOutcome == before && candidate.verifiedOutcome == after;
  };
  if (to == "manualActionRequired") {
    return !isOneOf(from, {"completed", "rolledBack"}) && candidate.verifiedOutcome == "none" && relaunchKept;
  }
  if (from == "preparing" && to == "prepared") return outcomes("none", "none") && relaunchKept;
  if (isOneOf(from, {"preparing", "prepared", "commitAccepted"}) && to == "cancelling") {
    return outcomes("none", "none") && relaunchKept;
  }
  if (from == "prepared" && to == "commitAccepted") {
    return outcomes("none", "none") && candidate.relaunchState == "launchPending" &&
           isOneOf(current.relaunchState, {"notRequested", "launchPending"});
  }
  if (from == "commitAccepted" && to == "completedCleanupPending") return outcomes("none", "newTarget") && relaunchKept;
  if (from == "cancelling" && to == "rolledBackCleanupPending") return outcomes("none", "oldTarget") && relaunchKept;
  if (from == "completedCleanupPending" && to == "completed") return outcomes("newTarget", "newTarget") && relaunchKept;
  if (from == "rolledBackCleanupPending" && to == "rolledBack") return outcomes("oldTarget", "oldTarget") && relaunchKept;
  return false;
}

WindowsPortableValidPairDecision decidePortableRecordPair(const HelperPolicy& policy, std::string_view transactionId,
                                                          std::string_view current, std::string_view candidate) {
  return isPortableRecordForwardTransition(projectPortableRecord(policy, transactionId, current),
                                           projectPortableRecord(policy, transactionId, candidate))
             ? WindowsPortableValidPairDecision::acceptCandidate
             : WindowsPortableValidPairDecision::rejectPair;
}

WindowsPortableValidPairDecision decidePortableResolverClaimPair(std::string_view transactionId,
                                                                 std::string_view current, std::string_view candidate) {
  const PortableClaimProjection before = projectPortableResolverClaim(transactionId, current);
  const PortableClaimProjection after = projectPortableResolverClaim(transactionId, candidate);
  using Decision = WindowsPortableValidPairDecision;
  if (before.immutable != after.immutable) return Decision::rejectPair;
  const bool sameResolverConsumed = after.state == "consumed" && after.resolver == before.resolver;
  if (before.state == "consumed") return sameResolverConsumed ? Decision::acceptCandidate : Decision::rejectPair;
  return after.state == "claimed" || sameResolverConsumed ? Decision::acceptCandidate : Decision::rejectPair;
}

int classifyPortableRecoveryCaller(const HelperPolicy& policy, std::string_view transactionId,
                                   std::string_view recordText, const helper::VerifiedExecutableIdentity& identity,
                                   std::string_view callerPath, bool pathMatches) {
  try {
    const json::JsonValue record = checkedRecord(policy, transactionId, recordText);
    const auto journal = transactions::parseWindowsTransactionJournal(record.at("journalCanonical").string);
    const auto& expected = journal.expectedPayloadIdentity;
    std::string expectedPath = record.at("targetPathHint").string;
    if (!expectedPath.ends_with('/')) expectedPath += '/';
    expectedPath += expected.executableRelativePath;
    if (!policy.portable || !identity.trusted || !pathMatches ||
        !json::matchesWhole(identity.sha256, json::sha256HexPattern()) ||
        !helper::isLinuxNormalAbsolutePath(expectedPath) || callerPath != expectedPath ||
        identity.path != expectedPath) {
      return 2;
    }
    if (policy.allowedApplicationSigner.kind == "sha256" && policy.allowedApplicationSigner.value == identity.sha256) {
      return 0;
    }
    if (identity.sha256 == expected.executableSha256 && identity.publisher == expected.authenticodePublisher) return 1;
    return 2;
  } catch (const std::exception&) {
    return 2;
  }
}

// The record and claim files of one transaction directory.

void PortableTransactionIndex::createRecordFile(std::string_view transactionId, std::string_view text) const {
  const transactions::UniqueHandle directory = openTransactionDirectory(transactionId, true);
  if (!directory.valid()) failRecords("transaction directory is unavailable");
  faultInjector_->inject(0);
  if (transactions::relativeEntryExists(directory.get(), "record.json")) failRecords("transaction ID already exists");
  writePortableRecordDurably(
      directory.get(), "record.json", "record.next", text, kPortableRecordLimit, user_,
      [&](std::string_view t) { parsePortableTransactionRecord(policy_, transactionId, t); },
      [&](std::string_view a, std::string_view b) { return decidePortableRecordPair(policy_, transactionId, a, b); },
      *faultInjector_);
  transactions::flushContainingDirectory(generationDirectory_.get());
}

std::optional<std::string> PortableTransactionIndex::readRecordFile(std::string_view transactionId) const {
  const transactions::UniqueHandle directory = openTransactionDirectory(transactionId, false);
  if (!directory.valid()) return std::nullopt;
  return decideCrashPair(
      directory.get(), "record.json", "record.next", kPortableRecordLimit, user_,
      [&](std::string_view t) { parsePortableTransactionRecord(policy_, transactionId, t); },
      [&](std::string_view a, std::string_view b) { return decidePortableRecordPair(policy_, transactionId, a, b); });
}

void PortableTransactionIndex::updateRecordFile(std::string_view transactionId, std::string_view text) const {
  const transactions::UniqueHandle directory = openTransactionDirectory(transactionId, false);
  if (!directory.valid()) failRecords("transaction record is unavailable");
  const PortableDocumentValidator validator = [&](std::string_view t) {
    parsePortableTransactionRecord(policy_, transactionId, t);
  };
  const PortablePairRule rule = [&](std::string_view a, std::string_view b) {
    return decidePortableRecordPair(policy_, transactionId, a, b);
  };
  if (!decideCrashPair(directory.get(), "record.json", "record.next", kPortableRecordLimit, user_, validator, rule)) {
    failRecords("transaction record is unavailable");
  }
  writePortableRecordDurably(directory.get(), "record.json", "record.next", text, kPortableRecordLimit, user_,
                             validator, rule, *faultInjector_);
}

std::optional<std::string> PortableTransactionIndex::readResolverClaimFile(std::string_view transactionId) const {
  const transactions::UniqueHandle directory = openTransactionDirectory(transactionId, false);
  if (!directory.valid()) return std::nullopt;
  return decideCrashPair(
      directory.get(), "resolver_claim.json", "resolver_claim.next", kPortableResolverClaimLimit, user_,
      [&](std::string_view t) { parsePortableResolverClaim(transactionId, t); },
      [&](std::string_view a, std::string_view b) { return decidePortableResolverClaimPair(transactionId, a, b); });
}

void PortableTransactionIndex::updateResolverClaimFile(std::string_view transactionId, std::string_view text) const {
  const transactions::UniqueHandle directory = openTransactionDirectory(transactionId, false);
  if (!directory.valid()) failRecords("resolver transaction is unavailable");
  writePortableRecordDurably(
      directory.get(), "resolver_claim.json", "resolver_claim.next", text, kPortableResolverClaimLimit, user_,
      [&](std::string_view t) { parsePortableResolverClaim(transactionId, t); },
      [&](std::string_view a, std::string_view b) { return decidePortableResolverClaimPair(transactionId, a, b); },
      *faultInjector_);
}

}  // namespace ferrow::recovery
