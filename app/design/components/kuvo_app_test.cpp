#include "app/design/components/kuvo_app.hpp"

#include "app/design/components/app_scopes.hpp"
#include "app/design/components/components/infra/surface_refraction_program.hpp"
#include "app/design/components/flight_controller.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_arc_tween.hpp"
#include "app/design/components/kuvo_layer.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/apply_surface_style.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/toolkit_theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"

#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace tarvik::kit {
namespace kuvo_app_test {

using engine::BuildContext;
using engine::WidgetRef;
using namespace std::chrono_literals;

ThemeData lightTheme() { return ThemeData::fromCore(CoreThemePresets::light()); }
ThemeData darkTheme() { return ThemeData::fromCore(CoreThemePresets::dark()); }

// What the home page sees of the app.
struct Seen {
  std::optional<ThemeData> theme;
  std::optional<ThemeData> publishedLight;
  std::optional<ThemeData> publishedDark;
  std::optional<ToolkitThemeData> toolkit;
  std::optional<engine::Color> textColor;
  bool hasFlightController = false;
  int builds = 0;
};

WidgetRef probe(Seen& seen) {
  return engine::Builder({.builder = [&seen](BuildContext& context) -> WidgetRef {
    ++seen.builds;
    seen.theme = Theme::of(context);
    if (const ThemeData* t = AppBrightnessThemes::maybeOf(context, CoreBrightness::light)) seen.publishedLight = *t;
    if (const ThemeData* t = AppBrightnessThemes::maybeOf(context, CoreBrightness::dark)) seen.publishedDark = *t;
    if (const ToolkitThemeData* t = ToolkitTheme::maybeOf(context)) seen.toolkit = *t;
    seen.hasFlightController = FlightControllerScope::maybeOf(context) != nullptr;
    seen.textColor = engine::DefaultTextStyle::of(context).props.style.color;
    return engine::Text("home");
  }});
}

// The theme the layer stack derives for a desktop window at pixel ratio 1.
ThemeData derived(const ThemeData& theme) { return applySurfaceStyle(theme, false, CoreBreakpointTier::desktop, 1); }

TEST(KuvoApp, ThemeModeChoosesTheActiveThemeAndPublishesBoth) {
  struct Case {
    CoreThemeMode mode;
    bool withDarkTheme;
    ThemeData active;
    ThemeData light;
    ThemeData dark;
  };
  const ThemeData light = derived(lightTheme());
  const ThemeData dark = derived(darkTheme());
  // Without a dark theme the dark one is the light theme in the dark preset's colours.
  const ThemeData lightInDarkColours =
      derived(lightTheme().copyWith({.colorScheme = darkTheme().colorScheme()}));
  for (const Case& c : {Case{CoreThemeMode::dark, false, light, light, lightInDarkColours},
                        Case{CoreThemeMode::dark, true, dark, light, dark},
                        Case{CoreThemeMode::light, true, light, light, dark},
                        Case{CoreThemeMode::system, true, light, light, dark}}) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " dark theme " << c.withDarkTheme);
    engine::WidgetTester tester({1200, 800});
    Seen seen;
    tester.pumpWidget(KuvoApp({.home = probe(seen),
                               .theme = lightTheme(),
                               .darkTheme = c.withDarkTheme ? std::optional(darkTheme()) : std::nullopt,
                               .themeMode = c.mode}));
    tester.pumpAndSettle();
    ASSERT_TRUE(seen.theme && seen.publishedLight && seen.publishedDark);
    EXPECT_EQ(*seen.theme, c.active);
    EXPECT_EQ(*seen.publishedLight, c.light);
    EXPECT_EQ(*seen.publishedDark, c.dark);
    // The toolkit's own views keep the light theme's colours whatever the mode.
    ASSERT_TRUE(seen.toolkit);
    EXPECT_EQ(seen.toolkit->brightness, engine::Brightness::light);
    EXPECT_EQ(seen.toolkit->surface, CoreColorToToolkit::toValue(lightTheme().colorScheme().surface()));
    EXPECT_TRUE(seen.hasFlightController);
    // Plain text on the home page takes the active theme's on-surface colour.
    EXPECT_EQ(seen.textColor, CoreColorToToolkit::toValue(c.active.colorScheme().onSurface()));
  }
}

TEST(KuvoApp, SystemModeFollowsThePlatformBrightnessWithALinearAnimation) {
  engine::WidgetTester tester({1200, 800});
  Seen seen;
  tester.pumpWidget(KuvoApp({.home = probe(seen),
                             .theme = lightTheme(),
                             .darkTheme = darkTheme(),
                             .themeMode = CoreThemeMode::system}));
  const ThemeData light = derived(lightTheme());
  const ThemeData dark = derived(darkTheme());
  ASSERT_EQ(*seen.theme, light);

  engine::MediaQueryData media = tester.host().options().media;
  media.platformBrightness = engine::Brightness::dark;
  tester.host().setMedia(media);
  tester.pump();  // the frame that starts the animation
  std::vector<ThemeData> frames;
  for (int i = 0; i < 12; ++i) {
    tester.pump(15ms);
    frames.push_back(*seen.theme);
  }
  // 150 ms at an even pace: each 15 ms frame is one tenth further, and the tenth is the end.
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i], ThemeData::lerp(light, dark, (i + 1) / 10.0));
  }
  EXPECT_EQ(frames[9], dark);
  EXPECT_EQ(frames[11], dark);
  EXPECT_FALSE(tester.host().frameRequested());
}

TEST(KuvoApp, ResizingWithinATierKeepsTheBodyAndATierChangeRebuildsItOnce) {
  engine::WidgetTester tester({1200, 800});
  Seen seen;
  tester.pumpWidget(KuvoApp({.home = probe(seen), .theme = lightTheme(), .themeMode = CoreThemeMode::light}));
  tester.pumpAndSettle();
  auto body = [&]() -> const engine::Widget* {
    return &tester.element(engine::find::byType<kuvo_layer_detail::KuvoLayerBody>()).widget();
  };
  const engine::Widget* first = body();
  EXPECT_FALSE(tester.host().frameRequested());  // a settled app leaves the window idle
  const int bodyBuilds = kuvo_layer_detail::KuvoLayerBody::debugBuildCount;
  const int homeBuilds = seen.builds;

  for (double width : {1100.0, 1500.0, 1024.0}) {  // all desktop
    tester.host().setSize({width, 800}, 1);
    tester.pumpAndSettle();
    EXPECT_EQ(body(), first);
    EXPECT_EQ(kuvo_layer_detail::KuvoLayerBody::debugBuildCount, bodyBuilds);
    EXPECT_EQ(seen.builds, homeBuilds);
  }

  tester.host().setSize({900, 800}, 1);  // tablet
  tester.pumpAndSettle();
  EXPECT_NE(body(), first);
  EXPECT_EQ(kuvo_layer_detail::KuvoLayerBody::debugBuildCount, bodyBuilds + 1);
  EXPECT_EQ(seen.theme->typography(), lightTheme().typography().atTier(CoreBreakpointTier::tablet));
}

TEST(KuvoApp, EveryCallerGetsTheStandardDelegatesWithTheKitsLast) {
  const auto standard = KuvoApp::localizationsDelegatesFor(std::nullopt);
  ASSERT_EQ(standard.size(), 7u);
  EXPECT_NE(dynamic_cast<const KuvoLocalizationsDelegate*>(standard.back().get()), nullptr);

  const auto extra = std::make_shared<KuvoLocalizationsDelegate>();
  const auto withExtra = KuvoApp::localizationsDelegatesFor(engine::LocalizationsDelegateList{extra});
  ASSERT_EQ(withExtra.size(), 8u);
  EXPECT_EQ(withExtra.front(), extra);
  EXPECT_NE(dynamic_cast<const KuvoLocalizationsDelegate*>(withExtra.back().get()), nullptr);
}

TEST(KuvoApp, OnlyARefractingSurfaceStyleWarmsUpTheRefractionProgram) {
  EXPECT_FALSE(KuvoApp::needsRefractionWarmUp(CoreSurfaceStyleId::defaultStyle));
  EXPECT_TRUE(KuvoApp::needsRefractionWarmUp(CoreSurfaceStyleId::liquidGlass));

  for (const bool shadersRun : {false, true}) {
    SurfaceRefractionProgram::debugReset();
    SurfaceRefractionProgram::debugIsShaderFilterSupported = [shadersRun] { return shadersRun; };
    int loads = 0;
    SurfaceRefractionProgram::debugLoad = [&](std::string key) -> awaitable<SurfaceRefractionProgram::Program> {
      ++loads;
      co_return std::make_shared<FragmentProgram>(key, 14);
    };
    for (const auto style : {CoreSurfaceStyleId::defaultStyle, CoreSurfaceStyleId::liquidGlass}) {
      engine::WidgetTester tester;
      tester.pumpWidget(KuvoApp({.home = engine::SizedBox::shrink(),
                                 .title = "Tarvik IDE",
                                 .theme = ThemeData::fromCore(CoreThemePresets::light()),
                                 .surfaceStyle = style}));
      tester.pumpAndSettle();
      if (style == CoreSurfaceStyleId::liquidGlass && shadersRun) {
        ASSERT_TRUE(tester.runAsync([] { return SurfaceRefractionProgram::loaded() != nullptr; }));
      }
    }
    EXPECT_EQ(loads, shadersRun ? 1 : 0) << "shaders run: " << shadersRun;
  }
  SurfaceRefractionProgram::debugReset();
}

TEST(KuvoApp, FlightsUseArcTweens) {
  engine::WidgetTester tester;
  FlightController* controller = nullptr;
  tester.pumpWidget(KuvoApp({.home = engine::Builder({.builder = [&](BuildContext& context) -> WidgetRef {
                               controller = FlightControllerScope::maybeOf(context);
                               return engine::SizedBox::shrink();
                             }}),
                             .theme = lightTheme()}));
  ASSERT_NE(controller, nullptr);
  auto tween = controller->createRectTween(engine::Rect::fromLTWH(0, 0, 10, 10), engine::Rect::fromLTWH(100, 50, 10, 10));
  EXPECT_NE(dynamic_cast<KuvoRectArcTween*>(tween.get()), nullptr);
}

// The app gives every field the editing keys: no view wraps its fields in shortcuts of
// its own for them.
TEST(KuvoApp, AFieldAnywhereInTheAppTakesTheEditingKeys) {
  using K = engine::LogicalKeyboardKey;
  engine::WidgetTester tester;
  engine::TextEditingController controller;
  tester.pumpWidget(KuvoApp({.home = engine::Center({.child = engine::SizedBox({.width = 300,
                                                                              .child = TextField({
                                                                                  .key = engine::ValueKey(std::string("f")),
                                                                                  .controller = &controller,
                                                                              })})}),
                             .theme = lightTheme()}));
  tester.tap(engine::find::byKey(engine::ValueKey(std::string("f"))));
  tester.pump();
  tester.typeText("abcdef");
  struct Step {
    K key;
    engine::KeyModifiers modifiers;
    std::string typed;
    std::string expected;
  };
  const Step steps[] = {
      {K::backspace, {}, "", "abcde"},
      {K::backspace, {}, "", "abcd"},
      {K::arrowLeft, {}, "", "abcd"},
      {K::arrowLeft, {}, "X", "abXcd"},
      {K::delete_, {}, "", "abXd"},
      {K::home, {}, "<", "<abXd"},
      {K::end, {}, ">", "<abXd>"},
      {K::arrowLeft, {.shift = true}, "!", "<abXd!"},
      {K::keyA, {.control = true}, "z", "z"},
      {K::keyZ, {.control = true}, "", "<abXd!"},
  };
  for (const Step& step : steps) {
    tester.sendKeyEvent(step.key, step.modifiers);
    if (!step.typed.empty()) tester.typeText(step.typed);
    // Apart by more than undo's grouping of quick edits, so that each step is one to undo.
    tester.pump(1s);
    EXPECT_EQ(controller.text(), step.expected) << "after key " << step.key.keyLabel() << " and " << step.typed;
  }
}

TEST(KuvoApp, EscapeClosesADismissibleDialogWhoseFieldStillEdits) {
  using K = engine::LogicalKeyboardKey;
  engine::WidgetTester tester;
  engine::TextEditingController controller;
  int dismissed = 0;
  tester.pumpWidget(KuvoApp(
      {.home = Dialog({.content = TextField({.key = engine::ValueKey(std::string("f")), .controller = &controller}),
                       .open = true,
                       .onDismiss = [&] { ++dismissed; }}),
       .theme = lightTheme()}));
  tester.pumpAndSettle();
  tester.tap(engine::find::byKey(engine::ValueKey(std::string("f"))));
  tester.pump();
  tester.typeText("ab");
  tester.sendKeyEvent(K::backspace);
  tester.pump();
  EXPECT_EQ(controller.text(), "a");
  EXPECT_EQ(dismissed, 0);
  tester.sendKeyEvent(K::escape);
  tester.pumpAndSettle();
  EXPECT_EQ(dismissed, 1);
  EXPECT_FALSE(tester.exists(engine::find::byKey(engine::ValueKey(std::string("f")))));
}

TEST(KuvoLayer, ContentIsTheChildTheBuildersResultOrAnEmptyBox) {
  engine::WidgetTester tester;
  tester.pumpWidget(KuvoLayer({.theme = lightTheme()}));
  const auto& empty = tester.widget<engine::SizedBox>(engine::find::byType<engine::SizedBox>());
  EXPECT_EQ(empty.props.width, 0);
  EXPECT_EQ(empty.props.height, 0);

  tester.pumpWidget(KuvoLayer({.theme = lightTheme(), .child = engine::Text("page")}));
  EXPECT_TRUE(tester.exists(engine::find::text("page")));

  tester.pumpWidget(KuvoLayer({.theme = lightTheme(),
                               .builder = [](BuildContext&, const WidgetRef& child) -> WidgetRef {
                                 return engine::Column({.children = {engine::Text("wrapped"), child}});
                               },
                               .child = engine::Text("page")}));
  EXPECT_TRUE(tester.exists(engine::find::text("wrapped")));
  EXPECT_TRUE(tester.exists(engine::find::text("page")));
}

}  // namespace kuvo_app_test
}  // namespace tarvik::kit
