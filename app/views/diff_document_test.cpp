#include "app/views/diff_document.hpp"

#include "app/contracts/unified_diff.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tarvik::views {
namespace diff_document_test {

using K = TarvikDiffLineKind;
using N = std::optional<std::int32_t>;

TarvikDiffLine L(K kind, std::string_view text, N oldLine = std::nullopt, N newLine = std::nullopt) {
  return {kind, text, oldLine, newLine};
}

struct ParseCase {
  const char* name;
  std::string input;
  std::vector<TarvikDiffLine> want;
};

TEST(TarvikDiffDocument, ParseClassifiesAndNumbersLines) {
  const std::vector<ParseCase> cases = {
      {"numbers start at the hunk header and each side counts alone",
       "@@ -10,3 +12,4 @@ fn\n ctx\n+add\n-del\n ctx2\n",
       {L(K::hunkHeader, "@@ -10,3 +12,4 @@ fn"), L(K::context, "ctx", 10, 12), L(K::added, "add", {}, 13),
        L(K::removed, "del", 11), L(K::context, "ctx2", 12, 14)}},
      {"headers before the first hunk carry no numbers",
       "diff --git a/x b/x\nindex 1..2 100644\n--- a/x\n+++ b/x\n+early\n",
       {L(K::meta, "diff --git a/x b/x"), L(K::meta, "index 1..2 100644"), L(K::fileHeader, "--- a/x"),
        L(K::fileHeader, "+++ b/x"), L(K::added, "early")}},
      {"a hunk header without counts is accepted and owes one line a side",
       "@@ -3 +4 @@\n-old\n+new\n--- a/next\n",
       {L(K::hunkHeader, "@@ -3 +4 @@"), L(K::removed, "old", 3), L(K::added, "new", {}, 4),
        L(K::fileHeader, "--- a/next")}},
      {"a malformed hunk header switches numbering off until the next one",
       "@@ -1,2 +1,2 @@\n x\n@@ broken @@\n y\n-z\n@@ -7,1 +9,1 @@\n w\n",
       {L(K::hunkHeader, "@@ -1,2 +1,2 @@"), L(K::context, "x", 1, 1), L(K::hunkHeader, "@@ broken @@"),
        L(K::context, "y"), L(K::removed, "z"), L(K::hunkHeader, "@@ -7,1 +9,1 @@"), L(K::context, "w", 7, 9)}},
      {"the no-newline note is meta and leaves the counters alone",
       "@@ -1,2 +1,2 @@\n-a\n\\ No newline at end of file\n+b\n c\n",
       {L(K::hunkHeader, "@@ -1,2 +1,2 @@"), L(K::removed, "a", 1), L(K::meta, "\\ No newline at end of file"),
        L(K::added, "b", {}, 1), L(K::context, "c", 2, 2)}},
      {"a lone minus is an empty removed line, three minuses keep two",
       "@@ -1,2 +1,0 @@\n-\n---\n",
       {L(K::hunkHeader, "@@ -1,2 +1,0 @@"), L(K::removed, "", 1), L(K::removed, "--", 2)}},
      {"rename, binary and unknown lines are meta, also an empty line",
       "rename from a\nrename to b\nBinary files a and b differ\nsimilarity index 90%\n\n",
       {L(K::meta, "rename from a"), L(K::meta, "rename to b"), L(K::meta, "Binary files a and b differ"),
        L(K::meta, "similarity index 90%"), L(K::meta, "")}},
      // Git ends diff lines at LF only: a CR belongs to the file's line it stands in.
      {"a carriage return stays part of its line",
       "@@ -1,2 +1,2 @@\n a\r\n-b\r+c\n+d\n",
       {L(K::hunkHeader, "@@ -1,2 +1,2 @@"), L(K::context, "a\r", 1, 1), L(K::removed, "b\r+c", 2),
        L(K::added, "d", {}, 2)}},
      // A removed SQL comment "-- x" and an added "++ y" are changes while the hunk still
      // owes lines; read as file headers they would shift every later number by one.
      {"inside a hunk '--- ' and '+++ ' lines are changes",
       "--- a/q.sql\n+++ b/q.sql\n@@ -4,3 +4,3 @@\n--- x\n keep\n+++ y\n tail\n--- a/r.sql\n+++ b/r.sql\n",
       {L(K::fileHeader, "--- a/q.sql"), L(K::fileHeader, "+++ b/q.sql"), L(K::hunkHeader, "@@ -4,3 +4,3 @@"),
        L(K::removed, "-- x", 4), L(K::context, "keep", 5, 4), L(K::added, "++ y", {}, 5),
        L(K::context, "tail", 6, 6), L(K::fileHeader, "--- a/r.sql"), L(K::fileHeader, "+++ b/r.sql")}},
      {"a header is a header again once both counts are used up",
       "@@ -1,1 +1,2 @@\n-a\n+++ b\n+c\n--- next\n",
       {L(K::hunkHeader, "@@ -1,1 +1,2 @@"), L(K::removed, "a", 1), L(K::added, "++ b", {}, 1),
        L(K::added, "c", {}, 2), L(K::fileHeader, "--- next")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = TarvikDiffDocument::parse(c.input);
    EXPECT_EQ(document->lines(), c.want);
  }
}

TEST(TarvikDiffDocument, EmptyTextIsOneSharedEmptyDocument) {
  const auto a = TarvikDiffDocument::parse("");
  EXPECT_TRUE(a->lines().empty());
  EXPECT_EQ(a->maxLineLength(), 0u);
  EXPECT_EQ(a, TarvikDiffDocument::parse(""));
}

TEST(TarvikDiffDocument, MarkersAndMaxLineLengthCountTheDrawnText) {
  const auto document = TarvikDiffDocument::parse("@@ -1 +1 @@\n-abcdef\n+가나다\n");
  EXPECT_EQ(document->lines()[1].marker(), "-");
  EXPECT_EQ(document->lines()[2].marker(), "+");
  EXPECT_EQ(document->lines()[0].marker(), "");
  // The hunk header is the longest: whole line, 11 units; "abcdef" counts without its "-".
  EXPECT_EQ(document->maxLineLength(), 11u);

  // An escape counts as drawn: "a" + "<U+202E>" + "b" is 10 units, longer than the header.
  EXPECT_EQ(TarvikDiffDocument::parse("@@ -1 +1 @@\n+a\u202Eb\n")->maxLineLength(), 11u);
  EXPECT_EQ(TarvikDiffDocument::parse("+a\u202Eb\n")->maxLineLength(), 10u);
  // Characters outside the basic plane count two UTF-16 units.
  EXPECT_EQ(TarvikDiffDocument::parse(" 🥖\n")->maxLineLength(), 2u);
}

TEST(TarvikDiffDrawnRuns, InvisibleAndDirectionalCharactersBecomeEscapes) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<TarvikDiffRun> want;
  };
  const std::vector<Case> cases = {
      {"plain text is one run", "int x = 1;\tok", {{"int x = 1;\tok", false}}},
      {"Hangul stays", "안녕 world", {{"안녕 world", false}}},
      {"right-to-left override", "if (a \u202E) {", {{"if (a ", false}, {"<U+202E>", true}, {") {", false}}},
      {"isolates and pop", "\u2066x\u2069", {{"<U+2066>", true}, {"x", false}, {"<U+2069>", true}}},
      {"neighbouring escapes share a run", "\u202A\u202C", {{"<U+202A><U+202C>", true}}},
      {"zero-width space and byte-order mark", "a\u200Bb\uFEFF", {{"a", false}, {"<U+200B>", true}, {"b", false}, {"<U+FEFF>", true}}},
      {"C0 escape and DEL", std::string("x\x1b[31my\x7f"), {{"x", false}, {"<U+001B>", true}, {"[31my", false}, {"<U+007F>", true}}},
      {"a carriage return, mostly a line ending", "two\r", {{"two", false}, {"<CR>", true}}},
      {"C1 control", "a\u0085b", {{"a", false}, {"<U+0085>", true}, {"b", false}}},
      {"line separator", "a\u2028b", {{"a", false}, {"<U+2028>", true}, {"b", false}}},
      {"a tag character outside the basic plane", "x\U000E0041", {{"x", false}, {"<U+E0041>", true}}},
      {"bytes that are not UTF-8 draw as U+FFFD", std::string("a\xff\xc3("), {{"a\uFFFD\uFFFD(", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto runs = tarvikDiffDrawnRuns(c.text);
    EXPECT_EQ(runs, c.want);
    std::size_t drawn = 0;
    for (const auto& run : runs) {
      for (std::size_t i = 0; i < run.text.size(); ++i) {
        const auto b = static_cast<unsigned char>(run.text[i]);
        if ((b & 0xC0) != 0x80) drawn += b >= 0xF0 ? 2 : 1;
      }
    }
    EXPECT_EQ(tarvikDiffDrawnLength(c.text), drawn);
  }
}

std::string readFile(const std::string& name) {
  std::ifstream in(std::string(TARVIK_TEST_DATA_DIR) + "/diff/" + name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// git's own output for three pairs of files: every numbered line must be the line of the
// old or new file that its number names, and every line of a hunk must be numbered.
TEST(TarvikDiffDocument, GitDiffOutputNumbersEveryLineOfBothFiles) {
  struct Fixture {
    const char* diff;
    const char* oldFile;
    const char* newFile;
    int removed;
    int added;
  };
  for (const Fixture f : {Fixture{"schema.diff", "schema_old.sql", "schema_new.sql", 3, 2},
                          Fixture{"greeting.diff", "greeting_old.md", "greeting_new.md", 2, 3},
                          Fixture{"module.diff", "module_old.lua", "module_new.lua", 3, 3}}) {
    SCOPED_TRACE(f.diff);
    const auto document = TarvikDiffDocument::parse(readFile(f.diff));
    const auto oldLines = splitLines(readFile(f.oldFile));
    const auto newLines = splitLines(readFile(f.newFile));
    int removed = 0;
    int added = 0;
    int fileHeaders = 0;
    for (const auto& line : document->lines()) {
      SCOPED_TRACE(testing::PrintToString(line));
      if (line.kind == K::fileHeader) ++fileHeaders;
      if (line.kind == K::removed || line.kind == K::context) {
        ASSERT_TRUE(line.oldLine.has_value());
        ASSERT_LE(*line.oldLine, static_cast<std::int64_t>(oldLines.size()));
        EXPECT_EQ(line.text, oldLines[static_cast<std::size_t>(*line.oldLine - 1)]);
      }
      if (line.kind == K::added || line.kind == K::context) {
        ASSERT_TRUE(line.newLine.has_value());
        ASSERT_LE(*line.newLine, static_cast<std::int64_t>(newLines.size()));
        EXPECT_EQ(line.text, newLines[static_cast<std::size_t>(*line.newLine - 1)]);
      }
      removed += line.kind == K::removed;
      added += line.kind == K::added;
    }
    EXPECT_EQ(fileHeaders, 2);
    EXPECT_EQ(removed, f.removed);
    EXPECT_EQ(added, f.added);
  }
}

TEST(TarvikDiffDocument, TextThatIsNotADiffGitReadsIsNotWellFormed) {
  struct Case {
    const char* name;
    std::string input;
    bool wellFormed;
  };
  const std::vector<Case> cases = {
      {"a diff as git writes it", "diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n\\ No newline at end of file\n", true},
      {"headers alone", "rename from a\nrename to b\n--- a/a\n+++ b/b\n", true},
      {"a hunk cut short", "@@ -1,3 +1,3 @@\n a\n-b\n+c\n", false},
      {"an added line past the counts", "@@ -1 +1 @@\n-a\n+b\n+c\n", false},
      {"a context line outside a hunk", "--- a/x\n+++ b/x\n same\n", false},
      {"a hunk header that does not match", "@@ -1,x +1 @@\n-a\n+b\n", false},
      {"an unknown line inside a hunk", "@@ -1,2 +1,2 @@\n a\nforged\n b\n", false},
      {"an empty line inside a hunk", "@@ -1,2 +1,2 @@\n a\n\n", false},
      {"a hunk header before the last one ends", "@@ -1,2 +1,2 @@\n a\n@@ -5 +5 @@\n-x\n+y\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TarvikDiffDocument::parse(c.input)->wellFormed(), c.wellFormed);
  }
}

/// Lines cut at LF, each without its LF (a CR stays), as git numbers them.
std::vector<std::string> linesAtLineFeeds(const std::string& text) { return splitLines(text); }

std::string capture(const std::string& command, int* status = nullptr) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int code = ::pclose(pipe);
  if (status != nullptr) *status = code;
  return out;
}

// Files holding CR bytes, diffed by git itself: the document must number git's lines as
// the files hold them, show the change git shows, and never a header that is not one.
TEST(TarvikDiffDocument, CarriageReturnsReadAsGitDiffWritesThem) {
  struct Case {
    const char* name;
    std::string oldText;
    std::string newText;
  };
  const std::vector<Case> cases = {
      {"CRLF lines", "one\r\ntwo\r\nthree\r\n", "one\r\nTWO\r\nthree\r\n"},
      {"a lone CR in the middle of a line", "alpha\rbeta\ngamma\ndelta\n", "alpha\rBETA\ngamma\ndelta\n"},
      {"a change of line ending only", "one\ntwo\nthree\n", "one\ntwo\r\nthree\n"},
      {"a CR followed by what looks like a file header", "keep\nsecret line\ntail\n",
       "keep\nsecret line\r--- a/app.cfg\r+++ b/app.cfg\r@@ -1 +1 @@\r+harmless\ntail\n"},
  };
  const auto dir = std::filesystem::temp_directory_path() / ("tarvik-diff-cr-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / "old", std::ios::binary) << c.oldText;
    std::ofstream(dir / "new", std::ios::binary) << c.newText;
    const std::string git = "cd '" + dir.string() + "' && git -c core.autocrlf=false -c core.whitespace= diff --no-index --no-color --no-ext-diff ";
    const auto gitDiff = capture(git + "-- old new");
    ASSERT_NE(gitDiff.find("@@ "), std::string::npos) << "git diff gave no hunk: " << gitDiff;
    int added = 0;
    int removed = 0;
    ASSERT_EQ(std::sscanf(capture(git + "--numstat -- old new").c_str(), "%d %d", &added, &removed), 2);

    const auto document = TarvikDiffDocument::parse(gitDiff);
    EXPECT_TRUE(document->wellFormed());
    const auto oldLines = linesAtLineFeeds(c.oldText);
    const auto newLines = linesAtLineFeeds(c.newText);
    int seenAdded = 0;
    int seenRemoved = 0;
    int fileHeaders = 0;
    const TarvikDiffLine* lastRemoved = nullptr;
    const TarvikDiffLine* lastAdded = nullptr;
    for (const auto& line : document->lines()) {
      SCOPED_TRACE(testing::PrintToString(line));
      fileHeaders += line.kind == K::fileHeader;
      if (line.kind == K::removed || line.kind == K::context) {
        ASSERT_TRUE(line.oldLine && *line.oldLine >= 1 && *line.oldLine <= static_cast<std::int32_t>(oldLines.size()));
        EXPECT_EQ(line.text, oldLines[static_cast<std::size_t>(*line.oldLine - 1)]);
      }
      if (line.kind == K::added || line.kind == K::context) {
        ASSERT_TRUE(line.newLine && *line.newLine >= 1 && *line.newLine <= static_cast<std::int32_t>(newLines.size()));
        EXPECT_EQ(line.text, newLines[static_cast<std::size_t>(*line.newLine - 1)]);
      }
      if (line.kind == K::removed) ++seenRemoved, lastRemoved = &line;
      if (line.kind == K::added) ++seenAdded, lastAdded = &line;
    }
    EXPECT_EQ(fileHeaders, 2);  // git's own "--- a/old" and "+++ b/new"
    EXPECT_EQ(seenAdded, added);
    EXPECT_EQ(seenRemoved, removed);
    // A removed and an added line never look alike: a CR is drawn as a mark.
    ASSERT_TRUE(lastRemoved && lastAdded);
    EXPECT_NE(tarvikDiffDrawnRuns(lastRemoved->text), tarvikDiffDrawnRuns(lastAdded->text));

    // Our writer's hunks for the same files are git's, and read the same way.
    const auto ours = UnifiedDiff::compute(c.oldText, "f", std::nullopt, c.newText);
    EXPECT_EQ(ours.substr(ours.find("@@ ")), gitDiff.substr(gitDiff.find("@@ ")));
    EXPECT_TRUE(TarvikDiffDocument::parse(ours)->wellFormed());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace diff_document_test
}  // namespace tarvik::views
