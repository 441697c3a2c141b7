#include "app/design/components/components/infra/clickable.hpp"

#include "app/design/components/components/infra/clickable_activation_scope.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace tarvik::kit {
namespace clickable_test {

using namespace std::chrono_literals;
using engine::Offset;

const engine::Key kContent = engine::ValueKey("content");

ThemeData testTheme(double scaling = 1) {
  return ThemeData::fromCore(CoreThemePresets::light()).copyWith({.scaling = scaling});
}

/// A 100 × 40 clickable in the middle of the window, under a theme and an activation scope
/// that count what reaches them.
struct Harness {
  engine::FocusNode other{"other"};
  engine::FocusNode node{"test"};
  engine::WidgetTester t;
  int presses = 0;
  int doublePresses = 0;
  int activations = 0;
  std::vector<bool> pressedChanges;
  std::vector<bool> hovers;

  /// Fills in counting callbacks for what `props` leaves unset (pass `onPressed` = {} and
  /// `withPressed` = false to leave it out).
  void show(Clickable::Props props, bool withPressed = true, double scaling = 1) {
    if (withPressed && !props.onPressed) props.onPressed = [this] { ++presses; };
    if (!props.onPressedChange) props.onPressedChange = [this](bool v) { pressedChanges.push_back(v); };
    if (!props.onHover) props.onHover = [this](bool v) { hovers.push_back(v); };
    if (!props.focusNode) props.focusNode = &node;
    props.child = engine::SizedBox({.key = kContent, .width = 100, .height = 40});
    t.pumpWidget(Theme({.data = testTheme(scaling),
                        .child = ClickableActivationScope(
                            {.onActivate = [this] { ++activations; },
                             .child = engine::Center({.child = Clickable(std::move(props))})})}));
  }
  Offset center() { return t.getCenter(engine::find::byKey(kContent)); }
  double contentWidth() { return t.getSize(engine::find::byKey(kContent)).width; }
  /// A primary click whose events carry `stamp` (zero: none, as some hosts send).
  void clickStamped(std::chrono::microseconds stamp) {
    const int pointer = t.nextPointer();
    const engine::PointerEvent down{.kind = engine::PointerEventKind::down,
                                    .timeStamp = stamp,
                                    .pointer = pointer,
                                    .position = center(),
                                    .buttons = engine::kPrimaryButton};
    t.dispatcher().handlePointerEvent(down);
    engine::PointerEvent up = down;
    up.kind = engine::PointerEventKind::up;
    up.buttons = 0;
    t.dispatcher().handlePointerEvent(up);
  }
  void focus() {
    node.requestFocus();
    t.pump();
  }
};

TEST(Clickable, PressTimingDecidesBetweenSingleAndDoublePresses) {
  // A step is a click with an event timestamp, a click without one (timed by the
  // process's own stopwatch), or Enter.
  enum class Kind { stamped, unstamped, enter };
  struct Step {
    Kind kind;
    std::chrono::microseconds at{};
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int presses;
    int doublePresses;
  };
  const std::vector<Case> cases = {
      {"a pair 250 ms apart, then a third click starts over",
       {{Kind::stamped, 1s}, {Kind::stamped, 1250ms}, {Kind::stamped, 1500ms}}, 2, 1},
      {"exactly 300 ms apart is two single presses", {{Kind::stamped, 1s}, {Kind::stamped, 1300ms}}, 2, 0},
      {"just under 300 ms pairs", {{Kind::stamped, 1s}, {Kind::stamped, 1s + 299'999us}}, 1, 1},
      {"an earlier timestamp does not pair", {{Kind::stamped, 2s}, {Kind::stamped, 1900ms}}, 2, 0},
      {"event time and stopwatch time never pair", {{Kind::stamped, 1s}, {Kind::unstamped}}, 2, 0},
      {"stopwatch time and event time never pair", {{Kind::unstamped}, {Kind::stamped, 1s}}, 2, 0},
      {"two quick clicks without timestamps pair", {{Kind::unstamped}, {Kind::unstamped}}, 1, 1},
      {"a keyboard activation never completes a pair",
       {{Kind::stamped, 1s}, {Kind::enter}, {Kind::stamped, 1100ms}}, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.show({.onDoublePressed = [&h] { ++h.doublePresses; }});
    h.focus();
    for (const Step& step : c.steps) {
      if (step.kind == Kind::enter) {
        h.t.sendKeyEvent(engine::LogicalKeyboardKey::enter);
      } else {
        h.clickStamped(step.kind == Kind::stamped ? step.at : 0us);
      }
    }
    EXPECT_EQ(h.presses, c.presses);
    EXPECT_EQ(h.doublePresses, c.doublePresses);
    EXPECT_EQ(h.activations, c.presses + c.doublePresses) << "every activation reaches the scope";
  }
}

TEST(Clickable, WithoutADoublePressHandlerQuickClicksAreSinglePresses) {
  Harness h;
  h.show({});
  h.clickStamped(1s);
  h.clickStamped(1100ms);
  h.clickStamped(1200ms);
  EXPECT_EQ(h.presses, 3);
}

TEST(Clickable, PressedLookShrinksAndShiftsWhileHeldAndEasesBack) {
  Harness h;
  h.show({.style = CoreClickableStyle{.pressedOffset = CoreOffset{0, 2}}}, true, 1.5);
  const engine::Rect rest = h.t.getRect(engine::find::byKey(kContent));
  auto g = h.t.startGesture(h.center());
  h.t.pumpAndSettle();
  const engine::Rect pressed = h.t.getRect(engine::find::byKey(kContent));
  EXPECT_NEAR(pressed.width(), 97, 1e-6);
  EXPECT_NEAR(pressed.center().dy - rest.center().dy, 3, 1e-6) << "the offset follows the theme's scaling";
  g.up();
  h.t.pumpAndSettle();
  EXPECT_EQ(h.t.getRect(engine::find::byKey(kContent)), rest);
  EXPECT_EQ(h.pressedChanges, (std::vector<bool>{true, false}));
  EXPECT_EQ(h.presses, 1);
}

TEST(Clickable, SecondaryPressShowsThePressedLookButDoesNotPress) {
  Harness h;
  h.show({.onDoublePressed = [&h] { ++h.doublePresses; }});
  auto g = h.t.startGesture(h.center(), engine::PointerDeviceKind::mouse, engine::kSecondaryButton);
  h.t.pumpAndSettle();
  EXPECT_NEAR(h.contentWidth(), 97, 1e-6);
  g.up();
  h.t.pumpAndSettle();
  EXPECT_EQ(h.pressedChanges, (std::vector<bool>{true, false}));
  EXPECT_EQ(h.presses, 0);
  EXPECT_EQ(h.activations, 0);
}

TEST(Clickable, HeldSpaceActivatesOnEveryRepeatAndEachPulseEndsWithoutAKeyUp) {
  Harness h;
  h.show({});
  h.focus();
  h.t.sendKeyDown(engine::LogicalKeyboardKey::space);
  h.t.pump(40ms);
  h.t.sendKeyRepeat(engine::LogicalKeyboardKey::space);
  h.t.pump(40ms);
  h.t.sendKeyRepeat(engine::LogicalKeyboardKey::space);
  EXPECT_EQ(h.presses, 3);
  EXPECT_EQ(h.pressedChanges, (std::vector<bool>{true, true, true}));
  h.t.pump(20ms);  // 100 ms after the first activation its pulse ends
  EXPECT_EQ(h.pressedChanges.back(), false);
  h.t.pump(100ms);
  h.t.pumpAndSettle();
  EXPECT_EQ(h.contentWidth(), 100) << "the look is released although the key never went up";
  EXPECT_EQ(h.pressedChanges, (std::vector<bool>{true, true, true, false, false, false}));
}

TEST(Clickable, PressDurationFollowsTheStyleAndReducedMotion) {
  for (const auto& [style, reduced, pulse] :
       {std::tuple{std::optional<CoreClickableStyle>{}, false, 100ms},
        std::tuple{std::optional(CoreClickableStyle{.duration = 250ms}), false, 250ms},
        std::tuple{std::optional<CoreClickableStyle>{}, true, 0ms}}) {
    SCOPED_TRACE(testing::Message() << "pulse " << pulse.count() << " ms");
    Harness h;
    engine::ReducedMotion::Scope motion(reduced);
    h.show({.style = style});
    h.focus();
    h.t.sendKeyEvent(engine::LogicalKeyboardKey::enter);
    if (pulse > 0ms) {
      h.t.pump(pulse - 1ms);
      EXPECT_EQ(h.pressedChanges, (std::vector<bool>{true}));
    }
    h.t.pump(1ms);
    EXPECT_EQ(h.pressedChanges, (std::vector<bool>{true, false}));
  }
}

TEST(Clickable, DisabledClickableIsDimmedForbiddenAndIgnoresInput) {
  Harness h;
  h.show({.enabled = false});
  h.t.hover(h.center());
  h.t.pump();
  EXPECT_EQ(h.t.cursorHost().cursors[0], engine::SystemMouseCursor::forbidden);
  // The focus ring fades through opacities of its own; the content's is the dimmed one.
  EXPECT_TRUE(h.t.exists(engine::find::byPredicate([](const engine::Widget& w) {
    const auto* opacity = dynamic_cast<const engine::Opacity*>(&w);
    return opacity && opacity->props.opacity == 0.5;
  })));
  auto g = h.t.startGesture(h.center());
  h.t.pumpAndSettle();
  EXPECT_EQ(h.contentWidth(), 100);
  g.up();
  h.focus();
  EXPECT_FALSE(h.node.hasFocus());
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::enter);
  h.t.pumpAndSettle();
  EXPECT_EQ(h.presses, 0);
  EXPECT_TRUE(h.pressedChanges.empty());
  EXPECT_TRUE(h.hovers.empty());
  EXPECT_EQ(h.activations, 0);
  const auto semantics = h.t.binding().semanticsOwner().tree();
  bool disabledButton = false;
  semantics.visit([&](const engine::SemanticsNode& n) {
    disabledButton |= n.properties.button && n.properties.enabled == std::optional(false);
  });
  EXPECT_TRUE(disabledButton);
}

TEST(Clickable, EnabledClickableShowsTheClickCursorAndReportsHover) {
  Harness h;
  h.show({});
  h.t.hover(h.center());
  h.t.pump();
  EXPECT_EQ(h.t.cursorHost().cursors[0], engine::SystemMouseCursor::click);
  h.t.hover({5, 5});
  h.t.pump();
  EXPECT_EQ(h.hovers, (std::vector<bool>{true, false}));
}

TEST(Clickable, FeedbackOffNeitherShrinksNorSendsTapEvents) {
  for (const bool feedback : {true, false}) {
    SCOPED_TRACE(feedback ? "feedback on" : "feedback off");
    Harness h;
    h.show({.enableFeedback = feedback});
    auto g = h.t.startGesture(h.center());
    h.t.pumpAndSettle();
    EXPECT_EQ(h.contentWidth() < 100, feedback);
    g.up();
    EXPECT_EQ(h.presses, 1);
    EXPECT_EQ(h.t.binding().semanticsOwner().tapEventCount(), feedback ? 1 : 0);
  }
}

TEST(Clickable, WithoutAPressHandlerNothingIsRecognisedOrPublished) {
  Harness h;
  int cancels = 0;
  h.show({.onTapCancel = [&cancels] { ++cancels; }}, false);
  h.t.tapAt(h.center());
  h.focus();
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::space);
  h.t.pumpAndSettle();
  EXPECT_EQ(h.activations, 0);
  EXPECT_EQ(h.t.binding().semanticsOwner().tapEventCount(), 0);
  ASSERT_FALSE(h.pressedChanges.empty());
  EXPECT_TRUE(h.pressedChanges.front()) << "the pressed look still follows the pointer";
  EXPECT_EQ(cancels, 0);
}

TEST(Clickable, ResolutionFillsKitValuesAndScalesTheOffset) {
  std::optional<ResolvedClickable> plain, styled;
  engine::WidgetTester t;
  t.pumpWidget(Theme({.data = testTheme(1.25), .child = engine::Builder({.builder = [&](engine::BuildContext& c) {
                                                  plain = resolveClickable(c, std::nullopt);
                                                  styled = resolveClickable(
                                                      c, CoreClickableStyle{
                                                             .borderRadius = CoreBorderRadius::circular(8),
                                                             .focusOutline = CoreFocusOutlineStyle{.width = 3},
                                                             .pressedScale = 1,
                                                             .pressedOffset = CoreOffset{2, -4},
                                                             .disabledOpacity = 1});
                                                  return engine::SizedBox({});
                                                }})}));
  ASSERT_TRUE(plain && styled);
  EXPECT_EQ(plain->pressedScale, 0.97);
  EXPECT_EQ(plain->pressedOffset, (Offset{0, 0}));
  EXPECT_EQ(plain->disabledOpacity, 0.5);
  EXPECT_EQ(plain->pressDuration, platform::Duration(100ms));
  EXPECT_EQ(plain->stateDuration, platform::Duration(150ms));
  EXPECT_EQ(plain->focusOutlineStyle.offset, 4);
  EXPECT_EQ(plain->focusOutlineStyle.width, 2);
  EXPECT_EQ(plain->focusOutlineStyle.borderColor, CoreColor(CoreColorToken::focusRing));
  EXPECT_EQ(plain->focusOutlineStyle.borderRadius, CoreBorderRadius::circular(4));
  EXPECT_EQ(plain->focusOutlineStyle.duration, std::chrono::microseconds(150ms));
  EXPECT_EQ(styled->pressedScale, 1);
  EXPECT_EQ(styled->pressedOffset, (Offset{2.5, -5}));
  EXPECT_EQ(styled->disabledOpacity, 1);
  EXPECT_EQ(styled->focusOutlineStyle.width, 3);
  EXPECT_EQ(styled->focusOutlineStyle.offset, 4) << "kit ring fields the style leaves unset stay";
  EXPECT_EQ(styled->focusOutlineStyle.borderRadius, CoreBorderRadius::circular(8)) << "the ring follows the clickable";
}

TEST(Clickable, SuppliedFocusNodeCanBeSwappedAndDropped) {
  Harness h;
  engine::FocusNode& other = h.other;
  h.show({});
  h.show({.focusNode = &other});
  other.requestFocus();
  h.t.pump();
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::enter);
  EXPECT_EQ(h.presses, 1);
  // Without a supplied node the clickable makes its own; the old one is left alone.
  engine::WidgetRef without = Theme({.data = testTheme(), .child = engine::Center({.child = Clickable({
                                                                                  .child = engine::SizedBox({.width = 10, .height = 10}),
                                                                                  .onPressed = [&h] { ++h.presses; },
                                                                              })})});
  h.t.pumpWidget(without);
  h.t.pumpWidget(engine::SizedBox({}));
  EXPECT_FALSE(other.hasFocus());
}

}  // namespace clickable_test
}  // namespace tarvik::kit
