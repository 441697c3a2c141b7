#pragma once

#include "engine/gestures/arena.hpp"
#include "engine/gestures/constants.hpp"
#include "engine/services/pointer_event.hpp"
#include "platform/async/subscription.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <set>

namespace tarvik::engine {

class GestureBinding;

/// Where a gesture happened: global (window) and local coordinates.
struct GesturePosition {
  Offset global{};
  Offset local{};
  bool operator==(const GesturePosition&) const = default;
};

/// Turns the pointer events of contacts that went down on its widget into a gesture.
/// The widget calls `addPointer` with each down event; the recognizer then follows the
/// pointer through the pointer router and competes for it in the gesture arena.
/// Recognizers live as long as the state that owns them; destroying one withdraws it from
/// every arena and route.
class GestureRecognizer : public GestureArenaMember {
 public:
  GestureRecognizer() = default;
  ~GestureRecognizer() override;
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  /// Device kinds this recognizer takes; none: every kind.
  std::optional<std::set<PointerDeviceKind>> supportedDevices{};

  void addPointer(const PointerEvent& down, GestureBinding& binding);
  /// Trackpad two-finger gestures (scale, pan).
  void addPointerPanZoom(const PointerEvent& start, GestureBinding& binding);

 protected:
  virtual bool isPointerAllowed(const PointerEvent& event) const;
  virtual void addAllowedPointer(const PointerEvent& event) = 0;
  virtual void addAllowedPointerPanZoom(const PointerEvent& event) { (void)event; }
  virtual void handleNonAllowedPointer(const PointerEvent& event) { (void)event; }
  GestureBinding* binding_ = nullptr;
};

/// A recognizer that follows its pointers until each is up or given up.
class OneSequenceGestureRecognizer : public GestureRecognizer {
 public:
  ~OneSequenceGestureRecognizer() override;
  void acceptGesture(int pointer) override { (void)pointer; }
  void rejectGesture(int pointer) override { (void)pointer; }

 protected:
  virtual void handleEvent(const PointerEvent& event) = 0;
  virtual void didStopTrackingLastPointer(int pointer) = 0;
  void startTrackingPointer(int pointer, const std::optional<Matrix4>& transform);
  void stopTrackingPointer(int pointer);
  void stopTrackingIfPointerNoLongerDown(const PointerEvent& event);
  /// Accepts or rejects every pointer this recognizer is in the arena for.
  virtual void resolve(GestureDisposition disposition);
  void resolvePointer(int pointer, GestureDisposition disposition);
  std::size_t trackedPointerCount() const { return tracked_.size(); }

 private:
  std::set<int> tracked_;
  std::map<int, GestureArenaEntry> entries_;
};

/// A recognizer of one primary pointer, given up when it moves beyond a slop, with an
/// optional deadline.
class PrimaryPointerGestureRecognizer : public OneSequenceGestureRecognizer {
 public:
  enum class State { ready, possible, defunct };

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;
  State state() const { return state_; }

 protected:
  PrimaryPointerGestureRecognizer(std::optional<std::chrono::milliseconds> deadline,
                                  std::optional<double> preAcceptSlop, std::optional<double> postAcceptSlop)
      : deadline_(deadline), preAcceptSlop_(preAcceptSlop), postAcceptSlop_(postAcceptSlop) {}
  void addAllowedPointer(const PointerEvent& event) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;
  virtual void handlePrimaryPointer(const PointerEvent& event) = 0;
  virtual void didExceedDeadline() {}
  void stopTimer() { timer_.cancel(); }

  std::optional<std::chrono::milliseconds> deadline_;
  std::optional<double> preAcceptSlop_;
  std::optional<double> postAcceptSlop_;
  State state_ = State::ready;
  int primaryPointer_ = -1;
  GesturePosition initialPosition_{};
  bool primaryAccepted_ = false;

 private:
  platform::Subscription timer_;
};

}  // namespace tarvik::engine
