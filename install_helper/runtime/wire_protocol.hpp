#pragma once

#include "install_helper/runtime/canonical_json.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ferrow::runtime::internal {

/// A fault of the conversation with the caller; the message is the error code.
class NativeInstallWireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A fault of the install request; the message is the error code, kept also in `code`.
class NativeInstallProtocolError : public std::runtime_error {
 public:
  explicit NativeInstallProtocolError(const std::string& code) : std::runtime_error(code), code(code) {}
  std::string code;
};

[[noreturn]] void throwNativeInstallWireError(const std::string& code);
[[noreturn]] void throwNativeInstallProtocolError(const std::string& code);

struct NativeInstallPreparedV1 {
  std::int64_t protocolVersion = 0;
  std::string transactionId;
  std::string readyToken;
  std::string journalSha256;
  std::string helperEndpointIdentitySha256;
  std::int64_t expiresAtUnixMilliseconds = 0;
  bool operator==(const NativeInstallPreparedV1&) const = default;
};

struct NativeInstallCommandV1 {
  std::string operation;
  std::int64_t protocolVersion = 0;
  std::string transactionId;
  std::string readyToken;
  std::string journalSha256;
  std::string helperEndpointIdentitySha256;
  bool operator==(const NativeInstallCommandV1&) const = default;
};

struct NativeInstallResultV1 {
  std::int64_t protocolVersion = 0;
  std::string transactionId;
  std::string resultCode;
  std::string verifiedOutcome;
  std::string journalSha256;
  bool operator==(const NativeInstallResultV1&) const = default;
};

struct NativeInstallTransactionStatusV1 {
  std::int64_t protocolVersion = 0;
  std::string transactionId;
  std::string state;
  std::string resultCode;
  std::string journalSha256;
  bool operator==(const NativeInstallTransactionStatusV1&) const = default;
};

/// Why the helper refused a request before it reserved anything, sent in place of the
/// reservation: `reasonCode` is one of `isRefusalReasonCode`, `reasonText` the helper's own
/// short sentence (printable ASCII, at most 200 bytes) for the diagnostics.
struct NativeInstallRefusalV1 {
  std::int64_t protocolVersion = 0;
  std::string transactionId;
  std::string reasonCode;
  std::string reasonText;
  bool operator==(const NativeInstallRefusalV1&) const = default;
};

/// notNewer, signatureRejected, archiveRejected, installIdentity, stageRejected,
/// policyDenied, callerRejected, or refused for any other refusal.
bool isRefusalReasonCode(std::string_view name);
/// The reason code a refusal's sentence falls under.
std::string refusalReasonCodeOf(std::string_view message);
/// The refusal of the request `transactionId` with `message`: its code, and the text with
/// every byte outside printable ASCII made "?" and cut to 200 bytes.
NativeInstallRefusalV1 refusalOf(std::string_view transactionId, std::string_view message);
void validateRefusalRecord(const NativeInstallRefusalV1& record);
/// Canonical JSON of protocolVersion, reasonCode, reasonText, resultCode "refused" and
/// transactionId.
std::string encodeRefusalMessage(const NativeInstallRefusalV1& record);

/// 36 bytes, "-" at 8, 13, 18 and 23, lower-case hexadecimal digits elsewhere; the UUID
/// version and variant digits are not looked at.
bool isWireTransactionId(std::string_view text);
/// 64 lower-case hexadecimal digits.
bool isWireSha256(std::string_view text);
/// 43 bytes of the base64url alphabet.
bool isBase64UrlNonce(std::string_view text);
bool isResultCodeName(std::string_view name);
bool isTransactionStateName(std::string_view name);
bool isVerifiedOutcomeName(std::string_view name);

/// The member map of a frame that is a canonical JSON object ("invalidJson", "nonCanonicalJson").
JsonObject parseCanonicalWireJson(std::string_view text);

NativeInstallCommandV1 decodeNativeInstallCommand(std::string_view text);
void validateNativeInstallCommand(const NativeInstallCommandV1& command);
void validateWireEnvelope(std::int64_t protocolVersion, std::string_view transactionId);

void validatePreparedRecord(const NativeInstallPreparedV1& record);
void validateResultRecord(const NativeInstallResultV1& record);
void validateTransactionStatusRecord(const NativeInstallTransactionStatusV1& record);

std::string encodePreparedMessage(const NativeInstallPreparedV1& record);
std::string encodeResultMessage(const NativeInstallResultV1& record);
std::string encodeTransactionStatusMessage(const NativeInstallTransactionStatusV1& record);

}  // namespace ferrow::runtime::internal
