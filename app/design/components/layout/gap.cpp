#include "app/design/components/layout/gap.hpp"

#include "app/design/components/layout/render_gap.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "engine/scrolling/scrollable.hpp"

namespace tarvik::kit {

ResolvedGap resolveGap(engine::BuildContext& context, const std::optional<CoreGapStyle>& style) {
  const CoreGapStyle folded = resolveStyleChain(CoreGapStyle{}, {style});
  const double scaling = Theme::of(context).scaling();
  return {.mainExtent = folded.gap.value_or(4) * scaling,
          .crossExtent = folded.crossGap ? std::optional<double>(*folded.crossGap * scaling) : std::nullopt};
}

std::unique_ptr<engine::RenderObject> RawGap::createRenderObject(engine::BuildContext&) const {
  return std::make_unique<RenderGap>(props.mainAxisExtent, props.crossAxisExtent.value_or(0), props.fallbackDirection);
}

void RawGap::updateRenderObject(engine::BuildContext&, engine::RenderObject& renderObject) const {
  auto& gap = static_cast<RenderGap&>(renderObject);
  gap.setMainAxisExtent(props.mainAxisExtent);
  gap.setCrossAxisExtent(props.crossAxisExtent.value_or(0));
  gap.setFallbackDirection(props.fallbackDirection);
}

engine::WidgetRef Gap::build(engine::BuildContext& context) const {
  const ResolvedGap resolved = resolveGap(context, props.style);
  std::optional<engine::Axis> fallback;
  if (auto* scrollable = engine::Scrollable::maybeOf(context)) fallback = scrollable->widget().props.axis;
  return RawGap({.mainAxisExtent = resolved.mainExtent,
                 .crossAxisExtent = resolved.crossExtent,
                 .fallbackDirection = fallback});
}

}  // namespace tarvik::kit
