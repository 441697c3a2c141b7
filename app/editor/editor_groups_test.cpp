#include "app/editor/editor_groups_dnd.hpp"
#include "app/editor/editor_groups_view.hpp"
#include "app/editor/editor_stack_page.hpp"

#include "app/contracts/testing/contract_fakes.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/dnd/draggable.hpp"
#include "engine/focus/focus_manager.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::editor_groups_test {

using engine::Offset;
using engine::Rect;
using engine::Size;

TEST(EditorDropZone, EachEdgeOwnsAQuarterBandAndTiesGoLeftRightUpDown) {
  struct Case {
    Offset at;
    Size body;
    EditorDropZone want;
  };
  const Size body{800, 600};
  for (const Case& c : std::vector<Case>{
           {{150, 300}, body, EditorDropZone::left},
           {{400, 300}, body, EditorDropZone::center},
           {{100, 75}, body, EditorDropZone::left},    // fx and fy tie
           {{700, 525}, body, EditorDropZone::right},  // 1 - fx and 1 - fy tie
           {{400, 10}, body, EditorDropZone::up},
           {{400, 590}, body, EditorDropZone::down},
           {{200, 300}, body, EditorDropZone::center},  // exactly a quarter is not inside the band
           {{-50, 300}, body, EditorDropZone::left},    // outside: clamped onto the edge
           {{400, 900}, body, EditorDropZone::down},
           {{10, 10}, {0, 600}, EditorDropZone::center},
           {{10, 10}, {800, -1}, EditorDropZone::center},
       }) {
    SCOPED_TRACE(::testing::Message() << c.at.dx << "," << c.at.dy << " in " << c.body.width << "x" << c.body.height);
    EXPECT_EQ(editorDropZoneOf(c.at, c.body), c.want);
  }
}

TEST(EditorDropZone, PreviewIsTheHalfTheNewGroupWouldGet) {
  const Size s{800, 600};
  for (auto [zone, want] : std::vector<std::pair<EditorDropZone, Rect>>{
           {EditorDropZone::center, Rect::fromLTRB(0, 0, 800, 600)},
           {EditorDropZone::left, Rect::fromLTRB(0, 0, 400, 600)},
           {EditorDropZone::right, Rect::fromLTRB(400, 0, 800, 600)},
           {EditorDropZone::up, Rect::fromLTRB(0, 0, 800, 300)},
           {EditorDropZone::down, Rect::fromLTRB(0, 300, 800, 600)}}) {
    EXPECT_EQ(previewIn(zone, s), want) << platform::enumValueName(zone);
  }
}

/// The editor area over a real editor session, wired as the workbench wires it: drops
/// become move and split requests, with the copy flag read from Alt at the drop.
class GroupsHarness {
 public:
  explicit GroupsHarness(Size size = {800, 600}) : t(size) {
    views::registerTarvikIcons();
    store.files = {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}};
    for (const char* key : {"a.txt", "b.txt", "c.txt"}) t.loop().runUntilComplete(session.openDocument(key, key));
    show();
  }

  /// Rebuilds the editor area from the session's current state.
  void show() {
    if (shown_) {
      version_.setValue(version_.value() + 1);
    } else {
      shown_ = true;
      t.pumpWidget(kit::KuvoApp(
          {.home = engine::ListenableBuilder(
               {.listenable = &version_,
                .builder = [this](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
                  return TarvikEditorGroupsView(
                      {.layout = session.state().layout,
                       .pageBuilder = [this](engine::BuildContext&, const EditorGroup& g) { return page(g); }});
                }}),
           .theme = views::TarvikTheme::dark(),
           .darkTheme = views::TarvikTheme::dark(),
           .themeMode = CoreThemeMode::dark}));
    }
    t.pumpAndSettle();
  }

  /// Tab titles per group, in tree order.
  std::vector<std::vector<std::string>> groups() const {
    std::vector<std::vector<std::string>> out;
    for (const EditorGroup& g : session.state().layout.groupsInOrder()) {
      std::vector<std::string> tabs;
      for (const EditorTabId& tab : g.tabs) tabs.push_back(std::get<EditorFileTabId>(tab).pathKey);
      out.push_back(tabs);
    }
    return out;
  }

  Rect tabRect(const std::string& pathKey, std::size_t which = 0) {
    const auto all = t.findAll(engine::find::byKey(engine::ValueKey("tarvik.editor.tab.file:" + pathKey)));
    if (all.size() <= which) {
      ADD_FAILURE() << "no tab " << pathKey;
      return {};
    }
    auto* box = dynamic_cast<engine::RenderBox*>(all[which]->findRenderObject());
    const Offset o = box->localToGlobal({});
    return Rect::fromLTRB(o.dx, o.dy, o.dx + box->size().width, o.dy + box->size().height);
  }

  Rect bodyRect(int groupId) {
    return t.getRect(engine::find::byKey(engine::ValueKey("tarvik.editor.body_drop_target." + std::to_string(groupId))));
  }

  /// Presses on the tab, moves past the drag slop and on to `to`, leaving the pointer down.
  engine::TestGesture startDrag(const std::string& pathKey, Offset to, bool alt = false, std::size_t which = 0) {
    if (alt) t.sendKeyDown(engine::LogicalKeyboardKey::altLeft, {.alt = true});
    const Offset from = tabRect(pathKey, which).center();
    engine::TestGesture g = t.startGesture(from);
    g.moveBy({0, 12});
    t.pump();
    for (int i = 1; i <= 4; ++i) {
      g.moveTo(from + (to - from) * (i / 4.0));
      t.pump();
    }
    t.pumpAndSettle();
    return g;
  }

  void drag(const std::string& pathKey, Offset to, bool alt = false, std::size_t which = 0) {
    engine::TestGesture g = startDrag(pathKey, to, alt, which);
    g.up();
    if (alt) t.sendKeyUp(engine::LogicalKeyboardKey::altLeft);
    t.pumpAndSettle();
    show();
  }

  // Before the tester, so that it outlives the tree that listens to it.
  engine::ValueNotifier<int> version_{0};
  bool shown_ = false;
  engine::WidgetTester t;
  testing::FakeHumanEditStore store;
  DocumentBufferRegistry registry{t.clock()};
  EditorSessionBloc session{t.loop().executor(), registry, store};

 private:
  bool altHeld() {
    auto& focus = t.binding().focusManager();
    return focus.isPressed(engine::LogicalKeyboardKey::altLeft) || focus.isPressed(engine::LogicalKeyboardKey::altRight);
  }

  engine::WidgetRef page(const EditorGroup& g) {
    const EditorLayout& layout = session.state().layout;
    const int id = g.id;
    EditorTabDnd dnd{
        .groupId = id,
        .onMoveToIndex =
            [this, id](const EditorTabDrag& d, int index) {
              session.add(MoveTabRequested{d.tabId, id, d.sourceGroupId, index, altHeld()});
            },
        .onDropZone =
            [this, id](const EditorTabDrag& d, EditorDropZone zone) {
              static constexpr EditorSplitDirection kDirections[] = {EditorSplitDirection::left, EditorSplitDirection::left,
                                                                      EditorSplitDirection::right, EditorSplitDirection::up,
                                                                      EditorSplitDirection::down};
              if (zone == EditorDropZone::center) {
                session.add(MoveTabRequested{d.tabId, id, d.sourceGroupId, std::nullopt, altHeld()});
              } else {
                session.add(
                    SplitTabRequested{d.tabId, id, kDirections[static_cast<int>(zone)], d.sourceGroupId, altHeld()});
              }
            },
        .isActiveGroup = id == layout.activeGroupId(),
        .isSplit = layout.isSplit()};
    return TarvikEditorStackPage({.tabs = EditorSessionBloc::editorTabsOfGroup(session.state(), registry, g, nullptr),
                                  .activeIndex = EditorSessionBloc::activeIndexOfGroup(g),
                                  .dnd = dnd,
                                  .onSelectTab = [](int) {},
                                  .onCloseTab = [](const EditorTabId&) {}});
  }
};

using Groups = std::vector<std::vector<std::string>>;

TEST(EditorTabDrag, ReordersWithinAStripByTheHalfOfTheTabUnderThePointer) {
  GroupsHarness h;
  ASSERT_EQ(h.groups(), (Groups{{"a.txt", "b.txt", "c.txt"}}));
  const Rect b = h.tabRect("b.txt");
  // Right half of the tab to its right: after it. The strip around the tab is no free end.
  engine::TestGesture g = h.startDrag("a.txt", {b.right - 4, b.center().dy});
  EXPECT_TRUE(h.t.exists(engine::find::byKey(engine::ValueKey(std::string("tarvik.editor.tab_insert_mark.file:b.txt")))));
  EXPECT_FALSE(h.t.exists(engine::find::byKey(engine::ValueKey(std::string("tarvik.editor.tab_strip_drop_tint.1")))));
  g.up();
  h.t.pumpAndSettle();
  h.show();
  EXPECT_EQ(h.groups(), (Groups{{"b.txt", "a.txt", "c.txt"}}));
  const Rect first = h.tabRect("b.txt");
  h.drag("c.txt", {first.left + 4, first.center().dy});  // left half: before it
  EXPECT_EQ(h.groups(), (Groups{{"c.txt", "b.txt", "a.txt"}}));
}

TEST(EditorTabDrag, SplitsMovesToTheFreeEndAndCopiesWithAlt) {
  GroupsHarness h;
  Rect body = h.bodyRect(1);
  h.drag("b.txt", {body.right - 10, body.center().dy});
  EXPECT_EQ(h.groups(), (Groups{{"a.txt", "c.txt"}, {"b.txt"}}));
  ASSERT_EQ(h.session.state().layout.groupIdsInOrder().size(), 2u);
  const int second = h.session.state().layout.groupIdsInOrder()[1];

  // The free end of the second group's strip appends.
  const Rect strip = h.t.getRect(
      engine::find::byKey(engine::ValueKey("tarvik.editor.tab_strip_drop_target." + std::to_string(second))));
  engine::TestGesture g = h.startDrag("a.txt", {strip.right - 10, strip.center().dy});
  EXPECT_TRUE(h.t.exists(engine::find::byKey(engine::ValueKey("tarvik.editor.tab_strip_drop_tint." + std::to_string(second)))));
  g.up();
  h.t.pumpAndSettle();
  h.show();
  EXPECT_EQ(h.groups(), (Groups{{"c.txt"}, {"b.txt", "a.txt"}}));

  // With Alt held at the drop the tab also stays where it was.
  body = h.bodyRect(second);
  h.drag("c.txt", body.center(), /*alt=*/true);
  EXPECT_EQ(h.groups(), (Groups{{"c.txt"}, {"b.txt", "a.txt", "c.txt"}}));
}

TEST(EditorTabDrag, AltReleasedBeforeTheDropMovesAndDropsOnTheOnlyTabsOwnBodyDoNothing) {
  GroupsHarness h;
  Rect body = h.bodyRect(1);
  h.drag("c.txt", {body.center().dx, body.bottom - 10});
  ASSERT_EQ(h.groups(), (Groups{{"a.txt", "b.txt"}, {"c.txt"}}));
  const int second = h.session.state().layout.groupIdsInOrder()[1];

  // The only tab of a group over its own body: refused, no preview, nothing happens.
  body = h.bodyRect(second);
  engine::TestGesture own = h.startDrag("c.txt", {body.left + 10, body.center().dy});
  for (const char* zone : {"center", "left", "right", "up", "down"}) {
    EXPECT_FALSE(h.t.exists(engine::find::byKey(engine::ValueKey(std::string("tarvik.editor.drop_preview.") + zone))));
  }
  own.up();
  h.t.pumpAndSettle();
  h.show();
  EXPECT_EQ(h.groups(), (Groups{{"a.txt", "b.txt"}, {"c.txt"}}));

  // Alt at the start shows the copy mark; released before the drop, the drop moves.
  engine::TestGesture g = h.startDrag("a.txt", body.center(), /*alt=*/true);
  EXPECT_TRUE(h.t.exists(engine::find::byKey(engine::ValueKey(std::string("tarvik.editor.tab_copy_mark")))));
  h.t.sendKeyUp(engine::LogicalKeyboardKey::altLeft);
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.t.exists(engine::find::byKey(engine::ValueKey(std::string("tarvik.editor.tab_copy_mark")))));
  g.up();
  h.t.pumpAndSettle();
  h.show();
  EXPECT_EQ(h.groups(), (Groups{{"b.txt"}, {"c.txt", "a.txt"}}));
}

TEST(TarvikEditorGroupsView, AGroupKeepsItsPageWhenTheTreeAroundItChangesShape) {
  GroupsHarness h;
  const engine::Finder chipOfA = engine::find::byKey(engine::ValueKey(std::string("tarvik.editor.tab.file:a.txt")));
  const engine::StateBase* before = &h.t.state<engine::StateBase>(chipOfA);
  const Rect body = h.bodyRect(1);
  h.drag("c.txt", {body.right - 10, body.center().dy});
  ASSERT_EQ(h.groups(), (Groups{{"a.txt", "b.txt"}, {"c.txt"}}));
  // The first group now sits inside a split, under its global key, with the same state.
  EXPECT_EQ(&h.t.state<engine::StateBase>(chipOfA), before);
  EXPECT_TRUE(h.t.exists(engine::find::byKey(engine::ValueKey(std::string("tarvik.editor.split.horizontal.1")))));

  // Its only tab moved back, the second group goes away; the first keeps its page.
  h.drag("c.txt", h.bodyRect(1).center());
  ASSERT_EQ(h.groups(), (Groups{{"a.txt", "b.txt", "c.txt"}}));
  EXPECT_EQ(&h.t.state<engine::StateBase>(chipOfA), before);
}

TEST(TarvikEditorGroupsView, AResizedSplitKeepsItsFractionsWhenAGroupOutsideItSplits) {
  GroupsHarness h;
  h.drag("b.txt", {h.bodyRect(1).right - 10, h.bodyRect(1).center().dy});
  const int second = h.session.state().layout.groupIdsInOrder()[1];
  h.drag("c.txt", {h.bodyRect(second).center().dx, h.bodyRect(second).bottom - 10});
  ASSERT_EQ(h.groups(), (Groups{{"a.txt"}, {"b.txt"}, {"c.txt"}}));

  // The divider between the second and the third group, 120 down.
  const double half = h.bodyRect(second).height();
  engine::TestGesture divider = h.t.startGesture({h.bodyRect(second).center().dx, h.bodyRect(second).bottom});
  for (int i = 0; i < 8; ++i) {
    divider.moveBy({0, 15});
    h.t.pump();
  }
  divider.up();
  h.t.pumpAndSettle();
  const double resized = h.bodyRect(second).height();
  ASSERT_GT(resized, half + 100);

  // A copy of b splits the first group to its left: the tree around the resized split
  // changes shape, its own leaves do not.
  h.drag("b.txt", {h.bodyRect(1).left + 10, h.bodyRect(1).center().dy}, /*alt=*/true);
  ASSERT_EQ(h.groups(), (Groups{{"b.txt"}, {"a.txt"}, {"b.txt"}, {"c.txt"}}));
  EXPECT_EQ(h.bodyRect(second).height(), resized);
}

TEST(EditorTabDragGolden, ZonePreviewsInsertMarksAndTheCopyMark) {
  engine::ReducedMotion::Scope motion(true);
  struct Case {
    std::string name;
    std::string tab;
    // Where the pointer rests, from the body's or the tab's rectangle.
    std::function<Offset(GroupsHarness&)> at;
    bool alt = false;
  };
  const auto inBody = [](double fx, double fy) {
    return [fx, fy](GroupsHarness& h) {
      const Rect r = h.bodyRect(h.session.state().layout.groupIdsInOrder().back());
      return Offset{r.left + (r.right - r.left) * fx, r.top + (r.bottom - r.top) * fy};
    };
  };
  const std::vector<Case> cases{
      {"editor_drop_preview_center", "b.txt", inBody(0.5, 0.5), false},
      {"editor_drop_preview_left", "b.txt", inBody(0.1, 0.5), false},
      {"editor_drop_preview_right", "b.txt", inBody(0.9, 0.5), false},
      {"editor_drop_preview_up", "b.txt", inBody(0.5, 0.1), false},
      {"editor_drop_preview_down", "b.txt", inBody(0.5, 0.9), false},
      {"editor_tab_insert_before", "a.txt", [](GroupsHarness& h) {
         const Rect r = h.tabRect("c.txt");
         return Offset{r.left + 4, r.center().dy};
       }, false},
      {"editor_tab_insert_after", "a.txt", [](GroupsHarness& h) {
         const Rect r = h.tabRect("c.txt");
         return Offset{r.right - 4, r.center().dy};
       }, false},
      {"editor_tab_copy_mark", "b.txt", inBody(0.6, 0.55), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupsHarness h({640, 400});
    // A second group, so that "center" on the first previews a move.
    if (c.name == "editor_drop_preview_center") {
      const Rect body = h.bodyRect(1);
      h.drag("c.txt", {body.right - 5, body.center().dy});
    }
    engine::TestGesture g = h.startDrag(c.tab, c.at(h), c.alt);
    views::look_test::expectLookGolden(h.t, c.name, 1.0);
    g.up();
    if (c.alt) h.t.sendKeyUp(engine::LogicalKeyboardKey::altLeft);
    h.t.pumpAndSettle();
  }
}

}  // namespace tarvik::editor_groups_test
