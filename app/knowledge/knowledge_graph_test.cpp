#include "app/knowledge/knowledge_graph.hpp"
#include "app/knowledge/knowledge_ids.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace tarvik {
namespace {

KnowledgeNode node(std::string id, std::string label = "") {
  return KnowledgeNode{.id = std::move(id), .label = std::move(label)};
}

KnowledgeEdge edge(std::string source, std::string target, std::string relation = "contains",
                   KnowledgeConfidence confidence = KnowledgeConfidence::extracted) {
  return KnowledgeEdge{
      .source = std::move(source), .target = std::move(target), .relation = std::move(relation), .confidence = confidence};
}

std::vector<std::string> neighbourIds(const KnowledgeGraph& graph, std::string_view id) {
  std::vector<std::string> out;
  for (const auto n : graph.neighbors(id)) out.push_back(*n.other);
  return out;
}

TEST(KnowledgeGraph, EmptyGraphHasNothing) {
  const KnowledgeGraph graph;
  EXPECT_TRUE(graph.isEmpty());
  EXPECT_EQ(graph.length(), 0u);
  EXPECT_EQ(graph.graphify(), GraphifyStatus::absent);
  EXPECT_FALSE(graph.graphifyVersion());
  EXPECT_EQ(graph.degree("x"), 0u);
  EXPECT_TRUE(graph.neighbors("x").empty());
  EXPECT_EQ(graph.node("x"), nullptr);
  EXPECT_EQ(platform::enumToString(GraphifyStatus::tooLarge), "GraphifyStatus.tooLarge");
}

TEST(KnowledgeGraph, KeepsOneNodePerIdAtItsFirstPosition) {
  const KnowledgeGraph graph({.nodes = {node("a", "first"), node("b"), node("a", "second")}});
  ASSERT_EQ(graph.length(), 2u);
  EXPECT_EQ(graph.nodes()[0].id, "a");
  EXPECT_EQ(graph.nodes()[0].label, "second");
  EXPECT_EQ(graph.node("a")->label, "second");
}

TEST(KnowledgeGraph, DropsLoopsDanglingEdgesAndRepeats) {
  const KnowledgeGraph graph({.nodes = {node("a"), node("b"), node("c")},
                              .edges = {edge("a", "a"), edge("a", "x"), edge("x", "b"), edge("a", "b"),
                                        edge("a", "b", "contains", KnowledgeConfidence::inferred), edge("b", "a"),
                                        edge("a", "b", "references")}});
  ASSERT_EQ(graph.edges().size(), 3u);
  EXPECT_EQ(graph.edges()[0], edge("a", "b"));
  EXPECT_EQ(graph.edges()[1], edge("b", "a"));
  EXPECT_EQ(graph.edges()[2], edge("a", "b", "references"));
  EXPECT_EQ(graph.degree("a"), 3u);
  EXPECT_EQ((std::vector<std::size_t>(graph.adjacency("b").begin(), graph.adjacency("b").end())),
            (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(neighbourIds(graph, "a"), (std::vector<std::string>{"b", "b", "b"}));
  EXPECT_EQ(neighbourIds(graph, "b"), (std::vector<std::string>{"a", "a", "a"}));
  EXPECT_EQ(graph.degree("c"), 0u);
  EXPECT_TRUE(graph.adjacency("c").empty());
}

TEST(KnowledgeGraph, CopiesAreIndependentValues) {
  KnowledgeGraph graph({.nodes = {node("a"), node("b")}, .edges = {edge("a", "b")}, .graphify = GraphifyStatus::merged,
                        .graphifyVersion = "0.4"});
  const KnowledgeGraph copy = graph;
  const KnowledgeGraph moved = std::move(graph);
  EXPECT_EQ(copy.degree("a"), 1u);
  EXPECT_EQ(moved.degree("b"), 1u);
  EXPECT_EQ(neighbourIds(moved, "a"), (std::vector<std::string>{"b"}));
  EXPECT_EQ(copy.graphifyVersion(), "0.4");
}

TEST(KnowledgeIds, FileIdentifiers) {
  for (const auto& [path, id] : std::vector<std::pair<std::string, std::string>>{
           {"docs/Setup Guide.md", "docs_setup_guide"},
           {"README.md", "readme"},
           {"docs\\api\\v2.0.md", "docs_api_v2_0"},
           {".tarvik/knowledge/01-개요.md", "tarvik_knowledge_01_개요"},
           {".env", "env"},
       }) {
    EXPECT_EQ(KnowledgeIds::file(path), id) << path;
  }
  EXPECT_EQ(KnowledgeIds::stem(".env"), ".env");
  EXPECT_EQ(KnowledgeIds::stem("a.b/c.tar.gz"), "a.b/c.tar");
  EXPECT_EQ(KnowledgeIds::stem("docs\\x.md"), "docs/x");
}

TEST(KnowledgeIds, MakeFoldsCompatibilityFormsAndCase) {
  struct Case {
    std::vector<std::string> parts;
    std::string id;
  };
  for (const auto& c : std::vector<Case>{
           {{"README", "설치 방법"}, "readme_설치_방법"},
           {{"docs/Setup Guide", "Step ① (v2.0)"}, "docs_setup_guide_step_1_v2_0"},
           {{"x", "Straße ㈜ ™"}, "x_strasse_주_tm"},
           {{"docs/guide", "__Intro__"}, "docs_guide_intro"},
           {{"README", ""}, "readme"},
           {{"README", "", "12"}, "readme_12"},
           {{"README", "?!…"}, "readme"},
           {{"x", "ＡＰＩ Ⅻ ⑳ ⒇ ⒛ Ⓐ ⓩ ⓪ ㉑ ㊿"}, "x_api_xii_20_20_20_a_z_0_21_50"},
           {{"x", "㈀ ㈎ ㉠ ㉮ ㎒ ﬁle ℃"}, "x_ᄀ_가_ᄀ_가_mhz_file_c"},
           {{"x", "İstanbul ΟΔΟΣ"}, "x_i_stanbul_οδος"},
           {{"x", "e\u0301"}, "x_e"},
       }) {
    EXPECT_EQ(KnowledgeIds::make(c.parts), c.id) << c.parts.back();
  }
  EXPECT_EQ(KnowledgeIds::fold("ΟΔΟΣ ΟΔΟΣΑ"), "οδος οδοσα");
  EXPECT_EQ(KnowledgeIds::fold("plain text"), "plain text");
}

}  // namespace
}  // namespace tarvik
