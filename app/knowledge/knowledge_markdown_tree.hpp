#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct cmark_node;

namespace tarvik {

/// A GitHub-flavoured markdown tree (tables, task lists, fenced code) parsed with
/// cmark-gfm, for the knowledge views' readers of tables and task items. Owns the tree.
class KnowledgeMarkdownTree {
 public:
  explicit KnowledgeMarkdownTree(std::string_view markdown);
  ~KnowledgeMarkdownTree();
  KnowledgeMarkdownTree(const KnowledgeMarkdownTree&) = delete;
  KnowledgeMarkdownTree& operator=(const KnowledgeMarkdownTree&) = delete;

  cmark_node* root() const { return root_; }

  /// "table", "table_header", "table_row", "table_cell", "item", "tasklist", "list", "paragraph",
  /// "code_block", "code", "text", ...
  static std::string_view typeOf(cmark_node* node);
  static std::vector<cmark_node*> children(cmark_node* node);
  /// The text below a node: text and code literals, line breaks as "\n".
  static std::string plainText(cmark_node* node);
  /// A task item with a ticked box.
  static bool isChecked(cmark_node* node);

  /// A table's rows, the header row first; each row's cells as trimmed plain text.
  static std::vector<std::vector<std::string>> tableRows(cmark_node* table);

 private:
  cmark_node* root_ = nullptr;
};

}  // namespace tarvik
