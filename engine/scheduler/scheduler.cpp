#include "engine/scheduler/scheduler.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

namespace tarvik::engine {

namespace {
constexpr const char* kLogger = "tarvik.engine.scheduler";

template <class F>
void guarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    platform::logError(kLogger, std::string(what) + " failed: " + platform::errorText(e));
  }
}
}  // namespace

Scheduler::Scheduler(platform::Clock& clock) : clock_(clock) {}

Scheduler::~Scheduler() { weak_.invalidate(); }

void Scheduler::setHost(FrameHost* host) {
  host_ = host;
  if (hasScheduledFrame_ && host_) host_->scheduleFrame();
}

int Scheduler::scheduleFrameCallback(FrameCallback callback) {
  const int id = nextCallbackId_++;
  transient_.emplace(id, std::move(callback));
  requestFrame();
  return id;
}

void Scheduler::cancelFrameCallbackWithId(int id) { transient_.erase(id); }

platform::Subscription Scheduler::addPersistentFrameCallback(FrameCallback callback) {
  auto entry = std::make_shared<Persistent>(Persistent{std::move(callback)});
  persistent_.push_back(entry);
  auto alive = weak_.weak();
  return platform::Subscription([this, alive, weak = std::weak_ptr<Persistent>(entry)] {
    if (!alive) return;
    if (auto e = weak.lock()) {
      e->removed = true;
      std::erase(persistent_, e);
    }
  });
}

void Scheduler::addPostFrameCallback(std::function<void()> callback) { postFrame_.push_back(std::move(callback)); }

void Scheduler::scheduleFrame() {
  // Builds asked for by tickers, and layout or paint asked for while the tree draws, are
  // served by the frame under way.
  if (phase_ == SchedulerPhase::transientCallbacks || phase_ == SchedulerPhase::drawing) return;
  requestFrame();
}

void Scheduler::requestFrame() {
  if (hasScheduledFrame_) return;
  hasScheduledFrame_ = true;
  if (host_) host_->scheduleFrame();
}

void Scheduler::handleFrame() {
  if (phase_ != SchedulerPhase::idle) throw platform::StateError("FRAME_IN_PROGRESS", "handleFrame inside a frame");
  hasScheduledFrame_ = false;
  frameTime_ = clock_.now();
  ++frameCount_;

  phase_ = SchedulerPhase::transientCallbacks;
  // Callbacks run one by one out of the map, so one that cancels another of this frame
  // (a ticker whose owner goes away) stops it from running; those added now wait for
  // the next frame.
  const int firstOfNextFrame = nextCallbackId_;
  while (!transient_.empty() && transient_.begin()->first < firstOfNextFrame) {
    auto node = transient_.extract(transient_.begin());
    guarded("frame callback", [&] { node.mapped()(frameTime_); });
  }

  phase_ = SchedulerPhase::drawing;
  bool workLeft = false;
  try {
    if (draw_) workLeft = draw_();
  } catch (...) {
    phase_ = SchedulerPhase::idle;
    throw;
  }
  phase_ = SchedulerPhase::persistentCallbacks;
  if (workLeft) requestFrame();
  auto persistent = persistent_;
  for (auto& p : persistent) {
    if (!p->removed) guarded("persistent frame callback", [&] { p->callback(frameTime_); });
  }
  if (present_) guarded("presenting the frame", present_);

  phase_ = SchedulerPhase::postFrameCallbacks;
  auto callbacks = std::move(postFrame_);
  postFrame_.clear();
  for (auto& cb : callbacks) guarded("post-frame callback", cb);
  phase_ = SchedulerPhase::idle;
}

}  // namespace tarvik::engine
