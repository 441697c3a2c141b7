#include "app/knowledge/knowledge_context.hpp"

#include "app/knowledge/knowledge_trace.hpp"

namespace tarvik::KnowledgeContext {

namespace {

/// `text` with every "<" written as "‹" (U+2039).
std::string inertInBlock(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '<') {
      out += "\u2039";
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view kindMark(KnowledgeNodeKind kind) {
  switch (kind) {
    case KnowledgeNodeKind::code:
      return " (코드)";
    case KnowledgeNodeKind::rationale:
      return " (근거 메모)";
    default:
      return "";
  }
}

}  // namespace

std::string of(const KnowledgeTrace& trace) {
  if (trace.evidence.empty()) return {};
  std::string block = "<project_knowledge>\n";
  block +=
      "프로젝트 지식 그래프에서 이 작업 지시로 찾은 근거입니다. 근거를 쓴 곳에는 [번호]를 붙이고, "
      "근거에 없는 내용은 추측하지 말고 확인이 필요하다고 적어 주세요.\n";
  for (const auto& item : trace.evidence) {
    block += "\n[" + std::to_string(item.rank) + "] " + inertInBlock(item.label);
    block += kindMark(item.kind);
    block += " — " + item.location() + "\n";
    if (!item.excerpt.empty()) {
      block += inertInBlock(item.excerpt);
      if (item.truncated) block += " …";
      block += "\n";
    }
  }
  if (!trace.missing.empty()) {
    block += "\n지식 그래프에 없는 낱말: ";
    for (std::size_t i = 0; i < trace.missing.size(); ++i) {
      if (i > 0) block += ", ";
      block += inertInBlock(trace.missing[i]);
    }
    block += "\n";
  }
  block += "</project_knowledge>";
  return block;
}

std::string prepend(const KnowledgeTrace* trace, std::string_view prompt) {
  if (trace == nullptr) return std::string(prompt);
  auto block = of(*trace);
  if (block.empty()) return std::string(prompt);
  block += "\n\n";
  block += prompt;
  return block;
}

}  // namespace tarvik::KnowledgeContext
