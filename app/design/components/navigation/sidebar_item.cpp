#include "app/design/components/navigation/sidebar_item.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/touch_target.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

namespace sidebar_item_detail {

using engine::WidgetRef;
using T = CoreColorToken;

/// `text` as the default style below, on one line cut with an ellipsis.
WidgetRef oneLine(engine::BuildContext& context, const engine::TextStyle& style, WidgetRef text) {
  return engine::DefaultTextStyle({.style = engine::DefaultTextStyle::of(context).props.style.merge(style),
                                   .softWrap = false,
                                   .overflow = engine::TextOverflow::ellipsis,
                                   .maxLines = 1,
                                   .child = std::move(text)});
}

class SidebarItemState final : public engine::State<SidebarItem> {
 public:
  WidgetRef build(engine::BuildContext& context) override;

 private:
  void setFlag(bool& flag, bool value) {
    if (flag != value) setState([&] { flag = value; });
  }
  bool hovered_ = false;
  bool focused_ = false;
  bool pressed_ = false;
};

WidgetRef SidebarItemState::build(engine::BuildContext& context) {
  const auto& p = widget().props;
  const ResolvedSidebarItem r = resolveSidebarItem(context, p.style, p.level);
  const bool enabled = static_cast<bool>(p.onPressed);
  const bool selected = enabled && p.selected;

  const engine::IconThemeData leadingTheme = !enabled ? r.disabledLeadingIconTheme
                                             : selected ? r.selectedLeadingIconTheme
                                                        : r.leadingIconTheme;
  const engine::IconThemeData trailingTheme = enabled ? r.trailingIconTheme : r.disabledTrailingIconTheme;
  const engine::TextStyle labelStyle = !enabled ? r.disabledLabelStyle : selected ? r.selectedLabelStyle : r.labelStyle;
  std::optional<engine::Color> layer;
  if (enabled) {
    if (pressed_) {
      layer = r.pressedLayer;
    } else if (focused_) {
      layer = r.focusLayer;
    } else if (hovered_) {
      layer = r.hoverLayer;
    }
  }

  engine::WidgetList row;
  if (p.leading) row.push_back(engine::IconTheme::merge(context, leadingTheme, p.leading));
  row.push_back(engine::Expanded({.child = oneLine(context, labelStyle, p.label)}));
  if (p.trailing) row.push_back(engine::IconTheme::merge(context, trailingTheme, p.trailing));

  engine::WidgetList layers;
  if (layer) {
    layers.push_back(engine::Positioned::fill(engine::DecoratedBox(
        {.decoration = {.color = *layer, .borderRadius = r.borderRadius}})));
  }
  layers.push_back(engine::Padding({.padding = r.padding, .child = engine::Row({.spacing = r.gap, .children = row})}));
  WidgetRef body = engine::Stack({.alignment = engine::Alignment::centerStart(),
                                  .clipBehavior = engine::Clip::hardEdge,
                                  .children = std::move(layers)});
  body = engine::AnimatedContainer(
      {.decoration = engine::BoxDecoration{.color = selected ? r.selectedBackground : r.background,
                                           .borderRadius = r.borderRadius},
       .duration = r.stateDuration,
       .curve = r.stateCurve,
       .child = body});
  body = engine::ConstrainedBox({.constraints = {.minWidth = 0,
                                                 .maxWidth = engine::kInfinity,
                                                 .minHeight = r.minHeight,
                                                 .maxHeight = engine::kInfinity},
                                 .child = body});
  body = Clickable({.child = body,
                    .onPressed = p.onPressed,
                    .onHover = [this](bool v) { setFlag(hovered_, v); },
                    .onFocus = [this](bool v) { setFlag(focused_, v); },
                    .onPressedChange = [this](bool v) { setFlag(pressed_, v); },
                    .enabled = enabled,
                    .focusOutline = true,
                    .isButton = true,
                    .selected = selected,
                    .semanticsEnabled = enabled,
                    .enableFeedback = true,
                    .hoverLift = false,
                    .style = r.clickableStyle});
  body = engine::Semantics({.mergeOnly = true, .child = body});
  return TouchTarget({.minimum = 24, .child = body});
}

}  // namespace sidebar_item_detail

ResolvedSidebarItem resolveSidebarItem(engine::BuildContext& context, const std::optional<CoreSidebarItemStyle>& style,
                                       CoreSidebarItemLevel level) {
  using namespace sidebar_item_detail;
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const auto& geometry = theme.geometry();
  const auto& scheme = theme.colorScheme();
  const auto resolve = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(scheme.resolve(c)); };
  const CoreSidebarItemStyle chain = resolveStyleChain(CoreSidebarItemStyle{}, {style});
  const CoreSidebarItemStyle& row = CoreSidebarItemStyle::defaultsByLevel().at(level);
  const auto direction = engine::Directionality::maybeOf(context).value_or(engine::TextDirection::ltr);

  ResolvedSidebarItem out;
  out.minHeight = chain.height.value_or(row.height.value_or(36)) * s;
  out.padding = CoreEdgeInsetsToToolkit::toGeometry(
                    CoreEdgeInsets{.left = 10, .top = 0, .right = 8, .bottom = 0, .directional = true}, geometry)
                    .resolve(direction) *
                s;
  out.gap = 10 * s;
  const CoreBorderRadius radius = chain.borderRadius.value_or(CoreBorderRadius::circular(8));
  const engine::BorderRadius mapped = CoreBorderRadiusToToolkit::toValue(radius, geometry);
  const auto corner = [s](engine::Radius c) { return engine::Radius::elliptical(c.x * s, c.y * s); };
  out.borderRadius = {corner(mapped.topLeft), corner(mapped.topRight), corner(mapped.bottomLeft),
                      corner(mapped.bottomRight)};
  out.background = resolve(chain.backgroundColor.value_or(CoreColor(std::uint32_t{0})));
  out.selectedBackground = resolve(chain.selectedBackgroundColor.value_or(CoreColor(T::surfaceContainer)));
  out.hoverLayer = resolve(CoreColor(T::onSurface)).withOpacity(0.03);
  out.focusLayer = resolve(CoreColor(T::onSurface)).withOpacity(0.08);
  out.pressedLayer = resolve(CoreColor(T::onSurface)).withOpacity(0.12);
  out.leadingIconTheme = {.size = 18 * s, .color = resolve(CoreColor(T::onSurfaceSubtle))};
  out.selectedLeadingIconTheme = {.size = 18 * s, .color = resolve(CoreColor(T::onSurface))};
  out.disabledLeadingIconTheme = {.size = 18 * s, .color = resolve(CoreColor(T::disabledContent))};
  out.trailingIconTheme = {.size = 16 * s, .color = resolve(CoreColor(T::onSurfaceSubtle))};
  out.disabledTrailingIconTheme = {.size = 16 * s, .color = resolve(CoreColor(T::disabledContent))};

  const CoreTextStyle base = row.labelTextStyle.value_or(CoreTextStyle{})
                                 .merge(CoreTextStyle{.color = CoreColor(T::onSurfaceSubtle)})
                                 .merge(chain.labelTextStyle);
  out.labelStyle = CoreTextStyleToToolkit::toValue(base, theme);
  out.selectedLabelStyle = CoreTextStyleToToolkit::toValue(
      base.merge(CoreTextStyle{.fontWeight = 600, .color = CoreColor(T::onSurface)}).merge(chain.selectedLabelTextStyle),
      theme);
  out.disabledLabelStyle =
      CoreTextStyleToToolkit::toValue(base.merge(CoreTextStyle{.color = CoreColor(T::disabledContent)}), theme);

  out.clickableStyle = CoreClickableStyle{.borderRadius = radius, .disabledOpacity = 1.0};
  const ResolvedClickable clickable = resolveClickable(context, out.clickableStyle);
  out.stateDuration = resolveMotionDuration(context, clickable.stateDuration);
  out.stateCurve = clickable.pressCurve;
  return out;
}

ResolvedSidebarSection resolveSidebarSection(engine::BuildContext& context,
                                             const std::optional<CoreSidebarSectionStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const CoreSidebarSectionStyle chain = resolveStyleChain(CoreSidebarSectionStyle{}, {style});
  const auto direction = engine::Directionality::maybeOf(context).value_or(engine::TextDirection::ltr);
  ResolvedSidebarSection out;
  out.padding = CoreEdgeInsetsToToolkit::toGeometry(
                    CoreEdgeInsets{.left = 10, .top = 12, .right = 8, .bottom = 4, .directional = true},
                    theme.geometry())
                    .resolve(direction) *
                s;
  out.gap = 8 * s;
  out.labelStyle = CoreTextStyleToToolkit::toValue(
      CoreTextStyle{.token = CoreTextStyleToken::labelSmall, .color = CoreColor(CoreColorToken::onSurfaceSubtle)}.merge(
          chain.titleTextStyle),
      theme);
  return out;
}

engine::WidgetRef SidebarSection::build(engine::BuildContext& context) const {
  const ResolvedSidebarSection r = resolveSidebarSection(context, props.style);
  return engine::Semantics(
      {.properties = {.header = true},
       .child = engine::Padding(
           {.padding = r.padding,
            .child = engine::Row({.spacing = r.gap,
                                  .children = {engine::Expanded(
                                      {.child = sidebar_item_detail::oneLine(context, r.labelStyle, props.label)})}})})});
}

std::unique_ptr<engine::StateBase> SidebarItem::createState() const {
  return std::make_unique<sidebar_item_detail::SidebarItemState>();
}

}  // namespace tarvik::kit
