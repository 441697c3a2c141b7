#include "app/knowledge/knowledge_corpus_reader.hpp"

#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/awaitable.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

class KnowledgeCorpusReaderTest : public testing::TempWorkspace {
 protected:
  KnowledgeCorpus read(KnowledgeReadOptions options = {}) {
    return run(KnowledgeCorpusReader::read(root.string(), std::move(options)));
  }

  std::vector<std::string> pathsOf(const KnowledgeCorpus& corpus) {
    std::vector<std::string> out;
    for (const auto& s : corpus.sources) out.push_back(s.path);
    return out;
  }
};

TEST_F(KnowledgeCorpusReaderTest, EmptyProjectReportsTwice) {
  std::vector<KnowledgeReadProgress> reports;
  const auto corpus = read({.onProgress = [&](const KnowledgeReadProgress& p) { reports.push_back(p); }});
  EXPECT_TRUE(corpus.sources.empty());
  EXPECT_EQ(corpus.graphify, GraphifyStatus::absent);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[0].paths->empty());
  EXPECT_FALSE(reports[0].readComplete);
  EXPECT_TRUE(reports[1].readComplete);
  EXPECT_FALSE(reports[1].truncated);
}

TEST_F(KnowledgeCorpusReaderTest, FindsDocumentsWithoutFollowingLinksAndSkipsUnusableOnes) {
  put("README.md", "# Readme");
  put("AGENTS.md", "agents");
  put("docs/Guide.MD", "guide");
  put("docs/notes.txt", "not markdown");
  put("docs/deep/b.md", "b");
  put("docs/big.md", std::string(600 * 1024, 'x'));
  put("docs/bad.md", "bad \xff\xfe utf8");
  put(".tarvik/knowledge/01-개요.md", "overview");
  put("outside/linked.md", "through a link");
  fs::create_directory_symlink(root / "outside", root / "docs" / "linked");
  fs::create_symlink(root / "outside" / "linked.md", root / "docs" / "alias.md");
  put("graphify-out", "a file, not a folder");

  std::vector<KnowledgeReadProgress> reports;
  const auto corpus = read({.onProgress = [&](const KnowledgeReadProgress& p) { reports.push_back(p); }});
  EXPECT_EQ(pathsOf(corpus), (std::vector<std::string>{".tarvik/knowledge/01-개요.md", "AGENTS.md", "README.md",
                                                        "docs/Guide.MD", "docs/deep/b.md"}));
  EXPECT_EQ(corpus.graphify, GraphifyStatus::absent);
  ASSERT_FALSE(reports.empty());
  const auto& last = reports.back();
  EXPECT_EQ(*last.paths, (std::vector<std::string>{"README.md", "AGENTS.md", "docs/Guide.MD", "docs/bad.md",
                                                    "docs/big.md", "docs/deep/b.md", ".tarvik/knowledge/01-개요.md"}));
  EXPECT_EQ(last.skipped, (std::vector<std::string>{"docs/bad.md", "docs/big.md"}));
  EXPECT_EQ(last.done, 7);
  EXPECT_TRUE(last.readComplete);
  EXPECT_EQ(reports.size(), 9u);  // start, one per document, the end of the pass
  EXPECT_EQ(reports[3].done, 3);
  EXPECT_EQ(reports[3].sources.size(), 3u);
}

TEST_F(KnowledgeCorpusReaderTest, LinkedRootFilesAndLinkedTarvikAreHidden) {
  put("real/README.md", "readme");
  put("real/knowledge/a.md", "a");
  fs::create_symlink(root / "real" / "README.md", root / "README.md");
  fs::create_directory_symlink(root / "real", root / ".tarvik");
  EXPECT_TRUE(read().sources.empty());
}

TEST_F(KnowledgeCorpusReaderTest, FolderSwappedForALinkAfterListingIsNotReadThrough) {
  put("docs/sub/secret.md", "inside");
  put("../elsewhere/secret.md", "outside the project");
  KnowledgeReadProgress last;
  const auto corpus = read({.onProgress = [&](const KnowledgeReadProgress& p) {
    if (p.done == 0) {
      fs::remove_all(root / "docs" / "sub");
      fs::create_directory_symlink(base / "elsewhere", root / "docs" / "sub");
    }
    last = p;
  }});
  EXPECT_TRUE(corpus.sources.empty());
  EXPECT_EQ(last.skipped, (std::vector<std::string>{"docs/sub/secret.md"}));
}

TEST_F(KnowledgeCorpusReaderTest, StopsAtThreeHundredDocuments) {
  for (int i = 0; i < 350; ++i) put("docs/" + std::to_string(1000 + i) + ".md", "doc");
  KnowledgeReadProgress last;
  const auto corpus = read({.onProgress = [&](const KnowledgeReadProgress& p) { last = p; }});
  ASSERT_EQ(corpus.sources.size(), 300u);
  EXPECT_EQ(corpus.sources.back().path, "docs/1299.md");
  EXPECT_EQ(last.done, 300);
  EXPECT_TRUE(last.readComplete);
  EXPECT_TRUE(last.truncated);
  EXPECT_TRUE(last.skipped.empty());
  EXPECT_EQ(last.paths->size(), 350u);

  for (int i = 300; i < 350; ++i) fs::remove(root / "docs" / (std::to_string(1000 + i) + ".md"));
  const auto exact = read({.onProgress = [&](const KnowledgeReadProgress& p) { last = p; }});
  EXPECT_EQ(exact.sources.size(), 300u);
  EXPECT_FALSE(last.truncated);
}

TEST_F(KnowledgeCorpusReaderTest, CancelledAfterTheThirdDocument) {
  for (const char* name : {"a", "b", "c", "d", "e"}) put(std::string("docs/") + name + ".md", name);
  int reportsAfterCancel = 0;
  bool current = true;
  int reports = 0;
  KnowledgeReadOptions options{.isCurrent = [&] { return current; },
                               .onProgress = [&](const KnowledgeReadProgress& p) {
                                 ++reports;
                                 if (!current) ++reportsAfterCancel;
                                 if (p.done == 3) current = false;
                               }};
  EXPECT_THROW(read(std::move(options)), KnowledgeReadCancelled);
  EXPECT_EQ(reports, 4);
  EXPECT_EQ(reportsAfterCancel, 0);
}

TEST_F(KnowledgeCorpusReaderTest, GraphifyFileStatus) {
  put("graphify-out/graph.json", R"({"nodes":[],"links":[]})");
  auto corpus = read();
  EXPECT_EQ(corpus.graphify, GraphifyStatus::merged);
  EXPECT_EQ(corpus.graphifyText, R"({"nodes":[],"links":[]})");

  {
    std::ofstream big(root / "graphify-out" / "graph.json", std::ios::binary | std::ios::trunc);
    big.seekp(40 * 1024 * 1024);
    big.put('x');
  }
  corpus = read();
  EXPECT_EQ(corpus.graphify, GraphifyStatus::tooLarge);
  EXPECT_FALSE(corpus.graphifyText);

  put("graphify-out/graph.json", "\xff");
  EXPECT_EQ(read().graphify, GraphifyStatus::unreadable);
}

TEST_F(KnowledgeCorpusReaderTest, UnlistableFolderEndsTheRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  put("docs/locked/a.md", "a");
  fs::permissions(root / "docs" / "locked", fs::perms::none);
  EXPECT_THROW(read(), fs::filesystem_error);
  fs::permissions(root / "docs" / "locked", fs::perms::owner_all);
}

TEST_F(KnowledgeCorpusReaderTest, MissingRootIsAnEmptyCorpus) {
  const auto corpus = run(KnowledgeCorpusReader::read((root / "missing").string()));
  EXPECT_TRUE(corpus.sources.empty());
}

}  // namespace
}  // namespace tarvik
