#include "app/knowledge/knowledge_retriever.hpp"

#include "app/knowledge/knowledge_graph.hpp"
#include "app/knowledge/knowledge_index.hpp"
#include "app/knowledge/knowledge_query_terms.hpp"
#include "app/knowledge/knowledge_text.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tarvik {

namespace {

constexpr std::size_t kUnreached = static_cast<std::size_t>(-1);

struct SeedKey {
  double score = 0;
  std::size_t degree = 0;
  std::size_t labelLength = 0;
  const std::string* id = nullptr;

  // Better keys sort first.
  bool before(const SeedKey& other) const {
    if (score != other.score) return score > other.score;
    if (degree != other.degree) return degree > other.degree;
    if (labelLength != other.labelLength) return labelLength < other.labelLength;
    return KnowledgeText::less(*id, *other.id);
  }
  bool same(const SeedKey& other) const { return !before(other) && !other.before(*this); }
};

struct Ranked {
  double score = 0;
  std::size_t position = 0;
};

struct Walk {
  // Node positions in the order they were reached, with their depth and parent.
  std::vector<std::size_t> order;
  std::vector<std::size_t> distance;
  std::vector<std::size_t> parent;
  std::vector<KnowledgeHop> hops;
  std::vector<bool> used;
};

// Most tests fail on the first byte; checking it inline spares a library call per test.
bool startsWith(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  if (prefix.empty()) return true;
  return text[0] == prefix[0] && text.compare(0, prefix.size(), prefix) == 0;
}
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Search {
 public:
  Search(const KnowledgeIndex& index, const KnowledgeRetrieverSettings& settings)
      : index_(index), graph_(index.graph()), settings_(settings) {}

  void score(const std::vector<std::string>& terms) {
    std::vector<double> weights;
    double top = 0;
    for (const auto& term : terms) {
      weights.push_back(index_.idf(term));
      top = std::max(top, weights.back());
    }
    std::string phrase;
    for (const auto& term : terms) {
      if (!phrase.empty()) phrase.push_back(' ');
      phrase += term;
    }
    std::vector<std::optional<SeedKey>> best(terms.size());
    std::vector<std::size_t> bestPosition(terms.size());
    // `fieldsOf(entry, term)`: the entry's fields that contain the term.
    const auto scoreEntry = [&](const KnowledgeIndexEntry& entry, const auto& fieldsOf) {
      double bonus = 0;
      if (phrase == entry.label || phrase == entry.bare || phrase == entry.tokens || phrase == entry.id) {
        bonus = 10000 * top;
      } else if (startsWith(entry.label, phrase) || startsWith(entry.bare, phrase) || startsWith(entry.tokens, phrase)) {
        bonus = 1000 * top;
      }
      double sumInside = 0;
      double sumLabel = 0;
      std::size_t matched = 0;
      for (std::size_t i = 0; i < terms.size(); ++i) {
        const std::string& t = terms[i];
        const double w = weights[i];
        // The label and seed parts share their equality and prefix tests. A term is a run of
        // letters and numbers, so it holds no white space: when `label`, or `bare` (a prefix
        // of it), starts with the term or contains it, so does `compact`, the label without
        // white space. Testing `compact` alone gives the same answers.
        const bool equalsLabel = t == entry.label || t == entry.bare;
        const bool labelPrefix = !equalsLabel && startsWith(entry.compact, t);
        double label = 0;
        if (equalsLabel) {
          label = 1000 * w;
        } else if (labelPrefix) {
          label = 100 * w;
        }
        const std::uint8_t fields = fieldsOf(entry, i);
        const double inside = label == 0 && (fields & KnowledgeIndex::kInCompact) != 0 ? w : 0;
        const double path = (fields & KnowledgeIndex::kInSource) != 0 ? 0.5 * w : 0;
        const double text = (fields & KnowledgeIndex::kInText) != 0 ? 0.75 * w : 0;
        if (label != 0 || inside != 0) ++matched;
        double exact = 0;
        if (equalsLabel || t == entry.tokens || t == entry.id) {
          exact = 10000 * w;
        } else if (labelPrefix || startsWith(entry.tokens, t)) {
          exact = 1000 * w;
        }
        const double seedScore = exact + label + inside + path + text;
        if (seedScore > 0) {
          const SeedKey key{seedScore, graph_.degreeAt(entry.position), entry.labelLength,
                            &entry.node->id};
          if (!best[i] || key.before(*best[i])) {
            best[i] = key;
            bestPosition[i] = entry.position;
          }
        }
        sumInside += inside + path + text;
        sumLabel += label;
      }
      double total = bonus + sumInside;
      if (sumLabel > 0) {
        const double share = static_cast<double>(matched) / static_cast<double>(terms.size());
        total += sumLabel * share * share;
      }
      if (total > 0) ranked_.push_back({total, entry.position});
    };
    // On the index only the entries that hold a term are scored: no other one can score.
    if (const auto matches = index_.matchesOf(terms, phrase)) {
      const auto fromIndex = [&](const KnowledgeIndexEntry& entry, std::size_t term) {
        return matches->fields[term][entry.position];
      };
      for (const auto position : matches->positions) scoreEntry(index_.entries()[position], fromIndex);
    } else {
      const auto tested = [&](const KnowledgeIndexEntry& entry, std::size_t term) {
        const std::string& t = terms[term];
        return std::uint8_t((has(entry.compact, t) ? KnowledgeIndex::kInCompact : 0) |
                            (has(entry.source, t) ? KnowledgeIndex::kInSource : 0) |
                            (has(entry.text, t) ? KnowledgeIndex::kInText : 0));
      };
      for (const auto& entry : index_.entries()) scoreEntry(entry, tested);
    }
    // Seeds come only from the scores at or above the seed ratio of the best one (the best
    // always becomes the first seed, and the walk down the ranking stops at the first score
    // below that share), so only those are put in order.
    double topScore = 0;
    for (const auto& r : ranked_) topScore = std::max(topScore, r.score);
    const double cut = std::min(settings_.seedRatio * topScore, topScore);
    const auto head = std::partition(ranked_.begin(), ranked_.end(), [&](const Ranked& r) { return !(r.score < cut); });
    rankedHead_ = static_cast<std::size_t>(head - ranked_.begin());
    std::sort(ranked_.begin(), head, [&](const Ranked& a, const Ranked& b) {
      if (a.score != b.score) return a.score > b.score;
      if (labelLength(a.position) != labelLength(b.position)) return labelLength(a.position) < labelLength(b.position);
      return KnowledgeText::less(graph_.nodes()[a.position].id, graph_.nodes()[b.position].id);
    });
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < terms.size(); ++i) {
      if (best[i]) order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      if (!best[a]->same(*best[b])) return best[a]->before(*best[b]);
      return KnowledgeText::less(terms[a], terms[b]);
    });
    for (const auto i : order) bestByTerm_.push_back(bestPosition[i]);
    scores_.assign(graph_.length(), 0);
    for (const auto& r : ranked_) scores_[r.position] = r.score;
  }

  std::vector<std::size_t> seeds() const {
    std::vector<std::size_t> seeds;
    if (ranked_.empty()) return seeds;
    std::unordered_set<std::string_view> taken;
    const double top = ranked_.front().score;
    const auto& entries = index_.entries();
    for (std::size_t i = 0; i < rankedHead_; ++i) {
      const Ranked& r = ranked_[i];
      if (seeds.size() >= static_cast<std::size_t>(std::max(settings_.maxSeeds, 0))) break;
      if (!seeds.empty() && r.score < settings_.seedRatio * top) break;
      if (!taken.insert(entries[r.position].label).second) continue;
      seeds.push_back(r.position);
    }
    for (const auto position : bestByTerm_) {
      if (std::find(seeds.begin(), seeds.end(), position) != seeds.end()) continue;
      if (!taken.insert(entries[position].label).second) continue;
      seeds.push_back(position);
    }
    return seeds;
  }

  Walk walk(const std::vector<std::size_t>& seeds, int depth, KnowledgeTraversal traversal) const {
    Walk walk;
    walk.distance.assign(graph_.length(), kUnreached);
    walk.parent.assign(graph_.length(), kUnreached);
    walk.used.assign(graph_.edges().size(), false);
    std::vector<bool> isSeed(graph_.length(), false);
    for (const auto s : seeds) isSeed[s] = true;
    const std::size_t hub = index_.hubThreshold();
    const auto expands = [&](std::size_t position) { return isSeed[position] || graph_.degreeAt(position) < hub; };
    const auto& nodes = graph_.nodes();
    const KnowledgeEdge* firstEdge = graph_.edges().data();

    if (traversal == KnowledgeTraversal::dfs) {
      struct Frame {
        std::size_t node;
        std::size_t depth;
        std::size_t parent;
        const KnowledgeEdge* edge;
      };
      std::vector<Frame> stack;
      for (auto it = seeds.rbegin(); it != seeds.rend(); ++it) stack.push_back({*it, 0, kUnreached, nullptr});
      while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        if (walk.distance[frame.node] != kUnreached || frame.depth > static_cast<std::size_t>(depth)) continue;
        walk.distance[frame.node] = frame.depth;
        walk.order.push_back(frame.node);
        if (frame.parent != kUnreached && frame.edge != nullptr) {
          walk.parent[frame.node] = frame.parent;
          walk.used[static_cast<std::size_t>(frame.edge - firstEdge)] = true;
          walk.hops.push_back(hop(*frame.edge, static_cast<int>(frame.depth), nodes[frame.node].id));
        }
        if (!expands(frame.node)) continue;
        const auto adjacency = graph_.adjacency(nodes[frame.node].id);
        for (auto it = adjacency.rbegin(); it != adjacency.rend(); ++it) {
          const KnowledgeEdge& edge = graph_.edges()[*it];
          const std::string& other = edge.source == nodes[frame.node].id ? edge.target : edge.source;
          const std::size_t otherPosition = *graph_.positionOf(other);
          if (walk.distance[otherPosition] != kUnreached) continue;
          stack.push_back({otherPosition, frame.depth + 1, frame.node, &edge});
        }
      }
    } else {
      std::vector<std::size_t> frontier = seeds;
      for (const auto s : seeds) {
        if (walk.distance[s] == kUnreached) walk.order.push_back(s);
        walk.distance[s] = 0;
      }
      for (int level = 1; level <= depth && !frontier.empty(); ++level) {
        std::vector<std::size_t> nextFrontier;
        for (const auto position : frontier) {
          if (!expands(position)) continue;
          for (const auto neighbor : graph_.neighbors(nodes[position].id)) {
            const std::size_t other = *graph_.positionOf(*neighbor.other);
            if (walk.distance[other] != kUnreached) continue;
            walk.distance[other] = static_cast<std::size_t>(level);
            walk.order.push_back(other);
            walk.parent[other] = position;
            nextFrontier.push_back(other);
            walk.used[static_cast<std::size_t>(neighbor.edge - firstEdge)] = true;
            walk.hops.push_back(hop(*neighbor.edge, level, *neighbor.other));
          }
        }
        frontier = std::move(nextFrontier);
      }
    }

    // Join reached nodes by the edges the walk did not use.
    std::vector<std::size_t> byId = walk.order;
    std::sort(byId.begin(), byId.end(),
              [&](std::size_t a, std::size_t b) { return KnowledgeText::less(nodes[a].id, nodes[b].id); });
    for (const auto position : byId) {
      for (const auto neighbor : graph_.neighbors(nodes[position].id)) {
        const std::size_t edgePosition = static_cast<std::size_t>(neighbor.edge - firstEdge);
        const std::size_t other = *graph_.positionOf(*neighbor.other);
        if (walk.distance[other] == kUnreached || walk.used[edgePosition]) continue;
        walk.used[edgePosition] = true;
        KnowledgeHop joining = hop(*neighbor.edge, static_cast<int>(std::max(walk.distance[position], walk.distance[other])),
                                   std::nullopt);
        walk.hops.push_back(std::move(joining));
      }
    }
    return walk;
  }

  double scoreOf(std::size_t position) const { return scores_[position]; }
  std::size_t labelLength(std::size_t position) const { return index_.entries()[position].labelLength; }

 private:
  static KnowledgeHop hop(const KnowledgeEdge& edge, int depth, std::optional<std::string> reached) {
    return KnowledgeHop{.source = edge.source,
                        .target = edge.target,
                        .relation = edge.relation,
                        .depth = depth,
                        .confidence = edge.confidence,
                        .reached = std::move(reached)};
  }

  const KnowledgeIndex& index_;
  const KnowledgeGraph& graph_;
  const KnowledgeRetrieverSettings& settings_;
  // Unordered after the first `rankedHead_`, which are sorted best first.
  std::vector<Ranked> ranked_;
  std::size_t rankedHead_ = 0;
  std::vector<std::size_t> bestByTerm_;
  std::vector<double> scores_;
};

// The excerpt of a node text: whole when it fits, else cut at the last line feed within
// the limit when that lies past its middle, else at the limit.
std::pair<std::string, bool> excerptOf(std::string_view text, std::size_t limit) {
  std::size_t units = 0;
  std::size_t cutAtLimit = std::string_view::npos;
  std::optional<std::size_t> lastBreakByte;
  std::size_t lastBreakUnit = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t cp = KnowledgeText::next(text, pos);
    const std::size_t width = cp >= 0x10000 ? 2 : 1;
    if (units <= limit && cp == U'\n') {
      lastBreakByte = at;
      lastBreakUnit = units;
    }
    // A surrogate pair that would straddle the limit is left out whole.
    if (units + width > limit && cutAtLimit == std::string_view::npos) cutAtLimit = at;
    units += width;
  }
  if (units <= limit) return {std::string(text), false};
  std::size_t cut = cutAtLimit;
  if (lastBreakByte && lastBreakUnit > limit / 2) cut = *lastBreakByte;
  return {std::string(KnowledgeText::trimEnd(text.substr(0, cut))), true};
}

void resolveTerms(const KnowledgeIndex& index, std::string_view question, KnowledgeTrace& trace) {
  for (const auto& word : KnowledgeQueryTerms::split(question)) {
    auto form = index.form(word);
    if (!form) {
      trace.missing.push_back(word);
    } else if (std::find(trace.terms.begin(), trace.terms.end(), *form) == trace.terms.end()) {
      trace.terms.push_back(std::move(*form));
    }
  }
}

/// The walked nodes in trace order, seeds' neighbourhoods first, cut to `maxNodes`.
std::vector<std::size_t> keptNodes(const KnowledgeGraph& graph, const Search& search, const Walk& walk,
                                   const std::vector<std::size_t>& seedIndex, int maxNodes) {
  const auto& nodes = graph.nodes();
  std::vector<std::size_t> kept = walk.order;
  std::sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
    if (seedIndex[a] != seedIndex[b]) return seedIndex[a] < seedIndex[b];
    if (walk.distance[a] != walk.distance[b]) return walk.distance[a] < walk.distance[b];
    if (search.scoreOf(a) != search.scoreOf(b)) return search.scoreOf(a) > search.scoreOf(b);
    if (graph.degreeAt(a) != graph.degreeAt(b)) return graph.degreeAt(a) > graph.degreeAt(b);
    if (search.labelLength(a) != search.labelLength(b)) return search.labelLength(a) < search.labelLength(b);
    return KnowledgeText::less(nodes[a].id, nodes[b].id);
  });
  if (kept.size() > static_cast<std::size_t>(std::max(maxNodes, 0))) {
    kept.resize(static_cast<std::size_t>(std::max(maxNodes, 0)));
  }
  return kept;
}

/// The kept nodes that can stand as evidence, best first.
std::vector<std::size_t> evidenceCandidates(const KnowledgeGraph& graph, const Search& search, const Walk& walk,
                                            const std::vector<std::size_t>& seedIndex,
                                            const std::vector<std::size_t>& kept) {
  const auto& nodes = graph.nodes();
  std::vector<std::size_t> candidates;
  for (const auto position : kept) {
    const KnowledgeNode& node = nodes[position];
    if (search.scoreOf(position) <= 0 || !node.sourceFile) continue;
    if (node.text.empty() && (node.kind == KnowledgeNodeKind::page || node.kind == KnowledgeNodeKind::heading)) continue;
    candidates.push_back(position);
  }
  std::sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
    if (seedIndex[a] != seedIndex[b]) return seedIndex[a] < seedIndex[b];
    if (search.scoreOf(a) != search.scoreOf(b)) return search.scoreOf(a) > search.scoreOf(b);
    if (walk.distance[a] != walk.distance[b]) return walk.distance[a] < walk.distance[b];
    return KnowledgeText::less(nodes[a].id, nodes[b].id);
  });
  return candidates;
}

void traceKept(const KnowledgeGraph& graph, const Search& search, const Walk& walk,
               const std::vector<std::size_t>& kept, KnowledgeTrace& trace) {
  const auto& nodes = graph.nodes();
  std::unordered_set<std::string_view> keptIds;
  for (const auto position : kept) keptIds.insert(nodes[position].id);
  for (const auto position : kept) {
    const KnowledgeNode& node = nodes[position];
    KnowledgeTraceNode traced{.id = node.id,
                              .label = node.label,
                              .kind = node.kind,
                              .distance = static_cast<int>(walk.distance[position]),
                              .sourceFile = node.sourceFile,
                              .line = node.line,
                              .score = search.scoreOf(position)};
    if (walk.parent[position] != kUnreached) traced.parent = nodes[walk.parent[position]].id;
    trace.nodes.push_back(std::move(traced));
  }
  for (const auto& hop : walk.hops) {
    if (keptIds.contains(hop.source) && keptIds.contains(hop.target)) trace.hops.push_back(hop);
  }
}

KnowledgeEvidence evidenceAt(const KnowledgeGraph& graph, const Walk& walk, std::size_t position, int rank,
                             std::size_t limit, const std::vector<std::string>& terms) {
  const auto& nodes = graph.nodes();
  const KnowledgeNode& node = nodes[position];
  KnowledgeEvidence evidence{.rank = rank,
                             .nodeId = node.id,
                             .label = node.label,
                             .kind = node.kind,
                             .sourceFile = *node.sourceFile,
                             .line = node.line,
                             .endLine = node.endLine};
  std::vector<std::size_t> path{position};
  while (walk.parent[path.back()] != kUnreached) path.push_back(walk.parent[path.back()]);
  for (auto it = path.rbegin(); it != path.rend(); ++it) evidence.via.push_back(nodes[*it].id);
  auto [excerpt, truncated] = excerptOf(node.text, limit);
  evidence.excerpt = std::move(excerpt);
  evidence.truncated = truncated;
  const std::string haystack = KnowledgeText::toLower(node.label + "\n" + node.text + "\n" + *node.sourceFile);
  for (const auto& term : terms) {
    if (haystack.find(term) != std::string::npos) evidence.terms.push_back(term);
  }
  return evidence;
}

}  // namespace

KnowledgeTrace KnowledgeRetriever::search(const KnowledgeGraph& graph, std::string_view question, int depth,
                                          KnowledgeTraversal traversal) const {
  depth = std::clamp(depth, 1, kMaxDepth);
  const auto index = KnowledgeIndex::of(graph);
  KnowledgeTrace trace;
  trace.question = std::string(KnowledgeText::trim(question));
  trace.traversal = traversal;
  trace.depth = depth;
  trace.graphSize = static_cast<int>(graph.length());
  resolveTerms(*index, question, trace);
  if (trace.terms.empty()) return trace;

  Search search(*index, settings_);
  search.score(trace.terms);
  const auto seeds = search.seeds();
  if (seeds.empty()) return trace;
  const Walk walk = search.walk(seeds, depth, traversal);
  const auto& nodes = graph.nodes();

  std::vector<std::size_t> seedIndex(graph.length(), seeds.size());
  for (std::size_t i = 0; i < seeds.size(); ++i) seedIndex[seeds[i]] = i;
  const auto kept = keptNodes(graph, search, walk, seedIndex, settings_.maxNodes);
  const auto candidates = evidenceCandidates(graph, search, walk, seedIndex, kept);

  for (const auto s : seeds) trace.seeds.push_back(nodes[s].id);
  traceKept(graph, search, walk, kept, trace);
  const std::size_t evidenceCount =
      std::min(candidates.size(), static_cast<std::size_t>(std::max(settings_.maxEvidence, 0)));
  const auto limit = static_cast<std::size_t>(std::max(settings_.excerptLimit, 0));
  for (std::size_t i = 0; i < evidenceCount; ++i) {
    trace.evidence.push_back(evidenceAt(graph, walk, candidates[i], static_cast<int>(i) + 1, limit, trace.terms));
  }
  trace.visited = static_cast<int>(walk.order.size());
  return trace;
}

}  // namespace tarvik
