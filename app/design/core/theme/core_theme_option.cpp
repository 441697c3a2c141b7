#include "app/design/core/theme/core_theme_option.hpp"

#include "platform/base/hash.hpp"

std::size_t std::hash<tarvik::CoreThemeOption>::operator()(const tarvik::CoreThemeOption& v) const {
  return tarvik::platform::hashOf(v.label, v.swatch, v.secondarySwatch, v.enabled);
}
