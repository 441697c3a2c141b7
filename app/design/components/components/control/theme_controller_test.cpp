#include "app/design/components/components/control/theme_controller.hpp"
#include "app/design/components/components/control/command_search.hpp"

#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focusable_action_detector.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace theme_controller_test {

using engine::Color;

ThemeData lightTheme() { return ThemeData::fromCore(CoreThemePresets::light()); }
Color token(CoreColorToken t, double opacity = 1) {
  return CoreColorToToolkit::toValue(lightTheme().colorScheme().resolve(CoreColor(t, opacity)));
}

const std::vector<CoreThemeOption> kOptions{
    {.label = "Ocean", .swatch = CoreColor(0xFF1E88E5u), .secondarySwatch = CoreColor(0xFFFFFFFFu)},
    {.label = "Forest", .swatch = CoreColor(0xFF2E7D32u)},
};

/// Whether the nearest semantics node above `element` is the swatch named `key`.
bool underSwatch(const engine::Element& element, const std::string& key) {
  bool mine = false;
  element.visitAncestorElements([&](engine::Element& a) {
    if (const auto* s = dynamic_cast<const engine::Semantics*>(&a.widget())) {
      mine = s->props.properties.label == key;
      return false;
    }
    return true;
  });
  return mine;
}

struct Harness {
  engine::WidgetTester t{{480, 240}};
  std::vector<std::string> chosen;

  void show(std::optional<std::string> value) {
    t.pumpWidget(Theme({.data = lightTheme(),
                        .child = engine::Center({.child = ThemeController(
                                                     {.options = kOptions,
                                                      .value = std::move(value),
                                                      .onChanged = [this](const std::string& k) { chosen.push_back(k); }})})}));
  }
  engine::Finder swatch(const std::string& key) {
    return engine::find::byPredicate([key](const engine::Widget& w) {
      const auto* s = dynamic_cast<const engine::Semantics*>(&w);
      return s && s->props.properties.label == key && s->props.properties.button == true;
    });
  }
  /// The ring around a swatch and the side of its palette.
  std::pair<CoreOutlinedContainerStyle, double> look(const std::string& key) {
    for (engine::Element* e : t.findAll(engine::find::byType<OutlinedContainer>())) {
      if (!underSwatch(*e, key)) continue;
      double side = 0;
      for (engine::Element* b : t.findAll(engine::find::byType<engine::ClipRRect>())) {
        bool inside = false;
        b->visitAncestorElements([&](engine::Element& a) {
          inside = &a == e;
          return !inside;
        });
        const auto& clip = dynamic_cast<const engine::ClipRRect&>(b->widget());
        const auto* palette = dynamic_cast<const engine::SizedBox*>(clip.props.child.get());
        if (inside && palette) side = *palette->props.width;
      }
      return {*dynamic_cast<const OutlinedContainer&>(e->widget()).props.style, side};
    }
    ADD_FAILURE() << "no swatch " << key;
    return {};
  }
};

TEST(ThemeController, PressShrinksThePaletteAndKeepsTheRing) {
  Harness h;
  h.show(std::nullopt);
  EXPECT_EQ(h.look("Ocean").second, 32);
  EXPECT_EQ(h.look("Ocean").first.borderWidth, 0) << "no value: nothing selected";
  auto gesture = h.t.startGesture(h.t.getCenter(h.swatch("Ocean")));
  h.t.pump();
  const auto [ring, side] = h.look("Ocean");
  EXPECT_EQ(side, 30);
  EXPECT_EQ(ring.borderColor, CoreColor(CoreColorToken::outlineVariant)) << "the hover ring while pressed";
  EXPECT_EQ(ring.width, 40);
  gesture.up();
  h.t.pumpAndSettle();
  EXPECT_EQ(h.look("Ocean").second, 32);
  EXPECT_EQ(h.chosen, (std::vector<std::string>{"Ocean"}));
}

TEST(ThemeController, SelectedSwatchKeepsItsRingWhileHoveredOrPressed) {
  Harness h;
  h.show("Forest");
  const auto selected = h.look("Forest").first;
  EXPECT_EQ(selected.borderColor, CoreColor(CoreColorToken::onSurface));
  EXPECT_EQ(selected.borderWidth, 2);
  h.t.hover(h.t.getCenter(h.swatch("Forest")));
  h.t.pumpAndSettle();
  EXPECT_EQ(h.look("Forest").first, selected);
  auto gesture = h.t.startGesture(h.t.getCenter(h.swatch("Forest")));
  h.t.pump();
  EXPECT_EQ(h.look("Forest").first, selected);
  gesture.up();
  const auto& caption = h.t.widget<engine::Text>(engine::find::text("Forest"));
  EXPECT_EQ(caption.props.style.color, token(CoreColorToken::onSurface));
  EXPECT_EQ(h.t.widget<engine::Text>(engine::find::text("Ocean")).props.style.color,
            token(CoreColorToken::onSurfaceVariant));
}

TEST(ThemeController, OneColourFillsTheCircleAndTwoSplitIt) {
  Harness h;
  h.show(std::nullopt);
  const auto stripes = [&](const std::string& key) {
    std::vector<Color> out;
    for (engine::Element* e : h.t.findAll(engine::find::byType<engine::ColoredBox>())) {
      if (underSwatch(*e, key)) out.push_back(dynamic_cast<const engine::ColoredBox&>(e->widget()).props.color);
    }
    return out;
  };
  EXPECT_EQ(stripes("Forest"), (std::vector<Color>{Color(0xFF2E7D32u)}));
  EXPECT_EQ(stripes("Ocean"), (std::vector<Color>{Color(0xFF1E88E5u), Color(0xFFFFFFFFu)}));
}

// --- command search ---

const engine::Key kSearch = engine::ValueKey("search");
const engine::Key kCap = engine::ValueKey("cap");

struct SearchHarness {
  engine::WidgetTester t{{480, 120}};
  int opened = 0;

  void show(std::string placeholder, engine::TextDirection direction = engine::TextDirection::ltr,
            double width = 240) {
    t.pumpWidget(Theme(
        {.data = lightTheme(),
         .child = engine::Directionality(
             {.textDirection = direction,
              .child = engine::Center({.child = engine::SizedBox(
                                           {.width = width,
                                            .child = CommandSearch({.key = kSearch,
                                                                    .placeholder = std::move(placeholder),
                                                                    .icon = engine::SizedBox({.width = 18, .height = 18}),
                                                                    .shortcut = engine::SizedBox(
                                                                        {.key = kCap, .width = 48, .height = 20}),
                                                                    .onPressed = [this] { ++opened; }})})})})}));
  }
  std::optional<Color> wash() {
    for (engine::Element* e : t.findAll(engine::find::byType<engine::DecoratedBox>())) {
      const auto& box = dynamic_cast<const engine::DecoratedBox&>(e->widget());
      const auto* positioned = dynamic_cast<const engine::Positioned*>(&e->parent()->widget());
      if (positioned) return box.props.decoration.color;
    }
    return std::nullopt;
  }
};

TEST(CommandSearch, PressedWashWinsOverFocusAndHover) {
  SearchHarness h;
  h.show("Search commands");
  EXPECT_FALSE(h.wash());
  h.t.widget<engine::FocusableActionDetector>(engine::find::byType<engine::FocusableActionDetector>())
      .props.focusNode->requestFocus();
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::shiftLeft);  // keyboard mode shows the focus highlight
  h.t.pumpAndSettle();
  EXPECT_EQ(h.wash(), token(CoreColorToken::onSurface, 0.08));
  auto gesture = h.t.startGesture(h.t.getCenter(engine::find::byKey(kSearch)));
  h.t.pump();
  EXPECT_EQ(h.wash(), token(CoreColorToken::onSurface, 0.12));
  gesture.up();
  h.t.pumpAndSettle();
  EXPECT_EQ(h.opened, 1);
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::enter);
  h.t.pumpAndSettle();
  EXPECT_EQ(h.opened, 2);
}

TEST(CommandSearch, LongPlaceholderIsCutBeforeTheKeyCap) {
  SearchHarness h;
  h.show("Search every command, file, symbol and setting of the whole workspace");
  EXPECT_EQ(h.t.getSize(engine::find::byKey(kCap)), engine::Size(48, 20));
  const engine::Rect search = h.t.getRect(engine::find::byKey(kSearch));
  const engine::Rect cap = h.t.getRect(engine::find::byKey(kCap));
  EXPECT_EQ(cap.right, search.right - 10) << "the md row's end padding";
  const engine::Rect text = h.t.getRect(engine::find::textContaining("Search every"));
  EXPECT_LE(text.right, cap.left);
}

TEST(CommandSearch, RightToLeftSwapsStartAndEndPadding) {
  SearchHarness h;
  h.show("Search", engine::TextDirection::rtl);
  const engine::Rect search = h.t.getRect(engine::find::byKey(kSearch));
  const engine::Rect cap = h.t.getRect(engine::find::byKey(kCap));
  EXPECT_EQ(cap.left, search.left + 10);
}

}  // namespace theme_controller_test
}  // namespace tarvik::kit
