#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/stream.hpp"

#include <string>

namespace tarvik {

/// What a terminal view needs of the child process behind it.
class TarvikTerminalBackend {
 public:
  virtual ~TarvikTerminalBackend() = default;
  /// Everything the child writes, decoded as UTF-8. One listener.
  virtual platform::Stream<std::string> output() = 0;
  /// Keyboard input for the child.
  virtual void write(const std::string& text) = 0;
  /// False when the size was not applied.
  virtual bool resize(int columns, int rows) = 0;
  virtual awaitable<int> exitCode() = 0;
  virtual int pid() const = 0;
  /// Ends the child, gracefully first.
  virtual awaitable<void> terminate(platform::Duration grace) = 0;
  /// Releases the backend, ending the child if it still runs.
  virtual awaitable<void> dispose() = 0;
};

}  // namespace tarvik
