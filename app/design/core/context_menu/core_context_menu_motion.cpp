#include "app/design/core/context_menu/core_context_menu_motion.hpp"

#include "app/design/core/motion/core_cubic_bezier.hpp"
#include "app/design/core/typography/core_number_text.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

namespace {

using Duration = std::chrono::microseconds;

constexpr Duration kMicro{1};
constexpr double kDiscRadius = 18;

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

double riseCurve(Duration delay, Duration rise, Duration elapsed) {
  if (elapsed <= delay) return 0;
  if (rise < kMicro) return 1;
  const double t = std::clamp(seconds(elapsed - delay) / seconds(rise), 0.0, 1.0);
  return CoreCubicBezier::easeOut().transform(t);
}

double settle(Duration rise, Duration since, double level) {
  if (level <= 0 || rise <= Duration::zero()) return 0;
  if (since < kMicro) return level;
  const double t = std::clamp(seconds(since) / seconds(rise), 0.0, 1.0);
  return level * (1 - CoreCubicBezier::easeOut().transform(t));
}

double clampInto(double value, double start, double end) {
  return end < start ? start : std::clamp(value, start, end);
}

}  // namespace

std::optional<CoreMenuBox> CoreMenuBox::intersect(const CoreMenuBox& other) const {
  const CoreMenuBox out{std::max(left, other.left), std::max(top, other.top),
                        std::min(right, other.right), std::min(bottom, other.bottom)};
  if (out.left < out.right && out.top < out.bottom) return out;
  return std::nullopt;
}

std::string CoreMenuBox::toString() const {
  return "CoreMenuBox(left: " + coreDoubleText(left) + ", top: " + coreDoubleText(top) +
         ", right: " + coreDoubleText(right) + ", bottom: " + coreDoubleText(bottom) + ")";
}

std::string CoreGlideTarget::toString() const {
  return "CoreGlideTarget(" + box.toString() + ", enabled: " + (enabled ? "true" : "false") + ")";
}

std::string CoreContextMenuRetractFrame::toString() const {
  return "CoreContextMenuRetractFrame(scale: " + coreDoubleText(scale) +
         ", opacity: " + coreDoubleText(opacity) + ", pivot: (" + coreDoubleText(pivotX) + ", " +
         coreDoubleText(pivotY) + "))";
}

double CoreContextMenuLift::progress(Duration delay, Duration rise, Duration elapsed,
                                     std::optional<Duration> releasedAfter) {
  if (releasedAfter && elapsed >= *releasedAfter) {
    const double level = riseCurve(delay, rise, *releasedAfter);
    return settle(rise, elapsed - *releasedAfter, level);
  }
  return riseCurve(delay, rise, elapsed);
}

double CoreContextMenuLift::scale(const CoreContextMenuMotionStyle& style, double p) {
  return 1 + (std::max(style.liftScale, 1.0) - 1) * p;
}

double CoreContextMenuLift::dim(const CoreContextMenuMotionStyle& style, double p) {
  return std::clamp(style.dim, 0.0, 1.0) * p;
}

std::vector<CoreShadowLayer> CoreContextMenuLift::cast(const CoreContextMenuMotionStyle& style,
                                                       double p) {
  std::vector<CoreShadowLayer> out = style.cast;
  for (CoreShadowLayer& layer : out) {
    layer.blurRadius *= p;
    layer.offsetX *= p;
    layer.offsetY *= p;
    layer.opacity *= p;
    layer.spreadRadius *= p;
  }
  return out;
}

double CoreContextMenuLiftTimeline::progress(Duration now) const {
  if (!pressedAt) return 0;
  std::optional<Duration> releasedAfter;
  if (releasedAt) releasedAfter = *releasedAt - *pressedAt;
  return CoreContextMenuLift::progress(delay, rise, now - *pressedAt, releasedAfter);
}

bool CoreContextMenuLiftTimeline::isRest(Duration now) const {
  return !pressedAt || (releasedAt && progress(now) <= 0);
}

void CoreContextMenuLiftTimeline::release(Duration now) {
  if (pressedAt && !latched && !releasedAt) releasedAt = now;
}

CoreContextMenuRetractFrame CoreContextMenuRetract::frame(const CoreContextMenuMotionStyle& style,
                                                          const CoreMenuBox& menu,
                                                          const CoreMenuBox& anchor, double t) {
  const double e = CoreCubicBezier::easeIn().transform(t);
  const auto [x, y] = pivot(menu, anchor);
  return {.scale = 1 + (endScaleOf(style) - 1) * e, .opacity = 1 - e, .pivotX = x, .pivotY = y};
}

double CoreContextMenuRetract::endScaleOf(const CoreContextMenuMotionStyle& style) {
  return std::clamp(style.retractEndScale, 0.0, 1.0);
}

std::pair<double, double> CoreContextMenuRetract::pivot(const CoreMenuBox& menu,
                                                        const CoreMenuBox& anchor) {
  return {clampInto((menu.left + menu.right) / 2, anchor.left, anchor.right),
          clampInto((menu.top + menu.bottom) / 2, anchor.top, anchor.bottom)};
}

CoreContextMenuGlide::CoreContextMenuGlide(double originX, double originY, Callbacks callbacks)
    : originX_(originX), originY_(originY), callbacks_(std::move(callbacks)) {}

void CoreContextMenuGlide::updateDisc(double x, double y) {
  if (std::hypot(x - originX_, y - originY_) > kDiscRadius) leftDisc_ = true;
}

void CoreContextMenuGlide::clearHighlight() {
  if (!highlighted_) return;
  highlighted_.reset();
  if (callbacks_.highlight) callbacks_.highlight(std::nullopt);
}

void CoreContextMenuGlide::move(double x, double y) {
  if (ended_) return;
  updateDisc(x, y);
  if (!leftDisc_) return;
  const std::optional<int> target =
      targetAt(callbacks_.measure ? callbacks_.measure() : std::vector<CoreGlideTarget>{}, x, y);
  if (target != highlighted_) {
    highlighted_ = target;
    if (callbacks_.highlight) callbacks_.highlight(target);
  }
}

void CoreContextMenuGlide::release(double x, double y) {
  if (ended_) return;
  ended_ = true;
  updateDisc(x, y);
  if (!leftDisc_) return;
  const std::vector<CoreGlideTarget> targets =
      callbacks_.measure ? callbacks_.measure() : std::vector<CoreGlideTarget>{};
  const std::optional<int> target = targetAt(targets, x, y);
  clearHighlight();
  if (targets.empty()) return;
  if (!target) {
    if (callbacks_.close) callbacks_.close();
  } else if (callbacks_.activate) {
    callbacks_.activate(*target);
  }
}

void CoreContextMenuGlide::cancel() {
  if (ended_) return;
  ended_ = true;
  clearHighlight();
}

std::optional<int> CoreContextMenuGlide::targetAt(const std::vector<CoreGlideTarget>& targets,
                                                  double x, double y) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const CoreMenuBox& box = targets[i].box;
    if (box.left <= x && x < box.right && box.top <= y && y < box.bottom) {
      if (!targets[i].enabled) return std::nullopt;
      return static_cast<int>(i);
    }
  }
  return std::nullopt;
}

}  // namespace tarvik
