#include "app/knowledge/views/knowledge_evidence_panel.hpp"

#include "app/knowledge/views/knowledge_views_test_support.hpp"

#include <gtest/gtest.h>

namespace tarvik::knowledge_views_test {
namespace {

TEST(KnowledgeEvidencePanel, CountGraphifyAndPathLines) {
  KnowledgeTrace trace = sampleTrace();
  EXPECT_EQ(KnowledgeEvidencePanel::countLine(trace, 12), "시작 2 · 방문 12 · 그래프 340");
  EXPECT_EQ(KnowledgeEvidencePanel::countLine(trace, 10), "시작 2 · 방문 12 · 그림 10 · 그래프 340");

  for (auto [status, version, want] :
       {std::tuple{GraphifyStatus::merged, std::optional<std::string>{},
                   "코드 · Graphify 그래프 포함. 실선은 원문에서 읽은 연결, 점선은 추론한 연결."},
        std::tuple{GraphifyStatus::merged, std::optional<std::string>{"0.4.2"},
                   "코드 · Graphify 0.4.2 그래프 포함. 실선은 원문에서 읽은 연결, 점선은 추론한 연결."},
        std::tuple{GraphifyStatus::absent, std::optional<std::string>{"1"},
                   "문서만 찾았어요. 프로젝트에 graphify-out/graph.json 이 있으면 코드도 함께 찾습니다."},
        std::tuple{GraphifyStatus::unsupported, std::optional<std::string>{},
                   "graphify-out/graph.json 형식이 이 앱보다 새로워 읽지 않았어요."}}) {
    EXPECT_EQ(KnowledgeEvidencePanel::graphifyLine(status, version), want);
  }

  EXPECT_EQ(KnowledgeEvidencePanel::pathLine(trace, trace.evidence[0]), "경로 · Auth → Login flow → 세션 만료 처리");
  EXPECT_EQ(KnowledgeEvidencePanel::pathLine(trace, trace.evidence[1]), "");  // a seed
  EXPECT_EQ(KnowledgeEvidencePanel::pathLine(trace, trace.evidence[2]), "경로 · Auth → ghost → refresh_token.dart");
}

struct Calls {
  std::vector<std::optional<std::string>> highlights;
  std::vector<int> opened;
  std::vector<KnowledgeTraversal> traversals;
  std::vector<int> depths;
  int replays = 0;
};

engine::WidgetRef panel(const KnowledgeTrace& trace, Calls& calls, std::optional<std::string> highlighted = {}) {
  return app(engine::SizedBox(
      {.width = 360,
       .child = KnowledgeEvidencePanel({.trace = &trace,
                                        .graphify = GraphifyStatus::merged,
                                        .graphifyVersion = "0.4.2",
                                        .drawnNodes = 6,
                                        .highlightedNode = std::move(highlighted),
                                        .onHighlight = [&calls](auto id) { calls.highlights.push_back(id); },
                                        .onOpen = [&calls](const KnowledgeEvidence& e) { calls.opened.push_back(e.rank); },
                                        .canOpen = [](const KnowledgeEvidence& e) { return e.sourceFile.starts_with("docs/"); },
                                        .onTraversal = [&calls](KnowledgeTraversal t) { calls.traversals.push_back(t); },
                                        .onDepth = [&calls](int d) { calls.depths.push_back(d); },
                                        .onReplay = [&calls] { ++calls.replays; }})}));
}

TEST(KnowledgeEvidencePanel, EmptyAnswersSayWhatWasMissing) {
  Calls calls;
  for (const bool seeded : {false, true}) {
    KnowledgeTrace trace = sampleTrace();
    trace.evidence.clear();
    trace.missing.clear();
    if (!seeded) trace.seeds.clear();
    engine::WidgetTester t({360, 640});
    t.pumpWidget(panel(trace, calls));
    EXPECT_TRUE(t.exists(engine::find::text("근거 0")));
    EXPECT_TRUE(t.exists(engine::find::text(seeded ? "질문의 낱말이 든 문단을 찾지 못했어요. 시작 노드 둘레만 보여 줍니다."
                                                   : "그래프에서 질문의 낱말을 찾지 못했어요. 문서에 쓰인 낱말로 다시 물어 보세요.")));
    EXPECT_FALSE(t.exists(byKey("knowledge.trace.missing")));
  }
}

TEST(KnowledgeEvidencePanel, ControlsCardsAndHighlight) {
  const KnowledgeTrace trace = sampleTrace();
  Calls calls;
  engine::WidgetTester t({360, 1200});
  t.pumpWidget(panel(trace, calls));
  EXPECT_TRUE(t.exists(engine::find::text("근거 3")));
  EXPECT_TRUE(t.exists(engine::find::text("찾지 못한 낱말 · sso, saml")));
  EXPECT_TRUE(t.exists(byKey("knowledge.trace.missing")));
  EXPECT_TRUE(t.exists(engine::find::text("시작 2 · 방문 12 · 그림 6 · 그래프 340")));
  EXPECT_TRUE(t.exists(engine::find::text("세션이 만료되면 refresh token 으로 한 번 다시 시도하고, 실패하면 로그인 화면으로 돌아갑니다. …")));
  EXPECT_TRUE(t.exists(engine::find::text("docs/auth.md:44-52")));

  // The current traversal and depth stay pressable.
  t.tap(byKey("knowledge.trace.bfs"));
  t.tap(byKey("knowledge.trace.dfs"));
  t.tap(byKey("knowledge.trace.depth.2"));
  t.tap(byKey("knowledge.trace.depth.3"));
  t.tap(byKey("knowledge.trace.replay"));
  EXPECT_EQ(calls.traversals, (std::vector{KnowledgeTraversal::bfs, KnowledgeTraversal::dfs}));
  EXPECT_EQ(calls.depths, (std::vector{2, 3}));
  EXPECT_EQ(calls.replays, 1);

  // Only documents the page can open get a button.
  EXPECT_TRUE(t.exists(byKey("knowledge.evidence.open.1")));
  EXPECT_FALSE(t.exists(byKey("knowledge.evidence.open.3")));
  t.tap(byKey("knowledge.evidence.open.2"));
  EXPECT_EQ(calls.opened, (std::vector{2}));

  t.hover({350, 5});
  calls.highlights.clear();
  t.hover(t.getCenter(byKey("knowledge.evidence.3")));
  t.hover({350, 5});
  EXPECT_EQ(calls.highlights, (std::vector<std::optional<std::string>>{"token", std::nullopt}));
}

}  // namespace
}  // namespace tarvik::knowledge_views_test
