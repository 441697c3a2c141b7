#pragma once

#include "app/knowledge/knowledge_trace.hpp"
#include "engine/foundation/geometry.hpp"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// One shown node of a trace picture: its centre on the canvas and its ring (0 for the
/// seeds).
struct KnowledgeTraceSlot {
  engine::Offset at{};
  KnowledgeTraceNode node{};
  int ring = 0;
};

/// The picture of a knowledge trace: the question in the middle, the seeds on a first
/// ring, each further walk depth on a further ring, every node inside its parent's
/// angular sector on an ellipse, overlaps relaxed away. Ring capacities (6, 9, 12, then
/// 14) never hide a node that some evidence cites. Pure: the same trace and scale give
/// the same layout.
class KnowledgeTraceLayout {
 public:
  static KnowledgeTraceLayout of(const KnowledgeTrace& trace, double scale);

  /// The estimated box of a node label, or of the question.
  static engine::Size boxOf(std::string_view text, double scale, bool question = false);
  /// Positive when the boxes of sizes `sizeA` and `sizeB` centred at `a` and `b` overlap.
  static double overlap(engine::Offset a, engine::Size sizeA, engine::Offset b, engine::Size sizeB);

  engine::Size size{};
  engine::Offset center{};
  /// Ring by ring, within a ring in ranking order.
  std::vector<KnowledgeTraceSlot> slots{};
  /// Hops with a reached node first, then the hops joining two shown nodes.
  std::vector<KnowledgeHop> shownHops{};
  /// Every node id on the path of some evidence.
  std::set<std::string> cited{};
  std::map<std::string, engine::Offset> positions{};
  /// The radius of each ring before the ellipse is applied.
  std::vector<double> radii{};

  std::vector<KnowledgeTraceSlot> seeds() const;
};

}  // namespace tarvik
