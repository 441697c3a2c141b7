#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// One node of a parsed builder reply: a text node (empty `tag`) or an element with the
/// tag names the chat draws ("h1" to "h6", "p", "ul", "ol", "li", "pre", "blockquote",
/// "hr", "table", "tr", "td", "strong", "em", "del", "code", "br", "a", "img").
struct BuilderMarkdownNode {
  std::string tag;
  std::string text;
  /// "start" of an ordered list.
  std::optional<std::string> start;
  std::vector<BuilderMarkdownNode> children;

  bool isText() const { return tag.empty(); }
  /// All text below the node, in order.
  std::string textContent() const;
  bool operator==(const BuilderMarkdownNode&) const = default;
};

/// Parses a reply as GitHub-flavoured markdown (tables, strikethrough, task lists). Text
/// stays as written: raw HTML becomes literal text, nothing is entity-encoded. Items of a
/// tight list hold their inline content directly, as loose text.
std::vector<BuilderMarkdownNode> parseBuilderMarkdown(const std::string& text);

/// A table as text: one line per row, the trimmed cells joined by " | ".
std::string builderMarkdownTableText(const BuilderMarkdownNode& table);

/// The first number of an ordered list: its "start", 1 when missing or not a number.
int builderMarkdownListStart(const BuilderMarkdownNode& list);

}  // namespace tarvik
