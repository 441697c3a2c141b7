#include "app/updater/ferrow/method_channel_ferrow.hpp"

#include "app/updater/ferrow/core/feed/feed_fields.hpp"
#include "app/updater/ferrow/native_install_status.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"

#include <string_view>

namespace tarvik {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

}  // namespace

awaitable<std::optional<DesktopVersionInfo>> currentVersionInfo(FerrowPlatform& platform) {
  std::optional<FerrowPlatform::VersionInfoReply> answer;
  try {
    answer = co_await platform.getCurrentVersionInfo();
  } catch (const engine::MissingPluginException&) {
    answer.reset();
  }
  const auto text = [](const std::optional<std::string>& s) -> std::optional<std::string_view> {
    if (!s) return std::nullopt;
    return std::string_view(*s);
  };
  if (answer) {
    const auto version = answer->find("version");
    const auto build = answer->find("buildNumber");
    co_return DesktopVersionInfo::fromParts(version == answer->end() ? std::nullopt : text(version->second),
                                            build == answer->end() ? std::nullopt : text(build->second));
  }
  const auto buildNumber = co_await platform.getCurrentVersion();
  if (!buildNumber || isBlank(*buildNumber)) co_return std::nullopt;
  co_return DesktopVersionInfo::fromParts(std::nullopt, *buildNumber);
}

awaitable<std::optional<DesktopVersionInfo>> Ferrow::getCurrentVersionInfo() { return currentVersionInfo(platform_); }

awaitable<NativeInstallTransactionStatus> AtomicAfterExitNativeInstallRecovery::resolvePendingInstallTransactionAfterExit(
    std::string transactionId) {
  return channel_.resolvePendingInstallTransactionAfterExit(std::move(transactionId));
}

awaitable<std::optional<FerrowPlatform::VersionInfoReply>> MethodChannelFerrow::getCurrentVersionInfo() {
  const EncodableValue reply = co_await channel_.call("getCurrentVersionInfo");
  if (reply.isNull()) co_return std::nullopt;
  const auto* map = std::get_if<EncodableMap>(&reply);
  if (map == nullptr) throw platform::FormatError("getCurrentVersionInfo must answer a map or null.");
  VersionInfoReply copy;
  for (const auto& [key, value] : *map) {
    const auto* name = std::get_if<std::string>(&key);
    const auto* text = std::get_if<std::string>(&value);
    if (name == nullptr || (text == nullptr && !value.isNull())) {
      throw platform::FormatError("getCurrentVersionInfo must answer text keys and text or null values.");
    }
    copy.emplace(*name, text == nullptr ? std::nullopt : std::optional<std::string>(*text));
  }
  co_return copy;
}

awaitable<std::optional<std::string>> MethodChannelFerrow::getCurrentVersion() {
  const EncodableValue reply = co_await channel_.call("getCurrentVersion");
  if (const auto* text = std::get_if<std::string>(&reply)) co_return *text;
  co_return std::nullopt;
}

EncodableValue MethodChannelFerrow::installArguments(const VerifiedNativeInstallRequest& request) {
  EncodableMap map;
  map[EncodableValue("stagingPath")] = EncodableValue(request.stagingPath);
  map[EncodableValue("expectedPackageId")] = EncodableValue(request.expectedPackageId);
  map[EncodableValue("expectedArtifactSha256")] = EncodableValue(request.expectedArtifactSha256);
  map[EncodableValue("stageProvenanceSha256")] = EncodableValue(request.stageProvenanceSha256);
  map[EncodableValue("transactionId")] = EncodableValue(request.transactionId);
  map[EncodableValue("updateVersion")] = EncodableValue(request.updateVersion);
  map[EncodableValue("updateBuildNumber")] =
      request.updateBuildNumber ? EncodableValue(std::to_string(*request.updateBuildNumber)) : EncodableValue();
  map[EncodableValue("platform")] = EncodableValue(request.platform);
  map[EncodableValue("channel")] = EncodableValue(request.channel);
  return EncodableValue(std::move(map));
}

awaitable<void> MethodChannelFerrow::installVerifiedUpdate(VerifiedNativeInstallRequest request) {
  co_await channel_.call("installUpdate", installArguments(request));
}

std::unique_ptr<NativeInstallRecovery> MethodChannelFerrow::nativeInstallRecovery() {
  return std::make_unique<AtomicAfterExitNativeInstallRecovery>(*this);
}

NativeInstallTransactionStatus MethodChannelFerrow::statusFromJson(const EncodableValue& reply) {
  return nativeInstallStatusOf(reply);
}

awaitable<NativeInstallTransactionStatus> MethodChannelFerrow::resolvePendingInstallTransactionAfterExit(
    std::string transactionId) {
  if (transactionId.empty()) throw platform::ArgumentError("transactionId", "must not be empty");
  EncodableMap arguments;
  arguments[EncodableValue("transactionId")] = EncodableValue(transactionId);
  const EncodableValue reply =
      co_await channel_.call("resolvePendingInstallTransactionAfterExit", EncodableValue(std::move(arguments)));
  if (reply.isNull()) throw platform::StateError("Native helper returned no transaction status.");
  NativeInstallTransactionStatus status = statusFromJson(reply);
  if (status.transactionId != transactionId) throw platform::FormatError("Native helper changed the transaction binding.");
  co_return status;
}

}  // namespace tarvik
