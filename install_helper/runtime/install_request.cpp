#include "install_helper/runtime/install_request.hpp"

#include "install_helper/runtime/wire_protocol.hpp"

#include <map>
#include <set>

namespace ferrow::runtime::internal {

namespace install_request_detail {

const std::map<std::string_view, std::set<std::string_view>>& requestStrategyProviders() {
  static const std::map<std::string_view, std::set<std::string_view>> table = {
      {"directoryReplace", {"platformDirectory"}},
      {"singleFileReplace", {"platformFile"}},
      {"verifiedInstallerHandoff", {"macosInstaller", "windowsInno"}},
      {"systemPackageTransaction", {"apt", "dnf"}},
      {"externalManagedRefresh", {"flatpak", "snap"}},
  };
  return table;
}

const std::set<std::string_view>& providerNames() {
  static const std::set<std::string_view> names = [] {
    std::set<std::string_view> all;
    for (const auto& [strategy, providers] : requestStrategyProviders()) all.insert(providers.begin(), providers.end());
    return all;
  }();
  return names;
}

constexpr std::string_view kDuplicatePrefix = "Duplicate JSON object key: ";

}  // namespace install_request_detail

bool isRequestStrategyName(std::string_view name) {
  return install_request_detail::requestStrategyProviders().contains(name);
}

bool isRequestProviderName(std::string_view name) { return install_request_detail::providerNames().contains(name); }

bool strategyAllowsProvider(std::string_view strategy, std::string_view provider) {
  const auto& table = install_request_detail::requestStrategyProviders();
  auto it = table.find(strategy);
  return it != table.end() && it->second.contains(provider);
}

NativeInstallRequestV1 decodeNativeInstallRequest(std::string_view text) {
  countUtf8CodePoints(text);
  JsonValue document;
  try {
    document = parseJson(text);
  } catch (const JsonError& error) {
    std::string_view message = error.what();
    if (message.starts_with(install_request_detail::kDuplicatePrefix)) {
      message.remove_prefix(install_request_detail::kDuplicatePrefix.size());
      if (message.ends_with('.')) message.remove_suffix(1);
      throwNativeInstallProtocolError("duplicateKey:" + std::string(message));
    }
    throwNativeInstallProtocolError("invalidJson");
  }
  if (serializeCanonicalJson(document) != text) throwNativeInstallProtocolError("nonCanonicalJson");
  if (document.kind != JsonKind::object) throwNativeInstallProtocolError("invalidType:request");
  const JsonObject& object = document.object;
  requireRequestFields(
      object,
      {"schemaVersion", "protocolVersion", "transactionId", "policyId", "packageId", "strategy", "provider", "target",
       "currentIdentity", "desiredIdentity", "stage", "signedDescriptor", "caller", "requestNonce"},
      {"diagnosticsDestination"}, "");

  auto member = [&](std::string_view name) { return findRequestMember(object, name); };
  auto stringMember = [&](std::string_view name) -> const std::string& {
    const JsonValue* value = member(name);
    if (value->kind != JsonKind::string) throwNativeInstallProtocolError("invalidType:" + joinFieldPath("", name));
    return value->string;
  };
  auto integerMember = [&](std::string_view name) {
    const JsonValue* value = member(name);
    if (value->kind != JsonKind::integer) throwNativeInstallProtocolError("invalidInteger:" + joinFieldPath("", name));
    return value->integer;
  };

  NativeInstallRequestV1 request;
  request.schemaVersion = integerMember("schemaVersion");
  if (request.schemaVersion != 1) throwNativeInstallProtocolError("unsupportedSchemaVersion");
  request.protocolVersion = integerMember("protocolVersion");
  if (request.protocolVersion != 1) throwNativeInstallProtocolError("unsupportedProtocolVersion");
  request.transactionId = stringMember("transactionId");
  if (!isWireTransactionId(request.transactionId)) throwNativeInstallProtocolError("invalidTransactionId");
  request.policyId = readRequestIdentifier(member("policyId"), "policyId", "invalidPolicyId");
  request.packageId = readRequestIdentifier(member("packageId"), "packageId", "invalidPackageId");
  request.strategy = stringMember("strategy");
  if (!isRequestStrategyName(request.strategy)) throwNativeInstallProtocolError("unknownStrategy");
  request.provider = stringMember("provider");
  if (!isRequestProviderName(request.provider)) throwNativeInstallProtocolError("unknownProvider");
  if (!strategyAllowsProvider(request.strategy, request.provider)) {
    throwNativeInstallProtocolError("strategyProviderMismatch");
  }
  request.target = decodeRequestTarget(member("target"), request.strategy);
  request.currentIdentity = decodeRequestIdentity(member("currentIdentity"), "currentIdentity");
  request.desiredIdentity = decodeRequestIdentity(member("desiredIdentity"), "desiredIdentity");
  request.stage = decodeRequestStage(member("stage"));
  request.signedDescriptor = decodeSignedDescriptorBlock(member("signedDescriptor"));
  request.caller = decodeRequestCaller(member("caller"), request.packageId);
  request.requestNonce = stringMember("requestNonce");
  if (!isBase64UrlNonce(request.requestNonce)) throwNativeInstallProtocolError("invalidRequestNonce");
  request.diagnosticsDestination = decodeDiagnosticsDestination(member("diagnosticsDestination"));
  return request;
}

}  // namespace ferrow::runtime::internal
