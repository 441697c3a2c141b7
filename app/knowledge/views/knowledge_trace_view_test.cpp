#include "app/knowledge/views/knowledge_trace_view.hpp"

#include "app/knowledge/views/knowledge_evidence_panel.hpp"
#include "app/knowledge/views/knowledge_views_test_support.hpp"

#include <gtest/gtest.h>

namespace tarvik::knowledge_views_test {
namespace {

using engine::Offset;
using engine::Size;
using namespace std::chrono_literals;

// The opacity the node of `id` is drawn at (its outermost opacity layer).
double slotOpacity(engine::WidgetTester& t, const std::string& id) {
  double found = -1;
  std::function<void(engine::Element&)> visit = [&](engine::Element& e) {
    if (found >= 0) return;
    if (const auto* opacity = dynamic_cast<const engine::Opacity*>(&e.widget())) {
      found = opacity->props.opacity;
      return;
    }
    e.visitChildren(visit);
  };
  visit(t.element(byKey("knowledge.trace.slot." + id)));
  return found;
}

TEST(KnowledgeTraceView, ChainRunsBackToTheSeedAndStopsOnACycle) {
  KnowledgeTrace trace = sampleTrace();
  EXPECT_EQ(KnowledgeTraceView::chainOf(trace, "token"), (std::set<std::string>{"token", "expiry", "login", "auth"}));
  EXPECT_EQ(KnowledgeTraceView::chainOf(trace, "unknown"), (std::set<std::string>{"unknown"}));
  trace.nodes[0].parent = "token";  // a broken record: auth → token → … → auth
  EXPECT_EQ(KnowledgeTraceView::chainOf(trace, "login").size(), 4u);
}

class KnowledgeTraceViewTest : public ::testing::Test {
 protected:
  // Shows the view in `room`; later calls rebuild the mounted view.
  void show(Size shownRoom) {
    room = shownRoom;
    if (mounted) {
      rebuilder.rebuild();
      t.pump();
      return;
    }
    mounted = true;
    t.pumpWidget(app(rebuilder.live([this] { return view(); })));
  }

  engine::WidgetRef view() {
    return engine::Align({.alignment = engine::Alignment::topLeft(),
                              .child = engine::SizedBox(
                                  {.width = room.width,
                                   .height = room.height,
                                   .child = KnowledgeTraceView({.trace = &trace,
                                                                .layout = &layout,
                                                                .motion = &motion,
                                                                .focus = focus,
                                                                .onFocus = [this](auto id) { focus = id; },
                                                                .onOpen = [this](const KnowledgeTraceNode& n) {
                                                                  opened.push_back(n.id);
                                                                }})})});
  }

  engine::WidgetTester t{{1400, 1000}};
  Tickers tickers{t.binding().scheduler()};
  KnowledgeTrace trace = sampleTrace();
  KnowledgeTraceLayout layout = KnowledgeTraceLayout::of(trace, 1);
  KnowledgeTraceMotion motion{tickers};
  std::optional<std::string> focus;
  std::vector<std::string> opened;
  Rebuilder rebuilder;
  Size room{};
  bool mounted = false;
};

TEST_F(KnowledgeTraceViewTest, FitsThePictureCentredAndNeverEnlarged) {
  motion.play(layout, 3, trace.traversal);
  motion.finish();
  const Size big{1400, 1000};
  show(big);
  const engine::Rect shown = t.getRect(byKey("knowledge.trace"));
  EXPECT_NEAR(shown.width(), layout.size.width, 0.01);
  EXPECT_NEAR(shown.left, (big.width - layout.size.width) / 2, 0.01);
  EXPECT_NEAR(shown.top, (big.height - layout.size.height) / 2, 0.01);

  const Size small{layout.size.width / 2, layout.size.height};
  show(small);
  const engine::Rect shrunk = t.getRect(byKey("knowledge.trace"));
  EXPECT_NEAR(shrunk.width(), small.width, 0.01);
  EXPECT_NEAR(shrunk.top, layout.size.height / 4, 0.01);
}

TEST_F(KnowledgeTraceViewTest, HoverLightsTheChainAndDimsTheRest) {
  motion.play(layout, 3, trace.traversal);
  motion.finish();
  show({1400, 1000});
  EXPECT_EQ(slotOpacity(t, "cookie"), 0.62);  // neither matched, seed nor evidence
  EXPECT_EQ(slotOpacity(t, "login"), 0.62);
  EXPECT_EQ(slotOpacity(t, "idle"), 1);  // matched a query term

  t.hover(t.getCenter(byKey("knowledge.trace.node.token")));
  EXPECT_EQ(focus, "token");
  show({1400, 1000});
  for (const char* id : {"token", "expiry", "auth"}) EXPECT_EQ(slotOpacity(t, id), 1) << id;
  EXPECT_EQ(slotOpacity(t, "login"), 0.62);  // in the chain, but weak
  for (const char* id : {"session", "cookie", "signup"}) EXPECT_EQ(slotOpacity(t, id), 0.3) << id;

  t.tap(byKey("knowledge.trace.node.expiry"));
  EXPECT_EQ(opened, (std::vector<std::string>{"expiry"}));
}

TEST_F(KnowledgeTraceViewTest, NodesIgnoreThePointerUntilHalfShown) {
  motion.play(layout, 3, trace.traversal);
  show({1400, 1000});
  ASSERT_LT(motion.appear("token"), 0.5);
  t.tapAt(t.getCenter(byKey("knowledge.trace.slot.token")));
  EXPECT_TRUE(opened.empty());
  t.pumpAndSettle();
  EXPECT_EQ(motion.time(), motion.duration());
  t.tap(byKey("knowledge.trace.node.token"));
  EXPECT_EQ(opened, (std::vector<std::string>{"token"}));
}

TEST_F(KnowledgeTraceViewTest, NothingFoundShowsTheQuestionAndANote) {
  trace = KnowledgeTrace{.question = "결제 실패", .visited = 0, .graphSize = 10};
  layout = KnowledgeTraceLayout::of(trace, 1);
  motion.play(layout, 0, trace.traversal);
  motion.finish();
  show({1400, 1000});
  const engine::Rect bubble = t.getRect(byKey("knowledge.trace.question"));
  const engine::Rect note = t.getRect(engine::find::text("그래프에서 질문의 낱말을 찾지 못했어요."));
  const engine::Rect box = t.getRect(byKey("knowledge.trace"));
  EXPECT_NEAR(bubble.center().dx, box.center().dx, 0.5);
  EXPECT_NEAR(note.center().dx, box.center().dx, 0.5);
  EXPECT_NEAR(note.top - box.top, layout.center.dy + 70, 0.5);
}

// The trace tab as the page lays it out: the picture beside the 360-wide evidence panel.
engine::WidgetRef traceTab(const KnowledgeTrace& trace, const KnowledgeTraceLayout& layout, KnowledgeTraceMotion& motion,
                           double scale) {
  return engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .children = {engine::Expanded({.child = KnowledgeTraceView(
                                          {.trace = &trace, .layout = &layout, .motion = &motion, .scale = scale})}),
                    engine::ColoredBox({.color = KnowledgePalette::line, .child = engine::SizedBox({.width = 1})}),
                    engine::SizedBox({.width = 360,
                                      .child = KnowledgeEvidencePanel({.trace = &trace,
                                                                       .graphify = GraphifyStatus::merged,
                                                                       .graphifyVersion = "0.4.2",
                                                                       .drawnNodes = static_cast<int>(layout.slots.size()),
                                                                       .canOpen = [](const auto&) { return true; }})})}});
}

TEST(KnowledgeTraceViewGolden, MidPlayAndFinishedBesideTheEvidence) {
  for (const double scale : {1.0, 1.25}) {
    engine::WidgetTester t({1280, 800});
    Tickers tickers{t.binding().scheduler()};
    const KnowledgeTrace trace = sampleTrace();
    const KnowledgeTraceLayout layout = KnowledgeTraceLayout::of(trace, scale);
    KnowledgeTraceMotion motion(tickers);
    t.pumpWidget(app(traceTab(trace, layout, motion, scale), scale));
    motion.play(layout, static_cast<int>(trace.evidence.size()), trace.traversal);
    t.pump();
    // 1.41 s in: the second level grows with its light, the third waits.
    for (int frame = 0; frame < 88; ++frame) t.pump(16ms);
    ASSERT_NEAR(motion.time(), 1.408, 1e-9);
    auto result = t.matchesGolden(goldenPath("trace_mid_play", scale));
    EXPECT_TRUE(result.matches) << result.message;

    t.pumpAndSettle();
    EXPECT_EQ(motion.time(), motion.duration());
    result = t.matchesGolden(goldenPath("trace_finished", scale));
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace
}  // namespace tarvik::knowledge_views_test
