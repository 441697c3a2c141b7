#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/generation.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// The Korean message a user sees for a failed cloud action; none for a cancelled build,
/// which ends silently.
std::optional<std::string> customerActionMessage(const std::exception_ptr& error);

/// Single-flight runner of the user's cloud actions: at most one in flight, the busy
/// state announced, the outcome of a superseded action dropped, and every failure turned
/// into one message.
class CustomerActionRunner {
 public:
  using Action = std::function<awaitable<void>()>;

  /// `emit` tells the views that `busy` or `message` changed.
  explicit CustomerActionRunner(std::function<void()> emit);

  /// Runs `action`. True when it finished (also when a newer run superseded it meanwhile);
  /// false when refused (busy or disposed) or when it failed.
  awaitable<bool> run(Action action);

  bool busy() const { return busy_; }
  const std::optional<std::string>& message() const { return message_; }
  void clearMessage() { message_.reset(); }
  /// The owner's own notices (sign-in, connection) share the one message.
  void setMessage(std::optional<std::string> message) { message_ = std::move(message); }
  std::uint64_t runGeneration() const { return runGeneration_.current(); }

  /// Releases `busy` from outside (a stopped build, a sign-out during a build): the
  /// running action's outcome will be dropped.
  void release();
  void dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }

 private:
  std::function<void()> emit_;
  bool busy_ = false;
  std::optional<std::string> message_;
  platform::Generation runGeneration_;
  bool disposed_ = false;
};

}  // namespace tarvik
