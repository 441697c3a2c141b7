#pragma once

#include "platform/async/weak_ptr.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::platform {
class EventLoop;
}

namespace tarvik::engine {

/// The answer to one message. Call it exactly once: a second call throws StateError
/// REPLY_ALREADY_SENT. An empty reply means that nobody handles the message; a reply
/// dropped without being called sends that empty reply.
class BinaryReply {
 public:
  using Sink = std::function<void(std::vector<std::uint8_t>)>;
  BinaryReply() = default;
  explicit BinaryReply(Sink sink);
  BinaryReply(BinaryReply&&) noexcept = default;
  BinaryReply& operator=(BinaryReply&&) noexcept;
  BinaryReply(const BinaryReply&) = delete;
  BinaryReply& operator=(const BinaryReply&) = delete;
  ~BinaryReply();

  void operator()(std::vector<std::uint8_t> reply);
  bool sent() const { return !sink_; }

 private:
  Sink sink_;
  bool used_ = false;
};

using BinaryMessageHandler = std::function<void(std::vector<std::uint8_t> message, BinaryReply reply)>;
using BinaryReplyHandler = std::function<void(std::vector<std::uint8_t> reply)>;

/// Sends byte messages on named channels to the other side (the application or the
/// platform and its plug-ins) and receives theirs. Delivery is always later on the event
/// loop, never inside `send`.
class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;
  /// `onReply`, when given, is called once with the answer (empty: nobody handles it).
  virtual void send(const std::string& channel, std::vector<std::uint8_t> message,
                    BinaryReplyHandler onReply = nullptr) = 0;
  /// Handles the messages sent to `channel` from the other side; an empty handler
  /// removes it.
  virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

/// The two ends of one messenger: what one end sends, the other end's handler receives.
class MessengerPair {
 public:
  explicit MessengerPair(platform::EventLoop& loop);
  ~MessengerPair();
  MessengerPair(const MessengerPair&) = delete;
  MessengerPair& operator=(const MessengerPair&) = delete;

  /// The end of the runner and the plug-ins.
  BinaryMessenger& platformSide();
  /// The end of the application.
  BinaryMessenger& appSide();

 private:
  class End;
  std::unique_ptr<End> platform_;
  std::unique_ptr<End> app_;
  // Messages and replies still queued on the loop are dropped once the pair is gone.
  platform::WeakPtrFactory<MessengerPair> weak_{this};
};

}  // namespace tarvik::engine
