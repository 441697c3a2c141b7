#include "app/design/components/form/text_area_style.hpp"

#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "app/design/core/styles/core_text_area_style.hpp"

namespace tarvik::kit {

ResolvedTextArea resolveTextArea(engine::BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const CoreSurfaceGeometryConstraint& geometry = theme.geometry();
  const auto& scheme = theme.colorScheme();
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(scheme.resolve(c)); };

  // The area has no style parameter: the chain is the empty record.
  const CoreTextAreaStyle s = resolveStyleChain(CoreTextAreaStyle{}, std::initializer_list<std::optional<CoreTextAreaStyle>>{});
  const CoreTextAreaStyle& row = resolveSizeRow(CoreTextAreaStyle::defaultsBySize(), CoreComponentSize::md);
  const CoreTextAreaVariantStyle& v =
      CoreTextAreaVariantStyle::defaultsByVariant().at(coreTextAreaVariantOf(false));

  ResolvedTextArea out;
  ResolvedTextField::Paint& p = out.paint;
  const std::optional<CoreSurfaceToken> token = theme.surfaceFor(CoreSurfaceRole::content, SurfaceDepth::of(context));
  if (token) p.surfaceOpacity = CoreSurfaceTokenOpacityIn::opacityIn(*token, theme);

  const CoreBorderRadius radius = s.borderRadius.value_or(*row.borderRadius);
  out.borderRadius = CoreBorderRadiusToToolkit::toValue(radius, geometry);
  double width = 1 * k;
  if (geometry.minStrokeWidth) width = std::max(width, *geometry.minStrokeWidth);
  p.borderWidth = width;
  p.focusedBorderWidth = width;
  p.widensOnFocus = false;

  p.fill = color(v.fillColor);
  if (v.hoverFillColor) p.hoverFill = color(*v.hoverFillColor);
  p.disabledFill = color(v.disabledFillColor);
  p.border = color(v.borderColor);
  p.hoverBorder = color(v.hoverBorderColor);
  p.focusBorder = color(v.focusBorderColor);
  p.disabledBorder = color(v.disabledBorderColor);
  p.clearStroke = resolveSurfaceStroke(theme, engine::Color::black(), CoreSurfaceRole::content).alpha() == 0;

  const CoreTextStyle base = row.textStyle.value_or(CoreTextStyle{.token = CoreTextStyleToken::bodyMedium});
  p.valueStyle = CoreTextStyleToToolkit::toValue(base, theme);
  p.valueColor = color(CoreColor(CoreColorToken::onSurface));
  p.disabledValueColor = p.valueColor;
  out.placeholderStyle = CoreTextStyleToToolkit::toValue(base, theme, color(CoreColor(CoreColorToken::placeholder)));
  out.cursorColor = color(CoreColor(CoreColorToken::primary));
  out.selectionColor = color(CoreColor(CoreColorToken::primary).scaleAlpha(0.2));
  out.backgroundCursorColor = color(CoreColor(CoreColorToken::outline));
  out.contentPadding = CoreEdgeInsetsToToolkit::toGeometry(s.contentPadding.value_or(*row.contentPadding), geometry);
  out.affixGap = 8 * k;
  out.scrollPadding = CoreEdgeInsetsToToolkit::toGeometry(CoreEdgeInsets::all(20), geometry) * k;
  out.cursorWidth = 2;
  out.cursorRadius = geometry.borderRadius(CoreBorderRadius::circular(2)).topLeft;
  out.focusOutlineStyle = {.offset = 4.0,
                           .borderRadius = radius,
                           .borderColor = CoreColor(CoreColorToken::primary),
                           .width = 2.0,
                           .gapColor = CoreColor(0x00000000)};
  out.textAlign = engine::TextAlign::start;

  resolveFieldGlass(out, theme, token, p.fill);
  return out;
}

}  // namespace tarvik::kit
