#include "app/design/core/styles/core_style_resolution.hpp"
#include "app/design/core/styles/core_component_theme.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik {
namespace {

using Size = CoreComponentSize;

TEST(ResolveSizeRow, FallsBackToTheNearestSmallerThenTheSmallestLargerSize) {
  const CoreSizeTable<std::string> smXl{{Size::sm, "sm"}, {Size::xl, "xl"}};
  const CoreSizeTable<std::string> onlyXl2{{Size::xl2, "xl2"}};
  struct Case {
    const CoreSizeTable<std::string>* table;
    Size asked;
    std::string want;
  };
  for (const Case& c :
       {Case{&smXl, Size::md, "sm"}, Case{&smXl, Size::xs, "sm"}, Case{&smXl, Size::sm, "sm"},
        Case{&smXl, Size::lg, "sm"}, Case{&smXl, Size::xl2, "xl"}, Case{&onlyXl2, Size::xs, "xl2"},
        Case{&onlyXl2, Size::md, "xl2"}, Case{&onlyXl2, Size::xl2, "xl2"}}) {
    EXPECT_EQ(resolveSizeRow(*c.table, c.asked), c.want) << platform::enumToString(c.asked);
  }
}

TEST(ResolveSizeRow, EmptyTableFails) {
  const CoreSizeTable<int> empty;
  try {
    resolveSizeRow(empty, Size::md);
    FAIL();
  } catch (const platform::StateError& e) {
    EXPECT_EQ(e.message(), "size table has no entry for any CoreComponentSize");
  }
}

TEST(ResolveStyleChain, SkipsAbsentLayersAndLetsLaterLayersWin) {
  const CoreButtonStyle defaults{.dashed = false, .height = 40.0};
  EXPECT_EQ(resolveStyleChain<CoreButtonStyle>(defaults, {}), defaults);
  EXPECT_EQ(resolveStyleChain<CoreButtonStyle>(defaults, {std::nullopt, std::nullopt}), defaults);

  const CoreButtonStyle a{.height = 32.0, .width = 100.0};
  const CoreButtonStyle b{.height = 48.0, .minWidth = 20.0};
  const CoreButtonStyle want{.dashed = false, .height = 48.0, .width = 100.0, .minWidth = 20.0};
  EXPECT_EQ(resolveStyleChain<CoreButtonStyle>(defaults, {a, std::nullopt, b}), want);
}

TEST(CoreControlSize, RungsAreExactHeights) {
  EXPECT_TRUE(CoreControlSize::isRung(40));
  EXPECT_TRUE(CoreControlSize::isRung(64));
  EXPECT_FALSE(CoreControlSize::isRung(36));
  EXPECT_FALSE(CoreControlSize::isRung(40.5));
}

TEST(GlassButtonTheme, FromNoThemeSetsTheToolbarSizesAndABorderlessPlainVariant) {
  const CoreButtonTheme theme = CoreToolbarGroupContract::glassButtonTheme(std::nullopt);
  EXPECT_EQ(theme.base, (CoreButtonStyle{.height = 44.0, .minWidth = 44.0, .pressedScale = 1.0}));
  ASSERT_EQ(theme.variants.size(), 1u);
  EXPECT_EQ(theme.variants.at(CoreButtonVariant::plain), CoreButtonStyle{.borderWidth = 0.0});
}

TEST(GlassButtonTheme, TheThemesOwnFieldsWinAndOtherVariantsCarryOver) {
  const CoreButtonStyle ghost{.dashed = true};
  const CoreButtonTheme given{
      .base = {.height = 36.0},
      .variants = {{CoreButtonVariant::ghost, ghost},
                   {CoreButtonVariant::plain, {.borderWidth = 2.0, .width = 10.0}}}};
  const CoreButtonTheme theme = CoreToolbarGroupContract::glassButtonTheme(given);
  EXPECT_EQ(theme.base, (CoreButtonStyle{.height = 36.0, .minWidth = 44.0, .pressedScale = 1.0}));
  EXPECT_EQ(theme.variants.at(CoreButtonVariant::ghost), ghost);
  EXPECT_EQ(theme.variants.at(CoreButtonVariant::plain),
            (CoreButtonStyle{.borderWidth = 2.0, .width = 10.0}));

  const CoreComponentTheme components = CoreToolbarGroupContract::themeFor(
      CoreComponentTheme{.button = given, .label = CoreLabelTheme{}});
  EXPECT_EQ(components.button, theme);
  EXPECT_TRUE(components.label.has_value());
  EXPECT_EQ(CoreToolbarGroupContract::themeFor(std::nullopt).button,
            CoreToolbarGroupContract::glassButtonTheme(std::nullopt));
}

TEST(CoreButtonTheme, VariantMapsCompareByKeyWhateverTheInsertionOrder) {
  CoreButtonTheme a;
  a.variants[CoreButtonVariant::ghost] = {.height = 1.0};
  a.variants[CoreButtonVariant::primary] = {.height = 2.0};
  CoreButtonTheme b;
  b.variants[CoreButtonVariant::primary] = {.height = 2.0};
  b.variants[CoreButtonVariant::ghost] = {.height = 1.0};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<CoreButtonTheme>{}(a), std::hash<CoreButtonTheme>{}(b));
  b.variants[CoreButtonVariant::ghost] = {.height = 3.0};
  EXPECT_NE(a, b);
  EXPECT_EQ(CoreComponentTheme{}, CoreComponentTheme{});
  EXPECT_NE(CoreComponentTheme{}, CoreComponentTheme{.button = a});
}

}  // namespace
}  // namespace tarvik
