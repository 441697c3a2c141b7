#include "app/design/core/color/primary_container_gap.hpp"

#include "app/design/core/color/color_contrast.hpp"

#include "platform/base/errors.hpp"

#include <algorithm>

namespace tarvik {

CoreColor CorePrimaryContainerGap::pick(std::span<const CoreColor> candidates,
                                        CoreBrightness brightness, const CoreColor& content,
                                        const CoreColor& primaryText, const CoreColor& surface) {
  if (candidates.empty()) throw platform::ArgumentError("candidates", "must not be empty");
  if (keepsGap(candidates[0], surface, brightness)) return candidates[0];
  const std::size_t last = std::min<std::size_t>(2, candidates.size() - 1);
  for (std::size_t i = 1; i <= last; ++i) {
    if (keepsGap(candidates[i], surface, brightness)) {
      return keepsText(candidates[i], content, primaryText) ? candidates[i] : candidates[0];
    }
  }
  return candidates[0];
}

bool CorePrimaryContainerGap::keepsGap(const CoreColor& candidate, const CoreColor& surface,
                                       CoreBrightness brightness) {
  const double minimum = brightness == CoreBrightness::dark ? 1.4 : 1.2;
  return CoreContrast::ratio(candidate, surface) >= minimum;
}

bool CorePrimaryContainerGap::keepsText(const CoreColor& candidate, const CoreColor& content,
                                        const CoreColor& primaryText) {
  return CoreContrast::meets(content, candidate, CoreContrastLevel::aaNormalText) &&
         CoreContrast::meets(primaryText, candidate, CoreContrastLevel::nonText);
}

}  // namespace tarvik
