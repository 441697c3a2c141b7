#pragma once

#include "install_helper/runtime/canonical_json.hpp"

#include <string_view>

namespace ferrow::runtime::internal {

/// The "install" member of a release descriptor, normalized: defaults written, unknown
/// members dropped. The effective reading maps the package launch mode "installerApp" to
/// "privilegedInstallerTool"; nothing else differs.
JsonValue parseReleaseInstall(const JsonValue& install, bool effective);

/// Ties the strategy to the artifact kind and the platform, and checks the block the
/// strategy needs; throws JsonError with the first rule broken.
void validateInstallStrategy(std::string_view platform, std::string_view artifactKind, bool hasBuildNumber,
                             const JsonValue& effectiveInstall);

/// An absent member is an empty list; otherwise an array of strings only.
JsonArray readStringList(const JsonValue& object, std::string_view key);

/// A relative path of an installed executable: no drive, no colon, no "." or ".." piece, no
/// piece ending in a dot or space, no wildcard or reserved character, and a ".exe" ending.
bool isSafeRelativeExecutablePath(std::string_view text);

}  // namespace ferrow::runtime::internal
