#include "app/knowledge/knowledge_graph_loader.hpp"

#include "app/knowledge/graph_project_knowledge.hpp"
#include "app/knowledge/graphify_graph_reader.hpp"
#include "app/knowledge/knowledge_context.hpp"
#include "app/knowledge/knowledge_trace.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/awaitable.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarvik {
namespace {

using GraphJson = nlohmann::json;

TEST(GraphifyGraphReader, StatusOfTheFileShape) {
  struct Case {
    std::string text;
    GraphifyStatus status;
  };
  for (const auto& c : std::vector<Case>{
           {"{", GraphifyStatus::unreadable},
           {"[]", GraphifyStatus::unreadable},
           {R"({"graph":{"schema_version":2}})", GraphifyStatus::unsupported},
           {R"({"graph":{"schema_version":1},"nodes":[],"links":[]})", GraphifyStatus::merged},
           {R"({"nodes":[],"links":[]})", GraphifyStatus::merged},
           {R"({"nodes":[],"links":{},"edges":[]})", GraphifyStatus::unreadable},
           {R"({"nodes":[],"edges":[]})", GraphifyStatus::merged},
           {R"({"nodes":[],"links":null,"edges":[]})", GraphifyStatus::merged},
           {R"({"nodes":{}})", GraphifyStatus::unreadable},
       }) {
    EXPECT_EQ(GraphifyGraphReader::read(c.text, "/p").second, c.status) << c.text;
  }
  GraphJson big{{"nodes", GraphJson::array()}, {"links", GraphJson::array()}};
  for (int i = 0; i < 50001; ++i) big["nodes"].push_back(GraphJson{{"id", i}});
  const auto [graph, status] = GraphifyGraphReader::read(big.dump(), "/p");
  EXPECT_EQ(status, GraphifyStatus::tooLarge);
  EXPECT_FALSE(graph);
}

TEST(GraphifyGraphReader, ReadsNodesAndLinks) {
  const auto [graph, status] = GraphifyGraphReader::read(R"J({
    "graph": {"graphify_version": "0.9.1"},
    "nodes": [
      {"id": 1, "label": "run()", "file_type": "code", "source_file": "/p/lib/a.dart", "source_location": "L42"},
      {"id": 2, "file_type": "rationale", "rationale": ["why", 3, "because"], "source_location": "lines 10-20"},
      {"id": "h", "node_kind": "heading", "file_type": "code", "source_file": "C:\\w\\x.dart", "source_location": "none"},
      {"id": "c", "label": null, "source_file": "/elsewhere/x.dart", "rationale": {"no": 1}},
      {"label": "no id"}, 7
    ],
    "links": [
      {"source": 1, "target": 2},
      {"source": 2, "target": "h", "relation": "calls", "confidence": "INFERRED"},
      {"source": "h", "target": "c", "confidence": "extracted"},
      {"source": "c"}, {"source": 1, "target": 1}
    ]})J",
                                                          "/p");
  ASSERT_EQ(status, GraphifyStatus::merged);
  EXPECT_EQ(graph->graphifyVersion(), "0.9.1");
  ASSERT_EQ(graph->length(), 4u);
  EXPECT_EQ(graph->nodes()[0], (KnowledgeNode{.id = "1", .label = "run()", .kind = KnowledgeNodeKind::code,
                                              .sourceFile = "lib/a.dart", .line = 42}));
  EXPECT_EQ(graph->nodes()[1], (KnowledgeNode{.id = "2", .label = "2", .kind = KnowledgeNodeKind::rationale,
                                              .line = 10, .text = "why\n\nbecause"}));
  EXPECT_EQ(graph->nodes()[2].kind, KnowledgeNodeKind::heading);
  EXPECT_EQ(graph->nodes()[2].sourceFile, "C:/w/x.dart");
  EXPECT_FALSE(graph->nodes()[2].line);
  EXPECT_EQ(graph->nodes()[3].kind, KnowledgeNodeKind::Concept);
  EXPECT_EQ(graph->nodes()[3].label, "c");
  EXPECT_EQ(graph->nodes()[3].sourceFile, "/elsewhere/x.dart");
  EXPECT_EQ(graph->nodes()[3].text, "");
  ASSERT_EQ(graph->edges().size(), 3u);
  EXPECT_EQ(graph->edges()[0], (KnowledgeEdge{.source = "1", .target = "2", .relation = "related"}));
  EXPECT_EQ(graph->edges()[1].confidence, KnowledgeConfidence::inferred);
  EXPECT_EQ(graph->edges()[1].relation, "calls");
  EXPECT_EQ(graph->edges()[2].confidence, KnowledgeConfidence::ambiguous);
}

KnowledgeCorpus corpusOf(std::vector<KnowledgeSource> sources, std::optional<GraphJson> graphify = std::nullopt) {
  KnowledgeCorpus corpus{.sources = std::move(sources)};
  if (graphify) {
    corpus.graphifyText = graphify->dump();
    corpus.graphify = GraphifyStatus::merged;
  }
  return corpus;
}

GraphJson codeGraph() {
  return GraphJson::parse(R"J({"nodes":[
      {"id":"a_build","label":".build()","file_type":"code","source_file":"lib/a.dart"},
      {"id":"b_build","label":"build()","file_type":"code","source_file":"lib/b.dart"},
      {"id":"run","label":"run","file_type":"code","source_file":"lib/domain.dart"},
      {"id":"concept_build","label":"build()"},
      {"id":"doc_heading","label":"render","node_kind":"heading"},
      {"id":"readme","label":"from the code graph","file_type":"code"}
    ],"links":[{"source":"run","target":"a_build","relation":"calls"}]})J");
}

TEST(KnowledgeGraphBuilder, ResolvesMentionsToOneCodeNode) {
  const auto graph = KnowledgeGraphBuilder::build(
      corpusOf({{.path = "README.md",
                 .text = "`build()` `lib/b.dart::build` `main.dart::run` `render()`\n# Run\n`run()`\n"}},
               codeGraph()),
      "/p");
  EXPECT_EQ(graph.graphify(), GraphifyStatus::merged);
  std::vector<std::string> references;
  for (const auto& e : graph.edges()) {
    if (e.relation == "references") {
      references.push_back(e.source + ">" + e.target + ":" + std::string(platform::enumValueName(e.confidence)));
    }
  }
  EXPECT_EQ(references, (std::vector<std::string>{"readme>b_build:extracted", "readme>run:extracted",
                                                  "readme_run>run:inferred"}));
  // The document's page replaces the code graph's node of the same id in its place.
  EXPECT_EQ(graph.nodes()[5].id, "readme");
  EXPECT_EQ(graph.nodes()[5].kind, KnowledgeNodeKind::page);
  EXPECT_EQ(graph.edges().front().relation, "calls");
}

TEST(KnowledgeGraphBuilder, WithoutAMergedCodeGraphMentionsStayUnresolved) {
  auto corpus = corpusOf({{.path = "README.md", .text = "`run()`"}}, GraphJson{{"graph", {{"schema_version", 5}}}});
  const auto graph = KnowledgeGraphBuilder::build(corpus, "/p");
  EXPECT_EQ(graph.graphify(), GraphifyStatus::unsupported);
  EXPECT_EQ(graph.length(), 1u);
  EXPECT_TRUE(graph.edges().empty());
  EXPECT_EQ(KnowledgeGraphBuilder::build(KnowledgeCorpus{}, "/p").graphify(), GraphifyStatus::absent);
}

TEST(KnowledgeGraphBuilder, CollidingIdentifiersKeepTheHeadingsPlaceWithTheLaterPage) {
  const auto graph = KnowledgeGraphBuilder::build(
      corpusOf({{.path = "docs/a.md", .text = "# B\nheading text"}, {.path = "docs/a/b.md", .text = "page text"}}),
      "/p");
  ASSERT_EQ(graph.length(), 2u);
  EXPECT_EQ(graph.nodes()[1].id, "docs_a_b");
  EXPECT_EQ(graph.nodes()[1].kind, KnowledgeNodeKind::page);
  EXPECT_EQ(graph.nodes()[1].text, "page text");
}

class KnowledgeGraphLoaderTest : public testing::TempWorkspace {};

TEST_F(KnowledgeGraphLoaderTest, LoadsAProjectWithACodeGraph) {
  put("README.md", "# App\n`build()` see [guide](docs/guide.md)");
  put("docs/guide.md", "guide");
  put("graphify-out/graph.json", codeGraph().dump());
  const auto load = run(KnowledgeGraphLoader::load(root.string()));
  EXPECT_EQ(load.corpus.sources.size(), 2u);
  EXPECT_EQ(load.graph.graphify(), GraphifyStatus::merged);
  EXPECT_NE(load.graph.node("docs_guide"), nullptr);
  EXPECT_NE(load.graph.node("b_build"), nullptr);
}

TEST_F(KnowledgeGraphLoaderTest, FailedPoolBuildFallsBackToTheDocuments) {
  auto corpus = corpusOf({{.path = "README.md", .text = "# A\n# B"}}, codeGraph());
  KnowledgeGraphLoader::failNextPoolBuildForTesting();
  const auto graph = run(KnowledgeGraphLoader::build(corpus, root.string()));
  EXPECT_EQ(graph.graphify(), GraphifyStatus::unreadable);
  EXPECT_EQ(graph.length(), 3u);
  EXPECT_EQ(graph.edges().size(), 2u);
}

TEST_F(KnowledgeGraphLoaderTest, ProjectKnowledgePrependsEvidenceCitingTheDocuments) {
  put("README.md", "See [the release](docs/release.md).\n# Deploy\nRun the deploy script after the build.\n");
  put("docs/release.md", "Tag the release, then deploy.\n# Checklist\n- tag\n");
  GraphProjectKnowledge knowledge;
  const auto graph = run(knowledge.load(root.string()));
  ASSERT_FALSE(graph->isEmpty());
  const auto trace = graph->search("How do I deploy?", KnowledgeRetrieverSettings{});
  ASSERT_FALSE(trace->evidence.empty());
  const std::string prompt = KnowledgeContext::prepend(trace, "Fix the deploy step.");
  EXPECT_TRUE(prompt.starts_with("<project_knowledge>")) << prompt;
  EXPECT_NE(prompt.find("README.md"), std::string::npos);
  EXPECT_NE(prompt.find("docs/release.md"), std::string::npos);
  EXPECT_TRUE(prompt.ends_with("Fix the deploy step."));
}

}  // namespace
}  // namespace tarvik
