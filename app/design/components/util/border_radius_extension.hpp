#pragma once

#include "engine/painting/edge_insets.hpp"
#include "engine/painting/types.hpp"
#include "engine/widgets/framework.hpp"

#include <variant>

namespace tarvik::kit {

/// Corner radii named by the start and end of the text direction.
struct BorderRadiusDirectional {
  engine::Radius topStart{};
  engine::Radius topEnd{};
  engine::Radius bottomStart{};
  engine::Radius bottomEnd{};

  engine::BorderRadius resolve(engine::TextDirection direction) const;
  bool operator==(const BorderRadiusDirectional&) const = default;
};

/// Corner radii, fixed or following the text direction.
using BorderRadiusGeometry = std::variant<engine::BorderRadius, BorderRadiusDirectional>;

struct StandoffBorderRadius {
  /// The radii of a shape standing `distance` outside a shape with `radius`: square
  /// corners stay square, every other corner grows by the distance on both axes.
  static engine::BorderRadius standoff(const engine::BorderRadius& radius, double distance);
};

/// The inner radii of a border of `width` drawn inside `radius` (never below zero).
engine::BorderRadius subtractByBorder(const engine::BorderRadius& radius, double width);

struct BorderRadiusExtension {
  /// Fixed radii as they are; directional ones resolved with the text direction at
  /// `context`.
  static engine::BorderRadius optionallyResolve(const BorderRadiusGeometry& radius, engine::BuildContext& context);
};

}  // namespace tarvik::kit
