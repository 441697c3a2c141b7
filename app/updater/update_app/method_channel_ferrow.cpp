#include "app/updater/update_app/method_channel_ferrow.hpp"

#include "app/updater/ferrow/core/feed_fields.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"

#include <string_view>

namespace tarvik {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

const EncodableValue* ferrowMember(const EncodableMap& map, const char* key) {
  const auto it = map.find(EncodableValue(key));
  return it == map.end() ? nullptr : &it->second;
}

// An index in range, or the exact name of a value.
template <platform::NamedEnum E>
std::optional<E> ferrowEnumValue(const EncodableValue* value) {
  if (value == nullptr) return std::nullopt;
  if (std::holds_alternative<std::int32_t>(*value) || std::holds_alternative<std::int64_t>(*value)) {
    const auto n = value->longValue();
    if (n >= 0 && static_cast<std::size_t>(n) < platform::EnumNames<E>::values.size()) return static_cast<E>(n);
    return std::nullopt;
  }
  if (const auto* text = std::get_if<std::string>(value)) return platform::enumFromName<E>(*text);
  return std::nullopt;
}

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
  static const EncodableMap kEmpty;
  const auto* mapPointer = std::get_if<EncodableMap>(&reply);
  const EncodableMap& map = mapPointer == nullptr ? kEmpty : *mapPointer;
  NativeInstallTransactionStatus status;
  const auto* id = ferrowMember(map, "transactionId");
  const auto* idText = id == nullptr ? nullptr : std::get_if<std::string>(id);
  if (idText == nullptr || idText->empty()) throw platform::FormatError("Native helper status is missing transactionId.");
  status.transactionId = *idText;
  const auto state = ferrowEnumValue<NativeInstallTransactionState>(ferrowMember(map, "state"));
  if (!state) throw platform::FormatError("Native helper status has an invalid state.");
  status.state = *state;
  const auto code = ferrowEnumValue<NativeInstallTransactionResultCode>(ferrowMember(map, "resultCode"));
  if (!code) throw platform::FormatError("Native helper status has an invalid result code.");
  status.resultCode = *code;
  return status;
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
