#pragma once

#include "app/design/components/components/infra/surface_resolvers.hpp"
#include "app/design/components/util/widget_states_data.hpp"
#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_focus_outline_style.hpp"
#include "app/design/core/styles/core_form_label_style.hpp"
#include "app/design/core/styles/core_state_layer.hpp"
#include "app/design/core/styles/core_text_field_style.hpp"
#include "app/design/core/surface/core_surface_token.hpp"

#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/icon_theme_data.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/rendering/box_constraints.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <set>

namespace tarvik::kit {

class ThemeData;

using FieldStates = std::set<WidgetState>;

/// A text field's look, resolved once per build. Lengths are already multiplied by the
/// theme's scaling. The state-dependent members take the field's states: any of
/// disabled, focused, hovered and pressed.
struct ResolvedTextField {
  /// Fill, state layer, border and corners.
  engine::BoxDecoration decoration(const FieldStates& states) const;
  /// The wider border drawn over the content while focused; none when the field does not
  /// widen on focus.
  std::optional<engine::BoxDecoration> activeDecoration(const FieldStates& states) const;
  engine::Color borderColor(const FieldStates& states) const;
  engine::TextStyle valueTextStyle(const FieldStates& states) const;
  engine::IconThemeData prefixIconTheme(const FieldStates&) const { return affixIcons; }
  engine::IconThemeData suffixIconTheme(const FieldStates&) const { return affixIcons; }

  std::optional<double> blurRadius{};
  std::optional<double> saturation{};
  std::optional<double> backdropBrightness{};
  std::optional<ResolvedSurfaceSheen> sheen{};
  engine::TextStyle placeholderStyle{};
  CoreFormLabelStyle labelStyle{};
  engine::TextStyle affixTextStyle{};
  engine::TextStyle errorTextStyle{};
  engine::Color cursorColor{};
  engine::Color selectionColor{};
  engine::Color backgroundCursorColor{};
  std::optional<double> height{};
  std::optional<double> minHeight{};
  engine::EdgeInsets contentPadding{};
  engine::EdgeInsets labelPadding{};
  engine::EdgeInsets errorPadding{};
  double affixGap = 0;
  engine::EdgeInsets scrollPadding{};
  double cursorWidth = 2;
  double cursorRadius = 0;
  CoreFocusOutlineStyle focusOutlineStyle{};
  engine::TextAlign textAlign = engine::TextAlign::start;
  engine::BorderRadius borderRadius{};

  /// What the state-dependent members are computed from.
  struct Paint {
    engine::Color fill{};
    std::optional<engine::Color> hoverFill{};
    engine::Color disabledFill{};
    std::optional<engine::Color> styleFill{};
    std::optional<double> surfaceOpacity{};
    std::optional<CoreStateLayer> stateLayer{};
    engine::Color stateLayerColor{};
    double borderWidth = 1;
    double focusedBorderWidth = 1;
    bool widensOnFocus = false;
    engine::Color border{};
    engine::Color hoverBorder{};
    engine::Color focusBorder{};
    engine::Color disabledBorder{};
    std::optional<engine::Color> styleBorder{};
    /// The content surface draws its own edge: every border is transparent.
    bool clearStroke = false;
    engine::TextStyle valueStyle{};
    engine::Color valueColor{};
    engine::Color disabledValueColor{};
    bool valueColorFixed = false;
    bool operator==(const Paint&) const = default;
  };
  Paint paint{};
  engine::IconThemeData affixIcons{};
};

/// Resolves a text field at `context`. `invalid` is whether the field shows an error
/// text; `singleLine` whether it has one line.
ResolvedTextField resolveTextField(engine::BuildContext& context, bool enabled, bool invalid, bool singleLine,
                                   CoreComponentSize size, const std::optional<CoreTextFieldStyle>& style,
                                   std::optional<CoreTextFieldVariant> variant);

/// Height constraints of a field: tight at the larger of `height` and `minHeight` when a
/// height is given, else at least `minHeight`; the width is free.
engine::BoxConstraints textFieldHeightConstraints(std::optional<double> height, std::optional<double> minHeight);

/// The glass-surface members of `out` for a field filled with `fill` (before the surface
/// opacity): blur, saturation and brightness from the content surface `token`, and the
/// theme's sheen; none when the fill is invisible.
void resolveFieldGlass(ResolvedTextField& out, const ThemeData& theme, const std::optional<CoreSurfaceToken>& token,
                       engine::Color fill);

/// `over` laid source-over on `under`.
engine::Color blendSourceOver(engine::Color under, engine::Color over);

}  // namespace tarvik::kit
