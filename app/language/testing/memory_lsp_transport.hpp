#pragma once

// An in-memory language server channel for tests: frames the client sends are decoded
// and handed to `onMessage`; the test answers through `deliver`.

#include "app/language/lsp_message_decoder.hpp"
#include "app/language/lsp_transport.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/stream.hpp"

#include <boost/asio/co_spawn.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::testing {

class MemoryLspTransport final : public LspTransport {
 public:
  std::vector<Json> sent;
  std::function<void(const Json&)> onMessage;
  int closeCount = 0;
  /// Every frame as it was sent.
  std::vector<std::string> frames;
  /// Off, frames are only kept, not read into `sent` (for very large ones).
  bool decodeSent = true;

  void send(std::string frame) override {
    if (decodeSent) {
      for (const auto& message : decoder_.decode(frame)) {
        sent.push_back(message.json());
        if (onMessage) onMessage(message.json());
      }
    }
    frames.push_back(std::move(frame));
  }
  awaitable<std::optional<std::string>> receive() override {
    auto incoming = incoming_;
    co_return co_await incoming.next();
  }
  awaitable<void> close() override {
    ++closeCount;
    incoming_.close();
    co_return;
  }

  void deliver(const Json& message) { incoming_.add(LspMessageDecoder::encode(message)); }
  void deliverBytes(std::string bytes) { incoming_.add(std::move(bytes)); }
  void reply(const Json& request, Json result) {
    deliver(Json{{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", std::move(result)}});
  }
  void end() { incoming_.close(); }
  void fail(std::exception_ptr error) { incoming_.addError(std::move(error)); }

  /// The messages sent with `method`, in order.
  std::vector<Json> sentWith(const std::string& method) const {
    std::vector<Json> out;
    for (const auto& m : sent) {
      if (m.contains("method") && m["method"] == method) out.push_back(m);
    }
    return out;
  }

 private:
  LspMessageDecoder decoder_;
  platform::Stream<std::string> incoming_;
};

/// A coroutine run on the loop whose outcome the test reads once it is done.
template <class T>
struct Running {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
};

template <class T>
std::shared_ptr<Running<T>> launch(platform::EventLoop& loop, awaitable<T> task) {
  auto state = std::make_shared<Running<T>>();
  boost::asio::co_spawn(loop.executor(), std::move(task), [state](std::exception_ptr error, T value) {
    state->done = true;
    state->error = error;
    if (!error) state->value.emplace(std::move(value));
  });
  return state;
}

inline std::shared_ptr<Running<bool>> launch(platform::EventLoop& loop, awaitable<void> task) {
  auto wrap = [](awaitable<void> t) -> awaitable<bool> {
    co_await std::move(t);
    co_return true;
  };
  return launch(loop, wrap(std::move(task)));
}

}  // namespace tarvik::testing
