#include "app/design/components/kuvo_app.hpp"

#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/theme/wrapped_text.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::kit {
namespace kuvo_app_golden_test {

using engine::BuildContext;
using engine::WidgetRef;

TextExtension line(const std::string& text) { return TextExtension(engine::Text({.text = text})); }

WidgetRef onSlot(const CoreColor& (ResolvedColorScheme::*slot)() const, WidgetRef child) {
  return engine::Builder({.builder = [slot, child](BuildContext& context) -> WidgetRef {
    return engine::DecoratedBox(
        {.decoration = engine::BoxDecoration{.color = CoreColorToToolkit::toValue((ThemeContext::colorScheme(context).*slot)()),
                                             .borderRadius = engine::BorderRadius::circular(6)},
         .child = engine::Padding({.padding = engine::EdgeInsets::symmetric(10, 4), .child = std::move(child)})});
  }});
}

// Every role getter, then the colour and weight chains, each line in Korean and English,
// on the theme's surface.
WidgetRef rolesPage() {
  using S = ResolvedColorScheme;
  engine::WidgetList lines{
      line("제목 문단 Headline small · headlineSmall").headlineSmall(),
      line("제목 중간 Title medium · titleMedium").titleMedium(),
      line("제목 작게 Title small · titleSmall").titleSmall(),
      line("본문 중간 크기 Body medium · bodyMedium").bodyMedium(),
      line("본문 작게 Body small · bodySmall").bodySmall(),
      line("레이블 크게 Label large · labelLarge").labelLarge(),
      line("레이블 중간 Label medium · labelMedium").labelMedium(),
      line("레이블 작게 Label small · labelSmall").labelSmall(),
      line("보조 설명 Secondary text · labelMedium.onSurfaceVariant").labelMedium().onSurfaceVariant(),
      line("본문 굵게 Semi-bold body · bodyMedium.semiBold").bodyMedium().semiBold(),
      line("본문 더 굵게 Bold body · bodyMedium.bold").bodyMedium().bold(),
      line("코드 let total = 42; · bodySmall.mono").bodySmall().mono(),
      line("링크 색 Link colour · bodyMedium.color(primary)").bodyMedium().color(CoreColor(CoreColorToken::primary)),
      engine::Text({.text = "기본 글자 Plain text in the ambient style"}),
      engine::Row({.spacing = 8,
                   .children = {onSlot(&S::primary, line("저장 Save · onPrimary").labelLarge().onPrimary()),
                                onSlot(&S::primaryContainer,
                                       line("선택됨 Selected · onPrimaryContainer").labelLarge().onPrimaryContainer())}}),
      engine::Row({.spacing = 8,
                   .children = {onSlot(&S::errorContainer,
                                       line("오류 Error · onErrorContainer").labelMedium().onErrorContainer()),
                                onSlot(&S::warningContainer,
                                       line("경고 Warning · onWarningContainer").labelMedium().onWarningContainer())}}),
  };
  return engine::Builder({.builder = [lines](BuildContext& context) -> WidgetRef {
    return engine::ColoredBox(
        {.color = CoreColorToToolkit::toValue(ThemeContext::colorScheme(context).surface()),
         .child = engine::Padding({.padding = engine::EdgeInsets::all(20),
                                   .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                            .spacing = 6,
                                                            .children = lines})})});
  }});
}

TEST(KuvoAppGolden, TextRolesAndColourChainsInKoreanAndEnglish) {
  ensureKitFontsRegistered();
  for (const auto& [mode, name] : {std::pair{CoreThemeMode::light, "light"}, {CoreThemeMode::dark, "dark"}}) {
    engine::WidgetTester tester({1040, 600});
    tester.pumpWidget(KuvoApp({.home = rolesPage(),
                               .title = "Tarvik IDE",
                               .theme = ThemeData::fromCore(CoreThemePresets::light()),
                               .darkTheme = ThemeData::fromCore(CoreThemePresets::dark()),
                               .themeMode = mode}));
    tester.pumpAndSettle();
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/kuvo_app_text_roles_" + name + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace kuvo_app_golden_test
}  // namespace tarvik::kit
