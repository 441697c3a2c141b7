#include "app/design/components/form/text_field_style.hpp"

#include "app/design/components/form/form_label.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace text_field_style_test {

using engine::Color;
using V = CoreTextFieldVariant;
using Z = CoreComponentSize;
using W = WidgetState;

ThemeData light() { return ThemeData::fromCore(CoreThemePresets::light()); }

Color token(CoreColorToken t, double opacity = 1) {
  return CoreColorToToolkit::toValue(light().colorScheme().resolve(CoreColor(t, opacity)));
}

struct Input {
  bool enabled = true;
  bool invalid = false;
  bool singleLine = true;
  Z size = Z::md;
  std::optional<CoreTextFieldStyle> style{};
  std::optional<V> variant{};
  std::optional<ThemeData> theme{};
};

template <class F>
void withContext(const std::optional<ThemeData>& theme, F f) {
  engine::WidgetTester t;
  t.pumpWidget(Theme({.data = theme.value_or(light()), .child = engine::Builder({.builder = [&](engine::BuildContext& c) {
                                                                                 f(c);
                                                                                 return engine::SizedBox({});
                                                                               }})}));
}

ResolvedTextField resolve(const Input& in) {
  std::optional<ResolvedTextField> out;
  withContext(in.theme, [&](engine::BuildContext& c) {
    out = resolveTextField(c, in.enabled, in.invalid, in.singleLine, in.size, in.style, in.variant);
  });
  return *out;
}

TEST(ResolveTextField, HeightsAndContentPadding) {
  struct Case {
    std::string name;
    Input in;
    std::optional<double> height, minHeight;
    double top, left;
  };
  const std::vector<Case> cases{
      {"single line takes the row's minimum and no vertical padding", {}, std::nullopt, 40, 0, 12},
      {"a style height keeps the row's vertical padding", {.style = CoreTextFieldStyle{.height = 30}}, 30, std::nullopt, 8, 12},
      {"multi-line keeps the row's padding", {.singleLine = false}, std::nullopt, 40, 8, 12},
      {"plain has no side padding", {.variant = V::plain}, std::nullopt, 40, 0, 0},
      {"a style padding is used unchanged",
       {.style = CoreTextFieldStyle{.contentPadding = CoreEdgeInsets{3, 4, 5, 6}}, .variant = V::plain},
       std::nullopt, 40, 4, 3},
      {"xl2 row", {.size = Z::xl2}, std::nullopt, 64, 0, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResolvedTextField r = resolve(c.in);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.minHeight, c.minHeight);
    EXPECT_EQ(r.contentPadding.top, c.top);
    EXPECT_EQ(r.contentPadding.left, c.left);
  }
  const engine::BoxConstraints tight30 = textFieldHeightConstraints(30, std::nullopt);
  EXPECT_EQ(tight30.minHeight, 30);
  EXPECT_EQ(tight30.maxHeight, 30);
  EXPECT_EQ(textFieldHeightConstraints(30, 44).minHeight, 44);
  EXPECT_EQ(textFieldHeightConstraints(std::nullopt, 40).maxHeight, engine::kInfinity);
  EXPECT_EQ(textFieldHeightConstraints(std::nullopt, std::nullopt).minHeight, 0);
}

TEST(ResolveTextField, BordersFillsAndStateLayersByState) {
  const FieldStates rest{}, hovered{W::hovered}, focused{W::focused}, disabledHovered{W::disabled, W::hovered},
      disabled{W::disabled};
  const Color literal(0xFF123456);
  struct Case {
    std::string name;
    Input in;
    FieldStates states;
    std::optional<Color> border;  // none: no border at all
    Color fill;
    bool active = false;
  };
  const std::vector<Case> cases{
      {"rest", {}, rest, token(CoreColorToken::outlineVariant), token(CoreColorToken::surface)},
      {"hovered", {}, hovered, token(CoreColorToken::outline), token(CoreColorToken::surface)},
      {"focused", {}, focused, token(CoreColorToken::primary), token(CoreColorToken::surface)},
      {"disabled", {.enabled = false}, disabled, token(CoreColorToken::disabledOutline),
       token(CoreColorToken::disabledContainer)},
      {"invalid", {.invalid = true}, rest, token(CoreColorToken::error), token(CoreColorToken::surface)},
      {"invalid but disabled uses the given variant", {.enabled = false, .invalid = true}, disabled,
       token(CoreColorToken::disabledOutline), token(CoreColorToken::disabledContainer)},
      {"plain at rest", {.variant = V::plain}, rest, Color(0), Color(0)},
      {"plain hovered has no state layer without a fill", {.variant = V::plain}, hovered, Color(0), Color(0)},
      {"style fill wins while disabled and hovered", {.enabled = false, .style = CoreTextFieldStyle{.backgroundColor = CoreColor(0xFF123456)}},
       disabledHovered, token(CoreColorToken::disabledOutline), literal},
      {"style border colours a disabled field", {.enabled = false, .style = CoreTextFieldStyle{.borderColor = CoreColor(0xFF123456)}},
       disabled, literal, token(CoreColorToken::disabledContainer)},
      {"style border is ignored while hovered", {.style = CoreTextFieldStyle{.borderColor = CoreColor(0xFF123456)}},
       hovered, token(CoreColorToken::outline), token(CoreColorToken::surface)},
      {"width 0 draws no border", {.style = CoreTextFieldStyle{.borderWidth = 0}}, rest, std::nullopt,
       token(CoreColorToken::surface)},
      {"wider focus border", {.style = CoreTextFieldStyle{.focusBorderWidth = 2}}, focused, token(CoreColorToken::primary),
       token(CoreColorToken::surface), true},
      {"plain never widens", {.style = CoreTextFieldStyle{.focusBorderWidth = 2}, .variant = V::plain}, focused,
       token(CoreColorToken::primary), Color(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResolvedTextField r = resolve(c.in);
    const engine::BoxDecoration d = r.decoration(c.states);
    ASSERT_EQ(d.border.has_value(), c.border.has_value());
    if (c.border) {
      EXPECT_EQ(d.border->top.color, *c.border);
    }
    EXPECT_EQ(*d.color, c.fill);
    EXPECT_EQ(r.activeDecoration(c.states).has_value(), c.active);
  }
  // A plain field with a visible style fill lays "on-surface" at 3 % over it when hovered.
  const ResolvedTextField plainFilled =
      resolve({.style = CoreTextFieldStyle{.backgroundColor = CoreColor(0xFFFFFFFF)}, .variant = V::plain});
  EXPECT_EQ(*plainFilled.decoration(hovered).color,
            blendSourceOver(Color(0xFFFFFFFF), token(CoreColorToken::onSurface).withOpacity(0.03)));
  EXPECT_FALSE(resolve({.variant = V::plain}).blurRadius);
  EXPECT_FALSE(resolve({.variant = V::plain}).sheen);
}

TEST(ResolveTextField, StrokeWidthsAndOwnEdgeSurfaces) {
  const ThemeData theme = light();
  EXPECT_EQ(resolve({.style = CoreTextFieldStyle{.borderWidth = 0.5}}).decoration({}).border->top.width,
            theme.geometry().hairline);
  const ThemeData ownEdge = theme.copyWith({.surfaceSheen = CoreSurfaceEdgeSheen{.width = 1, .lightColor = CoreColor(0xFFFFFFFF), .darkColor = CoreColor(0xFF000000)}, .surfaceDrawsOwnEdge = true});
  const ResolvedTextField r = resolve({.style = CoreTextFieldStyle{.focusBorderWidth = 2}, .theme = ownEdge});
  for (const FieldStates& s : {FieldStates{}, FieldStates{W::hovered}, FieldStates{W::focused}}) {
    EXPECT_EQ(r.decoration(s).border->top.color.alpha(), 0);
    EXPECT_FALSE(r.activeDecoration(s));
  }
}

TEST(ResolveTextField, TextColoursAndFocusRing) {
  EXPECT_EQ(resolve({}).placeholderStyle.color, token(CoreColorToken::placeholder));
  EXPECT_EQ(resolve({.enabled = false}).placeholderStyle.color, token(CoreColorToken::disabledContent));
  const CoreTextFieldStyle own{.placeholderTextStyle = CoreTextStyle{.color = CoreColor(0xFF00FF00)}};
  EXPECT_EQ(resolve({.enabled = false, .style = own}).placeholderStyle.color, Color(0xFF00FF00));
  const ResolvedTextField r = resolve({});
  EXPECT_EQ(r.valueTextStyle({}).color, token(CoreColorToken::onSurface));
  EXPECT_EQ(r.valueTextStyle({W::disabled}).color, token(CoreColorToken::disabledContent));
  EXPECT_EQ(r.affixTextStyle.color, token(CoreColorToken::onSurfaceSubtle));
  EXPECT_EQ(r.errorTextStyle.color, token(CoreColorToken::error));
  EXPECT_EQ(r.focusOutlineStyle.borderColor, CoreColor(CoreColorToken::primary));
  EXPECT_EQ(resolve({.invalid = true}).focusOutlineStyle.borderColor, CoreColor(CoreColorToken::error));
  EXPECT_EQ(r.focusOutlineStyle.borderRadius, CoreBorderRadius::circular(10));
}

TEST(ResolveFormLabel, SizeRowsAndDisabledColour) {
  const CoreFormLabelStyle coloured{.textStyle = CoreTextStyle{.color = CoreColor(0xFF00FF00)}};
  const ThemeData theme = light();
  withContext(std::nullopt, [&](engine::BuildContext& c) {
    EXPECT_EQ(resolveFormLabel(c, true, std::nullopt, Z::md).textStyle.color, token(CoreColorToken::onSurfaceVariant));
    EXPECT_EQ(resolveFormLabel(c, true, coloured, Z::md).textStyle.color, Color(0xFF00FF00));
    EXPECT_EQ(resolveFormLabel(c, false, coloured, Z::md).textStyle.color, token(CoreColorToken::disabledContent));
    for (Z size : {Z::lg, Z::xl, Z::xl2})
      EXPECT_EQ(resolveFormLabel(c, true, std::nullopt, size).textStyle.fontSize, theme.typography().labelLarge.fontSize);
    for (Z size : {Z::xs, Z::sm, Z::md})
      EXPECT_EQ(resolveFormLabel(c, true, std::nullopt, size).textStyle.fontSize, theme.typography().labelMedium.fontSize);
  });
}

}  // namespace text_field_style_test
}  // namespace tarvik::kit
