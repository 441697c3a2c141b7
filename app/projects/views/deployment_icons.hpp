#pragma once

#include "app/design/components/components/icon/builtin_icons.hpp"

#include <array>
#include <cstddef>

namespace tarvik {

inline constexpr std::size_t kDeploymentIconCount = 2;

/// The deployment screens' line icons ("undo-2", "external-link"), generated at build time
/// from the pinned Lucide set: ids "lucide:" and the name, 24 by 24.
extern const std::array<kit::BuiltinGlyph, kDeploymentIconCount> kDeploymentGlyphs;

/// Registers the deployment icons with the process's icon resolver (once is enough).
void registerDeploymentIcons();

}  // namespace tarvik
