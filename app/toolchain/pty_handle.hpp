#pragma once

#include "app/toolchain/process_launch_request.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/stream.hpp"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace tarvik {

/// A child in a pseudo-terminal.
class PtyHandle {
 public:
  virtual ~PtyHandle() = default;
  /// Everything the child writes, as byte chunks; the stream ends when the terminal
  /// closes. One listener.
  virtual platform::Stream<std::string> output() = 0;
  virtual void write(std::string bytes) = 0;
  virtual void resize(int rows, int columns) = 0;
  virtual int pid() const = 0;
  /// Completes when the child ends.
  virtual awaitable<int> exitCode() = 0;
  /// Ends the child: hang-up first, the kill signal after `grace`.
  virtual awaitable<void> terminate(platform::Duration grace) = 0;
  awaitable<void> terminate() { return terminate(std::chrono::seconds(2)); }
};

/// Starts pseudo-terminal children for the launcher. Start failures are thrown.
class PtySpawner {
 public:
  virtual ~PtySpawner() = default;
  virtual std::unique_ptr<PtyHandle> spawnPty(const ResolvedPtyLaunch& launch) = 0;
};

/// The launcher has no pseudo-terminal spawner.
class PtyUnavailable : public std::runtime_error {
 public:
  explicit PtyUnavailable(const std::string& message) : std::runtime_error("PtyUnavailable: " + message) {}
};

}  // namespace tarvik
