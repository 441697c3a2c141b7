#include "app/language/lsp_connection.hpp"

#include "app/language/lsp_errors.hpp"
#include "app/language/lsp_message_decoder.hpp"
#include "app/language/lsp_transport.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <chrono>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvik {

namespace {
constexpr std::string_view kConnectionLogger = "tarvik.language.lsp";
constexpr int kMethodNotFound = -32601;
}  // namespace

struct LspConnection::Core : std::enable_shared_from_this<LspConnection::Core> {
  Core(boost::asio::any_io_executor executor, platform::Clock& clock, std::shared_ptr<LspTransport> transport,
       Handlers handlers)
      : executor(std::move(executor)),
        clock(clock),
        transport(std::move(transport)),
        handlers(std::move(handlers)),
        tasks(this->executor, std::string(kConnectionLogger)) {}

  boost::asio::any_io_executor executor;
  platform::Clock& clock;
  std::shared_ptr<LspTransport> transport;
  Handlers handlers;
  LspMessageDecoder decoder;
  std::int64_t nextId = 1;
  std::unordered_map<std::int64_t, platform::SharedResult<LspMessage>> pending;
  bool started = false;
  /// No more dispatching: the owner closed the connection or went away.
  bool closed = false;
  /// Why the server's output ended; nothing can answer a request after that.
  std::exception_ptr ended;
  /// The failure `close` gave: every later request fails with it too.
  std::exception_ptr closedWith;
  /// The reader, the queue's drain and the channel's end. Each holds this core, so they run
  /// to their end after the connection object has gone.
  platform::TaskSet tasks;

  /// A message that waits for the one before it to be encoded.
  struct Outgoing {
    Json message;
    bool large = false;
    /// The id of a request, whose waiter learns when its message could not be encoded.
    std::optional<std::int64_t> requestId;
  };
  std::deque<Outgoing> outgoing;
  /// A large message is being encoded off the loop; everything sent meanwhile queues.
  bool draining = false;

  /// Encodes and sends, or queues behind a large message so that the server gets the
  /// messages in the order they were sent. Inline, an encoding failure throws.
  void send(Json message, bool large = false, std::optional<std::int64_t> requestId = std::nullopt) {
    if (!draining && !large) {
      transport->send(LspMessageDecoder::encode(message));
      return;
    }
    outgoing.push_back(Outgoing{std::move(message), large, requestId});
    if (draining) return;
    draining = true;
    tasks.spawn(drain(shared_from_this()));
  }

  static awaitable<void> drain(std::shared_ptr<Core> core);

  void failPending(const std::exception_ptr& error) {
    auto taken = std::move(pending);
    pending.clear();
    for (auto& [id, handle] : taken) {
      if (!handle.isReady()) handle.fail(error);
    }
  }

  void answer(const LspMessage& message) {
    std::optional<Json> result;
    if (handlers.onRequest) result = handlers.onRequest(message);
    Json reply{{"jsonrpc", "2.0"}, {"id", *message.id()}};
    if (result) {
      reply["result"] = std::move(*result);
    } else {
      reply["error"] = Json{{"code", kMethodNotFound},
                               {"message", "Method not found: " + message.method().value_or("")}};
    }
    send(std::move(reply));
  }

  void dispatch(const LspMessage& message) {
    if (closed) return;
    if (message.hasMember("method")) {
      const auto* id = message.id();
      if (id != nullptr && (id->is_number_integer() || id->is_string())) {
        answer(message);
      } else if (id == nullptr && handlers.onNotification) {
        handlers.onNotification(message);
      }
      return;
    }
    const auto id = message.integerId();
    if (!id) return;
    const auto it = pending.find(*id);
    if (it == pending.end()) return;  // late, after its time-out, or not ours
    auto handle = std::move(it->second);
    pending.erase(it);
    if (!handle.isReady()) handle.set(message);
  }
};

awaitable<void> LspConnection::Core::drain(std::shared_ptr<Core> core) {
  while (!core->outgoing.empty() && !core->closed) {
    Outgoing next = std::move(core->outgoing.front());
    core->outgoing.pop_front();
    std::string frame;
    std::exception_ptr failure;
    try {
      if (next.large) {
        auto encode = [message = std::move(next.message)]() mutable {
          // Moved into the call, so that the text is freed on the pool thread too.
          const Json local = std::move(message);
          return LspMessageDecoder::encode(local);
        };
        frame = co_await platform::runOffLoop(std::move(encode));
      } else {
        frame = LspMessageDecoder::encode(next.message);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (core->closed) break;
    if (!failure) {
      core->transport->send(std::move(frame));
    } else if (next.requestId) {
      if (const auto it = core->pending.find(*next.requestId); it != core->pending.end()) {
        auto handle = std::move(it->second);
        core->pending.erase(it);
        if (!handle.isReady()) handle.fail(failure);
      }
    } else {
      platform::logWarning(kConnectionLogger, "a message to the language server could not be encoded: " +
                                                  platform::errorText(failure));
    }
  }
  core->outgoing.clear();
  core->draining = false;
}

namespace {

/// A body this large is read on the thread pool: a semantic-token reply for a large
/// document is megabytes of JSON, and reading it on the loop would stall the editor.
constexpr std::size_t kOffLoopBody = 32 * 1024;

awaitable<std::optional<LspMessage>> parseBody(std::string body) {
  if (body.size() < kOffLoopBody) co_return LspMessageDecoder::parse(body);
  auto parse = [body = std::move(body)]() mutable {
    // Moved into the call, so that the bytes are freed on the pool thread too.
    const std::string bytes = std::move(body);
    return LspMessageDecoder::parse(bytes);
  };
  co_return co_await platform::runOffLoop(std::move(parse));
}

awaitable<void> readLoop(std::shared_ptr<LspConnection::Core> core) {
  std::exception_ptr ended;
  try {
    while (!core->closed) {
      const auto chunk = co_await core->transport->receive();
      if (!chunk || core->closed) break;
      auto frames = core->decoder.frame(*chunk);
      // One body at a time, in order: the server's messages are dispatched in the order
      // they were sent, also when one of them is read off the loop.
      for (auto& body : frames.bodies) {
        auto message = co_await parseBody(std::move(body));
        if (core->closed) break;
        if (message) core->dispatch(*message);
      }
      if (frames.fault && !core->closed) throw LspProtocolError(*frames.fault, {});
    }
  } catch (...) {
    ended = std::current_exception();
  }
  if (core->closed) co_return;
  core->ended = ended ? ended : std::make_exception_ptr(LspConnectionClosed(kLspStreamEnded));
  bool protocolFault = false;
  if (ended) {
    try {
      std::rethrow_exception(ended);
    } catch (const LspProtocolError& error) {
      protocolFault = true;
      platform::logWarning(kConnectionLogger, std::string("closing the language server connection: ") + error.what());
    } catch (...) {
      // A stream that ended or a transport that failed: no fault of the server's protocol.
      protocolFault = false;
    }
  }
  core->failPending(core->ended);
  if (core->handlers.onEnded) core->handlers.onEnded(ended);
  if (protocolFault && !core->closed) {
    core->closed = true;
    co_await core->transport->close();
  }
}

awaitable<void> closeTransport(std::shared_ptr<LspTransport> transport, std::shared_ptr<void> /*holder*/) {
  co_await transport->close();
}

struct Settled {
  std::optional<LspMessage> message;
  std::exception_ptr error;
};

/// The response or the failure, without throwing: `||` below waits for the first
/// operation that succeeds, and a failed response must not wait for the time-out.
awaitable<Settled> settle(platform::SharedResult<LspMessage> handle) {
  try {
    auto message = co_await handle.get();
    co_return Settled{std::move(message), nullptr};
  } catch (...) {
    co_return Settled{std::nullopt, std::current_exception()};
  }
}

std::string secondsText(platform::Duration duration) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

LspConnection::LspConnection(boost::asio::any_io_executor executor, platform::Clock& clock,
                             std::shared_ptr<LspTransport> transport, Handlers handlers)
    : core_(std::make_shared<Core>(std::move(executor), clock, std::move(transport), std::move(handlers))) {}

LspConnection::~LspConnection() {
  // An owner that goes away without `close` still ends the channel, so the reader stops.
  const bool wasOpen = core_->started && !core_->closed;
  core_->closed = true;
  if (wasOpen) core_->tasks.spawn(closeTransport(core_->transport, core_));
}

void LspConnection::start() {
  if (core_->started) return;
  core_->started = true;
  core_->tasks.spawn(readLoop(core_));
}

awaitable<LspMessage> LspConnection::request(std::string method, Json params,
                                             std::optional<platform::Duration> timeout) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto core = core_;
  if (core->ended) std::rethrow_exception(core->ended);
  if (core->closed) {
    if (core->closedWith) std::rethrow_exception(core->closedWith);
    throw LspConnectionClosed("the connection to the language server is closed");
  }
  const std::int64_t id = core->nextId++;
  platform::SharedResult<LspMessage> handle;
  core->pending.emplace(id, handle);
  try {
    Json message{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
    core->send(std::move(message), false, id);
  } catch (...) {
    core->pending.erase(id);
    throw;
  }
  if (!timeout) co_return co_await handle.get();

  struct Forget {
    std::shared_ptr<Core> core;
    std::int64_t id;
    ~Forget() { core->pending.erase(id); }
  } forget{core, id};
  auto outcome = co_await (settle(handle) || core->clock.sleepFor(*timeout));
  if (outcome.index() == 1) throw LspRequestTimeout(method + " got no response within " + secondsText(*timeout));
  auto settled = std::get<0>(std::move(outcome));
  if (settled.error) std::rethrow_exception(settled.error);
  co_return std::move(*settled.message);
}

void LspConnection::notify(const std::string& method, Json params, bool large) {
  if (core_->closed) return;
  Json message{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
  core_->send(std::move(message), large);
}

void LspConnection::failPending(std::exception_ptr error) { core_->failPending(error); }

awaitable<void> LspConnection::close(std::exception_ptr error) {
  auto core = core_;
  core->closed = true;
  if (!core->closedWith) core->closedWith = error;
  core->failPending(error);
  co_await core->transport->close();
}

std::size_t LspConnection::pendingCount() const { return core_->pending.size(); }

}  // namespace tarvik
