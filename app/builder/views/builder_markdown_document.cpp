#include "app/builder/views/builder_markdown_document.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>

namespace tarvik {
namespace {

std::string markdownTrim(const std::string& text) {
  const auto* ws = " \t\r\n\f\v";
  auto begin = text.find_first_not_of(ws);
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(ws) - begin + 1);
}

std::string literalOf(cmark_node* node) {
  const char* literal = cmark_node_get_literal(node);
  return literal ? std::string(literal) : std::string();
}

BuilderMarkdownNode textNode(std::string text) { return BuilderMarkdownNode{{}, std::move(text), std::nullopt, {}}; }

void convertChildren(cmark_node* parent, std::vector<BuilderMarkdownNode>& out, bool tightItem);

/// Converts one cmark node; `tightItem` unwraps the paragraphs of a tight list item.
void convertNode(cmark_node* node, std::vector<BuilderMarkdownNode>& out, bool tightItem) {
  BuilderMarkdownNode element;
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
      out.push_back(textNode(literalOf(node)));
      return;
    case CMARK_NODE_SOFTBREAK:
      out.push_back(textNode("\n"));
      return;
    case CMARK_NODE_LINEBREAK:
      out.push_back({"br", {}, std::nullopt, {}});
      return;
    case CMARK_NODE_HTML_BLOCK:
      // Markup in a reply is shown as the text it is.
      out.push_back({"p", {}, std::nullopt, {textNode(markdownTrim(literalOf(node)))}});
      return;
    case CMARK_NODE_HTML_INLINE:
      out.push_back(textNode(literalOf(node)));
      return;
    case CMARK_NODE_CODE:
      out.push_back({"code", {}, std::nullopt, {textNode(literalOf(node))}});
      return;
    case CMARK_NODE_CODE_BLOCK:
      out.push_back({"pre", {}, std::nullopt, {{"code", {}, std::nullopt, {textNode(literalOf(node))}}}});
      return;
    case CMARK_NODE_THEMATIC_BREAK:
      out.push_back({"hr", {}, std::nullopt, {}});
      return;
    case CMARK_NODE_PARAGRAPH:
      if (tightItem) {
        convertChildren(node, out, false);
        return;
      }
      element.tag = "p";
      break;
    case CMARK_NODE_HEADING:
      element.tag = "h" + std::to_string(cmark_node_get_heading_level(node));
      break;
    case CMARK_NODE_BLOCK_QUOTE:
      element.tag = "blockquote";
      break;
    case CMARK_NODE_LIST:
      if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
        element.tag = "ol";
        element.start = std::to_string(cmark_node_get_list_start(node));
      } else {
        element.tag = "ul";
      }
      for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
        BuilderMarkdownNode li{"li", {}, std::nullopt, {}};
        const bool tight = cmark_node_get_list_tight(node) != 0;
        for (cmark_node* c = cmark_node_first_child(item); c; c = cmark_node_next(c)) convertNode(c, li.children, tight);
        element.children.push_back(std::move(li));
      }
      out.push_back(std::move(element));
      return;
    case CMARK_NODE_EMPH:
      element.tag = "em";
      break;
    case CMARK_NODE_STRONG:
      element.tag = "strong";
      break;
    case CMARK_NODE_LINK:
      element.tag = "a";
      break;
    case CMARK_NODE_IMAGE:
      element.tag = "img";
      break;
    default: {
      const char* type = cmark_node_get_type_string(node);
      const std::string name = type ? type : "";
      if (name == "table") {
        element.tag = "table";
      } else if (name == "table_row" || name == "table_header") {
        element.tag = "tr";
      } else if (name == "table_cell") {
        element.tag = "td";
      } else if (name == "strikethrough") {
        element.tag = "del";
      } else {
        element.tag = name.empty() ? "span" : name;
      }
      break;
    }
  }
  convertChildren(node, element.children, false);
  out.push_back(std::move(element));
}

void convertChildren(cmark_node* parent, std::vector<BuilderMarkdownNode>& out, bool tightItem) {
  for (cmark_node* child = cmark_node_first_child(parent); child; child = cmark_node_next(child)) {
    convertNode(child, out, tightItem);
  }
}

void collectRows(const BuilderMarkdownNode& node, std::vector<std::string>& lines) {
  for (const auto& child : node.children) {
    if (child.isText()) continue;
    if (child.tag == "tr") {
      std::string line;
      for (std::size_t i = 0; i < child.children.size(); ++i) {
        if (i) line += " | ";
        line += markdownTrim(child.children[i].textContent());
      }
      lines.push_back(std::move(line));
    } else {
      collectRows(child, lines);
    }
  }
}

}  // namespace

std::string BuilderMarkdownNode::textContent() const {
  if (isText()) return text;
  std::string out;
  for (const auto& child : children) out += child.textContent();
  return out;
}

std::vector<BuilderMarkdownNode> parseBuilderMarkdown(const std::string& text) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(CMARK_OPT_DEFAULT),
                                                                     &cmark_parser_free);
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    if (auto* extension = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser.get(), extension);
  }
  cmark_parser_feed(parser.get(), text.data(), text.size());
  std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(cmark_parser_finish(parser.get()), &cmark_node_free);
  std::vector<BuilderMarkdownNode> out;
  if (document) convertChildren(document.get(), out, false);
  return out;
}

std::string builderMarkdownTableText(const BuilderMarkdownNode& table) {
  std::vector<std::string> lines;
  collectRows(table, lines);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

int builderMarkdownListStart(const BuilderMarkdownNode& list) {
  if (!list.start) return 1;
  int value = 0;
  const auto& s = *list.start;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return 1;
  return value;
}

}  // namespace tarvik
