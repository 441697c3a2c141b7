#include "app/design/components/navigation/navigation_bar_item.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/touch_target.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/navigation/glass_navigation_track.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tarvik::kit {

CoreNavigationLabelPosition navigationLabelPositionFor(CoreNavigationBarMode mode) {
  return mode == CoreNavigationBarMode::sidebar ? CoreNavigationLabelPosition::end
                                                : CoreNavigationLabelPosition::bottom;
}

bool NavigationRowExtent::unboundedOf(engine::BuildContext& context) {
  return context.getInheritedWidgetOfExactType<NavigationRowExtent>() != nullptr;
}

namespace navigation_bar_item_detail {

using namespace std::chrono_literals;
using engine::WidgetRef;
using P = CoreNavigationLabelPosition;

constexpr CoreCubicBezier kStateCurve{0.42, 0, 0.58, 1};

bool vertical(P p) { return p == P::top || p == P::bottom; }

engine::TextOverflow overflowOf(CoreNavigationOverflow o) {
  switch (o) {
    case CoreNavigationOverflow::clip:
      return engine::TextOverflow::clip;
    case CoreNavigationOverflow::fade:
      return engine::TextOverflow::fade;
    case CoreNavigationOverflow::ellipsis:
      break;
  }
  return engine::TextOverflow::ellipsis;
}

/// Collapses the label with its gap toward the icon while fading it.
WidgetRef captionFold(bool folded, engine::EdgeInsets padding, engine::Alignment alignment, bool verticalFold,
                      platform::Duration duration, WidgetRef label) {
  const engine::CurveRef curve = CoreCubicBezierToToolkit::toValue(kStateCurve);
  return engine::ClipRect({.child = engine::TweenAnimationBuilder<double>(
                               {.value = folded ? 0.0 : 1.0,
                                .duration = duration,
                                .curve = curve,
                                .builder = [alignment, verticalFold](engine::BuildContext&, const double& t,
                                                                     const WidgetRef& child) -> WidgetRef {
                                  return engine::Align({.alignment = alignment,
                                                        .widthFactor = verticalFold ? 1.0 : t,
                                                        .heightFactor = verticalFold ? t : 1.0,
                                                        .child = engine::Opacity({.opacity = std::clamp(t, 0.0, 1.0),
                                                                                  .child = child})});
                                },
                                .child = engine::Padding({.padding = padding, .child = std::move(label)})})});
}

/// One reading of the item's inputs against the bar's resolved style.
struct ItemLook {
  std::shared_ptr<const ResolvedNavigationBar> bar;
  P position = P::bottom;
  bool verticalLabel = false;
  bool enabled = false;
  CoreNavigationLabelMode labelMode = CoreNavigationLabelMode::all;
  bool labelShown = false;
  bool rowEndAtEnd = false;
  bool foldInUse = false;
  bool iconOnly = false;
  const NavigationSelectionScope* scope = nullptr;
  std::optional<double> live;
  bool showsSelected = false;
  bool disabledSelectedLook = false;
  engine::Color background{};
  engine::TextStyle labelStyle{};
  engine::Color iconColor{};
  engine::Alignment alignment = engine::Alignment::center();
};

class NavigationBarItemState final : public engine::State<NavigationBarItem> {
 public:
  WidgetRef build(engine::BuildContext& context) override;

 private:
  void setFlag(bool& flag, bool value) {
    if (flag != value) setState([&] { flag = value; });
  }

  ItemLook look(engine::BuildContext& context) const;
  /// The surface, label and icon colours for the item's selection and pointer state.
  void colour(ItemLook& look) const;
  WidgetRef icon(engine::BuildContext& context, const ItemLook& look) const;
  WidgetRef labelled(const ItemLook& look, WidgetRef icon) const;
  WidgetRef selectionMark(const ItemLook& look, WidgetRef content) const;
  WidgetRef withRowEnd(engine::BuildContext& context, const ItemLook& look, WidgetRef content) const;
  /// Magnification under a moving glass lens.
  WidgetRef magnified(const ItemLook& look, WidgetRef content) const;
  WidgetRef surface(const ItemLook& look, WidgetRef content) const;
  WidgetRef interactive(const ItemLook& look, WidgetRef body);

  bool hovered_ = false;
  bool focused_ = false;
  bool pressed_ = false;
};

WidgetRef NavigationBarItemState::build(engine::BuildContext& context) {
  ItemLook l = look(context);
  colour(l);
  WidgetRef content = labelled(l, icon(context, l));
  content = selectionMark(l, std::move(content));
  content = withRowEnd(context, l, std::move(content));
  content = magnified(l, std::move(content));
  return interactive(l, surface(l, std::move(content)));
}

ItemLook NavigationBarItemState::look(engine::BuildContext& context) const {
  const auto& p = widget().props;
  const auto& composition = p.composition;
  ItemLook l;
  l.bar = composition ? composition->bar : nullptr;
  if (!l.bar) {
    l.bar = std::make_shared<ResolvedNavigationBar>(resolveNavigationBar(context, p.selectionIndicator, p.mode, p.style));
  }
  l.position = navigationLabelPositionFor(p.mode);
  l.verticalLabel = vertical(l.position);
  l.enabled = widget().enabled();
  l.labelMode = defaultLabelModeFor(p.mode, l.bar->glassNavigation);
  const bool labelAllowed = l.labelMode == CoreNavigationLabelMode::all ||
                            (l.labelMode == CoreNavigationLabelMode::selected && p.selected);
  l.labelShown = labelAllowed && p.label && !p.label->empty();
  l.rowEndAtEnd = p.mode == CoreNavigationBarMode::sidebar && p.rowEnd;
  l.foldInUse = l.labelShown && composition && composition->compact.has_value();
  l.iconOnly = l.verticalLabel && !l.labelShown;

  l.scope = NavigationSelectionScope::maybeOf(context);
  l.live = l.scope ? l.scope->props.position : std::nullopt;
  if (l.enabled) {
    l.showsSelected =
        l.live && composition ? composition->index == static_cast<int>(std::lround(*l.live)) : p.selected;
  }
  l.disabledSelectedLook = !l.enabled && p.selected && !l.scope;
  l.alignment =
      p.mode == CoreNavigationBarMode::sidebar ? engine::Alignment::centerStart() : engine::Alignment::center();
  return l;
}

void NavigationBarItemState::colour(ItemLook& l) const {
  const ResolvedNavigationBar& r = *l.bar;
  l.background = r.restColor;
  l.labelStyle = r.labelStyle;
  if (l.disabledSelectedLook) {
    l.background = r.disabledSelectedColor;
    l.labelStyle = r.disabledSelectedLabelStyle;
  } else if (!l.enabled) {
    l.labelStyle = r.disabledLabelStyle;
  } else if (l.showsSelected && l.scope) {
    l.labelStyle = r.selectedLabelStyle;
  } else if (l.showsSelected) {
    l.background = pressed_ ? r.selectedPressedColor
                   : focused_ ? r.selectedFocusColor
                   : hovered_ ? r.selectedHoverColor
                              : r.indicatorColor;
    l.labelStyle = l.verticalLabel ? r.selectedLabelStyle : r.selectedSideLabelStyle;
  } else if (!l.live) {
    l.background = pressed_ ? r.pressedColor : focused_ ? r.focusColor : hovered_ ? r.hoverColor : r.restColor;
    if (hovered_ && !pressed_ && !focused_) l.labelStyle = r.hoverLabelStyle;
  }

  l.iconColor = r.iconColor;
  if (!l.enabled) {
    l.iconColor = r.disabledIconColor;
  } else if (l.showsSelected) {
    l.iconColor = r.glassSurface ? r.glassSelectedIconColor : r.selectedIconColor;
  } else if (hovered_) {
    l.iconColor = r.hoverLabelColor.value_or(r.iconColor);
  }
}

WidgetRef NavigationBarItemState::icon(engine::BuildContext& context, const ItemLook& l) const {
  const auto& p = widget().props;
  const ResolvedNavigationBar& r = *l.bar;
  WidgetRef icon = engine::IconTheme::merge(context, {.size = r.iconSize, .color = l.iconColor}, p.icon);
  if (p.rowEnd && !l.rowEndAtEnd) {
    icon = engine::Stack({.clipBehavior = engine::Clip::none,
                          .children = {icon, engine::Positioned({.top = -6, .right = -6, .child = p.rowEnd})}});
  }
  if (l.verticalLabel) icon = engine::Padding({.padding = r.iconPadding, .child = icon});
  return icon;
}

WidgetRef NavigationBarItemState::labelled(const ItemLook& l, WidgetRef icon) const {
  if (!l.labelShown) return icon;
  const auto& p = widget().props;
  const ResolvedNavigationBar& r = *l.bar;
  WidgetRef label = engine::ExcludeSemantics({.child = engine::Text({.text = *p.label,
                                                                     .style = l.labelStyle,
                                                                     .textAlign = engine::TextAlign::center,
                                                                     .softWrap = false,
                                                                     .overflow = overflowOf(p.overflow),
                                                                     .maxLines = 1})});
  if (l.foldInUse) {
    engine::EdgeInsets gap{};
    engine::Alignment alignment = engine::Alignment::topCenter();
    switch (l.position) {
      case P::bottom:
        gap.top = r.labelGap;
        break;
      case P::top:
        gap.bottom = r.labelGap;
        alignment = engine::Alignment::bottomCenter();
        break;
      case P::end:
        gap.left = r.labelGap;
        alignment = engine::Alignment::centerLeft();
        break;
      case P::start:
        gap.right = r.labelGap;
        alignment = engine::Alignment::centerRight();
        break;
    }
    label = captionFold(*p.composition->compact, gap, alignment, l.verticalLabel, r.compactDuration, label);
  }
  // Beside the icon the label may shrink; below it a one-line label keeps its height,
  // which also lets a scrolling bar lay its items out without a height bound.
  if (!l.verticalLabel) label = engine::Flexible({.child = label});
  const bool labelFirst = l.position == P::top || l.position == P::start;
  engine::WidgetList children = labelFirst ? engine::WidgetList{label, icon} : engine::WidgetList{icon, label};
  return engine::Flex({.direction = l.verticalLabel ? engine::Axis::vertical : engine::Axis::horizontal,
                       .mainAxisAlignment = engine::MainAxisAlignment::center,
                       .mainAxisSize = engine::MainAxisSize::min,
                       .spacing = l.foldInUse ? 0.0 : r.labelGap,
                       .children = std::move(children)});
}

WidgetRef NavigationBarItemState::selectionMark(const ItemLook& l, WidgetRef content) const {
  if (!marksAt(widget().props.selectionMark, l.position)) return content;
  const ResolvedNavigationBar& r = *l.bar;
  const bool marked = l.showsSelected || l.disabledSelectedLook;
  WidgetRef dot = engine::ExcludeSemantics({.child = engine::AnimatedOpacity(
      {.opacity = marked ? 1.0 : 0.0,
       .duration = r.stateDuration,
       .curve = CoreCubicBezierToToolkit::toValue(kStateCurve),
       .child = engine::SizedBox(
           {.width = r.markSize,
            .height = r.markSize,
            .child = engine::DecoratedBox({.decoration = {.color = l.disabledSelectedLook ? r.disabledMarkColor
                                                                                          : r.markColor,
                                                          .shape = engine::BoxShape::circle}})})})});
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min, .spacing = r.markGap,
                         .children = {dot, content}});
}

WidgetRef NavigationBarItemState::withRowEnd(engine::BuildContext& context, const ItemLook& l, WidgetRef content) const {
  if (!l.rowEndAtEnd) return content;
  const auto& p = widget().props;
  const bool unbounded = p.composition && NavigationRowExtent::unboundedOf(context);
  const WidgetRef& rowEnd = p.rowEnd;
  WidgetRef aligned = engine::Align({.alignment = l.alignment, .heightFactor = 1.0, .child = content});
  return engine::Row({.mainAxisSize = unbounded ? engine::MainAxisSize::min : engine::MainAxisSize::max,
                      .spacing = l.bar->labelGap,
                      .children = {unbounded ? WidgetRef(engine::Flexible({.child = aligned}))
                                             : WidgetRef(engine::Expanded({.child = aligned})),
                                   rowEnd}});
}

WidgetRef NavigationBarItemState::magnified(const ItemLook& l, WidgetRef content) const {
  const auto& composition = widget().props.composition;
  if (!l.scope || !composition) return content;
  double scale = 1;
  const bool still = l.bar->stateDuration == platform::Duration::zero();
  if (l.enabled && !still && l.live && !l.scope->props.lens) {
    scale = 1 + 0.12 * std::clamp(1 - std::abs(*l.live - composition->index), 0.0, 1.0);
  }
  return engine::TweenAnimationBuilder<double>(
      {.value = scale,
       .duration = l.live || still ? platform::Duration::zero() : platform::Duration(150ms),
       .curve = engine::Curves::easeOutCubic,
       .builder = [](engine::BuildContext&, const double& s, const WidgetRef& child) -> WidgetRef {
         return engine::Transform::scale(s, child);
       },
       .child = content});
}

WidgetRef NavigationBarItemState::surface(const ItemLook& l, WidgetRef content) const {
  const ResolvedNavigationBar& r = *l.bar;
  const engine::Key containerKey = engine::ValueKey(r.stateDuration == platform::Duration::zero());
  WidgetRef body = engine::AnimatedContainer(
      {.key = containerKey,
       .padding = r.itemPadding,
       .decoration = engine::BoxDecoration{.color = l.background, .borderRadius = r.itemRadius},
       .duration = r.stateDuration,
       .curve = CoreCubicBezierToToolkit::toValue(kStateCurve),
       .child = engine::Align({.alignment = l.alignment, .heightFactor = 1.0, .child = content})});
  return engine::ConstrainedBox({.constraints = {.minWidth = l.iconOnly ? r.iconOnlyMinWidth : 0.0,
                                                 .maxWidth = engine::kInfinity,
                                                 .minHeight = l.iconOnly ? r.iconOnlyMinHeight : r.itemMinHeight,
                                                 .maxHeight = engine::kInfinity},
                                 .child = body});
}

WidgetRef NavigationBarItemState::interactive(const ItemLook& l, WidgetRef body) {
  const auto& p = widget().props;
  body = engine::Semantics({.properties = {.label = p.label.value_or("")}, .child = body});
  CoreClickableStyle clickable = l.bar->clickableStyle;
  if (l.scope) clickable.pressedScale = 1.0;
  clickable.pressedOffset = CoreOffset{0, 0};
  body = Clickable({.child = body,
                    .onPressed = l.enabled ? p.onPressed : nullptr,
                    .onHover = [this](bool v) { setFlag(hovered_, v); },
                    .onFocus = [this](bool v) { setFlag(focused_, v); },
                    .onPressedChange = [this](bool v) { setFlag(pressed_, v); },
                    .enabled = l.enabled && static_cast<bool>(p.onPressed),
                    .focusOutline = true,
                    .isButton = true,
                    .selected = l.enabled && p.selected,
                    .enableFeedback = !l.scope,
                    .style = clickable});
  body = engine::Semantics({.mergeOnly = true, .child = body});

  std::string tip = p.tooltip.value_or(l.labelMode == CoreNavigationLabelMode::all ? "" : p.label.value_or(""));
  if (!tip.empty() && !l.labelShown) {
    body = Tooltip({.message = tip,
                    .child = body,
                    .position = tooltipPosition(p.mode),
                    .showDelay = 150ms,
                    .hideDelay = 150ms});
  }
  if (l.verticalLabel) body = TouchTarget({.minimum = l.bar->minTouchTarget, .child = body});
  return body;
}

}  // namespace navigation_bar_item_detail

std::unique_ptr<engine::StateBase> NavigationBarItem::createState() const {
  return std::make_unique<navigation_bar_item_detail::NavigationBarItemState>();
}

}  // namespace tarvik::kit
