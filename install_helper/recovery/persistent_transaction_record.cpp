#include "install_helper/recovery/persistent_transaction_record.hpp"

#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/contract_patterns.hpp"
#include "install_helper/transactions/inno_journal.hpp"
#include "install_helper/transactions/windows_path_text.hpp"
#include "install_helper/transactions/windows_transaction_journal.hpp"
#include "platform/crypto/sha256.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>

namespace ferrow::recovery {
namespace {

namespace json = runtime::internal;
using Error = WindowsPersistentRecoveryError;

constexpr std::int64_t kMaxProcessId = 4'294'967'295;

constexpr std::array<std::string_view, 9> kRecordStates{
    "preparing", "prepared", "commitAccepted", "cancelling", "completedCleanupPending", "rolledBackCleanupPending",
    "completed", "rolledBack", "manualActionRequired"};
constexpr std::array<std::string_view, 5> kRelaunchStates{"notRequested", "launchPending", "launchAttempting",
                                                          "launched", "launchFailed"};

bool oneOf(std::string_view value, std::initializer_list<std::string_view> options) {
  return std::find(options.begin(), options.end(), value) != options.end();
}

bool isBase64UrlToken(std::string_view text) {
  return text.size() == 43 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
         });
}

bool isSha256Hex(std::string_view text) { return json::matchesWhole(text, json::sha256HexPattern()); }

bool isProcessId(std::int64_t value) { return value >= 1 && value <= kMaxProcessId; }

bool pathHintFollowsRules(std::string_view path) {
  if (path.size() < 2 || path.front() != '/' || path.back() == '/' || path.find('\0') != std::string_view::npos) {
    return false;
  }
  return std::filesystem::path(path).lexically_normal().string() == path;
}

std::string lastElement(std::string_view path) { return std::string(path.substr(path.find_last_of('/') + 1)); }

std::set<std::string> keysOf(const json::JsonObject& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object) keys.insert(key);
  return keys;
}

const std::set<std::string>& recordKeys(bool withKind) {
  static const std::set<std::string> schema3{
      "callerProcessId",   "callerProcessStartIdentity", "executorProcessId", "executorProcessStartIdentity",
      "helperEndpointIdentitySha256", "journalCanonical", "journalSha256", "packageId", "policyId", "recordState",
      "recoveryReadyNonce", "relaunchState", "schemaVersion", "targetPathHint", "transactionId", "verifiedOutcome"};
  static const std::set<std::string> schema4 = [] {
    std::set<std::string> keys = schema3;
    keys.insert("transactionKind");
    return keys;
  }();
  return withKind ? schema4 : schema3;
}

const std::set<std::string> kClaimKeys{"callerProcessId", "callerProcessStartIdentity", "claimNonce",
                                       "resolverProcessId", "resolverProcessStartIdentity", "schemaVersion", "state",
                                       "transactionId"};

std::string validUtf8OrThrow(std::string_view text) {
  try {
    transactions::utf8ToWide(text);
  } catch (const std::exception&) {
    throw Error("persistent UTF-8 value is invalid");
  }
  return std::string(text);
}

}  // namespace

bool isTerminalRecordState(std::string_view state) {
  return oneOf(state, {"completed", "rolledBack", "manualActionRequired"});
}

bool isPersistentRecordState(std::string_view state) {
  return std::find(kRecordStates.begin(), kRecordStates.end(), state) != kRecordStates.end();
}

bool isPersistentRelaunchState(std::string_view state) {
  return std::find(kRelaunchStates.begin(), kRelaunchStates.end(), state) != kRelaunchStates.end();
}

void validateTransactionId(std::string_view transactionId) {
  if (!json::matchesWhole(transactionId, json::uuidV4Pattern())) throw Error("transaction ID is invalid");
}

std::string decodePersistentTargetPathHint(std::string_view text) {
  if (text.empty()) throw Error("persistent UTF-8 value is invalid");
  std::string path = validUtf8OrThrow(text);
  if (!pathHintFollowsRules(path)) throw Error("persistent target path hint is invalid");
  return path;
}

bool checkPersistentJournalBinding(const PersistentTransactionRecord& record) {
  if (tarvik::platform::toHex(tarvik::platform::sha256(record.journalCanonical)) != record.journalSha256) {
    throw Error("persistent transaction journal digest binding is invalid");
  }
  try {
    if (record.transactionKind == "directoryReplace") {
      const auto journal = transactions::parseWindowsTransactionJournal(record.journalCanonical);
      if (journal.transactionId != record.transactionId ||
          journal.ownerProcessId != static_cast<std::uint32_t>(record.executorProcessId) ||
          journal.ownerProcessStartIdentity != static_cast<std::uint64_t>(record.executorProcessStartIdentity) ||
          journal.targetName != lastElement(record.targetPathHint) ||
          journal.expectedPayloadIdentity.packageId != record.packageId) {
        throw Error("persistent directory journal binding is invalid");
      }
      return true;
    }
    if (record.transactionKind == "windowsInno") {
      const auto journal = transactions::parseWindowsInnoJournal(record.journalCanonical);
      if (journal.transactionId != record.transactionId || journal.packageId != record.packageId ||
          journal.ownerProcessId != static_cast<std::uint32_t>(record.executorProcessId) ||
          journal.ownerProcessStartIdentity != record.executorProcessStartIdentity ||
          std::filesystem::path(journal.targetPath) != std::filesystem::path(record.targetPathHint)) {
        throw Error("persistent protected Inno journal binding is invalid");
      }
      return journal.install.relaunchAfterInstall;
    }
  } catch (const Error&) {
    throw;
  } catch (const std::exception&) {
    throw Error("persistent transaction journal binding is invalid");
  }
  throw Error("persistent transaction kind is invalid");
}

std::string writePersistentTransactionRecord(const PersistentTransactionRecord& record) {
  const auto& r = record;
  const bool shapeValid =
      (r.schemaVersion == 4 || (r.schemaVersion == 3 && r.transactionKind == "directoryReplace")) &&
      json::matchesWhole(r.transactionId, json::uuidV4Pattern()) &&
      oneOf(r.transactionKind, {"directoryReplace", "windowsInno"}) && !r.policyId.empty() && !r.packageId.empty() &&
      isSha256Hex(r.helperEndpointIdentitySha256) && isProcessId(r.executorProcessId) &&
      isProcessId(r.callerProcessId) && r.executorProcessStartIdentity >= 1 && r.callerProcessStartIdentity >= 1 &&
      isBase64UrlToken(r.recoveryReadyNonce) && pathHintFollowsRules(r.targetPathHint) &&
      isPersistentRecordState(r.recordState) && isPersistentRelaunchState(r.relaunchState) &&
      isSha256Hex(r.journalSha256);
  if (!shapeValid) throw Error("persistent transaction record is invalid");

  const std::string_view expectedOutcome = oneOf(r.recordState, {"completed", "completedCleanupPending"}) ? "newTarget"
                                           : oneOf(r.recordState, {"rolledBack", "rolledBackCleanupPending"})
                                               ? "oldTarget"
                                               : "none";
  if (r.verifiedOutcome != expectedOutcome) throw Error("persistent transaction outcome binding is invalid");

  const bool relaunchRequested = checkPersistentJournalBinding(r);
  const bool relaunchBound =
      relaunchRequested ? !(oneOf(r.recordState, {"commitAccepted", "completedCleanupPending", "completed"}) &&
                            r.relaunchState == "notRequested")
                        : r.relaunchState == "notRequested";
  const bool attemptBound = !oneOf(r.relaunchState, {"launchAttempting", "launched", "launchFailed"}) ||
                            oneOf(r.recordState, {"completed", "rolledBack"});
  if (!relaunchBound || !attemptBound) throw Error("persistent transaction relaunch binding is invalid");
  if (r.journalCanonical.empty()) throw Error("persistent transaction journal binding is missing");

  json::JsonObject object;
  auto text = [&](const char* key, const std::string& value) { object[key] = json::JsonValue::fromString(value); };
  auto integer = [&](const char* key, std::int64_t value) { object[key] = json::JsonValue::fromInteger(value); };
  integer("schemaVersion", r.schemaVersion);
  text("transactionId", r.transactionId);
  if (r.schemaVersion == 4) text("transactionKind", r.transactionKind);
  text("policyId", r.policyId);
  text("packageId", r.packageId);
  text("helperEndpointIdentitySha256", r.helperEndpointIdentitySha256);
  integer("executorProcessId", r.executorProcessId);
  integer("executorProcessStartIdentity", r.executorProcessStartIdentity);
  integer("callerProcessId", r.callerProcessId);
  integer("callerProcessStartIdentity", r.callerProcessStartIdentity);
  text("recoveryReadyNonce", r.recoveryReadyNonce);
  text("targetPathHint", validUtf8OrThrow(r.targetPathHint));
  text("recordState", r.recordState);
  text("verifiedOutcome", r.verifiedOutcome);
  text("relaunchState", r.relaunchState);
  text("journalCanonical", r.journalCanonical);
  text("journalSha256", r.journalSha256);
  return json::serializeCanonicalJson(json::JsonValue::fromObject(std::move(object)));
}

PersistentTransactionRecord parsePersistentTransactionRecord(std::string_view text) {
  if (text.empty() || text.size() > kMaxPersistentRecordBytes) {
    throw Error("persistent transaction record length is invalid");
  }
  try {
    const json::JsonValue value = json::parseJson(text);
    if (json::serializeCanonicalJson(value) != text) throw Error("persistent transaction record is not canonical JSON");
    const json::JsonValue& schema = value.at("schemaVersion");
    if (schema.kind != json::JsonKind::integer || (schema.asInteger() != 3 && schema.asInteger() != 4)) {
      throw Error("persistent transaction record schema is invalid");
    }
    if (keysOf(value.asObject()) != recordKeys(schema.asInteger() == 4)) {
      throw Error("persistent transaction record fields are invalid");
    }
    PersistentTransactionRecord r;
    r.schemaVersion = schema.asInteger();
    r.transactionId = value.at("transactionId").asString();
    r.transactionKind = r.schemaVersion == 3 ? "directoryReplace" : value.at("transactionKind").asString();
    r.policyId = value.at("policyId").asString();
    r.packageId = value.at("packageId").asString();
    r.helperEndpointIdentitySha256 = value.at("helperEndpointIdentitySha256").asString();
    r.executorProcessId = value.at("executorProcessId").asInteger();
    r.executorProcessStartIdentity = value.at("executorProcessStartIdentity").asInteger();
    r.callerProcessId = value.at("callerProcessId").asInteger();
    r.callerProcessStartIdentity = value.at("callerProcessStartIdentity").asInteger();
    r.recoveryReadyNonce = value.at("recoveryReadyNonce").asString();
    r.targetPathHint = decodePersistentTargetPathHint(value.at("targetPathHint").asString());
    r.recordState = value.at("recordState").asString();
    r.verifiedOutcome = value.at("verifiedOutcome").asString();
    r.relaunchState = value.at("relaunchState").asString();
    r.journalCanonical = value.at("journalCanonical").asString();
    r.journalSha256 = value.at("journalSha256").asString();
    if (writePersistentTransactionRecord(r) != text) throw Error("persistent transaction record encoding changed");
    return r;
  } catch (const Error&) {
    throw;
  } catch (const std::exception&) {
    throw Error("persistent transaction record is corrupt");
  }
}

std::string writePersistentResolverClaim(const PersistentResolverClaimRecord& claim) {
  const auto& c = claim;
  if (c.schemaVersion != 1 || !json::matchesWhole(c.transactionId, json::uuidV4Pattern()) ||
      !isProcessId(c.resolverProcessId) || !isProcessId(c.callerProcessId) || c.resolverProcessStartIdentity < 1 ||
      c.callerProcessStartIdentity < 1 || !isBase64UrlToken(c.claimNonce) || !oneOf(c.state, {"claimed", "consumed"})) {
    throw Error("persistent resolver claim is invalid");
  }
  json::JsonObject object;
  object["schemaVersion"] = json::JsonValue::fromInteger(c.schemaVersion);
  object["transactionId"] = json::JsonValue::fromString(c.transactionId);
  object["resolverProcessId"] = json::JsonValue::fromInteger(c.resolverProcessId);
  object["resolverProcessStartIdentity"] = json::JsonValue::fromInteger(c.resolverProcessStartIdentity);
  object["callerProcessId"] = json::JsonValue::fromInteger(c.callerProcessId);
  object["callerProcessStartIdentity"] = json::JsonValue::fromInteger(c.callerProcessStartIdentity);
  object["claimNonce"] = json::JsonValue::fromString(c.claimNonce);
  object["state"] = json::JsonValue::fromString(c.state);
  return json::serializeCanonicalJson(json::JsonValue::fromObject(std::move(object)));
}

PersistentResolverClaimRecord parsePersistentResolverClaim(std::string_view text) {
  if (text.empty() || text.size() > kMaxPersistentClaimBytes) throw Error("persistent resolver claim length is invalid");
  try {
    const json::JsonValue value = json::parseJson(text);
    if (json::serializeCanonicalJson(value) != text) throw Error("persistent resolver claim is not canonical JSON");
    if (keysOf(value.asObject()) != kClaimKeys) throw Error("persistent transaction record fields are invalid");
    PersistentResolverClaimRecord c;
    c.schemaVersion = value.at("schemaVersion").asInteger();
    c.transactionId = value.at("transactionId").asString();
    c.resolverProcessId = value.at("resolverProcessId").asInteger();
    c.resolverProcessStartIdentity = value.at("resolverProcessStartIdentity").asInteger();
    c.callerProcessId = value.at("callerProcessId").asInteger();
    c.callerProcessStartIdentity = value.at("callerProcessStartIdentity").asInteger();
    c.claimNonce = value.at("claimNonce").asString();
    c.state = value.at("state").asString();
    if (writePersistentResolverClaim(c) != text) throw Error("persistent resolver claim encoding changed");
    return c;
  } catch (const Error&) {
    throw;
  } catch (const std::exception&) {
    throw Error("persistent resolver claim is corrupt");
  }
}

}  // namespace ferrow::recovery
