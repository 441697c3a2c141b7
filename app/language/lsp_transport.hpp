#pragma once

#include "platform/async/awaitable.hpp"

#include <optional>
#include <string>

namespace tarvik {

/// The byte channel between the language-server client and one server.
class LspTransport {
 public:
  virtual ~LspTransport() = default;

  /// Queues frame bytes for the server. Never fails: when the channel is gone the bytes
  /// are lost.
  virtual void send(std::string frame) = 0;
  /// The next chunk from the server; nothing once the server's output ended. A broken
  /// channel throws. One reader at a time.
  virtual awaitable<std::optional<std::string>> receive() = 0;
  /// Ends the channel and the server behind it. Never fails.
  virtual awaitable<void> close() = 0;
};

}  // namespace tarvik
