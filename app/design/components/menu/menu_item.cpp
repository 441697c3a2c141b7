#include "app/design/components/menu/menu_item.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/kuvo_semantics.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/text.hpp"

#include <chrono>

namespace tarvik::kit {

namespace menu_item_detail {

using namespace std::chrono_literals;

constexpr CoreCubicBezier kFillCurve{0.42, 0, 0.58, 1};
constexpr double kMarkIconSize = 16;
constexpr double kEndIconSize = 16;
constexpr double kTextGap = 2;
constexpr double kHoverWash = 0.08;
constexpr double kFocusWash = 0.08;
constexpr double kPressedWash = 0.12;

class MenuItemState final : public engine::State<MenuItem> {
 public:
  engine::WidgetRef build(engine::BuildContext& context) override {
    const MenuItem::Props& p = widget().props;
    const ResolvedMenuItem r = resolveMenuItem(context, p.style, p.size, p.tone);
    const bool enabled = widget().isEnabled();
    const bool active = enabled && !p.selected && (hovered_ || focused_ || pressed_);
    const auto pick = [&](const auto& looks) -> const auto& {
      if (!enabled) return looks.disabled;
      if (p.selected) return looks.selected;
      if (active) return looks.active;
      return looks.rest;
    };
    const bool topAligned = static_cast<bool>(p.description);

    engine::WidgetList row;
    if (p.mark) {
      row.push_back(engine::IconTheme::merge(context, pick(r.markIconTheme), p.mark));
    } else if (p.reserveMark) {
      row.push_back(engine::SizedBox({.width = r.markSlotWidth}));
    }
    if (p.leading) row.push_back(engine::IconTheme::merge(context, pick(r.leadingIconTheme), p.leading));

    engine::WidgetRef text = engine::DefaultTextStyle({.style = pick(r.labelText), .child = p.label});
    if (p.description) {
      text = engine::Column(
          {.mainAxisSize = engine::MainAxisSize::min,
           .crossAxisAlignment = engine::CrossAxisAlignment::start,
           .spacing = r.textGap,
           .children = {text, engine::DefaultTextStyle({.style = pick(r.descriptionText), .child = p.description})}});
    }
    row.push_back(engine::Expanded({.child = text}));
    if (p.hasSubmenu) {
      row.push_back(engine::IconTheme::merge(context, pick(r.endIconTheme), Icon({.name = {"lucide", "chevron-right"}})));
    }
    if (p.trailing) row.push_back(p.trailing);

    engine::Color fill = r.restFill;
    if (p.selected && enabled) {
      fill = r.selectedFill;
    } else if (active && r.activeFill) {
      fill = pressed_ ? r.pressedActiveFill.value_or(*r.activeFill) : *r.activeFill;
    }

    // An active fill stands in for the wash of an unselected row.
    std::optional<engine::Color> wash;
    if (enabled && (p.selected || !r.activeFill)) {
      if (pressed_) {
        wash = p.selected ? r.selectedPressedWash : r.pressedWash;
      } else if (focused_) {
        wash = p.selected ? r.selectedFocusWash : r.focusWash;
      } else if (hovered_) {
        wash = p.selected ? r.selectedHoverWash : r.hoverWash;
      }
    }

    engine::WidgetList layers;
    if (wash) {
      layers.push_back(engine::Positioned::fill(engine::IgnorePointer(
          {.child = engine::DecoratedBox({.decoration = {.color = *wash, .borderRadius = r.radius}})})));
    }
    layers.push_back(engine::Padding(
        {.padding = r.padding,
         .child = engine::Row({.crossAxisAlignment = topAligned ? engine::CrossAxisAlignment::start
                                                                : engine::CrossAxisAlignment::center,
                               .spacing = r.gap,
                               .children = std::move(row)})}));

    engine::WidgetRef body = engine::ConstrainedBox(
        {.constraints = {.minHeight = r.height},
         .child = engine::AnimatedContainer(
             {.decoration = engine::BoxDecoration{.color = fill, .borderRadius = r.radius},
              .duration = r.duration,
              .curve = r.curve,
              .child = engine::Stack({.alignment = engine::Alignment::centerLeft(),
                                      .clipBehavior = engine::Clip::hardEdge,
                                      .children = std::move(layers)})})});

    body = Clickable({.child = body,
                      .onPressed = enabled ? p.onPressed : nullptr,
                      .onHover = [this](bool v) { setFlag(hovered_, v); },
                      .onFocus = [this](bool v) { setFlag(focused_, v); },
                      .onPressedChange = [this](bool v) { setFlag(pressed_, v); },
                      .enabled = true,
                      .focusOutline = true,
                      .isButton = false,
                      .semanticsEnabled = enabled,
                      .enableFeedback = enabled,
                      .mouseCursor = enabled ? std::optional<engine::MouseCursor>{}
                                             : std::optional(engine::SystemMouseCursors::forbidden),
                      .style = r.clickableStyle});

    const MenuRowScope* scope = MenuRowScope::maybeOf(context);
    const std::optional<CoreSemanticRole> role = scope ? scope->props.role : CoreSemanticRole::button;
    if (!role) return body;
    return KuvoSemantics({.role = role, .selected = p.selected, .enabled = enabled, .child = body});
  }

 private:
  void setFlag(bool& flag, bool value) {
    if (flag == value || !mounted()) return;
    setState([&] { flag = value; });
  }

  bool hovered_ = false;
  bool focused_ = false;
  bool pressed_ = false;
};

}  // namespace menu_item_detail

const MenuRowScope* MenuRowScope::maybeOf(engine::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<MenuRowScope>();
}

std::unique_ptr<engine::StateBase> MenuItem::createState() const {
  return std::make_unique<menu_item_detail::MenuItemState>();
}

ResolvedMenuItem resolveMenuItem(engine::BuildContext& context, const std::optional<CoreMenuItemStyle>& style,
                                 CoreMenuItemSize size, CoreMenuItemTone tone) {
  using namespace menu_item_detail;
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const CoreSurfaceGeometryConstraint& g = theme.geometry();
  const CoreMenuItemStyle st = resolveStyleChain(CoreMenuItemStyle{}, {style});
  const CoreMenuItemStyle& row = CoreMenuItemStyle::defaultsBySize().at(size);
  const CoreMenuItemStyle& toneRow = CoreMenuItemStyle::defaultsByTone().at(tone);
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(theme.colorScheme().resolve(c)); };

  const engine::Color content = color(st.foregroundColor.value_or(*toneRow.foregroundColor));
  const engine::Color selectedContent =
      color(st.selectedForegroundColor.value_or(CoreColor(CoreColorToken::onSurface)));
  const engine::Color disabled = color(CoreColor(CoreColorToken::disabledContent));

  ResolvedMenuItem r;
  r.height = st.height.value_or(*row.height) * s;
  r.padding = CoreEdgeInsetsToToolkit::toGeometry(st.padding.value_or(*row.padding), g) * s;
  const CoreBorderRadius radius = st.borderRadius.value_or(*row.borderRadius);
  r.radius = CoreBorderRadiusToToolkit::toValue(radius, g) * s;
  r.clickableStyle = CoreClickableStyle{.borderRadius = radius};
  r.gap = row.gap->merge(st.gap).gap.value_or(0) * s;
  r.textGap = CoreGapStyle{.gap = kTextGap}.merge(st.textGap).gap.value_or(kTextGap) * s;

  const auto iconLooks = [&](double size) {
    return MenuItemLooks<engine::IconThemeData>{.rest = {.size = size, .color = content},
                                                .active = {.size = size, .color = content},
                                                .selected = {.size = size, .color = selectedContent},
                                                .disabled = {.size = size, .color = disabled}};
  };
  const double leadingSize = row.iconStyle->merge(st.iconStyle).size.value_or(*row.iconStyle->size);
  const double markSize = CoreIconStyle{.size = kMarkIconSize}.merge(st.trailingIconStyle).size.value_or(kMarkIconSize);
  r.leadingIconTheme = iconLooks(leadingSize);
  r.markIconTheme = iconLooks(markSize);
  r.endIconTheme = iconLooks(kEndIconSize);
  r.markSlotWidth = markSize * s;

  const auto text = [&](const CoreTextStyle& t, engine::Color c) { return CoreTextStyleToToolkit::toValue(t, theme, c); };
  const CoreTextStyle label = row.labelTextStyle->merge(st.labelTextStyle);
  r.labelText = {.rest = text(label, content),
                 .active = text(label, content),
                 .selected = text(label, selectedContent),
                 .disabled = text(label, disabled)};
  const CoreTextStyle description = row.descriptionTextStyle->merge(st.descriptionTextStyle);
  const engine::Color descriptionColor = color(description.color.value_or(CoreColor(CoreColorToken::onSurfaceVariant)));
  r.descriptionText = {.rest = text(description, descriptionColor),
                       .active = text(description, descriptionColor),
                       .selected = text(description, selectedContent),
                       .disabled = text(description, disabled)};

  r.restFill = st.backgroundColor ? color(*st.backgroundColor) : engine::Color{};
  r.selectedFill = st.selectedBackgroundColor ? color(*st.selectedBackgroundColor) : engine::Color{};
  if (const auto active = st.activeBackgroundColor ? st.activeBackgroundColor : toneRow.activeBackgroundColor) {
    r.activeFill = color(*active);
    const auto pressed =
        st.pressedActiveBackgroundColor ? st.pressedActiveBackgroundColor : toneRow.pressedActiveBackgroundColor;
    r.pressedActiveFill = pressed ? color(*pressed) : *r.activeFill;
  }
  r.hoverWash = content.withOpacity(kHoverWash);
  r.focusWash = content.withOpacity(kFocusWash);
  r.pressedWash = content.withOpacity(kPressedWash);
  r.selectedHoverWash = selectedContent.withOpacity(kHoverWash);
  r.selectedFocusWash = selectedContent.withOpacity(kFocusWash);
  r.selectedPressedWash = selectedContent.withOpacity(kPressedWash);
  r.duration = resolveMotionDuration(context, 150ms);
  r.curve = CoreCubicBezierToToolkit::toValue(kFillCurve);
  return r;
}

}  // namespace tarvik::kit
