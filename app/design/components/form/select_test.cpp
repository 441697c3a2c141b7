#include "app/design/components/form/select.hpp"

#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/focus/focus_manager.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/render_semantics.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace select_test {

using namespace std::chrono_literals;
using engine::LogicalKeyboardKey;
using engine::WidgetRef;
using K = LogicalKeyboardKey;
using Item = CoreSelectItem<std::string>;

ThemeData themeFor(bool dark) { return ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light()); }

/// A select of `items` whose parent applies every change at once, after an empty focus
/// stop and before a check box, in an overlay, on a kit theme.
class Harness {
 public:
  explicit Harness(std::vector<Item> items, std::optional<std::string> value = std::nullopt, bool dark = false,
                   engine::Size size = {480, 360})
      : t(size), items_(std::move(items)), value(std::move(value)), dark_(dark) {
    ensureKitFontsRegistered();
    t.pumpWidget(root());
    start.requestFocus();
    t.pump();
    key(K::tab);  // onto the trigger
  }

  WidgetRef root() {
    const ThemeData theme = themeFor(dark_);
    WidgetRef page = engine::ListenableBuilder({.listenable = &generation_, .builder = [this](engine::BuildContext& context, const WidgetRef&) {
      // Announcements are spoken, and so recorded, only where the platform says it speaks them.
      engine::MediaQueryData media = engine::MediaQuery::of(context);
      media.supportsAnnounce = true;
      return engine::MediaQuery({.data = media, .child = engine::Align(
          {.alignment = engine::Alignment::topLeft(),
           .child = engine::Padding(
               {.padding = engine::EdgeInsets::all(16),
                .child = engine::SizedBox(
                    {.width = 240,
                     .child = engine::Column(
                         {.mainAxisSize = engine::MainAxisSize::min,
                          .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                          .spacing = 12,
                          .children = {engine::Focus({.focusNode = &start, .child = engine::SizedBox({})}), select(),
                                       Checkbox({.value = false, .onChanged = [](bool) {}, .label = "Next"})}})})})})});
    }});
    return engine::DefaultShortcutsAndActions({.child = KuvoApp({.home = page,
                                                                 .theme = theme,
                                                                 .darkTheme = theme,
                                                                 .themeMode = dark_ ? CoreThemeMode::dark : CoreThemeMode::light})});
  }

  WidgetRef select() {
    return Select<std::string>({.items = items_,
                                .value = value,
                                .placeholder = "Choose a fruit",
                                .label = "Fruit",
                                .enabled = enabled,
                                .onChanged = [this](const std::string& v) {
                                  reported.push_back(v);
                                  value = v;
                                  rebuild();
                                }});
  }

  void rebuild() { generation_.setValue(generation_.value() + 1); }
  SelectState<std::string>& state() { return t.state<SelectState<std::string>>(engine::find::byType<Select<std::string>>()); }
  bool open() { return state().controller().isOpen(); }
  int highlighted() { return state().highlightedIndex(); }
  bool key(K k, engine::KeyModifiers modifiers = {}, std::optional<std::string> character = {}) {
    const bool handled = t.sendKeyEvent(k, modifiers, std::move(character));
    t.pump();
    return handled;
  }
  bool type(const std::string& c) { return key(LogicalKeyboardKey::character(static_cast<char32_t>(std::tolower(c[0]))), {}, c); }

  engine::FocusNode start{"start"};  // outlives the tree
  engine::WidgetTester t;
  std::vector<Item> items_;
  std::optional<std::string> value;
  bool enabled = true;
  std::vector<std::string> reported;

 private:
  bool dark_;
  engine::ValueNotifier<int> generation_{0};
};

std::vector<Item> fruit() {
  return {{.value = "apple", .label = "Apple"},
          {.value = "banana", .label = "Banana"},
          {.value = "date", .label = "Date", .enabled = false},
          {.value = "cherry", .label = "Cherry"}};
}

TEST(Select, KeysOnAClosedSelectChooseDirectlyAndStopAtTheEnds) {
  struct Case {
    const char* name;
    std::optional<std::string> start;
    K key;
    engine::KeyModifiers modifiers;
    std::optional<std::string> want;  // none: nothing reported
    bool opens;
    bool handled;
  };
  for (const Case& c : std::vector<Case>{
           {"down with nothing chosen takes the first", std::nullopt, K::arrowDown, {}, "apple", false, true},
           {"up with nothing chosen takes the first too", std::nullopt, K::arrowUp, {}, "apple", false, true},
           {"down moves on", "apple", K::arrowDown, {}, "banana", false, true},
           {"down skips the disabled option", "banana", K::arrowDown, {}, "cherry", false, true},
           {"down on the last stays and still reports", "cherry", K::arrowDown, {}, "cherry", false, true},
           {"up on the first stays", "apple", K::arrowUp, {}, "apple", false, true},
           {"home", "cherry", K::home, {}, "apple", false, true},
           {"end", std::nullopt, K::end, {}, "cherry", false, true},
           {"alt down opens", "banana", K::arrowDown, {.alt = true}, std::nullopt, true, true},
           {"enter opens", "banana", K::enter, {}, std::nullopt, true, true},
           {"space opens", std::nullopt, K::space, {}, std::nullopt, true, true},
           {"escape passes on", "banana", K::escape, {}, std::nullopt, false, false},
       }) {
    SCOPED_TRACE(c.name);
    Harness h(fruit(), c.start);
    const bool handled = h.key(c.key, c.modifiers, c.key == K::space ? std::optional<std::string>(" ") : std::nullopt);
    EXPECT_EQ(handled, c.handled);
    EXPECT_EQ(h.open(), c.opens);
    if (c.want) {
      EXPECT_EQ(h.reported, std::vector<std::string>{*c.want});
      EXPECT_EQ(h.value, c.want);
    } else {
      EXPECT_TRUE(h.reported.empty());
    }
  }
}

TEST(Select, ArrowsWrapWhileOpenAndEnterChoosesTheHighlightedOption) {
  {
    SCOPED_TRACE("nothing chosen: down highlights the first");
    Harness h(fruit());
    h.key(K::arrowDown, {.alt = true});
    ASSERT_TRUE(h.open());
    EXPECT_EQ(h.highlighted(), -1);
    h.key(K::arrowDown);
    EXPECT_EQ(h.highlighted(), 0);
  }
  {
    SCOPED_TRACE("nothing chosen: up wraps to the second of three ((-1 - 1) mod 3)");
    Harness h(fruit());
    h.key(K::enter);
    h.key(K::arrowUp);
    EXPECT_EQ(h.highlighted(), 1);
  }
  Harness h(fruit(), "cherry");
  h.key(K::enter);
  ASSERT_TRUE(h.open());
  EXPECT_EQ(h.highlighted(), 2);  // opens on the chosen option
  h.key(K::arrowDown);
  EXPECT_EQ(h.highlighted(), 0);  // wraps
  h.key(K::end);
  EXPECT_EQ(h.highlighted(), 2);
  h.key(K::home);
  h.key(K::arrowDown);
  EXPECT_TRUE(h.reported.empty()) << "moving while open chooses nothing";
  EXPECT_EQ(h.t.binding().semanticsOwner().announcements(),
            (std::vector<std::string>{"Cherry", "Apple", "Cherry", "Apple", "Banana"}))
      << "each highlight is announced";
  h.key(K::enter);
  EXPECT_EQ(h.reported, std::vector<std::string>{"banana"});
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.open());
  const engine::FocusNode* focus = h.t.binding().focusManager().primaryFocus();
  ASSERT_TRUE(focus && focus->context());
  EXPECT_TRUE(focus->context()->findAncestorWidgetOfExactType<Select<std::string>>()) << "focus back on the trigger";
  h.key(K::enter);
  ASSERT_TRUE(h.open());
  EXPECT_TRUE(h.key(K::escape));
  EXPECT_FALSE(h.open());
}

TEST(Select, TypeaheadMatchesPrefixesWithinHalfASecond) {
  Harness h({{.value = "apple", .label = "Apple"},
             {.value = "banana", .label = "Banana"},
             {.value = "blueberry", .label = "Blueberry"}});
  EXPECT_TRUE(h.type("b"));
  EXPECT_EQ(h.value, "banana");
  h.t.pump(200ms);
  h.type("b");  // "bb" matches nothing
  EXPECT_EQ(h.value, "banana");
  h.t.pump(600ms);
  h.type("B");  // a new burst, upper case: from Banana on to Blueberry
  EXPECT_EQ(h.value, "blueberry");
  EXPECT_EQ(h.reported, (std::vector<std::string>{"banana", "blueberry"}));
  h.t.pump(600ms);
  h.type("b");  // wraps round, testing the current option last
  EXPECT_EQ(h.value, "banana");

  // While open, typing moves the highlight only.
  h.key(K::enter);
  h.t.pump(600ms);
  h.type("a");
  EXPECT_EQ(h.highlighted(), 0);
  EXPECT_EQ(h.value, "banana");
}

TEST(Select, DisablingWhileOpenClosesAfterTheFrame) {
  Harness h(fruit(), "apple");
  h.key(K::enter);
  ASSERT_TRUE(h.open());
  h.enabled = false;
  h.rebuild();
  h.t.pump();
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.open());
  EXPECT_FALSE(h.key(K::enter)) << "a disabled select ignores keys";
  EXPECT_FALSE(h.open());
}

TEST(Select, TabClosesThePanelAndMovesFocusOn) {
  Harness h(fruit(), "apple");
  h.key(K::enter);
  ASSERT_TRUE(h.open());
  h.key(K::tab);
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.open());
  const engine::FocusNode* focus = h.t.binding().focusManager().primaryFocus();
  ASSERT_TRUE(focus && focus->context());
  EXPECT_TRUE(focus->context()->findAncestorWidgetOfExactType<Checkbox>());
}

TEST(Select, ADisabledOptionIsNotListedButItsLabelShowsAsTheValue) {
  Harness h(fruit(), "date");
  EXPECT_EQ(h.t.widget<TextField>(engine::find::byType<TextField>()).props.value, "Date");
  // A tap anywhere on the trigger's box opens the panel, not only on its text.
  const engine::Rect field = h.t.getRect(engine::find::byType<TextField>());
  h.t.tapAt({field.right - 12, field.bottom - 4});
  h.t.pumpAndSettle();
  ASSERT_TRUE(h.open());
  h.t.tapAt({field.left + 16, field.bottom - 12});  // on the text: closes, once
  h.t.pumpAndSettle();
  ASSERT_FALSE(h.open());
  h.t.tapAt({field.left + 16, field.bottom - 12});
  h.t.pumpAndSettle();
  ASSERT_TRUE(h.open());
  EXPECT_EQ(h.highlighted(), -1);
  EXPECT_FALSE(h.t.exists(engine::find::text("Date"))) << "the panel leaves it out";
  EXPECT_TRUE(h.t.exists(engine::find::text("Cherry")));
  h.t.tap(engine::find::text("Cherry"));
  h.t.pumpAndSettle();
  EXPECT_EQ(h.reported, std::vector<std::string>{"cherry"});
  EXPECT_FALSE(h.open());
}

TEST(Select, WithoutEnabledOptionsThePanelSaysSoAndKeysChooseNothing) {
  Harness h({{.value = "x", .label = "Gone", .enabled = false}});
  h.key(K::arrowDown);
  h.type("g");
  EXPECT_TRUE(h.reported.empty());
  h.key(K::enter);
  h.t.pumpAndSettle();
  ASSERT_TRUE(h.open());
  EXPECT_TRUE(h.t.exists(engine::find::text("No results")));
  EXPECT_TRUE(h.key(K::enter));
  EXPECT_TRUE(h.open());
}

// An open select with the chosen option checked and another highlighted.
TEST(SelectGolden, OpenWithAHighlightedOption) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Harness h({{.value = "seoul", .label = "서울 (Seoul)"},
               {.value = "busan", .label = "Busan"},
               {.value = "off", .label = "Incheon", .enabled = false},
               {.value = "daegu", .label = "Daegu"},
               {.value = "jeju", .label = "Jeju"}},
              "busan", dark, {300, 300});
    h.key(K::arrowDown, {.alt = true});
    h.key(K::arrowDown);
    h.t.pumpAndSettle();
    ASSERT_TRUE(h.open());
    const auto result = h.t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/select_open" + (dark ? "_dark" : "_light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace select_test
}  // namespace tarvik::kit
