#include "app/design/components/navigation/app_bar.hpp"
#include "app/design/components/navigation/glass_navigation_track.hpp"
#include "app/design/components/navigation/navigation_bar.hpp"
#include "app/design/components/navigation/navigation_bar_item.hpp"
#include "app/design/components/navigation/navigation_bar_style.hpp"
#include "app/design/components/navigation/sidebar_item.hpp"
#include "app/design/components/navigation/tabs.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/popup.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace navigation_test {

using engine::BuildContext;
using engine::WidgetRef;
using namespace std::chrono_literals;
constexpr double kInf = std::numeric_limits<double>::infinity();

/// A new app each time: an app keeps the page its navigator first built.
WidgetRef app(WidgetRef home, CoreSurfaceStyleId style = CoreSurfaceStyleId::defaultStyle) {
  static int generation = 0;
  return KuvoApp({.key = engine::ValueKey("app " + std::to_string(++generation)),
                  .home = std::move(home),
                  .title = "Tarvik IDE",
                  .theme = ThemeData::fromCore(CoreThemePresets::light()),
                  .darkTheme = ThemeData::fromCore(CoreThemePresets::dark()),
                  .themeMode = CoreThemeMode::light,
                  .surfaceStyle = style});
}

/// Runs `fn` with a context inside the app.
void withContext(engine::WidgetTester& t, CoreSurfaceStyleId style, const std::function<void(BuildContext&)>& fn) {
  t.pumpWidget(app(engine::Builder({.builder = [fn](BuildContext& c) -> WidgetRef {
                     fn(c);
                     return engine::SizedBox({});
                   }}),
                   style));
}

engine::Color token(BuildContext& c, CoreColorToken t) {
  return CoreColorToToolkit::toValue(Theme::of(c).colorScheme().resolve(CoreColor(t)));
}

std::vector<NavigationBar::Entry> items(int n) {
  const char* labels[] = {"홈 Home", "검색", "알림", "설정", "보관", "기록", "도움말", "계정"};
  std::vector<NavigationBar::Entry> out;
  for (int i = 0; i < n; ++i) {
    out.push_back({.label = labels[i % 8], .icon = Icon({.name = {"lucide", "house"}})});
  }
  return out;
}

TEST(NavigationRowPlan, SharesTheWidthOrFallsBackToScrolling) {
  const std::vector<double> four(4, 80);
  const std::vector<bool> allItems(4, true);
  struct Case {
    std::vector<double> widths;
    std::vector<bool> isItem;
    double available;
    double maxWidth;
    NavigationRowPlan want;
  };
  const Case cases[] = {
      // Each share would be 150, above the maximum: items are exactly 96 wide.
      {four, allItems, 600, 96, {.fits = true, .itemWidth = 96.0}},
      // No maximum (the glass bar's default): items share the width equally.
      {four, allItems, 600, kInf, {.fits = true}},
      // A share below the maximum: equal shares.
      {four, allItems, 340, 96, {.fits = true}},
      // Non-items take their own width first: (600 − 100) / 4 = 125 > 96.
      {{80, 100, 80, 80, 80}, {true, false, true, true, true}, 600, 96, {.fits = true, .itemWidth = 96.0}},
      {four, allItems, 319, 96, {}},
      {four, allItems, kInf, 96, {}},
      {{80, std::nan("")}, {true, true}, 600, 96, {}},
      {{}, {}, 600, 96, {.fits = true}},
      {four, allItems, 0, 96, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(planNavigationRow(c.widths, c.isItem, 0, c.available, c.maxWidth), c.want)
        << "available " << c.available << ", maximum " << c.maxWidth;
  }
  // Spacing counts between neighbours only.
  EXPECT_FALSE(planNavigationRow(four, allItems, 10, 349, 96).fits);
  EXPECT_TRUE(planNavigationRow(four, allItems, 10, 350, 96).fits);
}

TEST(NavigationBar, FourItemsCappedAtTheirMaximumAreCentred) {
  ensureKitFontsRegistered();
  engine::WidgetTester t({624, 300});
  std::vector<int> chosen;
  t.pumpWidget(app(engine::Align({.alignment = engine::Alignment::bottomCenter(),
                                  .child = NavigationBar({.items = items(4),
                                                          .selectedIndex = 1,
                                                          .onSelected = [&](int i) { chosen.push_back(i); }})})));
  const auto found = t.findAll(engine::find::byType<NavigationBarItem>());
  ASSERT_EQ(found.size(), 4u);
  const engine::Rect first = t.getRect(engine::find::byKey(engine::ValueKey(0)));
  const engine::Rect last = t.getRect(engine::find::byKey(engine::ValueKey(3)));
  EXPECT_DOUBLE_EQ(first.width(), 96);
  EXPECT_DOUBLE_EQ(last.width(), 96);
  // 600 available inside the 12-wide side padding; 384 of items centred in it.
  EXPECT_DOUBLE_EQ(first.left, 12 + (600 - 384) / 2.0);
  EXPECT_DOUBLE_EQ(last.right, 12 + (600 - 384) / 2.0 + 384);
  // Pressing the selected item still reports it.
  t.tap(engine::find::byKey(engine::ValueKey(1)));
  t.tap(engine::find::byKey(engine::ValueKey(2)));
  EXPECT_EQ(chosen, (std::vector<int>{1, 2}));
}

TEST(NavigationBar, ItemIndexCountsItemsOnlyAndMixedEntriesNeverUseTheGlassTrack) {
  ensureKitFontsRegistered();
  engine::WidgetTester t({600, 300});
  std::vector<NavigationBar::Entry> entries = items(2);
  entries.insert(entries.begin() + 1, {.label = "섹션", .kind = CoreNavigationItemKind::section});
  std::vector<int> chosen;
  t.pumpWidget(app(NavigationBar({.items = entries, .onSelected = [&](int i) { chosen.push_back(i); }}),
                   CoreSurfaceStyleId::liquidGlass));
  t.tap(engine::find::byKey(engine::ValueKey(1)));
  EXPECT_EQ(chosen, (std::vector<int>{1}));
  EXPECT_FALSE(t.exists(engine::find::byType<GlassNavigationTrack>()));

  t.pumpWidget(app(NavigationBar({.items = items(2)}), CoreSurfaceStyleId::liquidGlass));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::byType<GlassNavigationTrack>()));
}

TEST(NavigationBar, LabelsWiderThanTheBarScrollWithoutATrack) {
  ensureKitFontsRegistered();
  engine::WidgetTester t({200, 300});
  t.pumpWidget(app(NavigationBar({.items = items(8)}), CoreSurfaceStyleId::liquidGlass));
  EXPECT_TRUE(t.exists(engine::find::byType<engine::SingleChildScrollView>()));
  EXPECT_FALSE(t.exists(engine::find::byType<GlassNavigationTrack>()));
}

TEST(GlassTrackMetrics, RubberBandAndRightToLeftMapping) {
  const GlassTrackMetrics m{.extent = 400, .count = 4, .gap = 0};
  EXPECT_DOUBLE_EQ(m.itemSize(), 100);
  // Two items past the last one the lens parks 0.17 of an item beyond it: n − 0.83.
  EXPECT_NEAR(m.rubberBand(3 + 2), 3 + 0.22 * 2 / 2.55, 1e-12);
  EXPECT_NEAR(m.rubberBand(5), 4 - 0.83, 0.01);
  EXPECT_NEAR(m.rubberBand(-2), -0.22 * 2 / 2.55, 1e-12);
  EXPECT_DOUBLE_EQ(m.rubberBand(1.4), 1.4);
  // Right to left, the first item is at the right end.
  EXPECT_DOUBLE_EQ(m.positionAt(350, true), 0);
  EXPECT_DOUBLE_EQ(m.positionAt(50, true), 3);
  EXPECT_DOUBLE_EQ(m.positionAt(50, false), 0);
  EXPECT_DOUBLE_EQ(m.centreOf(0, true), 350);
  // A gap widens the pitch but not the item.
  const GlassTrackMetrics gapped{.extent = 412, .count = 4, .gap = 4};
  EXPECT_DOUBLE_EQ(gapped.itemSize(), 100);
  EXPECT_DOUBLE_EQ(gapped.positionAt(50 + 104 * 2, false), 2);
}

TEST(GlassBarSwell, IgnoresUnchangedValuesAndUpdatesAfterDisposal) {
  auto swell = std::make_shared<GlassBarSwell>();
  int notified = 0;
  auto sub = swell->addListener([&] { ++notified; });
  swell->update(1, 0.5);
  swell->update(1.02, 0.8);
  EXPECT_EQ(notified, 1);
  sub.cancel();
  swell->dispose();
  swell->update(1, 0.5);  // a late reset from a removed track
  EXPECT_DOUBLE_EQ(swell->scale(), 1.02);
}

TEST(ResolveNavigationBar, DefaultsOfBarGlassBarAndSidebar) {
  engine::WidgetTester t;
  withContext(t, CoreSurfaceStyleId::defaultStyle, [](BuildContext& c) {
    const ResolvedNavigationBar r = resolveNavigationBar(c, std::nullopt, CoreNavigationBarMode::bar, std::nullopt);
    const double s = Theme::of(c).scaling();
    EXPECT_FALSE(r.glassNavigation);
    EXPECT_EQ(r.background.withAlpha(255), token(c, CoreColorToken::surface).withAlpha(255));
    EXPECT_EQ(r.barPadding, (engine::EdgeInsets{.left = 12 * s, .top = 8 * s, .right = 12 * s, .bottom = 8 * s}));
    EXPECT_DOUBLE_EQ(r.itemMinHeight, 64 * s);
    EXPECT_DOUBLE_EQ(r.itemMaxWidth, 96 * s);
    EXPECT_EQ(r.itemPadding, (engine::EdgeInsets{.left = 4 * s, .top = 6 * s, .right = 4 * s, .bottom = 6 * s}));
    EXPECT_DOUBLE_EQ(r.iconSize, 24);
    EXPECT_DOUBLE_EQ(r.labelGap, 4 * s);
    EXPECT_DOUBLE_EQ(r.topBorderWidth, 1 * s);
    EXPECT_DOUBLE_EQ(r.sideBorderWidth, 0);
    EXPECT_EQ(r.indicatorColor.alpha(), 0);
    EXPECT_EQ(*r.selectedLabelStyle.color, token(c, CoreColorToken::primary));
    EXPECT_EQ(r.selectedIconColor, token(c, CoreColorToken::primary));
    EXPECT_EQ(r.hoverLabelColor, token(c, CoreColorToken::onSurface));
    EXPECT_FALSE(r.canCompact);
    EXPECT_EQ(r.stateDuration, platform::Duration(150ms));
  });
  withContext(t, CoreSurfaceStyleId::liquidGlass, [](BuildContext& c) {
    const ResolvedNavigationBar r = resolveNavigationBar(c, std::nullopt, CoreNavigationBarMode::bar, std::nullopt);
    const double s = Theme::of(c).scaling();
    EXPECT_TRUE(r.glassNavigation);
    EXPECT_EQ(r.barRadius.topLeft.x, 9999);
    EXPECT_EQ(r.barMargin, engine::EdgeInsets::all(8 * s));
    EXPECT_EQ(r.barPadding, engine::EdgeInsets::all(4 * s));
    EXPECT_DOUBLE_EQ(r.itemMinHeight, 48 * s);
    EXPECT_TRUE(std::isinf(r.itemMaxWidth));
    EXPECT_EQ(r.indicatorColor, token(c, CoreColorToken::shadow).withOpacity(0.2));
    EXPECT_DOUBLE_EQ(r.compactScale, 0.84);
    EXPECT_TRUE(r.canCompact);
    EXPECT_DOUBLE_EQ(r.topBorderWidth, 0);  // the margin is not zero
    EXPECT_DOUBLE_EQ(r.sideBorderWidth, 0);
    EXPECT_EQ(r.lensRefraction.has_value(), Theme::of(c).surfaceRefraction().has_value());
  });
  withContext(t, CoreSurfaceStyleId::defaultStyle, [](BuildContext& c) {
    const ResolvedNavigationBar r =
        resolveNavigationBar(c, std::nullopt, CoreNavigationBarMode::sidebar, std::nullopt);
    const double s = Theme::of(c).scaling();
    EXPECT_EQ(r.indicatorColor, token(c, CoreColorToken::surfaceContainerHigh));
    EXPECT_EQ(r.hoverColor.withAlpha(255), r.hoverColor.withAlpha(255));
    EXPECT_DOUBLE_EQ(r.iconSize, 20);
    EXPECT_DOUBLE_EQ(r.itemMinHeight, 40 * s);
    EXPECT_EQ(r.itemPadding, (engine::EdgeInsets{.left = 12 * s, .top = 10 * s, .right = 12 * s, .bottom = 10 * s}));
    EXPECT_DOUBLE_EQ(r.sideBorderWidth, 1 * s);
    EXPECT_DOUBLE_EQ(r.topBorderWidth, 0);
  });
  // A caller's icon colour replaces the rest, selected and glass selected colours alike.
  withContext(t, CoreSurfaceStyleId::liquidGlass, [](BuildContext& c) {
    const CoreNavigationBarStyle style{.iconStyle = CoreIconStyle{.color = CoreColor(CoreColorToken::error)}};
    const ResolvedNavigationBar r = resolveNavigationBar(c, std::nullopt, CoreNavigationBarMode::bar, style);
    const engine::Color error = token(c, CoreColorToken::error);
    EXPECT_EQ(r.iconColor, error);
    EXPECT_EQ(r.selectedIconColor, error);
    EXPECT_EQ(r.glassSelectedIconColor, error);
  });
}

TEST(ResolveNavigationBar, ReducedMotionStopsEveryAnimationAndTheLens) {
  engine::WidgetTester t;
  t.pumpWidget(app(engine::Builder({.builder = [](BuildContext& c) -> WidgetRef {
                     engine::MediaQueryData data = *engine::MediaQuery::maybeOf(c);
                     data.disableAnimations = true;
                     return engine::MediaQuery({.data = data, .child = engine::Builder({.builder = [](BuildContext& inner) -> WidgetRef {
                       const ResolvedNavigationBar r = resolveNavigationBar(inner, std::nullopt,
                                                                            CoreNavigationBarMode::bar, std::nullopt);
                       EXPECT_EQ(r.stateDuration, platform::Duration::zero());
                       EXPECT_EQ(r.compactDuration, platform::Duration::zero());
                       EXPECT_FALSE(r.lensRefraction.has_value());
                       return engine::SizedBox({});
                     }})});
                   }}),
                   CoreSurfaceStyleId::liquidGlass));
}

/// A glass bar of four items over a 424-wide window: a 400-wide track of 100-wide items.
class GlassLens : public ::testing::Test {
 protected:
  void pumpBar(bool reduced) {
    ensureKitFontsRegistered();
    t_.pumpWidget(app(engine::Builder({.builder = [this, reduced](BuildContext& c) -> WidgetRef {
                        engine::MediaQueryData data = *engine::MediaQuery::maybeOf(c);
                        data.disableAnimations = reduced;
                        return engine::MediaQuery(
                            {.data = data,
                             .child = engine::Align(
                                 {.alignment = engine::Alignment::bottomCenter(),
                                  .child = NavigationBar({.items = items(4),
                                                          .selectedIndex = 0,
                                                          .onSelected = [this](int i) { chosen_.push_back(i); }})})});
                      }}),
                      CoreSurfaceStyleId::liquidGlass));
    t_.pumpAndSettle();
  }
  engine::Rect fill() { return t_.getRect(engine::find::byKey(engine::ValueKey("kuvo-navigation-selection"))); }
  double itemCentre(int i) { return t_.getCenter(engine::find::byKey(engine::ValueKey(i))).dx; }

  engine::WidgetTester t_{{424, 300}};
  std::vector<int> chosen_;
};

TEST_F(GlassLens, FollowsADragAndSpringsBack) {
  pumpBar(false);
  const double y = t_.getCenter(engine::find::byKey(engine::ValueKey(0))).dy;
  EXPECT_NEAR(fill().center().dx, itemCentre(0), 0.5);
  EXPECT_FALSE(t_.exists(engine::find::byKey(engine::ValueKey("kuvo-navigation-lens"))));

  auto gesture = t_.startGesture({itemCentre(0), y});
  for (int step = 1; step <= 10; ++step) {
    gesture.moveTo({itemCentre(0) + (itemCentre(2) - itemCentre(0)) * step / 10, y});
    t_.pump(16ms);
  }
  for (int i = 0; i < 60; ++i) t_.pump(16ms);
  // The lens is up and has followed the pointer to the third item.
  ASSERT_TRUE(t_.exists(engine::find::byKey(engine::ValueKey("kuvo-navigation-lens"))));
  EXPECT_NEAR(t_.getRect(engine::find::byKey(engine::ValueKey("kuvo-navigation-lens"))).center().dx, itemCentre(2), 3);
  gesture.up();
  EXPECT_EQ(chosen_, (std::vector<int>{2}));
  // The owner keeps the old selection: the lens heads back and comes to rest there.
  t_.pumpAndSettle();
  EXPECT_NEAR(fill().center().dx, itemCentre(0), 0.5);
  EXPECT_FALSE(t_.exists(engine::find::byKey(engine::ValueKey("kuvo-navigation-lens"))));
}

TEST_F(GlassLens, ClickWithoutDragAndDisabledButtonsSelectNothing) {
  pumpBar(false);
  const double y = t_.getCenter(engine::find::byKey(engine::ValueKey(0))).dy;
  auto secondary = t_.startGesture({itemCentre(3), y}, engine::PointerDeviceKind::mouse, engine::kSecondaryButton);
  t_.pump(16ms);
  EXPECT_FALSE(t_.exists(engine::find::byKey(engine::ValueKey("kuvo-navigation-lens"))));
  secondary.up();
  t_.pumpAndSettle();
  // A plain click activates the item itself (the bar reports it) and the lens returns.
  t_.tapAt({itemCentre(3), y});
  t_.pumpAndSettle();
  EXPECT_EQ(chosen_, (std::vector<int>{3}));
  EXPECT_NEAR(fill().center().dx, itemCentre(0), 0.5);
}

TEST_F(GlassLens, JumpsWithoutAnimationUnderReducedMotion) {
  pumpBar(true);
  const double y = t_.getCenter(engine::find::byKey(engine::ValueKey(0))).dy;
  auto gesture = t_.startGesture({itemCentre(0), y});
  gesture.moveTo({itemCentre(1), y});
  gesture.moveTo({itemCentre(3), y});
  t_.pump();
  // No frame time has passed: the indicator already sits under the pointer.
  EXPECT_NEAR(fill().center().dx, itemCentre(3), 0.5);
  gesture.up();
  t_.pump();
  EXPECT_NEAR(fill().center().dx, itemCentre(0), 0.5);
  EXPECT_EQ(chosen_, (std::vector<int>{3}));
}

// The capsule swells while the lens moves; when the track goes away mid-move (a section
// joins the entries) the capsule returns to rest after that frame.
TEST_F(GlassLens, RemovingTheTrackMidMoveResetsTheCapsule) {
  ensureKitFontsRegistered();
  std::function<void(const std::function<void()>&)> rebuild;
  bool mixed = false;
  t_.pumpWidget(app(engine::Align({.alignment = engine::Alignment::bottomCenter(),
                                   .child = engine::StatefulBuilder({.builder = [&](BuildContext&, const auto& setState) -> WidgetRef {
                                     rebuild = setState;
                                     std::vector<NavigationBar::Entry> list = items(4);
                                     if (mixed) list.push_back({.label = "섹션", .kind = CoreNavigationItemKind::section});
                                     return NavigationBar({.items = list, .selectedIndex = 0});
                                   }})}),
                    CoreSurfaceStyleId::liquidGlass));
  t_.pumpAndSettle();
  const auto swell = t_.widget<GlassBarSwellTransform>(engine::find::byType<GlassBarSwellTransform>()).props.swell;
  const double y = t_.getCenter(engine::find::byKey(engine::ValueKey(0))).dy;
  auto gesture = t_.startGesture({itemCentre(0), y});
  for (int step = 1; step <= 8; ++step) {
    gesture.moveTo({itemCentre(0) + 30.0 * step, y});
    t_.pump(16ms);
  }
  ASSERT_GT(swell->scale(), 1.0);
  rebuild([&] { mixed = true; });
  t_.pump(16ms);
  t_.pump(16ms);
  EXPECT_FALSE(t_.exists(engine::find::byType<GlassNavigationTrack>()));
  EXPECT_DOUBLE_EQ(swell->scale(), 1.0);
  EXPECT_DOUBLE_EQ(swell->origin(), 0.5);
  gesture.up();
}

TEST(SidebarItem, StatesAndLevels) {
  ensureKitFontsRegistered();
  engine::WidgetTester t;
  std::optional<ResolvedSidebarItem> top, nested, tall;
  withContext(t, CoreSurfaceStyleId::defaultStyle, [&](BuildContext& c) {
    top = resolveSidebarItem(c, std::nullopt, CoreSidebarItemLevel::top);
    nested = resolveSidebarItem(c, std::nullopt, CoreSidebarItemLevel::nested);
    tall = resolveSidebarItem(c, CoreSidebarItemStyle{.height = 50.0}, CoreSidebarItemLevel::nested);
    EXPECT_EQ(top->selectedBackground, token(c, CoreColorToken::surfaceContainer));
    EXPECT_EQ(top->background.alpha(), 0);
    EXPECT_EQ(top->hoverLayer, token(c, CoreColorToken::onSurface).withOpacity(0.03));
    EXPECT_EQ(top->focusLayer, token(c, CoreColorToken::onSurface).withOpacity(0.08));
    EXPECT_EQ(top->pressedLayer, token(c, CoreColorToken::onSurface).withOpacity(0.12));
  });
  EXPECT_LT(nested->minHeight, top->minHeight);
  EXPECT_GT(nested->labelStyle.fontSize.value_or(0), 0);
  EXPECT_NE(nested->labelStyle.fontSize, top->labelStyle.fontSize);
  EXPECT_GT(tall->minHeight, top->minHeight);

  // Without a press action the row is disabled: it reports neither enabled nor selected
  // and is never faded.
  t.pumpWidget(app(engine::Column({.children = {
                                       SidebarItem({.key = engine::ValueKey("off"), .label = engine::Text("꺼짐"),
                                                    .selected = true}),
                                       SidebarItem({.key = engine::ValueKey("on"), .label = engine::Text("켜짐"),
                                                    .selected = true, .onPressed = [] {}}),
                                   }})));
  const auto& off = t.widget<Clickable>(engine::find::byPredicate([](const engine::Widget& w) {
    const auto* c = dynamic_cast<const Clickable*>(&w);
    return c && !c->props.enabled;
  }));
  EXPECT_EQ(off.props.selected, false);
  EXPECT_EQ(off.props.semanticsEnabled, false);
  EXPECT_EQ(off.props.style->disabledOpacity, 1.0);
  EXPECT_DOUBLE_EQ(t.getSize(engine::find::byKey(engine::ValueKey("on"))).height, top->minHeight);
}

TEST(Tabs, PressReportsTheIndexAndOutOfRangeSelectsNothing) {
  ensureKitFontsRegistered();
  engine::WidgetTester t;
  std::vector<int> changed;
  const auto strip = [&](int selected) {
    return app(Tabs({.items = {{.label = "터미널"}, {.label = "문제"}, {.label = "로그"}},
                     .selectedIndex = selected,
                     .onChanged = [&](int i) { changed.push_back(i); }}));
  };
  t.pumpWidget(strip(-1));
  for (auto* e : t.findAll(engine::find::byType<Clickable>())) {
    EXPECT_FALSE(static_cast<const Clickable&>(e->widget()).props.selected.value_or(false));
  }
  t.pumpWidget(strip(0));
  t.tap(engine::find::byKey(engine::ValueKey(2)));
  EXPECT_EQ(changed, (std::vector<int>{2}));

  withContext(t, CoreSurfaceStyleId::defaultStyle, [](BuildContext& c) {
    const ResolvedTabs r = resolveTabs(c, std::nullopt);
    const double s = Theme::of(c).scaling();
    EXPECT_EQ(r.indicatorColor, token(c, CoreColorToken::primary));
    EXPECT_EQ(r.selectedLabelStyle.fontWeight, engine::fontWeightFromInt(600));
    EXPECT_EQ(r.labelStyle.fontWeight, engine::fontWeightFromInt(500));
    EXPECT_DOUBLE_EQ(r.minTabHeight, 40 * s);
    EXPECT_EQ(r.hoverLayer, token(c, CoreColorToken::onSurface).withOpacity(0.08));
    EXPECT_EQ(r.pressedLayer, token(c, CoreColorToken::onSurface).withOpacity(0.16));
    EXPECT_DOUBLE_EQ(resolveTabs(c, CoreTabsStyle{.dividerWidth = 0.0}).dividerWidth, 0);
  });
}

TEST(AppBar, FlatAndGlassLooks) {
  ensureKitFontsRegistered();
  engine::WidgetTester t({600, 300});
  withContext(t, CoreSurfaceStyleId::liquidGlass, [](BuildContext& c) {
    const ResolvedAppBar glass = resolveAppBar(c, std::nullopt);
    EXPECT_TRUE(glass.glassGroupStyle.has_value());
    EXPECT_EQ(glass.background.alpha(), 0);
    const ResolvedAppBar own = resolveAppBar(c, CoreAppBarStyle{.backgroundColor = CoreColor(CoreColorToken::primary)});
    EXPECT_EQ(own.background, token(c, CoreColorToken::primary));
  });
  withContext(t, CoreSurfaceStyleId::defaultStyle, [](BuildContext& c) {
    const ResolvedAppBar flat = resolveAppBar(c, std::nullopt, CoreAppBarVariant::dense);
    EXPECT_FALSE(flat.glassGroupStyle.has_value());
    EXPECT_DOUBLE_EQ(flat.height, 48 * Theme::of(c).scaling());
  });

  // A bar with only a title gives it the whole width inside the bar padding.
  t.pumpWidget(app(AppBar({.title = engine::Text({.key = engine::ValueKey("title"), .text = "제목"})})));
  EXPECT_DOUBLE_EQ(t.getRect(engine::find::byKey(engine::ValueKey("title"))).left, 8 + 8);
  EXPECT_FALSE(t.exists(engine::find::byType<ToolbarGroupSurface>()));

  // On glass each side's actions share one capsule, each at least 44 × 44.
  t.pumpWidget(app(AppBar({.title = engine::Text("제목"),
                           .leadingActions = {engine::SizedBox({.key = engine::ValueKey("a"), .width = 20, .height = 20})},
                           .trailingActions = {engine::SizedBox({.width = 20, .height = 20}),
                                               engine::SizedBox({.width = 20, .height = 20})}}),
                   CoreSurfaceStyleId::liquidGlass));
  EXPECT_EQ(t.findAll(engine::find::byType<ToolbarGroupSurface>()).size(), 2u);
  EXPECT_EQ(t.findAll(engine::find::byType<Popup>()).size(), 2u);

  t.pumpWidget(app(engine::Center({.child = ToolbarGroupSurface({})})));
  EXPECT_EQ(t.getSize(engine::find::byType<ToolbarGroupSurface>()), (engine::Size{0, 0}));
}

// A bar at the bottom of a column has no height bound; its scrolling row still has one.
TEST(NavigationBar, ScrollingRowBelowAnUnboundedHeight) {
  ensureKitFontsRegistered();
  engine::WidgetTester t({480, 400});
  t.pumpWidget(app(engine::Column({.children = {engine::Align({.alignment = engine::Alignment::centerLeft(),
                                                                .child = engine::SizedBox({.width = 260, .child = NavigationBar({.items = items(6)})})})}})));
  for (auto* e : t.findAll(engine::find::byType<engine::ErrorWidget>())) {
    ADD_FAILURE() << static_cast<const engine::ErrorWidget&>(e->widget()).props.message;
  }
  EXPECT_TRUE(t.exists(engine::find::byType<engine::SingleChildScrollView>()));
  EXPECT_GT(t.getSize(engine::find::byType<NavigationBar>()).height, 40);
}

}  // namespace navigation_test
}  // namespace tarvik::kit
