#include "app/knowledge/knowledge_open_question.hpp"

#include "app/knowledge/knowledge_markdown_tree.hpp"
#include "app/knowledge/knowledge_pattern.hpp"
#include "app/knowledge/knowledge_text.hpp"

#include <algorithm>
#include <map>

namespace tarvik {

namespace {

const KnowledgePattern& fenceLine() {
  static const KnowledgePattern pattern(R"(^\s{0,3}(`{3,}|~{3,}))");
  return pattern;
}

const KnowledgePattern& taskLine() {
  static const KnowledgePattern pattern(R"(^\s*[-*+] \[ \] (.+)$)");
  return pattern;
}

constexpr std::array<std::string_view, 7> kResolved{"해결", "완료", "닫힘", "답변됨", "resolved", "closed", "answered"};

// The raw lines of a document and which of them lie outside code fences.
class SourceLines {
 public:
  explicit SourceLines(std::string_view markdown) {
    std::size_t start = 0;
    while (true) {
      const std::size_t end = markdown.find('\n', start);
      std::string_view line = markdown.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      // A CRLF document keeps its lines findable.
      if (line.ends_with('\r')) line.remove_suffix(1);
      lines_.push_back(line);
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    std::optional<std::string> opening;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const auto fence = fenceLine().find(lines_[i]);
      if (!opening) {
        if (fence) {
          opening = std::string(*fence->group(1));
        } else {
          candidates_.push_back(i);
        }
      } else if (fence) {
        const std::string_view marker = *fence->group(1);
        if (marker.front() == opening->front() && marker.size() >= opening->size()) opening.reset();
      }
    }
  }

  std::optional<int> taskLineOf(const std::string& text) {
    std::optional<int> found;
    int count = 0;
    for (const auto i : candidates_) {
      auto match = taskLine().find(lines_[i]);
      if (!match) continue;
      auto cached = inlineText_.find(i);
      if (cached == inlineText_.end()) {
        const KnowledgeMarkdownTree tree(*match->group(1));
        cached = inlineText_.emplace(i, std::string(KnowledgeText::trim(KnowledgeMarkdownTree::plainText(tree.root()))))
                     .first;
      }
      if (cached->second != text) continue;
      found = static_cast<int>(i) + 1;
      ++count;
    }
    return count == 1 ? found : std::nullopt;
  }

  std::optional<int> tableLineOf(const std::string& key) const {
    std::optional<int> found;
    int count = 0;
    for (const auto i : candidates_) {
      if (lines_[i].find('|') == std::string_view::npos || lines_[i].find(key) == std::string_view::npos) continue;
      found = static_cast<int>(i) + 1;
      ++count;
    }
    return count == 1 ? found : std::nullopt;
  }

 private:
  std::vector<std::string_view> lines_;
  std::vector<std::size_t> candidates_;
  std::map<std::size_t, std::string> inlineText_;
};

class QuestionReader {
 public:
  explicit QuestionReader(std::string_view markdown) : lines_(markdown) {}

  void visit(cmark_node* node) {
    const std::string_view type = KnowledgeMarkdownTree::typeOf(node);
    if (type == "code_block" || type == "code") return;
    if (type == "table") {
      readTable(node);
      return;
    }
    if (type == "item" || type == "tasklist") readTask(node);
    for (cmark_node* child : KnowledgeMarkdownTree::children(node)) visit(child);
  }

  std::vector<KnowledgeOpenQuestion> questions;

 private:
  void readTask(cmark_node* item) {
    if (KnowledgeMarkdownTree::typeOf(item) != "tasklist" || KnowledgeMarkdownTree::isChecked(item)) return;
    std::string text;
    for (cmark_node* child : KnowledgeMarkdownTree::children(item)) {
      if (KnowledgeMarkdownTree::typeOf(child) == "list") continue;
      text += KnowledgeMarkdownTree::plainText(child);
    }
    std::string trimmed(KnowledgeText::trim(text));
    if (trimmed.empty()) return;
    KnowledgeOpenQuestion question{.text = trimmed, .status = KnowledgeQuestionStatus::needsAnswer};
    question.line = lines_.taskLineOf(question.text);
    questions.push_back(std::move(question));
  }

  void readTable(cmark_node* table) {
    const auto rows = KnowledgeMarkdownTree::tableRows(table);
    if (rows.empty()) return;
    const auto& header = rows.front();
    const auto column = [&](std::string_view name) -> std::optional<std::size_t> {
      const auto found = std::find(header.begin(), header.end(), name);
      if (found == header.end()) return std::nullopt;
      return static_cast<std::size_t>(found - header.begin());
    };
    if (!column("질문")) return;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      const auto& cells = rows[r];
      const auto value = [&](std::string_view name) -> std::optional<std::string> {
        const auto at = column(name);
        if (!at || *at >= cells.size() || cells[*at].empty()) return std::nullopt;
        return cells[*at];
      };
      const auto text = value("질문");
      if (!text) continue;
      const auto statusText = value("상태");
      if (statusText &&
          std::find(kResolved.begin(), kResolved.end(), KnowledgeText::toLower(*statusText)) != kResolved.end()) {
        continue;
      }
      KnowledgeOpenQuestion question{.text = *text};
      if (!statusText || *statusText == "답 필요" || *statusText == "열림") {
        question.status = KnowledgeQuestionStatus::needsAnswer;
      } else if (*statusText == "차단") {
        question.status = KnowledgeQuestionStatus::blocked;
      } else if (*statusText == "제안 있음") {
        question.status = KnowledgeQuestionStatus::suggested;
      } else {
        question.statusText = statusText;
      }
      question.id = value("ID");
      question.related = value("관련");
      if (!question.related) question.related = value("관련 문서");
      question.line = lines_.tableLineOf(question.id ? *question.id : question.text);
      questions.push_back(std::move(question));
    }
  }

  SourceLines lines_;
};

}  // namespace

std::string KnowledgeOpenQuestion::statusLabel() const {
  if (status) {
    switch (*status) {
      case KnowledgeQuestionStatus::blocked:
        return "차단";
      case KnowledgeQuestionStatus::needsAnswer:
        return "답 필요";
      case KnowledgeQuestionStatus::suggested:
        return "제안 있음";
    }
  }
  return statusText ? *statusText : "열림";
}

std::vector<KnowledgeOpenQuestion> KnowledgeOpenQuestion::parse(std::string_view markdown) {
  const KnowledgeMarkdownTree tree(markdown);
  QuestionReader reader(markdown);
  for (cmark_node* node : KnowledgeMarkdownTree::children(tree.root())) reader.visit(node);
  return std::move(reader.questions);
}

std::optional<KnowledgeRuleSummary> KnowledgeRuleSummary::parse(std::string_view markdown) {
  const KnowledgeMarkdownTree tree(markdown);
  for (cmark_node* node : KnowledgeMarkdownTree::children(tree.root())) {
    if (KnowledgeMarkdownTree::typeOf(node) != "table") continue;
    const auto rows = KnowledgeMarkdownTree::tableRows(node);
    if (rows.size() < 2) continue;
    const auto& header = rows.front();
    const auto position = [&](std::string_view name) -> std::optional<std::size_t> {
      const auto found = std::find(header.begin(), header.end(), name);
      if (found == header.end()) return std::nullopt;
      return static_cast<std::size_t>(found - header.begin());
    };
    if (!position("규칙")) continue;
    const auto enforcement = position("강제");
    const auto confidence = position("확신도");
    KnowledgeRuleSummary summary{.rules = static_cast<int>(rows.size() - 1)};
    for (std::size_t r = 1; r < rows.size(); ++r) {
      const auto cell = [&](std::optional<std::size_t> at) {
        return at && *at < rows[r].size() ? rows[r][*at] : std::string();
      };
      const std::string enforced = cell(enforcement);
      if (enforced == "서버 검증" || enforced == "코드" || enforced == "DB 제약") ++summary.enforced;
      std::string confidenceText = cell(confidence);
      std::erase(confidenceText, ' ');
      if (confidenceText == "확인필요") ++summary.needsConfirmation;
    }
    return summary;
  }
  return std::nullopt;
}

}  // namespace tarvik
