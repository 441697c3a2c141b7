#include "app/design/components/components/icon/icon.hpp"

#include "app/design/components/components/icon/icon_resolver.hpp"
#include "app/design/components/components/icon/icon_test_support.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/image.hpp"
#include "platform/async/cancel_signal.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tarvik::kit {
namespace {

using namespace std::chrono_literals;
using engine::find::byType;

class IconView : public ::testing::Test {
 protected:
  void SetUp() override { IconResolver::instance().setAccess(icons.access(devcloud.iconApiBase())); }
  void TearDown() override { IconResolver::instance().setAccess(IconSetAccess::defaults()); }

  /// `child` centred in a kit app with the default light theme.
  static engine::WidgetRef app(engine::WidgetRef child) {
    return KuvoApp({.home = engine::Center({.child = std::move(child)}),
                    .theme = ThemeData::fromCore(CoreThemePresets::light())});
  }
  /// `child` centred under the light kit theme and its default icon theme (`medium`), for
  /// trees that change between frames.
  static engine::WidgetRef themed(engine::WidgetRef child) {
    const auto theme = ThemeData::fromCore(CoreThemePresets::light());
    return Theme({.data = theme,
                  .child = engine::IconTheme({.data = theme.iconTheme().medium,
                                              .child = engine::Center({.child = std::move(child)})})});
  }
  static engine::WidgetRef icon(const std::string& prefix, const std::string& name,
                                std::optional<CoreIconStyle> style = std::nullopt) {
    return Icon({.name = {prefix, name}, .style = style});
  }
  /// Runs the loop until the icon's load is over (its view then rebuilds), and draws.
  void waitForLoad() {
    ASSERT_TRUE(tester.runAsync([&] { return tester.element(byType<Icon>()).dirty(); }));
  }
  bool drawsGlyph() { return tester.exists(byType<engine::SvgPicture>()); }

  engine::WidgetTester tester;
  IconAccessCounter icons;
  TestDevCloud devcloud{tester.loop()};
};

TEST_F(IconView, KnownGlyphsDrawInTheFirstFrameWithoutAccess) {
  IconResolver::instance().registerIcon("app:mark", {.body = "<path d=\"M2 2h20v20H2z\"/>", .width = 24, .height = 24});
  tester.pumpWidget(app(icon("lucide", "house")));
  EXPECT_TRUE(drawsGlyph());
  EXPECT_EQ(tester.getSize(byType<Icon>()), (engine::Size{20, 20}));
  for (const char* name : {"folder-open", "chevrons-up-down"}) {
    tester.pumpWidget(themed(icon("lucide", name)));
    EXPECT_TRUE(drawsGlyph()) << name;
    EXPECT_EQ(tester.getSize(byType<Icon>()), (engine::Size{20, 20})) << name;
  }
  tester.pumpWidget(themed(icon("app", "mark")));
  EXPECT_TRUE(drawsGlyph());
  // Drawn in the ambient colour of the kit layer: "on-surface".
  const auto theme = ThemeData::fromCore(CoreThemePresets::light());
  const auto& scheme = theme.colorScheme();
  EXPECT_EQ(tester.widget<engine::SvgPicture>(byType<engine::SvgPicture>()).props.color,
            CoreColorToToolkit::toValue(scheme.resolve(scheme.onSurface())));
  EXPECT_EQ(icons.files + icons.requests, 0);
}

TEST_F(IconView, AnUnknownLucideGlyphIsFetchedOnceCachedAndDrawnOnTheNextFrame) {
  tester.pumpWidget(app(icon("lucide", "git-commit-horizontal")));
  EXPECT_FALSE(drawsGlyph());
  EXPECT_EQ(tester.getSize(byType<Icon>()), (engine::Size{20, 20}));
  waitForLoad();
  EXPECT_TRUE(drawsGlyph());
  EXPECT_EQ(tester.getSize(byType<Icon>()), (engine::Size{20, 20}));
  EXPECT_EQ(devcloud.iconRequests("lucide"), 1);
  EXPECT_TRUE(std::filesystem::exists(icons.cacheDirectory() / "lucide.json"));

  // Another icon of the same glyph is served from memory.
  const int files = icons.files;
  tester.pumpWidget(themed(engine::Row({.children = {icon("lucide", "git-commit-horizontal"),
                                                     icon("lucide", "git-commit-horizontal")}})));
  EXPECT_EQ(tester.findAll(byType<engine::SvgPicture>()).size(), 2u);
  EXPECT_EQ(icons.requests, 1);
  EXPECT_EQ(icons.files, files);
}

TEST_F(IconView, WhatCannotBeDrawnLeavesAnEmptyBox) {
  tester.pumpWidget(app(icon("not-pinned", "thing")));
  waitForLoad();
  EXPECT_EQ(devcloud.iconRequests("not-pinned"), 1);
  EXPECT_FALSE(drawsGlyph());
  EXPECT_EQ(tester.getSize(byType<Icon>()), (engine::Size{20, 20}));
  EXPECT_FALSE(std::filesystem::exists(icons.cacheDirectory() / "not-pinned.json"));

  // A prefix that could leave the cache folder or change the address touches nothing.
  tester.pumpWidget(themed(icon("..", "x")));
  tester.pumpWidget(themed(icon("../x", "house")));
  tester.pump();
  EXPECT_FALSE(drawsGlyph());
  EXPECT_EQ(tester.getSize(byType<Icon>()), (engine::Size{20, 20}));
  EXPECT_EQ(icons.requests, 1);

  // So does a glyph whose markup is broken.
  IconResolver::instance().registerIcon("app:broken", {.body = "<path d=\"M0 0", .width = 24, .height = 24});
  tester.pumpWidget(themed(icon("app", "broken")));
  EXPECT_FALSE(tester.exists(byType<engine::ErrorWidget>()));
  EXPECT_FALSE(drawsGlyph());
  EXPECT_EQ(tester.getSize(byType<Icon>()), (engine::Size{20, 20}));
}

TEST_F(IconView, AServerThatNeverAnswersIsCutAtTheTimeOut) {
  platform::LoopbackHttpServer silent(tester.loop().executor());
  silent.bind(0);
  platform::CancelSignal never;
  int received = 0;
  silent.start([&](platform::HttpServerRequest) -> awaitable<platform::HttpServerResponse> {
    ++received;
    co_await never.wait();
    co_return platform::HttpServerResponse{};
  });
  auto access = icons.access("http://127.0.0.1:" + std::to_string(silent.port()) + "/");
  access.timeout = 5s;
  IconResolver::instance().setAccess(access);

  tester.pumpWidget(app(icon("lucide", "git-merge")));
  ASSERT_TRUE(tester.runAsync([&] { return received == 1; }));
  // Time moves without drawing, so the view's rebuild shows when its load ended.
  tester.clock().advance(4900ms);
  EXPECT_FALSE(tester.element(byType<Icon>()).dirty());
  tester.clock().advance(100ms);
  waitForLoad();
  EXPECT_FALSE(drawsGlyph());
  EXPECT_EQ(tester.getSize(byType<Icon>()), (engine::Size{20, 20}));
  silent.close();
  tester.loop().runUntilComplete(silent.drained());
}

TEST_F(IconView, AStyleChangeLoadsNothingAndANameChangeShowsTheKnownGlyph) {
  const engine::Key key = engine::ValueKey(std::string("icon"));
  tester.pumpWidget(themed(Icon({.key = key, .name = {"lucide", "no-such-glyph"}})));
  waitForLoad();
  EXPECT_EQ(icons.requests, 1);
  tester.pumpWidget(themed(Icon({.key = key, .name = {"lucide", "no-such-glyph"}, .style = CoreIconStyle{.size = 32}})));
  EXPECT_EQ(tester.getSize(byType<Icon>()), (engine::Size{32, 32}));
  EXPECT_EQ(icons.requests, 1);
  const Icon renamed = tester.widget<Icon>(byType<Icon>()).copyWith({"lucide", "star"});
  tester.pumpWidget(themed(renamed));
  EXPECT_TRUE(drawsGlyph());
  EXPECT_EQ(tester.getSize(byType<Icon>()), (engine::Size{32, 32}));
  EXPECT_EQ(icons.requests, 1);
}

TEST_F(IconView, ScalingEnlargesTheBoxButStrokesFollowTheStyleSize) {
  std::optional<ResolvedIcon> resolved;
  const auto theme = ThemeData::fromCore(CoreThemePresets::light()).copyWith({.scaling = 1.5});
  const auto glyph = IconResolver::instance().get("lucide:house");
  tester.pumpWidget(Theme({.data = theme,
                           .child = engine::Center({.child = engine::Builder({.builder = [&](engine::BuildContext& c) {
                             resolved = resolveIcon(c, glyph, CoreIconStyle{.size = 16});
                             return engine::WidgetRef(Icon({.name = {"lucide", "house"}, .style = CoreIconStyle{.size = 16}}));
                           }})})}));
  ASSERT_TRUE(resolved && resolved->svg);
  EXPECT_EQ(resolved->size, 24);
  EXPECT_NE(resolved->svg->find("width=\"24.0\" height=\"24.0\""), std::string::npos) << *resolved->svg;
  // A 16 px stroke: 1.25 px, which is 1.875 units of the 24-unit view box.
  EXPECT_NE(resolved->svg->find("stroke-width=\"1.875\""), std::string::npos) << *resolved->svg;
  EXPECT_EQ(tester.getSize(byType<Icon>()), (engine::Size{24, 24}));
  // No glyph: no document, same size; without style or ambient theme the size is 24.
  tester.pumpWidget(Theme({.data = theme, .child = engine::Builder({.builder = [&](engine::BuildContext& c) {
                             resolved = resolveIcon(c, std::nullopt, std::nullopt);
                             return engine::WidgetRef(engine::SizedBox({}));
                           }})}));
  EXPECT_FALSE(resolved->svg);
  EXPECT_EQ(resolved->size, 36);
}

}  // namespace
}  // namespace tarvik::kit
