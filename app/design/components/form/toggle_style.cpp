#include "app/design/components/form/toggle_style.hpp"

#include "app/design/components/display/display_support.hpp"
#include "app/design/components/form/choice_parts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tarvik::kit {

double LensOpacity::at(double t) const {
  const double r = std::clamp(ramp, 0.0, 0.5);
  t = std::clamp(t, 0.0, 1.0);
  if (r == 0) return 1;
  if (t < r) return t / r;
  if (t > 1 - r) return (1 - t) / r;
  return 1;
}

ResolvedToggle resolveToggle(engine::BuildContext& context, CoreComponentSize size,
                             const std::optional<CoreToggleStyle>& style) {
  using namespace std::chrono_literals;
  const ThemeData& theme = Theme::of(context);
  const auto& scheme = theme.colorScheme();
  const double k = theme.scaling();
  const CoreToggleStyle s = resolveStyleChain(CoreToggleStyle{}, {style});
  const CoreToggleStyle& row = CoreToggleStyle::sizeDefaults(size);
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(scheme.resolve(c)); };
  const auto token = [](CoreColorToken t) { return CoreColor(t); };
  const auto pick = [](const auto& own, const auto& fromRow, auto fallback) {
    return own ? *own : fromRow ? *fromRow : fallback;
  };

  ResolvedToggle out;
  const CoreTextStyle label = CoreTextStyle{.token = CoreTextStyleToken::bodySmall, .color = token(CoreColorToken::onSurface)}
                                  .merge(row.labelTextStyle)
                                  .merge(s.labelTextStyle);
  out.labelStyle = CoreTextStyleToToolkit::toValue(label, theme, color(*label.color));
  out.labelColor = out.labelStyle.color.value_or(engine::Color{});
  out.disabledLabelColor = color(token(CoreColorToken::disabledContent));

  const double thumb = pick(s.thumbSize, row.thumbSize, 16.0);
  const double trackWidth = pick(s.trackWidth, row.trackWidth, 36.0);
  const double trackHeight = pick(s.trackHeight, row.trackHeight, 20.0);
  const CoreEdgeInsets padding = pick(s.trackPadding, row.trackPadding, CoreEdgeInsets::all(2));
  out.thumbSize = thumb * k;
  out.thumbOnOffset = pick(s.thumbTravel, row.thumbTravel, 16.0) * k;
  out.thumbOffOffset = 0;
  out.trackPadding = CoreEdgeInsetsToToolkit::toGeometry(padding, theme.geometry()) * k;
  out.focusOutlineStyle = CoreFocusOutlineStyle{.borderRadius = CoreBorderRadius::circular(9999)};
  out.clickableStyle = CoreClickableStyle{.disabledOpacity = 1.0};
  out.duration = resolveMotionDuration(context, 100ms);
  out.curve = choiceCurve();
  out.thumbShadows = CoreShadowLayersToToolkit::toValue(
      {CoreShadowLayer{.blurRadius = 2, .offsetY = 1, .opacity = 0.08},
       CoreShadowLayer{.blurRadius = 1, .offsetY = 0, .opacity = 0.06}},
      color(token(CoreColorToken::shadow)), theme.geometry(), k);

  const CoreColor onColor = scheme.resolve(s.activeTrackColor.value_or(token(CoreColorToken::primary)));
  const CoreColor offColor = scheme.resolve(s.inactiveTrackColor.value_or(token(CoreColorToken::surfaceContainerHighest)));
  const CoreBorderRadius radius = pick(s.trackRadius, row.trackRadius, CoreBorderRadius::circular(9999));
  const CoreOutlinedContainerStyle track{.borderRadius = radius,
                                         .borderWidth = 0.0,
                                         .padding = CoreEdgeInsets::all(0),
                                         .width = trackWidth * k,
                                         .height = trackHeight * k,
                                         .duration = std::chrono::duration_cast<std::chrono::microseconds>(out.duration)};
  const auto fill = [&](CoreColor c) { return track.merge(CoreOutlinedContainerStyle{.backgroundColor = c}); };
  const auto washed = [&](const CoreColor& base, CoreColorToken tint, double alpha) {
    return fill(CoreColor(washedFill(CoreColorToToolkit::toValue(base), color(token(tint)), alpha).value));
  };
  out.onTrackStyle = fill(onColor);
  out.offTrackStyle = fill(offColor);
  out.onHoverTrackStyle = washed(onColor, CoreColorToken::surface, 0.08);
  out.offHoverTrackStyle = washed(offColor, CoreColorToken::onSurface, 0.08);
  out.onPressedTrackStyle = washed(onColor, CoreColorToken::surface, 0.16);
  out.offPressedTrackStyle = washed(offColor, CoreColorToken::onSurface, 0.16);
  out.onDisabledTrackStyle = fill(token(CoreColorToken::disabledContent));
  out.onDisabledTrackStyle.backdropBlur = 0.0;
  out.offDisabledTrackStyle = fill(token(CoreColorToken::disabledContainer));
  out.offDisabledTrackStyle.backdropBlur = 0.0;

  out.onThumbColor = color(s.thumbColor.value_or(token(CoreColorToken::onPrimary)));
  out.offThumbColor = color(s.inactiveThumbColor.value_or(CoreColor(std::uint32_t{0xFFFFFFFF})));
  out.onDisabledThumbColor = color(token(CoreColorToken::surface));
  out.offDisabledThumbColor = engine::Color(0xFFFFFFFF);

  const CoreColor clear(std::uint32_t{0});
  out.lensStyle = CoreOutlinedContainerStyle{.backgroundColor = clear,
                                             .borderColor = clear,
                                             .borderRadius = CoreBorderRadius::circular(9999),
                                             .borderWidth = 0.0,
                                             .borderStyle = CoreOutlinedContainerBorderStyle::none,
                                             .shadows = std::vector<CoreShadowLayer>{},
                                             .padding = CoreEdgeInsets::all(0),
                                             .width = (thumb + 12) * k,
                                             .height = (thumb + 8) * k};
  out.lensOffsetX = (padding.left - 6) * k;
  out.lensOffsetY = ((trackHeight - thumb) / 2 - 4) * k;
  return out;
}

}  // namespace tarvik::kit
