#pragma once
// Test support: a valid install request as a member map, to be changed one member at a time.

#include "install_helper/runtime/canonical_json.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ferrow::runtime::internal::testing {

inline JsonValue jsonString(std::string text) { return JsonValue::fromString(std::move(text)); }
inline JsonValue jsonInteger(std::int64_t value) { return JsonValue::fromInteger(value); }

inline JsonObject validRequestMembers() {
  const std::string digest(64, 'a');
  JsonObject target;
  target["class"] = jsonString("applicationDirectory");
  target["pathHint"] = jsonString("/opt/ferrow");
  target["targetNameHint"] = jsonString("ferrow");
  target["executableRelativePath"] = jsonString("bin/ferrow");
  target["identityProofSha256"] = jsonString(digest);
  JsonObject identity;
  identity["version"] = jsonString("1.2.3");
  identity["buildNumber"] = jsonInteger(42);
  identity["packageIdentitySha256"] = jsonString(std::string(64, 'b'));
  JsonObject stage;
  stage["pathHint"] = jsonString("/var/tmp/stage");
  stage["ownershipNonce"] = jsonString(std::string(64, 'c'));
  stage["provenanceSha256"] = jsonString(std::string(64, 'd'));
  stage["artifactSha256"] = jsonString(std::string(64, 'e'));
  stage["artifactLength"] = jsonInteger(1024);
  JsonObject signedDescriptor;
  signedDescriptor["canonicalSha256"] = jsonString(std::string(64, 'f'));
  signedDescriptor["signatureAlgorithm"] = jsonString("ed25519");
  signedDescriptor["keyId"] = jsonString("release-2026");
  signedDescriptor["signatureBase64"] = jsonString(std::string(86, 'A') + "==");
  JsonObject caller;
  caller["processId"] = jsonInteger(4242);
  caller["processStartIdentity"] = jsonString("linux:0000000000001234");
  caller["executableSha256"] = jsonString(std::string(64, '1'));
  caller["packageId"] = jsonString("ferrow.app");
  caller["signerIdentity"] = jsonString("Ferrow Release");

  JsonObject request;
  request["schemaVersion"] = jsonInteger(1);
  request["protocolVersion"] = jsonInteger(1);
  request["transactionId"] = jsonString("123e4567-e89b-42d3-a456-426614174000");
  request["policyId"] = jsonString("ferrow.policy");
  request["packageId"] = jsonString("ferrow.app");
  request["strategy"] = jsonString("directoryReplace");
  request["provider"] = jsonString("platformDirectory");
  request["target"] = JsonValue::fromObject(std::move(target));
  request["currentIdentity"] = JsonValue::fromObject(identity);
  identity["version"] = jsonString("1.3.0");
  identity["buildNumber"] = jsonInteger(43);
  request["desiredIdentity"] = JsonValue::fromObject(std::move(identity));
  request["stage"] = JsonValue::fromObject(std::move(stage));
  request["signedDescriptor"] = JsonValue::fromObject(std::move(signedDescriptor));
  request["caller"] = JsonValue::fromObject(std::move(caller));
  request["requestNonce"] = jsonString(std::string(42, 'n') + "A");
  return request;
}

/// The member at a dotted path ("caller.processId"), created when absent.
inline JsonValue& requestMember(JsonObject& request, std::string_view path) {
  const std::size_t dot = path.find('.');
  if (dot == std::string_view::npos) return request[std::string(path)];
  JsonValue& parent = request[std::string(path.substr(0, dot))];
  parent.kind = JsonKind::object;
  return parent.object[std::string(path.substr(dot + 1))];
}

inline void eraseRequestMember(JsonObject& request, std::string_view path) {
  const std::size_t dot = path.find('.');
  if (dot == std::string_view::npos) {
    request.erase(std::string(path));
  } else {
    request[std::string(path.substr(0, dot))].object.erase(std::string(path.substr(dot + 1)));
  }
}

inline std::string requestText(const JsonObject& request) {
  return serializeCanonicalJson(JsonValue::fromObject(request));
}

}  // namespace ferrow::runtime::internal::testing
