#include "app/knowledge/knowledge_repository.hpp"

#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/awaitable.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

KnowledgeDocument documentFor(std::string path, std::string text) {
  const KnowledgeCorpus corpus{.sources = {{.path = std::move(path), .text = std::move(text)}}};
  return KnowledgeRepository::documentsOf(corpus).front();
}

TEST(KnowledgeRepository, TitlesAndSections) {
  struct Case {
    std::string path;
    std::string text;
    std::string title;
    int section;
  };
  for (const auto& c : std::vector<Case>{
           {"docs/a.md", "# A\ntext\n# B\n", "A", 0},
           {"docs/flow.md", "---\ntitle: x\n---\n\n# 결제 워크플로\n", "결제 워크플로", 3},
           {"docs/guide.md", "## Only second level\n#word\n", "guide", 0},
           {"README.md", "no heading", "README", 0},
           {"docs/agents/questions.md", "# Agent questions", "Agent questions", 5},
           {"docs/notes.md", "# Notes", "Notes", 0},
           {"docs/x.md", "# Spaced   \n", "Spaced   ", 0},
           {"docs/setup.md", "```sh\n# install\n```\n", "install", 0},
           {"docs/y.md", "#\n\nNext line\n", "Next line", 0},
           {"docs/z.md", "# Windows title\r\nbody", "Windows title", 0},
           {"docs/metadata.md", "", "metadata", 4},
           {"docs/adr/0001-cache.md", "", "0001-cache", 6},
           {".tarvik/knowledge/08.md", "# 열린 질문", "열린 질문", 7},
           {"docs/Architecture.md", "", "Architecture", 1},
       }) {
    const auto document = documentFor(c.path, c.text);
    EXPECT_EQ(document.title, c.title) << c.path;
    EXPECT_EQ(document.section(), c.section) << c.path;
    EXPECT_EQ(document.content, c.text);
  }
  EXPECT_EQ(KnowledgeSections::label(7), "08 열린 질문");
}

class KnowledgeRepositoryTest : public testing::TempWorkspace {};

TEST_F(KnowledgeRepositoryTest, OpensDocumentsAndGraphFromOneRead) {
  put("README.md", "# App\nSee [guide](docs/guide.md)");
  put("docs/guide.md", "# Guide");
  const auto load = run(KnowledgeRepository::open(root.string()));
  ASSERT_EQ(load.documents.size(), 2u);
  EXPECT_EQ(load.documents[0].path, "README.md");
  EXPECT_EQ(load.documents[1].title, "Guide");
  EXPECT_NE(load.graph.node("docs_guide"), nullptr);

  const auto empty = run(KnowledgeRepository::open((root / "none").string()));
  EXPECT_TRUE(empty.documents.empty());
  EXPECT_TRUE(empty.graph.isEmpty());
}

TEST_F(KnowledgeRepositoryTest, LeavingDuringTheBuildCancels) {
  put("README.md", "# App");
  put("graphify-out/graph.json", R"({"nodes":[{"id":"x"}],"links":[]})");
  // Count the checks of a whole load; then answer no only at the last one, which comes
  // after the graph was built on the pool.
  int calls = 0;
  KnowledgeReadOptions options{.isCurrent = [&] { return ++calls > 0; }};
  const auto first = run(KnowledgeRepository::open(root.string(), options));
  const int checksOfAWholeLoad = calls;
  calls = 0;
  options.isCurrent = [&] { return ++calls < checksOfAWholeLoad; };
  EXPECT_THROW(run(KnowledgeRepository::open(root.string(), options)), KnowledgeReadCancelled);
  EXPECT_EQ(first.graph.graphify(), GraphifyStatus::merged);
}

}  // namespace
}  // namespace tarvik
