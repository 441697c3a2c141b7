#include "app/design/components/util/layout_gated_selection.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/scrolling/scroll_configuration.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::kit {
namespace layout_gated_selection_test {

using engine::BuildContext;
using engine::Selectable;
using engine::SelectionRegistrar;
using engine::SelectionRegistrarScope;
using engine::ValueKey;
using engine::WidgetRef;
using engine::WidgetTester;
namespace find = engine::find;

/// A labelled box that registers as a selectable with the nearest registrar.
class TestSelectable final : public engine::StatefulWidget {
 public:
  TestSelectable(std::string name, double height = 20) : StatefulWidget(ValueKey(name)), name(std::move(name)), height(height) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  std::string name;
  double height;
};

class TestSelectableState final : public engine::State<TestSelectable>, public Selectable {
 public:
  void didChangeDependencies() override {
    SelectionRegistrar* now = SelectionRegistrarScope::maybeOf(context());
    if (now == registrar_) return;
    if (registrar_) registrar_->remove(*this);
    registrar_ = now;
    if (registrar_) registrar_->add(*this);
  }
  void dispose() override {
    if (registrar_) registrar_->remove(*this);
  }
  WidgetRef build(BuildContext&) override { return engine::SizedBox({.height = widget().height}); }
  engine::Rect globalBounds() const override {
    auto* box = dynamic_cast<engine::RenderBox*>(context().findRenderObject());
    if (!box || !box->hasSize()) throw platform::StateError("NOT_LAID_OUT", widget().name + " has no size yet");
    return engine::Rect::fromOffsetSize(box->localToGlobal({0, 0}), box->size());
  }
  const std::string& name() const { return widget().name; }
  SelectionRegistrar* registrar() const { return registrar_; }

 private:
  SelectionRegistrar* registrar_ = nullptr;
};

std::unique_ptr<engine::StateBase> TestSelectable::createState() const { return std::make_unique<TestSelectableState>(); }

/// A selectable that is no widget state: it counts as laid out at once.
class PlainSelectable final : public Selectable {
 public:
  explicit PlainSelectable(std::string name) : name(std::move(name)) {}
  engine::Rect globalBounds() const override { return {}; }
  std::string name;
};

/// A selection area that records what reaches it and whether it could be measured then.
class RecordingRegistrar final : public SelectionRegistrar {
 public:
  void add(Selectable& s) override {
    bool measurable = true;
    try {
      s.globalBounds();
    } catch (const platform::StateError&) {
      measurable = false;
    }
    events.push_back("add " + nameOf(s) + (measurable ? "" : " (unmeasured)"));
  }
  void remove(Selectable& s) override { events.push_back("remove " + nameOf(s)); }
  static std::string nameOf(Selectable& s) {
    if (auto* state = dynamic_cast<TestSelectableState*>(&s)) return state->name();
    return dynamic_cast<PlainSelectable&>(s).name;
  }
  std::vector<std::string> events;
};

/// Holds its child back from layout while `hold` is set (a row that is built but never
/// placed).
class RenderHoldBack final : public engine::RenderProxyBox {
 public:
  bool hold = true;

 protected:
  void performLayout() override {
    if (hold)
      setSize(constraints().smallest());
    else
      RenderProxyBox::performLayout();
  }
  void paint(engine::PaintingContext& context, engine::Offset offset) override {
    if (!hold) RenderProxyBox::paint(context, offset);
  }
};

class HoldBack final : public engine::SingleChildRenderObjectWidget {
 public:
  HoldBack(bool hold, WidgetRef child) : hold_(hold), child_(std::move(child)) {}
  const WidgetRef& child() const override { return child_; }
  std::unique_ptr<engine::RenderObject> createRenderObject(BuildContext& context) const override {
    auto r = std::make_unique<RenderHoldBack>();
    updateRenderObject(context, *r);
    return r;
  }
  void updateRenderObject(BuildContext&, engine::RenderObject& r) const override {
    auto& box = static_cast<RenderHoldBack&>(r);
    if (box.hold != hold_) {
      box.hold = hold_;
      box.markNeedsLayout();
    }
  }

 private:
  bool hold_;
  WidgetRef child_;
};

WidgetRef underRecorder(RecordingRegistrar& area, WidgetRef child) {
  return SelectionRegistrarScope({.registrar = &area, .child = std::move(child)});
}

TEST(LayoutGatedSelection, ASelectableRegisteredBeforeLayoutReachesTheAreaMeasurableAfterTheFrame) {
  // Without the gate the area is handed the selectable while it has no size.
  {
    RecordingRegistrar area;  // outlives the tree, which unregisters on teardown
    WidgetTester t;
    t.pumpWidget(underRecorder(area, engine::Column({.children = {TestSelectable("a")}})));
    EXPECT_EQ(area.events, (std::vector<std::string>{"add a (unmeasured)"}));
  }
  RecordingRegistrar area;
  WidgetTester t;
  t.pumpWidget(underRecorder(area, LayoutGatedSelectionScope({.child = engine::Column({.children = {TestSelectable("a")}})})));
  EXPECT_EQ(area.events, (std::vector<std::string>{"add a"}));
  t.pumpWidget(underRecorder(area, LayoutGatedSelectionScope({.child = engine::Column({.children = {}})})));
  EXPECT_EQ(area.events, (std::vector<std::string>{"add a", "remove a"}));
}

TEST(LayoutGatedSelection, OutsideAnySelectionAreaTheChildIsBuiltAlone) {
  WidgetTester t;
  t.pumpWidget(LayoutGatedSelectionScope({.child = TestSelectable("a")}));
  EXPECT_FALSE(t.exists(find::byType<SelectionRegistrarScope>()));
  EXPECT_EQ(t.state<TestSelectableState>(find::byKey(ValueKey("a"))).registrar(), nullptr);
}

/// A scroll behaviour that gates the content of every scrollable, as the kit's does.
class GatingBehavior final : public engine::ScrollBehavior {
 public:
  WidgetRef buildScrollbar(BuildContext&, WidgetRef child, const engine::ScrollableDetails&) const override {
    return LayoutGatedSelectionScope({.child = std::move(child)});
  }
};

TEST(LayoutGatedSelection, RowsOfNestedLazyListsReachTheAreaOnceAndMeasurable) {
  RecordingRegistrar area;
  WidgetTester t({300, 200});
  const auto inner = engine::ListView({.itemExtent = 20,
                                       .itemCount = 3,
                                       .itemBuilder = [](BuildContext&, int i) -> WidgetRef { return TestSelectable("inner " + std::to_string(i)); }});
  t.pumpWidget(engine::ScrollConfiguration(
      {.behavior = std::make_shared<GatingBehavior>(),
       .child = underRecorder(area, engine::ListView({.itemExtent = 60,
                                                      .itemCount = 2,
                                                      .itemBuilder = [inner](BuildContext&, int i) -> WidgetRef {
                                                        if (i == 0) return TestSelectable("outer 0");
                                                        return engine::SizedBox({.height = 60, .child = inner});
                                                      }}))}));
  // Each row once, although two gates lie above the inner rows.
  EXPECT_EQ(area.events, (std::vector<std::string>{"add outer 0", "add inner 0", "add inner 1", "add inner 2"}));
}

TEST(LayoutGatedSelection, ASelectionAreaOrdersGatedRowsAsTheyRead) {
  WidgetTester t({300, 200});
  t.pumpWidget(engine::ScrollConfiguration(
      {.behavior = std::make_shared<GatingBehavior>(),
       .child = engine::SelectionArea({.key = ValueKey("area"),
                                       .child = engine::ListView({.itemExtent = 30,
                                                                  .itemCount = 4,
                                                                  .itemBuilder = [](BuildContext&, int i) -> WidgetRef {
                                                                    return TestSelectable("row " + std::to_string(3 - i));
                                                                  }})})}));
  std::vector<std::string> names;
  for (Selectable* s : t.state<engine::SelectionAreaState>(find::byKey(ValueKey("area"))).selectables())
    names.push_back(RecordingRegistrar::nameOf(*s));
  EXPECT_EQ(names, (std::vector<std::string>{"row 3", "row 2", "row 1", "row 0"}));
}

TEST(LayoutGatedSelection, APendingSelectableIsRecheckedOnlyOnFramesOthersDrawUntilLaidOutOrRemoved) {
  RecordingRegistrar area;
  WidgetTester t;
  auto tree = [&](bool hold, bool present) {
    return underRecorder(area, LayoutGatedSelectionScope({.child = engine::Column(
                                                              {.children = {TestSelectable("steady"),
                                                                            HoldBack(hold, present ? WidgetRef(TestSelectable("held")) : nullptr)}})}));
  };
  t.pumpWidget(tree(true, true));
  EXPECT_EQ(area.events, (std::vector<std::string>{"add steady"}));
  // The pending recheck asks for no frame: the window stays idle.
  EXPECT_FALSE(t.binding().scheduler().hasScheduledFrame());
  t.pump(std::chrono::seconds(1));
  EXPECT_FALSE(t.binding().scheduler().hasScheduledFrame());
  // A frame drawn for another reason rechecks; still held, still pending.
  t.pumpWidget(tree(true, true));
  EXPECT_EQ(area.events, (std::vector<std::string>{"add steady"}));
  t.pumpWidget(tree(false, true));
  EXPECT_EQ(area.events, (std::vector<std::string>{"add steady", "add held"}));

  // Removed while pending: it never reaches the area, and nothing is withdrawn.
  RecordingRegistrar second;
  WidgetTester u;
  auto other = [&](bool present) {
    return underRecorder(second, LayoutGatedSelectionScope({.child = HoldBack(true, present ? WidgetRef(TestSelectable("held")) : nullptr)}));
  };
  u.pumpWidget(other(true));
  u.pumpWidget(other(false));
  u.pumpWidget(other(false));
  EXPECT_TRUE(second.events.empty());
}

TEST(LayoutGatedSelection, ANewTargetTakesOverTheAdmittedSelectablesInAdmissionOrder) {
  WidgetTester t;
  LayoutGatedSelectionRegistrar registrar(t.binding().scheduler());
  RecordingRegistrar first;
  RecordingRegistrar second;
  PlainSelectable a("a");
  PlainSelectable b("b");
  PlainSelectable never("never");
  registrar.setTarget(&first);
  registrar.add(a);
  registrar.add(b);
  registrar.remove(never);
  EXPECT_EQ(registrar.admitted(), (std::vector<Selectable*>{&a, &b}));
  registrar.setTarget(&second);
  registrar.setTarget(&second);
  EXPECT_EQ(first.events, (std::vector<std::string>{"add a", "add b", "remove a", "remove b"}));
  EXPECT_EQ(second.events, (std::vector<std::string>{"add a", "add b"}));
  registrar.remove(a);
  registrar.setTarget(nullptr);
  EXPECT_EQ(second.events, (std::vector<std::string>{"add a", "add b", "remove a", "remove b"}));
  EXPECT_EQ(registrar.admitted(), (std::vector<Selectable*>{&b}));
}

}  // namespace layout_gated_selection_test
}  // namespace tarvik::kit
