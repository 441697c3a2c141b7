#include "engine/scheduler/ticker.hpp"

#include "engine/scheduler/scheduler.hpp"
#include "platform/base/errors.hpp"

namespace tarvik::engine {

Ticker::Ticker(Scheduler& scheduler, TickCallback onTick) : scheduler_(scheduler), onTick_(std::move(onTick)) {}

Ticker::~Ticker() { unscheduleTick(); }

void Ticker::start() {
  if (active_) throw platform::StateError("TICKER_ACTIVE", "start() on a ticker that is already active");
  active_ = true;
  startTime_.reset();
  // Started inside a frame: count from that frame, so the first tick is not late by one.
  const auto phase = scheduler_.phase();
  if (phase == SchedulerPhase::transientCallbacks || phase == SchedulerPhase::drawing ||
      phase == SchedulerPhase::persistentCallbacks) {
    startTime_ = scheduler_.currentFrameTimeStamp();
  }
  if (!muted_) scheduleTick();
}

void Ticker::stop() {
  if (!active_) return;
  active_ = false;
  startTime_.reset();
  unscheduleTick();
}

void Ticker::setMuted(bool muted) {
  if (muted == muted_) return;
  muted_ = muted;
  if (muted_) {
    unscheduleTick();
  } else if (active_) {
    scheduleTick();
  }
}

void Ticker::scheduleTick() {
  if (callbackId_ != 0) return;
  callbackId_ = scheduler_.scheduleFrameCallback([this](platform::TimePoint t) { tick(t); });
}

void Ticker::unscheduleTick() {
  if (callbackId_ == 0) return;
  scheduler_.cancelFrameCallbackWithId(callbackId_);
  callbackId_ = 0;
}

void Ticker::tick(platform::TimePoint timeStamp) {
  callbackId_ = 0;
  if (!active_ || muted_) return;
  if (!startTime_) startTime_ = timeStamp;
  // Ask for the next frame first: the callback may stop (or even restart) the ticker.
  scheduleTick();
  onTick_(timeStamp - *startTime_);
}

}  // namespace tarvik::engine
