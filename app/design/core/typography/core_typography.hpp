#pragma once

#include "app/design/core/layout/core_breakpoint.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include <cstddef>
#include <functional>
#include <span>

namespace tarvik {

/// The 22 text roles, in role order (the order of every operation that walks them).
struct CoreTypography {
  CoreTextStyle displayLarge;
  CoreTextStyle displayMedium;
  CoreTextStyle displaySmall;
  CoreTextStyle headlineLarge;
  CoreTextStyle headlineMedium;
  CoreTextStyle headlineSmall;
  CoreTextStyle titleLarge;
  CoreTextStyle titleMedium;
  CoreTextStyle titleSmall;
  CoreTextStyle bodyLarge;
  CoreTextStyle bodyMedium;
  CoreTextStyle bodySmall;
  CoreTextStyle bodyXs;
  CoreTextStyle labelXl2;
  CoreTextStyle labelXl;
  CoreTextStyle labelLarge;
  CoreTextStyle labelMedium;
  CoreTextStyle labelSmall;
  CoreTextStyle labelXs;
  CoreTextStyle codeXs;
  CoreTextStyle codeSm;
  CoreTextStyle codeMd;

  const CoreTextStyle& role(CoreTextStyleToken token) const;

  /// Every role replaced by `f` of it, called in role order.
  CoreTypography map(const std::function<CoreTextStyle(const CoreTextStyle&)>& f) const;

  /// Every role scaled by `factor` (font size and pixel line height).
  CoreTypography scale(double factor) const;

  /// A style without token comes back unchanged; a style with a token yields that role,
  /// with only the referring style's colour carried over when set.
  CoreTextStyle resolve(const CoreTextStyle& style) const;

  /// The typography re-sized for `tier`, taking it to be made for `from`: only the six
  /// heading roles change, in proportion to the kit's heading sizes of the two tiers, and
  /// sans tracking that follows the kit's rule is re-chosen for the new size.
  CoreTypography atTier(CoreBreakpointTier tier,
                        CoreBreakpointTier from = CoreBreakpointTier::desktop) const;

  bool operator==(const CoreTypography&) const = default;
};

/// The house typography used by every theme that brings none of its own.
const CoreTypography& defaultTypography();

/// The font sizes of the six heading roles at one viewport tier.
struct CoreHeadingSizes {
  double displayLarge = 0;
  double displayMedium = 0;
  double displaySmall = 0;
  double headlineLarge = 0;
  double headlineMedium = 0;
  double headlineSmall = 0;

  /// The size of a heading role; `ArgumentError` ("token") for any other role.
  double sizeOf(CoreTextStyleToken token) const;

  bool operator==(const CoreHeadingSizes&) const = default;
};

/// The size the kit gives a heading role at a tier: the tier's heading table, or the
/// default typography's size where the tier has none (desktop).
double kuvoSizeAt(CoreBreakpointTier tier, CoreTextStyleToken token);

/// A two-step tracking rule: sans roles at or above `splitSize` track at `atOrAboveSplit`,
/// smaller ones at `belowSplit` (em).
struct CoreTrackingRule {
  double splitSize = 0;
  double atOrAboveSplit = 0;
  double belowSplit = 0;

  double trackingAt(double fontSize) const {
    return fontSize >= splitSize ? atOrAboveSplit : belowSplit;
  }

  /// Derives the rule from a role table (monospace roles are skipped). Throws
  /// `FormatError` when a sans role lacks size or tracking, when the sans roles do not
  /// track in exactly two steps, or when the two steps are not split by size.
  static CoreTrackingRule read(std::span<const CoreTextStyle> styles);

  /// The kit's rule, read once from the default typography.
  static const CoreTrackingRule& kuvo();

  bool operator==(const CoreTrackingRule&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreTypography> {
  std::size_t operator()(const tarvik::CoreTypography& typography) const;
};

template <>
struct std::hash<tarvik::CoreHeadingSizes> {
  std::size_t operator()(const tarvik::CoreHeadingSizes& sizes) const;
};

template <>
struct std::hash<tarvik::CoreTrackingRule> {
  std::size_t operator()(const tarvik::CoreTrackingRule& rule) const;
};
