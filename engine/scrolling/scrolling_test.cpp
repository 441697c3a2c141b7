#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/layer.hpp"
#include "engine/rendering/render_semantics.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/semantics/semantics.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/decorated_box.hpp"
#include "engine/widgets/effects.hpp"
#include "engine/widgets/focusable_action_detector.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/transform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {
namespace {

using namespace std::chrono_literals;

/// A 400x300 window area holding a list of `count` rows of 30 px, counting builds.
struct ListFixture {
  ScrollController controller;
  WidgetTester t{Size{400, 300}};
  int builds = 0;
  void show(int count, std::shared_ptr<const ScrollPhysics> physics = nullptr) {
    t.pumpWidget(ListView({.controller = &controller,
                           .physics = physics,
                           .itemExtent = 30,
                           .itemCount = count,
                           .itemBuilder = [this](BuildContext&, int i) -> WidgetRef {
                             ++builds;
                             return SizedBox({.key = ValueKey(i), .height = 30, .child = Text("row " + std::to_string(i))});
                           },
                           .cacheExtent = 0}));
  }
  int builtRows() const {
    return int(t.findAll(find::byPredicate([](const Widget& w) { return dynamic_cast<const SizedBox*>(&w) && w.key(); }))
                   .size());
  }
};

TEST(Scrolling, WheelScrollsALazyListBuildingOnlyVisibleRows) {
  ListFixture f;
  f.show(100'000);
  EXPECT_EQ(f.builtRows(), 10);
  EXPECT_TRUE(f.t.exists(find::text("row 0")));
  f.t.scrollAt({200, 150}, {0, 150});
  f.t.pump();
  EXPECT_EQ(f.controller.offset(), 150);
  EXPECT_FALSE(f.t.exists(find::text("row 0")));
  EXPECT_TRUE(f.t.exists(find::text("row 5")));
  EXPECT_EQ(f.builtRows(), 10);
  // A row is hit where it shows after scrolling.
  EXPECT_EQ(f.t.getRect(find::byKey(ValueKey(5))).top, 0);
  f.controller.jumpTo(30.0 * 99'990);
  f.t.pump();
  EXPECT_TRUE(f.t.exists(find::text("row 99999")));
  EXPECT_LE(f.builtRows(), 11);
  f.t.scrollAt({200, 150}, {0, 500});  // at the end: nothing moves
  f.t.pump();
  EXPECT_EQ(f.controller.offset(), 30.0 * 100'000 - 300);
}

TEST(Scrolling, RowsOfDifferentHeightsSitEdgeToEdgeWhetherGivenOrMeasured) {
  auto height = [](int i) { return i % 4 == 0 ? 90.0 : 30.0; };  // 180 px per 4 rows
  for (const bool given : {true, false}) {
    SCOPED_TRACE(given ? "extents given" : "extents measured");
    ScrollController controller;
    WidgetTester t{Size{400, 300}};
    int built = 0;
    t.pumpWidget(ListView({.controller = &controller,
                           .itemExtentBuilder = given ? std::function<double(int)>(height) : nullptr,
                           .itemCount = 10'000,
                           .itemBuilder = [&](BuildContext&, int i) -> WidgetRef {
                             ++built;
                             return SizedBox({.key = ValueKey(i), .height = height(i)});
                           },
                           .cacheExtent = 0}));
    if (given) {
      EXPECT_EQ(controller.position().maxScrollExtent(), 10'000 / 4 * 180.0 - 300);
    }
    // Far down and back by the wheel (the rows are blank: the steps land on no content and
    // still scroll); every row shown starts where the one above ends.
    controller.jumpTo(180.0 * 500);
    t.pump();
    for (int step = 0; step < 12; ++step) {
      t.scrollAt({200, 150}, {0, step < 6 ? 70.0 : -110.0});
      t.pump();
      std::vector<std::pair<int, Rect>> shown;
      for (Element* e : t.findAll(find::byPredicate([](const Widget& w) { return dynamic_cast<const SizedBox*>(&w) && w.key(); }))) {
        const int i = dynamic_cast<const detail::ValueKeyImpl<int>&>(*e->widget().key().impl()).value();
        shown.emplace_back(i, t.getRect(find::byKey(ValueKey(i))));
      }
      std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      ASSERT_FALSE(shown.empty());
      EXPECT_LE(shown.size(), 11u) << "only the rows in view are built";
      for (std::size_t k = 0; k + 1 < shown.size(); ++k) {
        EXPECT_EQ(shown[k + 1].first, shown[k].first + 1);
        EXPECT_DOUBLE_EQ(shown[k + 1].second.top, shown[k].second.bottom);
        EXPECT_DOUBLE_EQ(shown[k].second.height(), height(shown[k].first));
      }
      if (given) {
        // The first row shown is the one the offset falls in.
        const double offset = controller.offset();
        const int first = shown.front().first;
        const double top = first / 4 * 180.0 + (first % 4 ? 90 + (first % 4 - 1) * 30.0 : 0);
        EXPECT_LE(top, offset);
        EXPECT_GT(top + height(first), offset);
      }
    }
    EXPECT_EQ(controller.offset(), 180.0 * 500 + 6 * 70 - 6 * 110);
    EXPECT_LT(built, 400) << "rows far from the view are never built";
  }
}

// Rows of one version are built once: a new count builds only the rows that come into view
// and moves the end of the scroll range, whether extents are fixed, given or measured; a
// new version builds the rows in view again. Rows in layers of their own that stay are not
// painted again.
TEST(Scrolling, RowsOfOneVersionStayBuiltWhileOnlyTheCountChanges) {
  enum class Extents { fixed, given, measured };
  struct Case {
    const char* name;
    int before;
    int after;
    bool newVersion;
    int builds;
  };
  // 30 px rows in a 300 px view without a cache extent: rows 0 to 9 show.
  const Case cases[] = {
      {"grows below the view", 20, 40, false, 0},
      {"grows into the view", 4, 12, false, 6},
      {"shrinks into the view", 20, 6, false, 0},
      {"a new version", 20, 40, true, 10},
  };
  for (const Extents extents : {Extents::fixed, Extents::given, Extents::measured}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", extents " + std::to_string(int(extents)));
      ScrollController controller;
      WidgetTester t{Size{400, 300}};
      int builds = 0;
      auto show = [&](int count, std::uint64_t version) {
        t.pumpWidget(ListView({.controller = &controller,
                               .itemExtent = extents == Extents::fixed ? std::optional(30.0) : std::nullopt,
                               .itemExtentBuilder = extents == Extents::given ? std::function<double(int)>([](int) { return 30.0; }) : nullptr,
                               .itemCount = count,
                               .itemBuilder = [&](BuildContext&, int i) -> WidgetRef {
                                 ++builds;
                                 return SizedBox({.key = ValueKey(i), .height = 30, .child = Text("row " + std::to_string(i))});
                               },
                               .cacheExtent = 0,
                               .itemsVersion = version,
                               .addRepaintBoundaries = true}));
      };
      // What the first row's own layer holds: the same picture while it is not painted again.
      auto firstRowPicture = [&] {
        const RenderObject* layered = t.renderObject(find::byKey(ValueKey(0))).parent();
        return layered->layer()->children();
      };
      // Twice, so that measured rows are placed by what they measured.
      show(c.before, 0);
      show(c.before, 1);
      builds = 0;
      const auto picture = firstRowPicture();
      show(c.after, c.newVersion ? 2 : 1);
      EXPECT_EQ(builds, c.builds);
      if (!c.newVersion) EXPECT_EQ(firstRowPicture(), picture);
      EXPECT_EQ(controller.position().maxScrollExtent(), std::max(0, 30 * c.after - 300));
      const int shown = std::min(c.after, 10);
      for (int i = 0; i < shown; ++i) EXPECT_EQ(t.getRect(find::byKey(ValueKey(i))).top, 30.0 * i) << i;
      EXPECT_FALSE(t.exists(find::byKey(ValueKey(shown))));
      // The rows past the old count sit where they belong once scrolled to.
      controller.jumpTo(controller.position().maxScrollExtent());
      t.pump();
      EXPECT_EQ(t.getRect(find::byKey(ValueKey(c.after - 1))).bottom, std::min(300.0, 30.0 * c.after));
    }
  }
}

// A measured row of no height stays in the list's range where it sits, at the top or after
// a scroll, so what it holds later is built and shown.
TEST(Scrolling, AnEmptyMeasuredRowIsBuiltAgainWhenItGainsContent) {
  for (const double scrolled : {0.0, 120.0}) {
    SCOPED_TRACE(scrolled);
    ScrollController controller;
    WidgetTester t{Size{400, 300}};
    const int empty = scrolled == 0 ? 0 : 4;
    auto show = [&](bool filled) {
      t.pumpWidget(ListView({.controller = &controller,
                             .itemCount = 20,
                             .itemBuilder = [&, filled](BuildContext&, int i) -> WidgetRef {
                               if (i == empty && !filled) return SizedBox::shrink();
                               return SizedBox({.key = ValueKey(i), .height = 30});
                             },
                             .cacheExtent = 0}));
    };
    show(false);
    controller.jumpTo(scrolled);
    t.pump();
    show(true);
    ASSERT_TRUE(t.exists(find::byKey(ValueKey(empty))));
    EXPECT_EQ(t.getRect(find::byKey(ValueKey(empty))).height(), 30);
  }
}

/// A row that counts its own builds in its state, so a test can tell a kept element
/// from one made anew.
class CountingRow final : public StatefulWidget {
 public:
  CountingRow(Key key, std::string label) : StatefulWidget(std::move(key)), label(std::move(label)) {}
  std::unique_ptr<StateBase> createState() const override;
  std::string label;
};

class CountingRowState final : public State<CountingRow> {
 public:
  WidgetRef build(BuildContext&) override {
    ++builds;
    return SizedBox({.height = 30, .child = Text(widget().label + " #" + std::to_string(builds))});
  }
  int builds = 0;
};

std::unique_ptr<StateBase> CountingRow::createState() const { return std::make_unique<CountingRowState>(); }

/// A list of counting rows, keyed by their ids, in a tester of its own.
struct CountingList {
  WidgetTester t{Size{400, 300}};
  int keptRows = 0;
  bool rowLayers = false;

  void show(std::vector<std::string> ids) {
    t.pumpWidget(ListView({.itemExtent = 30,
                           .itemCount = int(ids.size()),
                           .itemBuilder = [ids](BuildContext&, int i) -> WidgetRef {
                             const auto& id = ids[std::size_t(i)];
                             return CountingRow(ValueKey(id), id);
                           },
                           .cacheExtent = 0,
                           .keptRows = keptRows,
                           .addRepaintBoundaries = rowLayers}));
  }
  /// The state of row `id` while it is mounted, else nullptr.
  CountingRowState* stateOf(const std::string& id) {
    if (!t.exists(find::byKey(ValueKey(id)))) return nullptr;
    return &static_cast<CountingRowState&>(static_cast<StatefulElement&>(t.element(find::byKey(ValueKey(id)))).state());
  }
  /// Whether a screen reader finds a row of `id` (its text begins "id #").
  bool readable(const std::string& id) {
    bool found = false;
    t.binding().semanticsOwner().tree().visit([&](const SemanticsNode& n) {
      if (n.label().rfind(id + " #", 0) == 0) found = true;
    });
    return found;
  }
};

// Whether or not each row has a layer of its own.
TEST(Scrolling, AKeyedRowKeepsItsElementAndStateWhenItsIndexMoves) {
  for (const bool rowLayers : {false, true}) {
    SCOPED_TRACE(rowLayers ? "rows in layers" : "rows painted with the list");
    CountingList list{.rowLayers = rowLayers};
    WidgetTester& t = list.t;
    auto show = [&list](std::vector<std::string> ids) { list.show(std::move(ids)); };
    auto stateOf = [&list](const std::string& id) { return list.stateOf(id); };
    show({"a", "b", "c", "d", "e"});
    CountingRowState* c = stateOf("c");
    CountingRowState* e = stateOf("e");
    ASSERT_NE(c, nullptr);
    // "c" moves up two places and "e" to the top; "b" leaves; "x" is new. The rows that stay
    // keep their states (built again with their new widgets, not made anew).
    show({"e", "c", "x", "a", "d"});
    EXPECT_EQ(stateOf("c"), c);
    EXPECT_EQ(stateOf("e"), e);
    EXPECT_EQ(stateOf("b"), nullptr);
    EXPECT_EQ(t.getRect(find::byKey(ValueKey(std::string("e")))).top, 0);
    EXPECT_EQ(t.getRect(find::byKey(ValueKey(std::string("c")))).top, 30);
    EXPECT_EQ(t.getRect(find::byKey(ValueKey(std::string("d")))).top, 120);
    EXPECT_EQ(c->builds, 2);
    EXPECT_TRUE(t.exists(find::text("c #2")));
    EXPECT_TRUE(t.exists(find::text("x #1")));
    // A key that comes back from beyond the built range takes a new element.
    show({"b", "e"});
    EXPECT_EQ(stateOf("e"), e);
    EXPECT_TRUE(t.exists(find::text("b #1")));
  }
}

/// How many pixels of what `partial` shows now differ from a fresh tester's first frame
/// of `widget` at the same size.
int pixelsApartFromAFreshFrame(WidgetTester& partial, WidgetRef widget) {
  const Image a = partial.capture();
  WidgetTester whole{a.size()};
  whole.pumpWidget(std::move(widget));
  const Image b = whole.capture();
  if (a.size() != b.size()) return a.width() * a.height();
  int different = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) different += a.pixel(x, y) != b.pixel(x, y);
  return different;
}

TEST(Scrolling, RowsRepaintedInPartDrawWhatAWholeFrameDraws) {
  // Each row is a repaint boundary, as a long list's rows are: a reorder repaints where
  // rows changed or moved and keeps the rest of the last frame.
  auto list = [](std::vector<int> ids) {
    return ListView({.itemExtent = 30,
                     .itemCount = int(ids.size()),
                     .itemBuilder = [ids](BuildContext&, int i) -> WidgetRef {
                       const int id = ids[std::size_t(i)];
                       return RepaintBoundary(
                           {.key = ValueKey(id),
                            .child = ColoredBox({.color = Color(0xFF203040u + std::uint32_t(id) * 0x00101010u),
                                                 .child = Text("row " + std::to_string(id))})});
                     },
                     .cacheExtent = 0});
  };
  const std::vector<std::vector<int>> steps{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                                            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},  // nothing changes
                                            {0, 1, 2, 5, 4, 3, 6, 7, 8, 9},  // two rows trade places
                                            {0, 1, 2, 4, 6, 7, 8, 9, 11},    // rows leave, one joins
                                            {9, 1, 2}};
  WidgetTester partial{Size{400, 300}};
  for (std::size_t n = 0; n < steps.size(); ++n) {
    partial.pumpWidget(list(steps[n]));
    EXPECT_EQ(pixelsApartFromAFreshFrame(partial, list(steps[n])), 0) << "step " << n;
    const Rect damage = partial.host().lastDamage();
    if (n == 1) EXPECT_TRUE(damage.isEmpty()) << "step " << n;
    // The three rows above the first change are not drawn again (the damage reaches a
    // pixel past the edge of what changed, for antialiasing).
    if (n == 2 || n == 3) EXPECT_GE(damage.top, 89) << "step " << n;
  }
}

TEST(Scrolling, KeptRowsShownAgainDrawWhatAWholeFrameDraws) {
  // Rows that a rebuild leaves are parked (two at most, the latest) and come back with
  // their layers; a row that returns changed, moved, or over its neighbour (drawn 12 px
  // below its place) is drawn as a fresh frame draws it.
  struct Shown {
    int id;
    int look = 0;
  };
  auto list = [](std::vector<Shown> rows) {
    return ListView({.itemExtent = 30,
                     .itemCount = int(rows.size()),
                     .itemBuilder = [rows](BuildContext&, int i) -> WidgetRef {
                       const Shown row = rows[std::size_t(i)];
                       WidgetRef box = ColoredBox({.color = Color(0xC0204060u + std::uint32_t(row.id) * 0x00101010u +
                                                                 std::uint32_t(row.look) * 0x00300000u),
                                                   .child = Text("row " + std::to_string(row.id))});
                       if (row.id == 7) box = Transform::translate({0, 12}, box);
                       return RepaintBoundary({.key = ValueKey(row.id), .child = box});
                     },
                     .cacheExtent = 0,
                     .keptRows = 2});
  };
  const std::vector<std::vector<Shown>> steps{
      {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}},
      {{0}, {1}, {12}, {13}, {4}, {5}, {14}, {15}, {8}, {9}},  // 2, 3, 6, 7 leave; 6 and 7 stay parked
      {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}},      // 6 and 7 come back, 2 and 3 anew
      {{15}, {7}, {14, 1}, {0}, {6}},                          // parked rows return moved, one changed
      {{7}, {15}},                                             // rows go; the one drawn over the next moves up
      {{14, 1}, {7}, {6}, {15}}};
  WidgetTester partial{Size{400, 300}};
  for (std::size_t n = 0; n < steps.size(); ++n) {
    partial.pumpWidget(list(steps[n]));
    EXPECT_EQ(pixelsApartFromAFreshFrame(partial, list(steps[n])), 0) << "step " << n;
  }
}

TEST(Scrolling, AParkedRowKeepsItsStateButIsNeitherHitNorLaidOut) {
  CountingList list{.keptRows = 2};
  WidgetTester& t = list.t;
  auto show = [&list](std::vector<std::string> ids) { list.show(std::move(ids)); };
  auto stateOf = [&list](const std::string& id) { return list.stateOf(id); };
  show({"a", "b", "c", "d", "e"});
  CountingRowState* c = stateOf("c");
  CountingRowState* d = stateOf("d");
  ASSERT_NE(c, nullptr);
  // "b", "c" and "d" leave; the last two stay parked, "b" goes.
  show({"a", "x", "e"});
  EXPECT_EQ(stateOf("b"), nullptr);
  EXPECT_EQ(stateOf("c"), c);
  // What shows at the rows' places is hit there; the parked rows are hit nowhere.
  for (const double y : {15.0, 45.0, 75.0, 105.0, 135.0}) {
    for (RenderObject* hit : t.hitTest({200, y})) {
      EXPECT_NE(hit, t.element(find::byKey(ValueKey(std::string("c")))).findRenderObject()) << y;
      EXPECT_NE(hit, t.element(find::byKey(ValueKey(std::string("d")))).findRenderObject()) << y;
    }
  }
  EXPECT_TRUE(t.exists(find::text("x #1")));
  // Nor does a screen reader find them.
  EXPECT_TRUE(list.readable("x"));
  EXPECT_FALSE(list.readable("c"));
  EXPECT_FALSE(list.readable("d"));
  // Back in the list, the parked rows take their states again, "b" a new one.
  show({"d", "b", "c"});
  EXPECT_EQ(stateOf("c"), c);
  EXPECT_EQ(stateOf("d"), d);
  EXPECT_NE(stateOf("b"), nullptr);
  EXPECT_TRUE(t.exists(find::text("b #1")));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey(std::string("d")))).top, 0);
  EXPECT_EQ(t.getRect(find::byKey(ValueKey(std::string("c")))).top, 60);
  EXPECT_TRUE(list.readable("c"));
}

TEST(Scrolling, AParkedRowThatRebuildsIntoAnotherBoxStaysParked) {
  // While "b" is parked its builder switches to another kind of box; the new box must not
  // take the place of the row shown at the index "b" left.
  ValueNotifier<bool> coloured(false);
  WidgetTester t{Size{400, 300}};
  auto show = [&](std::vector<std::string> ids) {
    t.pumpWidget(ListView({.itemExtent = 30,
                           .itemCount = int(ids.size()),
                           .itemBuilder = [ids, &coloured](BuildContext&, int i) -> WidgetRef {
                             const std::string id = ids[std::size_t(i)];
                             if (id != "b") return SizedBox({.key = ValueKey(id), .height = 30, .child = Text(id)});
                             return ListenableBuilder({.key = ValueKey(id),
                                                       .listenable = &coloured,
                                                       .builder = [&coloured](BuildContext&, const WidgetRef&) -> WidgetRef {
                                                         if (coloured.value()) {
                                                           return ColoredBox({.color = Color(0xFF335577), .child = Text("b coloured")});
                                                         }
                                                         return SizedBox({.height = 30, .child = Text("b plain")});
                                                       }});
                           },
                           .cacheExtent = 0,
                           .keptRows = 4}));
  };
  show({"a", "b", "c"});
  show({"a", "x", "c"});
  coloured.setValue(true);
  t.pump();
  EXPECT_EQ(t.getRect(find::text("x")).top, 30);
  EXPECT_FALSE(t.hitTest({200, 45}).empty());
  show({"a", "b", "c"});
  EXPECT_TRUE(t.exists(find::text("b coloured")));
  EXPECT_EQ(t.getRect(find::text("b coloured")).top, 30);
  EXPECT_EQ(t.getRect(find::text("c")).top, 60);
  const auto hits = t.hitTest({200, 45});
  EXPECT_EQ(std::find(hits.begin(), hits.end(), t.element(find::byKey(ValueKey(std::string("x")))).findRenderObject()),
            hits.end());
}

TEST(Scrolling, ControllerAnimatesOnFramesAndTellsListeners) {
  ListFixture f;
  f.show(100);
  std::vector<double> seen;
  auto sub = f.controller.addListener([&] { seen.push_back(f.controller.offset()); });
  f.controller.animateTo(600, 200ms);
  f.t.pump();
  for (int i = 0; i < 20; ++i) f.t.pump(16ms);
  EXPECT_EQ(f.controller.offset(), 600);
  EXPECT_GT(seen.size(), 5u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  f.controller.jumpTo(-50);  // clamped
  EXPECT_EQ(f.controller.offset(), 0);
}

TEST(Scrolling, TouchDragsScrollButMouseDragsDoNotAndBouncingSpringsBack) {
  ListFixture f;
  f.show(100, std::make_shared<BouncingScrollPhysics>());
  f.t.dragFrom({200, 200}, {0, -100}, 5, PointerDeviceKind::mouse);
  f.t.pumpAndSettle();
  EXPECT_EQ(f.controller.offset(), 0);
  f.t.dragFrom({200, 250}, {0, -100}, 5, PointerDeviceKind::touch);
  f.t.pumpAndSettle();
  EXPECT_GT(f.controller.offset(), 50);
  f.controller.jumpTo(0);
  f.t.pump();
  auto g = f.t.startGesture({200, 50}, PointerDeviceKind::touch);
  for (int i = 0; i < 5; ++i) {
    f.t.pump(16ms);
    g.moveBy({0, 40});
  }
  EXPECT_LT(f.controller.offset(), 0) << "dragged past the start with resistance";
  EXPECT_GT(f.controller.offset(), -160);
  g.up();
  f.t.pumpAndSettle();
  EXPECT_NEAR(f.controller.offset(), 0, 0.5);
}

TEST(Scrolling, ABouncingFlingThatCarriesPastTheEdgeSpringsBackAndSaysSo) {
  ListFixture f;
  f.show(100, std::make_shared<BouncingScrollPhysics>());
  f.controller.jumpTo(200);
  f.t.pump();
  std::vector<double> seen;
  auto sub = f.controller.addListener([&] { seen.push_back(f.controller.offset()); });
  // A quick flick towards the start, from close to it.
  auto g = f.t.startGesture({200, 50}, PointerDeviceKind::touch);
  for (int i = 0; i < 4; ++i) {
    f.t.pump(8ms);
    g.moveBy({0, 25});
  }
  g.up();
  f.t.pumpAndSettle();
  ASSERT_FALSE(seen.empty());
  EXPECT_LT(*std::min_element(seen.begin(), seen.end()), 0) << "the fling carried past the start";
  EXPECT_NEAR(f.controller.offset(), 0, 0.5);
  EXPECT_NEAR(seen.back(), 0, 0.5) << "listeners hear where the content came to rest";
}

TEST(Scrolling, NestedScrollViewsPassWheelStepsOutwardAtTheirEnds) {
  ScrollController outer, inner;
  WidgetTester t{Size{400, 300}};
  t.pumpWidget(SingleChildScrollView(
      {.controller = &outer,
       .child = Column({.children = {SizedBox({.height = 200,
                                               .child = ListView({.controller = &inner,
                                                                  .itemExtent = 50,
                                                                  .itemCount = 6,
                                                                  .itemBuilder = [](BuildContext&, int i) -> WidgetRef {
                                                                    return Text("inner " + std::to_string(i));
                                                                  }})}),
                                     SizedBox({.height = 600})}})}));
  t.scrollAt({200, 100}, {0, 80});
  t.pump();
  EXPECT_EQ(inner.offset(), 80);
  EXPECT_EQ(outer.offset(), 0);
  t.scrollAt({200, 100}, {0, 80});  // the inner list reaches its end (100)
  t.pump();
  t.scrollAt({200, 100}, {0, 80});
  t.pump();
  EXPECT_EQ(inner.offset(), 100);
  EXPECT_EQ(outer.offset(), 80);
}

TEST(Scrolling, ASidewaysScrollViewInAVerticalOneTakesItsChildsHeightAndScrolls) {
  ScrollController sideways;
  WidgetTester t{Size{400, 300}};
  t.pumpWidget(SingleChildScrollView({.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .children = {SingleChildScrollView(
                                                                        {.key = ValueKey(1),
                                                                         .scrollDirection = Axis::horizontal,
                                                                         .controller = &sideways,
                                                                         .child = SizedBox({.key = ValueKey(2),
                                                                                            .width = 900,
                                                                                            .height = 120})}),
                                                                    SizedBox({.key = ValueKey(3), .height = 40})}})}));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey(1))), Rect::fromLTWH(0, 0, 400, 120));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey(3))).top, 120);
  t.scrollAt({200, 60}, {100, 0});
  t.pump();
  EXPECT_EQ(sideways.offset(), 100);
  EXPECT_EQ(t.getRect(find::byKey(ValueKey(2))).left, -100);
}

TEST(Scrolling, EnsureVisibleAndKeyboardPagingWhileFocusIsInside) {
  ScrollController controller;
  FocusNode node;
  WidgetTester t{Size{400, 300}};
  t.pumpWidget(DefaultShortcutsAndActions(
      {.child = ListView({.controller = &controller,
                          .children = {
                              FocusableActionDetector({.focusNode = &node, .child = SizedBox({.height = 40})}),
                              SizedBox({.height = 1000}),
                              SizedBox({.key = ValueKey("target"), .height = 40}),
                              SizedBox({.height = 1000}),
                          }})}));
  t.pump();
  node.requestFocus();
  t.pump();
  EXPECT_TRUE(t.sendKeyEvent(LogicalKeyboardKey::pageDown));
  t.pump();
  EXPECT_EQ(controller.offset(), 240);
  controller.jumpTo(1000);
  t.pump();
  Scrollable::ensureVisible(t.element(find::byKey(ValueKey("target"))), 0.5);
  t.pump();
  EXPECT_EQ(controller.offset(), 1040 - (300 - 40) / 2.0);
}

}  // namespace
}  // namespace tarvik::engine

#include "engine/scrolling/raw_scrollbar.hpp"

namespace tarvik::engine {
namespace {

TEST(Scrolling, ScrollbarThumbDragsTheContentAndATrackPressPages) {
  ScrollController controller;
  WidgetTester t{Size{400, 300}};
  std::vector<bool> hover;
  t.pumpWidget(RawScrollbar({.controller = &controller,
                             .thumbVisibility = true,
                             .thickness = 8,
                             .onHoverChanged = [&](bool h) { hover.push_back(h); },
                             .child = ListView({.controller = &controller,
                                                .itemExtent = 30,
                                                .itemCount = 100,
                                                .itemBuilder = [](BuildContext&, int i) -> WidgetRef {
                                                  return Text("row " + std::to_string(i));
                                                }})}));
  t.pump();
  // 300 of 3000 px show: the thumb is 30 px long at the top of a 300 px track.
  t.hover({396, 15});
  EXPECT_EQ(hover, std::vector<bool>{true});
  t.dragFrom({396, 15}, {0, 135}, 5);
  t.pump();
  EXPECT_NEAR(controller.offset(), 2700 * 135 / 270.0, 0.5);
  t.hover({200, 150});
  EXPECT_EQ(hover, (std::vector<bool>{true, false}));
  const double before = controller.offset();
  t.tapAt({396, 290});  // below the thumb: a page down
  t.pumpAndSettle();
  EXPECT_NEAR(controller.offset(), before + 240, 0.5);
}

TEST(Scrolling, AHiddenScrollbarAsksForNoFrameAndShowsWhereTheContentIs) {
  auto bar = [](ScrollController& controller, int rows) {
    return RawScrollbar({.controller = &controller,
                         .thickness = 8,
                         .thumbColor = Color(0xFFFF0000),
                         .child = ListView({.controller = &controller,
                                            .itemExtent = 30,
                                            .itemCount = rows,
                                            .itemBuilder = [](BuildContext&, int i) -> WidgetRef {
                                              return Text("row " + std::to_string(i));
                                            }})});
  };
  {
    // The list's first layout tells the hidden bar its metrics: nothing to draw, so no
    // second frame.
    ScrollController controller;
    WidgetTester t{Size{400, 300}};
    t.pumpWidget(bar(controller, 5));
    EXPECT_FALSE(t.host().frameRequested());
  }
  ScrollController controller;
  WidgetTester t{Size{400, 300}};
  t.pumpWidget(bar(controller, 100));
  t.pump();
  EXPECT_NE(t.capture().pixel(396, 15), Color(0xFFFF0000).value);
  t.scrollAt({200, 150}, {0, 1350});
  t.pump();
  t.pump(std::chrono::milliseconds(300));  // faded in
  // Half of the 2,700 px that scroll: the 30 px thumb is half way down the 270 px it moves.
  EXPECT_EQ(t.capture().pixel(396, 150), Color(0xFFFF0000).value);
  EXPECT_NE(t.capture().pixel(396, 15), Color(0xFFFF0000).value);
}

}  // namespace
}  // namespace tarvik::engine

namespace tarvik::engine {
namespace {

TEST(Scrolling, TabIntoARowBelowTheViewportScrollsItJustIntoView) {
  ScrollController controller;
  FocusNode first;
  WidgetTester t{Size{400, 300}};
  WidgetList rows;
  for (int i = 0; i < 20; ++i)
    rows.push_back(FocusableActionDetector({.focusNode = i == 0 ? &first : nullptr, .child = SizedBox({.height = 40})}));
  t.pumpWidget(DefaultShortcutsAndActions({.child = ListView({.controller = &controller, .children = rows})}));
  first.requestFocus();
  t.pump();
  for (int i = 0; i < 7; ++i) {
    t.sendKeyEvent(LogicalKeyboardKey::tab);
    t.pump();
  }
  // Row 7 spans 280..320: its end is brought to the viewport's end.
  EXPECT_EQ(controller.offset(), 20);
  t.sendKeyEvent(LogicalKeyboardKey::tab, {.shift = true});
  t.pump();
  EXPECT_EQ(controller.offset(), 20) << "row 6 already shows";
  controller.jumpTo(240);
  t.pump();
  t.sendKeyEvent(LogicalKeyboardKey::tab, {.shift = true});  // row 5 (200..240), above the view
  t.pump();
  EXPECT_EQ(controller.offset(), 200);
}

}  // namespace
}  // namespace tarvik::engine
