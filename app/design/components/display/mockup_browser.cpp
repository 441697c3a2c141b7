#include "app/design/components/display/mockup_browser.hpp"

#include "app/design/components/components/infra/inset_shadow.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <limits>

namespace tarvik::kit {

namespace mockup_browser_detail {

engine::WidgetRef controlDot(engine::Color color, double size, const engine::BorderRadius& radius) {
  return engine::SizedBox({.width = size,
                           .height = size,
                           .child = engine::DecoratedBox({.decoration = {.color = color, .borderRadius = radius}})});
}

}  // namespace mockup_browser_detail

ResolvedMockupBrowser resolveMockupBrowser(engine::BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const auto& geometry = theme.geometry();
  const auto color = [&](CoreColorToken token, double opacity = 1.0) {
    return CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(token, opacity)));
  };
  const auto radius = [&](const CoreBorderRadius& r) { return CoreBorderRadiusToToolkit::toValue(r, geometry) * s; };
  const auto insets = [&](const CoreEdgeInsets& i) { return CoreEdgeInsetsToToolkit::toValue(i, geometry) * s; };
  const double stroke = std::max(1 * s, geometry.minStrokeWidth.value_or(0));

  ResolvedMockupBrowser r;
  r.frameStyle = CoreOutlinedContainerStyle{
      .backgroundColor = CoreColor(CoreColorToken::surfaceContainerLow),
      .clearBackgroundGradient = false,
      .borderColor = CoreColor(0x00000000u),
      .borderRadius = CoreBorderRadius::circular(14),
      .borderWidth = 0,
      .shadows = std::vector<CoreShadowLayer>{{.blurRadius = 64, .offsetY = 24, .opacity = 0.125}},
      .padding = CoreEdgeInsets::all(0)};
  r.contentColor = color(CoreColorToken::surface);
  r.contentRadius = radius(CoreBorderRadius::circular(14));
  r.contentPadding = insets(CoreEdgeInsets{.top = 44});
  r.contentTextStyle = CoreTextStyleToToolkit::toValue(
      CoreTextStyle{.token = CoreTextStyleToken::bodySmall, .color = CoreColor(CoreColorToken::onSurfaceVariant)},
      theme);
  r.chromeHeight = 44 * s;
  r.chromePadding = insets(CoreEdgeInsets::symmetric(12, 0));
  r.chromeColor = color(CoreColorToken::surfaceContainerLow, 0.88);
  r.chromeBlur = 20 * s;
  r.chromeRadius = radius(CoreBorderRadius{.topLeft = 14, .topRight = 14});
  r.chromeDividerColor = color(CoreColorToken::surfaceContainer);
  r.chromeDividerWidth = stroke;
  r.chromeGap = 8 * s;
  r.dotSize = 8 * s;
  r.dotGap = 6 * s;
  r.dotRadius = radius(CoreBorderRadius::circular(9999));
  r.leadingDotColor = color(CoreColorToken::error);
  r.middleDotColor = color(CoreColorToken::warning);
  r.trailingDotColor = color(CoreColorToken::success);
  r.highlightRadius = radius(CoreBorderRadius::circular(14));
  r.outlineDecoration = engine::BoxDecoration{.border = engine::Border::all(color(CoreColorToken::outlineVariant), stroke),
                                              .borderRadius = r.highlightRadius};
  r.highlight = CoreShadowLayersToToolkit::toValue({CoreShadowLayer{.offsetY = 1, .opacity = 1}},
                                                   engine::Color(0x59FFFFFFu), geometry, s);
  return r;
}

engine::WidgetRef MockupBrowser::build(engine::BuildContext& context) const {
  namespace d = mockup_browser_detail;
  const ResolvedMockupBrowser r = resolveMockupBrowser(context);

  const engine::WidgetRef content = engine::SizedBox(
      {.width = std::numeric_limits<double>::infinity(),
       .child = engine::ClipRRect(
           {.borderRadius = r.contentRadius,
            .clipBehavior = engine::Clip::antiAlias,
            .child = engine::ColoredBox(
                {.color = r.contentColor,
                 .child = engine::Padding(
                     {.padding = r.contentPadding,
                      .child = engine::DefaultTextStyle({.style = r.contentTextStyle,
                                                         .softWrap = true,
                                                         .overflow = engine::TextOverflow::clip,
                                                         .child = props.child})})})})});

  engine::BoxDecoration bar{.color = r.chromeColor};
  bar.border = engine::Border{.bottom = {r.chromeDividerColor, r.chromeDividerWidth, engine::BorderStyle::solid}};
  const engine::WidgetRef chrome = Position(
      {.top = 0,
       .right = 0,
       .left = 0,
       .child = engine::ClipRRect(
           {.borderRadius = r.chromeRadius,
            .clipBehavior = engine::Clip::antiAlias,
            .child = engine::BackdropFilter(
                {.filter = engine::ImageFilter::blur(r.chromeBlur, r.chromeBlur),
                 .child = engine::Container(
                     {.height = r.chromeHeight,
                      .padding = r.chromePadding,
                      .decoration = std::move(bar),
                      .child = engine::Row(
                          {.crossAxisAlignment = engine::CrossAxisAlignment::center,
                           .spacing = r.chromeGap,
                           .children = {engine::Row(
                               {.mainAxisSize = engine::MainAxisSize::min,
                                .spacing = r.dotGap,
                                .children = {d::controlDot(r.leadingDotColor, r.dotSize, r.dotRadius),
                                             d::controlDot(r.middleDotColor, r.dotSize, r.dotRadius),
                                             d::controlDot(r.trailingDotColor, r.dotSize, r.dotRadius)}})}})})})})});

  const engine::WidgetRef outline = Position(
      {.top = 0,
       .right = 0,
       .bottom = 0,
       .left = 0,
       .child = engine::IgnorePointer(
           {.child = InsetShadow({.shadows = r.highlight,
                                  .borderRadius = r.highlightRadius,
                                  .child = engine::DecoratedBox({.decoration = r.outlineDecoration})})})});

  return OutlinedContainer({.style = r.frameStyle,
                            .role = CoreSurfaceRole::content,
                            .child = Stacks({.fit = CoreStackFit::passthrough,
                                             .clip = CoreClipBehavior::hardEdge,
                                             .children = {content, chrome, outline}})});
}

}  // namespace tarvik::kit
