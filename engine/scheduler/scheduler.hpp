#pragma once

#include "platform/async/clock.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"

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
  /// The tree builds, lays out and paints; requests for a frame made now are served by
  /// this frame.
  drawing,
  /// The persistent callbacks and the host's present step run.
  persistentCallbacks,
  /// The frame is on screen; post-frame callbacks run.
  postFrameCallbacks,
};

/// Called with the frame's time stamp.
using FrameCallback = std::function<void(platform::TimePoint timeStamp)>;

/// What draws frames on screen (a window, the headless surface): told when a frame is
/// wanted, it calls `Scheduler::handleFrame` when it is time to draw one.
class FrameHost {
 public:
  virtual ~FrameHost() = default;
  virtual void scheduleFrame() = 0;
};

/// Orders the work of a frame on the one event loop and asks its host for frames only
/// when something needs one: nothing runs while nothing changes.
///
/// The scheduler holds the only "a frame is wanted" flag and the only list of post-frame
/// callbacks of a tree. Everything that needs a frame (the build owner, the pipeline
/// owner, tickers, hosts) asks it through `scheduleFrame`; the host registers with
/// `setHost` and is asked once per wanted frame.
///
/// A frame runs, in order: the transient callbacks (tickers) with the frame's time stamp
/// taken from the clock; the draw callback (the widgets binding's build, layout and
/// paint); the persistent callbacks; the host's present step (compositing the layers
/// into pixels); the post-frame callbacks.
class Scheduler {
 public:
  explicit Scheduler(platform::Clock& clock);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  platform::Clock& clock() const { return clock_; }
  /// The host asked for frames (null: frames are remembered as wanted until one is set).
  void setHost(FrameHost* host);
  /// The build, layout and paint step of the tree. It returns true when it left work for
  /// another frame (marked while painting), which asks for one. An exception from it ends
  /// the frame and reaches the caller of `handleFrame`.
  void setDrawCallback(std::function<bool()> draw) { draw_ = std::move(draw); }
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
  /// A failing callback is logged; the others still run.
  void addPostFrameCallback(std::function<void()> callback);

  /// Asks the host for a frame, once until it is drawn. Requests made while tickers run
  /// or while the tree draws are served by the frame under way.
  void scheduleFrame();
  bool hasScheduledFrame() const { return hasScheduledFrame_; }
  SchedulerPhase phase() const { return phase_; }
  /// The time stamp of the frame being drawn (or of the last one).
  platform::TimePoint currentFrameTimeStamp() const { return frameTime_; }
  int frameCount() const { return frameCount_; }

  /// Draws one frame now, stamped with the clock's time; StateError FRAME_IN_PROGRESS
  /// when called from inside a frame.
  void handleFrame();

 private:
  void requestFrame();
  platform::Clock& clock_;
  FrameHost* host_ = nullptr;
  std::function<bool()> draw_;
  std::function<void()> present_;
  std::map<int, FrameCallback> transient_;
  int nextCallbackId_ = 1;
  struct Persistent {
    FrameCallback callback;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Persistent>> persistent_;
  std::vector<std::function<void()>> postFrame_;
  bool hasScheduledFrame_ = false;
  SchedulerPhase phase_ = SchedulerPhase::idle;
  platform::TimePoint frameTime_{};
  int frameCount_ = 0;
  platform::WeakPtrFactory<Scheduler> weak_{this};
};

}  // namespace tarvik::engine
