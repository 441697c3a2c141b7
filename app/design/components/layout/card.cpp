#include "app/design/components/layout/card.hpp"

#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <chrono>
#include <limits>

namespace tarvik::kit {

ResolvedCard resolveCard(engine::BuildContext& context, CoreCardVariant variant,
                         const std::optional<CoreCardStyle>& style) {
  using namespace std::chrono_literals;
  const ThemeData& theme = Theme::of(context);
  const auto& scheme = theme.colorScheme();
  const CoreCardStyle s = resolveStyleChain(CoreCardStyle{}, {style});
  const CoreCardVariantStyle& row = CoreCardVariantStyle::defaultsByVariant().at(variant);
  const CoreBorderRadius radius = s.borderRadius.value_or(CoreBorderRadius::circular(16));

  ResolvedCard out;
  CoreOutlinedContainerStyle& c = out.containerStyle;
  c.backgroundColor = s.backgroundColor.value_or(row.backgroundColor);
  c.borderColor = s.borderColor.value_or(row.borderColor);
  c.borderWidth = s.borderWidth.value_or(row.borderWidth);
  c.borderRadius = radius;
  c.padding = s.padding.value_or(CoreEdgeInsets{24, 20, 24, 20});
  if (s.elevation) {
    static constexpr CoreOutlinedContainerElevation kByLevel[] = {
        CoreOutlinedContainerElevation::none, CoreOutlinedContainerElevation::soft,
        CoreOutlinedContainerElevation::medium, CoreOutlinedContainerElevation::strong};
    c.elevation = kByLevel[static_cast<int>(*s.elevation)];
  } else {
    c.elevation = CoreOutlinedContainerElevation::none;
  }
  // An explicitly empty list takes every shadow away, the elevation's too.
  if (s.shadows && s.shadows->empty()) c.shadows = std::vector<CoreShadowLayer>{};
  c.duration = 200ms;
  c.clipBehavior = CoreClipBehavior::none;
  c.clearBackgroundGradient = false;

  CoreTextStyle text{.token = CoreTextStyleToken::bodyMedium, .color = CoreColor(CoreColorToken::onSurface)};
  text = text.merge(s.textStyle);
  out.textStyle = CoreTextStyleToToolkit::toValue(
      text, theme, text.color ? std::optional(CoreColorToToolkit::toValue(scheme.resolve(*text.color))) : std::nullopt);

  switch (s.sizing.value_or(CoreCardSizing::intrinsic)) {
    case CoreCardSizing::intrinsic: break;
    case CoreCardSizing::expand: out.width = std::numeric_limits<double>::infinity(); break;
    case CoreCardSizing::fixed: out.width = s.width; break;
  }
  out.borderRadius = CoreBorderRadiusToToolkit::toValue(radius, theme.geometry()) * theme.scaling();
  if (s.shadows && !s.shadows->empty()) {
    out.shadows = CoreShadowLayersToToolkit::toValue(
        *s.shadows, CoreColorToToolkit::toValue(scheme.resolve(CoreColor(CoreColorToken::shadow))), theme.geometry());
  }
  return out;
}

engine::WidgetRef Card::build(engine::BuildContext& context) const {
  const ResolvedCard r = resolveCard(context, props.variant, props.style);
  engine::WidgetRef view = OutlinedContainer(
      {.style = r.containerStyle,
       .role = props.role,
       .child = engine::DefaultTextStyle::merge(context, r.textStyle, props.child ? props.child : engine::SizedBox::shrink())});
  if (r.shadows) {
    view = engine::DecoratedBox(
        {.decoration = {.borderRadius = r.borderRadius, .boxShadow = *r.shadows}, .child = view});
  }
  if (!r.width) return engine::IntrinsicWidth({.child = view});
  if (std::isinf(*r.width)) return view;
  return engine::SizedBox({.width = *r.width, .child = view});
}

}  // namespace tarvik::kit
