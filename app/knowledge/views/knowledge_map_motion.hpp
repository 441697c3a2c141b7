#pragma once

#include "app/views/graph/graph_controller.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/foundation/geometry.hpp"
#include "engine/scheduler/ticker.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {
class CustomPainter;
}

namespace tarvik {

/// A purely visual layer over the knowledge map's graph controller (whose own physics is
/// off): per-node displacement springs (the swirl of the reveal, nodes stepping aside for
/// a dragged one), drag inertia, edges that bend like a rope, the lift of the hovered or
/// dragged node, dimming of unrelated nodes, edge highlights, and the reveal and pulse
/// sweeps with a ring around the root.
///
/// One frame ticker runs while anything moves; it starts on any change and stops on the
/// first frame on which everything rests. Listeners hear after every frame except the
/// first one after a start (which only records the time), and on `settle`. Base positions
/// live in the graph nodes; the motion writes them only when a drag commits a
/// displacement. Times are in seconds.
class KnowledgeMapMotion final : public engine::ChangeNotifier {
 public:
  using NodeSize = std::function<engine::Size(const std::string& id)>;
  static constexpr const char* kRootId = "project";

  /// The per-node state. A new body is a fully shown node at rest.
  struct Body {
    engine::Offset offset{};
    engine::Offset velocity{};
    engine::Offset target{};
    double delay = 0;
    double elapsed = 1;
    double duration = 1;
    engine::Offset bend{};
    engine::Offset bendVelocity{};
    double lift = 0;
    double dim = 0;
    double trace = 0;
    double pulse = 1;

    double appear() const;
    /// Zeroes the motion and the delay and ends the pulse; keeps the appear clock and the
    /// look values.
    void reset();
  };

  KnowledgeMapMotion(GraphController& controller, NodeSize nodeSize, engine::TickerProvider& tickers);
  ~KnowledgeMapMotion() override;

  void setReducedMotion(bool reduced) { reducedMotion_ = reduced; }
  bool reducedMotion() const { return reducedMotion_; }

  /// The node's base position plus its displacement.
  engine::Offset positionOf(const GraphNode& node) const;
  double scaleOf(const std::string& id) const;
  double opacityOf(const std::string& id) const;
  double liftOf(const std::string& id) const;
  double appearOf(const std::string& id) const;
  double dimOf(const std::string& id) const;
  double traceOf(const std::string& id) const;
  double pulseOf(const std::string& id) const;
  engine::Offset bendOf(const std::string& id) const;

  void beginDrag(GraphNode& node);
  void dragBy(GraphNode& node, engine::Offset delta);
  void endDrag(GraphNode& node);
  void hover(const std::string& id, bool inside);

  /// The opening: nodes swirl out of the root one after another, clockwise from twelve
  /// o'clock. Without a root, or under reduced motion, the map settles instead.
  void reveal();
  /// A light runs along every edge and a ring grows around the root. Nothing without a
  /// root or under reduced motion.
  void pulse();
  /// Jumps to rest at once, stops the ticker and notifies.
  void settle();
  /// Advances the simulation by `elapsed`, at most 0.25 s of it.
  void advance(platform::Duration elapsed);

  void dispose() override;

  const GraphController& controller() const { return controller_; }
  const std::optional<std::string>& hovered() const { return hovered_; }
  const std::optional<std::string>& dragged() const { return dragged_; }
  engine::Offset dragVelocity() const { return dragVelocity_; }
  double sweep() const { return sweep_; }
  bool running() const;
  /// None for an id that has had no body yet.
  const Body* bodyOf(const std::string& id) const;

  /// The painter of the ring and the edges on the 848 x 780 canvas; it reads the motion
  /// and the controller when it paints.
  std::shared_ptr<const engine::CustomPainter> edgesPainter() const;

 private:
  struct Looks {
    double lift = 0;
    double dim = 0;
    double trace = 0;
  };

  void onTick(platform::Duration elapsed);
  Body& bodyFor(const std::string& id);
  Looks looks(const std::string& id) const;
  void fade(double dt);
  void integrate(double h);
  bool settled() const;
  void snapAll();
  void wake();
  void stop();
  GraphNodeRef root() const;
  GraphNodeRef draggedNode() const;
  std::vector<GraphNodeRef> clockwise(const GraphNode& root) const;
  engine::Offset clearance(const GraphNode& a, const GraphNode& b) const;
  double extent(const std::string& id, engine::Offset u) const;
  engine::Offset velocityOf(const GraphNode& node) const;

  GraphController& controller_;
  NodeSize nodeSize_;
  std::unique_ptr<engine::Ticker> ticker_;
  std::map<std::string, Body> bodies_;
  std::optional<std::string> hovered_;
  std::optional<std::string> dragged_;
  engine::Offset dragDelta_{};
  engine::Offset dragVelocity_{};
  double sweep_ = 1;
  std::optional<platform::Duration> lastTick_;
  bool reducedMotion_ = false;
};

}  // namespace tarvik
