#include "app/design/components/layout/page_header.hpp"

#include "app/design/components/layout/header_wrap_layout.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

namespace page_header_detail {

engine::TextStyle textIn(const ThemeData& theme, CoreTextStyleToken role, CoreColorToken color,
                         const std::optional<CoreTextStyle>& over = std::nullopt) {
  const CoreTextStyle style = CoreTextStyle{.token = role, .color = CoreColor(color)}.merge(over);
  return CoreTextStyleToToolkit::toValue(style, theme,
                                         CoreColorToToolkit::toValue(theme.colorScheme().resolve(*style.color)));
}

/// `child` as wrapping, clipped text of `style`, announced as a heading.
engine::WidgetRef heading(const engine::TextStyle& style, const engine::WidgetRef& child) {
  return engine::Semantics(
      {.properties = {.header = true},
       .container = true,
       .child = engine::DefaultTextStyle({.style = style,
                                          .softWrap = true,
                                          .overflow = engine::TextOverflow::clip,
                                          .child = child ? child : engine::SizedBox::shrink()})});
}

}  // namespace page_header_detail

using page_header_detail::heading;
using page_header_detail::textIn;

ResolvedPageHeader resolvePageHeader(engine::BuildContext& context, const std::optional<CorePageHeaderStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const CorePageHeaderStyle s = resolveStyleChain(CorePageHeaderStyle{}, {style});
  const double k = theme.scaling();
  return {.overlineStyle = textIn(theme, CoreTextStyleToken::labelXl, CoreColorToken::onSurfaceVariant),
          .titleStyle = textIn(theme, CoreTextStyleToken::headlineMedium, CoreColorToken::onSurface, s.titleTextStyle),
          .overlineSpacing = 4 * k,
          .actionsGap = 16 * k,
          .actionSpacing = 8 * k,
          .minTitleWidth = 160 * k};
}

engine::WidgetRef PageHeader::build(engine::BuildContext& context) const {
  const ResolvedPageHeader r = resolvePageHeader(context, props.style);
  engine::WidgetRef title = heading(r.titleStyle, props.title);
  if (!props.actions.empty()) {
    title = HeaderWrapLayout({.minLeadingWidth = r.minTitleWidth,
                              .gap = r.actionsGap,
                              .leading = title,
                              .trailing = engine::Wrap({.spacing = r.actionSpacing,
                                                        .runSpacing = r.actionSpacing,
                                                        .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                                        .children = props.actions})});
  }
  engine::WidgetList lines;
  if (props.overline) {
    lines.push_back(engine::DefaultTextStyle({.style = r.overlineStyle,
                                              .softWrap = true,
                                              .overflow = engine::TextOverflow::clip,
                                              .child = props.overline}));
  }
  lines.push_back(title);
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::start,
                         .spacing = r.overlineSpacing,
                         .children = std::move(lines)});
}

ResolvedPanelHeader resolvePanelHeader(engine::BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  return {.titleStyle = textIn(theme, CoreTextStyleToken::titleMedium, CoreColorToken::onSurface),
          .padding = CoreEdgeInsetsToToolkit::toGeometry(CoreEdgeInsets{0, 0, 0, 8}, theme.geometry()) * k,
          .gap = 8 * k,
          .minTitleWidth = 128 * k};
}

engine::WidgetRef PanelHeader::build(engine::BuildContext& context) const {
  const ResolvedPanelHeader r = resolvePanelHeader(context);
  return engine::Padding({.padding = r.padding,
                          .child = HeaderWrapLayout({.minLeadingWidth = r.minTitleWidth,
                                                     .gap = r.gap,
                                                     .leading = heading(r.titleStyle, props.title),
                                                     .trailing = props.action})});
}

}  // namespace tarvik::kit
