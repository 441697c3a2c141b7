#include "app/design/core/styles/core_component_theme.hpp"

namespace tarvik {

CoreButtonTheme CoreToolbarGroupContract::glassButtonTheme(
    const std::optional<CoreButtonTheme>& theme) {
  const CoreButtonStyle glassBase{.height = 44.0, .minWidth = 44.0, .pressedScale = 1.0};
  CoreButtonTheme out{.base = glassBase};
  std::optional<CoreButtonStyle> formerPlain;
  if (theme) {
    out.base = glassBase.merge(theme->base);
    out.variants = theme->variants;
    if (const auto at = theme->variants.find(CoreButtonVariant::plain);
        at != theme->variants.end()) {
      formerPlain = at->second;
    }
  }
  out.variants[CoreButtonVariant::plain] = CoreButtonStyle{.borderWidth = 0.0}.merge(formerPlain);
  return out;
}

}  // namespace tarvik
