#include "app/knowledge/knowledge_markdown_tree.hpp"

#include "app/knowledge/knowledge_text.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <mutex>

namespace tarvik {

namespace {

void registerExtensions() {
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

void appendPlain(cmark_node* node, std::string& out) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_CODE_BLOCK:
      if (const char* literal = cmark_node_get_literal(node)) out += literal;
      return;
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
      out.push_back('\n');
      return;
    default:
      break;
  }
  for (cmark_node* child = cmark_node_first_child(node); child != nullptr; child = cmark_node_next(child)) {
    appendPlain(child, out);
  }
}

}  // namespace

KnowledgeMarkdownTree::KnowledgeMarkdownTree(std::string_view markdown) {
  registerExtensions();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  for (const char* name : {"table", "tasklist"}) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, extension);
    }
  }
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  root_ = cmark_parser_finish(parser);
  cmark_parser_free(parser);
}

KnowledgeMarkdownTree::~KnowledgeMarkdownTree() {
  if (root_ != nullptr) cmark_node_free(root_);
}

std::string_view KnowledgeMarkdownTree::typeOf(cmark_node* node) {
  const char* type = cmark_node_get_type_string(node);
  return type == nullptr ? std::string_view() : std::string_view(type);
}

std::vector<cmark_node*> KnowledgeMarkdownTree::children(cmark_node* node) {
  std::vector<cmark_node*> out;
  for (cmark_node* child = cmark_node_first_child(node); child != nullptr; child = cmark_node_next(child)) {
    out.push_back(child);
  }
  return out;
}

std::string KnowledgeMarkdownTree::plainText(cmark_node* node) {
  std::string out;
  appendPlain(node, out);
  return out;
}

bool KnowledgeMarkdownTree::isChecked(cmark_node* node) { return cmark_gfm_extensions_get_tasklist_item_checked(node); }

std::vector<std::vector<std::string>> KnowledgeMarkdownTree::tableRows(cmark_node* table) {
  std::vector<std::vector<std::string>> rows;
  for (cmark_node* row : children(table)) {
    if (typeOf(row) != "table_row" && typeOf(row) != "table_header") continue;
    std::vector<std::string> cells;
    for (cmark_node* cell : children(row)) {
      if (typeOf(cell) != "table_cell") continue;
      cells.emplace_back(KnowledgeText::trim(plainText(cell)));
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

}  // namespace tarvik
