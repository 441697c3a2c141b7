#include "install_helper/helper/release_floor.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/runtime/install_authorization.hpp"
#include "install_helper/runtime/release_descriptor.hpp"

namespace ferrow::helper {
namespace {

namespace json = runtime::internal;

constexpr std::size_t kMaxFloorBytes = 4'096;

}  // namespace

std::string releaseFloorFileName(std::string_view packageId, std::string_view target) {
  return "release-floor-" + sha256HexOf(std::string(packageId) + "\n" + std::string(target)) + ".json";
}

std::optional<ReleaseMark> readReleaseFloor(const recovery::KeptHelperState& state, std::string_view packageId,
                                            std::string_view target) {
  const std::optional<std::string> text = state.read(releaseFloorFileName(packageId, target), kMaxFloorBytes);
  if (!text) return std::nullopt;
  try {
    const json::JsonValue value = json::parseJson(*text);
    if (json::serializeCanonicalJson(value) != *text || value.asObject().size() != 2) throw json::JsonError("");
    ReleaseMark mark{.version = value.at("version").asString(), .buildNumber = value.at("buildNumber").asInteger()};
    json::parseSemanticVersion(mark.version);
    return mark;
  } catch (const json::JsonError&) {
    // What the floor held cannot be known: nothing may pass it.
    throw json::NativeInstallAuthorizationError("kept release floor is unreadable");
  }
}

void requireReleaseFloor(const recovery::KeptHelperState& state, std::string_view packageId, std::string_view target,
                         const ReleaseMark& release) {
  const std::optional<ReleaseMark> floor = readReleaseFloor(state, packageId, target);
  if (!floor || *floor == release) return;
  if (!json::isNewerRelease(release.version, release.buildNumber, floor->version, floor->buildNumber)) {
    throw json::NativeInstallAuthorizationError("release is older than one already installed here");
  }
}

void raiseReleaseFloor(const recovery::KeptHelperState& state, std::string_view packageId, std::string_view target,
                       const ReleaseMark& release) {
  const std::optional<ReleaseMark> floor = readReleaseFloor(state, packageId, target);
  if (floor && !json::isNewerRelease(release.version, release.buildNumber, floor->version, floor->buildNumber)) return;
  json::JsonObject members;
  members["version"] = json::JsonValue::fromString(release.version);
  members["buildNumber"] = json::JsonValue::fromInteger(release.buildNumber);
  state.write(releaseFloorFileName(packageId, target),
              json::serializeCanonicalJson(json::JsonValue::fromObject(std::move(members))));
}

}  // namespace ferrow::helper
