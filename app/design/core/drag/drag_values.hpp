#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvik {

/// Identity of a draggable item or a drop zone inside one drag scope.
struct CoreDragId {
  std::string value{};
  bool operator==(const CoreDragId&) const = default;
};

struct CoreDragOffset {
  double dx = 0;
  double dy = 0;
  bool operator==(const CoreDragOffset&) const = default;
};

/// A point in drag-scope coordinates (logical pixels, origin top-left).
struct CoreDragPoint {
  double x = 0;
  double y = 0;
  CoreDragPoint translate(double dx, double dy) const { return {x + dx, y + dy}; }
  bool operator==(const CoreDragPoint&) const = default;
};

struct CoreDragRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  CoreDragPoint center() const { return {left + width / 2, top + height / 2}; }
  bool operator==(const CoreDragRect&) const = default;
};

enum class CoreDragInputKind { pointer, keyboard };
enum class CoreDragCancelReason { pointerCancelled, itemRemoved, dismissed };
enum class CoreDragAnnouncement { pickedUp, enteredTarget, dropped, cancelled };

/// The running drag: which item, where the press began and where the pointer is now.
struct CoreDragSession {
  CoreDragId activeId{};
  CoreDragPoint origin{};
  CoreDragPoint pointer{};
  CoreDragInputKind inputKind = CoreDragInputKind::pointer;

  /// pointer − origin.
  CoreDragOffset transform() const { return {pointer.x - origin.x, pointer.y - origin.y}; }
  CoreDragSession movedTo(CoreDragPoint point) const {
    return {activeId, origin, point, inputKind};
  }
  bool operator==(const CoreDragSession&) const = default;
};

using CoreDragDuration = std::chrono::microseconds;

/// When a pending press becomes a drag: after at least `delay` and `distance` pixels of
/// travel from the press. The default constraint starts the drag on the first move.
struct CoreDragActivationConstraint {
  double distance = 0.0;
  CoreDragDuration delay{0};

  bool isSatisfiedBy(CoreDragPoint point, CoreDragDuration elapsed, CoreDragPoint origin) const;
  bool operator==(const CoreDragActivationConstraint&) const = default;
};

struct CoreDragModifierInput {
  CoreDragOffset offset{};
  std::optional<CoreDragRect> itemRect{};
  std::optional<CoreDragRect> containerRect{};
  bool operator==(const CoreDragModifierInput&) const = default;
};

/// One step of the pointer constraint chain: takes the offset so far, returns the new one.
using CoreDragModifier = std::function<CoreDragOffset(const CoreDragModifierInput&)>;

struct CoreDragModifiers {
  /// Runs the modifiers in order, each seeing the previous one's offset and the same two
  /// rectangles; with no modifiers the input offset comes back.
  static CoreDragOffset apply(const std::vector<CoreDragModifier>& modifiers,
                              const CoreDragModifierInput& first);
};

/// Where the registry's warnings go. Without a sink (the kit's case) they go nowhere.
struct CoreDragDiagnosticsConfig {
  std::function<void(const std::string&)> warningSink;
  static CoreDragDiagnosticsConfig silent() { return {}; }
};

struct CoreDragIdle {
  bool operator==(const CoreDragIdle&) const = default;
};

struct CoreDragPending {
  CoreDragId pendingId{};
  CoreDragPoint origin{};
  CoreDragInputKind inputKind = CoreDragInputKind::pointer;
  bool operator==(const CoreDragPending&) const = default;
};

struct CoreDragging {
  CoreDragSession session{};
  std::optional<CoreDragId> overId{};  ///< absent while the pointer is over no drop zone
  bool operator==(const CoreDragging&) const = default;
};

using CoreDragState = std::variant<CoreDragIdle, CoreDragPending, CoreDragging>;

struct CoreDragStartEvent {
  CoreDragSession session{};
  bool operator==(const CoreDragStartEvent&) const = default;
};
struct CoreDragMoveEvent {
  CoreDragSession session{};
  std::optional<CoreDragId> overId{};
  bool operator==(const CoreDragMoveEvent&) const = default;
};
struct CoreDragOverEvent {
  CoreDragSession session{};
  std::optional<CoreDragId> overId{};  ///< absent: the pointer left every zone
  bool operator==(const CoreDragOverEvent&) const = default;
};
struct CoreDragEndEvent {
  CoreDragSession session{};
  std::optional<CoreDragId> overId{};  ///< absent: dropped outside every zone
  bool operator==(const CoreDragEndEvent&) const = default;
};
struct CoreDragCancelEvent {
  CoreDragSession session{};
  CoreDragCancelReason reason = CoreDragCancelReason::pointerCancelled;
  bool operator==(const CoreDragCancelEvent&) const = default;
};

using CoreDragLifecycleEvent = std::variant<CoreDragStartEvent, CoreDragMoveEvent,
                                            CoreDragOverEvent, CoreDragEndEvent,
                                            CoreDragCancelEvent>;

struct CoreDragAnnouncements {
  /// `enteredTarget` when `next` is present and differs from `previous`; leaving a zone
  /// is not announced.
  static std::optional<CoreDragAnnouncement> overChanged(const std::optional<CoreDragId>& previous,
                                                         const std::optional<CoreDragId>& next);
};

// Text forms, for logs and diagnostics.
std::string toString(const CoreDragId& id);
std::string toString(const CoreDragOffset& offset);
std::string toString(const CoreDragPoint& point);
std::string toString(const CoreDragRect& rect);
std::string toString(const CoreDragSession& session);
std::string toString(const CoreDragActivationConstraint& constraint);
std::string toString(const CoreDragModifierInput& input);
std::string toString(const CoreDragDiagnosticsConfig& config);
std::string toString(const CoreDragState& state);
std::string toString(const CoreDragLifecycleEvent& event);

std::ostream& operator<<(std::ostream& out, const CoreDragId& value);
std::ostream& operator<<(std::ostream& out, const CoreDragOffset& value);
std::ostream& operator<<(std::ostream& out, const CoreDragPoint& value);
std::ostream& operator<<(std::ostream& out, const CoreDragRect& value);
std::ostream& operator<<(std::ostream& out, const CoreDragSession& value);
std::ostream& operator<<(std::ostream& out, const CoreDragState& value);
std::ostream& operator<<(std::ostream& out, const CoreDragLifecycleEvent& value);

}  // namespace tarvik

namespace tarvik::platform {
template <>
struct EnumNames<CoreDragInputKind> {
  static constexpr std::string_view type = "CoreDragInputKind";
  static constexpr std::array<std::string_view, 2> values{"pointer", "keyboard"};
};
template <>
struct EnumNames<CoreDragCancelReason> {
  static constexpr std::string_view type = "CoreDragCancelReason";
  static constexpr std::array<std::string_view, 3> values{"pointerCancelled", "itemRemoved",
                                                          "dismissed"};
};
template <>
struct EnumNames<CoreDragAnnouncement> {
  static constexpr std::string_view type = "CoreDragAnnouncement";
  static constexpr std::array<std::string_view, 4> values{"pickedUp", "enteredTarget", "dropped",
                                                          "cancelled"};
};
}  // namespace tarvik::platform

template <>
struct std::hash<tarvik::CoreDragId> {
  std::size_t operator()(const tarvik::CoreDragId& v) const { return tarvik::platform::hashOf(v.value); }
};
template <>
struct std::hash<tarvik::CoreDragOffset> {
  std::size_t operator()(const tarvik::CoreDragOffset& v) const {
    return tarvik::platform::hashOf(v.dx, v.dy);
  }
};
template <>
struct std::hash<tarvik::CoreDragPoint> {
  std::size_t operator()(const tarvik::CoreDragPoint& v) const {
    return tarvik::platform::hashOf(v.x, v.y);
  }
};
template <>
struct std::hash<tarvik::CoreDragRect> {
  std::size_t operator()(const tarvik::CoreDragRect& v) const {
    return tarvik::platform::hashOf(v.left, v.top, v.width, v.height);
  }
};
template <>
struct std::hash<tarvik::CoreDragSession> {
  std::size_t operator()(const tarvik::CoreDragSession& v) const {
    return tarvik::platform::hashOf(v.activeId, v.origin, v.pointer, v.inputKind);
  }
};
template <>
struct std::hash<tarvik::CoreDragIdle> {
  std::size_t operator()(const tarvik::CoreDragIdle&) const { return 0; }
};
template <>
struct std::hash<tarvik::CoreDragPending> {
  std::size_t operator()(const tarvik::CoreDragPending& v) const {
    return tarvik::platform::hashOf(v.pendingId, v.origin, v.inputKind);
  }
};
template <>
struct std::hash<tarvik::CoreDragging> {
  std::size_t operator()(const tarvik::CoreDragging& v) const {
    return tarvik::platform::hashOf(v.session, v.overId);
  }
};
