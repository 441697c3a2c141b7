#include "app/design/components/display/kbd.hpp"

#include "app/design/components/components/infra/inset_shadow.hpp"
#include "app/design/components/display/display_support.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/injected_cast.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>

namespace tarvik::kit {

namespace kbd_detail {

engine::WidgetRef keyBox(engine::BuildContext& context, const ResolvedKbd& r, engine::WidgetRef content) {
  engine::WidgetRef box = engine::DecoratedBox(
      {.decoration = {.color = r.backgroundColor,
                      .border = r.borderWidth > 0 ? std::optional(engine::Border::all(r.borderColor, r.borderWidth))
                                                  : std::nullopt,
                      .borderRadius = r.borderRadius},
       .child = engine::ConstrainedBox(
           {.constraints = {.minWidth = r.minSize, .maxWidth = engine::kInfinity, .minHeight = r.minSize,
                            .maxHeight = engine::kInfinity},
            .child = engine::Center({.widthFactor = 1.0,
                                     .heightFactor = 1.0,
                                     .child = engine::Padding({.padding = r.padding, .child = std::move(content)})})})});
  box = InsetShadow({.shadows = r.rimShadows, .borderRadius = r.borderRadius, .child = std::move(box)});
  if ((r.surfaceBlur && *r.surfaceBlur > 0) || r.surfaceSheen) {
    box = wrapInContentBlur(context,
                            ContentSurface{.blur = r.surfaceBlur,
                                           .saturation = r.surfaceSaturation,
                                           .backdropBrightness = r.surfaceBackdropBrightness,
                                           .sheen = r.surfaceSheen},
                            r.borderRadius, std::move(box));
  }
  return InjectedCast({.shadows = r.castShadows, .borderRadius = r.borderRadius, .visible = true, .child = std::move(box)});
}

}  // namespace kbd_detail

ResolvedKbd resolveKbd(engine::BuildContext& context, const std::optional<CoreKbdStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const auto& geometry = theme.geometry();
  const CoreKbdStyle s = resolveStyleChain(CoreKbdStyle{}, {style});

  ResolvedKbd out;
  out.minSize = s.minSize.value_or(18) * k;
  out.padding = CoreEdgeInsetsToToolkit::toGeometry(s.padding.value_or(CoreEdgeInsets{6, 2, 6, 2}), geometry);
  out.gap = 4 * k;
  out.borderRadius = CoreBorderRadiusToToolkit::toValue(s.borderRadius.value_or(CoreBorderRadius::circular(4)), geometry);

  const CoreColor fill = s.backgroundColor.value_or(CoreColor(CoreColorToken::surface));
  const bool filled = resolveThemeColor(theme, fill).alpha() > 0;
  const std::optional<ContentSurface> surface = filled ? contentSurfaceAt(context, theme) : std::nullopt;
  out.backgroundColor = resolveThemeColor(theme, surface ? fill.scaleAlpha(surface->opacity) : fill);
  out.borderColor = resolveThemeColor(theme, s.borderColor.value_or(CoreColor(CoreColorToken::outlineSubtle)));
  if (surface) out.borderColor = resolveSurfaceStroke(theme, out.borderColor, CoreSurfaceRole::content);

  // The border keeps its width when the theme scales: it is the cap's hairline edge.
  if (out.borderColor.alpha() > 0) {
    double w = s.borderWidth.value_or(0.5);
    if (w == 0.5) {
      w = geometry.hairline;
    } else if (w == 1.5) {
      w = geometry.activeBoundary;
    }
    if (w != 0 && geometry.minStrokeWidth) w = std::max(w, *geometry.minStrokeWidth);
    out.borderWidth = w;
  }

  out.textStyle = CoreTextStyleToToolkit::toValue(
      CoreTextStyle{.token = CoreTextStyleToken::labelXs, .color = CoreColor(CoreColorToken::onSurfaceVariant)}.merge(
          s.labelTextStyle),
      theme);

  const std::vector<CoreShadowLayer> layers = s.shadows.value_or(std::vector<CoreShadowLayer>{});
  std::vector<CoreShadowLayer> outer;
  std::copy_if(layers.begin(), layers.end(), std::back_inserter(outer), [](const CoreShadowLayer& l) { return !l.inset; });
  out.castShadows = CoreShadowLayersToToolkit::toValue(outer, resolveThemeColor(theme, CoreColor(CoreColorToken::shadow)),
                                                       geometry);
  out.rimShadows = resolveSurfaceRim(context, layers);

  if (surface) {
    out.surfaceBlur = surface->blur;
    out.surfaceSaturation = surface->saturation;
    out.surfaceBackdropBrightness = surface->backdropBrightness;
    out.surfaceSheen = surface->sheen;
  }
  return out;
}

std::string Kbd::joinedLabel(const std::vector<std::string>& keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ' ';
    out += keys[i];
  }
  return out;
}

engine::WidgetRef Kbd::build(engine::BuildContext& context) const {
  const ResolvedKbd r = resolveKbd(context, props.style);
  if (props.icon) return kbd_detail::keyBox(context, r, props.icon);

  engine::WidgetList caps;
  for (const std::string& key : props.keys) {
    caps.push_back(kbd_detail::keyBox(context, r, engine::Text({.text = key, .style = r.textStyle})));
  }
  engine::WidgetRef row = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                       .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                       .spacing = r.gap,
                                       .children = std::move(caps)});
  const std::string label = joinedLabel(props.keys);
  if (label.empty()) return row;
  return engine::Semantics({.properties = {.label = label}, .excludeSemantics = true, .child = std::move(row)});
}

}  // namespace tarvik::kit
