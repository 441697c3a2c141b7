#include "app/design/components/display/display_support.hpp"
#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/form/checkbox_style.hpp"
#include "app/design/components/form/form_field.hpp"
#include "app/design/components/form/radio_group.hpp"
#include "app/design/components/form/switch_field.hpp"
#include "app/design/components/form/toggle.hpp"
#include "app/design/components/form/toggle_style.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/focus/focus_manager.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace choice_controls_test {

using namespace std::chrono_literals;
using engine::LogicalKeyboardKey;
using engine::WidgetRef;

ThemeData lightTheme() { return ThemeData::fromCore(CoreThemePresets::light()); }

/// `child` under a kit theme, the default keys and, optionally, reduced motion; `start`,
/// when given, is an empty focus stop before it, for Tab to start from.
WidgetRef host(WidgetRef child, bool reducedMotion = false, engine::FocusNode* start = nullptr) {
  if (start) {
    child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                            .crossAxisAlignment = engine::CrossAxisAlignment::start,
                            .children = {engine::Focus({.focusNode = start, .child = engine::SizedBox({})}), child}});
  }
  WidgetRef themed = Theme({.data = lightTheme(),
                            .child = engine::DefaultShortcutsAndActions(
                                {.child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                         .child = engine::Padding({.padding = engine::EdgeInsets::all(20),
                                                                                   .child = child})})})});
  if (!reducedMotion) return themed;
  return engine::MediaQuery({.data = {.size = {800, 600}, .disableAnimations = true}, .child = themed});
}

/// Builds `child` from the state the test keeps, so that a callback can apply a value.
struct Parent {
  std::function<WidgetRef()> build;
  WidgetRef widget() {
    return engine::ListenableBuilder(
        {.listenable = &generation, .builder = [this](engine::BuildContext&, const WidgetRef&) { return build(); }});
  }
  void rebuild() { generation.setValue(generation.value() + 1); }
  engine::ValueNotifier<int> generation{0};
};

// --- Checkbox ---------------------------------------------------------------------------

TEST(Checkbox, ActivationReportsTheToggledValue) {
  for (const auto& [value, want] : std::vector<std::pair<std::optional<bool>, bool>>{
           {true, false}, {false, true}, {std::nullopt, true}}) {
    SCOPED_TRACE(value ? (*value ? "checked" : "unchecked") : "indeterminate");
    engine::WidgetTester t;
    std::vector<bool> reported;
    t.pumpWidget(host(Checkbox({.value = value, .onChanged = [&](bool v) { reported.push_back(v); }, .label = "알림"})));
    t.tap(engine::find::text("알림"));
    t.pump();
    EXPECT_EQ(reported, std::vector<bool>{want});
  }
}

TEST(Checkbox, EnabledFollowsTheCallbackUnlessSet) {
  struct Case {
    const char* name;
    std::optional<bool> enabled;
    bool withCallback;
    bool wantEnabled;
  };
  for (const Case& c : {Case{"no flag, no callback", std::nullopt, false, false},
                        Case{"no flag, callback", std::nullopt, true, true},
                        Case{"enabled without callback", true, false, true},
                        Case{"disabled with callback", false, true, false}}) {
    SCOPED_TRACE(c.name);
    engine::FocusNode start("start");
    engine::WidgetTester t;
    int calls = 0;
    t.pumpWidget(host(Checkbox({.value = true,
                                .onChanged = c.withCallback ? std::function<void(bool)>([&](bool) { ++calls; }) : nullptr,
                                .enabled = c.enabled,
                                .label = "Box"}),
                      false, &start));
    const auto& box = t.widget<OutlinedContainer>(engine::find::byType<OutlinedContainer>());
    EXPECT_EQ(box.props.style->borderColor == CoreColor(CoreColorToken::disabledOutline), !c.wantEnabled);
    t.tap(engine::find::text("Box"));
    t.pump();
    EXPECT_EQ(calls, c.wantEnabled && c.withCallback ? 1 : 0);
    // Only an enabled box takes keyboard focus.
    start.requestFocus();
    t.pump();
    t.sendKeyEvent(LogicalKeyboardKey::tab);
    t.pump();
    EXPECT_EQ(t.binding().focusManager().primaryFocus() != &start, c.wantEnabled);
  }
}

TEST(Checkbox, DisabledCheckedKeepsItsMarkInTheDisabledColour) {
  engine::WidgetTester t;
  t.pumpWidget(host(Checkbox({.value = true, .label = "Box"})));
  t.pumpAndSettle();
  const auto& icon = t.widget<Icon>(engine::find::byType<Icon>());
  EXPECT_EQ(icon.props.style->color, CoreColor(CoreColorToken::disabledContent));
  const auto& box = t.widget<OutlinedContainer>(engine::find::byType<OutlinedContainer>());
  EXPECT_EQ(box.props.style->backgroundColor, CoreColor(CoreColorToken::disabledContainer));
}

TEST(Checkbox, BoxSitsAtTheTopWithADescriptionAndCentredWithout) {
  ensureKitFontsRegistered();
  for (const bool withDescription : {false, true}) {
    SCOPED_TRACE(withDescription ? "description" : "label only");
    engine::WidgetTester t;
    t.pumpWidget(host(engine::SizedBox(
        {.width = 160,
         .child = Checkbox({.value = false,
                            .onChanged = [](bool) {},
                            .label = "A label long enough to wrap onto a second line in a narrow column",
                            .description = withDescription ? std::optional<std::string>("More") : std::nullopt})})));
    const engine::Rect box = t.getRect(engine::find::byType<OutlinedContainer>());
    const engine::Rect label =
        t.getRect(engine::find::text("A label long enough to wrap onto a second line in a narrow column"));
    ASSERT_GT(label.height(), box.height() * 2);
    if (withDescription) {
      EXPECT_DOUBLE_EQ(box.top, label.top);
    } else {
      EXPECT_NEAR(box.center().dy, label.center().dy, 0.5);
    }
  }
}

// --- Radio group ------------------------------------------------------------------------

WidgetRef radios(Parent& parent, std::optional<int>& value, std::vector<int>& reported,
                 CoreRadioGroupVariant variant = CoreRadioGroupVariant::defaultVariant) {
  parent.build = [&, variant] {
    return RadioGroup<int>({.value = value,
                            .onChanged = [&](const int& v) {
                              reported.push_back(v);
                              value = v;
                              parent.rebuild();
                            },
                            .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                     .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                     .children = {Radio<int>({.value = 1, .label = "One"}),
                                                                  Radio<int>({.value = 2, .label = "Two"}),
                                                                  Radio<int>({.value = 3, .label = "Three"})}}),
                            .variant = variant});
  };
  return parent.widget();
}

TEST(RadioGroup, ArrowsMoveFocusAndChoiceWrappingBothWays) {
  engine::FocusNode start("start");
  engine::WidgetTester t;
  Parent parent;
  std::optional<int> value = 2;
  std::vector<int> reported;
  t.pumpWidget(host(radios(parent, value, reported), false, &start));
  start.requestFocus();
  t.pump();
  t.sendKeyEvent(LogicalKeyboardKey::tab);  // the group is entered at its chosen radio
  t.pump();
  EXPECT_TRUE(reported.empty());
  for (const auto& [key, want] : std::vector<std::pair<LogicalKeyboardKey, int>>{{LogicalKeyboardKey::arrowRight, 3},
                                                                                 {LogicalKeyboardKey::arrowRight, 1},
                                                                                 {LogicalKeyboardKey::arrowUp, 3},
                                                                                 {LogicalKeyboardKey::arrowLeft, 2},
                                                                                 {LogicalKeyboardKey::arrowDown, 3}}) {
    t.sendKeyEvent(key);
    t.pump();
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), want);
    EXPECT_EQ(value, want);
  }
  EXPECT_EQ(reported, (std::vector<int>{3, 1, 3, 2, 3}));
}

/// "r<value>" for a focused radio, "box" for the checkbox, "-" for anything else.
std::string focusedControl(engine::WidgetTester& t) {
  const engine::FocusNode* node = t.binding().focusManager().primaryFocus();
  engine::Element* at = node ? node->context() : nullptr;
  if (!at) return "-";
  if (const auto* radio = at->findAncestorWidgetOfExactType<Radio<int>>()) return "r" + std::to_string(radio->props.value);
  if (at->findAncestorWidgetOfExactType<Checkbox>()) return "box";
  return "-";
}

TEST(RadioGroup, TabReachesOnlyTheChosenRadioOrEveryOneWithoutAChoice) {
  struct Case {
    const char* name;
    std::optional<int> start;
    std::vector<std::string> stops;
    std::vector<int> reported;
  };
  for (const Case& c : {Case{"value 2", 2, {"r2", "box"}, {}},
                        // Tabbing onto the first radio chooses it, and from then on only the chosen
                        // radio is a stop.
                        Case{"no value", std::nullopt, {"r1", "box"}, {1}}}) {
    SCOPED_TRACE(c.name);
    engine::FocusNode start("start");
    engine::WidgetTester t;
    Parent parent;
    std::optional<int> value = c.start;
    std::vector<int> reported;
    t.pumpWidget(host(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                      .children = {radios(parent, value, reported),
                                                   Checkbox({.value = false, .onChanged = [](bool) {}, .label = "After"})}}),
                      false, &start));
    start.requestFocus();
    t.pump();
    std::vector<std::string> stops;
    for (std::size_t i = 0; i < c.stops.size(); ++i) {
      t.sendKeyEvent(LogicalKeyboardKey::tab);
      t.pump();
      stops.push_back(focusedControl(t));
    }
    EXPECT_EQ(stops, c.stops);
    EXPECT_EQ(reported, c.reported);
  }
}

TEST(RadioGroup, WithoutCallbackEveryRadioIsDisabledAndArrowsDoNothing) {
  engine::FocusNode start("start");
  engine::WidgetTester t;
  t.pumpWidget(host(RadioGroup<int>({.value = 1,
                                     .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                              .children = {Radio<int>({.value = 1, .label = "One"}),
                                                                           Radio<int>({.value = 2, .label = "Two"})}})}),
                    false, &start));
  start.requestFocus();
  t.pump();
  for (const auto* container : t.findAll(engine::find::byType<OutlinedContainer>())) {
    const auto& style = *static_cast<const OutlinedContainer&>(container->widget()).props.style;
    EXPECT_EQ(style.backgroundColor, CoreColor(CoreColorToken::disabledContainer));
  }
  t.tap(engine::find::text("Two"));
  t.sendKeyEvent(LogicalKeyboardKey::tab);
  t.sendKeyEvent(LogicalKeyboardKey::arrowDown);
  t.pump();
  EXPECT_EQ(t.binding().focusManager().primaryFocus(), &start);
}

TEST(RadioGroup, ADisabledRadioCannotBeChosenByTapOrArrows) {
  engine::FocusNode start("start");
  engine::WidgetTester t;
  std::vector<int> reported;
  t.pumpWidget(host(RadioGroup<int>(
                        {.value = 1,
                         .onChanged = [&](const int& v) { reported.push_back(v); },
                         .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                  .children = {Radio<int>({.value = 1, .label = "One"}),
                                                               Radio<int>({.value = 2, .label = "Two", .enabled = false})}})}),
                    false, &start));
  start.requestFocus();
  t.pump();
  t.tap(engine::find::text("Two"));
  t.sendKeyEvent(LogicalKeyboardKey::tab);
  t.pump();
  t.sendKeyEvent(LogicalKeyboardKey::arrowDown);  // wraps past the disabled radio back to One
  t.pump();
  EXPECT_TRUE(reported.empty());
}

TEST(RadioGroup, ACardKeepsItsContentInPlaceWhenItsBorderThickens) {
  ensureKitFontsRegistered();
  engine::WidgetTester t;
  Parent parent;
  std::optional<int> value = 1;
  std::vector<int> reported;
  t.pumpWidget(host(radios(parent, value, reported, CoreRadioGroupVariant::card)));
  t.pumpAndSettle();
  const engine::Rect before = t.getRect(engine::find::text("Two"));
  t.tap(engine::find::text("Two"));
  t.pumpAndSettle();
  ASSERT_EQ(value, 2);
  const engine::Rect after = t.getRect(engine::find::text("Two"));
  EXPECT_DOUBLE_EQ(after.left, before.left);
  EXPECT_DOUBLE_EQ(after.top, before.top);
}

// --- Toggle and switch field ------------------------------------------------------------

/// The lens's opacity now, or none while no lens is drawn.
std::optional<double> lensOpacity(engine::WidgetTester& t) {
  const auto found = t.findAll(engine::find::byPredicate([](const engine::Widget& w) {
    const auto* opacity = dynamic_cast<const engine::Opacity*>(&w);
    const auto* lens = opacity ? dynamic_cast<const OutlinedContainer*>(opacity->props.child.get()) : nullptr;
    return lens && lens->props.role == CoreSurfaceRole::functional;
  }));
  if (found.empty()) return std::nullopt;
  return static_cast<const engine::Opacity&>(found.front()->widget()).props.opacity;
}

struct ToggleHarness {
  explicit ToggleHarness(bool reducedMotion = false, bool asField = false) {
    parent.build = [this, asField]() -> WidgetRef {
      const auto onChanged = [this](bool v) {
        reported.push_back(v);
        if (applyAtOnce) {
          value = v;
          parent.rebuild();
        }
      };
      if (asField) return SwitchField({.label = "Preview", .description = "Reload on save", .value = value, .onChanged = onChanged});
      return Toggle({.value = value, .onChanged = onChanged});
    };
    t.pumpWidget(host(parent.widget(), reducedMotion));
  }
  void tapIt() {
    t.tapAt(t.getCenter(engine::find::byType<Toggle>()));
    t.pump();
  }
  engine::WidgetTester t;
  Parent parent;
  bool value = false;
  bool applyAtOnce = true;
  std::vector<bool> reported;
};

TEST(Toggle, LensRidesTheThumbWhenTheValueLandsInTheSameFrame) {
  ToggleHarness h;
  EXPECT_FALSE(lensOpacity(h.t));
  h.tapIt();
  ASSERT_EQ(h.reported, std::vector<bool>{true});
  ASSERT_TRUE(lensOpacity(h.t));
  // 100 ms: fades in over 25, holds 50, fades out over 25.
  std::vector<std::pair<int, double>> seen;
  for (int ms = 0; ms <= 120 && lensOpacity(h.t); ms += 5) {
    seen.emplace_back(ms, *lensOpacity(h.t));
    h.t.pump(5ms);
  }
  for (const auto& [ms, opacity] : seen) {
    SCOPED_TRACE(ms);
    if (ms <= 25) {
      EXPECT_NEAR(opacity, ms / 25.0, 0.01);
    } else if (ms <= 75) {
      EXPECT_DOUBLE_EQ(opacity, 1.0);
    } else {
      EXPECT_NEAR(opacity, (100 - ms) / 25.0, 0.01);
    }
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_GE(seen.back().first, 95);
  EXPECT_LE(seen.back().first, 100);
  EXPECT_FALSE(lensOpacity(h.t));
}

TEST(Toggle, NoLensWhenTheValueLandsLaterOrMotionIsReduced) {
  {
    SCOPED_TRACE("applied after a save");
    ToggleHarness h;
    h.applyAtOnce = false;
    h.tapIt();
    h.t.pump(40ms);
    h.value = true;
    h.parent.rebuild();
    h.t.pump();
    EXPECT_FALSE(lensOpacity(h.t));
  }
  {
    SCOPED_TRACE("reduced motion");
    ToggleHarness h(/*reducedMotion=*/true);
    h.tapIt();
    EXPECT_EQ(h.reported, std::vector<bool>{true});
    EXPECT_FALSE(lensOpacity(h.t));
  }
  {
    SCOPED_TRACE("switch field row");
    ToggleHarness h(false, /*asField=*/true);
    h.t.tap(engine::find::text("Reload on save"));
    h.t.pump();
    EXPECT_EQ(h.reported, std::vector<bool>{true});
    EXPECT_TRUE(h.value);
    EXPECT_FALSE(lensOpacity(h.t));
  }
}

TEST(Toggle, DisabledLooks) {
  const ThemeData theme = lightTheme();
  const auto color = [&](CoreColorToken token) { return CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(token))); };
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    engine::WidgetTester t;
    int calls = 0;
    t.pumpWidget(host(Toggle({.value = on, .onChanged = [&](bool) { ++calls; }, .enabled = false})));
    t.tapAt(t.getCenter(engine::find::byType<Toggle>()));
    t.pump();
    EXPECT_EQ(calls, 0);
    const auto& track = t.widget<OutlinedContainer>(engine::find::byType<OutlinedContainer>());
    EXPECT_EQ(track.props.style->backgroundColor,
              CoreColor(on ? CoreColorToken::disabledContent : CoreColorToken::disabledContainer));
    const auto thumbs = t.findAll(engine::find::byPredicate([](const engine::Widget& w) {
      const auto* box = dynamic_cast<const engine::Container*>(&w);
      return box && box->props.decoration && box->props.decoration->shape == engine::BoxShape::circle;
    }));
    ASSERT_EQ(thumbs.size(), 1u);
    EXPECT_EQ(static_cast<const engine::Container&>(thumbs.front()->widget()).props.decoration->color,
              on ? color(CoreColorToken::surface) : engine::Color(0xFFFFFFFF));
  }
}

TEST(ResolveToggle, ExtraSmallDrawsTheSmallRowAndWashesAreOpaque) {
  engine::WidgetTester t;
  std::optional<ResolvedToggle> xs, sm;
  t.pumpWidget(Theme({.data = lightTheme(), .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                                                 xs = resolveToggle(context, CoreComponentSize::xs, std::nullopt);
                                                 sm = resolveToggle(context, CoreComponentSize::sm, std::nullopt);
                                                 return engine::SizedBox({});
                                               }})}));
  EXPECT_EQ(xs->onTrackStyle.width, 32.0);
  EXPECT_EQ(xs->thumbSize, sm->thumbSize);
  EXPECT_EQ(xs->thumbOnOffset, 16.0);
  EXPECT_EQ(xs->lensStyle.width, 24.0);
  EXPECT_EQ(xs->lensOffsetY, -2.0);
  for (const auto* style : {&xs->onHoverTrackStyle, &xs->offHoverTrackStyle, &xs->onPressedTrackStyle, &xs->offPressedTrackStyle}) {
    EXPECT_EQ(style->backgroundColor->alpha(), 255);
  }
  // White at 8 % over black is 20/255 grey.
  EXPECT_EQ(washedFill(engine::Color(0xFF000000), engine::Color(0xFFFFFFFF), 0.08), engine::Color(0xFF141414));
}

// --- Form reporting ---------------------------------------------------------------------

/// The value the control's state last reported to its form cache.
template <class T, class W>
std::optional<T> reported(engine::WidgetTester& t) {
  auto& element = dynamic_cast<engine::StatefulElement&>(t.element(engine::find::byType<W>()));
  const auto* entry = dynamic_cast<FormValueSupplier<T>&>(element.state()).formEntry();
  return entry ? entry->value : std::nullopt;
}

TEST(ChoiceControls, ReportTheirValueWhenCreatedAndWhenTheParentChangesIt) {
  engine::WidgetTester t;
  Parent parent;
  std::optional<bool> checked = true;
  bool on = false;
  std::optional<int> choice = 1;
  parent.build = [&] {
    return engine::Column({.children = {Checkbox({.value = checked}), Toggle({.value = on}),
                                        RadioGroup<int>({.value = choice, .child = Radio<int>({.value = 1})})}});
  };
  t.pumpWidget(host(parent.widget()));
  EXPECT_EQ((reported<bool, Checkbox>(t)), true);
  EXPECT_EQ((reported<bool, Toggle>(t)), false);
  EXPECT_EQ((reported<int, RadioGroup<int>>(t)), 1);
  checked = std::nullopt;
  on = true;
  choice = 2;
  parent.rebuild();
  t.pump();
  EXPECT_EQ((reported<bool, Checkbox>(t)), std::nullopt);
  EXPECT_EQ((reported<bool, Toggle>(t)), true);
  EXPECT_EQ((reported<int, RadioGroup<int>>(t)), 2);
}

}  // namespace choice_controls_test
}  // namespace tarvik::kit
