#include "install_helper/recovery/persistent_recovery_request.hpp"

#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/contract_patterns.hpp"

namespace ferrow::recovery {
namespace {

using runtime::internal::JsonObject;
using runtime::internal::JsonValue;

bool isRecoveryNonce(std::string_view nonce) {
  if (nonce.size() != 43) return false;
  for (char c : nonce) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool isRecoveryOperation(std::string_view operation) {
  return operation == "queryTransaction" || operation == "recoverPendingInstall" ||
         operation == "resolvePendingInstallAfterExit";
}

PersistentRecoveryRequest decodeRecoveryRequest(std::string_view text) {
  const JsonValue value = runtime::internal::parseJson(text);
  if (runtime::internal::serializeCanonicalJson(value) != text) {
    throw NamedPipeTransportError("persistent recovery request is not canonical JSON");
  }
  if (value.kind != runtime::internal::JsonKind::object) {
    throw NamedPipeTransportError("persistent recovery request fields are invalid");
  }
  const JsonObject& object = value.asObject();
  static constexpr const char* kMembers[] = {"operation",    "packageId",    "policyId",
                                             "protocolVersion", "requestNonce", "transactionId"};
  bool exact = object.size() == std::size(kMembers);
  for (const char* member : kMembers) exact = exact && object.find(member) != object.end();
  if (!exact) throw NamedPipeTransportError("persistent recovery request fields are invalid");

  PersistentRecoveryRequest request;
  request.operation = value.at("operation").asString();
  request.protocolVersion = value.at("protocolVersion").asInteger();
  request.policyId = value.at("policyId").asString();
  request.packageId = value.at("packageId").asString();
  request.transactionId = value.at("transactionId").asString();
  request.requestNonce = value.at("requestNonce").asString();
  const bool valid = isRecoveryOperation(request.operation) && request.protocolVersion == 1 &&
                     !request.policyId.empty() && !request.packageId.empty() &&
                     runtime::internal::matchesWhole(request.transactionId, runtime::internal::uuidV4Pattern()) &&
                     isRecoveryNonce(request.requestNonce);
  if (!valid) throw NamedPipeTransportError("invalid persistent recovery request");
  return request;
}

}  // namespace

PersistentRecoveryRequest parsePersistentRecoveryRequest(std::string_view text) {
  try {
    return decodeRecoveryRequest(text);
  } catch (const NamedPipeTransportError&) {
    throw;
  } catch (const std::exception&) {
    throw NamedPipeTransportError("persistent recovery request is invalid");
  }
}

std::string encodePersistentRecoveryRequest(const PersistentRecoveryRequest& request) {
  JsonObject object;
  object["operation"] = JsonValue::fromString(request.operation);
  object["packageId"] = JsonValue::fromString(request.packageId);
  object["policyId"] = JsonValue::fromString(request.policyId);
  object["protocolVersion"] = JsonValue::fromInteger(request.protocolVersion);
  object["requestNonce"] = JsonValue::fromString(request.requestNonce);
  object["transactionId"] = JsonValue::fromString(request.transactionId);
  return runtime::internal::serializeCanonicalJson(JsonValue::fromObject(std::move(object)));
}

}  // namespace ferrow::recovery
