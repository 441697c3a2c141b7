#include "app/design/components/components/infra/drag_scope.hpp"

#include "app/design/components/components/infra/drag_item.hpp"
#include "app/design/components/components/infra/drag_overlay.hpp"
#include "app/design/components/components/infra/drop_zone.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/overlays/overlay.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/localizations.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace drag_scope_test {

using namespace std::chrono_literals;
using engine::Offset;
using engine::WidgetRef;
using engine::WidgetList;
using Strings = std::vector<std::string>;

const CoreDragId kItem{"item"};
const CoreDragId kZone{"zone"};
const engine::Key kItemBox = engine::ValueKey("item-box");
const engine::Key kProxy = engine::ValueKey("proxy");
// The scope sits 30 px right and 10 px down in the window, so scope and window
// coordinates differ.
const Offset kScopeOrigin{30, 10};

/// The item's 100 × 40 content; painted, so that pointer input hits it.
WidgetRef itemBox() {
  return engine::ColoredBox(
      {.color = engine::Color(0xFF888888), .child = engine::SizedBox({.key = kItemBox, .width = 100, .height = 40})});
}

/// A scope with one 100 × 40 item at (20, 20) and a 200 × 60 drop zone at (20, 80), in
/// scope coordinates, under an overlay and the kit's localization for `locale`.
struct Harness {
  // The controller outlives the tree that shows it.
  DragScopeController controller;
  engine::WidgetTester t;
  std::vector<CoreDragEndEvent> ends;
  bool showItem = true;
  bool withOverlay = true;
  /// A new value replaces the scope view with a new one showing the same controller.
  int scopeGeneration = 0;
  engine::Locale locale{"en"};
  engine::OverlayEntryRef entry;
  WidgetRef content;

  explicit Harness(bool announcements = true) {
    engine::MediaQueryData media;
    media.supportsAnnounce = announcements;
    t.host().setMedia(media);
  }

  WidgetRef scene() {
    WidgetList children;
    children.push_back(engine::Positioned(
        {.left = 20,
         .top = 80,
         .child = DropZone({.id = kZone,
                            .builder = [](engine::BuildContext&, const CoreDropZoneDetails& d, const WidgetRef&) {
                              return engine::ColoredBox(
                                  {.color = d.isOver ? engine::Color(0xFF3366FF) : engine::Color(0xFFDDDDDD),
                                   .child = engine::SizedBox({.width = 200, .height = 60})});
                            }})}));
    if (showItem) {
      children.push_back(engine::Positioned(
          {.left = 20,
           .top = 20,
           .child = DragItem({.id = kItem,
                              .onDragEnd = [this](const CoreDragEndEvent& e) { ends.push_back(e); },
                              .child = itemBox()})}));
    }
    children.push_back(DragOverlay({.builder = [](engine::BuildContext&, const CoreDragSession&) {
      return engine::SizedBox({.key = kProxy, .width = 100, .height = 40});
    }}));
    WidgetRef scope = engine::Padding(
        {.padding = engine::EdgeInsets::only(kScopeOrigin.dx, kScopeOrigin.dy),
         .child = DragScope({.key = engine::ValueKey(scopeGeneration),
                             .controller = &controller,
                             .child = engine::Stack({.children = std::move(children)})})});
    if (withOverlay) {
      // An overlay keeps its first entries: the entry builds the current scene.
      if (!entry) entry = std::make_shared<engine::OverlayEntry>([this](engine::BuildContext&) { return content; });
      content = scope;
      entry->markNeedsBuild();
      scope = engine::Overlay({.initialEntries = {entry}});
    }
    return engine::Localizations(
        {.locale = locale, .delegates = {std::make_shared<KuvoLocalizationsDelegate>()}, .child = scope});
  }

  void show() {
    t.pumpWidget(scene());
    t.pump();
  }
  Strings announcements() { return t.binding().semanticsOwner().announcements(); }
  Offset itemCenter() { return t.getCenter(engine::find::byKey(kItemBox)); }
  void focusItem() {
    engine::Focus::of(t.element(engine::find::byKey(kItemBox))).requestFocus();
    t.pump();
  }
};

const Strings kEnglish = {"Picked up.", "Over a drop target.", "Dropped.", "Cancelled."};
const Strings kKorean = {"집었어요.", "드롭 대상 위예요.", "놓았어요.", "취소했어요."};

TEST(DragScope, KeyboardAndPointerDragsReachTheZoneAndAreAnnouncedInTheKitsLanguage) {
  for (const auto& [language, texts] : {std::pair{"en", kEnglish}, std::pair{"ko", kKorean}}) {
    for (const bool keyboard : {true, false}) {
      SCOPED_TRACE(std::string(language) + (keyboard ? " keyboard" : " pointer"));
      Harness h;
      h.locale = engine::Locale(language);
      h.show();
      if (keyboard) {
        h.focusItem();
        EXPECT_TRUE(h.t.sendKeyEvent(engine::LogicalKeyboardKey::space));
        ASSERT_TRUE(h.controller.session());
        EXPECT_EQ(h.controller.session()->pointer, (CoreDragPoint{70, 40})) << "picked up at the item's centre";
        EXPECT_EQ(h.controller.session()->inputKind, CoreDragInputKind::keyboard);
        h.t.sendKeyEvent(engine::LogicalKeyboardKey::arrowDown);
        EXPECT_EQ(h.controller.overId(), std::nullopt);
        h.t.sendKeyEvent(engine::LogicalKeyboardKey::arrowDown);
        EXPECT_EQ(h.controller.session()->pointer, (CoreDragPoint{70, 90}));
        EXPECT_EQ(h.controller.overId(), kZone);
        EXPECT_TRUE(h.t.sendKeyEvent(engine::LogicalKeyboardKey::enter));
      } else {
        auto g = h.t.startGesture(h.itemCenter());
        g.moveBy({0, 3});
        EXPECT_TRUE(std::holds_alternative<CoreDragPending>(h.controller.state())) << "still within the slop";
        g.moveBy({0, 20});
        ASSERT_TRUE(h.controller.session());
        EXPECT_EQ(h.controller.session()->pointer, (CoreDragPoint{70, 63})) << "scope coordinates";
        g.moveBy({0, 30});
        EXPECT_EQ(h.controller.overId(), kZone);
        g.up();
      }
      ASSERT_EQ(h.ends.size(), 1u);
      EXPECT_EQ(h.ends[0].overId, kZone);
      EXPECT_TRUE(std::holds_alternative<CoreDragIdle>(h.controller.state()));
      EXPECT_EQ(h.t.binding().scheduler().transientCallbackCount(), 0u)
          << "no enclosing scrollable: the auto-scroll clock never ran";

      // Picked up again and dismissed with Escape.
      h.focusItem();
      h.t.sendKeyEvent(engine::LogicalKeyboardKey::enter);
      EXPECT_TRUE(h.t.sendKeyEvent(engine::LogicalKeyboardKey::escape));
      EXPECT_FALSE(h.t.sendKeyEvent(engine::LogicalKeyboardKey::escape)) << "not handled while not dragging";
      EXPECT_EQ(h.announcements(), (Strings{texts[0], texts[1], texts[2], texts[0], texts[3]}));
      EXPECT_EQ(h.ends.size(), 1u);
    }
  }
}

TEST(DragScope, AnnouncementsAreSilentWhereThePlatformDoesNotSpeakThem) {
  Harness h(/*announcements=*/false);
  h.show();
  h.focusItem();
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::space);
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::enter);
  EXPECT_EQ(h.ends.size(), 1u);
  EXPECT_TRUE(h.announcements().empty());
}

TEST(DragScope, ANewScopeViewOfTheSameControllerKeepsSpeaking) {
  Harness h;
  h.show();
  h.scopeGeneration = 1;  // the new view is mounted before the old one is disposed
  h.show();
  h.focusItem();
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::space);
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::escape);
  EXPECT_EQ(h.announcements(), (Strings{"Picked up.", "Cancelled."}));
}

TEST(DragItem, OnlyMovesPastThePanSlopOfADragDeviceStartADrag) {
  struct Case {
    const char* name;
    engine::PointerDeviceKind kind;
    Offset move;
    bool drags;
  };
  for (const Case& c : {Case{"mouse", engine::PointerDeviceKind::mouse, {0, 10}, true},
                        Case{"stylus", engine::PointerDeviceKind::stylus, {0, 10}, true},
                        Case{"touch past its wider slop", engine::PointerDeviceKind::touch, {0, 40}, true},
                        Case{"touch within its slop", engine::PointerDeviceKind::touch, {0, 30}, false},
                        Case{"a click", engine::PointerDeviceKind::mouse, {0, 3}, false},
                        Case{"trackpad", engine::PointerDeviceKind::trackpad, {0, 100}, false}}) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.show();
    int changes = 0;
    auto listening = h.controller.addListener([&] { ++changes; });
    auto g = h.t.startGesture(h.itemCenter(), c.kind);
    g.moveBy(c.move);
    EXPECT_EQ(h.controller.session().has_value(), c.drags);
    g.up();
    EXPECT_TRUE(std::holds_alternative<CoreDragIdle>(h.controller.state()));
    EXPECT_EQ(h.ends.size(), c.drags ? 1u : 0u);
    if (!c.drags) {
      EXPECT_TRUE(h.announcements().empty());
    }
    if (c.kind == engine::PointerDeviceKind::trackpad) {
      EXPECT_EQ(changes, 0) << "not even a pending press";
    }
  }
}

TEST(DragItem, PlatformPointerCancelCancelsTheDrag) {
  Harness h;
  h.show();
  auto g = h.t.startGesture(h.itemCenter());
  g.moveBy({0, 20});
  ASSERT_TRUE(h.controller.session());
  g.cancel();
  EXPECT_TRUE(std::holds_alternative<CoreDragIdle>(h.controller.state()));
  EXPECT_TRUE(h.ends.empty());
  EXPECT_EQ(h.announcements(), (Strings{"Picked up.", "Cancelled."}));
}

TEST(DragItem, OutsideAScopeItIsInert) {
  engine::WidgetTester t;
  t.pumpWidget(engine::Center(
      {.child = DragItem({.id = kItem, .child = engine::SizedBox({.key = kItemBox, .width = 100, .height = 40})})}));
  auto g = t.startGesture(t.getCenter(engine::find::byKey(kItemBox)));
  g.moveBy({0, 50});
  g.up();
  engine::Focus::of(t.element(engine::find::byKey(kItemBox))).requestFocus();
  t.pump();
  EXPECT_FALSE(t.sendKeyEvent(engine::LogicalKeyboardKey::space));
}

TEST(DragItem, RemovingTheDraggedItemCancelsItsDrag) {
  Harness h;
  h.show();
  h.focusItem();
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::space);
  ASSERT_TRUE(h.controller.session());
  h.showItem = false;
  h.t.pumpWidget(h.scene());
  h.t.pump();
  EXPECT_TRUE(std::holds_alternative<CoreDragIdle>(h.controller.state()));
  EXPECT_FALSE(h.controller.registry().hasItem(kItem));
  EXPECT_EQ(h.announcements(), (Strings{"Picked up.", "Cancelled."}));
}

TEST(DragScopeController, OnlyTheCurrentOwnerRemovesAnItemAndRemovalCancelsItsDrag) {
  std::vector<CoreDragAnnouncement> spoken;
  std::vector<CoreDragCancelReason> cancels;
  DragScopeController controller;
  controller.announcer = [&](CoreDragAnnouncement a) { spoken.push_back(a); };
  const int first = 0;
  const int second = 0;
  controller.registerItem(kItem, {}, {}, &first);
  controller.registerItem(kItem, {.onDragCancel = [&](const CoreDragCancelEvent& e) { cancels.push_back(e.reason); }},
                          {}, &second);
  controller.runtime().pointerDown(kItem, {5, 5});
  controller.runtime().pointerMove({5, 5});
  ASSERT_TRUE(controller.session());

  controller.unregisterItem(kItem, &first);
  EXPECT_TRUE(controller.session()) << "a replaced owner's removal is ignored";
  EXPECT_TRUE(controller.registry().hasItem(kItem));

  controller.unregisterItem(kItem, &second);
  EXPECT_EQ(cancels, (std::vector{CoreDragCancelReason::itemRemoved}));
  EXPECT_EQ(spoken, (std::vector{CoreDragAnnouncement::pickedUp, CoreDragAnnouncement::cancelled}));
  EXPECT_FALSE(controller.registry().hasItem(kItem));
}

TEST(DragScopeController, DragsAcrossZonesAnnounceEachTargetEnteredButNotLeavingThem) {
  std::vector<CoreDragAnnouncement> spoken;
  DragScopeController controller;
  controller.announcer = [&](CoreDragAnnouncement a) { spoken.push_back(a); };
  const int owner = 0;
  controller.registerItem(kItem, {}, {}, &owner);
  controller.registry().registerDropZone(CoreDragId{"a"}, {}, &owner);
  controller.registry().registerDropZone(CoreDragId{"b"}, {}, &owner);
  controller.registry().measureDropZone(CoreDragId{"a"}, {0, 0, 50, 50});
  controller.registry().measureDropZone(CoreDragId{"b"}, {100, 0, 50, 50});
  controller.runtime().pointerDown(kItem, {10, 10});
  controller.runtime().pointerMove({10, 10});  // starts over a
  controller.runtime().pointerMove({120, 10});  // b
  controller.runtime().pointerMove({300, 10});  // nowhere
  controller.runtime().pointerMove({20, 20});  // a again
  EXPECT_EQ(controller.detailsForZone(CoreDragId{"a"}).isOver, true);
  EXPECT_EQ(controller.detailsForZone(CoreDragId{"b"}).isOver, false);
  using A = CoreDragAnnouncement;
  EXPECT_EQ(spoken, (std::vector{A::pickedUp, A::enteredTarget, A::enteredTarget, A::enteredTarget}));
}

TEST(DragScopeController, DisposingDuringADragCancelsItAndEmptiesTheRegistry) {
  std::vector<CoreDragCancelReason> cancels;
  DragScopeController controller;
  const int owner = 0;
  controller.registerItem(kItem, {.onDragCancel = [&](const CoreDragCancelEvent& e) { cancels.push_back(e.reason); }},
                          {}, &owner);
  controller.registry().measureItem(kItem, {0, 0, 10, 10});
  controller.runtime().pointerDown(kItem, {1, 1});
  controller.runtime().pointerMove({2, 2});
  controller.dispose();
  EXPECT_EQ(cancels, (std::vector{CoreDragCancelReason::pointerCancelled}));
  EXPECT_TRUE(controller.registry().items().empty());
  EXPECT_TRUE(controller.registry().itemRects().empty());
}

TEST(DragScopeController, ChangesMadeDuringAFrameReachListenersAfterIt) {
  DragScopeController controller;
  engine::WidgetTester t;
  engine::ValueNotifier<int> press{0};
  const int owner = 0;
  controller.registerItem(kItem, {}, {}, &owner);
  std::vector<engine::SchedulerPhase> seenIn;
  auto listening = controller.addListener([&] { seenIn.push_back(t.binding().scheduler().phase()); });
  t.pumpWidget(DragScope({.controller = &controller,
                          .child = engine::ListenableBuilder({.listenable = &press,
                                                              .builder = [&](engine::BuildContext&, const WidgetRef&) {
                                                                if (press.value() == 1)
                                                                  controller.runtime().pointerDown(kItem, {1, 1});
                                                                return engine::SizedBox({});
                                                              }})}));
  press.setValue(1);
  t.pump();
  EXPECT_EQ(seenIn, (std::vector{engine::SchedulerPhase::postFrameCallbacks})) << "a change during a build";
  controller.runtime().cancel();
  EXPECT_EQ(seenIn.back(), engine::SchedulerPhase::idle) << "outside a frame listeners hear at once";
}

TEST(DragOverlay, TheProxyFollowsThePointerFromWhereTheItemWasAndTakesNoInput) {
  Harness h;
  h.show();
  const engine::Rect item = h.t.getRect(engine::find::byKey(kItemBox));
  auto g = h.t.startGesture(item.center());
  g.moveBy({15, 25});
  h.t.pump();
  h.t.pump();
  ASSERT_TRUE(h.t.exists(engine::find::byKey(kProxy)));
  const engine::Rect proxy = h.t.getRect(engine::find::byKey(kProxy));
  EXPECT_EQ(proxy.topLeft(), item.topLeft() + Offset(15, 25));
  const auto hits = h.t.hitTest(proxy.center());
  EXPECT_EQ(std::count(hits.begin(), hits.end(), &h.t.renderObject(engine::find::byKey(kProxy))), 0);
  EXPECT_FALSE(h.t.host().frameRequested()) << "a held drag that does not move asks for no frames";
  g.up();
  h.t.pump();  // the overlay syncs after this frame
  h.t.pump();
  EXPECT_FALSE(h.t.exists(engine::find::byKey(kProxy)));
}

TEST(DragOverlay, WithoutAnOverlayDragsStillWork) {
  Harness h;
  h.withOverlay = false;
  h.show();
  auto g = h.t.startGesture(h.itemCenter());
  g.moveBy({0, 60});
  h.t.pump();
  EXPECT_FALSE(h.t.exists(engine::find::byKey(kProxy)));
  g.up();
  ASSERT_EQ(h.ends.size(), 1u);
  EXPECT_EQ(h.ends[0].overId, kZone);
}

TEST(DropZone, SameIdTwiceTheLaterOwnsItAndEitherRemovalForgetsIt) {
  DragScopeController controller;
  engine::WidgetTester t;
  const auto zone = [](int width) {
    return DropZone({.id = kZone, .child = engine::SizedBox({.width = double(width), .height = 10})});
  };
  t.pumpWidget(DragScope({.controller = &controller, .child = engine::Column({.children = {zone(10), zone(20)}})}));
  t.pump();
  ASSERT_NE(controller.registry().dropZoneRects().find(kZone), nullptr);
  EXPECT_EQ(controller.registry().dropZoneRects().find(kZone)->width, 20) << "the later zone measured last";
  t.pumpWidget(DragScope({.controller = &controller, .child = engine::Column({.children = {zone(20)}})}));
  EXPECT_FALSE(controller.registry().zones().contains(kZone));
}

TEST(DropZone, OutsideAScopeItBuildsWithTheDefaultDetails) {
  engine::WidgetTester t;
  std::optional<CoreDropZoneDetails> seen;
  t.pumpWidget(DropZone({.id = kZone, .builder = [&](engine::BuildContext&, const CoreDropZoneDetails& d, const WidgetRef&) {
                           seen = d;
                           return engine::SizedBox({});
                         }}));
  EXPECT_EQ(seen, CoreDropZoneDetails{});
}

/// A 300 × 200 scrolling viewport at the window's top left whose content is a scope
/// holding the item above 400 px more (the scroll range is 240 px).
WidgetRef scrollingScope(DragScopeController& controller) {
  return engine::Align(
      {.alignment = engine::Alignment::topLeft(),
       .child = engine::SizedBox(
           {.width = 300,
            .height = 200,
            .child = engine::SingleChildScrollView(
                {.child = DragScope(
                     {.controller = &controller,
                      .child = engine::Column(
                          {.children = {DragItem({.id = kItem, .child = itemBox()}),
                                        engine::SizedBox({.width = 300, .height = 400})}})})})})});
}

TEST(DragScope, AutoScrollMovesContentAndPointerTogetherUntilTheEnd) {
  DragScopeController controller;
  engine::WidgetTester t;
  t.pumpWidget(scrollingScope(controller));
  t.pump();
  auto& position = t.state<engine::ScrollableState>(engine::find::byType<engine::Scrollable>()).position();
  auto g = t.startGesture(t.getCenter(engine::find::byKey(kItemBox)));
  g.moveTo({50, 200 - 12});  // 12 px inside the bottom edge
  ASSERT_TRUE(controller.session());
  EXPECT_EQ(controller.session()->pointer.y, 188);
  t.pump(16ms);  // the clock's first frame
  std::vector<double> scrolled;
  std::vector<double> pointer;
  for (int frame = 0; frame < 3; ++frame) {
    t.pump(16ms);
    scrolled.push_back(position.pixels());
    pointer.push_back(controller.session()->pointer.y);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(scrolled[i], 10.8 * (i + 1), 1e-9);
    EXPECT_NEAR(pointer[i], 188 + 10.8 * (i + 1), 1e-9);
  }
  // Held there, the list reaches its end; then nothing moves and the pointer stays.
  for (int frame = 0; frame < 30; ++frame) t.pump(16ms);
  EXPECT_EQ(position.pixels(), position.maxScrollExtent());
  const CoreDragPoint atEnd = controller.session()->pointer;
  EXPECT_NEAR(atEnd.y, 188 + position.maxScrollExtent(), 1e-9);
  t.pump(16ms);
  EXPECT_EQ(controller.session()->pointer, atEnd);
  g.up();
  t.pump(16ms);
  EXPECT_EQ(t.binding().scheduler().transientCallbackCount(), 0u) << "the clock stops with the drag";
}

TEST(DragScope, AKeyboardDragThatAutoScrolledMovesOnFromWhereTheContentTookIt) {
  DragScopeController controller;
  engine::WidgetTester t;
  t.pumpWidget(scrollingScope(controller));
  t.pump();
  engine::Focus::of(t.element(engine::find::byKey(kItemBox))).requestFocus();
  t.pump();
  t.sendKeyEvent(engine::LogicalKeyboardKey::space);  // at (50, 20)
  for (int i = 0; i < 7; ++i) t.sendKeyEvent(engine::LogicalKeyboardKey::arrowDown);
  ASSERT_EQ(controller.session()->pointer.y, 195);  // 5 px inside the bottom edge
  for (int frame = 0; frame < 5; ++frame) t.pump(16ms);
  const double carried = controller.session()->pointer.y;
  ASSERT_GT(carried, 195);
  t.sendKeyEvent(engine::LogicalKeyboardKey::arrowUp);
  EXPECT_DOUBLE_EQ(controller.session()->pointer.y, carried - 25);
  t.sendKeyEvent(engine::LogicalKeyboardKey::escape);
}

TEST(DragScope, MidFlightGoldens) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const ThemeData theme = ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light());
    const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(theme.colorScheme().resolve(c)); };
    const engine::Color surface = color(theme.colorScheme().surface());
    const engine::Color raised = color(theme.colorScheme().surfaceContainerHigh());
    const engine::Color primary = color(theme.colorScheme().primary());
    const engine::Color outline = color(theme.colorScheme().outline());
    const engine::Color text = color(theme.colorScheme().onSurface());
    const auto row = [&](const std::string& label, engine::Color fill) {
      return engine::Container(
          {.width = 160,
           .height = 40,
           .alignment = engine::Alignment::centerLeft(),
           .padding = engine::EdgeInsets::symmetric(12, 0),
           .decoration = engine::BoxDecoration{.color = fill, .borderRadius = engine::BorderRadius::circular(8)},
           .child = engine::Text({.text = label, .style = {.color = text, .fontSize = 14}})});
    };
    DragScopeController controller;
    engine::WidgetTester t({320, 200});
    WidgetList children;
    children.push_back(engine::Positioned(
        {.left = 16,
         .top = 16,
         .child = DragItem({.id = kItem, .child = row("파일 옮기기", raised)})}));
    children.push_back(engine::Positioned(
        {.left = 16,
         .top = 100,
         .child = DropZone({.id = kZone,
                            .builder = [&](engine::BuildContext&, const CoreDropZoneDetails& d, const WidgetRef&) {
                              return engine::Container(
                                  {.width = 288,
                                   .height = 80,
                                   .decoration = engine::BoxDecoration{
                                       .color = d.isOver ? primary.withOpacity(0.12) : std::optional<engine::Color>{},
                                       .border = engine::Border::all(d.isOver ? primary : outline, d.isOver ? 2 : 1),
                                       .borderRadius = engine::BorderRadius::circular(12)}});
                            }})}));
    children.push_back(DragOverlay({.builder = [&](engine::BuildContext&, const CoreDragSession&) {
      return engine::Opacity({.opacity = 0.85, .child = row("파일 옮기기", raised)});
    }}));
    auto entry = std::make_shared<engine::OverlayEntry>([&](engine::BuildContext&) -> WidgetRef {
      return engine::ColoredBox(
          {.color = surface,
           .child = DragScope({.controller = &controller, .child = engine::Stack({.children = children})})});
    });
    t.pumpWidget(Theme({.data = theme, .child = engine::Overlay({.initialEntries = {entry}})}));
    t.pump();
    auto g = t.startGesture({60, 36});
    g.moveTo({130, 130});
    t.pump();
    t.pump();
    const auto result =
        t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/drag_mid_flight_" + (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
    g.up();
    t.pump();
  }
}

}  // namespace drag_scope_test
}  // namespace tarvik::kit
