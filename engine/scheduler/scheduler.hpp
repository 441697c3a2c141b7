#pragma once

#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tarvik::engine {

/// Where the scheduler is within a frame.
enum class SchedulerPhase {
  /// No frame is being drawn.
  idle,
  /// Tickers and other one-shot frame callbacks run with the frame's time stamp.
  transientCallbacks,
  /// Build, layout, paint (the binding) and the other persistent callbacks run.
  persistentCallbacks,
  /// The frame is on screen; post-frame callbacks run.
  postFrameCallbacks,
};

/// Called with the frame's time stamp.
using FrameCallback = std::function<void(platform::TimePoint timeStamp)>;

/// Orders the work of a frame on the one event loop and asks the host for frames only
/// when something needs one: nothing runs while nothing changes.
///
/// A frame runs, in order: the transient callbacks (tickers) with the frame's time stamp
/// taken from the clock; the binding's build, layout and paint; the persistent callbacks;
/// the host's present step (compositing the layers into pixels); the post-frame callbacks.
/// The scheduler is installed as a tree's frame scheduler (see `install`) and forwards
/// frame requests to its host, which calls `handleFrame` when it is time to draw.
class Scheduler final : public FrameScheduler {
 public:
  Scheduler(WidgetsBinding& binding, platform::Clock& clock);
  ~Scheduler() override;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  /// Creates the scheduler of `binding` (once) as a service of the binding and makes it
  /// the binding's frame scheduler; `host` is asked for frames.
  static Scheduler& install(WidgetsBinding& binding, platform::Clock& clock, FrameScheduler* host);
  /// The scheduler of the tree `context` belongs to; StateError NO_SCHEDULER without one.
  static Scheduler& of(BuildContext& context);
  static Scheduler* maybeOf(WidgetsBinding& binding);

  WidgetsBinding& binding() const { return binding_; }
  platform::Clock& clock() const { return clock_; }
  void setHost(FrameScheduler* host);
  /// The host's step that turns the painted layers into pixels (runs after the persistent
  /// callbacks, before the post-frame callbacks).
  void setPresentCallback(std::function<void()> present) { present_ = std::move(present); }

  /// Runs `callback` once at the start of the next frame; returns an id for
  /// `cancelFrameCallbackWithId`. Asks for a frame.
  int scheduleFrameCallback(FrameCallback callback);
  void cancelFrameCallbackWithId(int id);
  std::size_t transientCallbackCount() const { return transient_.size(); }

  /// Runs `callback` in every frame after build, layout and paint, until the returned
  /// handle ends.
  [[nodiscard]] platform::Subscription addPersistentFrameCallback(FrameCallback callback);
  /// Runs `callback` once after the next frame is drawn (it does not ask for a frame).
  void addPostFrameCallback(std::function<void()> callback);

  /// Asks the host for a frame, once until it is drawn.
  void scheduleFrame() override;
  bool hasScheduledFrame() const { return hasScheduledFrame_; }
  SchedulerPhase phase() const { return phase_; }
  /// The time stamp of the frame being drawn (or of the last one).
  platform::TimePoint currentFrameTimeStamp() const { return frameTime_; }
  int frameCount() const { return frameCount_; }

  /// Draws one frame now, stamped with the clock's time.
  void handleFrame();

 private:
  void requestFrame();
  WidgetsBinding& binding_;
  platform::Clock& clock_;
  FrameScheduler* host_ = nullptr;
  std::function<void()> present_;
  std::map<int, FrameCallback> transient_;
  int nextCallbackId_ = 1;
  struct Persistent {
    FrameCallback callback;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Persistent>> persistent_;
  bool hasScheduledFrame_ = false;
  SchedulerPhase phase_ = SchedulerPhase::idle;
  platform::TimePoint frameTime_{};
  int frameCount_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarvik::engine
