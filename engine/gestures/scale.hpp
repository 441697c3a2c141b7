#pragma once

#include "engine/gestures/recognizer.hpp"
#include "engine/gestures/velocity_tracker.hpp"

#include <functional>
#include <map>

namespace tarvik::engine {

struct ScaleStartDetails {
  GesturePosition focalPoint{};
  int pointerCount = 0;
};
struct ScaleUpdateDetails {
  GesturePosition focalPoint{};
  Offset focalPointDelta{};
  double scale = 1.0;
  double rotation = 0.0;
  int pointerCount = 0;
};
struct ScaleEndDetails {
  Velocity velocity{};
  int pointerCount = 0;
};

/// Recognizes pinch, rotate and pan of two or more touches, and the trackpad's
/// two-finger gestures. With one pointer it reports a pan (scale 1). The gesture starts
/// once the span changed by the scale slop or the focal point moved by the pan slop.
class ScaleGestureRecognizer : public OneSequenceGestureRecognizer {
 public:
  std::function<void(const ScaleStartDetails&)> onStart;
  std::function<void(const ScaleUpdateDetails&)> onUpdate;
  std::function<void(const ScaleEndDetails&)> onEnd;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& event) override;
  void addAllowedPointerPanZoom(const PointerEvent& event) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;

 private:
  void update();
  void reconfigure();
  void advance();
  enum class State { ready, possible, accepted, started };
  State state_ = State::ready;
  bool won_ = false;
  bool thresholdPassed_ = false;
  std::map<int, Offset> global_;
  std::map<int, Offset> local_;
  std::map<int, int> order_;
  int nextOrder_ = 0;
  std::optional<Matrix4> transform_;
  // Trackpad gesture, when one is in progress.
  bool panZoom_ = false;
  Offset panZoomStart_{};
  double panZoomScale_ = 1, panZoomRotation_ = 0;
  Offset panZoomPan_{};
  Offset focal_{}, localFocal_{}, initialFocal_{}, lastFocal_{};
  double initialSpan_ = 0, currentSpan_ = 0;
  double initialAngle_ = 0, currentAngle_ = 0;
  bool hasAngle_ = false;
  VelocityTracker velocity_;
};

}  // namespace tarvik::engine
