#pragma once

#include "engine/gestures/recognizer.hpp"

#include <functional>
#include <map>
#include <memory>

namespace tarvik::engine {

struct TapDownDetails {
  GesturePosition position{};
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  int buttons = 0;
  std::chrono::microseconds timeStamp{0};
};

struct TapUpDetails {
  GesturePosition position{};
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  std::chrono::microseconds timeStamp{0};
};

/// Recognizes taps of the primary, secondary or middle button: down, up within the touch
/// slop, and no other recognizer claiming the pointer. The down is reported at once when
/// the tap wins, or after `kPressTimeout` while the arena is undecided; a tap whose
/// pointer another recognizer takes reports a cancel after its down.
class TapGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  TapGestureRecognizer() : PrimaryPointerGestureRecognizer(kPressTimeout, kTouchSlop, kTouchSlop) {}

  std::function<void(const TapDownDetails&)> onTapDown;
  std::function<void(const TapUpDetails&)> onTapUp;
  std::function<void()> onTap;
  std::function<void()> onTapCancel;
  std::function<void(const TapDownDetails&)> onSecondaryTapDown;
  std::function<void(const TapUpDetails&)> onSecondaryTapUp;
  std::function<void()> onSecondaryTap;
  std::function<void()> onSecondaryTapCancel;
  std::function<void(const TapDownDetails&)> onTertiaryTapDown;
  std::function<void(const TapUpDetails&)> onTertiaryTapUp;
  std::function<void()> onTertiaryTapCancel;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  bool isPointerAllowed(const PointerEvent& event) const override;
  void addAllowedPointer(const PointerEvent& event) override;
  void handlePrimaryPointer(const PointerEvent& event) override;
  void resolve(GestureDisposition disposition) override;
  void didExceedDeadline() override { checkDown(); }

 private:
  void checkDown();
  void checkUp();
  void checkCancel();
  void reset();
  std::optional<PointerEvent> down_;
  std::optional<PointerEvent> up_;
  bool sentTapDown_ = false;
  bool wonArena_ = false;
};

/// Recognizes two primary taps close in time (the second down within `kDoubleTapTimeout`
/// of the first up) and place. While it waits for the second tap it holds the first
/// tap's arena, so a tap recognizer on the same widget reports its tap only once the
/// double tap has failed, and a double tap never also counts as two taps.
class DoubleTapGestureRecognizer : public GestureRecognizer {
 public:
  DoubleTapGestureRecognizer();
  ~DoubleTapGestureRecognizer() override;

  std::function<void(const TapDownDetails&)> onDoubleTapDown;
  std::function<void()> onDoubleTap;
  std::function<void()> onDoubleTapCancel;

  void acceptGesture(int pointer) override { (void)pointer; }
  void rejectGesture(int pointer) override;

 protected:
  bool isPointerAllowed(const PointerEvent& event) const override;
  void addAllowedPointer(const PointerEvent& event) override;

 private:
  struct Tracker;
  void trackTap(const PointerEvent& event);
  void handleEvent(const PointerEvent& event);
  void rejectTracker(int pointer);
  void registerFirstTap(int pointer);
  void registerSecondTap(int pointer);
  void reset();
  void clearTrackers();
  void freeze(Tracker& tracker);
  std::map<int, std::unique_ptr<Tracker>> trackers_;
  std::unique_ptr<Tracker> firstTap_;
  platform::Subscription timer_;
};

}  // namespace tarvik::engine
