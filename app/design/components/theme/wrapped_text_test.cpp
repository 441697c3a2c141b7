#include "app/design/components/theme/wrapped_text.hpp"

#include "app/design/components/theme/selectable_text.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tarvik::kit {
namespace wrapped_text_test {

using engine::BuildContext;
using engine::TextStyle;
using engine::WidgetRef;
using engine::WidgetTester;

ThemeData light() { return ThemeData::fromCore(CoreThemePresets::light()); }

engine::Color slot(const ThemeData& theme, const CoreColor& (ResolvedColorScheme::*get)() const) {
  const ResolvedColorScheme& s = theme.colorScheme();
  return CoreColorToToolkit::toValue(s.resolve((s.*get)()));
}

/// The default text style that `view` hands to its child, under `theme` and an ambient
/// default style.
TextStyle styleUnder(WidgetRef view, const ThemeData& theme, TextStyle ambient = {.fontSize = 14}) {
  WidgetTester tester;
  std::optional<TextStyle> seen;
  const WidgetRef probe = engine::Builder({.builder = [&](BuildContext& context) -> WidgetRef {
    seen = engine::DefaultTextStyle::of(context).props.style;
    return engine::SizedBox({});
  }});
  // The same chain around a probe in place of its child.
  const auto* w = view.as<WrappedText>();
  WrappedText withProbe({.child = probe, .style = w->props.style, .hasRole = w->props.hasRole,
                         .lineHeightPx = w->props.lineHeightPx});
  tester.pumpWidget(Theme(
      {.data = theme, .child = engine::DefaultTextStyle({.style = ambient, .child = WidgetRef(withProbe)})}));
  return seen.value_or(TextStyle{});
}

WidgetRef text() { return engine::Text("가나 text"); }

TEST(WrappedText, ChainGetterAloneOnlyChangesItsPiece) {
  const ThemeData theme = light();
  const TextStyle ambient{.fontFamily = "D2Coding", .fontSize = 11};
  const TextStyle out = styleUnder(TextExtension(text()).bold(), theme, ambient);
  EXPECT_EQ(out.fontWeight, engine::FontWeight::w700);
  EXPECT_EQ(out.fontFamily, "D2Coding");
  EXPECT_EQ(out.fontSize, 11);
  EXPECT_EQ(out.height, std::nullopt);
}

TEST(WrappedText, RoleThenColourLiesOverTheBodyStyleInOnSurface) {
  const ThemeData theme = light();
  const CoreTextStyle& labelSmall = theme.typography().labelSmall;
  const TextStyle out = styleUnder(TextExtension(text()).labelSmall().onSurfaceVariant(), theme);
  EXPECT_EQ(out.color, slot(theme, &ResolvedColorScheme::onSurfaceVariant));
  EXPECT_EQ(out.fontSize, labelSmall.fontSize);
  EXPECT_EQ(out.fontWeight, fontWeightFromInt(labelSmall.fontWeight));
  EXPECT_EQ(out.fontFamily, "Pretendard");

  // Without a colour piece the role shows in on-surface from the body style beneath it.
  EXPECT_EQ(styleUnder(TextExtension(text()).labelSmall(), theme).color, slot(theme, &ResolvedColorScheme::onSurface));
}

TEST(WrappedText, PixelLineHeightBecomesAFactorOfTheFontSizeInEffect) {
  CoreThemeData core = CoreThemePresets::light();
  core.typography.labelSmall.fontSize = 12;
  core.typography.labelSmall.lineHeightPx = 18;
  const ThemeData theme = ThemeData::fromCore(core);
  EXPECT_DOUBLE_EQ(*styleUnder(TextExtension(text()).labelSmall(), theme).height, 1.5);

  // A role without a size of its own over an ambient size of 0: no factor can be made.
  CoreThemeData sizeless = core;
  sizeless.typography.labelSmall.fontSize.reset();
  sizeless.typography.labelSmall.lineHeight.reset();
  sizeless.typography.bodyMedium = CoreTextStyle{};
  const ThemeData noSize = ThemeData::fromCore(sizeless);
  EXPECT_EQ(styleUnder(TextExtension(text()).labelSmall(), noSize, TextStyle{.fontSize = 0}).height, std::nullopt);
  // Without any size anywhere the rule uses 14.
  EXPECT_DOUBLE_EQ(*styleUnder(TextExtension(text()).labelSmall(), noSize, TextStyle{}).height, 18.0 / 14);

  // An explicit call drops the role's pixel line height, so its height holds.
  const WrappedText called = TextExtension(text()).labelSmall()(TextStyle{.height = 1.45});
  EXPECT_DOUBLE_EQ(*styleUnder(called, theme).height, 1.45);
}

TEST(WrappedText, RoleGetterOnAWrapperWrapsAgainInsteadOfMerging) {
  const ThemeData theme = light();
  const WrappedText inner = TextExtension(text()).mono().bold();
  const WrappedText outer = inner.titleMedium();
  EXPECT_TRUE(outer.props.hasRole);
  ASSERT_NE(outer.props.child.as<WrappedText>(), nullptr);
  EXPECT_FALSE(outer.props.child.as<WrappedText>()->props.hasRole);

  // The inner chain still applies on top of the outer role's default style.
  WidgetTester tester;
  tester.pumpWidget(Theme({.data = theme, .child = WidgetRef(outer)}));
  const auto& paragraph = tester.widget<engine::RichText>(engine::find::byType<engine::RichText>());
  const TextStyle& drawn = paragraph.props.text.style;
  EXPECT_EQ(drawn.fontFamily, "Geist Mono");
  EXPECT_EQ(drawn.fontFamilyFallback, (std::vector<std::string>{kGeistMonoAsset, kPretendardFamily}));
  EXPECT_EQ(drawn.fontWeight, engine::FontWeight::w700);
  EXPECT_EQ(drawn.fontSize, theme.typography().titleMedium.fontSize);
}

TEST(WrappedText, DecorationTakesTheTextColourWhenItHasNoneOfItsOwn) {
  const ThemeData theme = light();
  const WrappedText underlined =
      TextExtension(text()).onPrimary()(TextStyle{.decoration = engine::TextDecoration::underline()});
  EXPECT_EQ(styleUnder(underlined, theme).decorationColor, slot(theme, &ResolvedColorScheme::onPrimary));
}

TEST(SelectableText, ResolvesBodyTextAndTheThemeSelectionColours) {
  const ThemeData theme = light().copyWith({.scaling = 1.5});
  WidgetTester tester;
  std::optional<ResolvedSelectableText> plain, bold;
  tester.pumpWidget(Theme({.data = theme, .child = engine::Builder({.builder = [&](BuildContext& context) -> WidgetRef {
                             plain = resolveSelectableText(context, std::nullopt);
                             bold = resolveSelectableText(
                                 context, CoreSelectableTextStyle{.textStyle = CoreTextStyle{.fontWeight = 700}});
                             return SelectableText({.text = "선택 selectable"});
                           }})}));
  ASSERT_TRUE(plain && bold);
  EXPECT_EQ(plain->cursorWidth, 3);
  EXPECT_EQ(plain->selectionColor, slot(theme, &ResolvedColorScheme::primaryContainer));
  EXPECT_EQ(plain->cursorColor, slot(theme, &ResolvedColorScheme::primary));
  EXPECT_EQ(plain->textStyle.color, slot(theme, &ResolvedColorScheme::onSurface));
  EXPECT_EQ(plain->textStyle.fontSize, theme.typography().bodyMedium.fontSize);
  EXPECT_EQ(bold->textStyle.fontWeight, engine::FontWeight::w700);
  EXPECT_EQ(bold->textStyle.fontSize, theme.typography().bodyMedium.fontSize);
  EXPECT_TRUE(tester.exists(engine::find::byType<engine::EditableText>()));
}

}  // namespace wrapped_text_test
}  // namespace tarvik::kit
