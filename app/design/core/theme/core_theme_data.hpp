#pragma once

#include "app/design/core/color/core_brightness.hpp"
#include "app/design/core/color/core_color_scheme.hpp"
#include "app/design/core/surface/core_surface_geometry_constraint.hpp"
#include "app/design/core/surface/core_surface_style.hpp"
#include "app/design/core/typography/core_typography.hpp"

#include "platform/base/enum_names.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace tarvik {

/// The design systems; the system uses only `kuvo`.
enum class DesignSystem { kuvo };

/// The user's mode choice: `system` follows the platform brightness.
enum class CoreThemeMode { dark, light, system };

/// The whole theme of the design kit as one value. The live preview sends `toJson` to the
/// previewed page.
struct CoreThemeData {
  CoreColorScheme colorScheme;
  CoreBrightness brightness = CoreBrightness::light;
  DesignSystem designSystem = DesignSystem::kuvo;
  CoreTypography typography = defaultTypography();
  /// Never set by a theme of the system.
  std::optional<SurfaceType> defaultSurface{};
  CoreSurfaceGeometryConstraint geometry{};
  /// The kit scales every text role and icon size by it when it differs from 1.
  double textScaling = 1.0;
  double sizeScaling = 1.0;
  double radiusScaling = 1.0;
  bool tapSoundEnabled = true;

  struct Changes {
    std::optional<CoreBrightness> brightness{};
    std::optional<CoreColorScheme> colorScheme{};
    std::optional<double> radiusScaling{};
    std::optional<double> textScaling{};
  };
  CoreThemeData copyWith(const Changes& changes) const;

  /// {"brightness", "designSystem", "defaultSurface" (null unless set), "textScaling",
  /// "sizeScaling",
  /// "radiusScaling", "tapSoundEnabled", "colors": the scheme's `toMap`}. Throws the
  /// unresolved-token `StateError` when a scheme colour only names a token.
  nlohmann::ordered_json toJson() const;

  bool operator==(const CoreThemeData&) const = default;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::DesignSystem> {
  static constexpr std::string_view type = "DesignSystem";
  static constexpr std::array<std::string_view, 1> values{"kuvo"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreThemeMode> {
  static constexpr std::string_view type = "CoreThemeMode";
  static constexpr std::array<std::string_view, 3> values{"dark", "light", "system"};
};

template <>
struct std::hash<tarvik::CoreThemeData> {
  std::size_t operator()(const tarvik::CoreThemeData& v) const;
};
