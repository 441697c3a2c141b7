#pragma once

// Slot plumbing of CoreColorScheme shared by its sources; not for use elsewhere.

#include "app/design/core/color/core_color_scheme.hpp"

#include <array>
#include <optional>

namespace tarvik::detail {

/// The constructor arguments as one array in slot order.
CoreColorScheme::SlotArray slotArrayOf(const CoreColorScheme::Slots& slots);

/// For each slot in slot order, its `Changes` member, or null for the slots that a copy
/// cannot replace.
const std::array<std::optional<CoreColor> CoreColorScheme::Changes::*, CoreColorScheme::slotCount>&
changeMembers();

/// The 70 named slots of the theme JSON's colour map, in member order.
const std::array<CoreColorToken, 70>& namedMapTokens();

}  // namespace tarvik::detail
