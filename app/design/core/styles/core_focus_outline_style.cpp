#include "app/design/core/styles/core_focus_outline_style.hpp"

namespace tarvik {

CoreFocusOutlineStyle CoreFocusOutlineStyle::copyWith(const Changes& changes) const {
  CoreFocusOutlineStyle out = *this;
  out.borderRadius = laterWins(borderRadius, changes.borderRadius);
  out.borderColor = laterWins(borderColor, changes.borderColor);
  out.duration = laterWins(duration, changes.duration);
  return out;
}

}  // namespace tarvik
