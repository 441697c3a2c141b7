#include "app/design/components/display/empty_state.hpp"

#include "app/design/components/components/infra/kuvo_semantics.hpp"
#include "app/design/components/display/display_support.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

ResolvedEmptyState resolveEmptyState(engine::BuildContext& context, const std::optional<CoreEmptyStateStyle>& style,
                                     CoreEmptyStateTone tone, CoreEmptyStateVariant variant) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const auto& geometry = theme.geometry();
  const CoreEmptyStateStyle s = resolveStyleChain(CoreEmptyStateStyle{}, {style});
  const CoreEmptyStateVariantStyle& v = CoreEmptyStateVariantStyle::defaultsByVariant().at(variant);
  const CoreEmptyStateStyle& t = CoreEmptyStateStyle::defaultsByTone().at(tone);

  const std::optional<double> styleIconSize = s.iconStyle ? s.iconStyle->size : std::nullopt;
  const std::optional<CoreColor> styleIconColor = s.iconStyle ? s.iconStyle->color : std::nullopt;
  const CoreColor toneIconColor = t.iconStyle && t.iconStyle->color ? *t.iconStyle->color
                                                                    : CoreColor(CoreColorToken::onSurfaceVariant);
  return {
      .padding = CoreEdgeInsetsToToolkit::toGeometry(s.padding.value_or(v.padding), geometry) * k,
      .minHeight = s.minHeight.value_or(v.minHeight) * k,
      .maxWidth = s.maxWidth.value_or(400) * k,
      .iconGap = v.iconGap.merge(s.iconGap),
      .textGap = v.titleGap.merge(s.titleGap),
      .actionGap = v.actionGap.merge(s.actionGap),
      .iconSize = styleIconSize.value_or(v.iconSize) * k,
      .iconColor = resolveThemeColor(theme, styleIconColor.value_or(toneIconColor)),
      .iconBoxSize = s.iconContainerSize.value_or(v.iconContainerSize) * k,
      .iconBoxColor = resolveThemeColor(
          theme, s.iconContainerColor.value_or(t.iconContainerColor.value_or(CoreColor(CoreColorToken::surfaceContainerHigh)))),
      .iconBoxRadius = CoreBorderRadiusToToolkit::toValue(
          s.iconContainerRadius.value_or(CoreBorderRadius::circular(9999)), geometry),
      .titleTextStyle = CoreTextStyleToToolkit::toValue(
          CoreTextStyle{.token = CoreTextStyleToken::titleMedium, .color = CoreColor(CoreColorToken::onSurface)}
              .merge(v.titleStyle)
              .merge(s.titleStyle),
          theme),
      .descriptionTextStyle = CoreTextStyleToToolkit::toValue(
          CoreTextStyle{.token = CoreTextStyleToken::bodyMedium, .color = CoreColor(CoreColorToken::onSurfaceVariant)}
              .merge(v.descriptionStyle)
              .merge(s.descriptionStyle),
          theme),
  };
}

engine::WidgetRef EmptyState::build(engine::BuildContext& context) const {
  const ResolvedEmptyState r = resolveEmptyState(context, props.style, props.tone, props.variant);
  const auto centredText = [&](const engine::TextStyle& style, const engine::WidgetRef& child) {
    return engine::DefaultTextStyle({.style = engine::DefaultTextStyle::of(context).props.style.merge(style),
                                     .textAlign = engine::TextAlign::center,
                                     .softWrap = true,
                                     .overflow = engine::TextOverflow::clip,
                                     .child = child});
  };

  engine::WidgetList children;
  if (props.showIcon && props.icon) {
    children.push_back(engine::SizedBox(
        {.width = r.iconBoxSize,
         .height = r.iconBoxSize,
         .child = engine::DecoratedBox(
             {.decoration = {.color = r.iconBoxColor, .borderRadius = r.iconBoxRadius},
              .child = engine::Center({.child = engine::IconTheme::merge(
                                           context, {.size = r.iconSize, .color = r.iconColor}, props.icon)})})}));
    children.push_back(Gap({.style = r.iconGap}));
  }
  engine::WidgetList texts;
  if (props.title) texts.push_back(centredText(r.titleTextStyle, props.title));
  if (props.description) {
    if (props.title) texts.push_back(Gap({.style = r.textGap}));
    texts.push_back(centredText(r.descriptionTextStyle, props.description));
  }
  children.push_back(engine::ConstrainedBox(
      {.constraints = {.minWidth = 0, .maxWidth = r.maxWidth, .minHeight = 0, .maxHeight = engine::kInfinity},
       .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                .children = std::move(texts)})}));
  if (props.action) {
    children.push_back(Gap({.style = r.actionGap}));
    children.push_back(props.action);
  }

  engine::WidgetRef out = engine::ConstrainedBox(
      {.constraints = {.minWidth = 0, .maxWidth = engine::kInfinity, .minHeight = r.minHeight, .maxHeight = engine::kInfinity},
       .child = engine::Padding({.padding = r.padding,
                                 .child = engine::Center({.child = engine::Column(
                                                              {.mainAxisAlignment = engine::MainAxisAlignment::center,
                                                               .mainAxisSize = engine::MainAxisSize::min,
                                                               .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                                               .children = std::move(children)})})})});
  if (props.tone == CoreEmptyStateTone::failure) {
    out = KuvoSemantics({.role = CoreSemanticRole::alert, .container = true, .child = std::move(out)});
  }
  return out;
}

}  // namespace tarvik::kit
