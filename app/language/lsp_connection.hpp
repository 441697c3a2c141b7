#pragma once

#include "app/language/lsp_message.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

class LspTransport;

/// JSON-RPC over one language-server transport: numbered requests matched to their
/// responses, notifications both ways, and answers to the server's own requests.
///
/// A message that carries "method" is the server's request (with an "id") or
/// notification, never the response to one of ours, even when its id equals a pending
/// request's id. Every server request is answered, so the server never waits on us.
///
/// Large message bodies are read on the shared thread pool; messages are still handed on
/// one at a time, in the order the server sent them.
class LspConnection {
 public:
  struct Handlers {
    /// A notification from the server.
    std::function<void(const LspMessage&)> onNotification;
    /// A request from the server: the result to answer, or none to answer "method not
    /// found" (-32601).
    std::function<std::optional<Json>(const LspMessage&)> onRequest;
    /// The incoming stream ended (no error) or broke (the error, also an
    /// `LspProtocolError` after which the transport is closed). Pending requests have
    /// already failed by then, with that error or, for a plain end, `kLspStreamEnded`.
    /// Not called after `close`.
    std::function<void(std::exception_ptr)> onEnded;
  };

  LspConnection(boost::asio::any_io_executor executor, platform::Clock& clock, std::shared_ptr<LspTransport> transport,
                Handlers handlers);
  ~LspConnection();
  LspConnection(const LspConnection&) = delete;
  LspConnection& operator=(const LspConnection&) = delete;

  /// Starts reading the server's messages. Once.
  void start();

  /// Sends a request with the next id (from 1, never reused) and waits for its response;
  /// an error response completes it too (callers look at `error()`). With a time-out the
  /// wait ends with `LspRequestTimeout` and the id is forgotten; a late response is then
  /// ignored. Without one it waits until the response, `failPending` or `close`. After the
  /// server's output ended it fails at once with the reason it ended, after `close` with
  /// the failure `close` was given.
  awaitable<LspMessage> request(std::string method, Json params,
                                std::optional<platform::Duration> timeout = std::nullopt);
  /// A `large` notification (a whole document's text) is encoded on the thread pool; what
  /// is sent after it waits for it, so the server still gets everything in order.
  void notify(const std::string& method, Json params, bool large = false);

  /// Completes every pending request with `error`.
  void failPending(std::exception_ptr error);

  /// Stops dispatching, fails pending requests with `error` and closes the transport.
  awaitable<void> close(std::exception_ptr error);

  std::size_t pendingCount() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace tarvik
