#pragma once

// The one road from the design tokens to the engine's values. Every conversion is a pure
// function of its arguments; none caches. Conversions of surface geometry pass the value
// through the theme's geometry constraint first.

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/color/core_color_scheme.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/geometry/core_gradient.hpp"
#include "app/design/core/geometry/core_layout_enums.hpp"
#include "app/design/core/geometry/core_semantic_role.hpp"
#include "app/design/core/geometry/core_vector_glyph.hpp"
#include "app/design/core/motion/core_cubic_bezier.hpp"
#include "app/design/core/motion/liquid_morph.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"
#include "app/design/core/styles/core_shadow_layer.hpp"
#include "app/design/core/surface/core_surface_geometry_constraint.hpp"
#include "app/design/core/surface/core_surface_token.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "engine/animation/curves.hpp"
#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/path.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/semantics/semantics.hpp"

#include "platform/base/errors.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {

class ThemeData;

/// The kit's family names. The asset names stand for the fonts the kit bundles; the
/// program maps them to the registered families.
inline constexpr const char* kPretendardFamily = "Pretendard";
inline constexpr const char* kGeistMonoFamily = "Geist Mono";
inline constexpr const char* kGeistSansAsset = "packages/kuvo_widgets/GeistSans";
inline constexpr const char* kGeistMonoAsset = "packages/kuvo_widgets/GeistMono";

struct CoreColorToToolkit {
  /// A resolved colour keeps its channels and gets alpha = alpha byte / 255 × opacity,
  /// clamped to 0..1. A bare token is looked up in the light preset scheme and takes the
  /// colour's opacity as its alpha. Throws `StateError` when the preset cannot resolve it.
  static engine::Color toValue(const CoreColor& color);
};

namespace core_to_toolkit_detail {
/// `CoreColorToToolkit::toValue` with bare tokens looked up in `reference`.
engine::Color colorToValue(const CoreColor& color, const ResolvedColorScheme& reference);
}  // namespace core_to_toolkit_detail

struct NullableCoreColorToToolkit {
  static std::optional<engine::Color> toValue(const std::optional<CoreColor>& color);
};

struct CoreEdgeInsetsToToolkit {
  /// Fixed-side insets after the constraint. Directional insets have no fixed sides:
  /// `ArgumentError`; callers that take both kinds use `toGeometry`.
  static engine::EdgeInsets toValue(const CoreEdgeInsets& insets, const CoreSurfaceGeometryConstraint& geometry);
  /// Fixed-side or directional insets after the constraint.
  static engine::EdgeInsets toGeometry(const CoreEdgeInsets& insets, const CoreSurfaceGeometryConstraint& geometry);
};

struct CoreBorderRadiusToToolkit {
  static engine::BorderRadius toValue(const CoreBorderRadius& radii, const CoreSurfaceGeometryConstraint& geometry);
};

struct CoreShadowLayerToToolkit {
  /// The layer's blur is twice a Gaussian deviation; the result carries the engine's blur
  /// radius for the same deviation.
  static engine::BoxShadow toValue(const CoreShadowLayer& layer, engine::Color color, double scale = 1);
};

struct CoreShadowLayersToToolkit {
  static std::vector<engine::BoxShadow> toValue(const std::vector<CoreShadowLayer>& layers, engine::Color color,
                                                const CoreSurfaceGeometryConstraint& geometry, double scale = 1);
};

struct CoreOutlinedContainerElevationShadow {
  static std::vector<engine::BoxShadow> toValue(CoreOutlinedContainerElevation elevation, engine::Color color,
                                                const CoreSurfaceGeometryConstraint& geometry);
};

struct CoreTextStyleToToolkit {
  /// A style naming a role starts from that role of the theme's typography. `color`, when
  /// given, wins over the style's own colour. The family falls back through the kit's
  /// fonts; the result inherits whatever it leaves unset.
  static engine::TextStyle toValue(const CoreTextStyle& style, const ThemeData& theme,
                                   std::optional<engine::Color> color = std::nullopt);
};

/// The engine weight with the same number for 100 … 900, 400 for any other number, none
/// for none.
std::optional<engine::FontWeight> fontWeightFromInt(std::optional<int> value);

struct CoreFontWeightExt {
  static engine::FontWeight weight(int value);
};

struct CoreGradientToToolkit {
  static engine::Gradient toValue(const CoreGradient& gradient, const ResolvedColorScheme& scheme,
                                  double alphaScale = 1);
};

/// Alignment of the design records: x is measured from the start edge.
engine::Alignment coreAlignmentToToolkit(const CoreAlignment& alignment);

struct CoreCubicBezierToToolkit {
  static engine::CurveRef toValue(const CoreCubicBezier& curve);
};

/// A glyph path that cannot be read. `source()` is the whole path text.
class GlyphPathFormatError : public platform::FormatError {
 public:
  GlyphPathFormatError(std::string message, std::string source)
      : platform::FormatError(std::move(message)), source_(std::move(source)) {}
  const std::string& source() const { return source_; }

 private:
  std::string source_;
};

struct CoreVectorGlyphToToolkit {
  /// The glyph's path scaled from its view box to `size`. The path data is a list of
  /// "M x y", "L x y", "C x1 y1 x2 y2 x y" and "Z" separated by single blanks; anything
  /// else throws `GlyphPathFormatError`.
  static engine::Path toPath(const CoreVectorGlyph& glyph, engine::Size size);
};

struct CoreClipModeToToolkit {
  static engine::Clip toValue(CoreClipMode mode);
};

/// What the semantics wrapper must find on a node before it announces a role.
enum class SemanticRolePrecondition { none, selectionAndTap, checkedState, valueRange, label };

/// A design role as the engine's semantics express it: a role where the engine has one,
/// otherwise flags.
struct ToolkitSemanticRole {
  engine::SemanticsRole role = engine::SemanticsRole::none;
  std::optional<bool> button{};
  std::optional<bool> link{};
  std::optional<bool> image{};
  std::optional<bool> slider{};
  std::optional<bool> header{};
  std::optional<bool> liveRegion{};
  std::optional<bool> inMutuallyExclusiveGroup{};
  bool container = false;
  bool excludeSemantics = false;
  SemanticRolePrecondition precondition = SemanticRolePrecondition::none;

  bool operator==(const ToolkitSemanticRole&) const = default;
};

struct CoreSemanticRoleToToolkit {
  static std::optional<ToolkitSemanticRole> toValue(CoreSemanticRole role);
};

struct CoreLiquidMorphOutlineToToolkit {
  /// One closed contour per non-empty contour of the outline.
  static engine::Path toValue(const CoreLiquidMorphOutline& outline);
};

/// The 4 × 5 colour matrix (row order) that scales brightness by `brightness` and
/// saturation by `saturation`; (1, 1) is the identity.
std::array<double, 20> backdropColorMatrix(double brightness, double saturation);

struct CoreSurfaceTokenOpacityIn {
  static double opacityIn(const CoreSurfaceToken& token, const ThemeData& theme);
};

struct CoreSurfaceTokenBrightnessIn {
  static double backdropBrightnessIn(const CoreSurfaceToken& token, const ThemeData& theme);
};

}  // namespace tarvik::kit
