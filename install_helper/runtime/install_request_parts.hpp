#pragma once

#include "install_helper/runtime/canonical_json.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace ferrow::runtime::internal {

struct NativeInstallTargetV1 {
  std::string targetClass;  // the member "class"
  std::string pathHint;
  std::string targetNameHint;
  std::string executableRelativePath;
  std::string identityProofSha256;
  bool operator==(const NativeInstallTargetV1&) const = default;
};

struct NativeInstallIdentityV1 {
  std::string version;
  std::int64_t buildNumber = 0;
  std::string packageIdentitySha256;
  bool operator==(const NativeInstallIdentityV1&) const = default;
};

struct NativeInstallStageV1 {
  std::string pathHint;
  std::string ownershipNonce;
  std::string provenanceSha256;
  std::string artifactSha256;
  std::int64_t artifactLength = 0;
  bool operator==(const NativeInstallStageV1&) const = default;
};

struct NativeInstallSignedDescriptorV1 {
  std::string canonicalSha256;
  std::string signatureAlgorithm;
  std::string keyId;
  std::string signatureBase64;
  bool operator==(const NativeInstallSignedDescriptorV1&) const = default;
};

struct NativeInstallCallerV1 {
  std::int64_t processId = 0;
  std::string processStartIdentity;
  std::string executableSha256;
  std::string packageId;
  std::string signerIdentity;
  bool operator==(const NativeInstallCallerV1&) const = default;
};

struct NativeInstallDiagnosticsDestinationV1 {
  bool present = false;
  std::string kind;
  std::string stream;
  bool operator==(const NativeInstallDiagnosticsDestinationV1&) const = default;
};

/// The path of a member in error codes: the name alone at the top, else "path.name".
std::string joinFieldPath(std::string_view path, std::string_view name);

/// "missingField:" for the first absent required name in the given order, then
/// "unknownField:" for the first member in byte order that is neither required nor optional.
void requireRequestFields(const JsonObject& object, std::initializer_list<std::string_view> required,
                          std::initializer_list<std::string_view> optional, std::string_view path);
const JsonValue* findRequestMember(const JsonObject& object, std::string_view name);
/// Code points of strict UTF-8; "invalidJson" for anything else.
std::size_t countUtf8CodePoints(std::string_view bytes);
/// 3 to 128 bytes of [a-z0-9._-], first and last a letter or digit.
bool isRequestIdentifier(std::string_view text);

std::string readRequestString(const JsonValue* value, std::string_view path, std::size_t maximum);
std::string readRequestIdentifier(const JsonValue* value, std::string_view path, const std::string& errorCode);
std::int64_t readRequestInteger(const JsonValue* value, std::string_view path, std::int64_t minimum,
                                std::int64_t maximum);
std::string readRequestSha256(const JsonValue* value, std::string_view path,
                              const std::optional<std::string>& errorCode);
std::string readTargetNameHint(const JsonValue* value);
std::string readExecutableRelativePath(const JsonValue* value);

bool isTargetClassName(std::string_view name);
bool strategyAllowsTargetClass(std::string_view strategy, std::string_view targetClass);

NativeInstallTargetV1 decodeRequestTarget(const JsonValue* value, std::string_view strategy);
NativeInstallIdentityV1 decodeRequestIdentity(const JsonValue* value, std::string_view path);
NativeInstallStageV1 decodeRequestStage(const JsonValue* value);
NativeInstallSignedDescriptorV1 decodeSignedDescriptorBlock(const JsonValue* value);
NativeInstallCallerV1 decodeRequestCaller(const JsonValue* value, std::string_view requestPackageId);
NativeInstallDiagnosticsDestinationV1 decodeDiagnosticsDestination(const JsonValue* value);

}  // namespace ferrow::runtime::internal
