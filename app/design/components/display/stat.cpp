#include "app/design/components/display/stat.hpp"

#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

ResolvedStat resolveStat(engine::BuildContext& context, const std::optional<CoreStatStyle>& style,
                         CoreStatVariant variant, CoreComponentSize size) {
  using T = CoreColorToken;
  const ThemeData& theme = Theme::of(context);
  const CoreStatStyle s = resolveStyleChain(CoreStatStyle{}, {style});
  const CoreStatStyle& row = resolveSizeRow(CoreStatStyle::defaultsBySize(), size);
  const CoreStatVariantStyle& v = CoreStatVariantStyle::defaultsByVariant().at(variant);

  const auto text = [&](const std::optional<CoreTextStyle>& base, const std::optional<CoreTextStyle>& own,
                        const std::optional<CoreColor>& color, T fallback) {
    return CoreTextStyleToToolkit::toValue(base.value_or(CoreTextStyle{}).merge(own), theme,
                                           CoreColorToToolkit::toValue(theme.colorScheme().resolve(
                                               color.value_or(CoreColor(fallback)))));
  };
  ResolvedStat out;
  out.containerStyle = CoreOutlinedContainerStyle{
      .backgroundColor = s.backgroundColor.value_or(v.backgroundColor),
      .borderColor = s.borderColor.value_or(v.borderColor),
      .borderRadius = s.borderRadius.value_or(CoreBorderRadius::circular(16)),
      .borderWidth = s.borderWidth.value_or(v.borderWidth),
      .padding = s.padding ? s.padding : row.padding};
  out.gap = row.gap.value_or(CoreGapStyle{}).merge(s.gap);
  out.unitGap = CoreGapStyle{.gap = 4}.merge(s.valueGap);
  out.labelTextStyle = text(row.labelTextStyle, s.labelTextStyle, s.labelColor, T::onSurfaceVariant);
  out.valueTextStyle = text(row.valueTextStyle, s.valueTextStyle, s.valueColor, T::onSurface);
  out.emptyValueTextStyle = text(row.valueTextStyle, s.valueTextStyle, std::nullopt, T::onSurfaceVariant);
  out.unitTextStyle = text(row.unitTextStyle, s.unitTextStyle, s.unitColor, T::onSurfaceVariant);
  out.captionTextStyle = text(row.captionTextStyle, s.captionTextStyle, s.captionColor, T::onSurfaceSubtle);
  return out;
}

engine::WidgetRef Stat::build(engine::BuildContext& context) const {
  const ResolvedStat r = resolveStat(context, props.style, props.variant, props.size);
  engine::WidgetList figure;
  if (props.value) {
    figure.push_back(engine::Flexible({.child = engine::Text({.text = *props.value, .style = r.valueTextStyle})}));
    if (props.unit) {
      figure.push_back(Gap({.style = r.unitGap}));
      figure.push_back(engine::Text({.text = *props.unit, .style = r.unitTextStyle}));
    }
  } else {
    figure.push_back(engine::Flexible({.child = engine::Text({.text = "\u2014", .style = r.emptyValueTextStyle})}));
  }
  return OutlinedContainer(
      {.style = r.containerStyle,
       .role = CoreSurfaceRole::content,
       .child = engine::Column(
           {.mainAxisSize = engine::MainAxisSize::min,
            .crossAxisAlignment = engine::CrossAxisAlignment::start,
            .children = {engine::Row({.children = {engine::Flexible(
                                          {.child = engine::Text({.text = props.label, .style = r.labelTextStyle})})}}),
                         Gap({.style = r.gap}),
                         engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                      .crossAxisAlignment = engine::CrossAxisAlignment::baseline,
                                      .textBaseline = engine::TextBaseline::alphabetic,
                                      .children = std::move(figure)}),
                         Gap({.style = r.gap}),
                         engine::Text({.text = props.caption, .style = r.captionTextStyle})}})});
}

}  // namespace tarvik::kit
