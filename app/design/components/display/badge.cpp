#include "app/design/components/display/badge.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/focus_outline.hpp"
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
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/text.hpp"

#include <chrono>

namespace tarvik::kit {

namespace badge_detail {

using namespace std::chrono_literals;

class BadgeState final : public engine::State<Badge> {
 public:
  engine::WidgetRef build(engine::BuildContext& context) override;

 private:
  void handleHover(bool value) {
    if (value != hovered_) setState([&] { hovered_ = value; });
  }
  void handleFocus(bool value) {
    if (value != focused_) setState([&] { focused_ = value; });
  }
  void handlePressedChange(bool value) {
    if (value != pressed_) setState([&] { pressed_ = value; });
  }

  bool hovered_ = false;
  bool pressed_ = false;
  bool focused_ = false;
};

engine::WidgetRef BadgeState::build(engine::BuildContext& context) {
  const Badge::Props& p = widget().props;
  const ResolvedBadge r = resolveBadge(context, p.style, p.form, p.size, p.tone);
  const bool interactive = static_cast<bool>(p.onPressed);
  const engine::Color fill = interactive && pressed_   ? r.pressedBackground
                             : interactive && hovered_ ? r.hoverBackground
                                                       : r.background;

  engine::WidgetRef content;
  if (p.form != CoreBadgeForm::dot) {
    engine::WidgetList row;
    if (p.showDot) {
      row.push_back(engine::SizedBox(
          {.width = r.leadingDotSize,
           .height = r.leadingDotSize,
           .child = engine::DecoratedBox({.decoration = {.color = r.dotColor, .shape = engine::BoxShape::circle}})}));
      row.push_back(Gap({.style = r.gap}));
    }
    if (p.icon) {
      row.push_back(engine::IconTheme::merge(context, {.size = r.iconSize, .color = r.iconColor}, p.icon));
      row.push_back(Gap({.style = r.gap}));
    }
    if (p.label) {
      row.push_back(p.label.as<engine::Flexible>() ? p.label : engine::Flexible({.child = p.label}));
    } else if (!row.empty()) {
      row.pop_back();  // no gap after the last part
    }
    const bool count = p.form == CoreBadgeForm::count;
    content = engine::DefaultTextStyle(
        {.style = engine::DefaultTextStyle::of(context).props.style.merge(r.textStyle),
         .softWrap = !count,
         .overflow = count ? engine::TextOverflow::ellipsis : engine::TextOverflow::clip,
         .maxLines = count ? 1 : 0,
         .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                               .crossAxisAlignment = engine::CrossAxisAlignment::center,
                               .children = std::move(row)})});
  }

  engine::BoxDecoration decoration{.color = fill, .borderRadius = r.borderRadius};
  if (r.borderColor) decoration.border = engine::Border::all(*r.borderColor, r.borderWidth);
  engine::WidgetRef body = engine::ConstrainedBox(
      {.constraints = r.constraints,
       .child = engine::AnimatedContainer({.padding = r.padding,
                                           .decoration = decoration,
                                           .duration = r.duration,
                                           .curve = r.curve,
                                           .child = content})});
  if ((r.materialBlur && *r.materialBlur > 0) || r.materialSheen) {
    body = wrapInContentBlur(context,
                             ContentSurface{.blur = r.materialBlur,
                                            .saturation = r.materialSaturation,
                                            .backdropBrightness = r.materialBackdropBrightness,
                                            .sheen = r.materialSheen},
                             r.borderRadius, std::move(body));
  }
  // Most themes cast nothing: a badge is often one of many rows, and the cast's own state
  // and animation would cost each of them for nothing.
  if (!r.shadows.empty()) {
    body = InjectedCast({.shadows = r.shadows, .borderRadius = r.borderRadius, .visible = true, .child = std::move(body)});
  }
  if (!interactive) return body;

  body = FocusOutline({.visible = focused_,
                       .shape = CoreFocusOutlineShape::rectangle,
                       .style = r.focusOutlineStyle,
                       .child = std::move(body)});
  body = Clickable({.child = std::move(body),
                    .onPressed = p.onPressed,
                    .onHover = [this](bool v) { handleHover(v); },
                    .onFocus = [this](bool v) { handleFocus(v); },
                    .onPressedChange = [this](bool v) { handlePressedChange(v); },
                    .enabled = true,
                    .focusOutline = false,
                    .isButton = true,
                    .enableFeedback = true,
                    .style = CoreClickableStyle{.pressedScale = 1.0, .pressedOffset = CoreOffset{0, 0}}});
  return TouchTarget({.minimum = 24, .child = std::move(body)});
}

}  // namespace badge_detail

ResolvedBadge resolveBadge(engine::BuildContext& context, const std::optional<CoreBadgeStyle>& style, CoreBadgeForm form,
                           CoreComponentSize size, CoreBadgeTone tone) {
  using namespace badge_detail;
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const auto& geometry = theme.geometry();
  const CoreBadgeStyle c = resolveStyleChain(CoreBadgeStyle{}, {style});
  const CoreBadgeStyle b = resolveSizeRow(CoreBadgeStyle::defaultsBySize(), size)
                               .merge(CoreBadgeStyle::defaultsByForm().at(form))
                               .merge(CoreBadgeToneStyle::defaultsByTone().at(tone).restingStyleFor(form));
  const bool dot = form == CoreBadgeForm::dot;

  const CoreColor backgroundCore = c.backgroundColor ? *c.backgroundColor : *b.backgroundColor;
  const std::optional<CoreColor> foregroundCore =
      dot ? std::nullopt : (c.foregroundColor ? c.foregroundColor : b.foregroundColor);
  const std::optional<CoreColor> borderCore = c.borderColor ? c.borderColor : b.borderColor;
  const CoreBorderRadius radiiCore = c.borderRadius.value_or(b.borderRadius.value_or(CoreBorderRadius{}));
  const CoreTextStyle textCore = b.textStyle.value_or(CoreTextStyle{}).merge(c.textStyle);
  const CoreIconStyle iconCore = b.iconStyle.value_or(CoreIconStyle{}).merge(c.iconStyle);

  ResolvedBadge out;
  out.gap = b.gap.value_or(CoreGapStyle{}).merge(c.gap);
  out.focusOutlineStyle = CoreFocusOutlineStyle{.borderRadius = radiiCore}.merge(
      CoreFocusOutlineStyle{.offset = 4,
                            .borderColor = CoreColor(CoreColorToken::focusRing),
                            .width = 2,
                            .gapColor = CoreColor(std::uint32_t{0})});

  const double height = c.height.value_or(b.height.value_or(0)) * k;
  const double dotSize = c.dotSize.value_or(b.dotSize.value_or(0)) * k;
  out.leadingDotSize = c.indicatorSize.value_or(b.indicatorSize.value_or(0)) * k;
  out.borderWidth = resolveSurfaceStrokeWidth(theme, c.borderWidth.value_or(1));

  switch (form) {
    case CoreBadgeForm::label:
      out.constraints = {.minWidth = 0, .maxWidth = engine::kInfinity, .minHeight = height, .maxHeight = engine::kInfinity};
      break;
    case CoreBadgeForm::count:
      out.constraints = {.minWidth = height, .maxWidth = engine::kInfinity, .minHeight = height, .maxHeight = engine::kInfinity};
      break;
    case CoreBadgeForm::dot:
      out.constraints = engine::BoxConstraints::tight({dotSize, dotSize});
      break;
  }
  if (!dot) {
    const auto direction = engine::Directionality::maybeOf(context).value_or(engine::TextDirection::ltr);
    out.padding =
        CoreEdgeInsetsToToolkit::toGeometry(c.padding.value_or(b.padding.value_or(CoreEdgeInsets{})), geometry)
            .resolve(direction) *
        k;
  }
  out.iconSize = iconCore.size.value_or(0) * k;
  out.borderRadius = CoreBorderRadiusToToolkit::toValue(radiiCore, geometry) * k;
  out.duration = resolveMotionDuration(context, 150ms);
  out.curve = CoreCubicBezierToToolkit::toValue(CoreCubicBezier{0.42, 0, 0.58, 1});
  out.shadows = resolveInjectedCast(theme);

  const engine::Color background = resolveThemeColor(theme, backgroundCore);
  const std::optional<engine::Color> foreground =
      foregroundCore ? std::optional(resolveThemeColor(theme, *foregroundCore)) : std::nullopt;
  const std::optional<ContentSurface> surface =
      background.alpha() > 0 ? contentSurfaceAt(context, theme) : std::nullopt;
  const auto washed = [&](double a) { return foreground ? washedFill(background, *foreground, a) : background; };
  const double o = surface ? surface->opacity : 1.0;
  const auto material = [&](engine::Color color) { return surface ? color.scaleAlpha(o) : color; };
  out.background = material(background);
  out.hoverBackground = material(washed(0.08));
  out.pressedBackground = material(washed(0.16));
  if (surface) {
    out.materialBlur = surface->blur;
    out.materialSaturation = surface->saturation;
    out.materialBackdropBrightness = surface->backdropBrightness;
    out.materialSheen = surface->sheen;
  }

  if (borderCore) {
    const engine::Color border = resolveThemeColor(theme, *borderCore);
    out.borderColor = surface ? resolveSurfaceStroke(theme, border, CoreSurfaceRole::content) : border;
  }
  const engine::Color content = foreground.value_or(engine::Color::transparent());
  out.iconColor = iconCore.color ? resolveThemeColor(theme, *iconCore.color) : content;
  out.dotColor = c.indicatorColor ? resolveThemeColor(theme, *c.indicatorColor) : content;
  const bool ownTextColor = c.textStyle && c.textStyle->color;
  out.textStyle = CoreTextStyleToToolkit::toValue(textCore, theme,
                                                  ownTextColor ? std::nullopt : std::optional<engine::Color>(content));
  return out;
}

std::unique_ptr<engine::StateBase> Badge::createState() const { return std::make_unique<badge_detail::BadgeState>(); }

}  // namespace tarvik::kit
