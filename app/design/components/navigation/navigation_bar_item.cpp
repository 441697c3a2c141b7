#include "app/design/components/navigation/navigation_bar_item.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/touch_target.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/navigation/glass_navigation_track.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/animation/implicit_animations.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/icon_theme.hpp"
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

class NavigationBarItemState final : public engine::State<NavigationBarItem> {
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

WidgetRef NavigationBarItemState::build(engine::BuildContext& context) {
  const auto& p = widget().props;
  const auto& composition = p.composition;
  std::shared_ptr<const ResolvedNavigationBar> shared = composition ? composition->bar : nullptr;
  if (!shared) {
    shared = std::make_shared<ResolvedNavigationBar>(resolveNavigationBar(context, p.selectionIndicator, p.mode, p.style));
  }
  const ResolvedNavigationBar& r = *shared;
  const P position = navigationLabelPositionFor(p.mode);
  const bool verticalLabel = vertical(position);

  const bool enabled = widget().enabled();
  const CoreNavigationLabelMode labelMode = defaultLabelModeFor(p.mode, r.glassNavigation);
  const bool labelAllowed = labelMode == CoreNavigationLabelMode::all ||
                            (labelMode == CoreNavigationLabelMode::selected && p.selected);
  const bool labelShown = labelAllowed && p.label && !p.label->empty();
  const bool rowEndAtEnd = p.mode == CoreNavigationBarMode::sidebar && p.rowEnd;
  const bool foldInUse = labelShown && composition && composition->compact.has_value();
  const bool iconOnly = verticalLabel && !labelShown;

  const NavigationSelectionScope* scope = NavigationSelectionScope::maybeOf(context);
  const std::optional<double> live = scope ? scope->props.position : std::nullopt;
  bool showsSelected = false;
  if (enabled) {
    showsSelected = live && composition ? composition->index == static_cast<int>(std::lround(*live)) : p.selected;
  }
  const bool disabledSelectedLook = !enabled && p.selected && !scope;

  // Background and label.
  engine::Color background = r.restColor;
  engine::TextStyle labelStyle = r.labelStyle;
  if (disabledSelectedLook) {
    background = r.disabledSelectedColor;
    labelStyle = r.disabledSelectedLabelStyle;
  } else if (!enabled) {
    labelStyle = r.disabledLabelStyle;
  } else if (showsSelected && scope) {
    labelStyle = r.selectedLabelStyle;
  } else if (showsSelected) {
    background = pressed_ ? r.selectedPressedColor
                 : focused_ ? r.selectedFocusColor
                 : hovered_ ? r.selectedHoverColor
                            : r.indicatorColor;
    labelStyle = verticalLabel ? r.selectedLabelStyle : r.selectedSideLabelStyle;
  } else if (!live) {
    background = pressed_ ? r.pressedColor : focused_ ? r.focusColor : hovered_ ? r.hoverColor : r.restColor;
    if (hovered_ && !pressed_ && !focused_) labelStyle = r.hoverLabelStyle;
  }

  engine::Color iconColor = r.iconColor;
  if (!enabled) {
    iconColor = r.disabledIconColor;
  } else if (showsSelected) {
    iconColor = r.glassSurface ? r.glassSelectedIconColor : r.selectedIconColor;
  } else if (hovered_) {
    iconColor = r.hoverLabelColor.value_or(r.iconColor);
  }

  // Content: icon, label, selection dot, row end.
  WidgetRef icon = engine::IconTheme::merge(context, {.size = r.iconSize, .color = iconColor}, p.icon);
  if (p.rowEnd && !rowEndAtEnd) {
    icon = engine::Stack({.clipBehavior = engine::Clip::none,
                          .children = {icon, engine::Positioned({.top = -6, .right = -6, .child = p.rowEnd})}});
  }
  if (verticalLabel) icon = engine::Padding({.padding = r.iconPadding, .child = icon});

  WidgetRef content = icon;
  if (labelShown) {
    WidgetRef label = engine::ExcludeSemantics({.child = engine::Text({.text = *p.label,
                                                                       .style = labelStyle,
                                                                       .textAlign = engine::TextAlign::center,
                                                                       .softWrap = false,
                                                                       .overflow = overflowOf(p.overflow),
                                                                       .maxLines = 1})});
    if (foldInUse) {
      engine::EdgeInsets gap{};
      engine::Alignment alignment = engine::Alignment::topCenter();
      switch (position) {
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
      label = captionFold(*composition->compact, gap, alignment, verticalLabel, r.compactDuration, label);
    }
    // Beside the icon the label may shrink; below it a one-line label keeps its height,
    // which also lets a scrolling bar lay its items out without a height bound.
    if (!verticalLabel) label = engine::Flexible({.child = label});
    const bool labelFirst = position == P::top || position == P::start;
    engine::WidgetList children = labelFirst ? engine::WidgetList{label, icon} : engine::WidgetList{icon, label};
    content = engine::Flex({.direction = verticalLabel ? engine::Axis::vertical : engine::Axis::horizontal,
                            .mainAxisAlignment = engine::MainAxisAlignment::center,
                            .mainAxisSize = engine::MainAxisSize::min,
                            .spacing = foldInUse ? 0.0 : r.labelGap,
                            .children = std::move(children)});
  }
  if (marksAt(p.selectionMark, position)) {
    const bool marked = showsSelected || disabledSelectedLook;
    WidgetRef dot = engine::ExcludeSemantics({.child = engine::AnimatedOpacity(
        {.opacity = marked ? 1.0 : 0.0,
         .duration = r.stateDuration,
         .curve = CoreCubicBezierToToolkit::toValue(kStateCurve),
         .child = engine::SizedBox(
             {.width = r.markSize,
              .height = r.markSize,
              .child = engine::DecoratedBox({.decoration = {.color = disabledSelectedLook ? r.disabledMarkColor
                                                                                          : r.markColor,
                                                            .shape = engine::BoxShape::circle}})})})});
    content = engine::Column({.mainAxisSize = engine::MainAxisSize::min, .spacing = r.markGap,
                              .children = {dot, content}});
  }

  const engine::Alignment alignment =
      p.mode == CoreNavigationBarMode::sidebar ? engine::Alignment::centerStart() : engine::Alignment::center();
  if (rowEndAtEnd) {
    const bool unbounded = composition && NavigationRowExtent::unboundedOf(context);
    const WidgetRef& rowEnd = p.rowEnd;
    WidgetRef aligned = engine::Align({.alignment = alignment, .heightFactor = 1.0, .child = content});
    content = engine::Row({.mainAxisSize = unbounded ? engine::MainAxisSize::min : engine::MainAxisSize::max,
                           .spacing = r.labelGap,
                           .children = {unbounded ? WidgetRef(engine::Flexible({.child = aligned}))
                                                  : WidgetRef(engine::Expanded({.child = aligned})),
                                        rowEnd}});
  }

  // Magnification under a moving glass lens.
  if (scope && composition) {
    double scale = 1;
    const bool still = r.stateDuration == platform::Duration::zero();
    if (enabled && !still && live && !scope->props.lens) {
      scale = 1 + 0.12 * std::clamp(1 - std::abs(*live - composition->index), 0.0, 1.0);
    }
    content = engine::TweenAnimationBuilder<double>(
        {.value = scale,
         .duration = live || still ? platform::Duration::zero() : platform::Duration(150ms),
         .curve = engine::Curves::easeOutCubic,
         .builder = [](engine::BuildContext&, const double& s, const WidgetRef& child) -> WidgetRef {
           return engine::Transform::scale(s, child);
         },
         .child = content});
  }

  const engine::Key containerKey = engine::ValueKey(r.stateDuration == platform::Duration::zero());
  WidgetRef body = engine::AnimatedContainer(
      {.key = containerKey,
       .padding = r.itemPadding,
       .decoration = engine::BoxDecoration{.color = background, .borderRadius = r.itemRadius},
       .duration = r.stateDuration,
       .curve = CoreCubicBezierToToolkit::toValue(kStateCurve),
       .child = engine::Align({.alignment = alignment, .heightFactor = 1.0, .child = content})});
  body = engine::ConstrainedBox({.constraints = {.minWidth = iconOnly ? r.iconOnlyMinWidth : 0.0,
                                                 .maxWidth = engine::kInfinity,
                                                 .minHeight = iconOnly ? r.iconOnlyMinHeight : r.itemMinHeight,
                                                 .maxHeight = engine::kInfinity},
                                 .child = body});
  body = engine::Semantics({.properties = {.label = p.label.value_or("")}, .child = body});
  CoreClickableStyle clickable = r.clickableStyle;
  if (scope) clickable.pressedScale = 1.0;
  clickable.pressedOffset = CoreOffset{0, 0};
  body = Clickable({.child = body,
                    .onPressed = enabled ? p.onPressed : nullptr,
                    .onHover = [this](bool v) { setFlag(hovered_, v); },
                    .onFocus = [this](bool v) { setFlag(focused_, v); },
                    .onPressedChange = [this](bool v) { setFlag(pressed_, v); },
                    .enabled = enabled && static_cast<bool>(p.onPressed),
                    .focusOutline = true,
                    .isButton = true,
                    .selected = enabled && p.selected,
                    .enableFeedback = !scope,
                    .style = clickable});
  body = engine::Semantics({.mergeOnly = true, .child = body});

  std::string tip = p.tooltip.value_or(labelMode == CoreNavigationLabelMode::all ? "" : p.label.value_or(""));
  if (!tip.empty() && !labelShown) {
    body = Tooltip({.message = tip,
                    .child = body,
                    .position = tooltipPosition(p.mode),
                    .showDelay = 150ms,
                    .hideDelay = 150ms});
  }
  if (verticalLabel) body = TouchTarget({.minimum = r.minTouchTarget, .child = body});
  return body;
}

}  // namespace navigation_bar_item_detail

std::unique_ptr<engine::StateBase> NavigationBarItem::createState() const {
  return std::make_unique<navigation_bar_item_detail::NavigationBarItemState>();
}

}  // namespace tarvik::kit
