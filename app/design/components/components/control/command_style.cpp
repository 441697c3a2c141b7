#include "app/design/components/components/control/command_style.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include <chrono>
#include <cmath>

namespace tarvik::kit {

ResolvedCommand resolveCommand(engine::BuildContext& context, const std::optional<CoreCommandStyle>& style,
                               CoreCommandPresentation presentation, CoreCommandSize size) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const auto& scheme = theme.colorScheme();
  const auto& geometry = theme.geometry();
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(scheme.resolve(c)); };
  const auto scaled = [k](double v) { return std::isinf(v) ? v : v * k; };
  const auto insets = [&](const CoreEdgeInsets& e) { return CoreEdgeInsetsToToolkit::toGeometry(e, geometry) * k; };

  // No kit theme carries a palette entry: the chain is the view's style over the empty one.
  const CoreCommandStyle chain =
      resolveStyleChain(CoreCommandStyle{}, {std::optional<CoreCommandStyle>{}, style});
  const CoreCommandStyle s = CoreCommandStyle::defaultsByPresentation()
                                 .at(presentation)
                                 .merge(CoreCommandStyle::defaultsBySize().at(size))
                                 .merge(chain);

  ResolvedCommand out;
  out.containerStyle = {.backgroundColor = CoreColor(CoreColorToken::surfaceBright),
                        .clearBackgroundGradient = true,
                        .borderColor = s.borderColor,
                        .borderRadius = s.borderRadius,
                        .borderWidth = s.borderWidth,
                        .shadows = s.shadows};
  out.minWidth = scaled(*s.minWidth);
  out.maxWidth = scaled(*s.maxWidth);
  out.headerPadding = insets(*s.searchPadding);
  out.headerHeight = scaled(*s.searchHeight);
  out.headerGap = scaled(s.searchGap && s.searchGap->gap ? *s.searchGap->gap : 10);
  out.headerIconStyle = CoreIconStyle{.color = CoreColor(CoreColorToken::onSurfaceVariant)}.merge(s.searchIconStyle);
  if (out.headerIconStyle.size) out.headerIconStyle.size = *out.headerIconStyle.size * k;
  out.fieldStyle = {.focusBorderColor = CoreColor(0x00000000)};
  out.resultsPadding = insets(*s.listPadding);
  out.resultsSpacing = 2 * k;
  out.resultsMinHeight = scaled(*s.listMinHeight);
  out.resultsMaxHeight = scaled(*s.listMaxHeight);
  out.headingPadding = insets(*s.groupHeadingPadding);
  out.headingTextStyle = CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = CoreTextStyleToken::labelXs}, theme,
                                                         color(CoreColor(CoreColorToken::onSurfaceSubtle)));
  out.rowPadding = insets(*s.itemPadding);
  out.rowMinHeight = scaled(*s.itemHeight);
  out.rowRadius = engine::BorderRadius::circular(8 * k);
  out.highlightColor = color(CoreColor(CoreColorToken::surfaceContainer));
  out.hoverOverlayColor = color(CoreColor(CoreColorToken::onSurface, 0.03));
  out.pressedOverlayColor = color(CoreColor(CoreColorToken::onSurface, 0.12));
  out.rowTextStyle = CoreTextStyleToToolkit::toValue(
      CoreTextStyle{.token = CoreTextStyleToken::bodyMedium}.merge(s.itemLabelStyle), theme,
      color(CoreColor(CoreColorToken::onSurface)));
  out.duration = resolveMotionDuration(context, std::chrono::milliseconds(150));
  out.curve = CoreCubicBezierToToolkit::toValue(CoreCubicBezier{0.42, 0, 0.58, 1});
  out.footerPadding = insets(*s.footerPadding);
  out.footerSpacing = 8 * k;
  out.footerColor = color(CoreColor(CoreColorToken::surfaceBright));
  out.footerTextStyle = CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = CoreTextStyleToken::bodyXs}, theme,
                                                        color(CoreColor(CoreColorToken::onSurfaceSubtle)));
  return out;
}

}  // namespace tarvik::kit
