#include "app/design/components/menu/context_menu.hpp"
#include "app/design/components/menu/dropdown_menu.hpp"
#include "app/design/components/menu/menu.hpp"
#include "app/design/components/menu/menubar.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/theme/theme.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/overlays/layer_link.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace menu_overlay_test {

using namespace std::chrono_literals;
using engine::Offset;
using engine::WidgetRef;
namespace find = engine::find;
using K = engine::LogicalKeyboardKey;

WidgetRef app(WidgetRef home) {
  return KuvoApp({.home = std::move(home),
                  .theme = ThemeData::fromCore(CoreThemePresets::light()),
                  .themeMode = CoreThemeMode::light});
}

/// The app's home content, replaceable after the first frame (the app builds its first
/// route once).
struct Home {
  explicit Home(WidgetRef first) : content(std::move(first)) {}
  WidgetRef widget() {
    return engine::ListenableBuilder(
        {.listenable = &content, .builder = [this](engine::BuildContext&, const WidgetRef&) { return content.value(); }});
  }
  engine::ValueNotifier<WidgetRef> content;
};

/// `child` at `position` on a page that fills the window (taps outside land on it).
WidgetRef at(Offset position, WidgetRef child) {
  return engine::Stack({.children = {engine::SizedBox::expand(engine::ColoredBox({.color = engine::Color(0xFFF0F0F0)})),
                                     engine::Positioned({.left = position.dx, .top = position.dy, .child = child})}});
}

WidgetRef box(const std::string& key, double width = 80, double height = 32) {
  return engine::SizedBox({.key = engine::ValueKey(key),
                           .width = width,
                           .height = height,
                           .child = engine::ColoredBox({.color = engine::Color(0xFF3366CC)})});
}

engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

bool menuShows(engine::WidgetTester& t) { return t.exists(find::byType<Menu>()); }
engine::Rect menuRect(engine::WidgetTester& t) { return t.getRect(find::byType<Menu>()); }

CoreItemCallback callback(std::function<void()> fn) { return std::make_shared<const std::function<void()>>(std::move(fn)); }

std::vector<MenuEntry> entries(std::vector<std::string>* log) {
  return {MenuEntry{.label = "Copy", .onSelected = callback([log] { log->push_back("copy"); })},
          MenuEntry{.label = "Wrap", .kind = CoreMenuItemKind::checkbox,
                    .onChanged = std::make_shared<const std::function<void(bool)>>([log](bool) { log->push_back("wrap"); })}};
}

// --- dropdown ---

TEST(DropdownMenu, ClicksToggleBelowTheTriggerAndPressesThatSlideTooFarDoNot) {
  struct Case {
    const char* name;
    double slide;
    bool toggles;
  };
  for (const Case& c : std::vector<Case>{{"in place", 0, true}, {"18 px", 18, true}, {"19 px", 19, false}}) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t;
    t.pumpWidget(app(at({100, 100}, DropdownMenu({.child = box("trigger", 120, 40), .items = entries(nullptr)}))));
    t.pumpAndSettle();
    engine::TestGesture g = t.startGesture(t.getCenter(byKey("trigger")));
    g.moveBy({c.slide, 0});
    g.up();
    t.pumpAndSettle();
    ASSERT_EQ(menuShows(t), c.toggles);
    if (!c.toggles) continue;
    // The panel's top-left corner sits 4 below the trigger's bottom-left corner.
    EXPECT_EQ(menuRect(t).topLeft(), (Offset{100, 144}));
    t.tap(byKey("trigger"));
    t.pumpAndSettle();
    EXPECT_FALSE(menuShows(t));
  }
}

TEST(DropdownMenu, AButtonTriggerOpensOnceAndKeyboardActivationOnlyOpens) {
  engine::FocusNode focus("trigger");  // outlives the tree that uses it
  engine::WidgetTester t;
  int presses = 0;
  t.pumpWidget(app(at({40, 40}, DropdownMenu({.child = Button({.key = engine::ValueKey(std::string("button")),
                                                                .child = engine::Text("Open"),
                                                                .onPressed = [&] { ++presses; },
                                                                .focusNode = &focus}),
                                               .items = entries(nullptr)}))));
  t.pumpAndSettle();
  // The tap detector and the button's activation both ask: one panel opens.
  t.tap(byKey("button"));
  t.pumpAndSettle();
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(menuShows(t));
  EXPECT_EQ(t.findAll(find::byType<Menu>()).size(), 1u);
  // A click while open lands on the modal barrier: it closes without reopening.
  t.tap(byKey("button"));
  t.pumpAndSettle();
  EXPECT_FALSE(menuShows(t));
  EXPECT_EQ(presses, 1);

  focus.requestFocus();
  t.pump();
  t.sendKeyEvent(K::enter);
  t.pumpAndSettle();
  EXPECT_TRUE(menuShows(t));
  EXPECT_EQ(presses, 2);
}

TEST(DropdownMenu, ActionsCloseFirstTogglesStayOpenAndACallersControllerOutlivesIt) {
  std::vector<std::string> log;
  PopoverController controller;
  auto listening = controller.addListener([&] { log.push_back(controller.isOpen() ? "open" : "closed"); });
  {
    Home home(at({40, 40}, DropdownMenu({.child = box("trigger"), .items = entries(&log), .controller = &controller})));
    engine::WidgetTester t;
    t.pumpWidget(app(home.widget()));
    t.pumpAndSettle();
    controller.show();
    t.pumpAndSettle();
    t.tap(find::text("Wrap"));
    t.pumpAndSettle();
    EXPECT_TRUE(menuShows(t));
    t.tap(find::text("Copy"));
    t.pumpAndSettle();
    EXPECT_FALSE(menuShows(t));
    EXPECT_EQ(log, (std::vector<std::string>{"open", "wrap", "closed", "copy"}));

    controller.show();
    t.pumpAndSettle();
    controller.close();
    t.pumpAndSettle();
    EXPECT_FALSE(menuShows(t));
    controller.show();
    t.pumpAndSettle();
    // Removing the dropdown takes the open panel away at once, without the exit fade.
    home.content.setValue(engine::SizedBox::shrink());
    t.pump();
    t.pump();
    EXPECT_FALSE(menuShows(t));
  }
  EXPECT_FALSE(controller.isDisposed());
  const std::size_t before = log.size();
  controller.show();
  EXPECT_EQ(log.size(), before) << "detached: nothing answers";
}

// --- context menu ---

struct ContextFixture {
  explicit ContextFixture(bool enabled = true, PopoverController* controller = nullptr)
      : home(at({50, 60}, ContextMenu({.child = engine::Column(
                                           {.mainAxisSize = engine::MainAxisSize::min,
                                            .children = {box("top", 200, 40),
                                                         engine::Focus({.focusNode = &row, .child = box("row", 200, 40)})}}),
                                       .items = entries(nullptr),
                                       .enabled = enabled,
                                       .controller = controller}))) {
    t.pumpWidget(app(home.widget()));
    t.pumpAndSettle();
  }
  engine::FocusNode row{"row"};  // outlives the tree
  Home home;
  engine::WidgetTester t;
};

TEST(ContextMenu, ARightClickOpensAtThePointerAndTheNextOneCloses) {
  ContextFixture f;
  f.t.tapAt({130, 75}, engine::kSecondaryButton);
  f.t.pumpAndSettle();
  ASSERT_TRUE(menuShows(f.t));
  EXPECT_EQ(menuRect(f.t).topLeft(), (Offset{130, 75}));
  // Another right click while open closes the menu; the next opens it at the new place.
  f.t.tapAt({60, 70}, engine::kSecondaryButton);
  f.t.pumpAndSettle();
  EXPECT_FALSE(menuShows(f.t));
  f.t.tapAt({60, 70}, engine::kSecondaryButton);
  f.t.pumpAndSettle();
  ASSERT_TRUE(menuShows(f.t));
  EXPECT_EQ(menuRect(f.t).topLeft(), (Offset{60, 70}));

  // A primary click on the region does nothing.
  ContextFixture g;
  g.t.tapAt({60, 70});
  g.t.pumpAndSettle();
  EXPECT_FALSE(menuShows(g.t));
}

TEST(ContextMenu, KeysOpenAtTheFocusedRowsCentre) {
  struct Case {
    const char* name;
    K key;
    engine::KeyModifiers modifiers;
    bool opens;
  };
  for (const Case& c : std::vector<Case>{{"Shift+F10", K::f10, {.shift = true}, true},
                                         {"menu key", K::contextMenu, {}, true},
                                         {"F10 alone", K::f10, {}, false},
                                         {"Control+Shift+F10", K::f10, {.shift = true, .control = true}, false}}) {
    SCOPED_TRACE(c.name);
    ContextFixture f;
    f.row.requestFocus();
    f.t.pump();
    f.t.sendKeyEvent(c.key, c.modifiers);
    f.t.pumpAndSettle();
    ASSERT_EQ(menuShows(f.t), c.opens);
    if (c.opens) {
      EXPECT_EQ(menuRect(f.t).topLeft(), f.t.getCenter(byKey("row")));
    }
  }
}

TEST(ContextMenu, DisabledReactsToNothing) {
  ContextFixture f(/*enabled=*/false);
  f.t.tapAt({130, 75}, engine::kSecondaryButton);
  f.row.requestFocus();
  f.t.pump();
  EXPECT_FALSE(f.t.sendKeyEvent(K::f10, {.shift = true}));
  f.t.pumpAndSettle();
  EXPECT_FALSE(menuShows(f.t));
}

TEST(ContextMenu, TheControllerOpensAtTheCentreOnlyOnceAndDisposalRemovesThePanelAtOnce) {
  PopoverController controller;
  {
    ContextFixture f(true, &controller);
    controller.show();
    f.t.pumpAndSettle();
    ASSERT_TRUE(menuShows(f.t));
    // The region is 200 × 80 at (50, 60).
    EXPECT_EQ(menuRect(f.t).topLeft(), (Offset{150, 100}));
    controller.show();
    f.t.pumpAndSettle();
    EXPECT_EQ(f.t.findAll(find::byType<Menu>()).size(), 1u);
    f.home.content.setValue(engine::SizedBox::shrink());
    f.t.pump();
    f.t.pump();
    EXPECT_FALSE(menuShows(f.t));
  }
  EXPECT_FALSE(controller.isDisposed());
}

TEST(ContextMenu, NewItemsShowInTheOpenMenu) {
  const auto region = [](std::vector<MenuEntry> items) {
    return at({50, 60}, ContextMenu({.child = box("region", 200, 80), .items = std::move(items)}));
  };
  Home home(region({MenuEntry{.label = "Before"}}));
  engine::WidgetTester t;
  t.pumpWidget(app(home.widget()));
  t.pumpAndSettle();
  t.tapAt({100, 100}, engine::kSecondaryButton);
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::text("Before")));
  home.content.setValue(region({MenuEntry{.label = "After"}}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("After")));
  EXPECT_FALSE(t.exists(find::text("Before")));
}

TEST(ContextMenuLift, ResolvesRestAndFullLift) {
  engine::WidgetTester t;
  std::optional<ResolvedContextMenuLift> rest, full;
  engine::Color scrim, shadow;
  t.pumpWidget(app(engine::Builder({.builder = [&](engine::BuildContext& context) {
    const ResolvedContextMenu menu = resolveContextMenu(context);
    rest = resolveContextMenuLift(context, menu, 0);
    full = resolveContextMenuLift(context, menu, 1);
    const ThemeData& theme = Theme::of(context);
    scrim = CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(CoreColorToken::scrim)));
    shadow = CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(CoreColorToken::shadow)));
    return engine::SizedBox::shrink();
  }})));
  t.pump();
  ASSERT_TRUE(rest && full);
  EXPECT_EQ(rest->scale, 1);
  EXPECT_EQ(rest->dimColor.alpha(), 0);
  for (const auto& s : rest->shadows) EXPECT_EQ(s.color.alpha(), 0);
  EXPECT_DOUBLE_EQ(full->scale, 1.04);
  EXPECT_EQ(full->dimColor, scrim.scaleAlpha(0.2));
  ASSERT_EQ(full->shadows.size(), 1u);
  EXPECT_EQ(full->shadows, CoreShadowLayersToToolkit::toValue(
                               {CoreShadowLayer{.blurRadius = 40, .offsetY = 16, .opacity = 0.125}}, shadow,
                               ThemeData::fromCore(CoreThemePresets::light()).geometry()));
  EXPECT_DOUBLE_EQ(full->radius, 16);
}

// --- menubar ---

std::vector<CoreMenubarMenu> menus(std::vector<std::string>* log) {
  const auto entry = [log](std::string label, bool enabled = true) {
    return CoreMenubarEntry{.label = label, .enabled = enabled, .onSelected = callback([log, label] { log->push_back(label); })};
  };
  return {CoreMenubarMenu{.title = "File", .entries = {entry("New"), entry("Locked", false)}},
          CoreMenubarMenu{.title = "Edit", .entries = {entry("Undo")}},
          CoreMenubarMenu{.title = "View", .entries = {entry("Zoom")}}};
}

TEST(Menubar, HoverSwitchesMenusOnlyOnceOneIsOpen) {
  engine::WidgetTester t;
  std::vector<std::string> log;
  t.pumpWidget(app(at({20, 20}, Menubar({.menus = menus(&log)}))));
  t.pumpAndSettle();
  t.hover(t.getCenter(find::text("View")));
  t.pumpAndSettle();
  EXPECT_FALSE(menuShows(t)) << "hover never opens the first menu";
  t.hover(t.getCenter(find::text("File")));

  t.tap(find::text("File"));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::text("New")));
  const engine::Rect file = t.getRect(find::byPredicate([](const engine::Widget& w) {
    const auto* b = dynamic_cast<const Button*>(&w);
    const auto* text = b ? b->props.child.as<engine::Text>() : nullptr;
    return text && text->props.text == "File";
  }));
  EXPECT_EQ(menuRect(t).topLeft(), (Offset{file.left, file.bottom + 4}));
  t.hover(t.getCenter(find::text("View")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Zoom")));
  EXPECT_FALSE(t.exists(find::text("New")));
  EXPECT_EQ(t.findAll(find::byType<Menu>()).size(), 1u);
  // Clicking the open title closes it: the press on the bar is no outside tap (one region
  // with the panel), so only the toggle acts.
  t.tap(find::text("View"));
  t.pumpAndSettle();
  EXPECT_FALSE(menuShows(t));
}

TEST(Menubar, ChoosingClosesFirstDisabledEntriesCannotBeChosenAndOutsideTapsClose) {
  std::vector<std::string> log;
  Home home(at({20, 20}, Menubar({.menus = menus(&log)})));
  engine::WidgetTester t;
  t.pumpWidget(app(home.widget()));
  t.pumpAndSettle();
  t.tap(find::text("File"));
  t.pumpAndSettle();
  t.tap(find::text("Locked"));
  t.pumpAndSettle();
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(menuShows(t));
  t.tap(find::text("New"));
  EXPECT_EQ(log, std::vector<std::string>{"New"});
  t.pumpAndSettle();
  EXPECT_FALSE(menuShows(t));

  t.tap(find::text("File"));
  t.pumpAndSettle();
  t.tapAt({700, 500});
  t.pumpAndSettle();
  EXPECT_FALSE(menuShows(t));
  // No title keeps the open look: hovering another title opens nothing.
  t.hover(t.getCenter(find::text("View")));
  t.pumpAndSettle();
  EXPECT_FALSE(menuShows(t));

  // Shrinking the menus below the open index closes the panel.
  t.tap(find::text("View"));
  t.pumpAndSettle();
  std::vector<CoreMenubarMenu> fewer = menus(&log);
  fewer.pop_back();
  home.content.setValue(at({20, 20}, Menubar({.menus = fewer})));
  t.pumpAndSettle();
  EXPECT_FALSE(menuShows(t));
}

// --- tooltip ---

TEST(Tooltip, ShowsAfterTheDelayAndFlipsBelowAtTheTopEdge) {
  engine::WidgetTester t;
  t.pumpWidget(app(engine::Stack(
      {.children = {engine::Positioned({.left = 300, .top = 0, .child = Tooltip({.message = "At the top", .child = box("top")})}),
                    engine::Positioned({.left = 300, .top = 300, .child = Tooltip({.message = "Middle", .child = box("middle")})})}})));
  t.pumpAndSettle();

  // Passing over in less than the delay shows nothing.
  t.hover(t.getCenter(byKey("middle")));
  t.pump(100ms);
  t.hover({10, 500});
  t.pump(300ms);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Middle")));

  t.hover(t.getCenter(byKey("middle")));
  t.pump(140ms);
  EXPECT_FALSE(t.exists(find::text("Middle")));
  t.pump(20ms);
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::text("Middle")));
  EXPECT_LT(t.getRect(find::text("Middle")).bottom, 300) << "above its target";

  t.hover(t.getCenter(byKey("top")));
  t.pump(200ms);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Middle")));
  ASSERT_TRUE(t.exists(find::text("At the top")));
  EXPECT_GT(t.getRect(find::text("At the top")).top, 32) << "no room above: below its target";
}

TEST(Tooltip, AnnouncesOnlyAPlainNonEmptyMessage) {
  struct Case {
    const char* name;
    std::string message;
    bool withContent;
    bool announced;
  };
  for (const Case& c : std::vector<Case>{{"message", "Save", false, true},
                                         {"content instead", "Save", true, false},
                                         {"empty message", "", false, false}}) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t;
    t.pumpWidget(app(at({100, 100}, Tooltip({.message = c.message,
                                             .content = c.withContent ? WidgetRef(engine::Text("Rich")) : nullptr,
                                             .child = box("target")}))));
    t.pumpAndSettle();
    bool found = false;
    t.binding().semanticsOwner().tree().visit([&](const engine::SemanticsNode& n) {
      if (n.properties.tooltip && *n.properties.tooltip == "Save") found = true;
    });
    EXPECT_EQ(found, c.announced);
  }
}

}  // namespace menu_overlay_test
}  // namespace tarvik::kit
