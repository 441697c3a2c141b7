#pragma once

#include "app/design/core/color/core_brightness.hpp"
#include "app/design/core/color/core_color.hpp"

#include <span>

namespace tarvik {

/// The rule that chooses a generated palette's primary container: the lightest (light) or
/// darkest (dark) candidate that still stands apart from the surface, unless a later one is
/// needed and then only when text stays readable on it.
class CorePrimaryContainerGap {
 public:
  /// The first candidate when it keeps the gap; else the first of candidates 2 and 3 that
  /// keeps the gap if it also keeps the text, otherwise the first candidate. Throws
  /// `ArgumentError` ("candidates") for an empty list.
  static CoreColor pick(std::span<const CoreColor> candidates, CoreBrightness brightness,
                        const CoreColor& content, const CoreColor& primaryText,
                        const CoreColor& surface);

  /// The candidate's contrast on the surface reaches 1.4 (dark) or 1.2 (light).
  static bool keepsGap(const CoreColor& candidate, const CoreColor& surface,
                       CoreBrightness brightness);

  /// The content colour meets AA normal text and the primary text colour the non-text
  /// minimum on the candidate.
  static bool keepsText(const CoreColor& candidate, const CoreColor& content,
                        const CoreColor& primaryText);
};

}  // namespace tarvik
