#include "app/design/components/overlay/alert.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/infra/kuvo_semantics.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <chrono>

namespace tarvik::kit {

namespace alert_detail {

IconName variantIconName(CoreAlertVariant variant) {
  switch (variant) {
    case CoreAlertVariant::neutral:
    case CoreAlertVariant::info: return {"lucide", "info"};
    case CoreAlertVariant::success: return {"lucide", "circle-check"};
    case CoreAlertVariant::warning: return {"lucide", "triangle-alert"};
    case CoreAlertVariant::destructive: return {"lucide", "circle-alert"};
  }
  return {"lucide", "info"};
}

std::optional<CoreSemanticRole> roleOf(CoreAlertVariant variant) {
  switch (variant) {
    case CoreAlertVariant::destructive: return CoreSemanticRole::alert;
    case CoreAlertVariant::warning:
    case CoreAlertVariant::success:
    case CoreAlertVariant::info: return CoreSemanticRole::status;
    case CoreAlertVariant::neutral: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace alert_detail

ResolvedAlert resolveAlert(engine::BuildContext& context, const std::optional<CoreAlertStyle>& style,
                           CoreAlertVariant variant) {
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const CoreAlertStyle chain = resolveStyleChain(CoreAlertStyle{}, {style});
  const CoreAlertVariantStyle& tint = CoreAlertVariantStyle::defaultsByVariant().at(variant);
  const CoreAlertStyle& stacked = CoreAlertStyle::defaultsByLayout().at(CoreAlertLayout::stacked);
  auto toolkit = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(theme.colorScheme().resolve(c)); };

  ResolvedAlert r;
  CoreColor titleColor = chain.titleColor ? *chain.titleColor
                         : chain.foregroundColor ? *chain.foregroundColor
                         : tint.titleColor       ? *tint.titleColor
                                                 : *stacked.titleColor;
  if (chain.titleStyle && chain.titleStyle->color) titleColor = *chain.titleStyle->color;
  CoreColor descriptionColor = chain.foregroundColor.value_or(CoreColor(CoreColorToken::onSurfaceVariant));
  if (chain.descriptionStyle && chain.descriptionStyle->color) descriptionColor = *chain.descriptionStyle->color;

  CoreOutlinedContainerStyle container{
      .backgroundColor = chain.backgroundColor.value_or(tint.backgroundColor),
      .borderRadius = chain.borderRadius.value_or(CoreBorderRadius::circular(12)),
      .padding = chain.padding.value_or(*stacked.padding),
  };
  if (theme.geometry().borderWidth) {
    container.borderColor = CoreColor(CoreColorToken::outline);
    container.borderWidth = *theme.geometry().borderWidth;
  } else {
    container.borderWidth = chain.borderWidth.value_or(0);
  }
  r.containerStyle = container;
  r.gap = stacked.gap->merge(chain.gap);
  r.iconStyle = stacked.iconStyle->merge(chain.iconStyle);
  r.iconStyle.color = r.iconStyle.color.value_or(tint.iconColor);
  r.iconColor = toolkit(*r.iconStyle.color);
  r.titleTextStyle =
      CoreTextStyleToToolkit::toValue(stacked.titleStyle->merge(chain.titleStyle), theme, toolkit(titleColor));
  r.descriptionTextStyle = CoreTextStyleToToolkit::toValue(
      theme.typography().bodySmall.merge(chain.descriptionStyle), theme, toolkit(descriptionColor));
  r.descriptionSpacing = chain.descriptionSpacing.value_or(2) * s;
  r.minHeight = chain.minHeight.value_or(*stacked.minHeight) * s;
  r.dismissButtonStyle = CoreButtonStyle{
      .foregroundColor = CoreColor(CoreColorToken::onSurfaceVariant),
      .hoverForegroundColor = CoreColor(CoreColorToken::onSurfaceVariant),
      .borderRadius = CoreBorderRadius::circular(4),
      .padding = CoreEdgeInsets::all(4),
      .duration = std::chrono::milliseconds(150),
      .iconOnlyStyle = CoreIconStyle{.size = 16, .color = CoreColor(CoreColorToken::onSurfaceVariant)},
  };
  return r;
}

engine::WidgetRef Alert::build(engine::BuildContext& context) const {
  using namespace alert_detail;
  const ResolvedAlert r = resolveAlert(context, props.style, props.variant);
  const double iconSize = r.iconStyle.size.value_or(18) * Theme::of(context).scaling();

  engine::WidgetList row;
  if (props.icon) {
    row.push_back(engine::IconTheme::merge(context, {.size = iconSize, .color = r.iconColor}, props.icon));
  } else {
    row.push_back(Icon({.name = variantIconName(props.variant), .style = r.iconStyle}));
  }
  row.push_back(Gap({.style = r.gap}));

  engine::WidgetList text{engine::Text({.text = props.title,
                                        .style = r.titleTextStyle,
                                        .softWrap = true,
                                        .overflow = engine::TextOverflow::clip})};
  if (props.description) {
    text.push_back(engine::Padding({.padding = engine::EdgeInsets::only(0, r.descriptionSpacing),
                                    .child = engine::Text({.text = *props.description, .style = r.descriptionTextStyle})}));
  }
  row.push_back(engine::Expanded({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                           .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                           .children = std::move(text)})}));
  if (props.action) {
    row.push_back(Gap({.style = r.gap}));
    row.push_back(props.action);
  }
  if (props.onDismiss) {
    row.push_back(Gap({.style = r.gap}));
    row.push_back(engine::Semantics(
        {.properties = {.label = std::string(KuvoLocalizations::of(context).dismissLabel())},
         .child = Button({.child = Icon({.name = {"lucide", "x"}, .style = r.dismissButtonStyle.iconOnlyStyle}),
                          .onPressed = props.onDismiss,
                          .variant = CoreButtonVariant::plain,
                          .size = CoreComponentSize::md,
                          .shape = CoreButtonShape::rectangle,
                          .style = r.dismissButtonStyle})}));
  }

  // The minimum height holds for the whole box, so one line of text sits centred in it.
  const CoreEdgeInsets& padding = *r.containerStyle.padding;
  const double innerMinHeight =
      std::max(0.0, r.minHeight - (padding.top + padding.bottom) * Theme::of(context).scaling());
  engine::WidgetRef body = engine::ConstrainedBox(
      {.constraints = {.minWidth = 0, .maxWidth = engine::kInfinity, .minHeight = innerMinHeight, .maxHeight = engine::kInfinity},
       .child = engine::Align({.alignment = engine::Alignment::centerLeft(),
                               .heightFactor = 1.0,
                               .child = engine::Row({.mainAxisSize = engine::MainAxisSize::max,
                                                     .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                                     .children = std::move(row)})})});
  body = OutlinedContainer({.style = r.containerStyle, .role = CoreSurfaceRole::content, .child = body});
  return KuvoSemantics({.role = roleOf(props.variant), .label = props.title, .container = true, .child = body});
}

}  // namespace tarvik::kit
