#include "engine/embedding/binary_messenger.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <unordered_map>

namespace tarvik::engine {

BinaryReply::BinaryReply(Sink sink) : sink_(std::move(sink)) {}

BinaryReply& BinaryReply::operator=(BinaryReply&& other) noexcept {
  if (this != &other) {
    if (sink_) sink_({});
    sink_ = std::move(other.sink_);
    used_ = other.used_;
    other.sink_ = nullptr;
  }
  return *this;
}

BinaryReply::~BinaryReply() {
  if (sink_) sink_({});
}

void BinaryReply::operator()(std::vector<std::uint8_t> reply) {
  if (!sink_) {
    if (used_) throw platform::StateError("REPLY_ALREADY_SENT", "a message was answered twice");
    return;  // a default-constructed reply: nobody listens
  }
  auto sink = std::move(sink_);
  sink_ = nullptr;
  used_ = true;
  sink(std::move(reply));
}

class MessengerPair::End final : public BinaryMessenger {
 public:
  End(platform::EventLoop& loop, platform::WeakPtr<MessengerPair> pair) : loop_(loop), pair_(std::move(pair)) {}
  void setPeer(End* peer) { peer_ = peer; }

  void send(const std::string& channel, std::vector<std::uint8_t> message, BinaryReplyHandler onReply) override {
    loop_.post([this, alive = pair_, channel, message = std::move(message), onReply = std::move(onReply)]() mutable {
      if (!alive) return;
      peer_->deliver(channel, std::move(message), std::move(onReply));
    });
  }

  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    if (handler) {
      handlers_[channel] = std::make_shared<BinaryMessageHandler>(std::move(handler));
    } else {
      handlers_.erase(channel);
    }
  }

 private:
  void deliver(const std::string& channel, std::vector<std::uint8_t> message, BinaryReplyHandler onReply) {
    auto alive = pair_;
    // The answer travels back later on the loop as well.
    platform::EventLoop& loop = loop_;
    BinaryReply reply([&loop, alive, onReply = std::move(onReply)](std::vector<std::uint8_t> answer) mutable {
      if (!onReply) return;
      loop.post([alive, onReply = std::move(onReply), answer = std::move(answer)]() mutable {
        if (!alive) return;
        onReply(std::move(answer));
      });
    });
    auto it = handlers_.find(channel);
    if (it == handlers_.end()) return;  // `reply` goes out empty: nobody handles the channel
    auto handler = it->second;          // the handler may replace itself
    try {
      (*handler)(std::move(message), std::move(reply));
    } catch (const std::exception& e) {
      platform::logError("tarvik.engine.embedding",
                         "handler of channel " + channel + " failed: " + platform::errorText(e));
    }
  }

  platform::EventLoop& loop_;
  platform::WeakPtr<MessengerPair> pair_;
  End* peer_ = nullptr;
  std::unordered_map<std::string, std::shared_ptr<BinaryMessageHandler>> handlers_;
};

MessengerPair::MessengerPair(platform::EventLoop& loop) {
  platform_ = std::make_unique<End>(loop, weak_.weak());
  app_ = std::make_unique<End>(loop, weak_.weak());
  platform_->setPeer(app_.get());
  app_->setPeer(platform_.get());
}

MessengerPair::~MessengerPair() = default;

BinaryMessenger& MessengerPair::platformSide() { return *platform_; }
BinaryMessenger& MessengerPair::appSide() { return *app_; }

}  // namespace tarvik::engine
