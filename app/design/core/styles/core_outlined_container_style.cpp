#include "app/design/core/styles/core_outlined_container_style.hpp"

#include <map>

namespace tarvik {

CoreOutlinedContainerStyle CoreOutlinedContainerStyle::merge(
    const std::optional<CoreOutlinedContainerStyle>& other) const {
  if (!other) return *this;
  CoreOutlinedContainerStyle out = mergeFields(*this, *other);
  if (other->clearBackgroundGradient == true) {
    out.gradient.reset();
    out.clearBackgroundGradient = true;
  } else {
    out.gradient = laterWins(gradient, other->gradient);
    out.clearBackgroundGradient =
        other->gradient ? std::optional<bool>(false) : clearBackgroundGradient;
  }
  return out;
}

CoreOutlinedContainerStyle CoreOutlinedContainerStyle::copyWith(const Changes& changes) const {
  CoreOutlinedContainerStyle out = *this;
  out.backgroundColor = laterWins(backgroundColor, changes.backgroundColor);
  out.borderColor = laterWins(borderColor, changes.borderColor);
  out.clearBackgroundGradient = laterWins(clearBackgroundGradient, changes.clearBackgroundGradient);
  out.height = laterWins(height, changes.height);
  out.surfaceOpacity = laterWins(surfaceOpacity, changes.surfaceOpacity);
  out.width = laterWins(width, changes.width);
  if (changes.clearBackgroundGradient == true) out.gradient.reset();
  return out;
}

CoreOutlinedContainerStyle CoreOutlinedContainerStyle::withSolidFill(CoreColor color) const {
  return copyWith({.backgroundColor = color, .clearBackgroundGradient = true});
}

const std::vector<CoreShadowLayer>& CoreOutlinedContainerStyle::elevationShadows(
    CoreOutlinedContainerElevation elevation) {
  using E = CoreOutlinedContainerElevation;
  static const std::map<E, std::vector<CoreShadowLayer>> presets{
      {E::none, {}},
      {E::soft,
       {{.blurRadius = 4, .offsetY = 2, .opacity = 0.05, .spreadRadius = -1},
        {.blurRadius = 2, .offsetY = 1, .opacity = 0.03}}},
      {E::medium, {{.blurRadius = 24, .offsetY = 8, .opacity = 0.1}}},
      {E::strong, {{.blurRadius = 40, .offsetY = 16, .opacity = 0.125}}},
  };
  const auto at = presets.find(elevation);
  return at != presets.end() ? at->second : presets.at(E::none);
}

}  // namespace tarvik
