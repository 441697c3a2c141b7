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

Scheduler::Scheduler(WidgetsBinding& binding, platform::Clock& clock) : binding_(binding), clock_(clock) {}

Scheduler::~Scheduler() { *alive_ = false; }

Scheduler& Scheduler::install(WidgetsBinding& binding, platform::Clock& clock, FrameScheduler* host) {
  if (Scheduler* existing = binding.findService<Scheduler>()) {
    existing->setHost(host);
    return *existing;
  }
  Scheduler& s = binding.ensureService<Scheduler>(binding, clock);
  s.setHost(host);
  binding.setFrameScheduler(&s);
  return s;
}

Scheduler& Scheduler::of(BuildContext& context) {
  Scheduler* s = maybeOf(context.binding());
  if (!s) throw platform::StateError("NO_SCHEDULER", "the tree has no frame scheduler; its host installs one");
  return *s;
}

Scheduler* Scheduler::maybeOf(WidgetsBinding& binding) { return binding.findService<Scheduler>(); }

void Scheduler::setHost(FrameScheduler* host) {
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
  std::weak_ptr<bool> alive = alive_;
  return platform::Subscription([this, alive, weak = std::weak_ptr<Persistent>(entry)] {
    if (alive.expired()) return;
    if (auto e = weak.lock()) {
      e->removed = true;
      std::erase(persistent_, e);
    }
  });
}

void Scheduler::addPostFrameCallback(std::function<void()> callback) {
  binding_.addPostFrameCallback(std::move(callback));
}

void Scheduler::scheduleFrame() {
  // Builds asked for by tickers are served by the build of the frame being drawn.
  if (phase_ == SchedulerPhase::transientCallbacks) return;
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

  phase_ = SchedulerPhase::persistentCallbacks;
  try {
    binding_.buildLayoutAndPaint();
  } catch (...) {
    phase_ = SchedulerPhase::idle;
    throw;
  }
  auto persistent = persistent_;
  for (auto& p : persistent) {
    if (!p->removed) guarded("persistent frame callback", [&] { p->callback(frameTime_); });
  }
  if (present_) guarded("presenting the frame", present_);

  phase_ = SchedulerPhase::postFrameCallbacks;
  binding_.runPostFrameCallbacks();
  phase_ = SchedulerPhase::idle;
}

}  // namespace tarvik::engine
