#include "app/design/components/display/mockup_profile_face.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/component/contracts/mockup/mockup_profiles.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarvik::kit::mockup_profile_face_test {

using Feature = engine::DisplayFeature;

const engine::Key kProbe = engine::ValueKey("probe");

engine::WidgetRef probe(engine::MediaQueryData& seen) {
  return engine::Builder({.builder = [&seen](engine::BuildContext& context) {
    seen = engine::MediaQuery::of(context);
    return engine::WidgetRef(engine::SizedBox({.key = kProbe, .width = 1e9, .height = 1e9}));
  }});
}

engine::WidgetRef host(engine::WidgetRef child) {
  return engine::MediaQuery(
      {.data = {.size = {1200, 1000}, .viewInsets = engine::EdgeInsets::only(0, 0, 0, 300)},
       .child = Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                       .child = engine::Align({.alignment = engine::Alignment::topLeft(), .child = std::move(child)})})});
}

/// A hand-made device: one `display` of `width` × `height` with corners of 40 and, when
/// given, one capture measured in the default condition.
MockupViewport viewportOf(MockupDeviceKind kind, bool clamshell, double width, double height,
                          std::optional<MockupCapture> capture = std::nullopt,
                          std::vector<MockupRect> cameraHoles = {}) {
  auto profile = std::make_shared<MockupProfile>();
  profile->id = "test";
  profile->kind = kind;
  profile->clamshell = clamshell;
  const MockupDisplay display = kind == MockupDeviceKind::phone ? MockupDisplay::main : MockupDisplay::inner;
  const MockupDisplaySpec spec{.width = width, .height = height, .pixelRatio = 2.5, .cornerRadius = 40,
                               .cameraHoles = std::move(cameraHoles)};
  profile->displays[display] = spec;
  profile->defaultCondition.display = display;
  if (capture) {
    capture->condition = profile->defaultCondition;
    profile->captures.push_back(*capture);
  }
  return MockupViewport{.profile = profile, .condition = profile->defaultCondition, .displaySpec = spec,
                        .capture = capture};
}

MockupCapture captureWith(MockupRect window, std::vector<MockupRegion> regions = {},
                          std::optional<MockupInsets> bars = std::nullopt) {
  return MockupCapture{.id = "c", .window = window, .systemBarInsets = bars, .regions = std::move(regions)};
}

TEST(MockupProfileFace, FoldFeaturesInWindowCoordinates) {
  const auto full = MockupRect::ltwh(0, 0, 400, 800);
  const auto right = MockupRect::ltwh(100, 0, 300, 800);
  const auto foldLine = MockupRegion{MockupRegionKind::foldLine, MockupRect::ltwh(199, 0, 2, 800)};
  const auto hinge = MockupRegion{MockupRegionKind::hinge, MockupRect::ltwh(195, 0, 10, 800)};
  const auto outside = MockupRegion{MockupRegionKind::foldLine, MockupRect::ltwh(49, 0, 2, 800)};
  struct Case {
    std::string name;
    MockupRect window;
    std::vector<MockupRegion> regions;
    CoreFoldState state;
    std::vector<Feature> want;
  };
  const std::vector<Case> cases{
      {"fold line", full, {foldLine}, CoreFoldState::halfOpened,
       {{engine::Rect::fromLTWH(200, 0, 0, 800), Feature::Type::fold, Feature::State::postureHalfOpened}}},
      {"window off the left edge", right, {foldLine}, CoreFoldState::flat,
       {{engine::Rect::fromLTWH(100, 0, 0, 800), Feature::Type::fold, Feature::State::postureFlat}}},
      {"hinge", full, {hinge}, CoreFoldState::halfOpened,
       {{engine::Rect::fromLTWH(195, 0, 10, 800), Feature::Type::hinge, Feature::State::postureHalfOpened}}},
      {"no region: one fold down the middle", full, {}, CoreFoldState::halfOpened,
       {{engine::Rect::fromLTWH(200, 0, 0, 800), Feature::Type::fold, Feature::State::postureHalfOpened}}},
      {"outside the window", right, {outside}, CoreFoldState::halfOpened, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto vp = viewportOf(MockupDeviceKind::foldable, false, 400, 800, captureWith(c.window, c.regions));
    EXPECT_EQ(mockupProfileDisplayFeatures(vp, c.state), c.want);
  }
}

// Bezel and seal per kind of device: the content starts at bezel + window origin, and a
// foldable's dark seal rings the display.
TEST(MockupProfileFace, BezelAndGlassSealPerDevice) {
  struct Case {
    std::string name;
    MockupDeviceKind kind;
    bool clamshell;
    double bezel;
    double seal;
  };
  for (const auto& c : {Case{"phone", MockupDeviceKind::phone, false, 4, 0},
                        Case{"book", MockupDeviceKind::foldable, false, 12, 6},
                        Case{"clamshell", MockupDeviceKind::foldable, true, 8, 4}}) {
    SCOPED_TRACE(c.name);
    const auto window = MockupRect::ltwh(10, 20, 380, 760);
    const auto vp = viewportOf(c.kind, c.clamshell, 400, 800, captureWith(window));
    engine::WidgetTester t({1200, 1000});
    engine::MediaQueryData seen;
    t.pumpWidget(host(MockupProfileFace({.viewport = vp, .width = vp.bodyWidth(), .child = probe(seen)})));
    const engine::Rect content = t.getRect(engine::find::byKey(kProbe));
    EXPECT_EQ(content, engine::Rect::fromLTWH(c.bezel + 10, c.bezel + 20, 380, 760));
    const auto seals = t.findAll(engine::find::byPredicate([](const engine::Widget& w) {
      const auto* d = dynamic_cast<const engine::DecoratedBox*>(&w);
      return d != nullptr && d->props.decoration.color == engine::Color(0xFF17181Bu);
    }));
    ASSERT_EQ(seals.size(), c.seal > 0 ? 1u : 0u);
    if (!seals.empty()) {
      const auto& box = static_cast<const engine::DecoratedBox&>(seals[0]->widget());
      EXPECT_EQ(box.props.decoration.borderRadius, engine::BorderRadius::circular(40 + c.seal));
    }
  }
}

TEST(MockupProfileFace, FitsTheBodyIntoItsBox) {
  const auto vp = viewportOf(MockupDeviceKind::phone, false, 392, 792);  // body 400 × 800
  const engine::Key face = engine::ValueKey("face");
  for (const auto& [height, wantHeight, wantBody] :
       {std::tuple{std::optional<double>{}, 600.0, engine::Rect::fromLTWH(0, 0, 300, 600)},
        std::tuple{std::optional<double>{300}, 300.0, engine::Rect::fromLTWH(75, 0, 150, 300)}}) {
    engine::WidgetTester t({1200, 1000});
    engine::MediaQueryData seen;
    t.pumpWidget(host(MockupProfileFace({.key = face, .viewport = vp, .width = 300, .height = height,
                                         .child = probe(seen)})));
    EXPECT_EQ(t.getSize(engine::find::byKey(face)), (engine::Size{300, wantHeight}));
    // The content (the whole display here) sits inside the bezel of the fitted body.
    const double scale = wantBody.width() / 400;
    EXPECT_EQ(t.getRect(engine::find::byKey(kProbe)),
              engine::Rect::fromLTWH(wantBody.left + 4 * scale, wantBody.top + 4 * scale, 392 * scale, 792 * scale));
  }
}

// Veils follow the window, not the display; only the live face draws them, while the
// camera cut-outs stay.
TEST(MockupProfileFace, VeilsOnTheLiveFaceAndCutOutsAlways) {
  const auto vp = viewportOf(MockupDeviceKind::phone, false, 400, 800,
                             captureWith(MockupRect::ltwh(0, 50, 400, 750), {}, MockupInsets{.top = 30, .bottom = 20}),
                             {MockupRect::ltwh(190, 10, 20, 20)});
  const engine::Color veil =
      CoreColorToToolkit::toValue(ThemeData::fromCore(CoreThemePresets::light()).colorScheme().resolve(
          CoreColor(CoreColorToken::onSurface, 0.18)));
  ResolvedMockupDevice resolved;
  resolved.islandColor = engine::Color(0xFF000000u);
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    engine::WidgetTester t({1200, 1000});
    engine::MediaQueryData seen;
    t.pumpWidget(host(MockupProfileFace(
        {.viewport = vp, .width = vp.bodyWidth(), .shown = shown, .resolved = resolved, .child = probe(seen)})));
    const auto rectsOf = [&](engine::Color color) {
      std::vector<engine::Rect> out;
      for (auto* e : t.findAll(engine::find::byPredicate([&](const engine::Widget& w) {
             const auto* d = dynamic_cast<const engine::DecoratedBox*>(&w);
             return d != nullptr && d->props.decoration.color == color;
           }))) {
        out.push_back(t.getRect(engine::find::byPredicate([e](const engine::Widget& w) { return &w == &e->widget(); })));
      }
      return out;
    };
    const auto veils = rectsOf(veil);
    if (shown) {
      ASSERT_EQ(veils.size(), 2u);
      EXPECT_EQ(veils[0], engine::Rect::fromLTWH(4, 54, 400, 30)) << "at the window's top edge";
      EXPECT_EQ(veils[1], engine::Rect::fromLTWH(4, 784, 400, 20));
    } else {
      EXPECT_TRUE(veils.empty());
    }
    const auto holes = rectsOf(engine::Color(0xFF000000u));
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_EQ(holes[0], engine::Rect::fromLTWH(194, 14, 20, 20));
  }
}

TEST(MockupProfileFace, DisplayFeaturesOnlyWithAFoldState) {
  const auto vp = viewportOf(MockupDeviceKind::foldable, false, 400, 800, captureWith(MockupRect::ltwh(0, 0, 400, 800)));
  for (const auto state : {std::optional<CoreFoldState>{}, std::optional(CoreFoldState::flat)}) {
    engine::WidgetTester t({1200, 1000});
    engine::MediaQueryData seen;
    t.pumpWidget(host(MockupProfileFace({.viewport = vp, .width = 424, .foldState = state, .child = probe(seen)})));
    EXPECT_EQ(seen.displayFeatures.size(), state ? 1u : 0u);
  }
}

// A forced brightness themes the screen's content with that brightness, dark included,
// while the app around it stays light.
TEST(MockupProfileFace, BrightnessReachesTheContent) {
  const auto vp = viewportOf(MockupDeviceKind::phone, false, 400, 800);
  for (const auto brightness : {CoreBrightness::light, CoreBrightness::dark}) {
    engine::WidgetTester t({1200, 1000});
    std::optional<engine::Brightness> seen;
    t.pumpWidget(KuvoApp({.home = MockupProfileFace({.viewport = vp,
                                                     .width = vp.bodyWidth(),
                                                     .brightness = brightness,
                                                     .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                                                       seen = Theme::of(context).brightness();
                                                       return engine::WidgetRef(engine::SizedBox({}));
                                                     }})}),
                          .theme = ThemeData::fromCore(CoreThemePresets::light()),
                          .darkTheme = ThemeData::fromCore(CoreThemePresets::dark()),
                          .themeMode = CoreThemeMode::light}));
    t.pumpAndSettle();
    EXPECT_EQ(seen, brightness == CoreBrightness::dark ? engine::Brightness::dark : engine::Brightness::light);
  }
}

// Every measured model: the content sees its window's size, the device's pixel ratio and
// its measured safe area, and none of the surrounding window's insets.
TEST(MockupProfileFace, EveryCatalogueModelFakesItsMediaData) {
  for (const auto& profile : MockupProfiles::models()) {
    SCOPED_TRACE(profile->id);
    const MockupViewport vp = MockupProfileSelection{.profile = profile, .condition = profile->defaultCondition}.resolve();
    engine::WidgetTester t({1200, 1000});
    engine::MediaQueryData seen;
    t.pumpWidget(host(MockupProfileFace({.viewport = vp, .width = vp.bodyWidth(), .child = probe(seen)})));
    const MockupRect window = vp.window();
    EXPECT_EQ(seen.size, (engine::Size{window.width, window.height}));
    EXPECT_EQ(seen.devicePixelRatio, vp.displaySpec.pixelRatio);
    const MockupInsets safe = vp.safeInsets().value_or(MockupInsets{});
    EXPECT_EQ(seen.padding, engine::EdgeInsets::fromLTRB(safe.left, safe.top, safe.right, safe.bottom));
    EXPECT_EQ(seen.viewPadding, seen.padding);
    EXPECT_EQ(seen.viewInsets, engine::EdgeInsets{});
    EXPECT_EQ(seen.systemGestureInsets, engine::EdgeInsets{});
    const engine::Size drawn = t.getSize(engine::find::byKey(kProbe));
    EXPECT_NEAR(drawn.width, seen.size.width, 1e-9);
    EXPECT_NEAR(drawn.height, seen.size.height, 1e-9);
  }
}

}  // namespace tarvik::kit::mockup_profile_face_test
