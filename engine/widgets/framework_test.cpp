#include "engine/widgets/framework.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

namespace tarvik::engine {
namespace {

// A small composed view in the shape every view takes: an inherited theme found by
// type, a stateless leaf, and a stateful widget that owns its controller.

struct DemoThemeData {
  Color accent = Color(0xFF3366FF);
  double gap = 4;
  bool operator==(const DemoThemeData&) const = default;
};

class DemoTheme final : public InheritedWidget {
 public:
  struct Props {
    Key key{};
    DemoThemeData data{};
    WidgetRef child{};
  };
  explicit DemoTheme(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return !(static_cast<const DemoTheme&>(old).props.data == props.data);
  }
  static const DemoThemeData& of(BuildContext& context) {
    static const DemoThemeData fallback;
    auto* t = context.dependOnInheritedWidgetOfExactType<DemoTheme>();
    return t ? t->props.data : fallback;
  }
  Props props;
};

int gBadgeBuilds = 0;
int gPlainBuilds = 0;

class Badge final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    std::string label{};
  };
  explicit Badge(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override {
    ++gBadgeBuilds;
    const auto& theme = DemoTheme::of(context);
    return DecoratedBox({.decoration = BoxDecoration{.color = theme.accent,
                                                     .borderRadius = BorderRadius::circular(6)},
                         .child = Padding({.padding = EdgeInsets::symmetric(theme.gap * 2, theme.gap),
                                           .child = Text(props.label)})});
  }
  Props props;
};

class Plain final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
  };
  explicit Plain(Props p) : StatelessWidget(p.key) {}
  WidgetRef build(BuildContext&) const override {
    ++gPlainBuilds;
    return SizedBox({.width = 10, .height = 10});
  }
};

/// A controller the counter state owns and disposes.
class CounterController : public ChangeNotifier {
 public:
  int value() const { return value_; }
  void increment() {
    ++value_;
    notifyListeners();
  }

 private:
  int value_ = 0;
};

class Counter final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    std::string prefix{};
  };
  explicit Counter(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

class CounterState final : public State<Counter> {
 public:
  void initState() override { subscription_ = controller_.addListener([this] { setState(); }); }
  void dispose() override {
    subscription_.cancel();
    controller_.dispose();
    disposed = true;
  }
  WidgetRef build(BuildContext&) override {
    return Row({.mainAxisSize = MainAxisSize::min,
                .spacing = 4,
                .children = {Text(widget().props.prefix), Badge({.label = std::to_string(controller_.value())})}});
  }
  CounterController& controller() { return controller_; }
  inline static bool disposed = false;

 private:
  CounterController controller_;
  Subscription subscription_;
};

std::unique_ptr<StateBase> Counter::createState() const { return std::make_unique<CounterState>(); }

TEST(Framework, ComposedViewRebuildsFromItsOwnController) {
  WidgetTester t;
  CounterState::disposed = false;
  t.pumpWidget(DemoTheme({.child = Center({.child = Counter({.key = ValueKey("counter"), .prefix = "n"})})}));
  EXPECT_TRUE(t.exists(find::text("0")));
  t.state<CounterState>(find::byKey(ValueKey("counter"))).controller().increment();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("1")));
  EXPECT_FALSE(t.exists(find::text("0")));
  t.pumpWidget(SizedBox({}));
  EXPECT_TRUE(CounterState::disposed);
}

TEST(Framework, InheritedChangeRebuildsOnlyDependants) {
  WidgetTester t;
  auto tree = [](Color accent) {
    return DemoTheme({.data = {.accent = accent},
                      .child = Column({.children = {Badge({.label = "a"}), Plain({}), Badge({.label = "b"})}})});
  };
  // The same child widgets (shared references) under a new theme value.
  t.pumpWidget(tree(Color(0xFF111111)));
  gBadgeBuilds = 0;
  gPlainBuilds = 0;
  // Only the inherited widget changes: build a new theme around the very same column.
  const auto* column = t.element(find::byType<Column>()).widgetRef().get();
  (void)column;
  WidgetRef sameColumn = t.element(find::byType<Column>()).widgetRef();
  t.pumpWidget(DemoTheme({.data = {.accent = Color(0xFF222222)}, .child = sameColumn}));
  EXPECT_EQ(gBadgeBuilds, 2);
  EXPECT_EQ(gPlainBuilds, 0);
  // An equal theme value notifies nobody.
  gBadgeBuilds = 0;
  t.pumpWidget(DemoTheme({.data = {.accent = Color(0xFF222222)}, .child = sameColumn}));
  EXPECT_EQ(gBadgeBuilds, 0);
}

class Keeper final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    std::string label{};
  };
  explicit Keeper(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

class KeeperState final : public State<Keeper> {
 public:
  void initState() override { serial = ++next; }
  void deactivate() override { ++deactivations; }
  void activate() override { ++activations; }
  WidgetRef build(BuildContext&) override { return Text(widget().props.label); }
  int serial = 0;
  int activations = 0;
  int deactivations = 0;
  inline static int next = 0;
};
std::unique_ptr<StateBase> Keeper::createState() const { return std::make_unique<KeeperState>(); }

TEST(Framework, KeyedChildrenKeepStateWhenReordered) {
  WidgetTester t;
  auto list = [](std::vector<std::string> order) {
    WidgetList children;
    for (auto& k : order) children.push_back(Keeper({.key = ValueKey(k), .label = k}));
    return Column({.children = std::move(children)});
  };
  t.pumpWidget(list({"a", "b", "c"}));
  const int a = t.state<KeeperState>(find::byKey(ValueKey("a"))).serial;
  const int c = t.state<KeeperState>(find::byKey(ValueKey("c"))).serial;
  t.pumpWidget(list({"c", "x", "a"}));
  EXPECT_EQ(t.state<KeeperState>(find::byKey(ValueKey("a"))).serial, a);
  EXPECT_EQ(t.state<KeeperState>(find::byKey(ValueKey("c"))).serial, c);
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("b"))));
  // Render order follows the new widget order.
  EXPECT_LT(t.getRect(find::text("c")).top, t.getRect(find::text("x")).top);
  EXPECT_LT(t.getRect(find::text("x")).top, t.getRect(find::text("a")).top);
}

TEST(Framework, GlobalKeyMovesStateToAnotherParent) {
  WidgetTester t;
  GlobalKey key("moving");
  auto tree = [&](bool left) {
    WidgetRef moving = Keeper({.key = key, .label = "m"});
    return Row({.children = {
                    Expanded({.child = Column({.children = {left ? moving : WidgetRef(SizedBox({}))}})}),
                    Expanded({.child = Padding({.padding = EdgeInsets::all(5),
                                                .child = left ? WidgetRef(SizedBox({})) : moving})}),
                }});
  };
  t.pumpWidget(tree(true));
  auto* state = key.currentState<KeeperState>();
  ASSERT_NE(state, nullptr);
  const int serial = state->serial;
  const double leftX = t.getRect(find::text("m")).left;
  EXPECT_LT(leftX, 400);
  t.pumpWidget(tree(false));
  auto* moved = key.currentState<KeeperState>();
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved, state);
  EXPECT_EQ(moved->serial, serial);
  EXPECT_EQ(moved->deactivations, 1);
  EXPECT_EQ(moved->activations, 1);
  EXPECT_GE(t.getRect(find::text("m")).left, 405);
}

TEST(Framework, GlobalKeyKeepsStateWhenItsOldParentIsReplaced) {
  // The keyed child sits two levels inside a subtree whose keyed root is swapped for a
  // new one in the same frame: the child is inside an inactive subtree, not a root of it.
  WidgetTester t;
  GlobalKey key("kept");
  auto tree = [&](int generation) {
    return Center({.child = Padding({.key = ValueKey(generation),
                                     .padding = EdgeInsets::all(generation),
                                     .child = SizedBox({.width = 100,
                                                        .child = Keeper({.key = key, .label = "k"})})})});
  };
  t.pumpWidget(tree(1));
  auto* state = key.currentState<KeeperState>();
  ASSERT_NE(state, nullptr);
  const int serial = state->serial;
  t.pumpWidget(tree(2));
  EXPECT_EQ(key.currentState<KeeperState>(), state);
  EXPECT_EQ(state->serial, serial);
  EXPECT_TRUE(t.exists(find::text("k")));
}

class Failing final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
  };
  explicit Failing(Props p) : StatelessWidget(p.key) {}
  WidgetRef build(BuildContext&) const override { throw std::runtime_error("broken view"); }
};

TEST(Framework, FailingBuildShowsErrorBoxAndSiblingsLive) {
  WidgetTester t;
  t.pumpWidget(Column({.children = {Failing({}), Counter({.key = ValueKey("c"), .prefix = "ok"})}}));
  EXPECT_TRUE(t.exists(find::byType<ErrorWidget>()));
  EXPECT_TRUE(t.exists(find::textContaining("broken view")));
  t.state<CounterState>(find::byKey(ValueKey("c"))).controller().increment();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("1")));
}

class FailingSetup final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
  };
  explicit FailingSetup(Props p) : StatefulWidget(p.key) {}
  std::unique_ptr<StateBase> createState() const override;
};
class FailingSetupState final : public State<FailingSetup> {
 public:
  void initState() override { throw std::runtime_error("no controller"); }
  WidgetRef build(BuildContext&) override { return Text("never"); }
};
std::unique_ptr<StateBase> FailingSetup::createState() const { return std::make_unique<FailingSetupState>(); }

TEST(Framework, FailingStateSetupAndDuplicateKeysDoNotBreakTheTree) {
  WidgetTester t;
  t.pumpWidget(Row({.children = {FailingSetup({}), Text("sibling")}}));
  EXPECT_TRUE(t.exists(find::textContaining("no controller")));
  EXPECT_TRUE(t.exists(find::text("sibling")));
  // Two siblings with one key: the tree stays consistent across updates.
  auto list = [](int n) {
    WidgetList children;
    for (int i = 0; i < n; ++i) children.push_back(Keeper({.key = ValueKey("same"), .label = std::to_string(i)}));
    return Column({.children = children});
  };
  t.pumpWidget(list(3));
  t.pumpWidget(list(1));
  t.pumpWidget(Column({.children = {Keeper({.key = ValueKey("other"), .label = "z"})}}));
  EXPECT_TRUE(t.exists(find::text("z")));
}

TEST(Framework, NotificationsBubbleToTheNearestListener) {
  struct Ping : Notification {
    int value = 0;
  };
  WidgetTester t;
  int outer = 0, inner = 0;
  t.pumpWidget(NotificationListener<Ping>({.onNotification = [&](const Ping& p) { outer += p.value; return false; },
                                           .child = NotificationListener<Ping>(
                                               {.onNotification = [&](const Ping& p) { inner += p.value; return false; },
                                                .child = SizedBox({.key = ValueKey("leaf")})})}));
  Ping ping;
  ping.value = 3;
  t.element(find::byKey(ValueKey("leaf"))).dispatchNotification(ping);
  EXPECT_EQ(inner, 3);
  EXPECT_EQ(outer, 3);
}

TEST(Framework, PostFrameCallbacksRunAfterLayout) {
  WidgetTester t;
  Size seen;
  t.pumpWidget(Center({.child = SizedBox({.key = ValueKey("box"), .width = 30, .height = 20})}));
  t.binding().scheduler().addPostFrameCallback([&] { seen = t.getSize(find::byKey(ValueKey("box"))); });
  t.binding().scheduler().scheduleFrame();
  t.pump();
  EXPECT_EQ(seen, (Size{30, 20}));
}

}  // namespace
}  // namespace tarvik::engine
