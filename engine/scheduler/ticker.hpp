#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tarvik::engine {

class Scheduler;

/// Calls its callback once per frame, with the time elapsed since it started, while it is
/// active. A muted ticker keeps its start time but asks for no frames and does not call
/// back (so a hidden animation costs nothing); unmuting resumes it.
class Ticker {
 public:
  using TickCallback = std::function<void(platform::Duration elapsed)>;
  Ticker(Scheduler& scheduler, TickCallback onTick);
  virtual ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  /// Starts ticking from the next frame (or from the current one when started during a
  /// frame); StateError TICKER_ACTIVE when it already runs.
  void start();
  void stop();
  bool isActive() const { return active_; }
  bool isTicking() const { return active_ && !muted_; }
  bool muted() const { return muted_; }
  void setMuted(bool muted);
  /// Whether a frame callback is pending.
  bool scheduled() const { return callbackId_ != 0; }

 private:
  void scheduleTick();
  void unscheduleTick();
  void tick(platform::TimePoint timeStamp);

  Scheduler& scheduler_;
  TickCallback onTick_;
  bool active_ = false;
  bool muted_ = false;
  int callbackId_ = 0;
  std::optional<platform::TimePoint> startTime_;
};

/// Something that makes tickers (animation controllers take one).
class TickerProvider {
 public:
  virtual ~TickerProvider() = default;
  virtual std::unique_ptr<Ticker> createTicker(Ticker::TickCallback onTick) = 0;
};

/// Turns the tickers below on or off (a covered page keeps its state but stops animating).
/// A subtree's tickers run only when every `TickerMode` above enables them.
class TickerMode final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    bool enabled = true;
    WidgetRef child{};
  };
  explicit TickerMode(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;

  /// Whether tickers are enabled at `context` (registers a dependency).
  static bool of(BuildContext& context);
  /// The effective value at `context` as a listenable (no dependency); null when no
  /// `TickerMode` lies above (always enabled).
  static ValueListenable<bool>* notifierOf(BuildContext& context);
  Props props;
};

/// The ticker provider of a view state: its tickers run on the tree's scheduler and are
/// muted while a `TickerMode` above the state turns tickers off. Keep it as a member of
/// the state and create tickers from `initState` on.
class StateTickerProvider final : public TickerProvider {
 public:
  explicit StateTickerProvider(StateBase& state) : state_(state) {}
  std::unique_ptr<Ticker> createTicker(Ticker::TickCallback onTick) override;

 private:
  StateBase& state_;
};

}  // namespace tarvik::engine
