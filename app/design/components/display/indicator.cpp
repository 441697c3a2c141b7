#include "app/design/components/display/indicator.hpp"

#include "app/design/components/display/display_support.hpp"
#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"

namespace tarvik::kit {

ResolvedIndicator resolveIndicator(engine::BuildContext& context, const std::optional<CoreIndicatorStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const CoreIndicatorStyle s = resolveStyleChain(CoreIndicatorStyle{}, {style});
  return {.offset = s.offset.value_or(0) * k,
          .ringWidth = s.ringWidth.value_or(2) * k,
          .ringColor = resolveThemeColor(theme, CoreColor(CoreColorToken::surface)),
          .ringRadius = CoreBorderRadiusToToolkit::toValue(CoreBorderRadius::circular(9999), theme.geometry()) * k};
}

engine::WidgetRef Indicator::build(engine::BuildContext& context) const {
  const ResolvedIndicator r = resolveIndicator(context, props.style);
  engine::WidgetRef badge = props.indicator;
  if (r.ringWidth > 0) {
    badge = engine::DecoratedBox(
        {.decoration = {.color = r.ringColor, .borderRadius = r.ringRadius},
         .child = engine::Padding({.padding = engine::EdgeInsets::all(r.ringWidth), .child = std::move(badge)})});
  }
  const double inset = r.offset - r.ringWidth;
  return Stacks({.alignment = CoreAlignment{-1, -1},
                 .fit = CoreStackFit::loose,
                 .clip = CoreClipBehavior::none,
                 .children = {props.child, Position({.top = inset, .right = inset, .child = std::move(badge)})}});
}

}  // namespace tarvik::kit
