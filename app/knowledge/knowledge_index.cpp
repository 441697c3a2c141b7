#include "app/knowledge/knowledge_index.hpp"

#include "app/knowledge/knowledge_graph.hpp"
#include "app/knowledge/knowledge_query_terms.hpp"
#include "app/knowledge/knowledge_text.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

namespace {

std::string withoutWhiteSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    if (!KnowledgeText::isWhiteSpace(KnowledgeText::next(text, pos))) out.append(text.substr(at, pos - at));
  }
  return out;
}

}  // namespace

KnowledgeIndex::KnowledgeIndex(const KnowledgeGraph& graph) : graph_(&graph), hubThreshold_(hubThresholdOf(graph)) {
  const auto& nodes = graph.nodes();
  entries_.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const KnowledgeNode& node = nodes[i];
    KnowledgeIndexEntry entry;
    entry.node = &node;
    entry.position = i;
    entry.label = KnowledgeText::toLower(node.label);
    entry.labelLength = KnowledgeText::length(node.label);
    entry.bare = entry.label.ends_with("()") ? entry.label.substr(0, entry.label.size() - 2) : entry.label;
    for (const auto word : KnowledgeText::words(entry.label)) {
      if (!entry.tokens.empty()) entry.tokens.push_back(' ');
      entry.tokens.append(word);
      entry.words.emplace_back(word);
    }
    entry.compact = withoutWhiteSpace(entry.label);
    entry.source = node.sourceFile ? KnowledgeText::toLower(*node.sourceFile) : std::string();
    entry.text = KnowledgeText::toLower(node.text);
    entry.id = KnowledgeText::toLower(node.id);
    entries_.push_back(std::move(entry));
  }
}

std::shared_ptr<const KnowledgeIndex> KnowledgeIndex::of(const KnowledgeGraph& graph) {
  std::lock_guard lock(graph.indexSlot_.mutex);
  if (!graph.indexSlot_.index) graph.indexSlot_.index = std::make_shared<const KnowledgeIndex>(graph);
  return graph.indexSlot_.index;
}

std::size_t KnowledgeIndex::hubThresholdOf(const KnowledgeGraph& graph) {
  const std::size_t n = graph.length();
  if (n == 0) return 50;
  std::vector<std::size_t> degrees;
  degrees.reserve(n);
  for (std::size_t i = 0; i < n; ++i) degrees.push_back(graph.degreeAt(i));
  std::sort(degrees.begin(), degrees.end());
  const auto at = static_cast<std::size_t>(std::floor(static_cast<double>(n) * 0.99));
  return std::max<std::size_t>(degrees[std::min(at, n - 1)], 50);
}

double KnowledgeIndex::idf(const std::string& term) const {
  {
    std::lock_guard lock(idfMutex_);
    if (auto found = idfCache_.find(term); found != idfCache_.end()) return found->second;
  }
  std::size_t df = 0;
  for (const auto& entry : entries_) {
    if (entry.label.find(term) != std::string::npos || entry.compact.find(term) != std::string::npos) ++df;
  }
  const double n = static_cast<double>(entries_.size());
  const double weight = std::log(n / static_cast<double>(df + 1) + 1);
  std::lock_guard lock(idfMutex_);
  idfCache_.emplace(term, weight);
  return weight;
}

bool KnowledgeIndex::contains(std::string_view text) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const KnowledgeIndexEntry& entry) {
    return entry.label.find(text) != std::string::npos || entry.compact.find(text) != std::string::npos ||
           entry.text.find(text) != std::string::npos || entry.source.find(text) != std::string::npos;
  });
}

bool KnowledgeIndex::names(std::string_view variant) const {
  const std::size_t length = KnowledgeText::length(variant);
  for (const auto& entry : entries_) {
    for (const auto& word : entry.words) {
      if (word == variant) return true;
      if (word.starts_with(variant) && KnowledgeText::length(word) >= length + 2) return true;
    }
  }
  return false;
}

std::optional<std::string> KnowledgeIndex::form(std::string_view term) const {
  auto stems = KnowledgeQueryTerms::variants(term);
  stems.pop_back();
  for (const auto& stem : stems) {
    if (names(stem)) return stem;
  }
  if (contains(term)) return std::string(term);
  for (const auto& stem : stems) {
    if (contains(stem)) return stem;
  }
  return std::nullopt;
}

}  // namespace tarvik
