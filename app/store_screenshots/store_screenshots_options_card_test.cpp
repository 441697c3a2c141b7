#include "app/store_screenshots/store_screenshots_options_card.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/store_screenshots/store_screenshots_controller.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "platform/async/clock.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace store_screenshots_options_card_test {

using engine::find::byKey;
using engine::find::text;
using engine::find::textContaining;

engine::Key key(const std::string& name) { return engine::ValueKey(name); }

/// The card on the product's dark page over a controller with a fresh draft.
struct OptionsHarness {
  explicit OptionsHarness(engine::WidgetTester& t)
      : t(t),
        clock(t.loop().context()),
        launcher(t.loop().executor(), ToolchainProcessLauncher::Options{.parentEnvironment = EnvironmentMap{}}),
        controller(launcher, StoreScreenshotsController::Options{.executor = t.loop().executor(), .clock = &clock}) {
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    const auto& theme = RenewalTokens::theme();
    t.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = RenewalTokens::frameBackground,
              .child = engine::Padding(
                  {.padding = engine::EdgeInsets::all(16),
                   .child = engine::Align(
                       {.alignment = engine::Alignment::topCenter(),
                        .child = StoreScreenshotsOptionsCard({.controller = &controller,
                                                              .workspacePath = "/home/me/Projects/shop_app"})})})}),
         .theme = theme,
         .darkTheme = theme,
         .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
  }
  const StoreScreenshotsDraft& draft() { return controller.draft().value(); }
  std::optional<engine::Color> swatch() {
    return t.widget<engine::Container>(byKey(key("store.brandSwatch"))).props.decoration->color;
  }

  engine::WidgetTester& t;
  platform::SystemClock clock;
  ToolchainProcessLauncher launcher;
  StoreScreenshotsController controller;
};

TEST(StoreScreenshotsOptionsCard, TypingFollowsIntoTheDraft) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({560, 900});
  OptionsHarness h(t);
  t.enterText(byKey(key("store.brandColor")), "#ff5a1");
  t.pump();
  EXPECT_EQ(h.draft().brandColor(), "#ff5a1");
  EXPECT_TRUE(t.exists(text("#RRGGBB 형식으로 적어 주세요. 예: #FF5A1F")));
  EXPECT_EQ(h.swatch(), std::nullopt);
  t.enterText(byKey(key("store.brandColor")), "#ff5a1f");
  t.pump();
  EXPECT_FALSE(t.exists(text("#RRGGBB 형식으로 적어 주세요. 예: #FF5A1F")));
  EXPECT_EQ(h.swatch(), engine::Color(0xFFFF5A1F));

  EXPECT_TRUE(t.exists(textContaining("고르지 않으면 화면을 보고 정해요.\nApp Store: ")));
  EXPECT_TRUE(t.exists(textContaining("\nMicrosoft Store: 데스크톱 3840×2160 · 로고 300 · 150 · 71")));
  t.tap(byKey(key("store.target.googlePlay")));
  t.pump();
  EXPECT_EQ(h.draft().targets(), std::vector{StoreTarget::googlePlay});
  EXPECT_TRUE(t.exists(text("Google Play: 휴대전화 1080×1920 · 그래픽 이미지 1024×500")));
  t.tap(byKey(key("store.target.googlePlay")));
  t.pump();
  EXPECT_TRUE(h.draft().targets().empty());

  const auto note = textContaining("01.jpg 로 저장해요.");
  EXPECT_FALSE(t.exists(note));
  t.tap(byKey(key("store.exportJpg")));
  t.pump();
  EXPECT_TRUE(h.draft().exportJpg());
  EXPECT_TRUE(t.exists(note));
  t.tap(byKey(key("store.exportJpg")));
  t.pump();
  EXPECT_FALSE(t.exists(note));

  t.enterText(byKey(key("store.appName")), std::string(61, 'a'));
  t.pump();
  EXPECT_LE(h.draft().appName().size(), 60u);  // the field stops at its limit
}

TEST(StoreScreenshotsOptionsCardGolden, EmptyAndFilled) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({560, 900});
  OptionsHarness h(t);
  const auto golden = [&](const std::string& name) {
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  };
  golden("store_options_card_empty");
  t.enterText(byKey(key("store.appName")), "쇼핑 앱");
  t.enterText(byKey(key("store.brandColor")), "#12ab");
  t.tap(byKey(key("store.target.appStore")));
  t.tap(byKey(key("store.target.microsoftStore")));
  t.tap(byKey(key("store.exportJpg")));
  t.pumpAndSettle();
  golden("store_options_card_filled_problem");
  t.enterText(byKey(key("store.brandColor")), "#12ab34");
  t.pumpAndSettle();
  golden("store_options_card_filled");
}

}  // namespace store_screenshots_options_card_test
}  // namespace tarvik
