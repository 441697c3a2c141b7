#include "app/editor/grammars/syntax_highlighter.hpp"

#include "app/editor/grammars/highlight_grammar.hpp"
#include "app/editor/grammars/line_highlighter.hpp"
#include "app/editor/tarvik_editor_theme.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik {
namespace {

struct Fixture {
  HighlightGrammar grammar;
  const char* file;
};

const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all{
      {HighlightGrammar::dart, "sample.dart"},       {HighlightGrammar::javascript, "sample.js"},
      {HighlightGrammar::typescript, "sample.ts"},   {HighlightGrammar::json, "sample.json"},
      {HighlightGrammar::xml, "sample.html"},        {HighlightGrammar::css, "sample.css"},
      {HighlightGrammar::python, "sample.py"},       {HighlightGrammar::bash, "sample.sh"},
      {HighlightGrammar::dockerfile, "Dockerfile"},  {HighlightGrammar::sql, "sample.sql"},
      {HighlightGrammar::yaml, "sample.yaml"},       {HighlightGrammar::markdown, "sample.md"},
  };
  return all;
}

std::string testData(const std::string& name) { return std::string(TARVIK_TEST_DATA_DIR) + "/" + name; }

std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

/// One span a line: "line:start+length scope text".
std::string describe(const std::vector<std::string>& lines, const std::vector<std::vector<HighlightSpan>>& spans) {
  std::ostringstream out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const auto& span : spans[i]) {
      out << i + 1 << ':' << span.start << '+' << span.length << ' ' << highlightScopeName(span.scope) << ' '
          << lines[i].substr(static_cast<std::size_t>(span.start), static_cast<std::size_t>(span.length)) << '\n';
    }
  }
  return out.str();
}

std::vector<std::vector<HighlightSpan>> highlightWhole(HighlightGrammar grammar, const std::vector<std::string>& lines) {
  SyntaxHighlighter highlighter(grammar, static_cast<int>(lines.size()));
  highlighter.highlightThrough(static_cast<int>(lines.size()) - 1,
                               [&](int line) { return std::string_view(lines[static_cast<std::size_t>(line)]); });
  std::vector<std::vector<HighlightSpan>> spans;
  for (int i = 0; i < highlighter.lineCount(); ++i) spans.push_back(highlighter.spans(i));
  return spans;
}

TEST(GrammarHighlighting, FixturesMatchTheirGoldenSpans) {
  const char* update = std::getenv("TARVIK_UPDATE_GOLDENS");
  for (const auto& fixture : fixtures()) {
    const auto lines = readLines(testData(fixture.file));
    ASSERT_FALSE(lines.empty()) << fixture.file;
    const auto got = describe(lines, highlightLines(fixture.grammar, lines));
    const auto goldenPath = testData(std::string(fixture.file) + ".spans");
    if (update != nullptr && std::string(update) == "1") {
      std::ofstream(goldenPath, std::ios::binary) << got;
      continue;
    }
    std::ifstream golden(goldenPath, std::ios::binary);
    ASSERT_TRUE(golden) << goldenPath;
    std::ostringstream want;
    want << golden.rdbuf();
    EXPECT_EQ(got, want.str()) << fixture.file;
  }
}

// Snippets that open or close multi-line constructs in one grammar or another, so random
// edits keep changing the state lines end in.
const std::vector<std::string> kSnippets{
    "/*", "*/", "\"", "'", "`", "${", "}", "'''", "\"\"\"", "<!--", "-->", "<<EOF", "EOF", "---", "```",
    "#", "//", "x", "\\", "key: |", "<a ", ">", "{", "(", "r'", "f\"{", " ",
};

TEST(GrammarHighlighting, IncrementalEditsEqualAFullHighlight) {
  for (const auto& fixture : fixtures()) {
    std::vector<std::string> lines = readLines(testData(fixture.file));
    SyntaxHighlighter highlighter(fixture.grammar, static_cast<int>(lines.size()));
    const SyntaxHighlighter::LineText text = [&](int line) {
      return std::string_view(lines[static_cast<std::size_t>(line)]);
    };
    highlighter.highlightThrough(highlighter.lineCount() - 1, text);
    std::mt19937 random(0x7a71u + static_cast<unsigned>(fixture.grammar));
    const auto pick = [&](std::size_t below) { return below == 0 ? 0 : std::size_t(random() % below); };
    for (int step = 0; step < 60; ++step) {
      const std::size_t line = pick(lines.size());
      std::string& text0 = lines[line];
      const std::size_t column = pick(text0.size() + 1);
      switch (random() % 5) {
        case 0:
        case 1: {  // type a snippet inside a line
          text0.insert(column, kSnippets[pick(kSnippets.size())]);
          highlighter.replaceLines(static_cast<int>(line), 1, 1);
          break;
        }
        case 2: {  // delete part of a line
          text0.erase(column, pick(6));
          highlighter.replaceLines(static_cast<int>(line), 1, 1);
          break;
        }
        case 3: {  // split a line
          const std::string tail = text0.substr(column);
          text0.erase(column);
          lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line) + 1, tail);
          highlighter.replaceLines(static_cast<int>(line), 1, 2);
          break;
        }
        default: {  // join with the next line, or remove the line
          if (line + 1 < lines.size() && random() % 2 == 0) {
            lines[line] += lines[line + 1];
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line) + 1);
            highlighter.replaceLines(static_cast<int>(line), 2, 1);
          } else if (lines.size() > 1) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line));
            highlighter.replaceLines(static_cast<int>(line), 1, 0);
          }
          break;
        }
      }
      // Edits pile up unseen, a viewport is brought up to date, then idle slices finish.
      if (step % 3 != 2) continue;
      highlighter.highlightThrough(static_cast<int>(pick(lines.size())), text);
      while (highlighter.highlightSlice(text, 2)) {
      }
      const auto whole = highlightWhole(fixture.grammar, lines);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(highlighter.spans(static_cast<int>(i)), whole[i])
            << fixture.file << " step " << step << " line " << i << ": " << lines[i];
      }
    }
  }
}

// Edits that land below the lines coloured so far, or reach across them, before the walk
// gets there: the colouring still ends as a full highlight of the edited text.
TEST(GrammarHighlighting, EditsBelowTheLinesReachedEqualAFullHighlight) {
  struct Edit {
    int first;
    int removed;
    std::vector<std::string> inserted;
  };
  struct Case {
    const char* name;
    int reached;
    std::vector<Edit> edits;
  };
  const std::vector<Case> cases{
      {"inside the lines never reached", 20, {{500, 1, {"/* open"}}, {700, 2, {"x */ y", "z"}}}},
      {"across the last line reached", 20, {{15, 40, {"a", "/* b"}}, {18, 0, {"c */"}}}},
      {"at the end", 20, {{999, 1, {"e", "/* f"}}, {1000, 0, {"g"}}}},
      {"every line from before the reach", 20, {{3, 997, {}}}},
      {"nothing reached yet", -1, {{0, 1, {"/* top"}}, {400, 100, {}}}},
  };
  const auto dart = HighlightGrammar::dart;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) lines.push_back(i % 7 == 0 ? "/* a */ int x = 1;" : "final s = 'q' + \"r\"; // c");
    SyntaxHighlighter highlighter(dart, static_cast<int>(lines.size()));
    const SyntaxHighlighter::LineText text = [&](int line) {
      return std::string_view(lines[static_cast<std::size_t>(line)]);
    };
    highlighter.highlightThrough(c.reached, text);
    EXPECT_TRUE(highlighter.isStale(c.reached + 1));
    EXPECT_TRUE(highlighter.spans(c.reached + 1).empty());
    for (const Edit& e : c.edits) {
      const auto at = lines.begin() + e.first;
      lines.erase(at, at + e.removed);
      lines.insert(lines.begin() + e.first, e.inserted.begin(), e.inserted.end());
      highlighter.replaceLines(e.first, e.removed, static_cast<int>(e.inserted.size()));
    }
    ASSERT_EQ(highlighter.lineCount(), static_cast<int>(lines.size()));
    while (highlighter.highlightSlice(text, 64)) {
    }
    const auto whole = highlightWhole(dart, lines);
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(highlighter.spans(static_cast<int>(i)), whole[i]) << i;
    EXPECT_THROW(highlighter.spans(highlighter.lineCount()), std::out_of_range);
  }
}

TEST(GrammarHighlighting, AnEditStopsWhereTheStateIsAsBefore) {
  std::vector<std::string> lines(1000, "int a = 1; // note");
  const auto dart = HighlightGrammar::dart;
  SyntaxHighlighter highlighter(dart, static_cast<int>(lines.size()));
  int reads = 0;
  const SyntaxHighlighter::LineText text = [&](int line) {
    ++reads;
    return std::string_view(lines[static_cast<std::size_t>(line)]);
  };
  highlighter.highlightThrough(999, text);
  EXPECT_EQ(reads, 1000);

  // Inside one line, without changing how it ends: that line alone.
  reads = 0;
  lines[500] = "int b = 22; // other";
  highlighter.replaceLines(500, 1, 1);
  while (highlighter.highlightSlice(text, 100)) {
  }
  EXPECT_EQ(reads, 1);

  // An opened comment reaches every line below, a bounded slice at a time.
  reads = 0;
  lines[10] = "/* open";
  highlighter.replaceLines(10, 1, 1);
  highlighter.highlightThrough(40, text);
  EXPECT_EQ(reads, 31);
  EXPECT_TRUE(highlighter.isStale(41));
  EXPECT_EQ(highlighter.spans(40), (std::vector<HighlightSpan>{{0, 18, HighlightScope::comment}}));
  reads = 0;
  EXPECT_TRUE(highlighter.highlightSlice(text, 100));
  EXPECT_EQ(reads, 100);
  while (highlighter.highlightSlice(text, 100)) {
  }
  EXPECT_EQ(highlighter.spans(999), (std::vector<HighlightSpan>{{0, 18, HighlightScope::comment}}));

  // Closing it again undoes all of that.
  lines[10] = "/* closed */";
  highlighter.replaceLines(10, 1, 1);
  while (highlighter.highlightSlice(text, 100)) {
  }
  EXPECT_EQ(highlighter.spans(999), highlightLines(dart, {lines[999]})[0]);
}

TEST(GrammarHighlighting, ARunawayExpressionCountsAsNoMatch) {
  GrammarBuilder builder;
  ModeSpec runaway;
  // Exponential backtracking on a long run of letters with no end in sight.
  runaway.begin = R"(^(\w+\s?)*$)";
  runaway.scope = HighlightScope::string;
  ModeSpec bang;
  bang.begin = "!";
  bang.scope = HighlightScope::keyword;
  const int runawayId = builder.add(runaway);
  const int bangId = builder.add(bang);
  builder.root().contains = {runawayId, bangId};
  const Grammar grammar = builder.build();
  LineHighlighter highlighter(grammar);
  const std::string line = std::string(40, 'a') + "!";
  std::vector<HighlightSpan> spans;
  const auto started = std::chrono::steady_clock::now();
  highlighter.highlight(line, {}, spans);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(spans, (std::vector<HighlightSpan>{{40, 1, HighlightScope::keyword}}));
}

TEST(GrammarHighlighting, MalformedAndOverlongLinesAreSafe) {
  // A stray byte inside a string does not end it, and offsets stay those of the line.
  const auto spans = highlightLines(HighlightGrammar::javascript, {"x = \"a\xff b\"; // c"});
  EXPECT_EQ(spans[0], (std::vector<HighlightSpan>{{4, 6, HighlightScope::string}, {12, 4, HighlightScope::comment}}));
  // A minified line that opens a comment does not colour the lines after it.
  const std::string minified = std::string(LineHighlighter::kMaxLineBytes + 10, 'x') + "/*";
  const auto after = highlightLines(HighlightGrammar::javascript, {"/*" + minified, "var"});
  EXPECT_EQ(after[1], (std::vector<HighlightSpan>{{0, 3, HighlightScope::keyword}}));
}

TEST(GrammarHighlighting, NestingAndMadeUpEndsStayBounded) {
  // Comments nested far deeper than modes may go: the state stays bounded and the
  // highlighter neither fails nor stalls.
  std::string deep;
  for (int i = 0; i < 500; ++i) deep += "/* ";
  const Grammar& dart = grammarOf(HighlightGrammar::dart);
  LineHighlighter highlighter(dart);
  std::vector<HighlightSpan> spans;
  const auto state = highlighter.highlight(deep, initialHighlightState(dart), spans);
  EXPECT_LE(state.frames.size(), LineHighlighter::kMaxDepth);
  EXPECT_EQ(spans, (std::vector<HighlightSpan>{{0, static_cast<int>(deep.size()), HighlightScope::comment}}));

  // Each heredoc word makes an end of its own; many of them reuse a bounded set.
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) {
    lines.push_back("cat <<END" + std::to_string(i));
    lines.push_back("body");
    lines.push_back("END" + std::to_string(i));
    lines.push_back("fi");
  }
  const auto all = highlightLines(HighlightGrammar::bash, lines);
  for (std::size_t i = 0; i < lines.size(); i += 4) {
    ASSERT_EQ(all[i + 1], (std::vector<HighlightSpan>{{0, 4, HighlightScope::string}})) << i;
    ASSERT_EQ(all[i + 3], (std::vector<HighlightSpan>{{0, 2, HighlightScope::keyword}})) << i;
  }
}

TEST(GrammarHighlighting, FencedCodeIsColouredInTheFencesLanguage) {
  using H = HighlightScope;
  // The python string left open inside the block does not hold the fence open, and the
  // text after the block is Markdown again.
  const auto spans = highlightLines(HighlightGrammar::markdown, {
                                                                    "```Python title",
                                                                    "def f(): return \"\"\"open",
                                                                    "still string",
                                                                    "```",
                                                                    "# Heading",
                                                                    "~~~sh",
                                                                    "echo $HOME",
                                                                    "~~~",
                                                                    "```cobol",
                                                                    "move a to b",
                                                                    "```",
                                                                    "```",
                                                                    "plain block",
                                                                    "```",
                                                                });
  const std::vector<std::vector<HighlightSpan>> want{
      {{0, 15, H::string}},
      {{0, 3, H::keyword}, {4, 1, H::functionTitle}, {9, 6, H::keyword}, {16, 7, H::string}},
      {{0, 12, H::string}},
      {{0, 3, H::string}},
      {{0, 9, H::title}},
      {{0, 5, H::string}},
      {{0, 4, H::builtIn}, {5, 5, H::variable}},
      {{0, 3, H::string}},
      {{0, 8, H::string}},
      {{0, 11, H::string}},
      {{0, 3, H::string}},
      {{0, 3, H::string}},
      {{0, 11, H::string}},
      {{0, 3, H::string}},
  };
  ASSERT_EQ(spans.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(spans[i], want[i]) << "line " << i;
  // Code blocks of every language but Markdown itself.
  for (const auto* name : {"dart", "JS", "ts", "json", "html", "xml", "css", "py", "bash", "shell", "zsh", "dockerfile",
                           "sql", "yml", "yaml"}) {
    EXPECT_TRUE(embeddedGrammarNamed(name).has_value()) << name;
  }
  for (const auto* name : {"", "md", "markdown", "cobol", "plaintext"}) EXPECT_FALSE(embeddedGrammarNamed(name)) << name;
}

TEST(GrammarHighlighting, EveryScopeHasAThemeStyle) {
  const auto theme = TarvikEditorTheme::toHighlightTheme(TarvikSyntaxScheme::dark());
  for (const auto name : kHighlightScopeNames) EXPECT_TRUE(theme.contains(std::string(name))) << name;
}

TEST(GrammarHighlighting, EveryLanguageIdWithAGrammarBuilds) {
  for (const auto* id : {"dart", "javascript", "typescript", "json", "html", "xml", "css", "python", "shell",
                         "dockerfile", "sql", "yaml", "markdown"}) {
    const auto modes = tarvikHighlightModesOf(id);
    ASSERT_EQ(modes.size(), 1u) << id;
    EXPECT_FALSE(grammarOf(modes.begin()->second).modes().empty()) << id;
  }
}

}  // namespace
}  // namespace tarvik
