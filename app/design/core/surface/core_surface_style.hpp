#pragma once

// The vocabulary of the surface material model.

#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

/// A whole visual language of surfaces; the application runs `defaultStyle`.
enum class CoreSurfaceStyleId {
  defaultStyle,
  liquidGlass,
  neoBrutalism,
  claymorphism,
  neumorphism
};

/// The role a component declares for its surface, which chooses its material.
enum class CoreSurfaceRole { functional, content };

/// Surface material kinds. No token of the kit uses `tonal`.
enum class SurfaceType { flat, tonal, glass };

/// How a style separates a surface from its surroundings.
enum class CoreSurfaceBoundaryMechanism { stroke, shadow };

/// How a style shows a disabled control.
enum class CoreSurfaceDisabledSignal { colorTokens, flattenedSurface };

enum class CoreRefractionModel { snell };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreSurfaceStyleId> {
  static constexpr std::string_view type = "CoreSurfaceStyleId";
  static constexpr std::array<std::string_view, 5> values{
      "defaultStyle", "liquidGlass", "neoBrutalism", "claymorphism", "neumorphism"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreSurfaceRole> {
  static constexpr std::string_view type = "CoreSurfaceRole";
  static constexpr std::array<std::string_view, 2> values{"functional", "content"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::SurfaceType> {
  static constexpr std::string_view type = "SurfaceType";
  static constexpr std::array<std::string_view, 3> values{"flat", "tonal", "glass"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreSurfaceBoundaryMechanism> {
  static constexpr std::string_view type = "CoreSurfaceBoundaryMechanism";
  static constexpr std::array<std::string_view, 2> values{"stroke", "shadow"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreSurfaceDisabledSignal> {
  static constexpr std::string_view type = "CoreSurfaceDisabledSignal";
  static constexpr std::array<std::string_view, 2> values{"colorTokens", "flattenedSurface"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreRefractionModel> {
  static constexpr std::string_view type = "CoreRefractionModel";
  static constexpr std::array<std::string_view, 1> values{"snell"};
};
