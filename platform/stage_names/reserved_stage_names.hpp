#pragma once

#include <array>
#include <string_view>

namespace tarvik::platform {

/// The control files of an update stage and the identity marker of an installed tree. The
/// updater's archive checks and the install helper's refuse an archive that carries one of
/// them at its top level: it would take the place of the stage's own file or of the
/// installed tree's identity marker.
inline constexpr std::array<std::string_view, 4> kReservedStageFileNames = {
    ".ferrow_artifact.zip", ".ferrow_release_manifest.json", ".ferrow_stage_provenance.json",
    ".ferrow_install_identity.json"};

}  // namespace tarvik::platform
