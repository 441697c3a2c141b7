#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreLoadingTone { primary, neutral, inverse };
enum class CoreLoadingVariant { spinner, dots, bar, pulse };

/// A loader: spinner, dots, bar or pulse. Kit values: size 16, stroke 2.
struct CoreLoadingStyle {
  std::optional<CoreColor> color{};
  std::optional<CoreColor> trackColor{};
  /// Factor on the opacity of `color` that makes the track when no track colour applies.
  std::optional<double> trackOpacity{};
  std::optional<double> size{};
  std::optional<double> strokeWidth{};  ///< of the spinner arc
  std::optional<double> dotSize{};
  std::optional<double> dotGap{};

  static constexpr auto fields() {
    using S = CoreLoadingStyle;
    return std::tuple(&S::color, &S::trackColor, &S::trackOpacity, &S::size, &S::strokeWidth,
                      &S::dotSize, &S::dotGap);
  }
  CoreLoadingStyle merge(const std::optional<CoreLoadingStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreLoadingStyle&) const = default;

  /// The opacity of a dot at phase `t` of its cycle: from 1.0 down to 0.3 over the first
  /// third, up to 0.6 over the second and back to 1.0 over the last.
  static double dotOpacityAt(double t);
  /// Dot `i`'s phase at `t`: (t − i / 3) modulo 1, in [0, 1).
  static double dotWavePhase(int i, double t);

  static const std::map<CoreLoadingTone, CoreLoadingStyle>& defaultsByTone();
  /// One animation cycle of the variant.
  static std::chrono::milliseconds cycleTimeFor(CoreLoadingVariant variant);
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreLoadingStyle> : tarvik::FieldHash<tarvik::CoreLoadingStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreLoadingTone> {
  static constexpr std::string_view type = "CoreLoadingTone";
  static constexpr std::array<std::string_view, 3> values{"primary", "neutral", "inverse"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreLoadingVariant> {
  static constexpr std::string_view type = "CoreLoadingVariant";
  static constexpr std::array<std::string_view, 4> values{"spinner", "dots", "bar", "pulse"};
};
