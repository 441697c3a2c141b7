#include "app/design/components/display/banner.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/display/display_support.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/injected_cast.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace tarvik::kit {

using engine::BoxConstraints;
using engine::kInfinity;
using engine::RenderBox;
using engine::Size;

namespace banner_detail {

struct BannerBodyParentData : engine::BoxParentData {};

/// Width constraints from 0 to `max`, any height; a negative room counts as none.
BoxConstraints upTo(double max) { return BoxConstraints{0, std::max(0.0, max), 0, kInfinity}; }
BoxConstraints exactly(double width) {
  const double w = std::max(0.0, width);
  return BoxConstraints{w, w, 0, kInfinity};
}

constexpr std::array<const char*, 5> kStatusIcons{"bell", "info", "circle-check", "triangle-alert", "circle-x"};

}  // namespace banner_detail

void RenderBannerBody::setConfig(const Config& config) {
  if (config == config_) return;
  config_ = config;
  markNeedsLayout();
}

void RenderBannerBody::setupParentData(engine::RenderObject& child) {
  if (!dynamic_cast<banner_detail::BannerBodyParentData*>(child.parentData())) {
    child.setParentData(std::make_unique<banner_detail::BannerBodyParentData>());
  }
}

RenderBox* RenderBannerBody::leading() const {
  return config_.hasLeading && !children_.empty() ? children_[0].get() : nullptr;
}

RenderBox* RenderBannerBody::content() const {
  const std::size_t at = config_.hasLeading ? 1 : 0;
  return at < children_.size() ? children_[at].get() : nullptr;
}

RenderBox* RenderBannerBody::trailing() const {
  const std::size_t at = config_.hasLeading ? 2 : 1;
  return at < children_.size() ? children_[at].get() : nullptr;
}

double RenderBannerBody::leadingExtent() {
  RenderBox* lead = leading();
  return lead ? lead->getMaxIntrinsicWidth(kInfinity) + config_.leadingGap : 0;
}

double RenderBannerBody::computeMinIntrinsicWidth(double height) {
  const double text = content() ? content()->getMinIntrinsicWidth(height) : 0;
  const double action = trailing() ? trailing()->getMinIntrinsicWidth(height) : 0;
  return leadingExtent() + std::max(text, action);
}

double RenderBannerBody::computeMaxIntrinsicWidth(double height) {
  double out = leadingExtent() + (content() ? content()->getMaxIntrinsicWidth(height) : 0);
  if (RenderBox* trail = trailing()) out += config_.gap + trail->getMaxIntrinsicWidth(height);
  return out;
}

double RenderBannerBody::intrinsicHeight(double width) {
  RenderBox* text = content();
  if (!text) return 0;
  RenderBox* lead = leading();
  const double lh = lead ? lead->getMaxIntrinsicHeight(kInfinity) : 0;
  const double x = width - leadingExtent();
  RenderBox* trail = trailing();
  if (!trail) return std::max(text->getMaxIntrinsicHeight(std::max(0.0, x)), lh);
  const double tw = trail->getMaxIntrinsicWidth(kInfinity);
  const double th = trail->getMaxIntrinsicHeight(tw);
  if (!(x >= config_.contentMinWidth + config_.gap + tw)) {
    return std::max(text->getMaxIntrinsicHeight(std::max(0.0, x)), lh) + config_.runSpacing + th;
  }
  return std::max({text->getMaxIntrinsicHeight(std::max(0.0, x - config_.gap - tw)), th, lh});
}

double RenderBannerBody::computeMinIntrinsicHeight(double width) { return intrinsicHeight(width); }
double RenderBannerBody::computeMaxIntrinsicHeight(double width) { return intrinsicHeight(width); }

Size RenderBannerBody::computeDryLayout(const BoxConstraints& constraints) { return layoutBody(constraints, true); }

void RenderBannerBody::performLayout() { setSize(layoutBody(constraints(), false)); }

Size RenderBannerBody::layoutBody(const BoxConstraints& constraints, bool dry) {
  using namespace banner_detail;
  RenderBox* text = content();
  if (!text) return constraints.smallest();
  const auto measure = [dry](RenderBox& child, const BoxConstraints& c) {
    return dry ? dryLayoutChild(child, c) : layoutChild(child, c);
  };
  const auto place = [dry](RenderBox& child, engine::Offset at) {
    if (!dry) child.parentDataAs<BannerBodyParentData>().offset = at;
  };
  // An unbounded row (inside an intrinsic width) takes the body's natural width.
  const double w = constraints.hasBoundedWidth() ? constraints.maxWidth : getMaxIntrinsicWidth(kInfinity);
  const bool rtl = config_.textDirection == engine::TextDirection::rtl;

  RenderBox* lead = leading();
  const Size leadSize = lead ? measure(*lead, upTo(w)) : Size{};
  const double l = lead ? leadSize.width + config_.leadingGap : 0;
  const double a = w - l;

  RenderBox* trail = trailing();
  const Size trailSize = trail ? measure(*trail, upTo(a)) : Size{};
  // A sum that is not a number wraps: the comparison below is false for it.
  const bool inlineAction = !trail || config_.contentMinWidth + config_.gap + trailSize.width <= a;
  const double c = trail && inlineAction ? a - config_.gap - trailSize.width : a;
  const Size textSize = measure(*text, exactly(c));

  double h = std::max(textSize.height, leadSize.height);
  if (trail && inlineAction) h = std::max(h, trailSize.height);

  place(*text, {rtl ? a - textSize.width : l, (h - textSize.height) / 2});
  if (lead) place(*lead, {rtl ? w - leadSize.width : 0, (h - leadSize.height) / 2});
  double height = h;
  if (trail) {
    if (inlineAction) {
      place(*trail, {rtl ? 0 : w - trailSize.width, (h - trailSize.height) / 2});
    } else {
      place(*trail, {rtl ? a - trailSize.width : l, h + config_.runSpacing});
      height = h + config_.runSpacing + trailSize.height;
    }
  }
  return constraints.constrain({w, height});
}

BannerBody::BannerBody(Props p) : MultiChildRenderObjectWidget(p.key), props(std::move(p)) {
  if (props.leading) children_.push_back(props.leading);
  children_.push_back(props.content ? props.content : engine::WidgetRef(engine::SizedBox::shrink()));
  if (props.trailing) children_.push_back(props.trailing);
}

RenderBannerBody::Config BannerBody::config(engine::BuildContext& context) const {
  return {.hasLeading = static_cast<bool>(props.leading),
          .leadingGap = props.leadingGap,
          .gap = props.gap,
          .contentMinWidth = props.contentMinWidth,
          .runSpacing = props.runSpacing,
          .textDirection = engine::Directionality::maybeOf(context).value_or(engine::TextDirection::ltr)};
}

std::unique_ptr<engine::RenderObject> BannerBody::createRenderObject(engine::BuildContext& context) const {
  return std::make_unique<RenderBannerBody>(config(context));
}

void BannerBody::updateRenderObject(engine::BuildContext& context, engine::RenderObject& renderObject) const {
  static_cast<RenderBannerBody&>(renderObject).setConfig(config(context));
}

ResolvedBanner resolveBanner(engine::BuildContext& context, const std::optional<CoreBannerStyle>& style, bool hasAction,
                             CoreBannerVariant variant, CoreBannerEmphasis emphasis) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const auto& geometry = theme.geometry();
  const CoreBannerStyle s = resolveStyleChain(CoreBannerStyle{}, {style});
  const CoreBannerVariantStyle& entry = CoreBannerVariantStyle::defaultsByVariant().at(variant).at(emphasis);

  ResolvedBanner out;
  const CoreColor fill = s.backgroundColor.value_or(entry.backgroundColor);
  const std::optional<ContentSurface> surface = contentSurfaceAt(context, theme);
  out.backgroundColor = resolveThemeColor(theme, surface ? fill.scaleAlpha(surface->opacity) : fill);
  if (surface) {
    out.surfaceBlur = surface->blur;
    out.surfaceSaturation = surface->saturation;
    out.surfaceBackdropBrightness = surface->backdropBrightness;
  }
  out.surfaceSheen = resolveSurfaceSheen(theme, CoreSurfaceRole::content);
  out.castShadows = resolveInjectedCast(theme);

  out.minHeight = s.minHeight.value_or(72) * k;
  out.iconStyle = CoreIconStyle{.size = 16, .color = entry.iconColor};
  out.borderRadius = CoreBorderRadiusToToolkit::toValue(s.borderRadius.value_or(CoreBorderRadius{}), geometry) * k;
  out.padding = CoreEdgeInsetsToToolkit::toGeometry(s.padding.value_or(CoreEdgeInsets{16, 12, 16, 12}), geometry) * k;
  out.gap = CoreGapStyle{.gap = 4}.merge(s.gap);
  out.leadingGap = 12 * k;
  out.actionGap = (hasAction ? 12 : 8) * k;
  out.contentMinWidth = 240 * k;
  out.runSpacing = 8 * k;
  out.titleTextStyle =
      CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = CoreTextStyleToken::labelLarge}, theme,
                                      resolveThemeColor(theme, entry.titleColor));
  out.descriptionTextStyle =
      CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = CoreTextStyleToken::bodySmall}, theme,
                                      resolveThemeColor(theme, entry.descriptionColor));

  const CoreButtonStyle stateLayer{.stateLayer = CoreStateLayer{.hover = 0.03, .focus = 0.08, .pressed = 0.12}};
  const CoreButtonStyle colours{.foregroundColor = entry.titleColor,
                                .hoverForegroundColor = entry.titleColor,
                                .focusOutline = entry.focusOutline};
  out.actionButtonStyle = stateLayer.merge(colours);
  out.plainActionButtonStyle = stateLayer.merge(CoreButtonStyle{.padding = CoreEdgeInsets{8, 0, 8, 0}}).merge(colours);
  return out;
}

engine::WidgetRef Banner::build(engine::BuildContext& context) const {
  using namespace banner_detail;
  const ResolvedBanner r = resolveBanner(context, props.style, props.action.has_value(), props.variant, props.emphasis);

  engine::WidgetRef leading;
  if (props.showIcon) {
    leading = Icon({.name = {"lucide", kStatusIcons.at(static_cast<std::size_t>(props.variant))}, .style = r.iconStyle});
  }
  engine::WidgetList texts{engine::DefaultTextStyle::merge(context, r.titleTextStyle, props.title)};
  if (props.description) {
    texts.push_back(Gap({.style = r.gap}));
    texts.push_back(engine::DefaultTextStyle::merge(context, r.descriptionTextStyle, props.description));
  }
  engine::WidgetRef content = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                              .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                              .children = std::move(texts)});
  engine::WidgetRef trailing;
  if (props.action) {
    const Button& action = *props.action;
    const CoreButtonStyle& base =
        action.props.variant == CoreButtonVariant::plain ? r.plainActionButtonStyle : r.actionButtonStyle;
    trailing = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                            .crossAxisAlignment = engine::CrossAxisAlignment::center,
                            .children = {action.copyWith(base.merge(action.props.style))}});
  }

  engine::WidgetRef body = engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::center,
       .children = {engine::Expanded({.child = BannerBody({.leadingGap = r.leadingGap,
                                                            .gap = r.actionGap,
                                                            .contentMinWidth = r.contentMinWidth,
                                                            .runSpacing = r.runSpacing,
                                                            .leading = std::move(leading),
                                                            .content = std::move(content),
                                                            .trailing = std::move(trailing)})})}});
  body = engine::ConstrainedBox(
      {.constraints = {.minWidth = 0, .maxWidth = kInfinity, .minHeight = r.minHeight, .maxHeight = kInfinity},
       .child = engine::DecoratedBox(
           {.decoration = {.color = r.backgroundColor, .borderRadius = r.borderRadius},
            .child = engine::Padding({.padding = r.padding, .child = std::move(body)})})});
  body = SurfaceBlur({.blur = r.surfaceBlur,
                      .saturation = r.surfaceSaturation,
                      .backdropBrightness = r.surfaceBackdropBrightness,
                      .sheen = r.surfaceSheen,
                      .refraction = Theme::of(context).surfaceRefraction(),
                      .borderRadius = r.borderRadius,
                      .child = std::move(body)});
  body = InjectedCast({.shadows = r.castShadows, .borderRadius = r.borderRadius, .visible = true, .child = std::move(body)});
  return engine::Semantics({.properties = {.label = std::string(KuvoLocalizations::of(context).bannerLabel())},
                            .container = true,
                            .child = std::move(body)});
}

}  // namespace tarvik::kit
