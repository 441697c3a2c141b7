#include "app/knowledge/views/knowledge_section_map.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/knowledge/views/knowledge_palette.hpp"
#include "app/knowledge/views/knowledge_view_key.hpp"
#include "app/main_window/renewal_look.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/listener.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tarvik {

namespace {

using engine::Offset;
using engine::Size;

constexpr std::array<double, 8> kMinWidths{100, 100, 74, 98, 86, 76, 100, 112};

class SectionMapState final : public engine::State<KnowledgeSectionMapView> {
 public:
  void initState() override { listen(); }

  void didUpdateWidget(const KnowledgeSectionMapView& old) override {
    if (old.props.controller != widget().props.controller || old.props.motion != widget().props.motion ||
        old.props.transform != widget().props.transform) {
      listen();
    }
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    return engine::LayoutBuilder(
        {.builder = [this](engine::BuildContext&, const engine::BoxConstraints& constraints) -> engine::WidgetRef {
          KnowledgeViewTransform& transform = *widget().props.transform;
          if (!transform.placed() && std::isfinite(constraints.maxWidth)) {
            const double fit = KnowledgeSectionMapView::fitScale(constraints.maxWidth);
            // Taken before the transform tells its listeners, which must not rebuild mid-layout.
            labelSize_ = KnowledgeSectionMapView::labelSize(fit);
            transform.set(fit, Offset::zero());
          }
          return KnowledgePanZoom({.transform = &transform,
                                   .childSize = KnowledgeSectionMap::kCanvas,
                                   .minScale = 0.3,
                                   .maxScale = 3.0,
                                   .interactive = [this] { return !nodeDown_ && !widget().props.dragging; },
                                   .child = canvas()});
        }});
  }

 private:
  void listen() {
    const auto rebuild = [this] { setState([] {}); };
    controllerListening_ = widget().props.controller->addListener(rebuild);
    motionListening_ = widget().props.motion->addListener(rebuild);
    // Panning leaves the labels as they are; only a zoom that changes their size rebuilds.
    labelSize_ = KnowledgeSectionMapView::labelSize(widget().props.transform->scale());
    transformListening_ = widget().props.transform->addListener([this] {
      const double size = KnowledgeSectionMapView::labelSize(widget().props.transform->scale());
      if (size != labelSize_) setState([&] { labelSize_ = size; });
    });
  }

  engine::WidgetRef canvas() {
    const auto& props = widget().props;
    const KnowledgeMapMotion& motion = *props.motion;
    std::map<std::string, KnowledgeCanvasPlace> places;
    engine::WidgetList children{engine::LayoutId(
        {.id = "edges", .child = engine::CustomPaint({.painter = motion.edgesPainter()})})};
    GraphNodeRef project;
    GraphNodeRef dragged;
    for (const GraphNodeRef& node : props.controller->simulation().nodes()) {
      places[node->id] = {.at = KnowledgeSectionMap::kOrigin + motion.positionOf(*node)};
      if (node->id == KnowledgeSectionMap::kProjectId) {
        project = node;
      } else if (motion.dragged() && *motion.dragged() == node->id) {
        dragged = node;
      } else {
        children.push_back(slot(node));
      }
    }
    if (project && !(motion.dragged() && *motion.dragged() == project->id)) children.push_back(slot(project));
    if (project && motion.dragged() && *motion.dragged() == project->id) dragged = project;
    if (dragged) children.push_back(slot(dragged));
    return engine::KeyedSubtree(
        {.key = knowledgeKey("knowledge.map"),
         .child = knowledgeCanvas(KnowledgeSectionMap::kCanvas, std::move(places), std::move(children), "edges")});
  }

  engine::WidgetRef slot(const GraphNodeRef& node) {
    return engine::LayoutId({.key = knowledgeKey("knowledge.slot." + node->id), .id = node->id, .child = mapNode(node)});
  }

  engine::WidgetRef mapNode(const GraphNodeRef& node) {
    const auto& props = widget().props;
    KnowledgeMapMotion& motion = *props.motion;
    const std::string id = node->id;
    const bool isProject = id == KnowledgeSectionMap::kProjectId;
    const Size minimum = KnowledgeSectionMap::minNodeSize(id);
    const double lift = motion.liftOf(id);
    const double corner = isProject ? minimum.width / 2 : 12;

    engine::WidgetRef label = renewalText(node->label, {.maxLines = isProject ? 2 : 1,
                                                        .size = labelSize_,
                                                        .textAlign = engine::TextAlign::center,
                                                        .weight = engine::FontWeight::w600});
    engine::WidgetRef body = kit::Button(
        {.key = knowledgeKey("knowledge.node." + id),
         .child = std::move(label),
         .onPressed = [onTab = props.onTab, id] {
           if (onTab) onTab(id == KnowledgeSectionMap::sectionId(7) ? 2 : 1);
         },
         .variant = CoreButtonVariant::secondary,
         .size = CoreComponentSize::md,
         .shape = CoreButtonShape::rectangle,
         .style = CoreButtonStyle{.backgroundColor = CoreColor((isProject ? KnowledgePalette::accent : KnowledgePalette::panel).value),
                                  .borderColor = CoreColor(KnowledgePalette::line.value),
                                  .borderWidth = isProject ? 0.0 : 1.0,
                                  .borderRadius = CoreBorderRadius::circular(isProject ? 999 : 12),
                                  .height = minimum.height,
                                  .width = isProject ? std::optional<double>(minimum.width) : std::nullopt,
                                  .minWidth = isProject ? std::nullopt : std::optional<double>(minimum.width)},
         .onHover = [&motion, id](bool inside) { motion.hover(id, inside); }});
    if (isProject) {
      body = engine::SizedBox({.width = minimum.width, .height = minimum.height, .child = std::move(body)});
    } else {
      body = engine::ConstrainedBox({.constraints = engine::BoxConstraints{.minWidth = minimum.width,
                                                                                     .minHeight = minimum.height,
                                                                                     .maxHeight = minimum.height},
                                               .child = std::move(body)});
    }
    if (lift > 0.01) {
      const engine::BorderRadius radius = engine::BorderRadius::circular(corner);
      engine::WidgetList layers{engine::DecoratedBox(
          {.decoration = engine::BoxDecoration{.borderRadius = radius,
                                               .boxShadow = {engine::BoxShadow{.color = KnowledgePalette::accent.withOpacity(0.3 * lift),
                                                                               .blurRadius = 16 + 12 * lift}}},
           .child = std::move(body)})};
      if (!isProject) {
        layers.push_back(engine::Positioned::fill(engine::IgnorePointer(
            {.child = engine::DecoratedBox({.decoration = engine::BoxDecoration{
                                                .border = engine::Border::all(KnowledgePalette::accent.withOpacity(lift), 1.5),
                                                .borderRadius = radius}})})));
      }
      body = engine::Stack({.clipBehavior = engine::Clip::none, .children = std::move(layers)});
    }
    body = engine::Opacity(
        {.opacity = motion.opacityOf(id), .child = engine::Transform::scale(motion.scaleOf(id), std::move(body))});

    return KnowledgeReportSize(
        {.onSize = [sizes = props.measuredSizes, id](Size size) {
           if (sizes) (*sizes)[id] = size;
         },
         .child = engine::Listener({.onPointerDown = [this, node](const engine::PointerEvent&) { pressNode(node); },
                                    .onPointerMove =
                                        [this, node](const engine::PointerEvent& e) {
                                          if (nodeDown_) widget().props.motion->dragBy(*node, e.localDelta);
                                        },
                                    .onPointerUp = [this, node](const engine::PointerEvent&) { releaseNode(node); },
                                    .onPointerCancel = [this, node](const engine::PointerEvent&) { releaseNode(node); },
                                    .child = std::move(body)})});
  }

  void pressNode(const GraphNodeRef& node) {
    nodeDown_ = true;
    widget().props.motion->beginDrag(*node);
    if (widget().props.onDragging) widget().props.onDragging(true);
  }

  void releaseNode(const GraphNodeRef& node) {
    if (!nodeDown_) return;
    nodeDown_ = false;
    widget().props.motion->endDrag(*node);
    if (widget().props.onDragging) widget().props.onDragging(false);
  }

  platform::Subscription controllerListening_;
  platform::Subscription motionListening_;
  platform::Subscription transformListening_;
  double labelSize_ = 14;
  bool nodeDown_ = false;
};

}  // namespace

std::string KnowledgeSectionMap::sectionId(int section) { return "section-" + std::to_string(section); }

const std::array<std::string_view, 8>& KnowledgeSectionMap::sectionLabels() {
  static const std::array<std::string_view, 8> labels{"01 제품 개요", "02 정보구조", "03 기능",      "04 워크플로",
                                                      "05 데이터",    "06 규칙",     "07 결정 기록", "08 열린 질문"};
  return labels;
}

const std::array<Offset, 8>& KnowledgeSectionMap::defaultPositions() {
  static const std::array<Offset, 8> positions{Offset{-260, -190}, Offset{0, -250},  Offset{260, -190},
                                               Offset{320, 40},    Offset{240, 230}, Offset{0, 280},
                                               Offset{-240, 230},  Offset{-320, 30}};
  return positions;
}

Size KnowledgeSectionMap::minNodeSize(const std::string& id) {
  if (id == kProjectId) return {120, 120};
  int section = 0;
  const std::string_view number = std::string_view(id).substr(std::min<std::size_t>(8, id.size()));
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), section);
  if (error != std::errc{} || section < 0 || section >= static_cast<int>(kMinWidths.size())) {
    // Only the nine ids of the map ever reach here; anything else gets a section's height.
    return {kMinWidths[0], 44};
  }
  (void)end;
  return {kMinWidths[static_cast<std::size_t>(section)], 44};
}

KnowledgeMapMotion::NodeSize KnowledgeSectionMap::sizeLookup(const std::map<std::string, Size>& measured) {
  return [&measured](const std::string& id) {
    const auto found = measured.find(id);
    return found == measured.end() ? minNodeSize(id) : found->second;
  };
}

void KnowledgeSectionMap::rebuild(GraphController& controller, const std::string& projectLabel) {
  std::map<std::string, Offset> noted;
  for (const GraphNodeRef& node : controller.simulation().nodes()) noted[node->id] = node->position;

  std::vector<GraphNodeRef> nodes;
  std::vector<GraphLink> links;
  nodes.push_back(std::make_shared<GraphNode>(
      GraphNode{.id = std::string(kProjectId), .label = projectLabel.empty() ? "프로젝트" : projectLabel, .radius = 120}));
  for (int i = 0; i < 8; ++i) {
    nodes.push_back(std::make_shared<GraphNode>(
        GraphNode{.id = sectionId(i), .label = std::string(sectionLabels()[static_cast<std::size_t>(i)]), .radius = 80}));
    links.push_back({std::string(kProjectId), sectionId(i)});
  }
  controller.setGraph(nodes, links);
  for (int i = 0; i < 100; ++i) controller.step();

  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto found = noted.find(nodes[i]->id);
    nodes[i]->position = found != noted.end() ? found->second : i == 0 ? Offset::zero() : defaultPositions()[i - 1];
  }
}

std::unique_ptr<engine::StateBase> KnowledgeSectionMapView::createState() const {
  return std::make_unique<SectionMapState>();
}

double KnowledgeSectionMapView::fitScale(double width) { return std::clamp(width / 848, 0.3, 1.0); }

double KnowledgeSectionMapView::labelSize(double viewScale) {
  constexpr double kBase = 14;
  constexpr double kLegibleOnScreen = 11;
  // A section node is 44 high; the label's line is 1.4 times its size.
  constexpr double kLargest = 28;
  if (!(viewScale > 0)) return kBase;
  // Half steps: a zoom by the wheel changes the labels a few times, not at every tick.
  const double wanted = std::ceil(kLegibleOnScreen / viewScale * 2) / 2;
  return std::clamp(wanted, kBase, kLargest);
}

}  // namespace tarvik
