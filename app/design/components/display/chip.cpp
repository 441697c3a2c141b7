#include "app/design/components/display/chip.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/components/infra/touch_target.hpp"
#include "app/design/components/display/display_support.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/injected_cast.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/text.hpp"

#include <chrono>

namespace tarvik::kit {

namespace chip_detail {

using namespace std::chrono_literals;
using T = CoreColorToken;

/// The row of parts inside the body.
engine::WidgetRef chipRow(engine::BuildContext& context, const Chip::Props& p, const ResolvedChip& r) {
  engine::WidgetRef label = p.child;
  if (!label && p.label) {
    label = engine::Text({.text = *p.label,
                          .style = r.labelTextStyle,
                          .overflow = engine::TextOverflow::ellipsis,
                          .maxLines = p.labelMaxLines.value_or(1)});
  }
  engine::WidgetList row;
  if (p.leading) {
    row.push_back(engine::IconTheme::merge(context, {.size = r.leadingIconSize, .color = r.leadingIconColor}, p.leading));
    row.push_back(Gap({.style = r.gap}));
  }
  if (p.caption) {
    row.push_back(engine::Text({.text = *p.caption, .style = r.captionTextStyle, .softWrap = false, .maxLines = 1}));
    if (label) row.push_back(Gap({.style = r.gap}));
  }
  if (label) row.push_back(engine::Flexible({.child = label}));
  if (p.trailing) {
    row.push_back(Gap({.style = r.gap}));
    row.push_back(
        engine::IconTheme::merge(context, {.size = r.trailingIconSize, .color = r.trailingIconColor}, p.trailing));
  }
  return engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                      .crossAxisAlignment = engine::CrossAxisAlignment::center,
                      .children = std::move(row)});
}

engine::WidgetRef chipBody(const ResolvedChip& r, const CoreOutlinedContainerStyle& style, engine::WidgetRef row) {
  return engine::ConstrainedBox(
      {.constraints = {.minWidth = 0, .maxWidth = engine::kInfinity, .minHeight = r.minHeight, .maxHeight = engine::kInfinity},
       .child = OutlinedContainer({.style = style, .role = CoreSurfaceRole::content, .child = std::move(row)})});
}

class PressableChip final : public engine::StatefulWidget {
 public:
  struct Props {
    ResolvedChip resolved;
    engine::WidgetRef row{};
    bool enabled = true;
    std::function<void()> onPressed{};
  };
  explicit PressableChip(Props p) : StatefulWidget(), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class PressableChipState final : public engine::State<PressableChip> {
 public:
  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    const ResolvedChip& r = p.resolved;
    const CoreOutlinedContainerStyle& style = !p.enabled ? r.restStyle
                                              : pressed_ ? r.pressedStyle
                                              : focused_ ? r.focusStyle
                                              : hovered_ ? r.hoverStyle
                                                         : r.restStyle;
    const bool active = p.enabled && (pressed_ || hovered_);
    engine::WidgetRef body = InjectedCast({.shadows = r.shadows,
                                           .borderRadius = r.borderRadius,
                                           .visible = r.reverseCast ? active : !active,
                                           .duration = r.shadowFadeDuration,
                                           .child = chipBody(r, style, p.row)});
    body = Clickable({.child = std::move(body),
                      .onPressed = p.enabled ? p.onPressed : nullptr,
                      .onHover = [this](bool v) { report(hovered_, v); },
                      .onFocus = [this](bool v) { report(focused_, v); },
                      .onPressedChange = [this](bool v) { report(pressed_, v); },
                      .enabled = p.enabled,
                      .focusOutline = true,
                      .isButton = true,
                      .enableFeedback = true,
                      .hoverLift = true,
                      .style = r.clickableStyle});
    return TouchTarget({.minimum = 24, .child = std::move(body)});
  }

 private:
  void report(bool& flag, bool value) {
    if (flag != value) setState([&] { flag = value; });
  }
  bool pressed_ = false;
  bool hovered_ = false;
  bool focused_ = false;
};

std::unique_ptr<engine::StateBase> PressableChip::createState() const { return std::make_unique<PressableChipState>(); }

}  // namespace chip_detail

ResolvedChip resolveChip(engine::BuildContext& context, CoreChipColor color, const std::optional<CoreChipStyle>& style,
                         CoreChipEmphasis emphasis, bool enabled, bool selected, CoreChipShape shape, CoreChipSize size,
                         CoreChipVariant variant) {
  using namespace chip_detail;
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const auto& geometry = theme.geometry();
  const CoreChipStyle& sizeRow = CoreChipStyle::defaultsBySize().at(size);
  const CoreChipStyle defaults = CoreChipStyle{}.merge(sizeRow).merge(CoreChipStyle::defaultsByShape().at(shape));
  const CoreChipStyle c = resolveStyleChain(defaults, {style});
  const CoreChipColorStyle& row = CoreChipColorStyle::of(color);
  const bool high = emphasis == CoreChipEmphasis::high;
  const bool filled = variant == CoreChipVariant::filled;

  CoreColor fill{std::uint32_t{0}};
  CoreColor content{T::onSurface};
  CoreColor border{std::uint32_t{0}};
  std::optional<CoreColor> caption;
  if (!enabled) {
    fill = selected ? CoreColor(T::disabledContainer) : CoreColor(T::surface);
    content = CoreColor(T::disabledContent);
    border = selected ? CoreColor(std::uint32_t{0}) : CoreColor(T::disabledOutline);
  } else if (!selected) {
    fill = filled ? c.restingColor.value_or(CoreColor(T::surfaceContainerHigh)) : CoreColor(std::uint32_t{0});
    content = CoreColor(high ? T::onSurface : T::onSurfaceVariant);
    border = filled ? fill : CoreColor(T::outlineVariant);
    caption = CoreColor(T::onSurfaceVariant);
  } else {
    fill = high ? row.selectedBackgroundColor : row.selectedContainerColor;
    content = high ? row.selectedForegroundColor : row.selectedOnContainerColor;
    border = fill;
  }
  if (c.backgroundColor) fill = *c.backgroundColor;
  if (c.foregroundColor) content = *c.foregroundColor;
  if (c.borderColor) border = *c.borderColor;
  if (c.secondaryLabelStyle && c.secondaryLabelStyle->color) {
    caption = c.secondaryLabelStyle->color;
  } else if (c.foregroundColor || !caption) {
    caption = content;
  }

  ResolvedChip out;
  const CoreColor labelColor = c.labelStyle && c.labelStyle->color ? *c.labelStyle->color : content;
  const auto iconColor = [&](const std::optional<CoreIconStyle>& icon) {
    return resolveThemeColor(theme, icon && icon->color ? *icon->color : content);
  };
  const auto iconSize = [&](const std::optional<CoreIconStyle>& icon) {
    return icon && icon->size ? *icon->size * k : 0.0;
  };
  out.leadingIconColor = iconColor(c.leadingIconStyle);
  out.trailingIconColor = iconColor(c.trailingIconStyle);
  out.leadingIconSize = iconSize(c.leadingIconStyle);
  out.trailingIconSize = iconSize(c.trailingIconStyle);
  out.labelTextStyle = CoreTextStyleToToolkit::toValue(
      CoreTextStyle{.token = CoreTextStyleToken::labelMedium}.merge(c.labelStyle), theme, resolveThemeColor(theme, labelColor));
  out.captionTextStyle = CoreTextStyleToToolkit::toValue(
      CoreTextStyle{.token = CoreTextStyleToken::labelSmall}.merge(c.secondaryLabelStyle), theme,
      resolveThemeColor(theme, *caption));

  const CoreBorderRadius radius = c.borderRadius.value_or(*sizeRow.borderRadius);
  out.borderRadius = CoreBorderRadiusToToolkit::toValue(radius, geometry);
  out.minHeight = c.height.value_or(0) * k;
  out.gap = sizeRow.gap.value_or(CoreGapStyle{}).merge(c.gap);

  out.restStyle = CoreOutlinedContainerStyle{
      .backgroundColor = fill,
      .clearBackgroundGradient = true,
      .borderColor = border,
      .borderRadius = radius,
      .borderWidth = c.borderWidth.value_or(1),
      .shadows = std::vector<CoreShadowLayer>{},
      .padding = c.padding.value_or(CoreEdgeInsets{}),
      .duration = std::chrono::duration_cast<std::chrono::microseconds>(resolveMotionDuration(context, 100ms)),
      .clipBehavior = CoreClipBehavior::none};
  const engine::Color fillColor = resolveThemeColor(theme, fill);
  const engine::Color contentColor = resolveThemeColor(theme, content);
  const auto washedStyle = [&](double a) {
    CoreOutlinedContainerStyle s = out.restStyle;
    s.backgroundColor = CoreColor(washedFill(fillColor, contentColor, a).value);
    return s;
  };
  out.hoverStyle = washedStyle(0.03);
  out.focusStyle = washedStyle(0.08);
  out.pressedStyle = washedStyle(0.12);

  const CoreCastMotion motion = c.castMotion.value_or(CoreCastMotion::defaultMotion);
  if (motion != CoreCastMotion::noShadow) out.shadows = resolveInjectedCast(theme);
  out.reverseCast = motion == CoreCastMotion::reverse;
  CoreOffset pressOffset{};
  if (!out.shadows.empty() && geometry.castOffset) {
    pressOffset = out.reverseCast ? CoreOffset{-geometry.castOffset->dx, -geometry.castOffset->dy} : *geometry.castOffset;
  }
  out.clickableStyle = CoreClickableStyle{.disabledOpacity = 1.0}.merge(CoreClickableStyle{.borderRadius = radius});
  out.clickableStyle.pressedOffset = pressOffset;
  if (pressOffset.dx != 0 || pressOffset.dy != 0) out.clickableStyle.pressedScale = 1.0;
  out.shadowFadeDuration = resolveMotionDuration(context, 50ms);
  return out;
}

engine::WidgetRef Chip::build(engine::BuildContext& context) const {
  using namespace chip_detail;
  const ResolvedChip r = resolveChip(context, props.color, props.style, props.emphasis, props.enabled, props.selected,
                                     props.shape, props.size, props.variant);
  engine::WidgetRef row = chipRow(context, props, r);
  if (!props.onPressed) {
    return InjectedCast({.shadows = r.shadows,
                         .borderRadius = r.borderRadius,
                         .visible = !r.reverseCast,
                         .child = chipBody(r, r.restStyle, std::move(row))});
  }
  return PressableChip({.resolved = r, .row = std::move(row), .enabled = props.enabled, .onPressed = props.onPressed});
}

}  // namespace tarvik::kit
