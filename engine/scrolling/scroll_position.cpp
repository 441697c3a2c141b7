#include "engine/scrolling/scroll_position.hpp"

#include "engine/animation/curves.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scheduler/ticker.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::engine {

ScrollPosition::ScrollPosition(std::shared_ptr<const ScrollPhysics> physics, Axis axis, double initialPixels)
    : physics_(physics ? std::move(physics) : std::make_shared<ClampingScrollPhysics>()), axis_(axis) {
  metrics_.pixels = initialPixels;
}

ScrollPosition::~ScrollPosition() { ticker_.reset(); }

void ScrollPosition::emit(ScrollEventKind kind, double delta) {
  if (onEvent) onEvent(kind, metrics_, delta);
}

void ScrollPosition::setPixels(double value) {
  if (!std::isfinite(value) || value == metrics_.pixels) return;
  const double delta = value - metrics_.pixels;
  metrics_.pixels = value;
  emit(ScrollEventKind::update, delta);
  notifyListeners();
}

void ScrollPosition::begin(Activity a) {
  const bool wasIdle = activity_ == Activity::idle;
  if (ticker_) ticker_->stop();
  step_ = nullptr;
  activity_ = a;
  if (wasIdle) emit(ScrollEventKind::start);
}

void ScrollPosition::end() {
  if (ticker_) ticker_->stop();
  step_ = nullptr;
  if (activity_ == Activity::idle) return;
  activity_ = Activity::idle;
  emit(ScrollEventKind::end);
}

void ScrollPosition::settle() {
  if (hasDimensions_ && metrics_.outOfRange()) {
    const double edge = std::clamp(metrics_.pixels, metrics_.minScrollExtent, metrics_.maxScrollExtent);
    if (scheduler_ && std::abs(metrics_.pixels - edge) >= 1) {
      goBallistic(0);
      return;
    }
    setPixels(edge);
  }
  end();
}

void ScrollPosition::jumpTo(double value) {
  const bool moving = activity_ != Activity::idle;
  if (moving) end();
  const double target = hasDimensions_ ? std::clamp(value, metrics_.minScrollExtent, metrics_.maxScrollExtent) : value;
  if (target == metrics_.pixels) return;
  emit(ScrollEventKind::start);
  setPixels(target);
  emit(ScrollEventKind::end);
}

bool ScrollPosition::pointerScroll(double delta) {
  if (delta == 0) return false;
  const double target = std::clamp(metrics_.pixels + delta, metrics_.minScrollExtent, metrics_.maxScrollExtent);
  if (target == metrics_.pixels) return false;
  end();
  emit(ScrollEventKind::start);
  setPixels(target);
  emit(ScrollEventKind::end);
  return true;
}

void ScrollPosition::dragStart() { begin(Activity::drag); }

void ScrollPosition::applyUserOffset(double delta) {
  if (activity_ != Activity::drag) begin(Activity::drag);
  const double moved = physics_->applyPhysicsToUserOffset(metrics_, delta);
  const double proposed = metrics_.pixels - moved;
  const double refused = physics_->applyBoundaryConditions(metrics_, proposed);
  if (refused != 0) emit(ScrollEventKind::overscroll, refused);
  setPixels(proposed - refused);
}

void ScrollPosition::goBallistic(double velocity) {
  auto sim = physics_->createBallisticSimulation(metrics_, velocity);
  if (!sim) {
    end();
    return;
  }
  begin(Activity::ballistic);
  runSimulation(std::move(sim));
}

void ScrollPosition::animateTo(double value, std::chrono::milliseconds duration, const Curve* curve) {
  const double target = hasDimensions_ ? std::clamp(value, metrics_.minScrollExtent, metrics_.maxScrollExtent) : value;
  if (!scheduler_ || duration.count() <= 0) {
    jumpTo(target);
    return;
  }
  const double from = metrics_.pixels;
  const double seconds = double(duration.count()) / 1000.0;
  begin(Activity::animate);
  step_ = [this, from, target, seconds, curve](double t) {
    double f = std::clamp(t / seconds, 0.0, 1.0);
    if (curve) f = curve->transform(f);
    setPixels(from + (target - from) * f);
    return t >= seconds;
  };
  if (!ticker_) ticker_ = std::make_unique<Ticker>(*scheduler_, [this](platform::Duration elapsed) {
    const double t = std::chrono::duration<double>(elapsed).count();
    if (step_ && step_(t)) settle();
  });
  ticker_->start();
}

void ScrollPosition::runSimulation(std::unique_ptr<Simulation> simulation) {
  if (!scheduler_) {
    // Without frames the motion jumps to where it would come to rest.
    double t = 0;
    while (!simulation->isDone(t) && t < 10) t += 1.0 / 60;
    setPixels(simulation->x(t));
    settle();
    return;
  }
  std::shared_ptr<Simulation> sim(std::move(simulation));
  step_ = [this, sim](double t) {
    const double x = sim->x(t);
    const double refused = dynamic_cast<const BouncingScrollPhysics*>(physics_.get())
                               ? 0
                               : physics_->applyBoundaryConditions(metrics_, x);
    setPixels(x - refused);
    return sim->isDone(t) || refused != 0;
  };
  if (!ticker_) ticker_ = std::make_unique<Ticker>(*scheduler_, [this](platform::Duration elapsed) {
    const double t = std::chrono::duration<double>(elapsed).count();
    if (step_ && step_(t)) settle();
  });
  ticker_->start();
}

void ScrollPosition::applyViewportDimension(double dimension) {
  if (metrics_.viewportDimension == dimension) return;
  metrics_.viewportDimension = dimension;
}

void ScrollPosition::applyContentDimensions(double minExtent, double maxExtent) {
  const bool changed = !hasDimensions_ || minExtent != metrics_.minScrollExtent || maxExtent != metrics_.maxScrollExtent;
  metrics_.minScrollExtent = minExtent;
  metrics_.maxScrollExtent = std::max(minExtent, maxExtent);
  hasDimensions_ = true;
  // Content that shrank pulls the offset back in range (unless a bounce is running).
  if (activity_ == Activity::idle)
    metrics_.pixels = std::clamp(metrics_.pixels, metrics_.minScrollExtent, metrics_.maxScrollExtent);
  if (changed) emit(ScrollEventKind::metricsChanged);
}

ScrollController::~ScrollController() { positions_.clear(); }

ScrollPosition& ScrollController::position() const {
  if (positions_.size() != 1)
    throw platform::StateError("SCROLL_CONTROLLER", "expected one attached position, found " +
                                                        std::to_string(positions_.size()));
  return *positions_.front().first;
}

void ScrollController::jumpTo(double value) {
  for (auto& [p, s] : positions_) p->jumpTo(value);
}

void ScrollController::animateTo(double value, std::chrono::milliseconds duration, const Curve* curve) {
  for (auto& [p, s] : positions_) p->animateTo(value, duration, curve);
}

void ScrollController::attach(ScrollPosition& position) {
  positions_.emplace_back(&position, position.addListener([this] { notifyListeners(); }));
}

void ScrollController::detach(ScrollPosition& position) {
  std::erase_if(positions_, [&](const auto& p) { return p.first == &position; });
}

}  // namespace tarvik::engine
