#include "install_helper/runtime/install_request_parts.hpp"

#include "install_helper/runtime/release_readers.hpp"
#include "install_helper/runtime/wire_protocol.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace ferrow::runtime::internal {

namespace request_parts_detail {

[[noreturn]] void fail(const std::string& code) { throwNativeInstallProtocolError(code); }
[[noreturn]] void failAt(std::string_view prefix, std::string_view path) {
  fail(std::string(prefix) + std::string(path));
}

bool isIdentifierEdge(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isIdentifierByte(char c) { return isIdentifierEdge(c) || c == '.' || c == '_' || c == '-'; }

bool isReleaseKeyIdByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

bool isOnlyRequestSpace(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

const JsonValue& requireString(const JsonValue* value, std::string_view path) {
  if (!value || value->kind != JsonKind::string) failAt("invalidType:", path);
  return *value;
}

const JsonObject& requireObject(const JsonValue* value, std::string_view path) {
  if (!value || value->kind != JsonKind::object) failAt("invalidType:", path);
  return value->object;
}

const std::map<std::string_view, std::set<std::string_view>>& strategyTargetClasses() {
  static const std::map<std::string_view, std::set<std::string_view>> table = {
      {"directoryReplace", {"sameUserWritable", "applicationBundle", "applicationDirectory", "protectedApplication"}},
      {"singleFileReplace", {"singleExecutable"}},
      {"verifiedInstallerHandoff", {"applicationBundle", "applicationDirectory", "protectedApplication"}},
      {"systemPackageTransaction", {"systemPackage"}},
      {"externalManagedRefresh", {"externalManaged"}},
  };
  return table;
}

}  // namespace request_parts_detail

using request_parts_detail::fail;
using request_parts_detail::failAt;

std::string joinFieldPath(std::string_view path, std::string_view name) {
  if (path.empty()) return std::string(name);
  std::string joined(path);
  joined += '.';
  joined += name;
  return joined;
}

void requireRequestFields(const JsonObject& object, std::initializer_list<std::string_view> required,
                          std::initializer_list<std::string_view> optional, std::string_view path) {
  for (std::string_view name : required) {
    if (!object.contains(name)) fail("missingField:" + joinFieldPath(path, name));
  }
  for (const auto& [name, value] : object) {
    const bool known = std::find(required.begin(), required.end(), name) != required.end() ||
                       std::find(optional.begin(), optional.end(), name) != optional.end();
    if (!known) fail("unknownField:" + joinFieldPath(path, name));
  }
}

const JsonValue* findRequestMember(const JsonObject& object, std::string_view name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &it->second;
}

std::size_t countUtf8CodePoints(std::string_view bytes) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1F;
      minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
      minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
      minimum = 0x10000;
    } else {
      fail("invalidJson");
    }
    if (bytes.size() - i < length) fail("invalidJson");
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < 0x80 || next > 0xBF) fail("invalidJson");
      value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) fail("invalidJson");
    i += length;
    ++count;
  }
  return count;
}

bool isRequestIdentifier(std::string_view text) {
  using request_parts_detail::isIdentifierByte;
  using request_parts_detail::isIdentifierEdge;
  return text.size() >= 3 && text.size() <= 128 && isIdentifierEdge(text.front()) && isIdentifierEdge(text.back()) &&
         std::all_of(text.begin(), text.end(), isIdentifierByte);
}

std::string readRequestString(const JsonValue* value, std::string_view path, std::size_t maximum) {
  const std::string& text = request_parts_detail::requireString(value, path).string;
  const std::size_t count = countUtf8CodePoints(text);
  if (count < 1 || count > maximum || request_parts_detail::isOnlyRequestSpace(text)) failAt("invalidString:", path);
  return text;
}

std::string readRequestIdentifier(const JsonValue* value, std::string_view path, const std::string& errorCode) {
  const std::string& text = request_parts_detail::requireString(value, path).string;
  if (!isRequestIdentifier(text)) fail(errorCode);
  return text;
}

std::int64_t readRequestInteger(const JsonValue* value, std::string_view path, std::int64_t minimum,
                                std::int64_t maximum) {
  if (!value || value->kind != JsonKind::integer || value->integer < minimum || value->integer > maximum) {
    failAt("invalidInteger:", path);
  }
  return value->integer;
}

std::string readRequestSha256(const JsonValue* value, std::string_view path,
                              const std::optional<std::string>& errorCode) {
  const std::string& text = request_parts_detail::requireString(value, path).string;
  if (!isWireSha256(text)) {
    if (errorCode) fail(*errorCode);
    failAt("invalidSha256:", path);
  }
  return text;
}

std::string readTargetNameHint(const JsonValue* value) {
  const std::string& text =
      request_parts_detail::requireString(value, joinFieldPath("target", "targetNameHint")).string;
  const std::size_t count = countUtf8CodePoints(text);
  if (count < 1 || count > 255 || text == "." || text == ".." || text.find_first_of("/\\:") != std::string::npos) {
    fail("invalidTargetNameHint");
  }
  return text;
}

std::string readExecutableRelativePath(const JsonValue* value) {
  const std::string& text =
      request_parts_detail::requireString(value, joinFieldPath("target", "executableRelativePath")).string;
  const std::size_t count = countUtf8CodePoints(text);
  auto refuse = [] { fail("invalidExecutableRelativePath"); };
  if (count < 1 || count > 1024) refuse();
  if (text.front() == '/') refuse();
  if (text.find('\\') != std::string::npos) refuse();
  const char first = text.front();
  if (text.size() >= 2 && ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) && text[1] == ':') {
    refuse();
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    const std::string_view segment =
        std::string_view(text).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") refuse();
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return text;
}

bool isTargetClassName(std::string_view name) {
  static constexpr std::string_view kNames[] = {"sameUserWritable", "applicationBundle",    "applicationDirectory",
                                                "singleExecutable", "protectedApplication", "systemPackage",
                                                "externalManaged"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

bool strategyAllowsTargetClass(std::string_view strategy, std::string_view targetClass) {
  const auto& table = request_parts_detail::strategyTargetClasses();
  auto it = table.find(strategy);
  return it != table.end() && it->second.contains(targetClass);
}

NativeInstallTargetV1 decodeRequestTarget(const JsonValue* value, std::string_view strategy) {
  const JsonObject& object = request_parts_detail::requireObject(value, "target");
  requireRequestFields(object, {"class", "pathHint", "targetNameHint", "executableRelativePath", "identityProofSha256"},
                       {}, "target");
  NativeInstallTargetV1 target;
  target.targetClass =
      request_parts_detail::requireString(findRequestMember(object, "class"), joinFieldPath("target", "class")).string;
  if (!isTargetClassName(target.targetClass)) fail("unknownTargetClass");
  if (!strategyAllowsTargetClass(strategy, target.targetClass)) fail("strategyTargetMismatch");
  target.pathHint = readRequestString(findRequestMember(object, "pathHint"), joinFieldPath("target", "pathHint"), 4096);
  target.targetNameHint = readTargetNameHint(findRequestMember(object, "targetNameHint"));
  target.executableRelativePath = readExecutableRelativePath(findRequestMember(object, "executableRelativePath"));
  target.identityProofSha256 = readRequestSha256(findRequestMember(object, "identityProofSha256"),
                                                 joinFieldPath("target", "identityProofSha256"), std::nullopt);
  return target;
}

NativeInstallIdentityV1 decodeRequestIdentity(const JsonValue* value, std::string_view path) {
  const JsonObject& object = request_parts_detail::requireObject(value, path);
  requireRequestFields(object, {"version", "buildNumber", "packageIdentitySha256"}, {}, path);
  NativeInstallIdentityV1 identity;
  identity.version = readRequestString(findRequestMember(object, "version"), joinFieldPath(path, "version"), 128);
  identity.buildNumber =
      readRequestInteger(findRequestMember(object, "buildNumber"), joinFieldPath(path, "buildNumber"), 0, INT64_MAX);
  identity.packageIdentitySha256 = readRequestSha256(findRequestMember(object, "packageIdentitySha256"),
                                                     joinFieldPath(path, "packageIdentitySha256"), std::nullopt);
  return identity;
}

NativeInstallStageV1 decodeRequestStage(const JsonValue* value) {
  const JsonObject& object = request_parts_detail::requireObject(value, "stage");
  requireRequestFields(object, {"pathHint", "ownershipNonce", "provenanceSha256", "artifactSha256", "artifactLength"},
                       {}, "stage");
  NativeInstallStageV1 stage;
  stage.pathHint = readRequestString(findRequestMember(object, "pathHint"), joinFieldPath("stage", "pathHint"), 4096);
  stage.ownershipNonce =
      readRequestSha256(findRequestMember(object, "ownershipNonce"), joinFieldPath("stage", "ownershipNonce"),
                        std::string("invalidStageOwnershipNonce"));
  stage.provenanceSha256 = readRequestSha256(findRequestMember(object, "provenanceSha256"),
                                             joinFieldPath("stage", "provenanceSha256"), std::nullopt);
  stage.artifactSha256 = readRequestSha256(findRequestMember(object, "artifactSha256"),
                                           joinFieldPath("stage", "artifactSha256"), std::nullopt);
  stage.artifactLength = readRequestInteger(findRequestMember(object, "artifactLength"),
                                            joinFieldPath("stage", "artifactLength"), 1, INT64_MAX);
  return stage;
}

NativeInstallSignedDescriptorV1 decodeSignedDescriptorBlock(const JsonValue* value) {
  using request_parts_detail::requireString;
  const JsonObject& object = request_parts_detail::requireObject(value, "signedDescriptor");
  requireRequestFields(object, {"canonicalSha256", "signatureAlgorithm", "keyId", "signatureBase64"}, {},
                       "signedDescriptor");
  NativeInstallSignedDescriptorV1 block;
  block.canonicalSha256 = readRequestSha256(findRequestMember(object, "canonicalSha256"),
                                            joinFieldPath("signedDescriptor", "canonicalSha256"), std::nullopt);
  block.signatureAlgorithm = requireString(findRequestMember(object, "signatureAlgorithm"),
                                           joinFieldPath("signedDescriptor", "signatureAlgorithm"))
                                 .string;
  if (block.signatureAlgorithm != "ed25519") fail("unsupportedDescriptorSignatureAlgorithm");
  block.keyId = requireString(findRequestMember(object, "keyId"), joinFieldPath("signedDescriptor", "keyId")).string;
  if (block.keyId.empty() || block.keyId.size() > 128 ||
      !std::all_of(block.keyId.begin(), block.keyId.end(), request_parts_detail::isReleaseKeyIdByte)) {
    fail("invalidDescriptorKeyId");
  }
  block.signatureBase64 =
      requireString(findRequestMember(object, "signatureBase64"), joinFieldPath("signedDescriptor", "signatureBase64"))
          .string;
  const std::string& signature = block.signatureBase64;
  if (signature.size() != 88 || !signature.ends_with("==") ||
      !std::all_of(signature.begin(), signature.begin() + 86, [](char c) { return standardBase64Value(c) >= 0; })) {
    fail("invalidDescriptorSignature");
  }
  return block;
}

NativeInstallCallerV1 decodeRequestCaller(const JsonValue* value, std::string_view requestPackageId) {
  const JsonObject& object = request_parts_detail::requireObject(value, "caller");
  requireRequestFields(object, {"processId", "processStartIdentity", "executableSha256", "packageId", "signerIdentity"},
                       {}, "caller");
  NativeInstallCallerV1 caller;
  caller.processId =
      readRequestInteger(findRequestMember(object, "processId"), joinFieldPath("caller", "processId"), 1, 4294967295);
  caller.processStartIdentity = readRequestString(findRequestMember(object, "processStartIdentity"),
                                                  joinFieldPath("caller", "processStartIdentity"), 256);
  caller.executableSha256 = readRequestSha256(findRequestMember(object, "executableSha256"),
                                              joinFieldPath("caller", "executableSha256"), std::nullopt);
  caller.packageId = readRequestIdentifier(findRequestMember(object, "packageId"), joinFieldPath("caller", "packageId"),
                                           "invalidCallerPackageId");
  if (caller.packageId != requestPackageId) fail("callerPackageIdMismatch");
  caller.signerIdentity =
      readRequestString(findRequestMember(object, "signerIdentity"), joinFieldPath("caller", "signerIdentity"), 512);
  return caller;
}

NativeInstallDiagnosticsDestinationV1 decodeDiagnosticsDestination(const JsonValue* value) {
  NativeInstallDiagnosticsDestinationV1 destination;
  if (!value) return destination;
  const JsonObject& object = request_parts_detail::requireObject(value, "diagnosticsDestination");
  requireRequestFields(object, {"kind"}, {"stream"}, "diagnosticsDestination");
  destination.present = true;
  destination.kind = request_parts_detail::requireString(findRequestMember(object, "kind"),
                                                         joinFieldPath("diagnosticsDestination", "kind"))
                         .string;
  const JsonValue* stream = findRequestMember(object, "stream");
  if (destination.kind == "inheritedStream") {
    if (!stream) fail("invalidDiagnosticsDestination");
    if (stream->kind != JsonKind::string) failAt("invalidType:", joinFieldPath("diagnosticsDestination", "stream"));
    if (stream->string != "stderr") fail("invalidDiagnosticsDestination");
    destination.stream = "stderr";
  } else if (destination.kind == "platformLog") {
    if (stream) fail("invalidDiagnosticsDestination");
  } else {
    fail("invalidDiagnosticsDestination");
  }
  return destination;
}

}  // namespace ferrow::runtime::internal
