#include "app/contracts/unified_diff.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace tarvik {
namespace {

std::string readFile(const std::string& name) {
  std::ifstream in(std::string(TARVIK_TEST_DATA_DIR) + "/diff/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string numbered(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + "\n";
  return out;
}

// Goldens written by testdata/make_diff_goldens.sh with GNU diff -u and git diff.
TEST(UnifiedDiff, MatchesDiffAndGitGoldens) {
  struct Case {
    const char* name;
    const char* path;
    bool hasOld;
    bool hasNew;
    std::optional<std::string> renameFrom{};
  };
  for (const auto& c : std::vector<Case>{
           {"added", "added.txt", false, true},
           {"removed", "removed.txt", true, false},
           {"changed", "lib/changed.txt", true, true},
           {"block", "block.txt", true, true},
           {"no_newline", "notes.txt", true, true},
           {"no_newline_both", "notes.txt", true, true},
           {"rename", "after.txt", true, true, "before.txt"},
       }) {
    const std::string oldText = c.hasOld ? readFile(std::string(c.name) + ".old") : "";
    const std::string newText = c.hasNew ? readFile(std::string(c.name) + ".new") : "";
    const auto diff = UnifiedDiff::compute(c.hasOld ? std::optional<std::string_view>(oldText) : std::nullopt, c.path,
                                           c.renameFrom, c.hasNew ? std::optional<std::string_view>(newText) : std::nullopt);
    EXPECT_EQ(diff, readFile(std::string(c.name) + ".diff")) << c.name;
  }
}

TEST(UnifiedDiff, BinaryNoticeMatchesDiff) {
  EXPECT_EQ(UnifiedDiff::binary(false, "image.bin", std::nullopt, false),
            "--- a/image.bin\n+++ b/image.bin\n" + readFile("binary.diff"));
  EXPECT_EQ(UnifiedDiff::binary(true, "image.bin", std::nullopt, false),
            "--- /dev/null\n+++ b/image.bin\n" + readFile("binary_created.diff"));
  EXPECT_EQ(UnifiedDiff::binary(false, "new.png", "old.png", true),
            "rename from old.png\nrename to new.png\n--- a/old.png\n+++ /dev/null\nBinary files a/old.png and /dev/null differ\n");
}

TEST(UnifiedDiff, PathsWithControlCharactersAreQuotedLikeGit) {
  const std::string path = "we\nird\tname.txt";
  EXPECT_EQ(UnifiedDiff::compute(std::nullopt, path, std::nullopt, "alpha\nbeta\n"), readFile("control_path.diff"));
  // A line feed in a path cannot start a forged line of its own.
  const auto forged = UnifiedDiff::compute("a\n", "x\n+++ b/evil", "y\r", "b\n");
  EXPECT_EQ(forged.substr(0, forged.find("@@")),
            "diff --git \"a/y\\r\" \"b/x\\n+++ b/evil\"\nrename from \"y\\r\"\nrename to \"x\\n+++ b/evil\"\n--- \"a/y\\r\"\n+++ \"b/x\\n+++ b/evil\"\n");
  EXPECT_EQ(UnifiedDiff::binary(true, std::string("a\x01\x7f\"\\", 5), std::nullopt, false),
            "--- /dev/null\n+++ \"b/a\\001\\177\\\"\\\\\"\nBinary files /dev/null and \"b/a\\001\\177\\\"\\\\\" differ\n");
  // A quote or a backslash is quoted as git does, so that a rename line naming a path that
  // begins with a quote is not read as a quoted name; non-ASCII letters stay as they are.
  EXPECT_EQ(UnifiedDiff::compute("", "한글 \"q\"\\.txt", std::nullopt, ""),
            "--- \"a/한글 \\\"q\\\"\\\\.txt\"\n+++ \"b/한글 \\\"q\\\"\\\\.txt\"\n");
  EXPECT_EQ(UnifiedDiff::compute("", "\"x\" y", "\"x\"", ""),
            "diff --git \"a/\\\"x\\\"\" \"b/\\\"x\\\" y\"\nrename from \"\\\"x\\\"\"\nrename to \"\\\"x\\\" y\"\n--- \"a/\\\"x\\\"\"\n+++ \"b/\\\"x\\\" y\"\n");
  EXPECT_EQ(UnifiedDiff::compute("", "한글.txt", std::nullopt, ""), "--- a/한글.txt\n+++ b/한글.txt\n");
}

TEST(UnifiedDiff, HeaderAloneForEqualContent) {
  EXPECT_EQ(UnifiedDiff::compute("same\n", "a.txt", std::nullopt, "same\n"), "--- a/a.txt\n+++ b/a.txt\n");
  EXPECT_EQ(UnifiedDiff::compute("same\n", "b.txt", "a.txt", "same\n"),
            "diff --git a/a.txt b/b.txt\nrename from a.txt\nrename to b.txt\n--- a/a.txt\n+++ b/b.txt\n");
  EXPECT_EQ(UnifiedDiff::compute(std::nullopt, "a.txt", std::nullopt, std::nullopt), "--- /dev/null\n+++ /dev/null\n");
  // An empty new file is not the same as no file, but it has no lines.
  EXPECT_EQ(UnifiedDiff::compute(std::nullopt, "e.txt", std::nullopt, ""),
            "diff --git a/e.txt b/e.txt\nnew file mode 100644\n--- /dev/null\n+++ b/e.txt\n");
  EXPECT_EQ(UnifiedDiff::compute("", "e.txt", std::nullopt, std::nullopt),
            "diff --git a/e.txt b/e.txt\ndeleted file mode 100644\n--- a/e.txt\n+++ /dev/null\n");
  EXPECT_EQ(UnifiedDiff::compute("x\n", "d.txt", std::nullopt, std::nullopt),
            "--- a/d.txt\n+++ /dev/null\n@@ -1 +0,0 @@\n-x\n");
}

std::string capture(const std::string& command, int* status) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  *status = ::pclose(pipe);
  return out;
}

// Every change git can apply from our text: `git apply --check` in a repository holding
// the old files accepts it, and `git apply` leaves the new content.
TEST(UnifiedDiff, GitAppliesThePatchOfEveryKindOfChange) {
  struct Case {
    const char* name;
    std::optional<std::string> oldText;
    std::optional<std::string> newText;
    std::optional<std::string> renameFrom{};
  };
  const std::vector<Case> cases = {
      {"an empty file created", std::nullopt, ""},
      {"an empty file deleted", "", std::nullopt},
      {"a file created", std::nullopt, "one\ntwo\n"},
      {"a file deleted", "one\n", std::nullopt},
      {"a line changed, CRLF kept", "a\r\nb\r\n", "a\r\nB\r\n"},
      {"a line ending changed only", "a\nb\n", "a\r\nb\n"},
      {"a rename keeping the content", "same\n", "same\n", "old.txt"},
      {"a rename with a change", "one\ntwo\n", "one\n2\n", "old.txt"},
  };
  const auto dir = std::filesystem::temp_directory_path() / ("tarvik-git-apply-" + std::to_string(::getpid()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = "f.txt";
    const std::string oldPath = c.renameFrom.value_or(path);
    if (c.oldText) std::ofstream(dir / oldPath, std::ios::binary) << *c.oldText;
    const auto patch = UnifiedDiff::compute(c.oldText ? std::optional<std::string_view>(*c.oldText) : std::nullopt, path,
                                            c.renameFrom,
                                            c.newText ? std::optional<std::string_view>(*c.newText) : std::nullopt);
    std::ofstream(dir / "change.patch", std::ios::binary) << patch;
    const std::string git = "cd '" + dir.string() + "' && git init -q . && git -c core.autocrlf=false apply ";
    int status = 0;
    const auto checked = capture(git + "--check change.patch 2>&1", &status);
    EXPECT_EQ(status, 0) << checked << "\n" << patch;
    capture("cd '" + dir.string() + "' && git -c core.autocrlf=false apply change.patch 2>&1", &status);
    ASSERT_EQ(status, 0) << patch;
    EXPECT_EQ(std::filesystem::exists(dir / path), c.newText.has_value());
    if (c.newText) {
      std::ifstream in(dir / path, std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      EXPECT_EQ(content.str(), *c.newText);
    }
    if (c.renameFrom) EXPECT_FALSE(std::filesystem::exists(dir / *c.renameFrom));
  }
  std::filesystem::remove_all(dir);
}

TEST(UnifiedDiff, ChangesSixLinesApartShareAHunkSevenDoNot) {
  const auto changeAt = [](std::string text, int line) {
    const std::string from = "line " + std::to_string(line) + "\n";
    return text.replace(text.find(from), from.size(), "LINE " + std::to_string(line) + "\n");
  };
  const auto hunks = [](const std::string& diff) {
    std::size_t count = 0;
    for (auto at = diff.find("\n@@ "); at != std::string::npos; at = diff.find("\n@@ ", at + 1)) ++count;
    return count;
  };
  const auto old = numbered(1, 30);
  const auto six = UnifiedDiff::compute(old, "f", std::nullopt, changeAt(changeAt(old, 10), 17));
  const auto seven = UnifiedDiff::compute(old, "f", std::nullopt, changeAt(changeAt(old, 10), 18));
  EXPECT_EQ(hunks(six), 1u);
  EXPECT_NE(six.find("@@ -7,14 +7,14 @@\n"), std::string::npos) << six;
  EXPECT_EQ(hunks(seven), 2u);
  EXPECT_NE(seven.find("@@ -7,7 +7,7 @@\n"), std::string::npos) << seven;
  EXPECT_NE(seven.find("@@ -15,7 +15,7 @@\n"), std::string::npos) << seven;

  // One change in the middle of a long file shows three lines of context on each side.
  const auto big = numbered(1, 1000);
  EXPECT_EQ(UnifiedDiff::compute(big, "f", std::nullopt, changeAt(big, 500)),
            "--- a/f\n+++ b/f\n@@ -497,7 +497,7 @@\n line 497\n line 498\n line 499\n-line 500\n+LINE 500\n line 501\n"
            " line 502\n line 503\n");
}

TEST(UnifiedDiff, PastTheStepBoundTheRegionIsReplacedWhole) {
  // Every old line differs from every new one, so the shortest script needs 2 * 1100 steps.
  std::string oldText;
  std::string newText;
  for (int i = 0; i < 1100; ++i) {
    oldText += "old " + std::to_string(i) + "\n";
    newText += "new " + std::to_string(i) + "\n";
  }
  oldText = "same\n" + oldText + "tail\n";
  newText = "same\n" + newText + "tail\n";
  const auto diff = UnifiedDiff::compute(oldText, "f", std::nullopt, newText);
  EXPECT_EQ(diff.substr(0, diff.find('\n', diff.find("@@")) + 1), "--- a/f\n+++ b/f\n@@ -1,1102 +1,1102 @@\n");
  const auto firstInsert = diff.find("\n+new 0\n");
  EXPECT_NE(firstInsert, std::string::npos);
  EXPECT_GT(firstInsert, diff.find("\n-old 1099\n"));  // all deletions before all insertions

  // Within the bound the script is minimal and interleaved by position.
  const auto small = UnifiedDiff::compute("a\nb\nc\nd\n", "f", std::nullopt, "a\nx\nc\ny\n");
  EXPECT_EQ(small, "--- a/f\n+++ b/f\n@@ -1,4 +1,4 @@\n a\n-b\n+x\n c\n-d\n+y\n");
}

}  // namespace
}  // namespace tarvik
