#include "app/design/core/drag/drag_values.hpp"

#include "app/design/core/geometry/geometry_text.hpp"
#include "platform/base/overloaded.hpp"

#include <cmath>
#include <cstdio>

namespace tarvik {

namespace {

using platform::enumToString;

std::string optionalText(const std::optional<CoreDragId>& id) {
  return id ? toString(*id) : "null";
}

std::string optionalText(const std::optional<CoreDragRect>& rect) {
  return rect ? toString(*rect) : "null";
}

// Durations print as hours:minutes:seconds.microseconds, "0:00:00.000000" for zero.
std::string durationText(CoreDragDuration duration) {
  auto us = duration.count();
  std::string sign;
  if (us < 0) {
    sign = "-";
    us = -us;
  }
  const auto hours = us / 3'600'000'000LL;
  const auto minutes = us / 60'000'000LL % 60;
  const auto seconds = us / 1'000'000LL % 60;
  const auto micros = us % 1'000'000LL;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%lld:%02lld:%02lld.%06lld", sign.c_str(),
                static_cast<long long>(hours), static_cast<long long>(minutes),
                static_cast<long long>(seconds), static_cast<long long>(micros));
  return buffer;
}

}  // namespace

bool CoreDragActivationConstraint::isSatisfiedBy(CoreDragPoint point, CoreDragDuration elapsed,
                                                 CoreDragPoint origin) const {
  if (elapsed < delay) return false;
  const double dx = point.x - origin.x;
  const double dy = point.y - origin.y;
  // A NaN distance compares false and so never satisfies the constraint.
  return std::sqrt(dx * dx + dy * dy) >= distance;
}

CoreDragOffset CoreDragModifiers::apply(const std::vector<CoreDragModifier>& modifiers,
                                        const CoreDragModifierInput& first) {
  CoreDragModifierInput input = first;
  for (const auto& modifier : modifiers) {
    input.offset = modifier(input);
  }
  return input.offset;
}

std::optional<CoreDragAnnouncement> CoreDragAnnouncements::overChanged(
    const std::optional<CoreDragId>& previous, const std::optional<CoreDragId>& next) {
  if (next && next != previous) return CoreDragAnnouncement::enteredTarget;
  return std::nullopt;
}

std::string toString(const CoreDragId& id) { return "CoreDragId(" + id.value + ")"; }

std::string toString(const CoreDragOffset& offset) {
  return "CoreDragOffset(" + geometryNumberText(offset.dx) + ", " + geometryNumberText(offset.dy) +
         ")";
}

std::string toString(const CoreDragPoint& point) {
  return "CoreDragPoint(" + geometryNumberText(point.x) + ", " + geometryNumberText(point.y) + ")";
}

std::string toString(const CoreDragRect& rect) {
  return "CoreDragRect(left: " + geometryNumberText(rect.left) +
         ", top: " + geometryNumberText(rect.top) + ", width: " + geometryNumberText(rect.width) +
         ", height: " + geometryNumberText(rect.height) + ")";
}

std::string toString(const CoreDragSession& session) {
  return "CoreDragSession(activeId: " + toString(session.activeId) +
         ", origin: " + toString(session.origin) + ", pointer: " + toString(session.pointer) +
         ", inputKind: " + enumToString(session.inputKind) + ")";
}

std::string toString(const CoreDragActivationConstraint& constraint) {
  return "CoreDragActivationConstraint(distance: " + geometryNumberText(constraint.distance) +
         ", delay: " + durationText(constraint.delay) + ")";
}

std::string toString(const CoreDragModifierInput& input) {
  return "CoreDragModifierInput(offset: " + toString(input.offset) +
         ", itemRect: " + optionalText(input.itemRect) +
         ", containerRect: " + optionalText(input.containerRect) + ")";
}

std::string toString(const CoreDragDiagnosticsConfig& config) {
  return config.warningSink ? "CoreDragDiagnosticsConfig(sink)" : "CoreDragDiagnosticsConfig(silent)";
}

std::string toString(const CoreDragState& state) {
  return std::visit(
      platform::Overloaded{
          [](const CoreDragIdle&) -> std::string { return "CoreDragIdle()"; },
          [](const CoreDragPending& s) -> std::string {
            return "CoreDragPending(pendingId: " + toString(s.pendingId) +
                   ", origin: " + toString(s.origin) + ", inputKind: " + enumToString(s.inputKind) +
                   ")";
          },
          [](const CoreDragging& s) -> std::string {
            return "CoreDragging(session: " + toString(s.session) +
                   ", overId: " + optionalText(s.overId) + ")";
          },
      },
      state);
}

std::string toString(const CoreDragLifecycleEvent& event) {
  return std::visit(
      platform::Overloaded{
          [](const CoreDragStartEvent& e) -> std::string {
            return "CoreDragStartEvent(session: " + toString(e.session) + ")";
          },
          [](const CoreDragMoveEvent& e) -> std::string {
            return "CoreDragMoveEvent(session: " + toString(e.session) +
                   ", overId: " + optionalText(e.overId) + ")";
          },
          [](const CoreDragOverEvent& e) -> std::string {
            return "CoreDragOverEvent(session: " + toString(e.session) +
                   ", overId: " + optionalText(e.overId) + ")";
          },
          [](const CoreDragEndEvent& e) -> std::string {
            return "CoreDragEndEvent(session: " + toString(e.session) +
                   ", overId: " + optionalText(e.overId) + ")";
          },
          [](const CoreDragCancelEvent& e) -> std::string {
            return "CoreDragCancelEvent(session: " + toString(e.session) +
                   ", reason: " + enumToString(e.reason) + ")";
          },
      },
      event);
}

std::ostream& operator<<(std::ostream& out, const CoreDragId& value) { return out << toString(value); }
std::ostream& operator<<(std::ostream& out, const CoreDragOffset& value) {
  return out << toString(value);
}
std::ostream& operator<<(std::ostream& out, const CoreDragPoint& value) {
  return out << toString(value);
}
std::ostream& operator<<(std::ostream& out, const CoreDragRect& value) {
  return out << toString(value);
}
std::ostream& operator<<(std::ostream& out, const CoreDragSession& value) {
  return out << toString(value);
}
std::ostream& operator<<(std::ostream& out, const CoreDragState& value) {
  return out << toString(value);
}
std::ostream& operator<<(std::ostream& out, const CoreDragLifecycleEvent& value) {
  return out << toString(value);
}

}  // namespace tarvik
