#include "engine/widgets/ticker_provider.hpp"

#include "engine/widgets/widgets_binding.hpp"

namespace tarvik::engine {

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
  return std::make_unique<ModeFollowingTicker>(context.binding().scheduler(), std::move(onTick),
                                               TickerMode::notifierOf(context));
}

}  // namespace tarvik::engine
