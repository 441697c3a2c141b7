#include "app/updater/ferrow/core/update_install_recovery_marker.hpp"

#include "app/updater/ferrow/core/feed/feed_fields.hpp"
#include "app/updater/ferrow/core/release_signatures.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tarvik {
namespace {

using nlohmann::ordered_json;

bool markerIsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A lower-case UUID of versions 1 to 5 with the RFC 4122 variant.
bool markerIsTransactionId(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
    } else if (!markerIsLowerHex(text[i])) {
      return false;
    }
  }
  return text[14] >= '1' && text[14] <= '5' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

std::string markerRequireText(std::string_view name, std::string_view value) {
  std::string trimmed = trimText(value);
  if (trimmed.empty()) throw platform::ArgumentError(std::string(name), "must not be blank", std::string(value));
  return trimmed;
}

ordered_json markerOptionalText(const std::optional<std::string>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

std::string markerRequiredKey(const ordered_json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    throw platform::FormatError(std::string("Recovery marker is missing ") + key + ".");
  }
  return it->get<std::string>();
}

std::optional<std::string> markerTextOrNull(const ordered_json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw platform::FormatError(std::string("Recovery marker ") + key + " must be a string or null.");
  return it->get<std::string>();
}

}  // namespace

UpdateInstallRecoveryMarker UpdateInstallRecoveryMarker::pendingV3(
    std::optional<std::string> appVersion, Microseconds createdAt, std::optional<std::string> diagnosticsText,
    std::string_view expectedPackageId, std::string_view stageProvenanceSha256, std::string_view stagingPath,
    std::string_view transactionId, std::optional<std::int64_t> updateBuildNumber, std::string_view updateVersion,
    std::string_view platform) {
  UpdateInstallRecoveryMarker marker;
  const std::string id = trimText(transactionId);
  if (!markerIsTransactionId(id)) {
    throw platform::ArgumentError("transactionId", "must be a lowercase UUID", std::string(transactionId));
  }
  marker.transactionId = id;
  marker.expectedPackageId = markerRequireText("expectedPackageId", expectedPackageId);
  marker.updateVersion = markerRequireText("updateVersion", updateVersion);
  marker.channel = markerRequireText("channel", "stable");
  marker.stagingPath = markerRequireText("stagingPath", stagingPath);
  const std::string digest = trimText(stageProvenanceSha256);
  if (digest.size() != 64 || !std::all_of(digest.begin(), digest.end(), markerIsLowerHex)) {
    throw platform::ArgumentError("stageProvenanceSha256", "must be lowercase 64-hex SHA-256",
                                  std::string(stageProvenanceSha256));
  }
  marker.stageProvenanceSha256 = digest;
  marker.createdAt = createdAt;
  marker.packageVersion = markerRequireText("packageVersion", kUpdaterPackageVersion);
  marker.platform = markerRequireText("platform", platform);
  marker.appVersion = std::move(appVersion);
  marker.diagnosticsText = std::move(diagnosticsText);
  marker.updateBuildNumber = updateBuildNumber;
  return marker;
}

std::string UpdateInstallRecoveryMarker::encode() const {
  ordered_json json = ordered_json::object();
  json["createdAt"] = formatIsoDateTime(DateTime{createdAt, true});
  json["packageVersion"] = packageVersion;
  json["platform"] = platform;
  json["channel"] = channel;
  json["appVersion"] = markerOptionalText(appVersion);
  json["updateVersion"] = markerOptionalText(updateVersion);
  json["updateBuildNumber"] = updateBuildNumber ? ordered_json(*updateBuildNumber) : ordered_json(nullptr);
  json["expectedPackageId"] = markerOptionalText(expectedPackageId);
  json["stagingPath"] = markerOptionalText(stagingPath);
  json["stageProvenanceSha256"] = markerOptionalText(stageProvenanceSha256);
  json["diagnosticsText"] = markerOptionalText(diagnosticsText);
  json["transactionId"] = markerOptionalText(transactionId);
  // Text that is not UTF-8 is written replaced, so the read-back differs and the
  // hand-off stops there.
  return json.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

UpdateInstallRecoveryMarker UpdateInstallRecoveryMarker::decode(std::string_view text) {
  const auto json = ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw platform::FormatError("Recovery marker must be a JSON object.");
  UpdateInstallRecoveryMarker marker;
  const std::string createdAt = markerRequiredKey(json, "createdAt");
  marker.packageVersion = markerRequiredKey(json, "packageVersion");
  marker.platform = markerRequiredKey(json, "platform");
  marker.channel = markerRequiredKey(json, "channel");
  marker.createdAt = parseIsoDateTime(createdAt).instant;
  marker.appVersion = markerTextOrNull(json, "appVersion");
  marker.updateVersion = markerTextOrNull(json, "updateVersion");
  const auto build = json.find("updateBuildNumber");
  if (build != json.end() && !build->is_null()) {
    if (!build->is_number_integer()) {
      throw platform::FormatError("Recovery marker updateBuildNumber must be an integer or null.");
    }
    if (build->is_number_unsigned() && build->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      throw platform::FormatError("Recovery marker updateBuildNumber must be an integer or null.");
    }
    marker.updateBuildNumber = build->get<std::int64_t>();
  }
  marker.expectedPackageId = markerTextOrNull(json, "expectedPackageId");
  marker.stagingPath = markerTextOrNull(json, "stagingPath");
  marker.stageProvenanceSha256 = markerTextOrNull(json, "stageProvenanceSha256");
  marker.diagnosticsText = markerTextOrNull(json, "diagnosticsText");
  marker.transactionId = markerTextOrNull(json, "transactionId");
  return marker;
}

bool sameRecoveryMarker(const UpdateInstallRecoveryMarker& written,
                        const std::optional<UpdateInstallRecoveryMarker>& readBack) {
  return readBack && *readBack == written;
}

PersistedInstallTransaction persistedInstallTransactionFromExactReadback(
    const std::optional<UpdateInstallRecoveryMarker>& readBack, const UpdateInstallRecoveryMarker& written) {
  if (!sameRecoveryMarker(written, readBack)) throw platform::StateError("Recovery marker readback did not match the write.");
  return PersistedInstallTransaction(written);
}

std::string pendingInstallKeyOf(std::string_view channel) {
  return "tarvik.update.pending_install." + std::string(channel);
}

std::string unreadablePendingInstallKeyOf(std::string_view channel) {
  return "tarvik.update.pending_install_unreadable." + std::string(channel);
}

}  // namespace tarvik
