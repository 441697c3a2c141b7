#include "app/design/components/menu/menu.hpp"
#include "app/design/components/menu/menu_item.hpp"
#include "app/design/components/menu/trigger_tap_detector.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/focus/focus_manager.hpp"
#include "engine/gestures/tap.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace menu_test {

using engine::Offset;
using engine::WidgetRef;
namespace find = engine::find;

ThemeData lightTheme() { return ThemeData::fromCore(CoreThemePresets::light()); }

engine::Color token(CoreColorToken t) {
  return CoreColorToToolkit::toValue(lightTheme().colorScheme().resolve(CoreColor(t)));
}

WidgetRef page(WidgetRef child) {
  return Theme({.data = lightTheme(),
                .child = engine::Align({.alignment = engine::Alignment::topLeft(), .child = std::move(child)})});
}

CoreItemCallback callback(std::function<void()> fn) { return std::make_shared<const std::function<void()>>(std::move(fn)); }
CoreItemToggleCallback toggleCallback(std::function<void(bool)> fn) {
  return std::make_shared<const std::function<void(bool)>>(std::move(fn));
}

/// The row (the `MenuItem`) whose label is `label`.
engine::Finder row(const std::string& label) {
  return find::byPredicate(
      [label](const engine::Widget& w) {
        const auto* item = dynamic_cast<const MenuItem*>(&w);
        if (!item) return false;
        const auto* text = item->props.label.as<engine::Text>();
        return text && text->props.text == label;
      },
      "row " + label);
}

/// The fill of the row's animated box.
engine::Color fillOf(engine::WidgetTester& t, const std::string& label) {
  engine::Element& root = t.element(row(label));
  std::optional<engine::Color> fill;
  std::function<void(engine::Element&)> walk = [&](engine::Element& e) {
    if (fill) return;
    if (const auto* box = dynamic_cast<const engine::AnimatedContainer*>(&e.widget())) {
      fill = box->props.decoration->color.value_or(engine::Color{});
      return;
    }
    e.visitChildren(walk);
  };
  walk(root);
  return fill.value();
}

/// The default text style the row gives its label.
engine::TextStyle labelStyleOf(engine::WidgetTester& t, const std::string& label) {
  std::optional<engine::TextStyle> style;
  std::function<void(engine::Element&)> walk = [&](engine::Element& e) {
    if (style) return;
    if (const auto* d = dynamic_cast<const engine::DefaultTextStyle*>(&e.widget())) {
      style = d->props.style;
      return;
    }
    e.visitChildren(walk);
  };
  walk(t.element(row(label)));
  return style.value();
}

double labelLeft(engine::WidgetTester& t, const std::string& label) { return t.getRect(find::text(label)).left; }

TEST(TriggerTapDetector, FiresOnPrimaryPressesThatStayWithinTheSlop) {
  struct Case {
    const char* name;
    int buttons;
    Offset move;
    bool cancel;
    bool fires;
  };
  for (const Case& c : std::vector<Case>{
           {"in place", engine::kPrimaryButton, {0, 0}, false, true},
           {"18 px away", engine::kPrimaryButton, {18, 0}, false, true},
           {"19 px away", engine::kPrimaryButton, {0, 19}, false, false},
           {"secondary button", engine::kSecondaryButton, {0, 0}, false, false},
           {"cancelled", engine::kPrimaryButton, {0, 0}, true, false},
       }) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t;
    int taps = 0;
    int childTaps = 0;
    t.pumpWidget(page(TriggerTapDetector(
        {.onTap = [&] { ++taps; },
         .child = engine::GestureDetector({.onTap = [&] { ++childTaps; },
                                           .child = engine::SizedBox({.width = 100, .height = 100,
                                                                      .child = engine::ColoredBox({})})})})));
    engine::TestGesture g = t.startGesture({20, 20}, engine::PointerDeviceKind::mouse, c.buttons);
    g.moveBy(c.move);
    if (c.cancel) {
      g.cancel();
    } else {
      g.up();
    }
    t.pump();
    EXPECT_EQ(taps, c.fires ? 1 : 0);
    // The detector takes no part in the arena: the child's own tap still wins.
    if (c.fires && c.move == Offset{}) {
      EXPECT_EQ(childTaps, 1);
    }
  }
}

TEST(MenuItem, EnabledFollowsTheExplicitFlagElseTheCallback) {
  struct Case {
    const char* name;
    std::optional<bool> enabled;
    bool withCallback;
    bool wantEnabled;
  };
  for (const Case& c : std::vector<Case>{{"no flag, no callback", {}, false, false},
                                         {"no flag, callback", {}, true, true},
                                         {"explicit true without callback", true, false, true},
                                         {"explicit false with callback", false, true, false}}) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t;
    int presses = 0;
    t.pumpWidget(page(engine::SizedBox(
        {.width = 240,
         .child = MenuItem({.label = engine::Text("Row"),
                            .enabled = c.enabled,
                            .onPressed = c.withCallback ? std::function<void()>([&] { ++presses; }) : nullptr})})));
    t.hover(t.getCenter(row("Row")));
    t.pumpAndSettle();
    EXPECT_EQ(labelStyleOf(t, "Row").color, token(c.wantEnabled ? CoreColorToken::onSurface : CoreColorToken::disabledContent));
    // The neutral tone has no active fill: hovering never fills a row.
    EXPECT_EQ(fillOf(t, "Row").alpha(), 0);
    EXPECT_EQ(t.cursorHost().cursors.begin()->second == engine::SystemMouseCursor::forbidden, !c.wantEnabled);
    t.tap(row("Row"));
    t.pumpAndSettle();
    EXPECT_EQ(presses, c.withCallback && c.wantEnabled ? 1 : 0);
  }
}

TEST(MenuItem, CriticalRowsFillWhileActiveAndSelectedRowsKeepTheirFill) {
  engine::WidgetTester t;
  const CoreMenuItemStyle selectedFill{.selectedBackgroundColor = CoreColor(CoreColorToken::primaryContainer)};
  t.pumpWidget(page(engine::SizedBox(
      {.width = 240,
       .child = engine::Column({.children = {MenuItem({.label = engine::Text("Delete"),
                                                       .tone = CoreMenuItemTone::critical,
                                                       .onPressed = [] {}}),
                                             MenuItem({.label = engine::Text("Chosen"),
                                                       .tone = CoreMenuItemTone::critical,
                                                       .selected = true,
                                                       .onPressed = [] {},
                                                       .style = selectedFill})}})})));
  EXPECT_EQ(fillOf(t, "Delete").alpha(), 0);
  t.hover(t.getCenter(row("Delete")));
  t.pumpAndSettle();
  EXPECT_EQ(fillOf(t, "Delete"), token(CoreColorToken::errorContainer));
  t.hover(t.getCenter(row("Chosen")));
  t.pumpAndSettle();
  EXPECT_EQ(fillOf(t, "Delete").alpha(), 0);
  EXPECT_EQ(fillOf(t, "Chosen"), token(CoreColorToken::primaryContainer));
  // Selected rows take the selected content colour, not the tone's.
  EXPECT_EQ(labelStyleOf(t, "Delete").color, token(CoreColorToken::error));
  EXPECT_EQ(labelStyleOf(t, "Chosen").color, token(CoreColorToken::onSurface));
}

TEST(Menu, ToggleEntriesReserveTheMarkSlotAndIconsTheLabelLeadingSlot) {
  engine::WidgetTester t;
  t.pumpWidget(page(Menu({.items = {MenuEntry{.label = "Section", .kind = CoreMenuItemKind::label},
                                    MenuEntry{.label = "Plain"},
                                    MenuEntry{.label = "Ticked", .kind = CoreMenuItemKind::checkbox, .checked = true},
                                    MenuEntry{.label = "Unticked", .kind = CoreMenuItemKind::checkbox}}})));
  EXPECT_DOUBLE_EQ(labelLeft(t, "Plain"), labelLeft(t, "Ticked"));
  EXPECT_DOUBLE_EQ(labelLeft(t, "Plain"), labelLeft(t, "Unticked"));
  // Rows: padding 8, mark 16, gap 8 past the row's left; the label row keeps a 16 slot too.
  const double rowLeft = t.getRect(row("Plain")).left;
  EXPECT_DOUBLE_EQ(labelLeft(t, "Plain") - rowLeft, 8 + 16 + 8);
  EXPECT_DOUBLE_EQ(labelLeft(t, "Section") - rowLeft, 8 + 16 + 8);

  // Without toggles only an icon makes the label row keep its slot; action rows don't.
  t.pumpWidget(page(Menu({.items = {MenuEntry{.label = "Section", .kind = CoreMenuItemKind::label},
                                    MenuEntry{.label = "Plain"},
                                    MenuEntry{.label = "With icon", .icon = WidgetRef(Icon({.name = {"lucide", "copy"}}))}}})));
  const double left = t.getRect(row("Plain")).left;
  EXPECT_DOUBLE_EQ(labelLeft(t, "Plain") - left, 8);
  EXPECT_DOUBLE_EQ(labelLeft(t, "Section") - left, 8 + 16 + 8);
  EXPECT_DOUBLE_EQ(labelLeft(t, "With icon") - left, 8 + 16 + 8);
}

TEST(Menu, ActionsCloseBeforeTheirCallbackAndTogglesLeaveItOpen) {
  engine::WidgetTester t;
  std::vector<std::string> log;
  const auto entries = [&](bool checked, bool radio) {
    return std::vector<MenuEntry>{
        MenuEntry{.label = "Copy", .onSelected = callback([&] { log.push_back("copy"); })},
        MenuEntry{.label = "Empty children", .children = std::vector<MenuEntry>{},
                  .onSelected = callback([&] { log.push_back("empty"); })},
        MenuEntry{.label = "Wrap", .kind = CoreMenuItemKind::checkbox,
                  .onChanged = toggleCallback([&](bool v) { log.push_back(v ? "wrap on" : "wrap off"); }),
                  .checked = checked},
        MenuEntry{.label = "Dark", .kind = CoreMenuItemKind::radio,
                  .onChanged = toggleCallback([&](bool v) { log.push_back(v ? "dark on" : "dark off"); }),
                  .selected = radio},
        MenuEntry{.label = "Off", .onSelected = callback([&] { log.push_back("off"); }), .disabled = true},
        MenuEntry{.label = "Parent", .children = std::vector<MenuEntry>{MenuEntry{
                                         .label = "Child", .onSelected = callback([&] { log.push_back("child"); })}},
                  .onSelected = callback([&] { log.push_back("parent"); })},
    };
  };
  t.pumpWidget(page(Menu({.items = entries(true, true), .onClose = [&] { log.push_back("close"); }})));
  for (const char* label : {"Copy", "Empty children", "Wrap", "Dark", "Off", "Parent", "Child"}) {
    t.tap(row(label));
    t.pumpAndSettle();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"close", "copy", "close", "empty", "wrap off", "dark on", "parent", "child"}));
  // An empty children list draws no chevron; a real submenu does, and sits indented below.
  EXPECT_EQ(t.findAll(find::byPredicate([](const engine::Widget& w) {
              const auto* icon = dynamic_cast<const Icon*>(&w);
              return icon && icon->props.name.name == "chevron-right";
            })).size(),
            1u);
  EXPECT_DOUBLE_EQ(t.getRect(row("Child")).left - t.getRect(row("Parent")).left, 16);
}

TEST(Menu, HugsItsRowsAndScrollsWhenTheyDoNotFit) {
  engine::WidgetTester t({400, 300});
  // Padding 6 on each side (the border is drawn over it).
  t.pumpWidget(page(Menu({})));
  EXPECT_EQ(t.getSize(find::byType<Menu>()), (engine::Size{240, 12}));

  std::vector<MenuEntry> three{MenuEntry{.label = "A"}, MenuEntry{.label = "B"}, MenuEntry{.label = "C"}};
  t.pumpWidget(page(Menu({.items = three})));
  // Three 32 px rows 2 apart.
  EXPECT_DOUBLE_EQ(t.getSize(find::byType<Menu>()).height, 12 + 3 * 32 + 2 * 2);

  // Too tall for the room, built at once or (a long menu) lazily: capped, and it scrolls.
  for (const int count : {30, 300}) {
    SCOPED_TRACE(count);
    std::vector<MenuEntry> many;
    for (int i = 0; i < count; ++i) many.push_back(MenuEntry{.label = "Row " + std::to_string(i)});
    t.pumpWidget(page(Menu({.items = many})));
    EXPECT_DOUBLE_EQ(t.getSize(find::byType<Menu>()).height, 300);
    EXPECT_LT(t.findAll(find::byType<MenuItem>()).size(), count == 300 ? 50u : 31u);
    t.scrollAt(t.getCenter(find::byType<Menu>()), {0, 200});
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(row("Row 0")) && t.getRect(row("Row 0")).top >= 0);
  }
  // A long menu that fits is exactly as tall as its rows.
  std::vector<MenuEntry> sixty;
  for (int i = 0; i < 60; ++i) sixty.push_back(MenuEntry{.label = "Row " + std::to_string(i)});
  engine::WidgetTester tall({400, 3000});
  tall.pumpWidget(page(Menu({.items = sixty})));
  EXPECT_DOUBLE_EQ(tall.getSize(find::byType<Menu>()).height, 12 + 60 * 32 + 59 * 2);
}

}  // namespace menu_test
}  // namespace tarvik::kit
