#include "app/knowledge/views/knowledge_map_motion.hpp"

#include "app/knowledge/views/knowledge_palette.hpp"
#include "engine/animation/curves.hpp"
#include "engine/painting/paint.hpp"
#include "engine/painting/path.hpp"
#include "engine/painting/picture.hpp"
#include "engine/rendering/proxy_box.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace tarvik {

namespace {

using engine::Offset;

constexpr Offset kOrigin{424, 330};
constexpr double kHalfWidth = 424;
constexpr double kHalfHeight = 390;

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

double seconds(platform::Duration d) { return std::chrono::duration<double>(d).count(); }

Offset clampToCanvas(Offset p) {
  return {std::clamp(p.dx, -kHalfWidth, kHalfWidth), std::clamp(p.dy, -kHalfHeight, kHalfHeight)};
}

bool isZero(Offset o) { return o.dx == 0 && o.dy == 0; }

class KnowledgeEdges final : public engine::CustomPainter {
 public:
  explicit KnowledgeEdges(const KnowledgeMapMotion& motion) : motion_(motion) {}

  void paint(engine::Canvas& canvas, engine::Size) const override {
    const GraphController& controller = motion_.controller();
    const GraphNodeRef root = controller.nodeById(KnowledgeMapMotion::kRootId);
    if (!root) return;
    const Offset c = kOrigin + motion_.positionOf(*root);
    const double sweep = motion_.sweep();
    if (sweep >= 0 && sweep < 1) {
      canvas.drawCircle(c, 60 + 96 * engine::Curves::easeOutCubic->transform(sweep),
                        engine::Paint::stroke(KnowledgePalette::accent.withOpacity((1 - sweep) * 0.45), 1.5));
    }
    for (const GraphEdge& edge : controller.simulation().edges()) {
      const GraphNodeRef& node = edge.source->id == KnowledgeMapMotion::kRootId ? edge.target : edge.source;
      const double a = motion_.appearOf(node->id);
      if (a <= 0) continue;
      const Offset e = kOrigin + motion_.positionOf(*node);
      const Offset control = (c + e) / 2 + motion_.bendOf(node->id) * 2;
      engine::Path path;
      path.moveTo(c.dx, c.dy);
      path.quadraticBezierTo(control.dx, control.dy, e.dx, e.dy);
      const double alpha = a * (1 - 0.6 * motion_.dimOf(node->id));
      canvas.drawPath(path, engine::Paint::stroke(KnowledgePalette::line.withOpacity(alpha), 1.0));

      const double t = motion_.traceOf(node->id);
      const double p = motion_.pulseOf(node->id);
      const bool pulsing = p >= 0 && p < 1;
      if (t < 0.005 && !pulsing) continue;
      const engine::PathMetrics metrics(path);
      if (metrics.contours().empty()) continue;
      const engine::PathMetric& metric = metrics.contours().front();
      if (t >= 0.005) {
        engine::Paint traced = engine::Paint::stroke(KnowledgePalette::accent.withOpacity(alpha), 1.5);
        traced.strokeCap = engine::StrokeCap::round;
        canvas.drawPath(metric.extractPath(0, metric.length() * t), traced);
      }
      if (pulsing) paintPulse(canvas, metric, p, alpha);
    }
  }

  bool shouldRepaint(const engine::CustomPainter&) const override {
    // A new painter is made for every notification of the motion or the controller, and
    // what it draws is read from them at paint time.
    return true;
  }

 private:
  static void paintPulse(engine::Canvas& canvas, const engine::PathMetric& metric, double p, double alpha) {
    const double head = metric.length() * engine::Curves::easeInOutCubic->transform(p);
    const double tail = std::max(head - 72, 0.0);
    const auto tailAt = metric.getTangentForOffset(tail);
    const auto headAt = metric.getTangentForOffset(head);
    if (!tailAt || !headAt || (headAt->position - tailAt->position).distance() < 0.5) return;
    engine::Paint light = engine::Paint::stroke(KnowledgePalette::accent, 2.0);
    light.strokeCap = engine::StrokeCap::round;
    light.shader = engine::Shader::linear(
        tailAt->position, headAt->position,
        {KnowledgePalette::accent.withOpacity(0), KnowledgePalette::accent.withOpacity(std::sin(p * std::numbers::pi) * alpha)});
    canvas.drawPath(metric.extractPath(tail, head), light);
  }

  const KnowledgeMapMotion& motion_;
};

}  // namespace

double KnowledgeMapMotion::Body::appear() const { return clamp01(duration > 0 ? elapsed / duration : 1); }

void KnowledgeMapMotion::Body::reset() {
  offset = velocity = target = bend = bendVelocity = Offset::zero();
  delay = 0;
  pulse = 1;
}

KnowledgeMapMotion::KnowledgeMapMotion(GraphController& controller, NodeSize nodeSize, engine::TickerProvider& tickers)
    : controller_(controller),
      nodeSize_(std::move(nodeSize)),
      ticker_(tickers.createTicker([this](platform::Duration elapsed) { onTick(elapsed); })) {}

KnowledgeMapMotion::~KnowledgeMapMotion() {
  if (!disposed()) dispose();
}

void KnowledgeMapMotion::dispose() {
  ticker_.reset();
  engine::ChangeNotifier::dispose();
}

bool KnowledgeMapMotion::running() const { return ticker_ && ticker_->isActive(); }

const KnowledgeMapMotion::Body* KnowledgeMapMotion::bodyOf(const std::string& id) const {
  const auto found = bodies_.find(id);
  return found == bodies_.end() ? nullptr : &found->second;
}

KnowledgeMapMotion::Body& KnowledgeMapMotion::bodyFor(const std::string& id) { return bodies_[id]; }

std::shared_ptr<const engine::CustomPainter> KnowledgeMapMotion::edgesPainter() const {
  return std::make_shared<KnowledgeEdges>(*this);
}

GraphNodeRef KnowledgeMapMotion::root() const { return controller_.nodeById(kRootId); }

GraphNodeRef KnowledgeMapMotion::draggedNode() const { return dragged_ ? controller_.nodeById(*dragged_) : nullptr; }

Offset KnowledgeMapMotion::positionOf(const GraphNode& node) const {
  const Body* body = bodyOf(node.id);
  return body ? node.position + body->offset : node.position;
}

double KnowledgeMapMotion::scaleOf(const std::string& id) const {
  const Body* body = bodyOf(id);
  if (!body) return 1;
  const double a = engine::Curves::easeOutBack->transform(body->appear());
  const double base = id == kRootId ? 0.72 + 0.28 * a : 0.86 + 0.14 * a;
  return base * (1 + 0.06 * body->lift);
}

double KnowledgeMapMotion::opacityOf(const std::string& id) const {
  const Body* body = bodyOf(id);
  if (!body) return 1;
  const double a = id == kRootId ? clamp01(body->appear() / 0.35) : body->appear();
  return clamp01(engine::Curves::easeOut->transform(a) * (1 - 0.6 * body->dim));
}

double KnowledgeMapMotion::liftOf(const std::string& id) const {
  const Body* body = bodyOf(id);
  return body ? body->lift : 0;
}

double KnowledgeMapMotion::appearOf(const std::string& id) const {
  const Body* body = bodyOf(id);
  return body ? body->appear() : 1;
}

double KnowledgeMapMotion::dimOf(const std::string& id) const {
  const Body* body = bodyOf(id);
  return body ? body->dim : 0;
}

double KnowledgeMapMotion::traceOf(const std::string& id) const {
  const Body* body = bodyOf(id);
  return body ? body->trace : 0;
}

double KnowledgeMapMotion::pulseOf(const std::string& id) const {
  const Body* body = bodyOf(id);
  return body ? body->pulse : 1;
}

Offset KnowledgeMapMotion::bendOf(const std::string& id) const {
  const Body* body = bodyOf(id);
  return body ? body->bend : Offset::zero();
}

KnowledgeMapMotion::Looks KnowledgeMapMotion::looks(const std::string& id) const {
  const std::optional<std::string>& focus = dragged_ ? dragged_ : hovered_;
  Looks looks;
  if (dragged_ && *dragged_ == id) {
    looks.lift = 1;
  } else if (hovered_ && *hovered_ == id) {
    looks.lift = 0.6;
  }
  const bool undimmed = !focus || *focus == id || id == kRootId || *focus == kRootId;
  looks.dim = undimmed ? 0 : 1;
  looks.trace = focus && id != kRootId && undimmed ? 1 : 0;
  return looks;
}

void KnowledgeMapMotion::onTick(platform::Duration elapsed) {
  const std::optional<platform::Duration> previous = lastTick_;
  lastTick_ = elapsed;
  if (!previous) return;
  advance(elapsed - *previous);
  if (settled()) {
    snapAll();
    stop();
  }
  notifyListeners();
}

void KnowledgeMapMotion::advance(platform::Duration elapsed) {
  const double dt = std::clamp(seconds(elapsed), 0.0, 0.25);
  if (reducedMotion_) {
    snapAll();
    return;
  }
  if (dt > 0) {
    dragVelocity_ = (dragVelocity_ + dragDelta_ / dt) / 2;
    dragDelta_ = Offset::zero();
  }
  fade(dt);
  double remaining = dt;
  while (remaining > 1e-9) {
    const double h = std::min(remaining, 1.0 / 240);
    integrate(h);
    remaining -= h;
  }
}

void KnowledgeMapMotion::fade(double dt) {
  const double kL = 1 - std::exp(-dt / 0.06);
  const double kD = 1 - std::exp(-dt / 0.09);
  const double kH = 1 - std::exp(-dt / 0.075);
  for (const GraphNodeRef& node : controller_.simulation().nodes()) {
    Body& body = bodyFor(node->id);
    const Looks target = looks(node->id);
    body.lift += (target.lift - body.lift) * kL;
    body.dim += (target.dim - body.dim) * kD;
    body.trace += (target.trace - body.trace) * kH;
    if (body.pulse < 1) body.pulse += dt / 0.6;
  }
  if (sweep_ < 1) sweep_ += dt / 0.95;
}

void KnowledgeMapMotion::integrate(double h) {
  const GraphNodeRef dragged = draggedNode();
  for (const GraphNodeRef& node : controller_.simulation().nodes()) {
    Body& body = bodyFor(node->id);
    if (body.delay > 0) {
      body.delay -= h;
      continue;
    }
    if (body.elapsed < body.duration) body.elapsed += h;
    if (dragged && node->id == dragged->id) continue;
    body.target = dragged ? clearance(*node, *dragged) : Offset::zero();
    body.velocity += ((body.target - body.offset) * 180 - body.velocity * 19.9) * h;
    body.offset += body.velocity * h;
  }

  const GraphNodeRef rootNode = root();
  if (!rootNode) return;
  const Offset p = positionOf(*rootNode);
  const Offset v = velocityOf(*rootNode);
  for (const GraphNodeRef& node : controller_.simulation().nodes()) {
    if (node->id == kRootId) continue;
    Body& body = bodyFor(node->id);
    const Offset d = positionOf(*node) - p;
    const double length = d.distance();
    Offset bendTarget{};
    if (length > 1) {
      const Offset n{-d.dy / length, d.dx / length};
      const Offset relative = velocityOf(*node) - v;
      const double limit = std::min(0.14 * length, 28.0);
      const double s = std::clamp(-(relative.dx * n.dx + relative.dy * n.dy) * 0.05, -limit, limit);
      bendTarget = n * s;
    }
    body.bendVelocity += ((bendTarget - body.bend) * 300 - body.bendVelocity * 11.1) * h;
    body.bend += body.bendVelocity * h;
  }
}

Offset KnowledgeMapMotion::velocityOf(const GraphNode& node) const {
  if (dragged_ && *dragged_ == node.id) return dragVelocity_;
  const Body* body = bodyOf(node.id);
  return body ? body->velocity : Offset::zero();
}

std::vector<GraphNodeRef> KnowledgeMapMotion::clockwise(const GraphNode& rootNode) const {
  std::vector<std::pair<double, GraphNodeRef>> ordered;
  for (const GraphNodeRef& node : controller_.simulation().nodes()) {
    if (node->id == kRootId) continue;
    const Offset d = node->position - rootNode.position;
    const double angle = std::fmod(std::atan2(d.dx, -d.dy) + 2 * std::numbers::pi, 2 * std::numbers::pi);
    ordered.emplace_back(angle, node);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<GraphNodeRef> nodes;
  for (auto& [angle, node] : ordered) nodes.push_back(std::move(node));
  return nodes;
}

void KnowledgeMapMotion::reveal() {
  const GraphNodeRef rootNode = root();
  if (!rootNode || reducedMotion_) {
    settle();
    return;
  }
  Body& rootBody = bodyFor(kRootId);
  rootBody.reset();
  rootBody.duration = 0.42;
  rootBody.elapsed = 0;
  const std::vector<GraphNodeRef> order = clockwise(*rootNode);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Offset d = order[i]->position - rootNode->position;
    const double length = d.distance();
    Body& body = bodyFor(order[i]->id);
    body.reset();
    body.offset = -d;
    body.velocity = length == 0 ? Offset::zero() : Offset{-d.dy / length, d.dx / length} * 150;
    body.delay = 0.1 + 0.05 * static_cast<double>(i);
    body.duration = 0.38;
    body.elapsed = 0;
  }
  sweep_ = -0.12 / 0.95;
  wake();
}

void KnowledgeMapMotion::pulse() {
  const GraphNodeRef rootNode = root();
  if (!rootNode || reducedMotion_) return;
  const std::vector<GraphNodeRef> order = clockwise(*rootNode);
  for (std::size_t i = 0; i < order.size(); ++i) {
    bodyFor(order[i]->id).pulse = -(0.035 * static_cast<double>(i)) / 0.6;
  }
  sweep_ = 0;
  wake();
}

void KnowledgeMapMotion::beginDrag(GraphNode& node) {
  Body& body = bodyFor(node.id);
  node.position = node.position + body.offset;
  body.offset = body.velocity = body.target = Offset::zero();
  body.delay = 0;
  dragged_ = node.id;
  dragDelta_ = dragVelocity_ = Offset::zero();
  controller_.beginDrag(node);
  wake();
}

void KnowledgeMapMotion::dragBy(GraphNode& node, Offset delta) {
  controller_.dragTo(node, node.position + delta);
  dragDelta_ += delta;
  wake();
}

void KnowledgeMapMotion::endDrag(GraphNode& node) {
  controller_.endDrag(node);
  if (dragged_ && *dragged_ == node.id) dragged_.reset();
  for (const GraphNodeRef& other : controller_.simulation().nodes()) {
    if (other->id == node.id) continue;
    Body& body = bodyFor(other->id);
    const Offset push = clearance(*other, node);
    if (!isZero(push)) {
      const Offset p = clampToCanvas(other->position + push);
      body.offset = body.offset - (p - other->position);
      other->position = p;
    }
    body.target = Offset::zero();
  }
  wake();
}

void KnowledgeMapMotion::hover(const std::string& id, bool inside) {
  if (inside) {
    hovered_ = id;
  } else if (hovered_ && *hovered_ == id) {
    hovered_.reset();
  }
  wake();
}

Offset KnowledgeMapMotion::clearance(const GraphNode& a, const GraphNode& b) const {
  const Offset d = a.position - b.position;
  const double length = d.distance();
  const Offset u = length < 0.001 ? Offset{0, -1} : d / length;
  const double need = extent(a.id, u) + extent(b.id, u) + 14 - length;
  return need > 0 ? u * need : Offset::zero();
}

double KnowledgeMapMotion::extent(const std::string& id, Offset u) const {
  const engine::Size s = nodeSize_(id);
  if (id == kRootId) return s.width / 2;
  return (std::abs(u.dx) * s.width + std::abs(u.dy) * s.height) / 2;
}

bool KnowledgeMapMotion::settled() const {
  if (sweep_ < 1 || !isZero(dragDelta_) || dragVelocity_.distance() > 5) return false;
  for (const GraphNodeRef& node : controller_.simulation().nodes()) {
    const Body* body = bodyOf(node->id);
    if (!body) continue;
    const Looks target = looks(node->id);
    if (body->delay > 0 || body->appear() < 1 || body->pulse < 1) return false;
    if ((body->offset - body->target).distance() > 0.25 || body->velocity.distance() > 5) return false;
    if (body->bend.distance() > 0.25 || body->bendVelocity.distance() > 5) return false;
    if (std::abs(body->lift - target.lift) > 0.002 || std::abs(body->dim - target.dim) > 0.002 ||
        std::abs(body->trace - target.trace) > 0.002) {
      return false;
    }
  }
  return true;
}

void KnowledgeMapMotion::snapAll() {
  const GraphNodeRef dragged = draggedNode();
  for (const GraphNodeRef& node : controller_.simulation().nodes()) {
    Body& body = bodyFor(node->id);
    const Looks target = looks(node->id);
    body.delay = 0;
    body.elapsed = body.duration;
    body.target = dragged && dragged->id != node->id ? clearance(*node, *dragged) : Offset::zero();
    body.offset = body.target;
    body.velocity = body.bend = body.bendVelocity = Offset::zero();
    body.lift = target.lift;
    body.dim = target.dim;
    body.trace = target.trace;
    body.pulse = 1;
  }
  sweep_ = 1;
  dragDelta_ = dragVelocity_ = Offset::zero();
}

void KnowledgeMapMotion::settle() {
  snapAll();
  stop();
  notifyListeners();
}

void KnowledgeMapMotion::wake() {
  if (!ticker_ || ticker_->isActive()) return;
  lastTick_.reset();
  ticker_->start();
}

void KnowledgeMapMotion::stop() {
  if (ticker_ && ticker_->isActive()) ticker_->stop();
  lastTick_.reset();
}

}  // namespace tarvik
