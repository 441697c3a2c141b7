#include "app/knowledge/knowledge_retriever.hpp"

#include "app/knowledge/knowledge_graph.hpp"
#include "app/knowledge/knowledge_index.hpp"
#include "app/knowledge/knowledge_query_terms.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace tarvik {
namespace {

using Strings = std::vector<std::string>;

KnowledgeNode plain(std::string id, std::string label, KnowledgeNodeKind kind = KnowledgeNodeKind::Concept,
                    std::optional<std::string> source = std::nullopt, std::string text = "") {
  return KnowledgeNode{
      .id = std::move(id), .label = std::move(label), .kind = kind, .sourceFile = std::move(source), .text = std::move(text)};
}

KnowledgeEdge link(std::string source, std::string target, std::string relation = "related") {
  return KnowledgeEdge{.source = std::move(source), .target = std::move(target), .relation = std::move(relation)};
}

Strings nodeIds(const KnowledgeTrace& trace) {
  Strings out;
  for (const auto& n : trace.nodes) out.push_back(n.id);
  return out;
}

TEST(KnowledgeQueryTerms, Splits) {
  struct Case {
    std::string question;
    Strings terms;
  };
  for (const auto& c : std::vector<Case>{
           {"How does the 로그인 화면에서 work?", {"로그인", "화면에서"}},
           {"무엇을 알려줘", {"무엇을", "알려줘"}},
           {"api utf8 42 ok", {"api", "utf8", "42"}},
           {"Build build BUILD deploy", {"build", "deploy"}},
           {"?! ...", {}},
           {"ΣΊΣΥΦΟΣ Ⅻ", {"σίσυφος", "ⅻ"}},
       }) {
    EXPECT_EQ(KnowledgeQueryTerms::split(c.question), c.terms) << c.question;
  }
}

TEST(KnowledgeQueryTerms, Variants) {
  struct Case {
    std::string term;
    Strings variants;
  };
  for (const auto& c : std::vector<Case>{
           {"설정에서는", {"설정", "설정에서", "설정에서는"}},
           {"고양이", {"고양", "고양이"}},
           {"이다", {"이다"}},
           {"build", {"build"}},
           {"설정을", {"설정", "설정을"}},
       }) {
    EXPECT_EQ(KnowledgeQueryTerms::variants(c.term), c.variants) << c.term;
  }
}

TEST(KnowledgeIndex, EntryFormsAndTermResolution) {
  const KnowledgeGraph graph({.nodes = {plain("a", "AppState.load()", KnowledgeNodeKind::code, "lib/App State.dart"),
                                        plain("b", "설정"), plain("c", "고양이"), plain("d", "빌드스크립트"),
                                        plain("e", "Notes", KnowledgeNodeKind::page, std::nullopt, "Body with Zebra")}});
  const auto index = KnowledgeIndex::of(graph);
  const auto& entry = index->entries()[0];
  EXPECT_EQ(entry.label, "appstate.load()");
  EXPECT_EQ(entry.bare, "appstate.load");
  EXPECT_EQ(entry.words, (Strings{"appstate", "load"}));
  EXPECT_EQ(entry.tokens, "appstate load");
  EXPECT_EQ(entry.compact, "appstate.load()");
  EXPECT_EQ(entry.source, "lib/app state.dart");

  struct Case {
    std::string term;
    std::optional<std::string> form;
  };
  for (const auto& c : std::vector<Case>{{"설정을", "설정"},
                                         {"고양이", "고양이"},
                                         {"빌드하기", "빌드"},
                                         {"zebra", "zebra"},
                                         {"state", "state"},
                                         {"기린에서", std::nullopt}}) {
    EXPECT_EQ(index->form(c.term), c.form) << c.term;
  }
  EXPECT_EQ(KnowledgeIndex::of(graph), index);
  EXPECT_NEAR(index->idf("설정"), std::log(5.0 / 2 + 1), 1e-12);
}

// The index's words give the same answers as testing every entry's fields.
TEST(KnowledgeIndex, TermMatchesAreTheEntriesThatHoldATerm) {
  const KnowledgeGraph graph(
      {.nodes = {plain("a", "Foo Bar", KnowledgeNodeKind::code, "lib/Login_Form.dart", "token=abc; 로그인화면"),
                 plain("Token", "other"),
                 plain("b", "x", KnowledgeNodeKind::page, std::nullopt, "bad \xE4\xB8 bytes loginx"),
                 plain("login token", "y"),
                 plain("c", "ΣΊΣΥΦΟΣ", KnowledgeNodeKind::heading, "docs/a.md", "foobar")}});
  const auto index = KnowledgeIndex::of(graph);
  const auto fieldsOf = [](const KnowledgeIndexEntry& entry, const std::string& term) {
    return std::uint8_t((entry.compact.find(term) != std::string::npos ? KnowledgeIndex::kInCompact : 0) |
                        (entry.source.find(term) != std::string::npos ? KnowledgeIndex::kInSource : 0) |
                        (entry.text.find(term) != std::string::npos ? KnowledgeIndex::kInText : 0));
  };
  for (const auto& terms : std::vector<Strings>{{"ob"},
                                                {"foobar"},
                                                {"login", "token"},
                                                {"form"},
                                                {"로그인"},
                                                {"σίσυφ"},
                                                {"loginx"},
                                                {"abc", "nothing"},
                                                {"token"}}) {
    std::string phrase;
    for (const auto& term : terms) phrase += (phrase.empty() ? "" : " ") + term;
    const auto matches = index->matchesOf(terms, phrase);
    ASSERT_TRUE(matches) << phrase;
    std::vector<std::size_t> expected;
    for (const auto& entry : index->entries()) {
      bool holds = entry.id == phrase;
      for (std::size_t i = 0; i < terms.size(); ++i) {
        EXPECT_EQ(matches->fields[i][entry.position], fieldsOf(entry, terms[i])) << phrase << " in " << entry.id;
        holds = holds || fieldsOf(entry, terms[i]) != 0 || entry.id == terms[i];
      }
      if (holds) expected.push_back(entry.position);
    }
    EXPECT_EQ(matches->positions, expected) << phrase;
    const bool anywhere = std::any_of(index->entries().begin(), index->entries().end(),
                                      [&](const KnowledgeIndexEntry& e) { return fieldsOf(e, terms.front()) != 0; });
    EXPECT_EQ(index->contains(terms.front()), anywhere) << phrase;
  }
  // Terms that are not one word are left to a scan of every entry.
  EXPECT_FALSE(index->matchesOf({"token=abc"}, "token=abc"));
  EXPECT_FALSE(index->matchesOf({""}, ""));
  EXPECT_TRUE(index->contains("token=abc"));
}

TEST(KnowledgeIndex, HubThreshold) {
  EXPECT_EQ(KnowledgeIndex::hubThresholdOf(KnowledgeGraph()), 50u);
  KnowledgeGraphParts parts;
  for (int i = 0; i < 10; ++i) parts.nodes.push_back(plain("n" + std::to_string(i), "n"));
  for (int i = 0; i < 80; ++i) parts.edges.push_back(link("n0", "n" + std::to_string(1 + i % 9), "r" + std::to_string(i)));
  EXPECT_EQ(KnowledgeIndex::hubThresholdOf(KnowledgeGraph(std::move(parts))), 80u);
}

TEST(KnowledgeRetriever, QuestionsThatTouchNothing) {
  const KnowledgeGraph graph({.nodes = {plain("a", "alpha")}});
  const KnowledgeRetriever retriever;
  for (const auto& [question, missing] : std::vector<std::pair<std::string, Strings>>{
           {"  ?! ... ", {}}, {"zebra giraffe", {"zebra", "giraffe"}}}) {
    const auto trace = retriever.search(graph, question);
    EXPECT_FALSE(trace.found());
    EXPECT_TRUE(trace.nodes.empty());
    EXPECT_TRUE(trace.hops.empty());
    EXPECT_TRUE(trace.evidence.empty());
    EXPECT_EQ(trace.visited, 0);
    EXPECT_EQ(trace.graphSize, 1);
    EXPECT_EQ(trace.missing, missing);
  }
  const auto empty = retriever.search(KnowledgeGraph(), " login ");
  EXPECT_EQ(empty.question, "login");
  EXPECT_EQ(empty.missing, (Strings{"login"}));
  EXPECT_EQ(retriever.search(graph, "alpha", 0).depth, 1);
  EXPECT_EQ(retriever.search(graph, "alpha", 9).depth, 6);
}

TEST(KnowledgeRetriever, BreadthFirstWalkStopsAtDepthAndHubs) {
  KnowledgeGraphParts parts{.nodes = {plain("seed", "alpha"), plain("a", "one"), plain("b", "two"), plain("c", "three"),
                                      plain("hub", "hub")},
                            .edges = {link("seed", "a"), link("a", "b"), link("b", "c"), link("seed", "hub")}};
  for (int i = 0; i < 60; ++i) {
    parts.nodes.push_back(plain("leaf" + std::to_string(i), "leaf"));
    parts.edges.push_back(link("hub", "leaf" + std::to_string(i)));
  }
  parts.nodes.push_back(plain("behind", "behind"));
  parts.edges.push_back(link("leaf0", "behind"));
  const KnowledgeGraph graph(std::move(parts));
  const KnowledgeRetriever retriever;
  const auto trace = retriever.search(graph, "alpha", 3);
  EXPECT_EQ(trace.seeds, (Strings{"seed"}));
  // "c" sits at the last level and "hub" is reached but, having 61 edges, never expanded.
  EXPECT_EQ(nodeIds(trace), (Strings{"seed", "hub", "a", "b", "c"}));
  EXPECT_EQ(trace.visited, 5);
  EXPECT_EQ(trace.nodes[4].distance, 3);
  EXPECT_EQ(trace.nodes[4].parent, "b");

  // The hub itself as the seed is expanded, and the kept nodes are capped at 60.
  const auto fromHub = retriever.search(graph, "hub", 2);
  EXPECT_EQ(fromHub.seeds, (Strings{"hub"}));
  EXPECT_EQ(fromHub.visited, 64);
  EXPECT_EQ(fromHub.nodes.size(), 60u);
  for (const auto& hop : fromHub.hops) {
    EXPECT_NE(std::find(nodeIds(fromHub).begin(), nodeIds(fromHub).end(), hop.target), nodeIds(fromHub).end());
  }
  EXPECT_EQ(fromHub.hops.size(), 59u);
}

TEST(KnowledgeRetriever, DepthFirstDistanceIsTheFirstPath) {
  const KnowledgeGraph graph({.nodes = {plain("s", "alpha"), plain("a", "one"), plain("b", "two")},
                              .edges = {link("s", "a"), link("a", "b"), link("s", "b")}});
  const KnowledgeRetriever retriever;
  const auto dfs = retriever.search(graph, "alpha", 2, KnowledgeTraversal::dfs);
  const auto bfs = retriever.search(graph, "alpha", 2, KnowledgeTraversal::bfs);
  EXPECT_EQ(dfs.nodes.back().id, "b");
  EXPECT_EQ(dfs.nodes.back().distance, 2);
  EXPECT_EQ(dfs.nodes.back().parent, "a");
  EXPECT_EQ(bfs.nodes.back().distance, 1);
  EXPECT_EQ(bfs.nodes.back().parent, "s");
  // The walk left one edge of the triangle unused: it joins the two reached nodes.
  ASSERT_EQ(bfs.hops.size(), 3u);
  EXPECT_EQ(bfs.hops[2].source, "a");
  EXPECT_EQ(bfs.hops[2].target, "b");
  EXPECT_EQ(bfs.hops[2].depth, 1);
  EXPECT_FALSE(bfs.hops[2].reached);
  ASSERT_EQ(dfs.hops.size(), 3u);
  EXPECT_EQ(dfs.hops[2].source, "s");
  EXPECT_EQ(dfs.hops[2].depth, 2);
}

TEST(KnowledgeRetriever, SeedChoice) {
  const KnowledgeRetriever retriever;
  const KnowledgeGraph cased({.nodes = {plain("x", "Setup"), plain("y", "setup"), plain("z", "other")}});
  EXPECT_EQ(retriever.search(cased, "setup").seeds.size(), 1u);

  // "alpha beta" ranks below a fifth of "alpha" and is passed over; "gamma ray" ranks as low
  // but is the best node of the term "gamma", so it is a seed all the same.
  const KnowledgeGraph graph({.nodes = {plain("a", "alpha"), plain("ab", "alpha beta"), plain("g", "gamma ray"),
                                        plain("x", "x1"), plain("y", "y1")}});
  EXPECT_EQ(retriever.search(graph, "alpha gamma").seeds, (Strings{"a", "g"}));
}

TEST(KnowledgeRetriever, EvidenceNeedsAScoreASourceAndText) {
  const KnowledgeGraph graph({.nodes = {plain("s", "alpha", KnowledgeNodeKind::code, "lib/alpha.dart"),
                                        plain("m", "middle", KnowledgeNodeKind::heading, "docs/a.md"),
                                        plain("t", "tail", KnowledgeNodeKind::heading, "docs/a.md", "mentions Alpha"),
                                        plain("p", "alpha page", KnowledgeNodeKind::page, "docs/p.md"),
                                        plain("n", "alpha note", KnowledgeNodeKind::Concept, std::nullopt, "alpha")},
                              .edges = {link("s", "m"), link("m", "t")}});
  const auto trace = KnowledgeRetriever().search(graph, "alpha");
  Strings evidence;
  for (const auto& e : trace.evidence) evidence.push_back(e.nodeId);
  EXPECT_EQ(evidence, (Strings{"s", "t"}));
  EXPECT_EQ(trace.evidence[0].excerpt, "");
  EXPECT_EQ(trace.evidence[0].via, (Strings{"s"}));
  EXPECT_EQ(trace.evidence[0].terms, (Strings{"alpha"}));
  EXPECT_EQ(trace.evidence[1].via, (Strings{"s", "m", "t"}));
  EXPECT_EQ(trace.evidence[1].rank, 2);
}

TEST(KnowledgeRetriever, Excerpts) {
  struct Case {
    std::string text;
    std::size_t length;
    bool truncated;
  };
  const auto withBreak = [](std::size_t at, std::size_t total) {
    std::string text(total, 'x');
    text[at] = '\n';
    return text;
  };
  for (const auto& c : std::vector<Case>{{std::string(480, 'x'), 480, false},
                                         {withBreak(300, 1000), 300, true},
                                         {withBreak(100, 1000), 480, true},
                                         {withBreak(480, 1000), 480, true},
                                         {std::string(300, 'x') + std::string(400, ' ') + "y", 300, true}}) {
    const KnowledgeGraph graph({.nodes = {plain("s", "alpha", KnowledgeNodeKind::code, "a.dart", c.text)}});
    const auto trace = KnowledgeRetriever().search(graph, "alpha");
    ASSERT_EQ(trace.evidence.size(), 1u);
    EXPECT_EQ(trace.evidence[0].excerpt.size(), c.length);
    EXPECT_EQ(trace.evidence[0].truncated, c.truncated);
  }
  // Lengths count UTF-16 units: the second emoji would straddle unit 480 and is left out.
  std::string korean;
  for (int i = 0; i < 477; ++i) korean += "가";
  korean += "😀😀가";
  const KnowledgeGraph graph({.nodes = {plain("s", "alpha", KnowledgeNodeKind::code, "a.dart", korean)}});
  const auto excerpt = KnowledgeRetriever().search(graph, "alpha").evidence[0].excerpt;
  EXPECT_EQ(excerpt, korean.substr(0, 477 * 3 + 4));
}

TEST(KnowledgeRetriever, SameQuestionSameTrace) {
  KnowledgeGraphParts parts;
  for (int i = 0; i < 40; ++i) {
    parts.nodes.push_back(plain("n" + std::to_string(i), i % 3 == 0 ? "login step " + std::to_string(i) : "other",
                                KnowledgeNodeKind::heading, "docs/d" + std::to_string(i % 4) + ".md",
                                i % 2 == 0 ? "login token" : "session"));
    if (i > 0) parts.edges.push_back(link("n" + std::to_string(i / 2), "n" + std::to_string(i)));
  }
  const KnowledgeGraph graph(std::move(parts));
  const KnowledgeRetriever retriever;
  const auto first = retriever.search(graph, "How does login token work", 3);
  const auto second = retriever.search(graph, "How does login token work", 3);
  EXPECT_EQ(first.toJson(), second.toJson());
  EXPECT_EQ(first.terms, (Strings{"login", "token"}));
  EXPECT_LE(first.evidence.size(), 6u);
  EXPECT_FALSE(first.evidence.empty());
}

}  // namespace
}  // namespace tarvik
