#include "app/design/components/util/border_radius_extension.hpp"

#include "engine/widgets/basic.hpp"

namespace tarvik::kit {

engine::BorderRadius BorderRadiusDirectional::resolve(engine::TextDirection direction) const {
  if (direction == engine::TextDirection::rtl)
    return {.topLeft = topEnd, .topRight = topStart, .bottomLeft = bottomEnd, .bottomRight = bottomStart};
  return {.topLeft = topStart, .topRight = topEnd, .bottomLeft = bottomStart, .bottomRight = bottomEnd};
}

engine::BorderRadius StandoffBorderRadius::standoff(const engine::BorderRadius& radius, double distance) {
  const auto grow = [distance](engine::Radius r) { return r.x == 0 && r.y == 0 ? r : r + distance; };
  return {grow(radius.topLeft), grow(radius.topRight), grow(radius.bottomLeft), grow(radius.bottomRight)};
}

engine::BorderRadius subtractByBorder(const engine::BorderRadius& radius, double width) {
  return radius.deflate(width);
}

engine::BorderRadius BorderRadiusExtension::optionallyResolve(const BorderRadiusGeometry& radius,
                                                              engine::BuildContext& context) {
  if (const auto* fixed = std::get_if<engine::BorderRadius>(&radius)) return *fixed;
  return std::get<BorderRadiusDirectional>(radius).resolve(engine::Directionality::of(context));
}

}  // namespace tarvik::kit
