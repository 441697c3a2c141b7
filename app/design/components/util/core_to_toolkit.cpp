#include "app/design/components/util/core_to_toolkit.hpp"

#include "app/design/components/theme/theme_data.hpp"

#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/design/core/typography/core_typography.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

namespace tarvik::kit {

namespace core_to_toolkit_detail {

int alphaByte(double alpha) {
  if (!(alpha > 0)) return 0;  // also NaN
  return static_cast<int>(std::lround(std::min(alpha, 1.0) * 255));
}

engine::Color withAlphaOf(std::uint32_t argb, double alpha) {
  return engine::Color((argb & 0x00FFFFFFu) | (static_cast<std::uint32_t>(alphaByte(alpha)) << 24));
}

std::vector<std::string_view> splitAtBlanks(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

double parseNumber(std::string_view piece, const std::string& source) {
  double value = 0;
  const std::string_view text = trimmed(piece);
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (!text.empty() && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw GlyphPathFormatError("Invalid double \"" + std::string(piece) + "\"", source);
  }
  return value;
}

}  // namespace core_to_toolkit_detail

engine::Color core_to_toolkit_detail::colorToValue(const CoreColor& color, const ResolvedColorScheme& reference) {
  if (color.isResolved()) {
    const double alpha = ((color.value() >> 24) & 0xFF) / 255.0 * color.opacity();
    return withAlphaOf(color.value(), alpha);
  }
  const CoreColor resolved = reference.resolve(color);
  if (!resolved.isResolved()) {
    throw platform::StateError("CoreColor.toValue called on unresolved token \"" +
                               std::string(color.token()->name()) +
                               "\". Pass the colour through a * component or call scheme.resolve(color) before "
                               "converting.");
  }
  // The preset's alpha is replaced by the colour's opacity. The engine's colours hold an
  // alpha byte, so an opacity outside 0..1 ends at its bound.
  return withAlphaOf(resolved.value(), color.opacity());
}

engine::Color CoreColorToToolkit::toValue(const CoreColor& color) {
  return core_to_toolkit_detail::colorToValue(color, CoreThemePresets::lightColorScheme());
}

std::optional<engine::Color> NullableCoreColorToToolkit::toValue(const std::optional<CoreColor>& color) {
  if (!color) return std::nullopt;
  return CoreColorToToolkit::toValue(*color);
}

engine::EdgeInsets CoreEdgeInsetsToToolkit::toValue(const CoreEdgeInsets& insets,
                                                    const CoreSurfaceGeometryConstraint& geometry) {
  if (insets.directional) {
    throw platform::ArgumentError("insets",
                                  "Directional insets cannot become fixed-side EdgeInsets: start and end have no "
                                  "fixed side. Use toGeometry() instead.",
                                  insets.toString());
  }
  const CoreEdgeInsets adapted = geometry.insets(insets);
  return engine::EdgeInsets::fromLTRB(adapted.left, adapted.top, adapted.right, adapted.bottom);
}

engine::EdgeInsets CoreEdgeInsetsToToolkit::toGeometry(const CoreEdgeInsets& insets,
                                                       const CoreSurfaceGeometryConstraint& geometry) {
  const CoreEdgeInsets adapted = geometry.insets(insets);
  if (adapted.directional) {
    return engine::EdgeInsets::directional(adapted.left, adapted.top, adapted.right, adapted.bottom);
  }
  return engine::EdgeInsets::fromLTRB(adapted.left, adapted.top, adapted.right, adapted.bottom);
}

engine::BorderRadius CoreBorderRadiusToToolkit::toValue(const CoreBorderRadius& radii,
                                                        const CoreSurfaceGeometryConstraint& geometry) {
  const CoreBorderRadius adapted = geometry.borderRadius(radii);
  return engine::BorderRadius::only(engine::Radius::circular(adapted.topLeft),
                                    engine::Radius::circular(adapted.topRight),
                                    engine::Radius::circular(adapted.bottomLeft),
                                    engine::Radius::circular(adapted.bottomRight));
}

engine::BoxShadow CoreShadowLayerToToolkit::toValue(const CoreShadowLayer& layer, engine::Color color, double scale) {
  // The layer's blur is twice the Gaussian deviation; the engine converts its blur radius
  // r to a deviation as r × 0.57735 + 0.5.
  double blur = (layer.blurRadius * scale / 2 - 0.5) / 0.57735;
  if (!(blur > 0)) blur = 0;
  return engine::BoxShadow{
      .color = core_to_toolkit_detail::withAlphaOf(color.value, color.opacity() * layer.opacity),
      .offset = engine::Offset(layer.offsetX * scale, layer.offsetY * scale),
      .blurRadius = blur,
      .spreadRadius = layer.spreadRadius * scale,
      .blurStyle = layer.inset ? engine::BlurStyle::inner : engine::BlurStyle::normal,
  };
}

std::vector<engine::BoxShadow> CoreShadowLayersToToolkit::toValue(const std::vector<CoreShadowLayer>& layers,
                                                                  engine::Color color,
                                                                  const CoreSurfaceGeometryConstraint& geometry,
                                                                  double scale) {
  std::vector<engine::BoxShadow> out;
  for (const auto& layer : geometry.shadow(layers)) out.push_back(CoreShadowLayerToToolkit::toValue(layer, color, scale));
  return out;
}

std::vector<engine::BoxShadow> CoreOutlinedContainerElevationShadow::toValue(
    CoreOutlinedContainerElevation elevation, engine::Color color, const CoreSurfaceGeometryConstraint& geometry) {
  return CoreShadowLayersToToolkit::toValue(CoreOutlinedContainerStyle::elevationShadows(elevation), color, geometry);
}

engine::TextStyle CoreTextStyleToToolkit::toValue(const CoreTextStyle& style, const ThemeData& theme,
                                                  std::optional<engine::Color> color) {
  const CoreTextStyle s = style.token ? theme.typography().resolve(style).merge(style) : style;
  engine::TextStyle out;
  out.inherit = true;
  out.fontSize = s.fontSize;
  if (s.letterSpacing && s.fontSize) out.letterSpacing = *s.letterSpacing * *s.fontSize;
  if (color) {
    out.color = color;
  } else if (s.color) {
    out.color = CoreColorToToolkit::toValue(theme.colorScheme().resolve(*s.color));
  }
  out.fontWeight = fontWeightFromInt(s.fontWeight);
  if (s.lineHeightPx) {
    if (s.fontSize && *s.fontSize != 0) out.height = *s.lineHeightPx / *s.fontSize;
  } else {
    out.height = s.lineHeight;
  }
  if (!s.fontFamily || *s.fontFamily == kPretendardFamily) {
    out.fontFamily = kPretendardFamily;
    out.fontFamilyFallback = std::vector<std::string>{kGeistSansAsset};
  } else if (*s.fontFamily == kGeistMonoFamily) {
    out.fontFamily = kGeistMonoFamily;
    out.fontFamilyFallback = std::vector<std::string>{kGeistMonoAsset, kPretendardFamily};
  } else {
    out.fontFamily = *s.fontFamily;
    out.fontFamilyFallback = std::vector<std::string>{kPretendardFamily, kGeistSansAsset};
  }
  return out;
}

std::optional<engine::FontWeight> fontWeightFromInt(std::optional<int> value) {
  if (!value) return std::nullopt;
  return engine::fontWeightFromInt(*value);
}

engine::FontWeight CoreFontWeightExt::weight(int value) { return engine::fontWeightFromInt(value); }

engine::Alignment coreAlignmentToToolkit(const CoreAlignment& alignment) {
  return engine::Alignment::directionalXY(alignment.x, alignment.y);
}

engine::Gradient CoreGradientToToolkit::toValue(const CoreGradient& gradient, const ResolvedColorScheme& scheme,
                                                double alphaScale) {
  std::vector<engine::Color> colors;
  colors.reserve(gradient.colors.size());
  for (const auto& c : gradient.colors) {
    const CoreColor scaled = alphaScale != 1 ? c.scaleAlpha(alphaScale) : c;
    colors.push_back(CoreColorToToolkit::toValue(scheme.resolve(scaled)));
  }
  if (gradient.type == CoreGradientType::radial) {
    return engine::RadialGradient{.center = engine::Alignment::center(),
                                  .radius = 0.5,
                                  .colors = std::move(colors),
                                  .stops = gradient.stops,
                                  .tileMode = engine::TileMode::clamp,
                                  .focalRadius = 0};
  }
  return engine::LinearGradient{.begin = coreAlignmentToToolkit(gradient.begin),
                                .end = coreAlignmentToToolkit(gradient.end),
                                .colors = std::move(colors),
                                .stops = gradient.stops,
                                .tileMode = engine::TileMode::clamp};
}

engine::CurveRef CoreCubicBezierToToolkit::toValue(const CoreCubicBezier& curve) {
  return std::make_shared<const engine::Cubic>(curve.x1, curve.y1, curve.x2, curve.y2);
}

engine::Path CoreVectorGlyphToToolkit::toPath(const CoreVectorGlyph& glyph, engine::Size size) {
  using core_to_toolkit_detail::parseNumber;
  const double sx = glyph.viewBoxWidth == 0 ? 0 : size.width / glyph.viewBoxWidth;
  const double sy = glyph.viewBoxHeight == 0 ? 0 : size.height / glyph.viewBoxHeight;
  engine::Path path;
  path.setFillType(glyph.fillRule == CoreVectorFillRule::evenOdd ? engine::PathFillType::evenOdd
                                                                  : engine::PathFillType::nonZero);
  const auto pieces = core_to_toolkit_detail::splitAtBlanks(core_to_toolkit_detail::trimmed(glyph.path));
  std::size_t i = 0;
  // Reads the next `count` numbers as alternating x and y coordinates, scaled.
  auto coordinates = [&](std::string_view command, int count) {
    std::vector<double> out;
    for (int k = 0; k < count; ++k) {
      if (i >= pieces.size()) {
        throw GlyphPathFormatError("Path ends inside a \"" + std::string(command) + "\" command", glyph.path);
      }
      out.push_back(parseNumber(pieces[i++], glyph.path) * (k % 2 == 0 ? sx : sy));
    }
    return out;
  };
  while (i < pieces.size()) {
    const std::string_view command = pieces[i++];
    if (command == "M") {
      const auto p = coordinates(command, 2);
      path.moveTo(p[0], p[1]);
    } else if (command == "L") {
      const auto p = coordinates(command, 2);
      path.lineTo(p[0], p[1]);
    } else if (command == "C") {
      const auto p = coordinates(command, 6);
      path.cubicTo(p[0], p[1], p[2], p[3], p[4], p[5]);
    } else if (command == "Z") {
      path.close();
    } else {
      throw GlyphPathFormatError("Unsupported path command \"" + std::string(command) + "\"", glyph.path);
    }
  }
  return path;
}

engine::Clip CoreClipModeToToolkit::toValue(CoreClipMode) { return engine::Clip::hardEdge; }

std::optional<ToolkitSemanticRole> CoreSemanticRoleToToolkit::toValue(CoreSemanticRole role) {
  using R = engine::SemanticsRole;
  using P = SemanticRolePrecondition;
  auto mapped = [](R r, P p = P::none) { return ToolkitSemanticRole{.role = r, .precondition = p}; };
  switch (role) {
    case CoreSemanticRole::tabList: return mapped(R::tabList);
    case CoreSemanticRole::tab: return mapped(R::tab, P::selectionAndTap);
    case CoreSemanticRole::tabPanel: return mapped(R::tabPanel);
    case CoreSemanticRole::dialog: return mapped(R::dialog);
    case CoreSemanticRole::menu: return mapped(R::menu);
    case CoreSemanticRole::menuBar: return mapped(R::menuBar);
    case CoreSemanticRole::menuItem: return mapped(R::menuItem);
    case CoreSemanticRole::menuItemCheckbox: return mapped(R::menuItemCheckbox, P::checkedState);
    case CoreSemanticRole::menuItemRadio:
      return ToolkitSemanticRole{
          .role = R::menuItemRadio, .inMutuallyExclusiveGroup = true, .precondition = P::checkedState};
    case CoreSemanticRole::list: return mapped(R::list);
    case CoreSemanticRole::listItem: return mapped(R::listItem);
    case CoreSemanticRole::radioGroup: return mapped(R::radioGroup);
    case CoreSemanticRole::progressBar: return mapped(R::progressBar, P::valueRange);
    case CoreSemanticRole::table:
    case CoreSemanticRole::grid: return mapped(R::table);
    case CoreSemanticRole::row: return mapped(R::row);
    case CoreSemanticRole::cell:
    case CoreSemanticRole::gridCell: return mapped(R::cell);
    case CoreSemanticRole::columnHeader: return mapped(R::columnHeader);
    case CoreSemanticRole::main: return mapped(R::main, P::label);
    case CoreSemanticRole::navigation: return mapped(R::navigation, P::label);
    case CoreSemanticRole::region: return mapped(R::region, P::label);
    case CoreSemanticRole::contentInfo: return mapped(R::contentInfo, P::label);
    case CoreSemanticRole::button: return ToolkitSemanticRole{.button = true};
    case CoreSemanticRole::link: return ToolkitSemanticRole{.link = true};
    case CoreSemanticRole::image: return ToolkitSemanticRole{.image = true};
    case CoreSemanticRole::slider:
    case CoreSemanticRole::separator:
    case CoreSemanticRole::scrollbar: return ToolkitSemanticRole{.slider = true};
    case CoreSemanticRole::banner: return ToolkitSemanticRole{.header = true};
    case CoreSemanticRole::group: return ToolkitSemanticRole{.container = true};
    case CoreSemanticRole::presentation: return ToolkitSemanticRole{.excludeSemantics = true};
    case CoreSemanticRole::radio: return ToolkitSemanticRole{.inMutuallyExclusiveGroup = true};
    case CoreSemanticRole::status:
    case CoreSemanticRole::alert: return ToolkitSemanticRole{.liveRegion = true};
    case CoreSemanticRole::checkbox:
    case CoreSemanticRole::toggleSwitch:
    case CoreSemanticRole::textbox:
    case CoreSemanticRole::application:
    case CoreSemanticRole::listBox:
    case CoreSemanticRole::option:
    case CoreSemanticRole::tree:
    case CoreSemanticRole::treeItem:
    case CoreSemanticRole::toolbar:
    case CoreSemanticRole::tooltip:
    case CoreSemanticRole::comboBox: return ToolkitSemanticRole{};
  }
  return std::nullopt;
}

engine::Path CoreLiquidMorphOutlineToToolkit::toValue(const CoreLiquidMorphOutline& outline) {
  engine::Path path;
  for (const auto& contour : outline.contours) {
    if (contour.empty()) continue;
    path.moveTo(contour.front().x, contour.front().y);
    for (std::size_t i = 1; i < contour.size(); ++i) path.lineTo(contour[i].x, contour[i].y);
    path.close();
  }
  return path;
}

std::array<double, 20> backdropColorMatrix(double k, double s) {
  const double r = 0.213 * (1 - s);
  const double g = 0.715 * (1 - s);
  const double b = 0.072 * (1 - s);
  return {
      (r + s) * k, g * k,       b * k,       0, 0,  //
      r * k,       (g + s) * k, b * k,       0, 0,  //
      r * k,       g * k,       (b + s) * k, 0, 0,  //
      0,           0,           0,           1, 0,
  };
}

double CoreSurfaceTokenOpacityIn::opacityIn(const CoreSurfaceToken& token, const ThemeData& theme) {
  return theme.brightness() == engine::Brightness::dark ? token.opacity.dark : token.opacity.light;
}

double CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(const CoreSurfaceToken& token, const ThemeData& theme) {
  return theme.coreBrightness() == CoreBrightness::dark ? token.backdropBrightness.dark
                                                         : token.backdropBrightness.light;
}

}  // namespace tarvik::kit
