#include "app/agent/managed_proposal_diff.hpp"

#include "app/views/diff_document.hpp"
#include "app/workspace/testing/temp_workspace.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

class ProposalDiffTest : public testing::TempWorkspace {
 protected:
  ManagedProposalDiff diffOf(FileEditOperation operation) {
    auto review = run(gate->review(std::move(operation)));
    ManagedFileProposal proposal{"S/req-1/1", {}, std::move(review), nullptr, {}, ManagedEditPhase::pending, {}};
    return ManagedProposalDiff::of(proposal);
  }
  std::unique_ptr<FileWorkspaceGate> gate;
};

TEST_F(ProposalDiffTest, EachKindOfChangeGetsItsLetterPathAndLineCounts) {
  put("lib/a.dart", "one\ntwo\n");
  gate = run(FileWorkspaceGate::open(root));
  struct Case {
    std::string name;
    FileEditOperation operation;
    bool textual;
    std::string path, status;
    std::size_t added, removed;
  };
  const std::vector<Case> cases{
      {"new empty file", WriteFileOperation{"lib/new.dart", ""}, true, "lib/new.dart", "A", 0, 0},
      {"changed file", WriteFileOperation{"lib/a.dart", "one\n2\nthree\n"}, true, "lib/a.dart", "M", 2, 1},
      {"binary content", WriteFileOperation{"lib/a.dart", std::string("one\0two", 7)}, false, "lib/a.dart", "M", 0, 0},
      {"not UTF-8", WriteFileOperation{"lib/b.dart", "\xff"}, false, "lib/b.dart", "A", 0, 0},
      {"deleted", DeleteFileOperation{"lib/a.dart"}, true, "lib/a.dart", "D", 0, 2},
      {"renamed", RenameFileOperation{"lib/a.dart", "lib/c.dart"}, true, "lib/c.dart", "R", 0, 0},
  };
  for (const auto& c : cases) {
    const auto diff = diffOf(c.operation);
    EXPECT_EQ(diff.textual, c.textual) << c.name;
    EXPECT_EQ(diff.path, c.path) << c.name;
    EXPECT_EQ(diff.status, c.status) << c.name;
    EXPECT_EQ(diff.added(), c.added) << c.name;
    EXPECT_EQ(diff.removed(), c.removed) << c.name;
    ASSERT_TRUE(diff.document) << c.name;
    EXPECT_FALSE(diff.document->lines().empty()) << c.name;
  }
}

TEST_F(ProposalDiffTest, CarriageReturnsInTheContentNeitherSplitNorForgeTheReview) {
  put("app.cfg", "keep\nsecret line\ntail\n");
  gate = run(FileWorkspaceGate::open(root));
  // A CR in the new content, followed by what would read as a second file's change.
  const auto diff = diffOf(WriteFileOperation{"app.cfg", "keep\nsecret line\r--- a/x\r+++ b/x\r@@ -1 +1 @@\r+ok\ntail\n"});
  EXPECT_TRUE(diff.readable);
  EXPECT_EQ(diff.added(), 1u);
  EXPECT_EQ(diff.removed(), 1u);
  std::vector<std::string> changed;
  for (const auto& line : diff.document->lines()) {
    if (line.kind == views::TarvikDiffLineKind::added || line.kind == views::TarvikDiffLineKind::removed) {
      changed.push_back(std::string(line.marker()) + std::string(line.text));
    }
  }
  EXPECT_EQ(changed, (std::vector<std::string>{"-secret line", "+secret line\r--- a/x\r+++ b/x\r@@ -1 +1 @@\r+ok"}));

  // A change of line endings alone is a change the review shows.
  const auto endings = diffOf(WriteFileOperation{"app.cfg", "keep\r\nsecret line\ntail\n"});
  EXPECT_TRUE(endings.readable);
  EXPECT_EQ(endings.added(), 1u);
  EXPECT_EQ(endings.removed(), 1u);
}

}  // namespace
}  // namespace tarvik
