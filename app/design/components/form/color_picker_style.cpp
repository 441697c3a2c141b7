#include "app/design/components/form/color_picker_style.hpp"

#include "app/design/components/components/infra/surface_resolvers.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/color_extension.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/color/core_color_math.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include <cctype>

namespace tarvik::kit {

namespace color_picker_detail {

std::string toolkitColorToHex(engine::Color color) {
  std::string hex = ColorExtension::toHex(color);
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

engine::Color hexToToolkitColor(std::string_view hex) {
  const RgbTriple rgb = hexToRgb(hex);
  return engine::Color::fromARGB(255, rgb.r & 0xFF, rgb.g & 0xFF, rgb.b & 0xFF);
}

std::optional<std::string> parseTypedHex(std::string_view text) {
  std::string hex(text);
  if (!hex.starts_with('#')) hex.insert(hex.begin(), '#');
  if (!isValidHexColor(hex)) return std::nullopt;
  return normalizeHexColor(hex);
}

}  // namespace color_picker_detail

ResolvedColorPicker resolveColorPicker(engine::BuildContext& context, const std::optional<CoreColorPickerStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const auto& scheme = theme.colorScheme();
  const CoreSurfaceGeometryConstraint& geometry = theme.geometry();
  // No kit theme carries a colour-picker layer: the picker's own style is the only one.
  const CoreColorPickerStyle s = resolveStyleChain(CoreColorPickerStyle{}, {style});
  const auto color = [&](CoreColorToken t) { return CoreColorToToolkit::toValue(scheme.resolve(CoreColor(t))); };
  const auto stroke = [&](double w) { return resolveSurfaceStrokeWidth(theme, w); };
  const auto radius = [&](double r) {
    return CoreBorderRadiusToToolkit::toValue(CoreBorderRadius::circular(r), geometry) * k;
  };
  const auto text = [&](CoreTextStyleToken role, CoreColorToken colour) {
    return CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = role}, theme, color(colour));
  };

  ResolvedColorPicker out;
  out.triggerSwatchSize = 32 * k;
  out.triggerInputWidth = s.hexFieldWidth.value_or(96) * k;
  out.panelWidth = 240 * k;
  out.panelGap = 16 * k;
  out.hueTrackHeight = 8 * k;
  out.inputsGap = 8 * k;
  out.recentSwatchSize = 20 * k;
  out.recentGap = 4 * k;
  out.triggerSwatchRadius = radius(6);
  out.hueTrackRadius = radius(4);
  out.recentSwatchRadius = radius(6);
  out.areaRadius = CoreBorderRadiusToToolkit::toValue(CoreBorderRadius::circular(8), geometry);
  out.handleSize = 18 * k;
  out.areaHandleBorderColor = out.hueHandleBorderColor = engine::Color::white();
  out.areaHandleBorderWidth = out.hueHandleBorderWidth = stroke(3);
  out.handleShadows = CoreShadowLayersToToolkit::toValue(
      {CoreShadowLayer{.blurRadius = 2, .offsetY = 1, .opacity = 0.04},
       CoreShadowLayer{.blurRadius = 1, .offsetY = 1, .opacity = 0.03}},
      color(CoreColorToken::shadow), geometry, k);
  out.dashLength = 3 * k;
  out.dashGap = 2 * k;
  out.swatchBorderColor = color(CoreColorToken::outlineVariant);
  out.swatchBorderWidth = stroke(1);
  out.recentSelectedBorderColor = color(CoreColorToken::primary);
  out.recentBorderWidth = stroke(1);
  out.recentSelectedBorderWidth = stroke(2);
  out.channelLabelStyle = text(CoreTextStyleToken::bodySmall, CoreColorToken::onSurfaceSubtle);
  out.triggerFill = color(CoreColorToken::surface);
  out.triggerBorderColor = color(CoreColorToken::outlineVariant);
  out.triggerBorderWidth = stroke(1);
  out.triggerRadius = radius(10);
  out.triggerPadding = engine::EdgeInsets::directional(4 * k, 4 * k, 12 * k, 4 * k);
  out.triggerGap = 10 * k;
  out.triggerMinWidth = s.triggerMinWidth.value_or(184) * k;
  out.hexTextStyle = text(CoreTextStyleToken::labelMedium, CoreColorToken::onSurface);
  out.placeholderStyle = text(CoreTextStyleToken::bodySmall, CoreColorToken::onSurfaceVariant);
  out.recentTitleStyle = text(CoreTextStyleToken::labelXs, CoreColorToken::onSurfaceSubtle);
  return out;
}

}  // namespace tarvik::kit
