#pragma once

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

}  // namespace tarvik::engine
