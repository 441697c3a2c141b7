#pragma once

// The kit's typography tables; not for use elsewhere.

#include "app/design/core/typography/core_typography.hpp"

#include <array>

namespace tarvik::detail {

/// The heading sizes of the tiers that have their own (mobile, tablet).
const std::array<CoreHeadingSizes, 2>& headingSizesByTier();

}  // namespace tarvik::detail
