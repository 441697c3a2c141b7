#include "app/knowledge/knowledge_trace_layout.hpp"

#include "app/knowledge/knowledge_text.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <unordered_map>

namespace tarvik {

namespace {

using engine::Offset;
using engine::Size;

constexpr double kPi = std::numbers::pi;
constexpr std::size_t kUncitedRank = 1u << 20;

bool isWide(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFF60);
}

std::size_t capacityOf(std::size_t ring) {
  static constexpr std::size_t kCapacities[] = {6, 9, 12, 14};
  return kCapacities[std::min<std::size_t>(ring, 3)];
}

Offset outward(Offset p) {
  const double length = p.distance();
  if (length < 0.001) return {0, -1};
  return p / length;
}

}  // namespace

Size KnowledgeTraceLayout::boxOf(std::string_view text, double scale, bool question) {
  double width = 0;
  for (std::size_t pos = 0; pos < text.size();) width += isWide(KnowledgeText::next(text, pos)) ? 14.5 : 8.2;
  if (question) {
    const double lines = std::clamp(std::ceil(width / 208), 1.0, 3.0);
    return {std::min(240.0, width + 32) * scale, (24 + 19.6 * lines) * scale};
  }
  const double lines = std::clamp(std::ceil(width / 166), 1.0, 2.0);
  return {std::min(190.0, width + 24) * scale, (32 + 19.6 * lines) * scale};
}

double KnowledgeTraceLayout::overlap(Offset a, Size sizeA, Offset b, Size sizeB) {
  return std::min((sizeA.width + sizeB.width) / 2 - std::abs(a.dx - b.dx),
                  (sizeA.height + sizeB.height) / 2 - std::abs(a.dy - b.dy));
}

std::vector<KnowledgeTraceSlot> KnowledgeTraceLayout::seeds() const {
  std::vector<KnowledgeTraceSlot> out;
  for (const auto& slot : slots) {
    if (slot.ring == 0) out.push_back(slot);
  }
  return out;
}

namespace {

using TraceRings = std::vector<std::vector<std::size_t>>;

/// Rings of node indexes: the seeds, then each distance's nodes under a node already shown;
/// cited nodes first, and every cited node kept beyond the ring's capacity.
TraceRings traceRings(const KnowledgeTrace& trace, const std::set<std::string>& cited) {
  std::unordered_map<std::string, std::size_t> indexOf;
  for (std::size_t i = 0; i < trace.nodes.size(); ++i) indexOf.emplace(trace.nodes[i].id, i);
  const auto rank = [&](std::size_t index) { return index + (cited.contains(trace.nodes[index].id) ? 0 : kUncitedRank); };
  const auto take = [&](std::vector<std::size_t> candidates, std::size_t count) {
    std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (i < count || cited.contains(trace.nodes[candidates[i]].id)) kept.push_back(candidates[i]);
    }
    return kept;
  };

  TraceRings rings;
  std::unordered_map<std::string, int> ringOf;
  {
    std::vector<std::size_t> seeds;
    for (const auto& id : trace.seeds) {
      if (auto found = indexOf.find(id); found != indexOf.end()) seeds.push_back(found->second);
    }
    rings.push_back(take(seeds, capacityOf(0)));
    for (const auto i : rings[0]) ringOf.emplace(trace.nodes[i].id, 0);
  }
  for (int j = 1;; ++j) {
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < trace.nodes.size(); ++i) {
      const auto& node = trace.nodes[i];
      if (node.distance != j || !node.parent || !ringOf.contains(*node.parent) || ringOf.contains(node.id)) continue;
      candidates.push_back(i);
    }
    if (candidates.empty()) break;
    rings.push_back(take(candidates, capacityOf(static_cast<std::size_t>(j))));
    for (const auto i : rings.back()) ringOf.emplace(trace.nodes[i].id, j);
  }
  if (rings.size() == 1 && rings[0].empty()) rings.clear();
  return rings;
}

std::vector<double> ringRadii(const TraceRings& rings, double s) {
  std::vector<double> radii;
  for (std::size_t k = 0; k < rings.size(); ++k) {
    const double byCount = static_cast<double>(rings[k].size()) * 170 * s / (2 * kPi);
    if (k == 0) {
      radii.push_back(std::max((rings.size() == 1 ? 150.0 : 110.0) * s, byCount));
    } else {
      radii.push_back(std::max(radii.back() + 115 * s, byCount));
    }
  }
  return radii;
}

/// Every node's angle: its sector is in proportion to the leaves under it.
std::unordered_map<std::size_t, double> sectorAngles(const KnowledgeTrace& trace, const TraceRings& rings) {
  std::unordered_map<std::string, std::vector<std::size_t>> children;
  for (std::size_t k = 1; k < rings.size(); ++k) {
    for (const auto i : rings[k]) children[*trace.nodes[i].parent].push_back(i);
  }
  std::unordered_map<std::size_t, double> weights;
  const std::function<double(std::size_t)> weigh = [&](std::size_t i) -> double {
    if (auto found = weights.find(i); found != weights.end()) return found->second;
    double sum = 0;
    if (auto found = children.find(trace.nodes[i].id); found != children.end()) {
      for (const auto child : found->second) sum += weigh(child);
    }
    const double weight = std::max(1.0, sum);
    weights.emplace(i, weight);
    return weight;
  };
  std::unordered_map<std::size_t, double> angles;
  const std::function<void(const std::vector<std::size_t>&, double, double)> spread =
      [&](const std::vector<std::size_t>& list, double start, double span) {
        double total = 0;
        for (const auto i : list) total += weigh(i);
        double a = start;
        for (const auto i : list) {
          const double share = span * weigh(i) / total;
          const double angle = a + share / 2;
          angles[i] = angle;
          if (auto found = children.find(trace.nodes[i].id); found != children.end()) {
            const double d = std::min(share, 4 * kPi / 3);
            spread(found->second, angle - d / 2, d);
          }
          a += share;
        }
      };
  if (!rings.empty() && !rings[0].empty()) {
    double total = 0;
    for (const auto i : rings[0]) total += weigh(i);
    spread(rings[0], -kPi / 2 - (2 * kPi * weigh(rings[0].front()) / total) / 2, 2 * kPi);
  }
  return angles;
}

/// The nodes spaced on each ring, then placed on the ring's ellipse.
std::vector<Offset> ringPositions(std::size_t nodeCount, const TraceRings& rings, const std::vector<double>& radii,
                                  std::unordered_map<std::size_t, double> angles, double s) {
  std::vector<Offset> position(nodeCount);
  for (std::size_t k = 0; k < rings.size(); ++k) {
    std::vector<std::size_t> byAngle = rings[k];
    std::stable_sort(byAngle.begin(), byAngle.end(), [&](std::size_t a, std::size_t b) { return angles[a] < angles[b]; });
    const double step = 170 * s / radii[k];
    double raised = 0;
    for (std::size_t n = 1; n < byAngle.size(); ++n) {
      const double floor = angles[byAngle[n - 1]] + step;
      if (angles[byAngle[n]] < floor) {
        raised += floor - angles[byAngle[n]];
        angles[byAngle[n]] = floor;
      }
    }
    const double back = raised / (2 * static_cast<double>(byAngle.size()));
    for (const auto i : byAngle) {
      angles[i] -= back;
      position[i] = {1.2 * radii[k] * std::cos(angles[i]), 0.82 * radii[k] * std::sin(angles[i])};
    }
  }
  return position;
}

/// Pushes the shown boxes off the question's box and off each other, for at most 80 rounds:
/// boxes on one ring apart along their line, a box on an outer ring outward.
void relaxOverlaps(std::vector<Offset>& position, const std::vector<std::size_t>& shown,
                   const std::vector<int>& shownRing, const std::vector<Size>& boxes, Size questionBox, double s) {
  const double gap = 10 * s;
  for (int iteration = 0; iteration < 80; ++iteration) {
    bool moved = false;
    for (std::size_t a = 0; a < shown.size(); ++a) {
      Offset& p = position[shown[a]];
      const double o = KnowledgeTraceLayout::overlap(p, boxes[a], {0, 0}, questionBox);
      if (o > -gap) {
        p += outward(p) * std::max(o + gap, 4.0);
        moved = true;
      }
    }
    for (std::size_t a = 0; a < shown.size(); ++a) {
      for (std::size_t b = a + 1; b < shown.size(); ++b) {
        Offset& pa = position[shown[a]];
        Offset& pb = position[shown[b]];
        const double o = KnowledgeTraceLayout::overlap(pa, boxes[a], pb, boxes[b]);
        if (!(o > -gap || std::isnan(o))) continue;
        const double push = o + gap;
        if (shownRing[a] == shownRing[b]) {
          const Offset d = pb - pa;
          const double length = d.distance();
          const Offset u = length < 0.001 ? Offset{1, 0} : d / length;
          pa = pa - u * (push / 2);
          pb = pb + u * (push / 2);
        } else if (shownRing[a] > shownRing[b]) {
          pa += outward(pa) * std::max(push, 4.0);
        } else {
          pb += outward(pb) * std::max(push, 4.0);
        }
        moved = true;
      }
    }
    if (!moved) break;
  }
}

}  // namespace

KnowledgeTraceLayout KnowledgeTraceLayout::of(const KnowledgeTrace& trace, double s) {
  KnowledgeTraceLayout layout;
  for (const auto& evidence : trace.evidence) layout.cited.insert(evidence.via.begin(), evidence.via.end());
  const TraceRings rings = traceRings(trace, layout.cited);
  layout.radii = ringRadii(rings, s);
  std::vector<Offset> position = ringPositions(trace.nodes.size(), rings, layout.radii, sectorAngles(trace, rings), s);

  // Boxes and the relaxation of overlaps.
  std::vector<std::size_t> shown;
  std::vector<int> shownRing;
  for (std::size_t k = 0; k < rings.size(); ++k) {
    for (const auto i : rings[k]) {
      shown.push_back(i);
      shownRing.push_back(static_cast<int>(k));
    }
  }
  std::vector<Size> boxes;
  for (const auto i : shown) boxes.push_back(boxOf(trace.nodes[i].label, s));
  const Size questionBox = boxOf(trace.question, s, true);
  relaxOverlaps(position, shown, shownRing, boxes, questionBox, s);

  // Canvas.
  double x = questionBox.width / 2;
  double y = questionBox.height / 2;
  for (std::size_t a = 0; a < shown.size(); ++a) {
    x = std::max(x, std::abs(position[shown[a]].dx) + boxes[a].width / 2);
    y = std::max(y, std::abs(position[shown[a]].dy) + boxes[a].height / 2);
  }
  layout.size = {std::max(640 * s, 2 * (x + 40 * s)), std::max(480 * s, 2 * (y + 40 * s))};
  layout.center = layout.size.center();
  for (std::size_t a = 0; a < shown.size(); ++a) {
    const auto& node = trace.nodes[shown[a]];
    const Offset at = position[shown[a]] + layout.center;
    layout.slots.push_back({.at = at, .node = node, .ring = shownRing[a]});
    layout.positions[node.id] = at;
  }

  for (const auto& hop : trace.hops) {
    if (hop.reached && layout.positions.contains(*hop.reached)) layout.shownHops.push_back(hop);
  }
  for (const auto& hop : trace.hops) {
    if (!hop.reached && layout.positions.contains(hop.source) && layout.positions.contains(hop.target)) {
      layout.shownHops.push_back(hop);
    }
  }
  return layout;
}

}  // namespace tarvik
