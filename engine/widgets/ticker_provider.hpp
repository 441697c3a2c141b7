#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/scheduler/ticker.hpp"
#include "engine/widgets/framework.hpp"

#include <memory>

namespace tarvik::engine {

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
