#include "install_helper/runtime/wire_protocol.hpp"

#include "platform/crypto/content_hash.hpp"

#include <algorithm>
#include <array>

namespace ferrow::runtime::internal {

void throwNativeInstallWireError(const std::string& code) { throw NativeInstallWireError(code); }
void throwNativeInstallProtocolError(const std::string& code) { throw NativeInstallProtocolError(code); }

namespace wire_detail {

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool isBase64UrlByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr std::array<std::string_view, 14> kResultCodeNames = {
    "completed",
    "rolledBack",
    "relaunchFailure",
    "recoveryRequired",
    "manualActionRequired",
    "journalCorrupt",
    "helperUnavailable",
    "helperTrustFailure",
    "authorizationDenied",
    "targetValidationFailure",
    "stageProvenanceFailure",
    "transactionBusy",
    "externalManagerPending",
    "packageManagerFailure",
};

constexpr std::array<std::string_view, 8> kTransactionStateNames = {
    "prepared",  "backupCreated", "targetActivated",      "managerStarted", "verificationPending",
    "completed", "rolledBack",    "manualActionRequired",
};

constexpr std::array<std::string_view, 3> kVerifiedOutcomeNames = {"newTarget", "oldTarget", "none"};

}  // namespace wire_detail

bool isWireTransactionId(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != '-' : !wire_detail::isLowerHex(text[i])) return false;
  }
  return true;
}

bool isWireSha256(std::string_view text) { return tarvik::platform::isContentHashHex(text); }

bool isBase64UrlNonce(std::string_view text) {
  return text.size() == 43 && std::all_of(text.begin(), text.end(), wire_detail::isBase64UrlByte);
}

bool isResultCodeName(std::string_view name) { return wire_detail::isOneOf(name, wire_detail::kResultCodeNames); }
bool isTransactionStateName(std::string_view name) {
  return wire_detail::isOneOf(name, wire_detail::kTransactionStateNames);
}
bool isVerifiedOutcomeName(std::string_view name) {
  return wire_detail::isOneOf(name, wire_detail::kVerifiedOutcomeNames);
}

JsonObject parseCanonicalWireJson(std::string_view text) {
  try {
    JsonValue value = parseJson(text);
    if (serializeCanonicalJson(value) != text) throwNativeInstallWireError("nonCanonicalJson");
    value.asObject();
    return std::move(value.object);
  } catch (const JsonError&) {
    throwNativeInstallWireError("invalidJson");
  }
}

void validateWireEnvelope(std::int64_t protocolVersion, std::string_view transactionId) {
  if (protocolVersion != 1) throwNativeInstallWireError("unsupportedProtocolVersion");
  if (!isWireTransactionId(transactionId)) throwNativeInstallWireError("invalidTransactionId");
}

void validateNativeInstallCommand(const NativeInstallCommandV1& command) {
  validateWireEnvelope(command.protocolVersion, command.transactionId);
  if (command.operation != "commitAfterExit" && command.operation != "cancelReservation") {
    throwNativeInstallWireError("unsupportedOperation");
  }
  if (!isBase64UrlNonce(command.readyToken) || !isWireSha256(command.journalSha256) ||
      !isWireSha256(command.helperEndpointIdentitySha256)) {
    throwNativeInstallWireError("invalidCommandBinding");
  }
}

NativeInstallCommandV1 decodeNativeInstallCommand(std::string_view text) {
  try {
    const JsonObject members = parseCanonicalWireJson(text);
    static constexpr std::array<std::string_view, 6> kFields = {
        "operation", "protocolVersion", "transactionId", "readyToken", "journalSha256", "helperEndpointIdentitySha256",
    };
    if (members.size() != kFields.size()) throwNativeInstallWireError("unknownOrMissingField");
    for (std::string_view name : kFields) {
      if (!members.contains(name)) throwNativeInstallWireError("unknownOrMissingField");
    }
    auto stringOf = [&](std::string_view name) -> std::string {
      const JsonValue& value = members.find(name)->second;
      if (value.kind != JsonKind::string) throwNativeInstallWireError("invalidCommand");
      return value.string;
    };
    NativeInstallCommandV1 command;
    command.operation = stringOf("operation");
    const JsonValue& version = members.find("protocolVersion")->second;
    if (version.kind != JsonKind::integer) throwNativeInstallWireError("invalidCommand");
    command.protocolVersion = version.integer;
    command.transactionId = stringOf("transactionId");
    command.readyToken = stringOf("readyToken");
    command.journalSha256 = stringOf("journalSha256");
    command.helperEndpointIdentitySha256 = stringOf("helperEndpointIdentitySha256");
    validateNativeInstallCommand(command);
    return command;
  } catch (const NativeInstallWireError&) {
    throw;
  } catch (const std::exception&) {
    throwNativeInstallWireError("invalidCommand");
  }
}

void validatePreparedRecord(const NativeInstallPreparedV1& record) {
  validateWireEnvelope(record.protocolVersion, record.transactionId);
  if (!isBase64UrlNonce(record.readyToken)) throwNativeInstallWireError("invalidReadyToken");
  if (!isWireSha256(record.journalSha256)) throwNativeInstallWireError("invalidJournalSha256");
  if (!isWireSha256(record.helperEndpointIdentitySha256)) {
    throwNativeInstallWireError("invalidHelperEndpointIdentitySha256");
  }
  if (record.expiresAtUnixMilliseconds < 0) throwNativeInstallWireError("invalidExpiry");
}

void validateResultRecord(const NativeInstallResultV1& record) {
  validateWireEnvelope(record.protocolVersion, record.transactionId);
  if (!isResultCodeName(record.resultCode) || !isVerifiedOutcomeName(record.verifiedOutcome) ||
      !isWireSha256(record.journalSha256)) {
    throwNativeInstallWireError("invalidRecoveryResult");
  }
  if ((record.resultCode == "completed" && record.verifiedOutcome != "newTarget") ||
      (record.resultCode == "rolledBack" && record.verifiedOutcome != "oldTarget")) {
    throwNativeInstallWireError("inconsistentRecoveryResult");
  }
}

void validateTransactionStatusRecord(const NativeInstallTransactionStatusV1& record) {
  validateWireEnvelope(record.protocolVersion, record.transactionId);
  if (!isTransactionStateName(record.state) || !isResultCodeName(record.resultCode) ||
      !isWireSha256(record.journalSha256)) {
    throwNativeInstallWireError("invalidTransactionStatus");
  }
  if ((record.resultCode == "completed" && record.state != "completed") ||
      (record.resultCode == "rolledBack" && record.state != "rolledBack")) {
    throwNativeInstallWireError("inconsistentTransactionStatus");
  }
}

std::string encodePreparedMessage(const NativeInstallPreparedV1& record) {
  validatePreparedRecord(record);
  JsonObject members;
  members.emplace("protocolVersion", JsonValue::fromInteger(record.protocolVersion));
  members.emplace("transactionId", JsonValue::fromString(record.transactionId));
  members.emplace("readyToken", JsonValue::fromString(record.readyToken));
  members.emplace("journalSha256", JsonValue::fromString(record.journalSha256));
  members.emplace("helperEndpointIdentitySha256", JsonValue::fromString(record.helperEndpointIdentitySha256));
  members.emplace("expiresAtUnixMilliseconds", JsonValue::fromInteger(record.expiresAtUnixMilliseconds));
  return serializeCanonicalJson(JsonValue::fromObject(std::move(members)));
}

std::string encodeResultMessage(const NativeInstallResultV1& record) {
  validateResultRecord(record);
  JsonObject members;
  members.emplace("protocolVersion", JsonValue::fromInteger(record.protocolVersion));
  members.emplace("transactionId", JsonValue::fromString(record.transactionId));
  members.emplace("resultCode", JsonValue::fromString(record.resultCode));
  members.emplace("verifiedOutcome", JsonValue::fromString(record.verifiedOutcome));
  members.emplace("journalSha256", JsonValue::fromString(record.journalSha256));
  return serializeCanonicalJson(JsonValue::fromObject(std::move(members)));
}

std::string encodeTransactionStatusMessage(const NativeInstallTransactionStatusV1& record) {
  validateTransactionStatusRecord(record);
  JsonObject members;
  members.emplace("protocolVersion", JsonValue::fromInteger(record.protocolVersion));
  members.emplace("transactionId", JsonValue::fromString(record.transactionId));
  members.emplace("state", JsonValue::fromString(record.state));
  members.emplace("resultCode", JsonValue::fromString(record.resultCode));
  members.emplace("journalSha256", JsonValue::fromString(record.journalSha256));
  return serializeCanonicalJson(JsonValue::fromObject(std::move(members)));
}

bool isRefusalReasonCode(std::string_view name) {
  static constexpr std::string_view kCodes[] = {"notNewer",      "signatureRejected", "archiveRejected",
                                                "installIdentity", "stageRejected",    "policyDenied",
                                                "callerRejected",  "refused"};
  for (const std::string_view code : kCodes) {
    if (name == code) return true;
  }
  return false;
}

std::string refusalReasonCodeOf(std::string_view message) {
  const auto has = [&](std::string_view part) { return message.find(part) != std::string_view::npos; };
  if (has("not newer") || has("older than")) return "notNewer";
  // The program that asks is not the one the policy names, or not the one on the socket.
  if (has("caller")) return "callerRejected";
  if (has("ZIP") || has("archive")) return "archiveRejected";
  if (has("identity marker") || has("target identity") || has("install identity")) return "installIdentity";
  // The payload's verification is that of its executables' signatures.
  if (has("signature") || has("signer") || has("revocation") || has("release-root") || has("payload verification")) {
    return "signatureRejected";
  }
  if (has("stage") || has("provenance") || has("descriptor") || has("manifest")) return "stageRejected";
  if (has("policy") || has("authority")) return "policyDenied";
  return "refused";
}

NativeInstallRefusalV1 refusalOf(std::string_view transactionId, std::string_view message) {
  std::string text;
  for (const char c : message.substr(0, 200)) text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  return {.protocolVersion = 1,
          .transactionId = std::string(transactionId),
          .reasonCode = refusalReasonCodeOf(message),
          .reasonText = std::move(text)};
}

void validateRefusalRecord(const NativeInstallRefusalV1& record) {
  validateWireEnvelope(record.protocolVersion, record.transactionId);
  bool printable = record.reasonText.size() <= 200;
  for (const char c : record.reasonText) printable = printable && c >= 0x20 && c < 0x7F;
  if (!isRefusalReasonCode(record.reasonCode) || !printable) throwNativeInstallWireError("invalidRefusal");
}

std::string encodeRefusalMessage(const NativeInstallRefusalV1& record) {
  validateRefusalRecord(record);
  JsonObject members;
  members.emplace("protocolVersion", JsonValue::fromInteger(record.protocolVersion));
  members.emplace("transactionId", JsonValue::fromString(record.transactionId));
  members.emplace("resultCode", JsonValue::fromString("refused"));
  members.emplace("reasonCode", JsonValue::fromString(record.reasonCode));
  members.emplace("reasonText", JsonValue::fromString(record.reasonText));
  return serializeCanonicalJson(JsonValue::fromObject(std::move(members)));
}

}  // namespace ferrow::runtime::internal
