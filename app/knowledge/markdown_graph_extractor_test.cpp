#include "app/knowledge/markdown_graph_extractor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace {

using MarkdownGraphExtractor::extract;

MarkdownExtraction run(std::string path, std::string text, std::unordered_set<std::string> known = {}) {
  known.insert(path);
  return extract(KnowledgeSource{.path = std::move(path), .text = std::move(text)}, known);
}

std::vector<std::string> ids(const MarkdownExtraction& e) {
  std::vector<std::string> out;
  for (const auto& n : e.nodes) out.push_back(n.id);
  return out;
}

std::vector<std::string> edgeTexts(const MarkdownExtraction& e) {
  std::vector<std::string> out;
  for (const auto& edge : e.edges) out.push_back(edge.source + ">" + edge.target + ":" + edge.relation);
  return out;
}

TEST(MarkdownGraphExtractor, EmptyDocumentIsItsPageAlone) {
  const auto e = run("docs/Empty.md", "");
  ASSERT_EQ(e.nodes.size(), 1u);
  EXPECT_EQ(e.nodes[0], (KnowledgeNode{.id = "docs_empty",
                                       .label = "Empty.md",
                                       .kind = KnowledgeNodeKind::page,
                                       .sourceFile = "docs/Empty.md",
                                       .line = 1,
                                       .endLine = 1}));
  EXPECT_TRUE(e.edges.empty());
  EXPECT_TRUE(e.mentions.empty());
}

TEST(MarkdownGraphExtractor, HeadingOutlineBecomesContainsEdges) {
  const auto e = run("a.md", "# A\n## B\n### C\n## D\n");
  EXPECT_EQ(ids(e), (std::vector<std::string>{"a", "a_a", "a_b", "a_c", "a_d"}));
  EXPECT_EQ(edgeTexts(e), (std::vector<std::string>{"a>a_a:contains", "a_a>a_b:contains", "a_b>a_c:contains",
                                                    "a_a>a_d:contains"}));
  EXPECT_EQ(e.nodes[1].line, 1);
  EXPECT_EQ(e.nodes[4].line, 4);
}

TEST(MarkdownGraphExtractor, WhatCountsAsAHeading) {
  const auto e = run("a.md", "#Title\n  # Indented\n####### Seven\n## Title ##\n# Title ##\n#\tTab\n");
  std::vector<std::string> labels;
  for (const auto& n : e.nodes) labels.push_back(n.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"a.md", "Title ##", "Title ##", "Tab"}));
  // The second heading of the same title takes its line number; the page text holds the
  // lines that are not headings.
  EXPECT_EQ(e.nodes[1].id, "a_title");
  EXPECT_EQ(e.nodes[2].id, "a_title_5");
  EXPECT_EQ(e.nodes[0].text, "#Title\n  # Indented\n####### Seven");
  EXPECT_EQ(e.nodes[0].endLine, 3);
}

TEST(MarkdownGraphExtractor, PunctuationTitlesTakeTheLineNumber) {
  const auto e = run("docs/guide.md", "# ...\ntext\n# \n");
  EXPECT_EQ(ids(e), (std::vector<std::string>{"docs_guide", "docs_guide_1"}));
}

TEST(MarkdownGraphExtractor, FencesHideStructureButKeepText) {
  const auto e = run("a.md",
                     "# Top\n"
                     "   ```sh\n"
                     "# not a heading\n"
                     "[x](b.md) `build()`\n"
                     "```\n"
                     "`run()`\n"
                     "```\n"
                     "# swallowed\n",
                     {"b.md"});
  ASSERT_EQ(e.nodes.size(), 2u);
  EXPECT_EQ(e.nodes[1].text, "```sh\n# not a heading\n[x](b.md) `build()`\n```\n`run()`\n```\n# swallowed");
  EXPECT_EQ(e.nodes[1].endLine, 8);
  EXPECT_EQ(edgeTexts(e), (std::vector<std::string>{"a>a_top:contains"}));
  ASSERT_EQ(e.mentions.size(), 1u);
  EXPECT_EQ(e.mentions[0].names, (std::vector<std::string>{"run"}));
  EXPECT_EQ(e.mentions[0].line, 6);
}

TEST(MarkdownGraphExtractor, FrontMatterGivesLinksOnly) {
  const auto e = run("a.md", "---\nsee: [g](guide.md)\n# Not heading\n`code()`\n---\nBody\n", {"guide.md"});
  EXPECT_EQ(edgeTexts(e), (std::vector<std::string>{"a>guide:references"}));
  EXPECT_EQ(e.nodes.size(), 1u);
  EXPECT_EQ(e.nodes[0].text, "Body");
  EXPECT_TRUE(e.mentions.empty());

  std::string late = "---\n# Early\n";
  for (int i = 0; i < 199; ++i) late += "x\n";
  late += "---\n";
  const auto unclosed = run("b.md", late);
  EXPECT_EQ(unclosed.nodes.size(), 2u);  // the closing line is at index 201: no front matter
  EXPECT_EQ(unclosed.nodes[0].text, "---");
}

TEST(MarkdownGraphExtractor, LinksResolveToKnownDocumentsOncePerTarget) {
  const std::unordered_set<std::string> known{"docs/guide.md", "docs/setup guide.md", "docs/100%.md", "b.md",
                                              "docs/b.md", "Setup Guide.md", "x/y/Setup Guide.md", "notes.v2.md"};
  const auto e = run("docs/a.md",
                     "[1](guide.md) [2](guide.md#setup) [3](./guide.md?v=2) [self](a.md)\n"
                     "[web](https://x.io/a.md) [m](mailto:a@b.md) ![img](b.md) [enc](setup%20guide.md)\n"
                     "[pct](100%.md) [root](/docs/b.md) [up](../b.md) <x> [t](<guide.md> \"title\")\n"
                     "[[Setup Guide]] [[notes.v2|alias]] ![[b]]\n"
                     "[ref]: ../b.md\n",
                     known);
  EXPECT_EQ(edgeTexts(e),
            (std::vector<std::string>{"docs_a>docs_guide:references", "docs_a>docs_setup_guide:references",
                                      "docs_a>docs_100:references", "docs_a>docs_b:references", "docs_a>b:references",
                                      "docs_a>setup_guide:references", "docs_a>notes_v2:references"}));
}

TEST(MarkdownGraphExtractor, ResolvesLinkTargets) {
  const std::unordered_set<std::string> known{"docs/Setup Guide.md", "Setup Guide.md", "x/y/Setup Guide.md",
                                              "a/Deep Guide.md", "b/Deep Guide.md", "notes.v2.md", "b.md"};
  struct Case {
    std::string target;
    bool wikilink;
    std::optional<std::string> resolved;
  };
  for (const auto& c : std::vector<Case>{
           {"Setup Guide", true, "docs/Setup Guide.md"},
           {"Deep Guide", true, "a/Deep Guide.md"},
           {"Setup Guide", false, "docs/Setup Guide.md"},
           {"Deep Guide", false, std::nullopt},
           {"notes.v2", true, "notes.v2.md"},
           {"../b.md", false, "b.md"},
           {"../../b.md", false, std::nullopt},
           {"b.png", false, std::nullopt},
           {"  ", false, std::nullopt},
           {"data:text/plain,x", false, std::nullopt},
           {"%2F%2Fevil.md", false, std::nullopt},
           {"%ff.md", false, std::nullopt},
       }) {
    EXPECT_EQ(MarkdownGraphExtractor::resolveLink(c.target, "docs/a.md", known, c.wikilink), c.resolved) << c.target;
  }
  // Without the document's own folder holding it, a wikilink takes the shallowest match.
  EXPECT_EQ(MarkdownGraphExtractor::resolveLink("Setup Guide", "z/a.md", known, true), "Setup Guide.md");
}

TEST(MarkdownGraphExtractor, ReadsCodeNames) {
  struct Case {
    std::string code;
    std::optional<std::vector<std::string>> names;
    std::optional<std::string> path;
  };
  for (const auto& c : std::vector<Case>{
           {"build()", std::vector<std::string>{"build"}, std::nullopt},
           {" Widget.build() ", std::vector<std::string>{"Widget", "build"}, std::nullopt},
           {"lib/main.dart::App::build()", std::vector<std::string>{"App", "build"}, "lib/main.dart"},
           {"main.dart", std::nullopt, std::nullopt},
           {"README.md", std::nullopt, std::nullopt},
           {"obj.h", std::nullopt, std::nullopt},
           {"a b", std::nullopt, std::nullopt},
           {"x-y", std::nullopt, std::nullopt},
           {"", std::nullopt, std::nullopt},
       }) {
    const auto name = MarkdownGraphExtractor::readMention(c.code);
    ASSERT_EQ(name.has_value(), c.names.has_value()) << c.code;
    if (!name) continue;
    EXPECT_EQ(name->names, *c.names) << c.code;
    EXPECT_EQ(name->path, c.path) << c.code;
  }
}

TEST(MarkdownGraphExtractor, OneMentionPerNameAndSection) {
  const auto e = run("a.md", "`build()` and `build()`\n``x`y`` ```\n# Sec `build()`\n`build()`\n");
  ASSERT_EQ(e.mentions.size(), 2u);
  EXPECT_EQ(e.mentions[0].owner, "a");
  EXPECT_EQ(e.mentions[0].line, 1);
  EXPECT_EQ(e.mentions[1].owner, "a_sec_build");
  EXPECT_EQ(e.mentions[1].line, 3);
  EXPECT_EQ(e.mentions[1].sourceFile, "a.md");
}

TEST(MarkdownGraphExtractor, SectionTextKeepsLinesAndCapsAt4000Units) {
  const auto e = run("a.md", "# H\n\n  indented\n\n\nnext\r\nlast\r");
  EXPECT_EQ(e.nodes[1].text, "indented\n\n\nnext\nlast");
  EXPECT_EQ(e.nodes[1].endLine, 7);

  std::string longText = "# H\n";
  for (int i = 0; i < 3000; ++i) longText += "가나\n";  // 3 units a line
  const auto big = run("b.md", longText);
  EXPECT_EQ(big.nodes[1].text.size(), 4000u / 3 * 7 + 3);  // 1333 lines of 7 bytes, then "가" (3 bytes)
  EXPECT_EQ(big.nodes[1].endLine, 3001);
}

}  // namespace
}  // namespace tarvik
