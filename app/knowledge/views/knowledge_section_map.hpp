#pragma once

#include "app/knowledge/views/knowledge_canvas.hpp"
#include "app/knowledge/views/knowledge_map_motion.hpp"
#include "app/views/graph/graph_controller.hpp"
#include "engine/widgets/framework.hpp"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tarvik {

/// The content of the knowledge map: the project in the middle and the eight knowledge
/// sections around it, on the 848 x 780 canvas whose origin is drawn at (424, 330).
struct KnowledgeSectionMap {
  static constexpr std::string_view kProjectId = "project";
  static constexpr engine::Size kCanvas{848, 780};
  static constexpr engine::Offset kOrigin{424, 330};

  /// "section-" and the number in decimal.
  static std::string sectionId(int section);
  static const std::array<std::string_view, 8>& sectionLabels();
  static const std::array<engine::Offset, 8>& defaultPositions();
  /// 120 by 120 for the project; a section's table width by 44 for the others.
  static engine::Size minNodeSize(const std::string& id);
  /// The map motion's node sizes: the measured size of an id, else its minimum size.
  /// Reads `measured` at every call, so it must outlive the lookup (the page holds both).
  static KnowledgeMapMotion::NodeSize sizeLookup(const std::map<std::string, engine::Size>& measured);

  /// Replaces the map's nine nodes and eight links, reveals them all at once and puts
  /// every node back where it was (a reload keeps what the user dragged) or, new, at its
  /// default place. An empty `projectLabel` reads "프로젝트".
  static void rebuild(GraphController& controller, const std::string& projectLabel);
};

/// The map tab's view: the canvas in a pan-and-zoom viewer (zoom 0.3 to 3), the edges
/// under the section nodes, the project node above them and a dragged node on top. At
/// its first layout an untouched transformation is set to the available width over 848,
/// kept within 0.3 and 1. The viewer neither pans nor zooms while a node is dragged.
/// Pressing "08 열린 질문" asks for tab 2, any other node for tab 1.
class KnowledgeSectionMapView final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    GraphController* controller = nullptr;
    KnowledgeMapMotion* motion = nullptr;
    /// Held by the page: pan and zoom survive tab changes and reloads.
    KnowledgeViewTransform* transform = nullptr;
    /// Held by the page: every node view writes its laid-out size here.
    std::map<std::string, engine::Size>* measuredSizes = nullptr;
    bool dragging = false;
    std::function<void(bool)> onDragging{};
    std::function<void(int)> onTab{};
  };
  explicit KnowledgeSectionMapView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The initial scale of the map for a viewer `width` wide.
  static double fitScale(double width);
  /// The size of the node labels on the canvas while it is shown at `viewScale`: 14, grown
  /// on a shrunken map so that a label reads at least 11 on screen, as far as a section
  /// node's height holds it.
  static double labelSize(double viewScale);

  Props props;
};

}  // namespace tarvik
