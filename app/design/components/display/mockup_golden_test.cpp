#include "app/design/components/display/mockup_browser.hpp"
#include "app/design/components/display/mockup_device.hpp"

#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/component/contracts/mockup/mockup_profiles.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::kit::mockup_golden_test {

using Device = CoreMockupDevice;
using Orientation = CoreMockupOrientation;
using Finish = CoreMockupDeviceFinish;

ThemeData themeFor(bool dark) {
  return ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light());
}

void expectGolden(engine::WidgetTester& t, const std::string& name, bool dark) {
  const std::string path = std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (dark ? "_dark" : "_light") + ".png";
  const auto result = t.matchesGolden(path);
  EXPECT_TRUE(result.matches) << result.message;
}

/// A small fixed app page: a coloured header, a title and a few cards. Like an app, it
/// keeps its header and footer clear of the system's padding.
engine::WidgetRef testPage() {
  return engine::Builder({.builder = [](engine::BuildContext& context) {
    const auto& scheme = Theme::of(context).colorScheme();
    const engine::EdgeInsets padding = engine::MediaQuery::of(context).padding;
    const auto color = [&](CoreColorToken token) { return CoreColorToToolkit::toValue(scheme.resolve(CoreColor(token))); };
    const auto text = [&](std::string s, double size, CoreColorToken token) {
      return engine::Text({.text = std::move(s),
                           .style = {.color = color(token), .fontSize = size, .fontWeight = engine::FontWeight::w600},
                           .maxLines = 1});
    };
    engine::WidgetList cards;
    for (const auto token : {CoreColorToken::primaryContainer, CoreColorToken::secondaryContainer,
                             CoreColorToken::tertiaryContainer}) {
      cards.push_back(engine::Container({.height = 18,
                                         .decoration = engine::BoxDecoration{.color = color(token),
                                                                             .borderRadius =
                                                                                 engine::BorderRadius::circular(6)}}));
    }
    return engine::ColoredBox(
        {.color = color(CoreColorToken::surface),
         .child = engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .children = {engine::Container({.height = 36 + padding.top,
                                              .alignment = engine::Alignment::bottomLeft(),
                                              .padding = engine::EdgeInsets::fromLTRB(8 + padding.left, 0, 8, 6),
                                              .color = color(CoreColorToken::primary),
                                              .child = text("오늘 Today", 11, CoreColorToken::onPrimary)}),
                           engine::Padding({.padding = engine::EdgeInsets::all(8),
                                            .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                     .spacing = 5,
                                                                     .children = cards})}),
                           engine::Spacer(),
                           engine::Center({.child = text("Tarvik", 9, CoreColorToken::onSurfaceVariant)}),
                           engine::SizedBox({.height = 4 + padding.bottom})}})});
  }});
}

engine::WidgetRef sheet(const ThemeData& theme, engine::WidgetRef child) {
  return Theme({.data = theme,
                .child = engine::ColoredBox({.color = CoreColorToToolkit::toValue(theme.colorScheme().resolve(
                                                 CoreColor(CoreColorToken::surfaceContainerLow))),
                                             .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                                     .child = engine::Padding(
                                                                         {.padding = engine::EdgeInsets::all(16),
                                                                          .child = std::move(child)})})})});
}

engine::WidgetRef frame(Device device, Orientation orientation, double width, Finish finish) {
  return MockupDevice({.child = testPage(), .device = device, .orientation = orientation, .width = width, .finish = finish});
}

/// Portrait realistic and flat side by side, then the landscape pair stacked beside them.
engine::WidgetRef deviceSheet(Device device, double portrait, double flatPortrait, double landscape) {
  return engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::start,
       .spacing = 16,
       .children = {frame(device, Orientation::portrait, portrait, Finish::realistic),
                    frame(device, Orientation::portrait, flatPortrait, Finish::flat),
                    engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                    .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                    .spacing = 16,
                                    .children = {frame(device, Orientation::landscape, landscape, Finish::realistic),
                                                 frame(device, Orientation::landscape, landscape, Finish::flat)}})}});
}

TEST(MockupGoldens, Phone) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t({720, 390});
    t.pumpWidget(sheet(themeFor(dark), deviceSheet(Device::phone, 160, 160, 328)));
    t.pumpAndSettle();
    expectGolden(t, "mockup_phone", dark);
  }
}

TEST(MockupGoldens, Tablet) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t({1080, 600});
    t.pumpWidget(sheet(themeFor(dark), deviceSheet(Device::tablet, 321, 240, 455)));
    t.pumpAndSettle();
    expectGolden(t, "mockup_tablet", dark);
  }
}

// Each measured model of the catalogue as a profile face, in its default condition.
TEST(MockupGoldens, ProfileFaces) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetList faces;
    for (const auto& profile : MockupProfiles::models()) {
      faces.push_back(engine::SizedBox({.width = 160, .child = MockupDevice({.child = testPage(),
                                    .device = Device::phone,
                                    .orientation = Orientation::portrait,
                                    .width = 160,
                                    .profile = MockupProfileSelection{.profile = profile,
                                                                      .condition = profile->defaultCondition}})}));
    }
    engine::WidgetTester t({736, 800});
    t.pumpWidget(sheet(themeFor(dark), engine::Wrap({.spacing = 16, .runSpacing = 16, .children = std::move(faces)})));
    t.pumpAndSettle();
    expectGolden(t, "mockup_profiles", dark);
  }
}

TEST(MockupGoldens, Browser) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t({480, 340});
    t.pumpWidget(sheet(themeFor(dark), engine::SizedBox({.width = 420, .height = 260,
                                                         .child = MockupBrowser({.child = testPage()})})));
    t.pumpAndSettle();
    expectGolden(t, "mockup_browser", dark);
  }
}

}  // namespace tarvik::kit::mockup_golden_test
