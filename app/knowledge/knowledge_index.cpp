#include "app/knowledge/knowledge_index.hpp"

#include "app/knowledge/knowledge_graph.hpp"
#include "app/knowledge/knowledge_query_terms.hpp"
#include "app/knowledge/knowledge_text.hpp"
#include "platform/text/utf8.hpp"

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

  std::unordered_map<std::string, std::uint32_t> wordIds;
  for (const auto& entry : entries_) {
    const auto position = static_cast<std::uint32_t>(entry.position);
    byId_[entry.id].push_back(entry.position);
    bool trusted = true;
    for (const auto& [field, bit] : {std::pair<const std::string&, std::uint8_t>{entry.compact, kInCompact},
                                     {entry.source, kInSource},
                                     {entry.text, kInText}}) {
      if (!platform::isValidUtf8(field)) trusted = false;
      for (const auto word : KnowledgeText::words(field)) {
        auto [found, added] = wordIds.try_emplace(std::string(word), static_cast<std::uint32_t>(holders_.size()));
        if (added) {
          wordStarts_.push_back(static_cast<std::uint32_t>(vocabulary_.size()));
          vocabulary_.append(word);
          vocabulary_.push_back('\0');
          holders_.emplace_back();
        }
        auto& holders = holders_[found->second];
        if (!holders.empty() && (holders.back() >> 3) == position) {
          holders.back() |= bit;
        } else {
          holders.push_back((position << 3) | bit);
        }
      }
    }
    if (!trusted) untrusted_.push_back(entry.position);
  }
}

bool KnowledgeIndex::isWord(std::string_view term) {
  if (term.empty() || !platform::isValidUtf8(term)) return false;
  const auto words = KnowledgeText::words(term);
  return words.size() == 1 && words.front().size() == term.size();
}

template <class Found>
void KnowledgeIndex::forEachHolder(std::string_view term, Found&& found) const {
  for (auto at = vocabulary_.find(term); at != std::string::npos;) {
    const auto word = static_cast<std::size_t>(
        std::upper_bound(wordStarts_.begin(), wordStarts_.end(), static_cast<std::uint32_t>(at)) - wordStarts_.begin() -
        1);
    for (const auto holder : holders_[word]) found(static_cast<std::size_t>(holder >> 3), std::uint8_t(holder & 7));
    if (word + 1 == wordStarts_.size()) break;
    at = vocabulary_.find(term, wordStarts_[word + 1]);
  }
}

std::optional<KnowledgeIndex::TermMatches> KnowledgeIndex::matchesOf(const std::vector<std::string>& terms,
                                                                     std::string_view phrase) const {
  if (!std::all_of(terms.begin(), terms.end(), [](const std::string& term) { return isWord(term); })) {
    return std::nullopt;
  }
  TermMatches out;
  out.fields.assign(terms.size(), std::vector<std::uint8_t>(entries_.size(), 0));
  std::vector<bool> taken(entries_.size(), false);
  const auto take = [&](std::size_t position) {
    if (taken[position]) return;
    taken[position] = true;
    out.positions.push_back(position);
  };
  const auto takeId = [&](std::string_view id) {
    if (const auto found = byId_.find(std::string(id)); found != byId_.end()) {
      for (const auto position : found->second) take(position);
    }
  };
  for (std::size_t i = 0; i < terms.size(); ++i) {
    auto& fields = out.fields[i];
    forEachHolder(terms[i], [&](std::size_t position, std::uint8_t bits) {
      fields[position] |= bits;
      take(position);
    });
    takeId(terms[i]);
  }
  takeId(phrase);
  for (const auto position : untrusted_) {
    const auto& entry = entries_[position];
    bool any = false;
    for (std::size_t i = 0; i < terms.size(); ++i) {
      const auto& term = terms[i];
      const std::uint8_t bits = (entry.compact.find(term) != std::string::npos ? kInCompact : 0) |
                                (entry.source.find(term) != std::string::npos ? kInSource : 0) |
                                (entry.text.find(term) != std::string::npos ? kInText : 0);
      out.fields[i][position] = bits;
      any = any || bits != 0;
    }
    if (any) take(position);
  }
  std::sort(out.positions.begin(), out.positions.end());
  return out;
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
  const auto holds = [&](const KnowledgeIndexEntry& entry) {
    return entry.label.find(term) != std::string::npos || entry.compact.find(term) != std::string::npos;
  };
  std::size_t df = 0;
  if (isWord(term)) {
    // Such a term is in the label only where it is in the compact label.
    std::vector<bool> counted(entries_.size(), false);
    forEachHolder(term, [&](std::size_t position, std::uint8_t fields) {
      if ((fields & kInCompact) != 0 && !counted[position]) {
        counted[position] = true;
        ++df;
      }
    });
    for (const auto position : untrusted_) {
      if (!counted[position] && holds(entries_[position])) ++df;
    }
  } else {
    df = static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), holds));
  }
  const double n = static_cast<double>(entries_.size());
  const double weight = std::log(n / static_cast<double>(df + 1) + 1);
  std::lock_guard lock(idfMutex_);
  idfCache_.emplace(term, weight);
  return weight;
}

bool KnowledgeIndex::contains(std::string_view text) const {
  const auto holds = [&](const KnowledgeIndexEntry& entry) {
    return entry.label.find(text) != std::string::npos || entry.compact.find(text) != std::string::npos ||
           entry.text.find(text) != std::string::npos || entry.source.find(text) != std::string::npos;
  };
  if (!isWord(text)) return std::any_of(entries_.begin(), entries_.end(), holds);
  if (vocabulary_.find(text) != std::string::npos) return true;
  return std::any_of(untrusted_.begin(), untrusted_.end(),
                     [&](std::size_t position) { return holds(entries_[position]); });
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
