#include "app/design/components/util/skeleton_config_layer.hpp"

#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/data_scope.hpp"

namespace tarvik::kit {

SkeletonConfig KuvoSkeletonConfigLayer::configFor(const ThemeData& theme) {
  // A scaled token colour drops its value; resolve it against this theme's scheme again.
  const ResolvedColorScheme& scheme = theme.colorScheme();
  const auto pulseColor = [&](double alpha) {
    return CoreColorToToolkit::toValue(scheme.resolve(scheme.primary().scaleAlpha(alpha)));
  };
  return SkeletonConfig{.pulse = {.from = pulseColor(0.05), .to = pulseColor(0.1)}};
}

engine::WidgetRef KuvoSkeletonConfigLayer::build(engine::BuildContext&) const {
  return DataScope<SkeletonConfig>({.value = configFor(props.theme), .child = props.child});
}

}  // namespace tarvik::kit
