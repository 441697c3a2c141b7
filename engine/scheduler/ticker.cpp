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
  if (phase == SchedulerPhase::transientCallbacks || phase == SchedulerPhase::persistentCallbacks) {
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

// --- TickerMode ---

namespace {

class EffectiveTickerMode final : public InheritedWidget {
 public:
  EffectiveTickerMode(bool enabled, ValueNotifier<bool>* notifier, WidgetRef child)
      : enabled(enabled), notifier(notifier), child_(std::move(child)) {}
  const WidgetRef& child() const override { return child_; }
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const EffectiveTickerMode&>(old).enabled != enabled;
  }
  bool enabled;
  ValueNotifier<bool>* notifier;

 private:
  WidgetRef child_;
};

class TickerModeState final : public State<TickerMode> {
 public:
  void didChangeDependencies() override {
    auto* parent = context().dependOnInheritedWidgetOfExactType<EffectiveTickerMode>();
    parentEnabled_ = parent ? parent->enabled : true;
    notifier_.setValue(parentEnabled_ && widget().props.enabled);
  }
  void didUpdateWidget(const TickerMode&) override { notifier_.setValue(parentEnabled_ && widget().props.enabled); }
  void dispose() override { notifier_.dispose(); }
  WidgetRef build(BuildContext&) override {
    return WidgetRef(std::make_shared<EffectiveTickerMode>(notifier_.value(), &notifier_, widget().props.child));
  }

 private:
  bool parentEnabled_ = true;
  ValueNotifier<bool> notifier_{true};
};

}  // namespace

std::unique_ptr<StateBase> TickerMode::createState() const { return std::make_unique<TickerModeState>(); }

bool TickerMode::of(BuildContext& context) {
  auto* w = context.dependOnInheritedWidgetOfExactType<EffectiveTickerMode>();
  return w ? w->enabled : true;
}

ValueListenable<bool>* TickerMode::notifierOf(BuildContext& context) {
  auto* w = context.getInheritedWidgetOfExactType<EffectiveTickerMode>();
  return w ? w->notifier : nullptr;
}

// --- StateTickerProvider ---

namespace {
class ModeFollowingTicker final : public Ticker {
 public:
  ModeFollowingTicker(Scheduler& s, TickCallback cb, ValueListenable<bool>* mode) : Ticker(s, std::move(cb)) {
    if (!mode) return;
    setMuted(!mode->value());
    subscription_ = mode->addListener([this, mode] { setMuted(!mode->value()); });
  }
  ~ModeFollowingTicker() override { subscription_.cancel(); }

 private:
  platform::Subscription subscription_;
};
}  // namespace

std::unique_ptr<Ticker> StateTickerProvider::createTicker(Ticker::TickCallback onTick) {
  BuildContext& context = state_.context();
  return std::make_unique<ModeFollowingTicker>(Scheduler::of(context), std::move(onTick),
                                               TickerMode::notifierOf(context));
}

}  // namespace tarvik::engine
