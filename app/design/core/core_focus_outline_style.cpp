#include "app/design/core/core_focus_outline_style.hpp"

#include "app/design/core/core_style_merge.hpp"

#include "platform/base/hash.hpp"

namespace tarvik {

CoreFocusOutlineStyle CoreFocusOutlineStyle::copyWith(const Changes& changes) const {
  CoreFocusOutlineStyle out = *this;
  out.borderRadius = laterWins(borderRadius, changes.borderRadius);
  out.borderColor = laterWins(borderColor, changes.borderColor);
  out.duration = laterWins(duration, changes.duration);
  return out;
}

CoreFocusOutlineStyle CoreFocusOutlineStyle::merge(
    const std::optional<CoreFocusOutlineStyle>& other) const {
  return other ? merge(*other) : *this;
}

CoreFocusOutlineStyle CoreFocusOutlineStyle::merge(const CoreFocusOutlineStyle& other) const {
  return {
      .offset = laterWins(offset, other.offset),
      .borderRadius = laterWins(borderRadius, other.borderRadius),
      .borderColor = laterWins(borderColor, other.borderColor),
      .width = laterWins(width, other.width),
      .gapColor = laterWins(gapColor, other.gapColor),
      .duration = laterWins(duration, other.duration),
      .opacity = laterWins(opacity, other.opacity),
  };
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreFocusOutlineStyle>::operator()(
    const tarvik::CoreFocusOutlineStyle& v) const {
  return tarvik::platform::hashOf(
      v.offset, v.borderRadius, v.borderColor, v.width, v.gapColor,
      v.duration ? std::optional<long long>(v.duration->count()) : std::nullopt, v.opacity);
}
