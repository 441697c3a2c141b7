#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/overlays/layer_link.hpp"
#include "engine/overlays/modal_barrier.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/overlays/overlay.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/services/pointer_event.hpp"
#include "engine/widgets/focusable_action_detector.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/transitions.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

namespace tarvik::engine {
namespace {

using namespace std::chrono_literals;

WidgetRef box(const char* key, Color color = Color(0xFF3366FF), double w = 50, double h = 50) {
  return ColoredBox({.key = ValueKey(key), .color = color, .child = SizedBox({.width = w, .height = h})});
}

std::shared_ptr<PageRouteBuilder> page(WidgetRef content, platform::Duration duration = 100ms) {
  return std::make_shared<PageRouteBuilder>(PageRouteBuilder::Options{
      .pageBuilder = [content](BuildContext&, const AnimationRef<double>&, const AnimationRef<double>&) { return content; },
      .transitionDuration = duration});
}

/// A state that counts how often it was made (to see that a page keeps its state).
class Counter final : public StatefulWidget {
 public:
  explicit Counter(int* made) : StatefulWidget(ValueKey("counter")), made(made) {}
  std::unique_ptr<StateBase> createState() const override;
  int* made;
};
class CounterState final : public State<Counter> {
 public:
  void initState() override { ++*widget().made; }
  WidgetRef build(BuildContext&) override { return box("counted"); }
};
std::unique_ptr<StateBase> Counter::createState() const { return std::make_unique<CounterState>(); }

TEST(Overlay, OrdersEntriesAndHidesWhatLiesBelowAnOpaqueOne) {
  WidgetTester t({200, 200});
  int made = 0;
  auto base = std::make_shared<OverlayEntry>([&](BuildContext&) -> WidgetRef { return Counter(&made); }, false, true);
  auto dropped = std::make_shared<OverlayEntry>([](BuildContext&) -> WidgetRef { return box("dropped"); });
  t.pumpWidget(Overlay({.initialEntries = {base, dropped}}));
  auto& overlay = t.state<OverlayState>(find::byType<Overlay>());
  auto cover = std::make_shared<OverlayEntry>([](BuildContext&) -> WidgetRef { return SizedBox::expand(box("cover")); }, true);
  overlay.insert(cover);
  auto top = std::make_shared<OverlayEntry>([](BuildContext&) -> WidgetRef {
    return Positioned({.left = 10, .top = 20, .child = box("top", Color(0xFFFF0000), 30, 30)});
  });
  overlay.insert(top);
  auto under = std::make_shared<OverlayEntry>([](BuildContext&) -> WidgetRef { return box("under"); });
  overlay.insert(under, /*below=*/cover.get());
  EXPECT_THROW(overlay.insert(top), platform::StateError);
  t.pump();
  EXPECT_EQ(overlay.entries(), (std::vector<OverlayEntryRef>{base, dropped, under, cover, top}));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("counted")))) << "kept offstage: it maintains its state";
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("dropped"))));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("under"))));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("top"))), Rect::fromLTWH(10, 20, 30, 30));
  EXPECT_FALSE(TickerMode::of(t.element(find::byKey(ValueKey("counted")))));
  // Offstage content is neither painted nor hit.
  EXPECT_EQ(t.capture().pixel(5, 5), Color(0xFF3366FF).value);  // the cover
  for (RenderObject* r : t.hitTest({5, 5})) {
    EXPECT_NE(r, &t.renderObject(find::byKey(ValueKey("counted"))));
  }

  cover->remove();
  top->remove();
  t.pump();
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("dropped"))));
  EXPECT_TRUE(TickerMode::of(t.element(find::byKey(ValueKey("counted")))));
  EXPECT_EQ(made, 1) << "the entry kept its state across being covered";
  EXPECT_FALSE(top->mounted());
}

TEST(Navigator, PushAndPopWithResultsAndARouteThatRefusesBack) {
  WidgetTester t({200, 200});
  int made = 0;
  t.pumpWidget(Navigator({.initialRoutes = {page(Counter(&made))}}));
  auto& nav = t.state<NavigatorState>(find::byType<Navigator>());
  EXPECT_FALSE(nav.canPop());
  EXPECT_FALSE(nav.maybePop()) << "the first route bubbles";

  std::vector<bool> invoked;
  ValueNotifier<bool> allow(false);
  auto second = nav.push(page(ListenableBuilder({.listenable = static_cast<ChangeNotifier*>(&allow), .builder = [&](BuildContext&, const WidgetRef&) -> WidgetRef {
    return PopScope({.canPop = allow.value(), .onPopInvoked = [&](bool did) { invoked.push_back(did); }, .child = box("second")});
  }})));
  t.pumpAndSettle();
  EXPECT_TRUE(second->isCurrent());
  // The page below is kept (with its state) but offstage under an opaque page.
  EXPECT_EQ(t.findAll(find::byType<Counter>()).size(), 1u);
  EXPECT_FALSE(TickerMode::of(t.element(find::byKey(ValueKey("counted")))));

  EXPECT_FALSE(nav.maybePop(std::any(7)));
  t.pumpAndSettle();
  EXPECT_TRUE(second->isCurrent());
  EXPECT_EQ(invoked, std::vector<bool>{false});
  EXPECT_FALSE(second->isComplete());

  allow.setValue(true);
  t.pump();
  EXPECT_TRUE(nav.maybePop(std::any(7)));
  EXPECT_EQ(invoked, (std::vector<bool>{false, true}));
  ASSERT_TRUE(second->isComplete());
  EXPECT_EQ(t.loop().runUntilComplete(second->result<int>()), 7);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("second"))));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("counted"))));
  EXPECT_EQ(made, 1);

  // A route removed without a pop delivers no result; popping the last route is refused.
  auto third = nav.push(page(box("third")));
  nav.removeRoute(third);
  ASSERT_TRUE(third->isComplete());
  EXPECT_EQ(t.loop().runUntilComplete(third->result<int>()), std::nullopt);
  EXPECT_THROW(nav.pop(), platform::StateError);
  EXPECT_THROW(nav.pushNamed("/nowhere"), platform::StateError);
}

TEST(Navigator, WorkStartedOnItsBehalfRunsUntilTheNavigatorGoes) {
  WidgetTester t({200, 200});
  t.pumpWidget(Navigator({.initialRoutes = {page(box("home"))}}));
  auto& nav = t.state<NavigatorState>(find::byType<Navigator>());
  int finished = 0;
  int stopped = 0;
  auto wait = [&](std::chrono::milliseconds delay) -> awaitable<void> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, delay);
    try {
      co_await timer.async_wait(boost::asio::use_awaitable);
      ++finished;
    } catch (const boost::system::system_error&) {
      ++stopped;
    }
  };
  nav.start(wait(1ms));
  nav.start(wait(1h));
  EXPECT_TRUE(t.runAsync([&] { return finished == 1; }));
  t.pumpWidget(SizedBox({}));
  EXPECT_TRUE(t.runAsync([&] { return stopped == 1; }));
  EXPECT_EQ(finished, 1);
}

TEST(Navigator, ADialogFadesInOverItsBarrierOnTheFakeClock) {
  WidgetTester t({200, 200});
  t.pumpWidget(Navigator({.initialRoutes = {page(SizedBox::expand(box("home", Color(0xFFFFFFFF))))}}));
  auto& homeContext = t.element(find::byKey(ValueKey("home")));
  auto dialog = showGeneralDialog(homeContext, {.pageBuilder = [](BuildContext&, const AnimationRef<double>&,
                                                                  const AnimationRef<double>&) -> WidgetRef {
                                                  return Center({.child = box("dialog", Color(0xFF00FF00), 40, 40)});
                                                },
                                                .barrierColor = Color(0x80000000),
                                                .transitionDuration = 200ms});
  auto opacity = [&] {
    return t.renderObjectAs<RenderOpacity>(find::byPredicate([](const Widget& w) {
                                             return dynamic_cast<const Opacity*>(&w) != nullptr;
                                           })).opacity();
  };
  auto topBarrier = [&]() -> const ModalBarrier& {
    return dynamic_cast<const ModalBarrier&>(t.findAll(find::byType<ModalBarrier>()).back()->widget());
  };
  auto barrierAlpha = [&] {
    auto& b = topBarrier();
    return b.props.color ? b.props.color->alpha() : 0;
  };
  t.pump();
  EXPECT_EQ(opacity(), 0.0);
  t.pump(100ms);
  EXPECT_NEAR(opacity(), 0.5, 1e-9);
  EXPECT_GT(barrierAlpha(), 20);
  EXPECT_LT(barrierAlpha(), 128);
  // The page below shows through, darkened by the barrier.
  const std::uint32_t corner = t.capture().pixel(2, 2);
  EXPECT_NE(corner, Color(0xFFFFFFFF).value);
  t.pump(100ms);
  EXPECT_EQ(opacity(), 1.0);
  EXPECT_EQ(barrierAlpha(), 128);
  t.pump();  // the status change rebuilds the route once
  EXPECT_FALSE(t.host().frameRequested()) << "a shown dialog asks for no more frames";
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("home")))) << "a dialog is not opaque";

  // The barrier covers the page: nothing under it is hit.
  for (RenderObject* r : t.hitTest({2, 2})) EXPECT_NE(r, &t.renderObject(find::byKey(ValueKey("home"))));
  // A tap on a dismissible barrier pops the dialog without a result, with a fade out.
  t.tapAt({2, 2});
  t.pump();
  t.pump(100ms);
  EXPECT_NEAR(opacity(), 0.5, 1e-9);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("dialog"))));
  ASSERT_TRUE(dialog->isComplete());
  EXPECT_EQ(t.loop().runUntilComplete(dialog->result<int>()), std::nullopt);

  // Not dismissible: the barrier does nothing.
  auto modal = showGeneralDialog(homeContext, {.pageBuilder = [](BuildContext&, const AnimationRef<double>&,
                                                                 const AnimationRef<double>&) -> WidgetRef { return box("modal"); },
                                               .barrierDismissible = false});
  t.pumpAndSettle();
  t.tapAt({2, 2});
  t.pumpAndSettle();
  EXPECT_TRUE(modal->isCurrent());
}

TEST(Navigator, ReducedMotionOpensAndClosesRoutesAtOnce) {
  WidgetTester t({200, 200});
  ReducedMotion::Scope reduced(true);
  t.pumpWidget(Navigator({.initialRoutes = {page(box("home"))}}));
  auto& nav = t.state<NavigatorState>(find::byType<Navigator>());
  auto route = std::make_shared<PageRouteBuilder>(PageRouteBuilder::Options{
      .pageBuilder = [](BuildContext&, const AnimationRef<double>&, const AnimationRef<double>&) -> WidgetRef { return box("next"); },
      .transitionsBuilder = [](BuildContext&, const AnimationRef<double>& a, const AnimationRef<double>&, WidgetRef child) -> WidgetRef {
        return FadeTransition({.opacity = a, .child = child});
      },
      .transitionDuration = 500ms});
  nav.push(route);
  t.pump();
  EXPECT_EQ(route->animation()->value(), 1.0);
  nav.pop();
  t.pump();
  t.pump();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("next"))));
}

WidgetRef dialogPage(WidgetRef content) {
  return Center({.child = content});
}

std::shared_ptr<RawDialogRoute> openDialog(WidgetTester& t, const char* from, WidgetRef content, bool dismissible = true) {
  return showGeneralDialog(t.element(find::byKey(ValueKey(from))),
                           {.pageBuilder = [content](BuildContext&, const AnimationRef<double>&,
                                                     const AnimationRef<double>&) { return dialogPage(content); },
                            .barrierDismissible = dismissible,
                            .barrierLabel = "Close dialog"});
}

std::vector<std::string> labels(WidgetTester& t) {
  std::vector<std::string> out;
  t.binding().semanticsOwner().tree().visit([&](const SemanticsNode& n) {
    if (!n.label().empty()) out.push_back(n.label());
  });
  return out;
}

TEST(Navigator, AModalBarrierHidesThePageBelowFromScreenReadersAndOffersDismiss) {
  WidgetTester t({200, 200});
  t.pumpWidget(Navigator({.initialRoutes = {page(Column({.children = {Text("Home page"), box("home")}}))}}));
  EXPECT_EQ(labels(t), std::vector<std::string>{"Home page"});

  auto dialog = openDialog(t, "home", Text("Are you sure?"));
  t.pumpAndSettle();
  EXPECT_EQ(labels(t), (std::vector<std::string>{"Close dialog", "Are you sure?"}));
  auto& owner = t.binding().semanticsOwner();
  const auto dismiss = owner.findByLabel("Close dialog");
  ASSERT_EQ(dismiss.size(), 1u);
  EXPECT_TRUE(dismiss[0].hasAction(SemanticsAction::dismiss));
  EXPECT_TRUE(owner.performAction(dismiss[0].id, SemanticsAction::dismiss));
  t.pumpAndSettle();
  EXPECT_TRUE(dialog->isComplete());
  EXPECT_EQ(labels(t), std::vector<std::string>{"Home page"});

  // A barrier that cannot be dismissed offers nothing, and still hides the page.
  openDialog(t, "home", Text("Wait"), /*dismissible=*/false);
  t.pumpAndSettle();
  EXPECT_EQ(labels(t), std::vector<std::string>{"Wait"});
}

TEST(Navigator, FocusMovesIntoAPushedRouteStaysThereAndGoesBackWhenItIsPopped) {
  FocusNode opener;
  WidgetTester t({300, 300});
  std::vector<std::string> log;
  auto button = [&](const std::string& name, bool autofocus = false, FocusNode* node = nullptr) {
    return FocusableActionDetector(
        {.key = ValueKey(name),
         .focusNode = node,
         .autofocus = autofocus,
         .actions = {makeAction<ActivateIntent>([&log, name](const ActivateIntent&) { log.push_back(name); })},
         .child = SizedBox({.width = 40, .height = 20})});
  };
  t.pumpWidget(DefaultShortcutsAndActions(
      {.child = Navigator({.initialRoutes = {page(Row({.children = {button("opener", false, &opener), button("other")}}))}})}));
  opener.requestFocus();
  t.pump();
  ASSERT_TRUE(opener.hasPrimaryFocus());

  auto dialog = openDialog(t, "opener", Row({.children = {button("first", true), button("second")}}));
  t.pumpAndSettle();
  // Enter activates the dialog's autofocused button; Tab cycles inside the dialog only.
  t.sendKeyEvent(LogicalKeyboardKey::enter);
  for (int i = 0; i < 3; ++i) {
    t.sendKeyEvent(LogicalKeyboardKey::tab);
    t.pump();
    t.sendKeyEvent(LogicalKeyboardKey::enter);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "first", "second"}));

  // Popped: focus is back on the opener at once, while the dialog still fades out.
  t.tapAt({2, 2});
  t.pump();
  EXPECT_TRUE(opener.hasPrimaryFocus());
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("first"))));
  t.pumpAndSettle();
  EXPECT_TRUE(opener.hasPrimaryFocus());

  // A dialog with nothing focusable still takes the keys away from the page below.
  log.clear();
  auto empty = openDialog(t, "opener", box("nothing"));
  t.pumpAndSettle();
  EXPECT_FALSE(opener.hasFocus());
  t.sendKeyEvent(LogicalKeyboardKey::enter);
  t.sendKeyEvent(LogicalKeyboardKey::tab);
  t.pump();
  EXPECT_TRUE(log.empty());
  Navigator::of(t.element(find::byKey(ValueKey("nothing")))).pop();
  t.pumpAndSettle();
  EXPECT_TRUE(opener.hasPrimaryFocus());
}

/// A theme-like inherited value that follows content into dialogs.
class Accent final : public InheritedTheme {
 public:
  Accent(Color color, WidgetRef child) : color(color), child_(std::move(child)) {}
  const WidgetRef& child() const override { return child_; }
  bool updateShouldNotify(const InheritedWidget& old) const override { return static_cast<const Accent&>(old).color != color; }
  WidgetRef wrap(BuildContext&, WidgetRef child) const override { return WidgetRef(std::make_shared<Accent>(color, std::move(child))); }
  static std::optional<Color> of(BuildContext& c) {
    auto* a = c.dependOnInheritedWidgetOfExactType<Accent>();
    return a ? std::optional<Color>(a->color) : std::nullopt;
  }
  Color color;

 private:
  WidgetRef child_;
};

TEST(Navigator, ADialogSeesTheThemesAroundTheCallerAndCustomTransitionsApply) {
  WidgetTester t({200, 200});
  t.pumpWidget(Navigator({.initialRoutes = {page(WidgetRef(std::make_shared<Accent>(Color(0xFFAA0000), box("caller"))))}}));
  std::optional<Color> seen;
  showGeneralDialog(t.element(find::byKey(ValueKey("caller"))),
                    {.pageBuilder = [&](BuildContext&, const AnimationRef<double>&, const AnimationRef<double>&) -> WidgetRef {
                       return Builder({.builder = [&](BuildContext& c) -> WidgetRef {
                         seen = Accent::of(c);
                         return box("inside");
                       }});
                     },
                     .transitionBuilder = [](BuildContext&, const AnimationRef<double>& a, const AnimationRef<double>&,
                                             WidgetRef child) -> WidgetRef {
                       auto slide = animate(Tween<Offset>({0, 1}, {0, 0}), a);
                       return Align({.alignment = Alignment::topLeft(), .child = SlideTransition({.position = slide, .child = child})});
                     },
                     .transitionDuration = 100ms});
  t.pump();
  EXPECT_EQ(seen, Color(0xFFAA0000));
  t.pump(50ms);
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("inside"))).top, 25);
  t.pumpAndSettle();
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("inside"))).top, 0);
}

TEST(LayerLink, AFollowerSitsAtItsTargetAndMovesWithIt) {
  WidgetTester t({300, 300});
  LayerLink link;
  auto tree = [&](double left) {
    return Stack({.children = {
                      Positioned({.left = left, .top = 40,
                                  .child = CompositedTransformTarget({.link = &link, .child = box("target", Color(0xFF0000FF), 60, 20)})}),
                      Positioned({.left = 0, .top = 0,
                                  .child = CompositedTransformFollower({.link = &link, .offset = {0, 4},
                                                                        .targetAnchor = Alignment::bottomLeft(),
                                                                        .child = box("follower", Color(0xFFFF0000), 30, 30)})}),
                  }});
  };
  t.pumpWidget(tree(100));
  EXPECT_TRUE(link.linked());
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("follower"))), Rect::fromLTWH(100, 64, 30, 30));
  EXPECT_EQ(t.capture().pixel(110, 70), Color(0xFFFF0000).value);
  const auto hits = t.hitTest({110, 70});
  EXPECT_TRUE(std::find(hits.begin(), hits.end(), &t.renderObject(find::byKey(ValueKey("follower")))) != hits.end());
  t.pumpWidget(tree(180));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("follower"))), Rect::fromLTWH(180, 64, 30, 30));
  EXPECT_EQ(t.capture().pixel(190, 70), Color(0xFFFF0000).value);
  EXPECT_NE(t.capture().pixel(110, 70), Color(0xFFFF0000).value);
  // Without a target the follower stays where its parent put it.
  t.pumpWidget(Stack({.children = {CompositedTransformFollower({.link = &link, .child = box("alone", Color(0xFFFF0000), 30, 30)})}}));
  EXPECT_FALSE(link.linked());
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("alone"))), Rect::fromLTWH(0, 0, 30, 30));
}

/// A state that owns a link and shows a follower of its target in the overlay (a menu).
class Anchored final : public StatefulWidget {
 public:
  Anchored() : StatefulWidget(ValueKey("anchored")) {}
  std::unique_ptr<StateBase> createState() const override;
};
class AnchoredState final : public State<Anchored> {
 public:
  void initState() override {
    entry_ = std::make_shared<OverlayEntry>([this](BuildContext&) -> WidgetRef {
      return Positioned({.left = 0, .top = 0,
                         .child = CompositedTransformFollower({.link = &link_, .child = box("menu", Color(0xFFFF0000), 30, 30)})});
    });
    context().binding().scheduler().addPostFrameCallback([this] { Overlay::of(context()).insert(entry_); });
  }
  void dispose() override { entry_->remove(); }
  WidgetRef build(BuildContext&) override {
    return CompositedTransformTarget({.link = &link_, .child = box("anchor", Color(0xFF0000FF), 60, 20)});
  }

 private:
  LayerLink link_;
  OverlayEntryRef entry_;
};
std::unique_ptr<StateBase> Anchored::createState() const { return std::make_unique<AnchoredState>(); }

TEST(LayerLink, ALinkThatGoesAwayBeforeItsTargetAndFollowerLeavesNothingDangling) {
  WidgetTester t({300, 300});
  auto base = std::make_shared<OverlayEntry>([](BuildContext&) -> WidgetRef {
    return Positioned({.left = 100, .top = 40, .child = Anchored()});
  });
  t.pumpWidget(Overlay({.initialEntries = {base}}));
  t.pump();
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("menu"))).left, 100);
  base->remove();
  t.pump();
  t.pump();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("menu"))));
}

}  // namespace
}  // namespace tarvik::engine
